// Sequence benchmarks: decode throughput of a 4K half-float EXR sequence with
// every sequence decode worker, beside oiiotool reading the same frames one
// after another in the same run; and the time DetectSequence takes in folders
// of 100,000 files.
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
#include "media/exr_block_cache.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/sequence_detect.h"

#include <OpenImageIO/imageio.h>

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

// 4K RGBA half frames with zip compression: a few distinct pictures under
// every frame name.
std::vector<std::string> MakeExrSequence(int frames) {
  fs::path dir = Root() / "exr4k";
  fs::create_directories(dir);
  const int masters = 6;
  for (int m = 0; m < masters; ++m) {
    fs::path p = dir / ("master_" + std::to_string(m) + ".exr");
    if (fs::exists(p)) continue;
    std::printf("making 4K EXR master %d of %d...\n", m + 1, masters);
    std::fflush(stdout);
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "oiiotool --pattern fill:topleft=0.1,0.2,0.3,1:topright=0.9,0.5,0.2,1:bottomleft=0.2,0.8,0.4,1:"
                  "bottomright=0.7,0.3,0.9,1 3840x2160 4 --pattern noise:type=gaussian:mean=0:stddev=0.02:seed=%d "
                  "3840x2160 4 --add -d half --compression zip -o '%s.tmp.exr' >/dev/null 2>&1",
                  m + 1, p.c_str());
    if (!Run(cmd)) return {};
    fs::rename(p.string() + ".tmp.exr", p);
  }
  std::vector<std::string> out;
  for (int f = 1; f <= frames; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "plate.%04d.exr", f);
    fs::path p = dir / name;
    if (!fs::exists(p)) {
      // A hard link costs no disk space; every frame is still read and inflated in full.
      fs::path master = dir / ("master_" + std::to_string(f % masters) + ".exr");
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

double OiiotoolSerialSeconds(const std::vector<std::string>& frames) {
  fs::path dir = fs::path(frames.front()).parent_path();
  std::string cmd = "oiiotool --frames 1-" + std::to_string(frames.size()) + " -i:now=1 '" +
                    (dir / "plate.#.exr").string() + "' >/dev/null 2>&1";
  auto a = Clock::now();
  bool ok = Run(cmd);
  double s = Seconds(a, Clock::now());
  return ok ? s : -1.0;
}

// A plain single-threaded OpenImageIO read of the whole picture as RGBA half,
// to show how much of the time is the worker pool and how much the decoder.
SequenceFrameDecode PlainHalfRead(const std::string& file, PixelBuffer& pixels, int32_t, float, int32_t, bool, bool) {
  SequenceFrameDecode out;
  auto in = OIIO::ImageInput::open(file);
  if (!in) return out;
  in->threads(1);
  const OIIO::ImageSpec spec = in->spec();
  out.width = spec.width;
  out.height = spec.height;
  out.gl_type = GlType::kHalfFloat;
  out.byte_count = static_cast<uint64_t>(spec.width) * spec.height * 8;
  if (pixels.size() < out.byte_count) pixels.resize(out.byte_count);
  out.ok = in->read_image(0, 0, 0, std::min(spec.nchannels, 4), OIIO::TypeDesc::HALF, pixels.data(), 8);
  out.layer_names = {"rgba"};
  return out;
}

double WorkerPoolSeconds(const std::vector<std::string>& frames, int general, bool plain_reader) {
  MemoryPool pool(512ull * 1024 * 1024);
  DecodeWorkerHooks hooks;  // empty: the player's own still decoder
  if (plain_reader) hooks.decode = PlainHalfRead;
  SetDecodeWorkerHooks(hooks);
  {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    g_sequence_cache[frames.front()] = frames;
  }
  g_application_running = true;
  std::vector<std::thread> workers = StartDecodeWorkers(&pool, general);
  auto a = Clock::now();
  for (size_t i = 0; i < frames.size(); ++i) EnqueueDecodeRequest(FrameID(frames.front(), static_cast<int>(i)), 0);
  size_t received = 0, placeholders = 0;
  while (received < frames.size()) {
    SharedFrame f;
    if (!upload_queue.try_pop(f)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    ++received;
    if (f->placeholder) ++placeholders;
    if (f->pixels) pool.release(f->pixels);
  }
  double s = Seconds(a, Clock::now());
  g_application_running = false;
  for (auto& t : workers) t.join();
  g_application_running = true;
  if (placeholders) std::printf("warning: %zu frames failed to decode\n", placeholders);
  return s;
}

}  // namespace

int main() {
  const int frames_wanted = EnvInt("VP_BENCH_SEQ_FRAMES", 48);
  const unsigned cores = std::thread::hardware_concurrency();
  const int general = DecodeWorkerCountFor(cores);
  InstallExrMemoryRoutines();
  std::printf("bench_sequences: %u hardware threads, %d general decode workers + 1 viewer worker\n", cores, general);
  double load = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  std::printf("machine load (1 min average) at start: %.2f\n", load);
  std::printf("OpenImageIO reads EXR through OpenEXR's C++ library: the block cache sees none of its blocks\n");

  BenchDetection();

  std::vector<std::string> frames = MakeExrSequence(frames_wanted);
  if (frames.empty()) {
    std::printf("could not make the 4K EXR sequence (oiiotool failed)\n");
    return 1;
  }
  // Warm the page cache so both readers start from the same place.
  OiiotoolSerialSeconds(frames);
  double tool = OiiotoolSerialSeconds(frames);
  double pool = WorkerPoolSeconds(frames, general, false);
  double plain = WorkerPoolSeconds(frames, general, true);
  double tool_fps = tool > 0 ? frames.size() / tool : 0.0;
  double pool_fps = frames.size() / pool;
  std::printf("4K half-float EXR sequence, %zu frames 3840x2160 RGBA zip:\n", frames.size());
  std::printf("  sequence decode workers: %.2f s, %.2f fps\n", pool, pool_fps);
  std::printf("  same workers, plain single-threaded OpenImageIO reads: %.2f s, %.2f fps\n", plain,
              frames.size() / plain);
  if (tool > 0) std::printf("  oiiotool, serial:        %.2f s, %.2f fps\n", tool, tool_fps);
  else std::printf("  oiiotool failed\n");
  if (tool_fps > 0)
    std::printf("  ratio workers / oiiotool: %.2f (goal: at least %.1f, hardware threads / 2)\n", pool_fps / tool_fps,
                cores / 2.0);
  {
    ExrBlockCacheState& c = ExrBlockCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::printf("  OpenEXR blocks: reused %llu, allocated %llu\n", static_cast<unsigned long long>(c.reused),
                static_cast<unsigned long long>(c.allocated));
  }
  return 0;
}
