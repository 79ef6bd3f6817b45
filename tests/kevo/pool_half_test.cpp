/*
 * Checks two separate parts: the loop scheduler, and the conversion between 32-bit floats and
 * 16-bit halves. The scheduler tests start with the pure sizing functions, then run real loops
 * that record visits, slots, order and threads, and end by shutting the shared pool down in child
 * processes. The half tests go from hand-picked bit patterns to all 65536 halves and the midpoints
 * between finite neighbours. That settles the scalar rule, which then serves as the reference for
 * the bulk and F16C conversions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "kevo/kevo_half.h"
#include "kevo/kevo_pool.h"

using namespace kevo;

TEST(KevoPool, SizingRulesForReportedConcurrency) {
    struct Case {
        unsigned h;
        uint64_t n, participants;
    };
    // A reported concurrency of 0 gives 3 threads, which with the caller makes the 4 participants
    // of the {0, 1000, 4} case; 64 gives 31, so 32 with the caller.
    EXPECT_EQ(detail::poolThreadsFor(0), 3u);
    EXPECT_EQ(detail::poolThreadsFor(1), 0u);
    EXPECT_EQ(detail::poolThreadsFor(2), 1u);
    EXPECT_EQ(detail::poolThreadsFor(64), 31u);
    // Both the item count and the thread count limit the participants: 5 items at concurrency 8
    // use 5, and 100 items at 64 use 32. Three items stay with one participant, while four already
    // spread out.
    for (Case c : {Case{16, 3, 1}, Case{64, 100, 32}, Case{1, 100, 1}, Case{0, 3, 1}, Case{0, 4, 4}, Case{0, 1000, 4},
                   Case{2, 100, 2}, Case{8, 5, 5}, Case{8, 0, 0}})
        EXPECT_EQ(detail::participantsFor(c.n, c.h), c.participants) << c.h << " " << c.n;
}

TEST(KevoPool, EveryIndexRunsOnceAndSlotsStayBelowWorkers) {
    const uint64_t n = 10000;
    std::vector<std::atomic<int>> hits(n);
    std::atomic<uint64_t> maxSlot{0};
    kevoParallelFor(n, [&](uint64_t i, uint64_t slot) {
        hits[i].fetch_add(1);
        uint64_t m = maxSlot.load();
        // A failed exchange reloads m, so the loop ends once this slot is stored or another thread
        // has stored one at least as large.
        while (slot > m && !maxSlot.compare_exchange_weak(m, slot)) {
        }
    });
    for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << i;
    EXPECT_LT(maxSlot.load(), kevoParallelWorkers(n));
}

TEST(KevoPool, SmallLoopsRunInlineInOrder) {
    std::vector<uint64_t> order;
    std::thread::id self = std::this_thread::get_id();
    bool allHere = true;
    // order and allHere have no lock, which relies on three items staying on the calling thread;
    // if they spread out, this would be a data race.
    kevoParallelFor(3, [&](uint64_t i, uint64_t slot) {
        order.push_back(i);
        allHere = allHere && slot == 0 && std::this_thread::get_id() == self;
    });
    EXPECT_EQ(order, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_TRUE(allHere);
    int ran = 0;
    kevoParallelFor(0, [&](uint64_t) { ++ran; });
    EXPECT_EQ(ran, 0);
}

TEST(KevoPool, NestedAndConcurrentLoopsComplete) {
    std::atomic<uint64_t> sum{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            kevoParallelFor(64, [&](uint64_t) {
                kevoParallelFor(64, [&](uint64_t j) { sum.fetch_add(j + 1); });
            });
        });
    for (auto& t : callers) t.join();
    // Each inner loop adds 1 to 64, which is 2080, and 4 * 64 of them run, so the total is 532480.
    // One lost or repeated item changes it.
    EXPECT_EQ(sum.load(), 4u * 64u * (64u * 65u / 2u));
}

TEST(KevoPool, ShutdownJoinsAndLaterLoopsStillRun) {
    // In a freshly started child (a plain fork would copy pool threads that do not exist there),
    // so the shared pool of this test process keeps its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second shutdown must do nothing, and a count of 200 shows that the loop after it still
    // ran its 100 items without pool threads.
    EXPECT_EXIT(
        {
            std::atomic<int> c{0};
            kevoParallelFor(100, [&](uint64_t) { c++; });
            kevoPoolShutdown();
            kevoPoolShutdown();
            kevoParallelFor(100, [&](uint64_t) { c++; });
            std::exit(c.load() == 200 && kevoPoolThreads() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // A process that simply returns from main with a live pool exits cleanly too.
    EXPECT_EXIT(
        {
            kevoParallelFor(1000, [](uint64_t) {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {
float F(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t B(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
}  // namespace

TEST(KevoHalf, NarrowingTable) {
    struct Case {
        float in;
        uint16_t out;
    };
    // Ties go to the even neighbour: 1 + 2^-11 lies halfway between 0x3C00 and 0x3C01 and falls,
    // while 1 + 3 * 2^-11 rises to 0x3C02. 65520 is halfway between the largest finite half,
    // 65504, and 65536, so it becomes infinity.
    const Case cases[] = {
        {65504.f, 0x7BFF},
        {65519.f, 0x7BFF},
        {65520.f, 0x7C00},
        {-65520.f, 0xFC00},
        {1e10f, 0x7C00},
        {1.0f + std::ldexp(1.f, -11), 0x3C00},
        {1.0f + 3 * std::ldexp(1.f, -11), 0x3C02},
        {std::ldexp(1.f, -24), 0x0001},
        {std::ldexp(1.f, -25), 0x0000},
        {1.5f * std::ldexp(1.f, -25), 0x0001},
        {std::ldexp(1.f, -26), 0x0000},
        {-0.0f, 0x8000},
        {std::ldexp(1.f, -14), 0x0400},
        {std::ldexp(1023.f, -24), 0x03FF},
        {std::ldexp(2047.f, -25), 0x0400},  // subnormal rounds up into the first normal
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
    };
    for (const auto& c : cases) EXPECT_EQ(floatToHalf(c.in), c.out) << c.in;
    EXPECT_EQ(floatToHalf(F(0x7FC00000)), 0x7E01 | 0x200);
    EXPECT_EQ(floatToHalf(F(0xFF800001)), 0xFE01);
}

TEST(KevoHalf, EveryHalfWidensExactlyAndNarrowsBack) {
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.f, -24));
    for (uint32_t h = 0; h < 65536; ++h) {
        const float f = halfToFloat(uint16_t(h));
        const uint32_t e = (h >> 10) & 0x1F, m = h & 0x3FF;
        if (e == 31 && m != 0) {
            ASSERT_TRUE(std::isnan(f)) << h;
            // A half's mantissa sits 13 bits higher in a float (23 - 10). NaNs then skip the
            // narrowing check, since 0x7FC00000 narrows to 0x7E01 and not to 0x7E00.
            ASSERT_EQ((B(f) >> 13) & 0x3FF, m) << h;
            continue;
        }
        ASSERT_EQ(floatToHalf(f), h) << h;
        float ref = (e == 0) ? std::ldexp(float(m), -24) : (e == 31 ? INFINITY : std::ldexp(1.f + float(m) / 1024.f, int(e) - 15));
        if (h & 0x8000) ref = -ref;
        // Comparing bits instead of values tells -0 from +0.
        ASSERT_EQ(B(f), B(ref)) << h;
    }
}

TEST(KevoHalf, NarrowingMatchesNearestEvenOnEveryMidpoint) {
    // Each value between two adjacent finite halves, and the exact midpoints, against a
    // reference computed from the two neighbours.
    for (uint32_t h = 0; h < 0x7BFF; ++h) {
        const double lo = halfToFloat(uint16_t(h)), hi = halfToFloat(uint16_t(h + 1));
        const float mid = float((lo + hi) / 2);
        // An odd h has an even upper neighbour, so the tie goes up; an even h keeps it. One float
        // step to either side of the midpoint must already decide the rounding.
        const uint16_t want = (h & 1) ? uint16_t(h + 1) : uint16_t(h);
        ASSERT_EQ(floatToHalf(mid), want) << h;
        ASSERT_EQ(floatToHalf(std::nextafter(mid, 0.f)), h) << h;
        ASSERT_EQ(floatToHalf(std::nextafter(mid, 1e9f)), h + 1) << h;
    }
}

TEST(KevoHalf, VectorPathEqualsScalarRule) {
    std::vector<float> src;
    // 200000 steps of 21473 cover 4294600000, just under 2^32, so the patterns sweep nearly all
    // floats of both signs once, NaNs included.
    for (uint32_t i = 0; i < 200000; ++i) src.push_back(F(i * 21473u + 0x30000000u));
    for (float f : {0.f, -0.f, 65504.f, 65519.f, 65520.f, INFINITY, -INFINITY, 1e-8f, -1e-30f}) src.push_back(f);
    while (src.size() % 8 != 5) src.push_back(1.f);
    // The length leaves 5 samples after groups of eight, and the 0xFFFF fill marks what the vector
    // path has not written.
    std::vector<uint16_t> scalar(src.size()), vec(src.size(), 0xFFFF), bulk(src.size());
    detail::floatsToHalfsScalar(src.data(), scalar.data(), src.size());
    floatsToHalfs(src.data(), bulk.data(), src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        if (std::isnan(src[i])) {
            ASSERT_EQ(bulk[i] & 0xFE00, scalar[i] & 0xFE00) << i;  // quiet NaN, same sign
        } else {
            ASSERT_EQ(bulk[i], scalar[i]) << i;
        }
    }
    if (!cpuFeatures().f16c) GTEST_SKIP() << "no F16C on this processor";
    const size_t done = detail::floatsToHalfsF16C(src.data(), vec.data(), src.size());
    EXPECT_EQ(done, src.size() / 8 * 8);
    EXPECT_EQ(vec[src.size() - 1], 0xFFFF);  // the tail is left to the scalar rule
    for (size_t i = 0; i < done; ++i) {
        if (std::isnan(src[i])) {
            ASSERT_EQ(vec[i] & 0xFE00, scalar[i] & 0xFE00) << i;
            continue;
        }
        ASSERT_EQ(vec[i], scalar[i]) << i << " " << src[i];
    }
    EXPECT_EQ(detail::floatsToHalfsF16C(src.data(), vec.data(), 7), 0u);
}

TEST(KevoHalf, SimdSwitchFollowsTheEnvironment) {
    const char* v = std::getenv("KEVO_NO_SIMD");
    // An empty variable counts as unset; a non-empty one turns SIMD off whatever its text.
    EXPECT_EQ(simdEnabledFlag(), !(v && *v));
    if (cpuFeatures().f16c) {
        EXPECT_TRUE(cpuFeatures().avx);
    }
}
