// HTJ2K tile coding of a 4K RGB half picture: kevo's tile coder beside
// OpenJPH coding the very integers kevo codes (kevo quantises, then codes those
// integers reversibly; OpenJPH gets the same integers and the same code-block,
// level and progression settings), so both sides do the same coding. Both run
// in memory (no file I/O on either side) over the same 512 x 512 tiles with the
// same number of threads, in alternating pairs.
#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_figures.h"
#include "bench_common.h"
#include "kevo/kevo_htj2k.h"

using namespace kevo;
using namespace kevobench;

namespace {

struct Tile {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> half;      // RGB half, tightly packed
  std::vector<uint8_t> chunk;     // kevo's coded tile
  uint32_t levels = 0;
  std::vector<int32_t> integers;  // the planes kevo's codestream holds
  std::vector<uint8_t> j2c;       // OpenJPH's codestream of the same planes
};

// fn(i) for every tile on `threads` threads (the caller is one of them).
template <class Fn>
void ForTiles(size_t n, unsigned threads, Fn fn) {
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;) fn(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (auto& t : pool) t.join();
}

bool OjphEncode(const std::vector<int32_t>& planes, uint32_t w, uint32_t h, uint32_t c, uint32_t levels,
                std::vector<uint8_t>& out) {
  try {
    ojph::codestream code;
    ojph::param_siz siz = code.access_siz();
    siz.set_image_extent(ojph::point(w, h));
    siz.set_image_offset(ojph::point(0, 0));
    siz.set_tile_size(ojph::size(w, h));
    siz.set_tile_offset(ojph::point(0, 0));
    siz.set_num_components(c);
    for (uint32_t k = 0; k < c; ++k) siz.set_component(k, ojph::point(1, 1), 16, true);
    ojph::param_cod cod = code.access_cod();
    cod.set_num_decomposition(levels);
    cod.set_block_dims(64, 64);
    cod.set_progression_order("RPCL");
    cod.set_color_transform(false);
    cod.set_reversible(true);
    code.set_planar(false);
    ojph::mem_outfile mf;
    mf.open(size_t(w) * h * c * 2 + 4096);
    code.write_headers(&mf);
    const size_t px = size_t(w) * h;
    std::vector<uint32_t> rows(c, 0);
    ojph::ui32 comp = 0;
    ojph::line_buf* line = code.exchange(nullptr, comp);
    for (size_t n = 0; n < size_t(h) * c; ++n) {
      if (!line || comp >= c || rows[comp] >= h) return false;
      std::memcpy(line->i32, planes.data() + comp * px + size_t(rows[comp]++) * w, sizeof(int32_t) * w);
      line = code.exchange(line, comp);
    }
    code.flush();
    const int64_t len = mf.tell();
    out.assign(mf.get_data(), mf.get_data() + len);
    code.close();
  } catch (...) {
    return false;
  }
  return true;
}

bool OjphDecode(const std::vector<uint8_t>& cs, uint32_t w, uint32_t h, uint32_t c, std::vector<int32_t>& planes) {
  try {
    ojph::codestream code;
    ojph::mem_infile mf;
    mf.open(cs.data(), cs.size());
    code.read_headers(&mf);
    code.create();
    const size_t px = size_t(w) * h;
    planes.resize(px * c);
    std::vector<uint32_t> rows(c, 0);
    for (size_t n = 0; n < size_t(h) * c; ++n) {
      ojph::ui32 comp = 0;
      ojph::line_buf* line = code.pull(comp);
      if (!line || comp >= c || rows[comp] >= h) return false;
      std::memcpy(planes.data() + comp * px + size_t(rows[comp]++) * w, line->i32, sizeof(int32_t) * w);
    }
    code.close();
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

int main() {
  const uint32_t W = 3840, H = 2160, T = 512, C = 3;
  const int pairs = [] {
    const char* v = std::getenv("VP_BENCH_PAIRS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 5;
  }();
  const auto f = Picture(W, H);
  std::vector<Tile> tiles;
  for (uint32_t y0 = 0; y0 < H; y0 += T)
    for (uint32_t x0 = 0; x0 < W; x0 += T) {
      Tile t;
      t.w = std::min(T, W - x0);
      t.h = std::min(T, H - y0);
      t.half.resize(size_t(t.w) * t.h * C * 2);
      for (uint32_t y = 0; y < t.h; ++y)
        for (uint32_t x = 0; x < t.w * C; ++x) {
          const uint16_t v = floatToHalf(f[(size_t(y0 + y) * W + x0) * C + x]);
          std::memcpy(&t.half[(size_t(y) * t.w * C + x) * 2], &v, 2);
        }
      tiles.push_back(std::move(t));
    }
  const double mb = double(size_t(W) * H * C * 2) / 1e6;
  std::printf("bench_kevo_htj2k: %ux%u RGB half (%.1f MB) in %zu tiles of %u, quality %d, in memory\n", W, H, mb,
              tiles.size(), T, int(KevoHtj2kConfig{}.quality));

  // The integers kevo codes, and OpenJPH's codestream of them; checked once.
  KevoHtj2kConfig cfg;
  size_t kevo_bytes = 0, ojph_bytes = 0;
  for (Tile& t : tiles) {
    if (compressTileHtj2k(t.half, t.chunk, t.w, t.h, C, Half, cfg, nullptr) != Success) {
      std::printf("  kevo could not code a tile\n");
      return 1;
    }
    t.levels = t.chunk[8];
    const uint8_t* cs = t.chunk.data() + kKhtjHeaderSize;
    if (!detail::htj2kCodestreamToIntegers(cs, t.chunk.size() - kKhtjHeaderSize, t.w, t.h, C, t.levels, 0,
                                           t.integers) ||
        !OjphEncode(t.integers, t.w, t.h, C, t.levels, t.j2c)) {
      std::printf("  OpenJPH could not code kevo's integers\n");
      return 1;
    }
    std::vector<int32_t> back;
    if (!OjphDecode(t.j2c, t.w, t.h, C, back) || back != t.integers) {
      std::printf("  OpenJPH did not give the integers back\n");
      return 1;
    }
    kevo_bytes += t.chunk.size();
    ojph_bytes += t.j2c.size();
  }
  std::printf("  coded size: kevo %.2f MB, OpenJPH %.2f MB (the same integers, both reversible)\n", kevo_bytes / 1e6,
              ojph_bytes / 1e6);

  std::vector<unsigned> counts = {1u};
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  if (all > 1) counts.push_back(all);
  for (unsigned threads : counts) {
    benchpairs::Pairs enc, dec;
    std::vector<std::vector<uint8_t>> kchunks(tiles.size()), jchunks(tiles.size());
    std::vector<std::vector<uint8_t>> pixels(tiles.size());
    std::vector<std::vector<int32_t>> planes(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) pixels[i].resize(tiles[i].half.size());
    std::atomic<bool> ok{true};
    auto ours_enc = [&] {
      const double t0 = Now();
      ForTiles(tiles.size(), threads, [&](size_t i) {
        const Tile& t = tiles[i];
        if (compressTileHtj2k(t.half, kchunks[i], t.w, t.h, C, Half, cfg, nullptr) != Success) ok = false;
      });
      return mb / (Now() - t0);
    };
    auto peer_enc = [&] {
      const double t0 = Now();
      ForTiles(tiles.size(), threads, [&](size_t i) {
        const Tile& t = tiles[i];
        if (!OjphEncode(t.integers, t.w, t.h, C, t.levels, jchunks[i])) ok = false;
      });
      return mb / (Now() - t0);
    };
    auto ours_dec = [&] {
      const double t0 = Now();
      ForTiles(tiles.size(), threads, [&](size_t i) {
        const Tile& t = tiles[i];
        if (decompressTileHtj2k(t.chunk, pixels[i], t.w, t.h, C, Half, 0, nullptr) != Success) ok = false;
      });
      return mb / (Now() - t0);
    };
    auto peer_dec = [&] {
      const double t0 = Now();
      ForTiles(tiles.size(), threads, [&](size_t i) {
        const Tile& t = tiles[i];
        if (!OjphDecode(t.j2c, t.w, t.h, C, planes[i])) ok = false;
      });
      return mb / (Now() - t0);
    };
    ours_enc();  // warm both coders' scratch
    peer_enc();
    ours_dec();
    peer_dec();
    for (int i = 0; i < pairs; ++i) {
      if (i % 2 == 0) {
        const double o = ours_enc();
        enc.Add(o, peer_enc());
        const double od = ours_dec();
        dec.Add(od, peer_dec());
      } else {
        const double p = peer_enc();
        enc.Add(ours_enc(), p);
        const double pd = peer_dec();
        dec.Add(ours_dec(), pd);
      }
    }
    if (!ok) {
      std::printf("  a tile failed to code: no figures\n");
      return 1;
    }
    const std::string tail = ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads") +
                             " each, in memory";
    benchpairs::PrintFigure("HTJ2K encode 4K RGB half" + tail, "MB/s", enc, std::nullopt,
                            "OpenJPH on kevo's integers");
    benchpairs::PrintFigure("HTJ2K decode 4K RGB half" + tail, "MB/s", dec, std::nullopt,
                            "OpenJPH on kevo's integers");
  }
  return 0;
}
