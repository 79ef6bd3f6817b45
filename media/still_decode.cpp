/*
 * Picks a decoder for one picture file and brings its answer into a common DecodeResult, with the
 * pixels in the caller's buffer. DecodeImage checks the path, then branches on the extension: kvfx
 * goes to installed hooks, 8-bit JPEG and PNG go to stb, and the rest goes to the image library,
 * which also takes what stb could not load. Each route applies the proxy scale in its own way.
 * Failures come back as a result that is not ok, except for refused memory, which is thrown from
 * the library route.
 */
#include "media/still_decode.h"

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "app/core/path_checks.h"
#include "media/kvfx_hooks.h"
#include "media/image_library.h"
#include "media/scratch_pool.h"

namespace {

constexpr std::uint64_t k4GiB = 1ull << 32;
constexpr int kMaxSide = 65536;

// Without a dot the whole path is returned. The last dot may also sit in a folder name:
// "shots.v2/img" gives "v2/img", which matches none of the extensions tested below.
std::string LowerExt(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// --- kvfx -----------------------------------------------------------------

DecodeResult DecodeKvfxRoute(const std::string& path, std::vector<std::uint8_t>& out, int layer, float scale,
                             int bits, bool load_alpha, bool allow_compressed) {
  DecodeResult r;
  const KvfxHooks hooks = GetKvfxHooks();
  if (!hooks.decode) {
    r.metadata["Error"] = "no kvfx reader in this build";
    return r;
  }
  KvfxDecodeOut k;
  const int depth = bits == 32 ? 32 : bits == 16 ? 16 : 8;
  if (!hooks.decode(path, out, layer, scale, depth, load_alpha, allow_compressed, k)) {
    r.metadata["Error"] = k.error;
    return r;
  }
  r.ok = true;
  r.high_precision = true;
  r.width = k.width;
  r.height = k.height;
  r.gl_type = std::int32_t(k.gl_type);
  r.layers = std::move(k.layers);
  r.metadata = std::move(k.metadata);
  r.has_alpha = k.has_alpha;
  r.compressed_format = k.compressed_format;
  r.byte_count = std::int64_t(out.size());
  // Compressed data has no separate samples to resample, so it returns before the shrinking step,
  // at the size the hook reported.
  if (r.compressed_format != 0) {
    r.channels = 3;
    r.gl_format = 0x1907;
    return r;
  }
  const float rs = k.residual_scale;
  // This is a second shrink, applied to what the hook delivered: 1920x1080 with a residual of 0.5
  // becomes 960x540.
  if (rs > 0 && rs < 1 && r.width > 0 && r.height > 0) {
    const SampleFormat fmt = r.gl_type == 0x1406 ? SampleFormat::Float
                             : r.gl_type == 0x140B ? SampleFormat::Half
                                                   : SampleFormat::U8;
    const std::size_t ss = std::size_t(SampleBytes(fmt));
    // The resampler reads four samples per pixel, so a shorter buffer is left at its size. A
    // 1920x1080 half-float picture needs 1920 * 1080 * 2 * 4 = 16588800 bytes.
    if (out.size() >= std::size_t(r.width) * std::size_t(r.height) * ss * 4) {
      const int w2 = std::max(1, int(float(r.width) * rs)), h2 = std::max(1, int(float(r.height) * rs));
      ScratchLease lease(&DecodeScratchPool(), std::size_t(w2) * std::size_t(h2) * ss * 4);
      ProxyResampleRGBA(out.data(), r.width, r.height, fmt, w2, h2, lease.buffer.data(), nullptr);
      out.assign(lease.buffer.begin(), lease.buffer.end());
      r.width = w2;
      r.height = h2;
      r.byte_count = std::int64_t(out.size());
    }
  }
  return r;
}

// --- stb ------------------------------------------------------------------

bool DecodeStbRoute(const std::string& path, std::vector<std::uint8_t>& out, float scale, bool load_alpha,
                    DecodeResult& r) {
  int w = 0, h = 0, n = 0;
  // The last argument makes stb deliver RGBA whatever the file holds, while n still reports the
  // file's own channel count, which has_alpha is taken from.
  stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) return false;
  r = DecodeResult{};
  r.ok = true;
  r.width = w;
  r.height = h;
  r.has_alpha = n > 3;
  r.channels = 4;
  r.gl_type = 0x1401;
  r.gl_format = 0x1908;
  r.high_precision = false;
  // Returning true means the file has been dealt with: the caller hands back a result that is not
  // ok and does not try the library.
  auto refuse = [&] {
    r.ok = false;
    r.byte_count = 0;
    stbi_image_free(px);
    return true;
  };
  if (scale > 0 && scale < 1) {
    const int w0 = int(float(w) * scale), h0 = int(float(h) * scale);
    const int w2 = std::max(1, w0), h2 = std::max(1, h0);
    // The product is formed in 64 bits so that it cannot wrap. The limit itself is allowed: 65536
    // x 16384 pixels of 4 bytes is exactly 4 GiB.
    if (w0 > kMaxSide || h0 > kMaxSide || 4ull * std::uint64_t(w2) * std::uint64_t(h2) > k4GiB) return refuse();
    out.resize(std::size_t(w2) * std::size_t(h2) * 4);
    for (int y = 0; y < h2; ++y) {
      // Nearest-pixel choice in whole numbers: with h = 1000 and h2 = 250, row 3 reads source row
      // 12. As y stays below h2, the result stays below h.
      const std::size_t sy = std::size_t(std::uint64_t(y) * std::uint64_t(h) / std::uint64_t(h2));
      for (int x = 0; x < w2; ++x) {
        const std::size_t sx = std::size_t(std::uint64_t(x) * std::uint64_t(w) / std::uint64_t(w2));
        std::memcpy(&out[(std::size_t(y) * std::size_t(w2) + std::size_t(x)) * 4], px + (sy * std::size_t(w) + sx) * 4, 4);
      }
    }
    r.width = w2;
    r.height = h2;
  } else {
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || 4ull * std::uint64_t(w) * std::uint64_t(h) > k4GiB) {
      return refuse();
    }
    out.assign(px, px + std::size_t(w) * std::size_t(h) * 4);
  }
  stbi_image_free(px);
  r.byte_count = std::int64_t(out.size());
  // Only the pixels become opaque; has_alpha keeps telling what the file holds.
  if (!load_alpha) {
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  }
  return true;
}

std::vector<std::uint8_t> TakeScratch(std::size_t bytes) { return DecodeScratchPool().Take(bytes); }
void GiveScratch(std::vector<std::uint8_t>&& buffer) { DecodeScratchPool().Give(std::move(buffer)); }

DecodeResult DecodeLibraryRoute(const std::string& path, std::vector<std::uint8_t>& out, int layer, float scale,
                                int bits, bool load_alpha, BandRunner runner) {
  const ImageLibrary::Calls* lib = ImageLibrary::Get();
  if (!lib) {
    DecodeResult r;
    r.metadata["Error"] = ImageLibrary::LoadError();
    return r;
  }
  // The library works with this side's scratch pool and resampler, so its buffers come from the
  // same pool as the kvfx route's.
  ImageLibrary::DecodeServices services;
  services.take_scratch = &TakeScratch;
  services.give_scratch = &GiveScratch;
  services.resample = &ProxyResampleRGBA;
  return lib->decode(path, out, layer, scale, bits, load_alpha, runner, services);
}

}  // namespace

DecodeResult DecodeImage(const std::string& path, std::vector<std::uint8_t>& out, int layer, float proxy_scale,
                         int bits, bool load_alpha, bool allow_compressed, BandRunner runner) {
  // Normalised first because the stb test below compares with 8: a request for 10 bits is treated
  // as 8 and may take that route.
  if (bits != 16 && bits != 32) bits = 8;
  if (const std::string problem = MediaFileProblem(path); !problem.empty()) {
    DecodeResult r;
    r.metadata["Error"] = path + ": " + problem;
    return r;
  }
  const std::string ext = LowerExt(path);
  if (ext == "kvfx") return DecodeKvfxRoute(path, out, layer, proxy_scale, bits, load_alpha, allow_compressed);
  if (bits == 8 && (ext == "jpg" || ext == "jpeg" || ext == "png")) {
    DecodeResult r;
    if (DecodeStbRoute(path, out, proxy_scale, load_alpha, r)) return r;
  }
  try {
    return DecodeLibraryRoute(path, out, layer, proxy_scale, bits, load_alpha, runner);
  } catch (const std::bad_alloc&) {
    throw;  // the caller's relief protocol answers refused memory
  } catch (const std::exception& e) {
    DecodeResult r;
    r.metadata["Error"] = e.what();
    return r;
  }
}
