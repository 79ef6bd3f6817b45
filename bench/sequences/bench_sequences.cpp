// Sequence benchmarks: decode throughput of half RGBA EXR sequences (2K and
// 4K; PIZ, ZIP and DWAA) with every sequence decode worker, beside oiiotool
// reading the same frames one after another, in alternating pairs; and the
// time DetectSequence takes in folders of 100,000 files.
#include <fcntl.h>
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
#include "media/image_library_threads.h"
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

// One picture set: half RGBA frames at one size and compression, made from a
// few masters (gradient plus film-like grain, so the compressor has real work)
// hard-linked under every frame name.
struct SequenceSet {
  const char* label;  // "2K", "4K"
  int width;
  int height;
  const char* compression;  // as oiiotool names it
  int frames;
};

constexpr int kMasters = 8;

std::vector<std::string> MakeExrSequence(const SequenceSet& set) {
  fs::path dir = Root() / (std::string("exr") + set.label + "_" + set.compression);
  fs::create_directories(dir);
  for (int m = 0; m < kMasters; ++m) {
    fs::path p = dir / ("master_" + std::to_string(m) + ".exr");
    if (fs::exists(p)) continue;
    std::printf("making %s %s EXR master %d of %d...\n", set.label, set.compression, m + 1, kMasters);
    std::fflush(stdout);
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "oiiotool --pattern fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.2:bottomleft=0.2,0.8,0.4:"
                  "bottomright=%.2f,0.3,0.9 %dx%d 3 --pattern noise:type=gaussian:mean=0:stddev=0.02:seed=%d "
                  "%dx%d 3 --add --ch R,G,B,A=1.0 -d half --compression %s -o '%s.tmp.exr' >/dev/null 2>&1",
                  0.5 + 0.05 * m, set.width, set.height, m + 1, set.width, set.height, set.compression, p.c_str());
    if (!Run(cmd)) return {};
    fs::rename(p.string() + ".tmp.exr", p);
  }
  std::vector<std::string> out;
  for (int f = 1; f <= set.frames; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "plate.%04d.exr", f);
    fs::path p = dir / name;
    if (!fs::exists(p)) {
      // A hard link costs no disk space; every frame is still read and inflated in full.
      fs::path master = dir / ("master_" + std::to_string(f % kMasters) + ".exr");
      std::error_code ec;
      fs::create_hard_link(master, p, ec);
      if (ec) fs::copy_file(master, p);
    }
    out.push_back(p.string());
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

// oiiotool reading the frames one after another in one process, as a user
// would run it (its own thread settings); `threads` > 0 pins its thread count.
double OiiotoolSerialSeconds(const std::vector<std::string>& frames, int threads) {
  fs::path dir = fs::path(frames.front()).parent_path();
  std::string cmd = "oiiotool ";
  if (threads > 0) cmd += "--threads " + std::to_string(threads) + " ";
  cmd += "--frames 1-" + std::to_string(frames.size()) + " -i:now=1 '" + (dir / "plate.#.exr").string() +
         "' >/dev/null 2>&1";
  auto a = Clock::now();
  bool ok = Run(cmd);
  double s = Seconds(a, Clock::now());
  return ok ? s : -1.0;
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
  ConfigureImageLibraryThreads();  // as the player does at start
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
      {"2K", 2048, 1080, "dwaa", frames_4k * 2}, {"4K", 3840, 2160, "piz", frames_4k},
      {"4K", 3840, 2160, "zip", frames_4k},      {"4K", 3840, 2160, "dwaa", frames_4k},
  };
  const double goal = cores / 2.0;
  int status = 0;
  for (const SequenceSet& set : sets) {
    std::vector<std::string> frames = MakeExrSequence(set);
    if (frames.empty()) {
      std::printf("could not make the %s %s EXR sequence (oiiotool failed)\n", set.label, set.compression);
      return 1;
    }
    // Warm the page cache and both readers before the counted pairs.
    size_t failed = 0;
    OiiotoolSerialSeconds(frames, 0);
    WorkerPoolSeconds(frames, general, failed);
    benchpairs::Pairs p, single;
    for (int i = 0; i < pairs; ++i) {
      double ours = 0, tool = 0;
      if (i % 2 == 0) {
        ours = WorkerPoolSeconds(frames, general, failed);
        tool = OiiotoolSerialSeconds(frames, 0);
      } else {
        tool = OiiotoolSerialSeconds(frames, 0);
        ours = WorkerPoolSeconds(frames, general, failed);
      }
      if (failed) {
        std::printf("%zu of %zu frames failed to decode: no figure\n", failed, frames.size());
        status = 1;
        break;
      }
      p.Add(frames.size() / ours, tool > 0 ? frames.size() / tool : 0.0);
    }
    char figure[160];
    std::snprintf(figure, sizeof figure, "EXR sequence %s %s half RGBA, %zu frames %dx%d, all workers", set.label,
                  set.compression, frames.size(), set.width, set.height);
    benchpairs::PrintFigure(figure, "fps", p, goal, "oiiotool, serial");
  }
  std::printf("machine load (1 min average) at the end: %.2f\n", benchpairs::LoadAverage());
  return status;
}
