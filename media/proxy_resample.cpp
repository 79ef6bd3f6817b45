/*
 * Scales RGBA pictures in three ways and spreads row work over threads. ProxyResampleRGBA gives
 * bands of destination rows to RunBand, which picks a reader and a writer for the sample format;
 * Band then blends four source samples into each value, while 16-bit integers go to ImageLibrary
 * instead. A band writes just its own rows, so parallel bands share no output but the success
 * flag. AreaDownscaleRGBA and ResizeFloatNN stand apart and run on the calling thread.
 */
#include "media/proxy_resample.h"

#include <Imath/half.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "media/image_library.h"

int SampleBytes(SampleFormat f) {
  switch (f) {
    case SampleFormat::U8:
      return 1;
    case SampleFormat::Half:
    case SampleFormat::U16:
      return 2;
    case SampleFormat::Float:
      return 4;
  }
  return 1;
}

namespace {

// Every 16-bit pattern is converted once, so reading a half sample is one index. The static is
// initialised a single time even when several bands ask for it at once.
const float* HalfTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) {
      Imath::half h;
      h.setBits(std::uint16_t(i));
      t[i] = float(h);
    }
    return t;
  }();
  return table.data();
}

const float* ByteTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(256);
    const float k = 1.0f / 255.0f;
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = float(i) * k;
    return t;
  }();
  return table.data();
}

struct Tap {
  int i0, i1;
  float f;
};

// Maps destination index d to two source samples and the weight f of the second, matching pixel
// centres. From 4 to 2 samples, d = 0 gives s = 0.5: samples 0 and 1, half each. From 2 to 4, d =
// 0 gives s = -0.25, floor -1: both indices clamp to 0, so the edge sample repeats.
Tap TapFor(int d, int dn, int sn) {
  const float inv = 1.0f / float(dn);
  const float s = (float(d) + 0.5f) * inv * float(sn) - 0.5f;
  // From 2^23 up a float has no fraction left, so it is its own floor.
  const float g = std::fabs(s) >= 8388608.0f ? s : std::floor(s);
  const int gi = int(g);
  return {std::clamp(gi, 0, sn - 1), std::clamp(gi + 1, 0, sn - 1), s - g};
}

template <class Read, class Write>
void Band(int sw, int sh, int dw, int dh, int y0, int y1, Read read, Write write) {
  // Column taps are the same for each row, so they are worked out once per band.
  std::vector<Tap> cols(static_cast<std::size_t>(dw));
  for (int x = 0; x < dw; ++x) cols[std::size_t(x)] = TapFor(x, dw, sw);
  for (int y = y0; y < y1; ++y) {
    const Tap r = TapFor(y, dh, sh);
    for (int x = 0; x < dw; ++x) {
      const Tap& c = cols[std::size_t(x)];
      for (int k = 0; k < 4; ++k) {
        // r.i1 is the lower row and takes weight r.f below; b is the upper row and takes the rest.
        const float a = read(r.i1, c.i0, k) * (1.0f - c.f) + read(r.i1, c.i1, k) * c.f;
        const float b = read(r.i0, c.i0, k) * (1.0f - c.f) + read(r.i0, c.i1, k) * c.f;
        write(y, x, k, a * r.f + b * (1.0f - r.f));
      }
    }
  }
}

bool RunBand(const void* src, int sw, int sh, SampleFormat format, int dw, int dh, void* dst, int y0, int y1,
             bool several) {
  const std::size_t srow = std::size_t(sw) * 4, drow = std::size_t(dw) * 4;
  switch (format) {
    case SampleFormat::Float: {
      const float* s = static_cast<const float*>(src);
      float* d = static_cast<float*>(dst);
      Band(sw, sh, dw, dh, y0, y1, [&](int y, int x, int k) { return s[std::size_t(y) * srow + std::size_t(x) * 4 + std::size_t(k)]; },
           [&](int y, int x, int k, float v) { d[std::size_t(y) * drow + std::size_t(x) * 4 + std::size_t(k)] = v; });
      return true;
    }
    case SampleFormat::Half: {
      const std::uint16_t* s = static_cast<const std::uint16_t*>(src);
      std::uint16_t* d = static_cast<std::uint16_t*>(dst);
      const float* t = HalfTable();
      Band(sw, sh, dw, dh, y0, y1, [&](int y, int x, int k) { return t[s[std::size_t(y) * srow + std::size_t(x) * 4 + std::size_t(k)]]; },
           [&](int y, int x, int k, float v) { d[std::size_t(y) * drow + std::size_t(x) * 4 + std::size_t(k)] = FloatToHalf(v); });
      return true;
    }
    case SampleFormat::U8: {
      const std::uint8_t* s = static_cast<const std::uint8_t*>(src);
      std::uint8_t* d = static_cast<std::uint8_t*>(dst);
      const float* t = ByteTable();
      Band(sw, sh, dw, dh, y0, y1, [&](int y, int x, int k) { return t[s[std::size_t(y) * srow + std::size_t(x) * 4 + std::size_t(k)]]; },
           [&](int y, int x, int k, float v) {
             // Adding 0.5 before the truncating cast rounds to nearest; the clamp keeps the cast
             // within a byte.
             const float q = std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f);
             d[std::size_t(y) * drow + std::size_t(x) * 4 + std::size_t(k)] = std::uint8_t(q);
           });
      return true;
    }
    case SampleFormat::U16: {
      const ImageLibrary::Calls* lib = ImageLibrary::Get();
      // Without the library, 16-bit pictures fail here and ProxyResampleRGBA returns false.
      return lib && lib->resample_u16(src, sw, sh, dst, dw, dh, y0, y1, several ? 1 : 0);
    }
  }
  return false;
}

}  // namespace

bool ProxyResampleRGBA(const void* src, int sw, int sh, SampleFormat format, int dw, int dh, void* dst,
                       BandRunner runner) {
  if (!src || !dst || sw < 1 || sh < 1 || dw < 1 || dh < 1) return false;
  if (!runner || dh <= 16) return RunBand(src, sw, sh, format, dw, dh, dst, 0, dh, false);
  std::atomic<bool> ok{true};
  // Rounds up so a short last band counts: dh = 40 gives 3 bands, rows 0-15, 16-31 and 32-39.
  const std::uint64_t bands = std::uint64_t(dh + 15) / 16;
  runner(bands, [&](std::uint64_t b) {
    const int y0 = int(b) * 16;
    const int y1 = std::min(dh, y0 + 16);
    // Bands may finish on different threads, so failure is only ever stored, never success; the
    // other bands still run.
    if (!RunBand(src, sw, sh, format, dw, dh, dst, y0, y1, true)) ok.store(false);
  });
  return ok.load();
}

std::uint64_t SpawnedRowBandWorkers(std::uint64_t n, unsigned hw) {
  // An unknown count (hw = 0) gives one worker, 8 gives 8 and 32 gives 16. Fewer tasks than that
  // lower it further: 3 tasks need 3 workers, none need 0.
  std::uint64_t budget = hw;
  if (budget < 2) budget = 1;
  if (budget > 15) budget = 16;
  return std::min<std::uint64_t>(n, budget);
}

void SpawnedRowBands(std::uint64_t n, const std::function<void(std::uint64_t)>& fn) {
  const std::uint64_t workers = SpawnedRowBandWorkers(n, std::thread::hardware_concurrency());
  if (workers == 0) return;
  if (workers == 1) {
    for (std::uint64_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::mutex err_mutex;
  std::exception_ptr first;
  // Worker k takes tasks k, k + workers and so on: with 4 workers, stripe 1 runs 1, 5, 9. Catching
  // per task lets the stripe go on after a failure and keeps exceptions from leaving a thread,
  // which would end the process.
  auto stripe = [&](std::uint64_t k) {
    for (std::uint64_t i = k; i < n; i += workers) {
      try {
        fn(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(err_mutex);
        if (!first) first = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::uint64_t> orphaned;
  for (std::uint64_t k = 1; k < workers; ++k) {
    try {
      threads.emplace_back(stripe, k);
    } catch (...) {
      // A thread that could not start leaves its stripe to the caller, so no task is skipped.
      orphaned.push_back(k);
    }
  }
  stripe(0);
  for (std::uint64_t k : orphaned) stripe(k);
  for (std::thread& t : threads) t.join();
  if (first) std::rethrow_exception(first);
}

std::vector<std::uint8_t> AreaDownscaleRGBA(const std::uint8_t* src, int sw, int sh, int dw, int dh) {
  if (!src || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return {};
  std::vector<std::uint8_t> out(std::size_t(dw) * std::size_t(dh) * 4);
  const double rs = double(sh) / dh, cs = double(sw) / dw;
  // Source pixels whose centres fall in destination cell j, as the half-open range a to b. From 5
  // to 2 pixels the ratio is 2.5: cell 0 takes 0-1 and cell 1 takes 2-4. At least one pixel is
  // kept, so enlarging works too.
  auto range = [](int j, double ratio, int n, int& a, int& b) {
    a = std::clamp(int(std::ceil(j * ratio - 0.5)), 0, n - 1);
    b = std::min(n, std::max(a + 1, int(std::ceil((j + 1) * ratio - 0.5))));
  };
  for (int j = 0; j < dh; ++j) {
    int r0, r1;
    range(j, rs, sh, r0, r1);
    for (int i = 0; i < dw; ++i) {
      int c0, c1;
      range(i, cs, sw, c0, c1);
      double sr = 0, sg = 0, sb = 0, sa = 0;
      for (int y = r0; y < r1; ++y) {
        for (int x = c0; x < c1; ++x) {
          const std::uint8_t* p = src + (std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 4;
          // Weighting by alpha keeps hidden colour out: opaque red beside transparent green gives
          // pure red at alpha 128.
          const double w = p[3] / 255.0;
          sr += p[0] * w;
          sg += p[1] * w;
          sb += p[2] * w;
          sa += w;
        }
      }
      const double mean = sa / double((r1 - r0) * (c1 - c0));
      std::uint8_t* o = out.data() + (std::size_t(j) * std::size_t(dw) + std::size_t(i)) * 4;
      auto q = [](double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0)); };
      if (mean > 0) {
        o[0] = q(sr / sa + 0.5);
        o[1] = q(sg / sa + 0.5);
        o[2] = q(sb / sa + 0.5);
      } else {
        o[0] = o[1] = o[2] = 0;
      }
      o[3] = q(mean * 255.0 + 0.5);
    }
  }
  return out;
}

std::vector<float> ResizeFloatNN(const std::vector<float>& src, int sw, int sh, int dw, int dh) {
  if (src.empty() || sw < 1 || sh < 1 || dw < 1 || dh < 1) return {};
  // A buffer shorter than its stated size is turned down before it is indexed.
  if (src.size() < std::size_t(sw) * std::size_t(sh) * 4) return {};
  std::vector<float> out(std::size_t(dw) * std::size_t(dh) * 4);
  const float rx = float(sw) / float(dw), ry = float(sh) / float(dh);
  for (int j = 0; j < dh; ++j) {
    // The product is cut down, not rounded: 4 to 2 rows picks 0 and 2. The min guards against
    // float rounding past the last row.
    const int y = std::min(int(ry * float(j)), sh - 1);
    for (int i = 0; i < dw; ++i) {
      const int x = std::min(int(rx * float(i)), sw - 1);
      const float* s = src.data() + (std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 4;
      std::copy(s, s + 4, out.data() + (std::size_t(j) * std::size_t(dw) + std::size_t(i)) * 4);
    }
  }
  return out;
}
