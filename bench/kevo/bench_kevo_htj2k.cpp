// HTJ2K tile coding of a 4K RGB half picture: kevo's tile coder beside
// OpenJPH coding the very integers kevo codes (kevo quantises, then codes those
// integers reversibly; OpenJPH gets the same integers and the same code-block,
// level and progression settings), so both sides do the same coding.
//
// Two comparisons, each one core and all cores:
//  - in memory: kevo's tile calls beside OpenJPH's library calls over the same
//    512 x 512 tiles with the same number of threads, in alternating pairs;
//  - whole processes beside OpenJPH's own tools (ojph_compress, ojph_expand,
//    when installed; they read kevo's integers as 16-bit PPM): one process of each side at a time, then as many at once
//    as there are cores (the tools have no thread option, so the all-core line
//    runs N processes of each side on N copies of the work). Each process reads
//    its input file and writes its output file.
// Run: cmake --build build --target bench_kevo_htj2k && build/bench/bench_kevo_htj2k
// (VP_BENCH_PAIRS sets the pair count, 5 by default). With --tool-files it writes the
// comparison's files, prints the four process commands for an outside timer and stops.
#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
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

constexpr uint32_t W = 3840, H = 2160, T = 512, C = 3;

bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  out.resize(size_t(f.tellg()));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
  return bool(f);
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t n) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), std::streamsize(n));
  return bool(f);
}

// One process's work for the tool comparison: the whole picture, tile by tile, on one thread.
// encode: raw RGB half picture -> tile chunks (u32 length + chunk each); decode: back.
int FileMode(const std::string& mode, const std::string& in, const std::string& out) {
  std::vector<uint8_t> src;
  if (!ReadAll(in, src)) return 2;
  std::vector<uint8_t> dst, tile, chunk;
  KevoHtj2kConfig cfg;
  if (mode == "--encode-file") {
    if (src.size() != size_t(W) * H * C * 2) return 2;
    for (uint32_t y0 = 0; y0 < H; y0 += T)
      for (uint32_t x0 = 0; x0 < W; x0 += T) {
        const uint32_t w = std::min(T, W - x0), h = std::min(T, H - y0);
        tile.resize(size_t(w) * h * C * 2);
        for (uint32_t y = 0; y < h; ++y)
          std::memcpy(&tile[size_t(y) * w * C * 2], &src[(size_t(y0 + y) * W + x0) * C * 2], size_t(w) * C * 2);
        if (compressTileHtj2k(tile, chunk, w, h, C, Half, cfg, nullptr) != Success) return 1;
        const uint32_t n = uint32_t(chunk.size());
        dst.insert(dst.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
        dst.insert(dst.end(), chunk.begin(), chunk.end());
      }
  } else {
    dst.resize(size_t(W) * H * C * 2);
    size_t at = 0;
    for (uint32_t y0 = 0; y0 < H; y0 += T)
      for (uint32_t x0 = 0; x0 < W; x0 += T) {
        const uint32_t w = std::min(T, W - x0), h = std::min(T, H - y0);
        uint32_t n = 0;
        if (at + 4 > src.size()) return 2;
        std::memcpy(&n, &src[at], 4);
        if (at + 4 + n > src.size()) return 2;
        tile.resize(size_t(w) * h * C * 2);
        if (decompressTileHtj2k(std::span<const uint8_t>(&src[at + 4], n), tile, w, h, C, Half, 0, nullptr) !=
            Success)
          return 1;
        at += 4 + n;
        for (uint32_t y = 0; y < h; ++y)
          std::memcpy(&dst[(size_t(y0 + y) * W + x0) * C * 2], &tile[size_t(y) * w * C * 2], size_t(w) * C * 2);
      }
  }
  return WriteAll(out, dst.data(), dst.size()) ? 0 : 1;
}

// Starts every command at once and waits for all; the wall time, or -1 when one failed.
double RunTogether(const std::vector<std::vector<std::string>>& cmds) {
  const double t0 = Now();
  std::vector<pid_t> pids;
  for (const auto& c : cmds) {
    std::vector<char*> argv;
    for (const auto& a : c) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The tools print their own timing: keep it out of the figures.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    pids.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : pids) {
    int st = 0;
    if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) ok = false;
  }
  return ok ? Now() - t0 : -1;
}

bool ToolsInstalled() {
  return RunTogether({{"sh", "-c", "command -v ojph_compress >/dev/null && command -v ojph_expand >/dev/null"}}) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (std::string(argv[1]) == "--encode-file" || std::string(argv[1]) == "--decode-file"))
    return FileMode(argv[1], argv[2], argv[3]);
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
  const bool toolFilesOnly = argc == 2 && std::string(argv[1]) == "--tool-files";
  for (unsigned threads : counts) {
    if (toolFilesOnly) break;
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
    const std::optional<double> goal = threads == 1 ? std::optional<double>(0.9) : std::nullopt;
    benchpairs::PrintFigure("HTJ2K encode 4K RGB half" + tail, "MB/s", enc, goal, "OpenJPH on kevo's integers");
    benchpairs::PrintFigure("HTJ2K decode 4K RGB half" + tail, "MB/s", dec, goal, "OpenJPH on kevo's integers");
  }

  // Whole processes beside OpenJPH's tools, on files of the same picture and integers.
  if (!ToolsInstalled()) {
    std::printf("  ojph_compress / ojph_expand not installed: no figure beside OpenJPH's tools\n");
    return 0;
  }
  const std::string dir = Scratch().string() + "/";
  {
    // The tools read 16-bit PPM: kevo's signed integers + 32768, big-endian (the coder shifts the
    // level back, so it codes the same values).
    const std::string head = "P6\n3840 2160\n65535\n";
    std::vector<uint8_t> half(size_t(W) * H * C * 2), ppm(head.begin(), head.end());
    ppm.resize(head.size() + size_t(W) * H * C * 2);
    size_t ti = 0;
    for (uint32_t y0 = 0; y0 < H; y0 += T)
      for (uint32_t x0 = 0; x0 < W; x0 += T) {
        const Tile& t = tiles[ti++];
        const size_t tpx = size_t(t.w) * t.h;
        for (uint32_t y = 0; y < t.h; ++y) {
          std::memcpy(&half[(size_t(y0 + y) * W + x0) * C * 2], &t.half[size_t(y) * t.w * C * 2], size_t(t.w) * C * 2);
          for (uint32_t k = 0; k < C; ++k)
            for (uint32_t x = 0; x < t.w; ++x) {
              const uint16_t v = uint16_t(t.integers[k * tpx + size_t(y) * t.w + x] + 32768);
              uint8_t* o = &ppm[head.size() + ((size_t(y0 + y) * W + x0 + x) * C + k) * 2];
              o[0] = uint8_t(v >> 8);
              o[1] = uint8_t(v);
            }
        }
      }
    if (!WriteAll(dir + "picture.half", half.data(), half.size()) ||
        !WriteAll(dir + "integers.ppm", ppm.data(), ppm.size())) {
      std::printf("  could not write the tool comparison's files in %s\n", dir.c_str());
      return 1;
    }
  }
  const std::string self = argv[0];
  auto kevoEnc = [&](unsigned k) {
    return std::vector<std::string>{self, "--encode-file", dir + "picture.half", dir + "kevo" + std::to_string(k) + ".khtj"};
  };
  auto kevoDec = [&](unsigned k) {
    return std::vector<std::string>{self, "--decode-file", dir + "kevo0.khtj", dir + "kevo" + std::to_string(k) + ".half"};
  };
  auto toolEnc = [&](unsigned k) {
    return std::vector<std::string>{"ojph_compress", "-i", dir + "integers.ppm", "-o", dir + "tool" + std::to_string(k) + ".j2c",
                                    "-tile_size", "{512,512}", "-num_decomps", "5", "-block_size", "{64,64}",
                                    "-prog_order", "RPCL", "-colour_trans", "false", "-reversible", "true"};
  };
  auto toolDec = [&](unsigned k) {
    return std::vector<std::string>{"ojph_expand", "-i", dir + "tool0.j2c", "-o", dir + "tool" + std::to_string(k) + ".ppm"};
  };
  // Once each, and the tools' round trip must give kevo's integers back.
  if (RunTogether({kevoEnc(0)}) < 0 || RunTogether({kevoDec(0)}) < 0 || RunTogether({toolEnc(0)}) < 0 ||
      RunTogether({toolDec(0)}) < 0) {
    std::printf("  a process of the tool comparison failed\n");
    return 1;
  }
  {
    std::vector<uint8_t> a, b;
    if (!ReadAll(dir + "integers.ppm", a) || !ReadAll(dir + "tool0.ppm", b) || a != b) {
      std::printf("  OpenJPH's tools did not give kevo's integers back\n");
      return 1;
    }
  }
  if (toolFilesOnly) {
    // For timing the four processes with any outside timer, in pairs.
    auto line = [](const std::vector<std::string>& c) {
      std::string l;
      for (const auto& a : c) l += (l.empty() ? "" : " ") + (a.find('{') != std::string::npos ? "'" + a + "'" : a);
      std::printf("  %s\n", l.c_str());
    };
    std::printf("  files kept in %s; the commands, kevo then OpenJPH's tool:\n", dir.c_str());
    line(kevoEnc(1));
    line(toolEnc(1));
    line(kevoDec(1));
    line(toolDec(1));
    return 0;
  }
  std::printf("  beside OpenJPH's tools: the same integers in the same 512 x 512 tiles, 5 levels (kevo's bottom "
              "row of 112-line tiles has 4), files in and out\n");
  for (unsigned n : counts) {
    benchpairs::Pairs enc, dec;
    auto side = [&](auto make) {
      std::vector<std::vector<std::string>> cmds;
      for (unsigned k = 0; k < n; ++k) cmds.push_back(make(k));
      const double t = RunTogether(cmds);
      return t > 0 ? mb * n / t : 0.0;
    };
    for (int i = 0; i < pairs; ++i) {
      if (i % 2 == 0) {
        const double o = side(kevoEnc);
        enc.Add(o, side(toolEnc));
        const double od = side(kevoDec);
        dec.Add(od, side(toolDec));
      } else {
        const double p = side(toolEnc);
        enc.Add(side(kevoEnc), p);
        const double pd = side(toolDec);
        dec.Add(side(kevoDec), pd);
      }
    }
    const std::string tail = n == 1 ? ", 1 process each (one thread)"
                                    : ", " + std::to_string(n) + " processes each at once (one thread each)";
    const std::optional<double> goal = n == 1 ? std::optional<double>(0.9) : std::nullopt;
    benchpairs::PrintFigure("HTJ2K encode 4K RGB half file" + tail, "MB/s", enc, goal, "ojph_compress");
    benchpairs::PrintFigure("HTJ2K decode 4K RGB half file" + tail, "MB/s", dec, goal, "ojph_expand");
  }
  for (unsigned k = 0; k < all; ++k)
    for (const char* f : {"kevo%u.khtj", "kevo%u.half", "tool%u.j2c", "tool%u.ppm"}) {
      char name[64];
      std::snprintf(name, sizeof name, f, k);
      std::remove((dir + name).c_str());
    }
  std::remove((dir + "picture.half").c_str());
  std::remove((dir + "integers.ppm").c_str());
  return 0;
}
