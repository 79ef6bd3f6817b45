// CPU grade throughput: a UHD float frame graded through every stage on all
// cores, in megapixels per second, exact CDL and table-assisted CDL.
#include "color/cpu_grade.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Grades the picture in place, one band of rows per thread, and returns the wall time in seconds,
// with starting and joining the threads included.
double RunOnce(std::vector<float>& px, int w, int h, const GradingParams& g, const CurveLut& lut,
               const CdlLogic::Cdl& cdl, bool fast, int threads) {
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  // Rounds up so that no row is left over: 2160 rows on 7 threads give bands of 309, and min()
  // cuts the last one to 306.
  const int rows_per = (h + threads - 1) / threads;
  for (int t = 0; t < threads; ++t) {
    // The thread number is copied because the loop goes on changing it. The references stay valid
    // because every thread is joined before the return.
    pool.emplace_back([&, t] {
      int y0 = t * rows_per, y1 = std::min(h, y0 + rows_per);
      for (long long i = static_cast<long long>(y0) * w; i < static_cast<long long>(y1) * w; ++i) {
        float* p = &px[size_t(i) * 4];
        CleanBadRgb(p);
        CPUVec3 c = ApplyGradeStages({p[0], p[1], p[2]}, g, 0, 9, &lut, &cdl, fast);
        p[0] = c.x;
        p[1] = c.y;
        p[2] = c.z;
      }
    });
  }
  for (auto& th : pool) th.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const int w = 3840, h = 2160;
  std::vector<float> src(size_t(w) * h * 4);
  // A repeatable pattern from 0 to 999/800, about 1.249, so some samples lie above 1.
  for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 2654435761u) % 1000) / 800.0f;
  GradingParams g;
  g.exposure = 0.3f;
  g.saturation = 1.2f;
  g.hue = 5;
  g.in_gamma = 1.1f;
  g.hue_ranges.ranges[0].hue = 10;
  CurveSanitize({{0, 0}, {0.5f, 0.55f}, {1, 1}}, g.curves.curves[0]);
  CurveLut lut = BakeCurveLut(g.curves, kCurveLutEntries);
  CdlLogic::Cdl cdl;
  cdl.slope[0] = 1.1;
  cdl.power[1] = 0.9;
  cdl.saturation = 0.9;
  // hardware_concurrency() may return 0, which would divide by zero in RunOnce.
  const int threads = std::max(1u, std::thread::hardware_concurrency());
  std::printf("CPU grade, %dx%d float RGBA, every stage, %d threads\n", w, h, threads);
  for (bool fast : {false, true}) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      // Each run needs a fresh copy, since RunOnce overwrites its input. The copy is made outside
      // the timed part.
      std::vector<float> px = src;
      best = std::min(best, RunOnce(px, w, h, g, lut, cdl, fast, threads));
    }
    // 3840 x 2160 is 8.2944 million pixels, so a best time of 0.05 s prints 165.9 MP/s and 50.0
    // ms.
    std::printf("  %-22s %8.1f MP/s  (%.1f ms per frame)\n", fast ? "table-assisted CDL:" : "exact CDL:",
                double(w) * h / best / 1e6, best * 1000);
  }
  {
    std::vector<float> px = src;
    double one = RunOnce(px, w, h, g, lut, cdl, true, 1);
    std::printf("  %-22s %8.1f MP/s\n", "one thread, fast CDL:", double(w) * h / one / 1e6);
  }
  return 0;
}
