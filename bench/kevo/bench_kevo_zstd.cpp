// zstd tile codecs on a real EXR picture: MB/s of encode and decode, and the ratio.
#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_common.h"
#include "kevo/kevo_codec.h"
#include "kevo/kevo_pool.h"

using namespace kevo;
using namespace kevobench;

// Measures two zstd tile codecs at levels 1 and 3 on half-float pixels. The picture is made with
// oiiotool if its file is not there yet, read back through OpenImageIO and cut into equal square
// tiles. Each codec and level then compresses all tiles in parallel into chunks and decompresses
// those chunks into new buffers, three times over, and the fastest encode and the fastest decode
// are reported separately.
int main() {
    const auto dir = Scratch();
    const std::string exr = (dir / "zstd_2k.exr").string();
    std::vector<uint16_t> half;
    uint32_t W = 0, H = 0, C = 0;
    if (!std::filesystem::exists(exr))
        (void)std::system(("oiiotool --pattern fill:topleft=0.02,0.02,0.05:topright=4,2,0.5:bottomleft=0.1,0.8,"
                           "0.2:bottomright=20,8,1 2048x1080 3 --pattern noise:type=gaussian:mean=1:stddev=0.03 "
                           "2048x1080 3 --mul -d half -o " + exr + " > /dev/null 2>&1").c_str());
    if (auto in = OIIO::ImageInput::open(exr)) {
        const auto& s = in->spec();
        W = uint32_t(s.width);
        H = uint32_t(s.height);
        C = uint32_t(s.nchannels);
        half.resize(size_t(W) * H * C);
        in->read_image(0, 0, 0, s.nchannels, OIIO::TypeDesc::HALF, half.data());
    }
    if (half.empty()) {
        std::printf("bench_kevo_zstd: no EXR picture (oiiotool missing)\n");
        return 0;
    }
    std::printf("bench_kevo_zstd: %s %ux%u, %u channels of half\n", exr.c_str(), W, H, C);
    const uint32_t T = 256;
    // Rounds up so that a partial tile still counts: 2048x1080 gives 8 across and 5 down.
    const uint32_t across = (W + T - 1) / T, down = (H + T - 1) / T;
    const size_t pb = size_t(C) * 2, tileBytes = size_t(T) * T * pb;
    std::vector<std::vector<uint8_t>> tiles(size_t(across) * down, std::vector<uint8_t>(tileBytes));
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx)
            for (uint32_t r = 0; r < T; ++r)
                for (uint32_t c = 0; c < T; ++c) {
                    // Tiles that reach past the picture repeat its last column or row, so each one
                    // is full size. With H = 1080, rows 56 to 255 of the fifth tile row all read
                    // row 1079.
                    const uint32_t x = std::min(tx * T + c, W - 1), y = std::min(ty * T + r, H - 1);
                    // The tile is indexed in bytes and the picture in 16-bit values, hence pb on
                    // one side and C on the other.
                    std::memcpy(&tiles[ty * across + tx][(size_t(r) * T + c) * pb], &half[(size_t(y) * W + x) * C], pb);
                }
    // Counts whole tiles, including the repeated edge pixels, so the speeds and the ratio refer to
    // the padded size.
    const double mb = double(tiles.size() * tileBytes) / 1e6;
    for (uint8_t codec : {ZstdShuffle, ZstdPlanar})
        for (int level : {1, 3}) {
            std::vector<std::vector<uint8_t>> chunks(tiles.size());
            double enc = 1e9, dec = 1e9;
            for (int run = 0; run < 3; ++run) {
                double t0 = Now();
                kevoParallelFor(tiles.size(), [&](uint64_t i) {
                    compressBlock(codec, tiles[i], chunks[i], Half, uint16_t(C), T, T, 92, level, 0.002f);
                });
                enc = std::min(enc, Now() - t0);
                // Allocated before the clock restarts, so that the decode time leaves out creating
                // the output buffers.
                std::vector<std::vector<uint8_t>> outs(tiles.size(), std::vector<uint8_t>(tileBytes));
                t0 = Now();
                kevoParallelFor(tiles.size(), [&](uint64_t i) {
                    decompressBlock(codec, chunks[i], outs[i], Half, uint16_t(C), T, T);
                });
                dec = std::min(dec, Now() - t0);
                // The round trip is compared byte for byte on the first run only, after both times
                // are taken.
                if (run == 0)
                    for (size_t i = 0; i < tiles.size(); ++i)
                        if (outs[i] != tiles[i]) std::printf("  mismatch in tile %zu\n", i);
            }
            size_t packed = 0;
            for (const auto& c : chunks) packed += c.size();
            std::printf("  %-12s level %d: encode %7.1f MB/s, decode %7.1f MB/s, ratio %.3f:1\n",
                        codec == ZstdShuffle ? "zstd-shuffle" : "zstd-planar", level, mb / enc, mb / dec,
                        double(tiles.size() * tileBytes) / double(packed));
        }
    return 0;
}
