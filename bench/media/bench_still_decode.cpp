// Still decode of EXR frames through DecodeImage, as the viewer asks for them
// (row bands over several threads), beside the same decoder on one thread and
// beside oiiotool reading the same frames, in alternating pairs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_figures.h"
#include "media/image_library.h"
#include "media/proxy_resample.h"
#include "media/still_decode.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// One clip to test; label and compression together name the fixture directory, so two sets sharing
// both would share files.
struct StillSet {
  const char* label;
  int width, height;
  const char* compression;
};

// Returns the paths of the numbered frames, creating only those not yet on disk, so later runs
// skip the slow generation. An existing file is taken as it is: after changing the size or the
// pattern, delete the directory or the old frames are timed. An empty result means oiiotool
// failed.
std::vector<std::string> MakeFrames(const StillSet& set, int frames) {
  const std::string dir =
      std::string(VP_BINARY_DIR) + "/bench/fixtures/still_" + set.label + "_" + set.compression;
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (int i = 1; i <= frames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/shot.%04d.exr", i);
    const std::string p = dir + name;
    if (!std::filesystem::exists(p)) {
      // A gradient under film-like grain, a different grain in every frame.
      char cmd[1024];
      std::snprintf(cmd, sizeof cmd,
                    "oiiotool --pattern fill:top=0.1,0.2,0.3:bottom=0.8,0.6,0.4 %dx%d 3 "
                    "--pattern noise:type=gaussian:mean=0:stddev=0.02:seed=%d %dx%d 3 --add --ch R,G,B,A=1.0 "
                    "-d half --compression %s -o '%s.tmp.exr' >/dev/null 2>&1",
                    set.width, set.height, i, set.width, set.height, set.compression, p.c_str());
      if (std::system(cmd) != 0) return {};
      // Renaming only after oiiotool succeeds keeps a half-written frame from passing the exists
      // check on the next run. The temporary name still ends in .exr, from which oiiotool picks
      // the format.
      std::filesystem::rename(p + ".tmp.exr", p);
    }
    files.push_back(p);
  }
  return files;
}

}  // namespace

int main() {
  ImageLibrary::Get();  // the library and its thread settings, loaded before any timing
  // Unset, non-numeric, zero or negative values all fall back to 5 pairs.
  const int pairs = [] {
    const char* v = std::getenv("VP_BENCH_PAIRS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 5;
  }();
  constexpr int kFrames = 12;
  std::printf("bench_still_decode: %u hardware threads, row bands on up to %llu threads\n",
              std::thread::hardware_concurrency(),
              static_cast<unsigned long long>(SpawnedRowBandWorkers(1u << 20, std::thread::hardware_concurrency())));
  const StillSet sets[] = {{"2K", 2048, 1080, "zip"}, {"4K", 3840, 2160, "piz"}};
  for (const StillSet& set : sets) {
    const std::vector<std::string> files = MakeFrames(set, kFrames);
    if (files.empty()) {
      std::printf("still_decode: oiiotool could not make the %s %s frames\n", set.label, set.compression);
      return 1;
    }
    std::vector<std::uint8_t> out;
    bool all_ok = true;
    auto ours = [&](BandRunner runner) {
      const auto t0 = std::chrono::steady_clock::now();
      // DecodeImage stands left of && so that it still runs after a failure; the other way round,
      // the remaining frames would be skipped and the rate inflated.
      for (const std::string& f : files) all_ok = DecodeImage(f, out, -1, 1.0f, 16, true, false, runner).ok && all_ok;
      return double(files.size()) / Seconds(t0);
    };
    std::string cmd = "oiiotool";
    // One process reads all the frames; now=1 makes oiiotool read each at once instead of
    // deferring it. The timing includes starting the shell and the process.
    for (const std::string& f : files) cmd += " -i:now=1 '" + f + "'";
    cmd += " >/dev/null 2>&1";
    auto tool = [&] {
      const auto t0 = std::chrono::steady_clock::now();
      const int rc = std::system(cmd.c_str());
      // A failed run counts as 0 fps, and Pairs::Ratios leaves out pairs whose peer is 0.
      return rc == 0 ? double(files.size()) / Seconds(t0) : 0.0;
    };
    ours(&SpawnedRowBands);  // warm the page cache and the scratch buffers
    ours(nullptr);
    tool();
    benchpairs::Pairs vs_single, vs_tool;
    for (int i = 0; i < pairs; ++i) {
      double banded = 0, single = 0, peer = 0;
      // Even rounds run banded, single, peer and odd rounds the reverse, so the single-thread run
      // stays in the middle.
      if (i % 2 == 0) {
        banded = ours(&SpawnedRowBands);
        single = ours(nullptr);
        peer = tool();
      } else {
        peer = tool();
        single = ours(nullptr);
        banded = ours(&SpawnedRowBands);
      }
      vs_single.Add(banded, single);
      vs_tool.Add(banded, peer);
    }
    // Covers the warm-up rounds too; one bad frame ends the program before this set's figures and
    // any later set.
    if (!all_ok) {
      std::printf("still_decode: a frame failed to decode: no figures\n");
      return 1;
    }
    const std::string what = std::string("still decode ") + set.label + " " + set.compression + " half RGBA, " +
                             std::to_string(files.size()) + " frames, row bands";
    // Without a goal the line reports only the ratio, and the false returned by PrintFigure means
    // nothing here.
    benchpairs::PrintFigure(what, "fps", vs_single, std::nullopt, "the same decoder on one thread");
    benchpairs::PrintFigure(what, "fps", vs_tool, std::nullopt, "oiiotool, serial");
  }
  return 0;
}
