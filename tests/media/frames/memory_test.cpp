/*
 * Checks how readings of system memory become a limit for the frame cache, and what happens when
 * memory runs short. Parsed facts lead to a ceiling, the ceiling less other users' bytes leads to
 * an allowance, and the system's free memory can cap that further. The rule functions are tested
 * with plain numbers; other tests drive a real RAMCache through process-wide globals. Those tests
 * set the globals they depend on first, and clear the global cache pointer before their local
 * cache is destroyed.
 */
#include <chrono>
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "media/memory_ceiling.h"
#include "media/memory_facts.h"
#include "media/memory_ledger.h"
#include "media/out_of_memory.h"
#include "media/ram_cache.h"

namespace {

constexpr std::uint64_t MiB = 1ull << 20, GiB = 1ull << 30;

TEST(MemoryFactsTest, ReadingsAndSimulation) {
  using namespace SystemMemory;
  // Without a MemTotal line the reading as a whole counts as unknown, even though MemAvailable was
  // found.
  EXPECT_FALSE(ParseMeminfo("MemAvailable: 1000 kB\n").known);
  SystemMemoryFacts f = ParseMeminfo("MemTotal:       33554432 kB\nMemFree: 1 kB\nMemAvailable:   20971520 kB\n");
  ASSERT_TRUE(f.known);
  EXPECT_EQ(f.total_bytes, 32 * GiB);
  EXPECT_EQ(f.available_bytes, 20 * GiB);
  // 8 GiB simulated on 32 GiB with 20 available: 12 in use, nothing left.
  SystemMemoryFacts s = ApplySimulatedRam(f, true, 8 * GiB);
  EXPECT_EQ(s.total_bytes, 8 * GiB);
  EXPECT_EQ(s.available_bytes, 0u);
  // The 12 GiB in use are kept and taken from the simulated total: 16 - 12 leaves 4.
  s = ApplySimulatedRam(f, true, 16 * GiB);
  EXPECT_EQ(s.available_bytes, 4 * GiB);
  // Half a gigabyte is below what the simulation accepts and yields 0 bytes.
  EXPECT_EQ(SimulatedCommitBytes("0.5"), 0u);
  EXPECT_EQ(SimulatedCommitBytes("4"), 4 * GiB);
  // Of a simulated commit limit of 4 GiB, 1 GiB is already committed, which leaves 3 free.
  s = ApplySimulatedCommit(f, 4 * GiB, 1 * GiB);
  EXPECT_EQ(s.commit_limit_bytes, 4 * GiB);
  EXPECT_EQ(s.commit_free_bytes, 3 * GiB);
  bool sim = false;
  EXPECT_EQ(SimulatedTotal(32 * GiB, "8", sim), 8 * GiB);
  EXPECT_TRUE(sim);
  // A simulation can lower the total but not raise it: 8 GB asked for on a 4 GiB machine keeps 4.
  // The flag is still true from the call above, so this also shows that it is written in both
  // outcomes.
  EXPECT_EQ(SimulatedTotal(4 * GiB, "8", sim), 4 * GiB);
  EXPECT_FALSE(sim);
  EXPECT_EQ(SimulatedTotal(4 * GiB, "0.5", sim), 4 * GiB);

  std::uint64_t anon, rss;
  // The two fields are found by name, not by position, and the kB figures are multiplied by 1024.
  // The results come back as anonymous memory first, resident memory second.
  EXPECT_TRUE(ParseProcStatus("Name: x\nVmRSS:\t  2048 kB\nRssAnon:    1024 kB\n", anon, rss));
  EXPECT_EQ(anon, 1024u * 1024u);
  EXPECT_EQ(rss, 2048u * 1024u);
  EXPECT_TRUE(ProcessMemoryNow(anon, rss));
  EXPECT_GT(rss, 0u);
  EXPECT_TRUE(ReadSystemMemory().known);
  EXPECT_GT(GetTotalPhysicalRAM(), 0u);
  EXPECT_EQ(Gb(1610612736ull), "1.5");
}

TEST(MemoryFactsTest, MemoryLineAndLargestProgram) {
  SystemMemory::LineInput in;
  in.cache_bytes = 3 * GiB;
  in.cache_ceiling_bytes = 4 * GiB;
  in.process_bytes = 5 * GiB;
  in.refused_allocations = 2;
  // With no system reading in the input, the part about RAM, commit and margin is left out of the
  // line.
  EXPECT_EQ(SystemMemory::MemoryLine(in),
            "[Memory] playing: cache 3.0 of 4.0 GB, process 5.0 GB; refused allocations 2");
  // The system's cap now equals the cache ceiling, which adds the note that the margin holds the
  // cache.
  in.system_cap_bytes = 4 * GiB;
  in.system = {true, 16 * GiB, 2 * GiB, 20 * GiB, 6 * GiB};
  in.margin_bytes = 4 * GiB;
  EXPECT_EQ(SystemMemory::MemoryLine(in),
            "[Memory] playing: cache 3.0 of 4.0 GB (held by the system's margin), process 5.0 GB; system: RAM free "
            "2.0 of 16.0 GB, commit free 6.0 of 20.0 GB, margin 4.0 GB; refused allocations 2");

  using ProcessRamScan::Proc;
  // Processes are summed by name without regard to case: two of 1 GiB make 2 GiB and beat the
  // editor's 1 GiB and one byte. Process 99 is passed as the caller's own and is left out despite
  // its 9 GiB.
  std::vector<Proc> procs{{10, "Chrome", GiB}, {11, "chrome", GiB}, {12, "editor", GiB + 1}, {99, "self", 9 * GiB}};
  auto big = ProcessRamScan::Largest(procs, 99);
  EXPECT_EQ(big.name, "Chrome");
  EXPECT_EQ(big.bytes, 2 * GiB);
  EXPECT_EQ(ProcessRamScan::Largest({}, 1).bytes, 0u);

  const auto before = ProcessRamScan::ScansStarted();
  // The second call right after the first reuses its result. The counter belongs to the whole
  // process, hence the comparison with its earlier value.
  ProcessRamScan::LargestProgramNow();
  ProcessRamScan::LargestProgramNow();
  EXPECT_EQ(ProcessRamScan::ScansStarted(), before + 1);
  EXPECT_FALSE(ProcessRamScan::ReadProcesses().empty());
}

TEST(MemoryCeilingTest, CeilingAllowanceMarginAndCap) {
  using namespace MemoryCeilingDetail;
  // The ceiling is the smaller of the limit in GB and 80 % of the RAM: 12.8 GiB for a limit of 64
  // on 16 GiB, but 4 GiB for a limit of 4.
  EXPECT_EQ(Ceiling(64, 16 * GiB), std::uint64_t(0.8 * double(16 * GiB)));
  EXPECT_EQ(Ceiling(4, 16 * GiB), 4 * GiB);
  EXPECT_EQ(Ceiling(1, 1 * GiB), std::uint64_t(0.8 * double(GiB)));
  // With neither a limit nor a known total, 1 GiB is assumed.
  EXPECT_EQ(Ceiling(0, 0), 1 * GiB);
  MemLedger big{};
  big[2] = 20 * GiB;
  // Other users' 20 GiB exceed the ceiling, so a plain subtraction would wrap below zero. The
  // cache keeps 512 MiB, or half the ceiling where that is smaller: 400 of 800 MiB.
  EXPECT_EQ(Allowance(4 * GiB, big, false, 0, 0), 512 * MiB);
  EXPECT_EQ(Allowance(800 * MiB, big, false, 0, 0), 400 * MiB);
  MemLedger none{};
  EXPECT_EQ(Allowance(4 * GiB, none, false, 0, 0), 4 * GiB - 256 * MiB);
  // The last argument caps the allowance when it is not 0. A cap of 50 MiB is raised to 128 MiB,
  // which is lower than the 512 MiB floor above.
  EXPECT_EQ(Allowance(4 * GiB, none, false, 0, 50 * MiB), 128 * MiB);
  EXPECT_EQ(Allowance(8 * GiB, none, true, 2 * GiB, 0), 8 * GiB - 256 * MiB - 1 * GiB);

  // 12 % of 32 GiB is 3.84 GiB, so the margin is raised to 4. On 8 GiB that would be half the
  // machine, and 2 GiB is used. At 64 GiB the 12 % apply.
  EXPECT_EQ(Margin(32 * GiB), 4 * GiB);
  EXPECT_EQ(Margin(8 * GiB), 2 * GiB);
  EXPECT_EQ(Margin(64 * GiB), std::uint64_t(0.12 * double(64 * GiB)));
  SystemMemoryFacts f{true, 32 * GiB, 2 * GiB, 0, 0};
  // The cap is held bytes plus free bytes less the margin: 6 + 2 - 4 = 4 GiB. The zero commit
  // figures in f do not bind.
  EXPECT_EQ(SystemCap(f, 6 * GiB, Margin(32 * GiB)), 4 * GiB);
  f.available_bytes = 0;
  // 1 + 0 - 4 is negative, and the result stops at 128 MiB instead of wrapping.
  EXPECT_EQ(SystemCap(f, 1 * GiB, 4 * GiB), 128 * MiB);
  SystemMemoryFacts c{true, 16 * GiB, 8 * GiB, 20 * GiB, 3 * GiB};
  EXPECT_EQ(SystemCap(c, 1 * GiB, 2 * GiB), 2 * GiB);  // commit binds: 1 + 3 - 2

  // A limit of 0 takes the whole 12, 16 is cut to 12, and a chosen 4 is kept.
  EXPECT_EQ(ClampLimitGb(0, true, 12), 12);
  EXPECT_EQ(ClampLimitGb(16, false, 12), 12);
  EXPECT_EQ(ClampLimitGb(16, true, 12), 12);
  EXPECT_EQ(ClampLimitGb(4, true, 12), 4);
}

// Zero dedicated bytes leave the decision to the renderer's name. A reading overrules the name in
// both directions: 256 MiB turns a discrete card into one that shares, and 1 GiB turns the
// software renderer into one that does not.
TEST(MemoryCeilingTest, RendererRules) {
  struct Case {
    const char* renderer;
    std::uint64_t dedicated;
    bool shares;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, true},
      {"Intel(R) Arc(TM) A770 Graphics", 0, false},
      {"Intel(R) UHD Graphics 770", 0, true},
      {"AMD Radeon 780M", 0, true},
      {"AMD Radeon RX 7900 XTX", 0, false},
      {"NVIDIA GeForce RTX 4090", 0, false},
      {"NVIDIA GeForce RTX 4090", 256 * MiB, true},
      {"llvmpipe", 1 * GiB, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoryBudget::GpuSharesSystemRam(c.renderer, c.dedicated), c.shares) << c.renderer;
  }
}

// The clock handed over in the next test captures nothing, so the time it returns has to live
// outside the function.
std::int64_t g_ms = 0;

TEST(MemoryCeilingTest, ApplyAndRefreshDriveTheCache) {
  MemoryPool pool;
  RAMCache cache(64 * GiB, &pool);
  g_total_ram_bytes = 16 * GiB;
  g_ram_limit_gb = 4;
  {
    std::lock_guard<std::mutex> lock(g_mem_ledger_mut);
    g_mem_ledger = {};
  }
  // The limit of 4 GB is below 80 % of 16 GiB, so it sets the ceiling; the allowance is 256 MiB
  // less because the ledger is empty.
  ApplyMemoryCeiling(&cache, false);
  EXPECT_EQ(g_mem_ceiling_bytes.load(), 4 * GiB);
  EXPECT_EQ(cache.get_max_bytes(), 4 * GiB - 256 * MiB);
  {
    std::lock_guard<std::mutex> lock(g_mem_ledger_mut);
    g_mem_ledger[5] = 32 * MiB;  // a small change is not applied
  }
  ApplyMemoryCeiling(&cache, true);
  EXPECT_EQ(cache.get_max_bytes(), 4 * GiB - 256 * MiB);
  {
    std::lock_guard<std::mutex> lock(g_mem_ledger_mut);
    g_mem_ledger = {};
  }

  MemoryCeilingDetail::ResetForTests();
  MemoryCeilingDetail::SetClockForTests([] { return g_ms; });
  // RefreshSystemCap takes no cache argument and finds the cache through this pointer, so it must
  // be set before the call and cleared while the cache still exists.
  g_ram_cache_ptr = &cache;
  g_ms = 1000000;
  RefreshSystemCap(true);
  const std::uint64_t cap = cache.system_cap();
  EXPECT_NE(cap, ~0ull);  // a real reading of this machine set a cap
  g_ms += 50;
  // Lifting the cap by hand makes a second reading visible: if the next call read the system
  // again, the value would change.
  cache.set_system_cap(~0ull);
  RefreshSystemCap(false);  // within 100 ms: nothing read
  EXPECT_EQ(cache.system_cap(), ~0ull);
  g_ram_cache_ptr = nullptr;
  MemoryCeilingDetail::SetClockForTests(nullptr);
}

TEST(MemoryReliefTest, StreaksPausesAndPace) {
  using namespace MemoryRelief;
  Streak s;
  std::vector<int> pauses;
  std::vector<bool> relieves;
  int stuck = 0;
  // Nine refusals come 100 ms apart with the decoded count stuck at 5. The first costs no pause,
  // then the pause doubles from 250 ms up to 2000. Relief stops after the sixth, and the stuck
  // line is reported once in the whole streak.
  for (int i = 0; i < 9; ++i) {
    const StreakStep st = NextStreakStep(s, 5, 1000 + i * 100);
    pauses.push_back(st.pause_ms);
    relieves.push_back(st.relieve);
    stuck += st.stuck_line;
  }
  EXPECT_EQ(pauses, (std::vector<int>{0, 250, 500, 1000, 2000, 2000, 2000, 2000, 2000}));
  EXPECT_EQ(relieves, (std::vector<bool>{true, true, true, true, true, true, false, false, false}));
  EXPECT_EQ(stuck, 1);
  EXPECT_TRUE(NextStreakStep(s, 6, 2000).relieve);  // a decoded frame starts a new streak
  EXPECT_EQ(s.count, 1);
  // Progress between refusals: relief every time, no pause.
  Streak p;
  for (std::uint64_t i = 0; i < 3; ++i) {
    const StreakStep st = NextStreakStep(p, i, 100 + std::int64_t(i) * 300);
    EXPECT_TRUE(st.relieve);
    EXPECT_EQ(st.pause_ms, 0);
  }
  // The pace: 0, then 250, 500, 1000, 2000 apart.
  Pace pace;
  std::vector<std::int64_t> passed;
  // Attempts come at steps of 100 ms, so the 250 ms gap is met at 300. The next gaps are counted
  // from the last attempt let through: 300 + 500 = 800, 800 + 1000 = 1800, then 2000 apart.
  for (std::int64_t t = 0; t <= 6000; t += 100) {
    if (PaceLetsThrough(pace, 100000 + t)) passed.push_back(t);
  }
  EXPECT_EQ(passed, (std::vector<std::int64_t>{0, 300, 800, 1800, 3800, 5800}));
  // After more than ten seconds without an attempt the interval falls back from 2000 to 250 ms.
  EXPECT_TRUE(PaceLetsThrough(pace, 100000 + 6000 + 10000));
  EXPECT_EQ(pace.interval_ms, 250);
  // Relief asks for eight frames' worth, at least 512 MiB: 8 x 20 is only 160, while 8 x 100 gives
  // 800.
  EXPECT_EQ(AskBytes(20 * MiB), 512 * MiB);
  EXPECT_EQ(AskBytes(100 * MiB), 800 * MiB);
}

std::vector<int> g_slept;

TEST(MemoryReliefTest, ReliefAsksTheCacheWhichShedsOnTheUiThread) {
  MemoryPool pool;
  RAMCache cache(8 * GiB, &pool);
  g_ram_cache_ptr = &cache;
  MemoryRelief::ResetPaceForTests();
  MemoryRelief::SetSleepForTests([](int ms) { g_slept.push_back(ms); });
  g_slept.clear();
  const auto before = g_out_of_memory_refusals.load();
  // The worker files its request and waits; shedding happens on the thread that calls
  // set_max_bytes, here the test's own. Calling it before the request is pending would serve
  // nothing.
  std::thread worker([] { MemoryRelief::RelieveForCache("[IntraFill]", 12, "/shots/a.mov", 100 * MiB); });
  // The UI thread serves the request when it next sets its ceiling.
  // Wait (within a bound) until the worker's request is pending, however
  // loaded the machine is.
  const auto t0 = std::chrono::steady_clock::now();
  while (cache.relief_requested() == 0 && cache.relief_served() == 0 &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
    std::this_thread::yield();
  }
  cache.set_max_bytes(8 * GiB);
  // The join must come before g_slept is read, because the worker writes that vector without a
  // lock.
  worker.join();
  EXPECT_EQ(g_out_of_memory_refusals.load(), before + 1);
  EXPECT_EQ(cache.relief_requested(), 0u);
  EXPECT_TRUE(g_slept.empty() || g_slept.back() == 5);  // waited for the serving, no pause after a first refusal
  MemoryRelief::SetSleepForTests(nullptr);
  g_ram_cache_ptr = nullptr;
}

TEST(MemoryLedgerTest, PressureLevelsCutsAndBudget) {
  using namespace MemoryLedgerDetail;
  MemPsi psi = ParsePsi("some avg10=12.50 avg60=3.00 avg300=1.00 total=5\nfull avg10=3.50 avg60=1.00 avg300=0 total=1\n");
  EXPECT_TRUE(psi.present);
  EXPECT_DOUBLE_EQ(psi.some_avg10, 12.5);
  EXPECT_DOUBLE_EQ(psi.full_avg10, 3.5);
  // The fields are known, total and available. Pressure is 1 at 9 % free or at a full stall
  // average of 3.5, 2 at 4 % free, and 0 when nothing is known.
  MemInfo half{true, 100, 50}, five{true, 100, 4}, nine{true, 100, 9};
  MemPsi full35;
  full35.present = true;
  full35.full_avg10 = 3.5;
  EXPECT_EQ(PressureLevel(half, full35), 1);
  EXPECT_EQ(PressureLevel(five, MemPsi{}), 2);
  EXPECT_EQ(PressureLevel(nine, MemPsi{}), 1);
  EXPECT_EQ(PressureLevel(half, MemPsi{}), 0);
  EXPECT_EQ(PressureLevel(MemInfo{}, MemPsi{}), 0);

  MemPressure p;
  // At level 2 the cap becomes 75 % of the 1000 MiB in use. The next cut, allowed after 2 s,
  // starts from the 750 MiB cap and not from the usage, which gives 562.5 MiB.
  EXPECT_TRUE(PressureStep(p, 2, 1000 * MiB, 10.0));
  EXPECT_EQ(p.cap_bytes, 750 * MiB);
  EXPECT_FALSE(PressureStep(p, 2, 1000 * MiB, 11.0));  // within 2 s
  EXPECT_TRUE(PressureStep(p, 2, 1000 * MiB, 12.0));
  EXPECT_EQ(p.cap_bytes, std::uint64_t(750.0 * 0.75 * double(MiB)));
  // Calm begins at 13.0. At 22.0 only nine seconds have passed and the cap stays; at 23.0 ten have
  // passed and it is lifted.
  PressureStep(p, 0, 0, 13.0);
  PressureStep(p, 0, 0, 22.0);
  EXPECT_NE(p.cap_bytes, 0u);
  PressureStep(p, 0, 0, 23.0);
  EXPECT_EQ(p.cap_bytes, 0u);
  EXPECT_EQ(p.sheds, 2u);
  MemPressure q;
  // A cut would leave less than 10 MiB, so the cap is held at 64 MiB.
  PressureStep(q, 1, 10 * MiB, 0);
  EXPECT_EQ(q.cap_bytes, 64 * MiB);

  // The budget is a sixteenth of the RAM, between 128 MiB and 1 GiB: 256 MiB for 4 GiB, while 32
  // GiB would give 2 and 1 GiB would give 64 MiB.
  EXPECT_EQ(SpillBudget(4 * GiB), 256 * MiB);
  EXPECT_EQ(SpillBudget(32 * GiB), 1 * GiB);
  EXPECT_EQ(SpillBudget(1 * GiB), 128 * MiB);
}

TEST(MemoryLedgerTest, TickPublishesTheLedger) {
  MemoryPool pool;
  RAMCache cache(1 * GiB, &pool);
  SharedFrame f = MakeFrame();
  f->byte_count = 4096;
  f->pixels = std::make_shared<PixelBuffer>(4096);
  cache.put(FrameID("/l", 1), f);
  // Other tests leave simulated totals in this global, so the machine's real figure is put back
  // first.
  g_total_ram_bytes = GetTotalPhysicalRAM();
  g_ram_limit_gb = 2;
  g_cache_allowance_bytes = 4 * GiB;
  LedgerInputs in;
  in.raw_thumbnail_bytes = 1000;
  MemoryLedgerTick(&cache, &pool, 0, in);
  // The lock is held to the end of the test, so the entries are read as one consistent ledger.
  std::lock_guard<std::mutex> lock(g_mem_ledger_mut);
  EXPECT_EQ(g_mem_ledger_counted[0], 4096u);
  EXPECT_EQ(g_mem_ledger_counted[5], 1000u);
  EXPECT_EQ(g_mem_ledger[1], 256 * MiB);  // floored at the spill budget
  EXPECT_EQ(g_mem_ledger[3], 256 * MiB);
  EXPECT_GT(g_mem_process_private_bytes, 0u);
}

}  // namespace

namespace {

TEST(MemoryCeilingTest, StartUpReadsTheSimulationVariables) {
  MemoryPool pool;
  RAMCache cache(1 << 20, &pool);
  setenv("VP_SIMULATED_RAM_GB", "2", 1);
  StartMemoryCeiling(&cache, "llvmpipe (LLVM 15)", 16, false);
  unsetenv("VP_SIMULATED_RAM_GB");
  // A total of 2 GB can be simulated only on a machine with more than that, so smaller ones skip
  // these checks.
  if (GetTotalPhysicalRAM() > 2 * GiB) {
    EXPECT_TRUE(g_ram_simulated.load());
    EXPECT_EQ(g_total_ram_bytes.load(), 2 * GiB);
    EXPECT_EQ(g_available_ram_gb.load(), 1);  // 80 % of 2 GiB is 1.6: one whole GB
    EXPECT_EQ(g_ram_limit_gb.load(), 1);
    EXPECT_EQ(g_mem_ceiling_bytes.load(), 1 * GiB);  // limit 1 GB, under the 1.6 GiB top
  }
  EXPECT_TRUE(g_gpu_shares_ram.load());
  EXPECT_EQ(cache.get_max_bytes(), g_cache_allowance_bytes.load());
  // The simulated state outlives the cache in this test and would otherwise reach later tests in
  // the process.
  g_ram_simulated = false;
  g_total_ram_bytes = GetTotalPhysicalRAM();

  setenv("VP_TEST_REFUSE_ALLOCATIONS", "3", 1);
  OutOfMemory::ReadInjectionFromEnvironment();
  unsetenv("VP_TEST_REFUSE_ALLOCATIONS");
  EXPECT_EQ(OutOfMemory::Injected.every_n.load(), 3);
  // Left at 3, the injected refusals would carry over into whatever runs next in this process.
  OutOfMemory::Injected.every_n = 0;
}

}  // namespace
