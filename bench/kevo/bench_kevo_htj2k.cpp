// HTJ2K tile coding of a 4K RGB half picture through the kevo writer and reader (on the kevo
// pool), beside OpenJPH's own ojph_compress / ojph_expand on the same picture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_common.h"
#include "kevo/kevo_pool.h"
#include "kevo/kevo_reader.h"
#include "kevo/kevo_writer.h"

using namespace kevo;
using namespace kevobench;

int main() {
    const uint32_t W = 3840, H = 2160;
    const auto f = Picture(W, H);
    std::vector<uint8_t> half(f.size() * 2);
    for (size_t i = 0; i < f.size(); ++i) {
        const uint16_t h = floatToHalf(f[i]);
        std::memcpy(&half[i * 2], &h, 2);
    }
    const double mb = double(half.size()) / 1e6;
    const auto dir = Scratch();
    const std::string kv = (dir / "htj2k_4k.kvfx").string();
    std::printf("bench_kevo_htj2k: %ux%u RGB half (%.1f MB), %llu pool threads\n", W, H, mb,
                (unsigned long long)kevoPoolThreads());

    double enc = 1e9, dec = 1e9;
    uint64_t fileSize = 0;
    for (int run = 0; run < 3; ++run) {
        KevoWriter w(W, H, 512, 0);
        w.compressionProfile = ProfileHtj2k;
        w.setAovData(w.addAov("beauty", 3, Half, Color, Raw), half);
        const double t0 = Now();
        if (w.writeToFile(kv) != Success) {
            std::printf("  kevo write failed\n");
            return 0;
        }
        enc = std::min(enc, Now() - t0);
        KevoReader r;
        const double t1 = Now();
        if (r.open(kv) != Success) return 0;
        std::vector<uint8_t> out(half.size());
        if (r.readAov(0u, out) != Success) {
            std::printf("  kevo read failed\n");
            return 0;
        }
        dec = std::min(dec, Now() - t1);
        fileSize = r.fileSize;
    }
    std::printf("  kevo writer  encode %8.1f ms  %7.1f MB/s   file %.2f MB (%.2f:1)\n", enc * 1e3, mb / enc,
                double(fileSize) / 1e6, double(half.size()) / double(fileSize));
    std::printf("  kevo reader  decode %8.1f ms  %7.1f MB/s\n", dec * 1e3, mb / dec);

    // OpenJPH's tools on the same picture: 16-bit RGB PPM in, the same coding parameters.
    if (std::system("command -v ojph_compress > /dev/null 2>&1") != 0) {
        std::printf("  ojph_compress not installed: no reference figures\n");
        return 0;
    }
    const std::string ppm = (dir / "htj2k_4k.ppm").string(), j2c = (dir / "htj2k_4k.j2c").string(),
                      back = (dir / "htj2k_4k_back.ppm").string();
    {
        std::ofstream o(ppm, std::ios::binary);
        o << "P6\n" << W << " " << H << "\n65535\n";
        std::vector<uint8_t> row(size_t(W) * 6);
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W * 3; ++x) {
                // The picture in the same integer range kevo codes it (log domain, 16 bits).
                const float v = std::log2(f[size_t(y) * W * 3 + x] / 0.002f + 1.f) / 16.f;
                const uint16_t q = uint16_t(std::min(65535.f, v * 65535.f));
                row[x * 2] = uint8_t(q >> 8);
                row[x * 2 + 1] = uint8_t(q);
            }
            o.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
    }
    double oenc = 1e9, odec = 1e9;
    for (int run = 0; run < 3; ++run) {
        const std::string c = "ojph_compress -i " + ppm + " -o " + j2c +
                              " -num_decomps 5 -block_size {64,64} -prog_order RPCL -reversible true"
                              " -tile_size {512,512} > /dev/null 2>&1";
        const double t0 = Now();
        if (std::system(c.c_str()) != 0) {
            std::printf("  ojph_compress failed\n");
            return 0;
        }
        oenc = std::min(oenc, Now() - t0);
        const std::string d = "ojph_expand -i " + j2c + " -o " + back + " > /dev/null 2>&1";
        const double t1 = Now();
        if (std::system(d.c_str()) != 0) {
            std::printf("  ojph_expand failed\n");
            return 0;
        }
        odec = std::min(odec, Now() - t1);
    }
    std::printf("  ojph_compress       %8.1f ms  %7.1f MB/s   (one process, one thread, file I/O included)\n",
                oenc * 1e3, mb / oenc);
    std::printf("  ojph_expand         %8.1f ms  %7.1f MB/s\n", odec * 1e3, mb / odec);
    std::printf("  ratio kevo/ojph: encode %.2fx faster, decode %.2fx faster\n", oenc / enc, odec / dec);
    return 0;
}
