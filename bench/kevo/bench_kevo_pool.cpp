// Scaling of the kevo pool from 1 core to all: the same tile-coding work in child processes
// pinned to 1, 2, 4 ... cores.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench_common.h"
#include "kevo/kevo_codec.h"
#include "kevo/kevo_pool.h"

using namespace kevo;
using namespace kevobench;

namespace {
// Run without arguments, the program starts itself once per core count, reads one number from each
// child's output and prints the time and the speed-up over the one-core run. With --cores it is
// that child: it pins itself, runs Work once untimed and three times timed, and prints only the
// best time in seconds, because the parent parses it with fscanf. Work times just the parallel
// compression of one shared source tile into 192 separate outputs.
double Work() {
    const uint32_t T = 128;
    std::vector<std::vector<uint8_t>> tiles(192);
    const auto pic = Picture(T, T);
    std::vector<uint8_t> src(size_t(T) * T * 3 * 2);
    for (size_t i = 0; i < pic.size(); ++i) {
        const uint16_t h = floatToHalf(pic[i]);
        std::memcpy(&src[i * 2], &h, 2);
    }
    const double t0 = Now();
    kevoParallelFor(tiles.size(), [&](uint64_t i) {
        compressBlock(Htj2k, src, tiles[i], Half, 3, T, T, 92, 1, 0.002f);
    });
    return Now() - t0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--cores") {
        const int k = std::atoi(argv[2]);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0; c < k; ++c) CPU_SET(c, &set);
        // Set before the first Work call, because threads created later inherit this mask.
        sched_setaffinity(0, sizeof set, &set);
        Work();  // warm the pool and the codec scratch
        double best = 1e9;
        for (int r = 0; r < 3; ++r) best = std::min(best, Work());
        std::printf("%.6f\n", best);
        return 0;
    }
    const int all = int(std::thread::hardware_concurrency());
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 0;
    // readlink writes no terminator; the size passed above leaves room for it.
    self[n] = 0;
    std::printf("bench_kevo_pool: 192 HTJ2K tiles of 128x128 RGB half, %d cores\n", all);
    double one = 0;
    // Doubles but ends exactly on the full count: 12 cores give 1, 2, 4, 8, 12.
    for (int k = 1; k <= all; k = (k < all && k * 2 > all) ? all : k * 2) {
        const std::string cmd = std::string("'") + self + "' --cores " + std::to_string(k);
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) break;
        double t = 0;
        if (std::fscanf(p, "%lf", &t) != 1) t = 0;
        pclose(p);
        if (k == 1) one = t;
        std::printf("  %2d core(s): %8.1f ms  speed-up %.2fx\n", k, t * 1e3, t > 0 ? one / t : 0.0);
        if (k == all) break;
    }
    return 0;
}
