// Sequence benchmarks: decode throughput of half RGBA EXR sequences of
// delivery size (2K and UHD; PIZ, ZIP and DWAA), every frame its own grainy
// picture, with every sequence decode worker, beside oiiotool reading the
// same frames one after another (with one thread: the goal; with its
// default threads: printed), in alternating pairs. Both sides are timed the
// same way, as whole processes from start to exit (ours: this program's
// "--decode" pass). And the time DetectSequence takes in folders of 100,000
// files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_state.h"
#include "media/clip_probe.h"
#include "media/decode_workers.h"
#include "bench/paired_figures.h"
#include "media/exr_block_cache.h"
#include "media/image_library.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/sequence_detect.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

fs::path Root() { return fs::path(VP_BINARY_DIR) / "bench_fixtures" / "sequences"; }

// One picture set: half RGBA frames at one size and compression, every frame
// a picture of its own (a gradient that drifts from frame to frame under
// film-like grain drawn anew for each), so the compressor has real work and
// no frame is read from the page cache as another frame's copy.
struct SequenceSet {
  const char* label;  // "2K", "UHD"
  int width;
  int height;
  const char* compression;  // as oiiotool names it
  int frames;
};

std::vector<std::string> MakeExrSequence(const SequenceSet& set) {
  fs::path dir = Root() / (std::string("grain_") + set.label + "_" + set.compression);
  fs::create_directories(dir);
  std::vector<std::string> out, missing;
  for (int f = 1; f <= set.frames; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "plate.%04d.exr", f);
    const fs::path p = dir / name;
    out.push_back(p.string());
    if (fs::exists(p)) continue;
    const double t = double(f) / set.frames;
    char cmd[1400];
    std::snprintf(cmd, sizeof cmd,
                  "oiiotool --pattern fill:topleft=%.3f,0.2,0.3:topright=0.9,%.3f,0.2:bottomleft=0.2,0.8,%.3f:"
                  "bottomright=%.3f,0.3,0.9 %dx%d 3 --pattern noise:type=gaussian:mean=0:stddev=0.06:seed=%d "
                  "%dx%d 3 --add --ch R,G,B,A=1.0 -d half --compression %s -o '%s.tmp.exr' >/dev/null 2>&1 && "
                  "mv '%s.tmp.exr' '%s'",
                  0.1 + 0.3 * t, 0.5 - 0.3 * t, 0.4 + 0.4 * t, 0.5 + 0.4 * t, set.width, set.height, f * 7919 + 1,
                  set.width, set.height, set.compression, p.c_str(), p.c_str(), p.c_str());
    missing.push_back(cmd);
  }
  if (!missing.empty()) {
    std::printf("making %zu %s %s EXR frames (once)...\n", missing.size(), set.label, set.compression);
    std::fflush(stdout);
    // A few at a time: the machine is shared.
    for (size_t i = 0; i < missing.size(); i += 4) {
      std::string batch;
      for (size_t k = i; k < missing.size() && k < i + 4; ++k) batch += "( " + missing[k] + " ) & ";
      batch += "wait";
      Run(batch);
    }
    for (const std::string& f : out)
      if (!fs::exists(f)) return {};
  }
  return out;
}

void MakeEmptyFiles(const fs::path& dir, const char* pattern, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, pattern, i);
    std::string p = (dir / name).string();
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
  }
}

void BenchDetection() {
  struct Folder {
    const char* what;
    fs::path dir;
    std::string probe;
    size_t expect;
  };
  fs::path all = Root() / "detect_100k_frames";
  fs::path mixed = Root() / "detect_100k_mixed";
  if (!fs::exists(all / "f.100000.exr")) {
    std::printf("making 100,000 frame files...\n");
    std::fflush(stdout);
    fs::create_directories(all);
    MakeEmptyFiles(all, "f.%06d.exr", 1, 100000);
  }
  if (!fs::exists(mixed / "shot.0100.exr")) {
    std::printf("making 100,000 mixed files...\n");
    std::fflush(stdout);
    fs::create_directories(mixed);
    MakeEmptyFiles(mixed, "note_%d.txt", 1, 60000);       // no frame numbers
    MakeEmptyFiles(mixed, "take%d.exr", 100, 900);        // 3 digits behind a letter: none
    MakeEmptyFiles(mixed, "render_%05d.exr", 1, 39000);  // another sequence
    MakeEmptyFiles(mixed, "shot.%04d.exr", 1, 100);
  }
  const Folder folders[] = {
      {"one sequence of 100,000 frames", all, (all / "f.050000.exr").string(), 100000},
      {"100 frames among 99,900 other files", mixed, (mixed / "shot.0050.exr").string(), 100},
  };
  for (const Folder& f : folders) {
    std::vector<double> times;
    size_t got = 0;
    for (int i = 0; i < 5; ++i) {
      auto a = Clock::now();
      got = DetectSequence(f.probe).size();
      times.push_back(Seconds(a, Clock::now()) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    std::printf("DetectSequence, %s: %zu frames found (expected %zu), median %.1f ms, best %.1f ms\n", f.what, got,
                f.expect, times[times.size() / 2], times.front());
  }
}

// Seconds from starting `argv` to reaping it (its whole run, start-up and
// exit included), its output thrown away; -1 when it fails.
double WholeProcessSeconds(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto a = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1.0;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1.0;
  const double s = Seconds(a, Clock::now());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1.0;
}

std::string OiioPattern(const std::vector<std::string>& frames) {
  return (fs::path(frames.front()).parent_path() / "plate.#.exr").string();
}

// oiiotool reading the frames one after another in one process; `threads`
// > 0 pins its thread count, 0 leaves its default.
double OiiotoolSeconds(const std::vector<std::string>& frames, int threads) {
  std::vector<std::string> args{"oiiotool"};
  if (threads > 0) args.insert(args.end(), {"--threads", std::to_string(threads)});
  args.insert(args.end(), {"--frames", "1-" + std::to_string(frames.size()), "-i:now=1", OiioPattern(frames)});
  return WholeProcessSeconds(args);
}

// This program's "--decode" pass over the frames, as a whole process.
double OursSeconds(const std::vector<std::string>& frames) {
  return WholeProcessSeconds({"/proc/self/exe", "--decode", OiioPattern(frames)});
}

// Every frame requested at once from the read-ahead queue, as playback does,
// and the time until the last one reaches the upload queue.
double WorkerPoolSeconds(const std::vector<std::string>& frames, int general, size_t& failed) {
  MemoryPool pool(2147483648ull);  // the idle cap the player starts with
  SetDecodeWorkerHooks(DecodeWorkerHooks{});  // empty: the player's own still decoder
  {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    g_sequence_cache[frames.front()] = frames;
  }
  g_application_running = true;
  std::vector<std::thread> workers = StartDecodeWorkers(&pool, general);
  auto a = Clock::now();
  for (size_t i = 0; i < frames.size(); ++i) EnqueueDecodeRequest(FrameID(frames.front(), static_cast<int>(i)), 0);
  size_t received = 0;
  failed = 0;
  while (received < frames.size()) {
    SharedFrame f;
    if (!upload_queue.try_pop(f)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    ++received;
    if (f->placeholder) ++failed;
    if (f->pixels) pool.release(f->pixels);
  }
  double s = Seconds(a, Clock::now());
  g_application_running = false;
  for (auto& t : workers) t.join();
  g_application_running = true;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames_4k = EnvInt("VP_BENCH_SEQ_FRAMES", 24);
  const int pairs = EnvInt("VP_BENCH_PAIRS", 5);
  const unsigned cores = std::thread::hardware_concurrency();
  const int general = DecodeWorkerCountFor(cores);
  InstallExrMemoryRoutines();
  ImageLibrary::Get();  // the library and its thread settings, loaded before any timing
  if (argc == 3 && std::string(argv[1]) == "--decode") {
    // One pass of the workers over the frames given as oiiotool names them
    // ("dir/plate.#.exr" with 1-N frames), for timing as a whole process.
    std::vector<std::string> frames;
    for (int f = 1;; ++f) {
      std::string name = argv[2];
      char number[16];
      std::snprintf(number, sizeof number, "%04d", f);
      const size_t hash = name.find('#');
      if (hash == std::string::npos) break;
      name.replace(hash, 1, number);
      if (!fs::exists(name)) break;
      frames.push_back(name);
    }
    if (frames.empty()) {
      std::printf("no frames at %s\n", argv[2]);
      return 1;
    }
    size_t failed = 0;
    const double s = WorkerPoolSeconds(frames, general, failed);
    std::printf("%zu frames in %.3f s, %zu failed\n", frames.size(), s, failed);
    return failed ? 1 : 0;
  }
  std::printf("bench_sequences: %u hardware threads, %d general decode workers + 1 viewer worker\n", cores, general);
  std::printf("machine load (1 min average) at start: %.2f\n", benchpairs::LoadAverage());

  BenchDetection();

  const SequenceSet sets[] = {
      {"2K", 2048, 1080, "piz", frames_4k * 2},  {"2K", 2048, 1080, "zip", frames_4k * 2},
      {"2K", 2048, 1080, "dwaa", frames_4k * 2}, {"UHD", 3840, 2160, "piz", frames_4k},
      {"UHD", 3840, 2160, "zip", frames_4k},     {"UHD", 3840, 2160, "dwaa", frames_4k},
  };
  const double goal = cores / 2.0;
  int status = 0;
  for (const SequenceSet& set : sets) {
    std::vector<std::string> frames = MakeExrSequence(set);
    if (frames.empty()) {
      std::printf("could not make the %s %s EXR sequence (oiiotool failed)\n", set.label, set.compression);
      return 1;
    }
    std::error_code ec;
    const double mb = double(fs::file_size(frames.front(), ec)) / 1e6;
    // Warm the page cache and both readers before the counted pairs.
    OiiotoolSeconds(frames, 1);
    OursSeconds(frames);
    benchpairs::Pairs one, all;
    bool failed = false;
    for (int i = 0; i < pairs && !failed; ++i) {
      double ours = 0, tool1 = 0, tool = 0;
      if (i % 2 == 0) {
        ours = OursSeconds(frames);
        tool1 = OiiotoolSeconds(frames, 1);
        tool = OiiotoolSeconds(frames, 0);
      } else {
        tool = OiiotoolSeconds(frames, 0);
        tool1 = OiiotoolSeconds(frames, 1);
        ours = OursSeconds(frames);
      }
      if (ours < 0) {
        std::printf("our decode pass failed on %s: no figure\n", OiioPattern(frames).c_str());
        status = 1;
        failed = true;
        break;
      }
      const double n = double(frames.size());
      one.Add(n / ours, tool1 > 0 ? n / tool1 : 0.0);
      all.Add(n / ours, tool > 0 ? n / tool : 0.0);
    }
    char figure[200];
    std::snprintf(figure, sizeof figure,
                  "EXR sequence %s %s half RGBA, %zu distinct frames %dx%d (%.1f MB each), all workers, whole process",
                  set.label, set.compression, frames.size(), set.width, set.height, mb);
    benchpairs::PrintFigure(figure, "fps", one, goal, "oiiotool --threads 1, whole process");
    benchpairs::PrintFigure(figure, "fps", all, std::nullopt, "oiiotool with its default threads, whole process");
  }
  std::printf("machine load (1 min average) at the end: %.2f\n", benchpairs::LoadAverage());
  return status;
}
