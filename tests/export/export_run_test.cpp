/*
 * Drives the export run record, which lives in process-wide globals, and checks what
 * ExportStatusJson reports from it. Status cases write the globals directly and read the JSON
 * back, so they start no worker. The worker cases render short EXR sequences into scratch folders,
 * start jobs on the background thread, then wait for it or stop it before reading the stored
 * results. Because the globals outlive a test, a case that touches them declares a RunRecord
 * first, which stops a worker and clears the state on entry and again on exit.
 */
#include "export/export_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <thread>

#include "export/export_queue.h"
#include "export/still_writer.h"
#include "vp_test_paths.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// Empties the folder before creating it, so files left by an earlier run cannot satisfy a check.
// Two calls with one leaf wipe each other, so each case needs its own.
fs::path Scratch(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "export_run" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Returns the path of the first file only; an export given that path reads the whole numbered
// sequence. Failures use EXPECT because gtest's ASSERT macros need a function that returns void.
std::string ExrSequence(const fs::path& dir, int n) {
  ExportJob job;
  job.format = ExportFormat::Exr;
  for (int i = 0; i < n; ++i) {
    exportdetail::FloatFrame f;
    f.width = 16;
    f.height = 8;
    f.pixels.assign(16 * 8 * 4, static_cast<float>(i) / 100.0f);
    std::string error;
    EXPECT_TRUE(exportdetail::WriteStill((dir / ("plate." + std::to_string(1001 + i) + ".exr")).string(), f, job,
                                         error, std::nullopt))
        << error;
  }
  return (dir / "plate.1001.exr").string();
}

// Names only, no files: Paths(2) is /out/a.1001.png and /out/a.1002.png.
std::vector<std::string> Paths(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("/out/a." + std::to_string(1001 + i) + ".png");
  return out;
}

// Puts the run record back as before any run, for each case.
struct RunRecord {
  // Clearing at both ends covers leftovers from an earlier case and also a case that returns early
  // on a failed ASSERT.
  RunRecord() { Clear(); }
  ~RunRecord() { Clear(); }
  static void Clear() {
    // Comes before either mutex is taken: a worker that needed one of them to finish could never
    // end while this thread held it, and the fields below must not change under a live run.
    StopExport();
    std::lock_guard<std::mutex> q(g_export_queue_mut);
    g_export_queue.clear();
    g_export_queue_running_id = 0;
    // Taken while the queue mutex is still held, so the order here is queue first, then run
    // record. Code that nests the two the other way round could deadlock against this.
    std::lock_guard<std::mutex> lock(g_export_mut);
    g_export_progress.Reset();
    g_export_thread_busy.store(false);
    g_export_has_result = false;
    g_export_last = ExportResult{};
    g_export_current = ExportJob{};
    g_export_batch_sources.clear();
    g_export_batch.clear();
  }
};

// Polls every 5 ms and gives up with false after the limit, so a worker that hangs fails the test
// instead of blocking it. The steady clock keeps the limit unaffected by changes to the system
// time.
bool WaitIdle(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (!ExportRunning()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(ExportStatus, BeforeAnyRun) {
  RunRecord record;
  const json s = ExportStatusJson();
  EXPECT_EQ(s["queue"], json::array());
  EXPECT_EQ(s["state"], "idle");
  for (const char* k : {"frames_done", "frames_total", "jobs_done", "jobs_total"}) EXPECT_EQ(s[k], 0) << k;
  EXPECT_EQ(s["source"], "");
  EXPECT_EQ(s["output"], "");
  // The cleared record holds a default ExportJob, so this is the default format and not a blank.
  EXPECT_EQ(s["format"], "exr");
  // These keys must be absent, not null or zero, so that a reader can tell "no result yet" from a
  // result with empty values.
  for (const char* k : {"jobs", "ok", "error", "outputs", "seconds", "encoder", "warnings", "width"})
    EXPECT_FALSE(s.contains(k)) << k;
}

// "state" by the run record, first match wins; the result keys only once a
// finished run's result is stored and nothing runs.
TEST(ExportStatus, StateTable) {
  // Rows two and three carry a stored ok result and still read "running": either flag alone is
  // enough, and an earlier run's result stays hidden until both are down.
  const struct {
    bool running, busy, has_result, ok, cancelled;
    const char* state;
    bool result_keys;
  } cases[] = {
      {false, false, false, false, false, "idle", false},
      {true, false, true, true, false, "running", false},
      {false, true, true, true, false, "running", false},
      {false, false, true, true, false, "done", true},
      {false, false, true, false, false, "failed", true},
      // A cancelled run reads "cancelled", whether or not it had written frames.
      {false, false, true, false, true, "cancelled", true},
      {false, false, true, true, true, "cancelled", true},
  };
  for (const auto& c : cases) {
    RunRecord record;
    g_export_progress.running.store(c.running);
    g_export_thread_busy.store(c.busy);
    g_export_has_result = c.has_result;
    g_export_last.ok = c.ok;
    g_export_last.cancelled = c.cancelled;
    // One space-separated string in the result; the status splits it into an array with one entry
    // per option.
    g_export_last.encoder_options = "profile=hq vendor=apl0";
    g_export_current.format = ExportFormat::Mov;
    g_export_current.source = "/m/a.mov";
    // The status repeats the output as the job holds it, with the <clip> token unexpanded.
    g_export_current.output = "/out/<clip>.mov";
    const json s = ExportStatusJson();
    EXPECT_EQ(s["state"], c.state) << c.state;
    // "ok" stands for the whole group of result keys here; the others are checked below only in
    // rows that expect them.
    EXPECT_EQ(s.contains("ok"), c.result_keys) << c.state;
    EXPECT_EQ(s["format"], "mov");
    EXPECT_EQ(s["source"], "/m/a.mov");
    EXPECT_EQ(s["output"], "/out/<clip>.mov");
    if (c.result_keys) {
      EXPECT_EQ(s["ok"], c.ok);
      EXPECT_EQ(s["encoder_options"], json::array({"profile=hq", "vendor=apl0"}));
      for (const char* k : {"error", "warnings", "frames_written", "width", "height", "outputs", "seconds", "encoder"})
        EXPECT_TRUE(s.contains(k)) << k;
    }
  }
}

TEST(ExportStatus, OutputListsAndJobEntries) {
  RunRecord record;
  g_export_has_result = true;
  // Eight paths are still listed in full. The ninth shortens the list to the first, "..." and the
  // last, so a long sequence does not swell the status.
  g_export_last.outputs = Paths(8);
  EXPECT_EQ(ExportStatusJson()["outputs"].get<std::vector<std::string>>(), Paths(8));
  g_export_last.outputs = Paths(9);
  EXPECT_EQ(ExportStatusJson()["outputs"], json::array({"/out/a.1001.png", "...", "/out/a.1009.png"}));

  // While a run of three goes, every job reads "ok": null.
  g_export_batch_sources = {"/m/a.mov", "/m/b.mov", "/m/c.mov"};
  // The result flag stays true, so only the busy flag hides the top-level "outputs" checked below.
  g_export_thread_busy.store(true);
  json s = ExportStatusJson();
  ASSERT_EQ(s["jobs"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s["jobs"][i], json({{"source", g_export_batch_sources[i]}, {"ok", nullptr}}));
  }
  EXPECT_FALSE(s.contains("outputs"));

  g_export_thread_busy.store(false);
  ExportResult two, three, failed;
  two.ok = true;
  two.frames_written = 2;
  two.outputs = Paths(2);
  three.ok = true;
  three.frames_written = 3;
  three.outputs = Paths(3);
  failed.error = "cannot open /m/c.mov";
  // Matched to g_export_batch_sources by index, so both must have the same order: entry 2 is the
  // failure for /m/c.mov.
  g_export_batch = {two, three, failed};
  s = ExportStatusJson();
  ASSERT_EQ(s["jobs"].size(), 3u);
  // A job's own list is cut sooner than the run's: two outputs appear in full, while three already
  // become first, "..." and last.
  EXPECT_EQ(s["jobs"][0], json({{"source", "/m/a.mov"}, {"ok", true}, {"error", ""}, {"frames_written", 2},
                                {"outputs", Paths(2)}}));
  EXPECT_EQ(s["jobs"][1]["outputs"], json::array({"/out/a.1001.png", "...", "/out/a.1003.png"}));
  EXPECT_EQ(s["jobs"][2]["ok"], false);
  EXPECT_EQ(s["jobs"][2]["error"], "cannot open /m/c.mov");
  EXPECT_EQ(s["jobs"][2]["outputs"], json::array());
}

TEST(ExportStatus, QueueTasksWithTheirTwelveKeys) {
  RunRecord record;
  {
    // The block releases the queue mutex before the status is asked for; std::mutex is not
    // recursive, so a status call that locks it from this thread must not find it held.
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    ExportTask t;
    t.id = 4;
    t.name = "a.mov";
    t.preset = "dailies_prores_lt";
    t.job.source = "/m/a.mov";
    t.job.output = "/out/<clip>.mov";
    t.state = kExportTaskCancelled;
    t.frames_done = 3;
    t.frames_total = 10;
    t.seconds = 1.5;
    g_export_queue.push_back(t);
  }
  const json q = ExportStatusJson()["queue"];
  ASSERT_EQ(q.size(), 1u);
  // Compares the whole object, so an added key fails the case as surely as a missing one. Empty
  // texts stay present as "".
  EXPECT_EQ(q[0], json({{"id", 4},
                        {"name", "a.mov"},
                        {"preset", "dailies_prores_lt"},
                        {"state", "cancelled"},
                        {"source", "/m/a.mov"},
                        {"output", "/out/<clip>.mov"},
                        {"frames_done", 3},
                        {"frames_total", 10},
                        {"error", ""},
                        {"written", ""},
                        {"seconds", 1.5},
                        {"encoder", ""}}));
}

TEST(ExportRun, CombinedResultOfARun) {
  ExportResult a, b, c;
  a.ok = true;
  a.frames_written = 4;
  a.outputs = {"/o/a.1.png", "/o/a.2.png"};
  a.warnings = {"w1"};
  a.width = 10;
  a.encoder = "prores_ks";
  a.encoder_options = "profile=hq";
  b.ok = false;
  b.error = "cannot open b";
  b.warnings = {"w1", "w2"};
  b.width = 20;
  c.ok = true;
  c.frames_written = 1;
  c.outputs = {"/o/c.mov"};
  c.width = 30;
  // Frames add up to 4 + 0 + 1 = 5, each job that wrote something gives its first output, and the
  // repeated "w1" is kept once. The width is the last job's 30, the error comes from the failed
  // job, and one failure makes the whole run not ok.
  const ExportResult r = exportdetail::CombineExportResults({a, b, c}, false, 2.5);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.frames_written, 5);
  EXPECT_EQ(r.outputs, (std::vector<std::string>{"/o/a.1.png", "/o/c.mov"}));
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"w1", "w2"}));
  EXPECT_EQ(r.width, 30);
  EXPECT_EQ(r.error, "cannot open b");
  EXPECT_EQ(r.encoder, "prores_ks");
  EXPECT_DOUBLE_EQ(r.seconds, 2.5);
  // The job itself succeeded, yet the cancel flag alone makes the run not ok and supplies the
  // error text.
  const ExportResult stopped = exportdetail::CombineExportResults({a}, true, 1.0);
  EXPECT_FALSE(stopped.ok);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.error, "the export was cancelled");
  EXPECT_TRUE(exportdetail::CombineExportResults({a, c}, false, 1.0).ok);
}

TEST(ExportRun, RefusalsStartNothing) {
  RunRecord record;
  std::string error;
  EXPECT_FALSE(StartExportJobs({}, error));
  EXPECT_EQ(error, "nothing to export");
  ExportJob bad;
  bad.source = "/m/a.mov";
  bad.output = "/out/";
  bad.step = 0;
  EXPECT_FALSE(StartExportJob(bad, error));
  EXPECT_EQ(error, "step must be at least 1");
  ExportJob good = bad;
  good.step = 1;
  ExportJob second = bad;
  second.source = "/m/b.mov";
  // One bad job refuses the whole batch, the valid first one included. With several jobs the
  // message begins with the source's file name to show which one is meant.
  EXPECT_FALSE(StartExportJobs({good, second}, error));
  EXPECT_EQ(error, "b.mov: step must be at least 1");
  // Stands in for a live run without starting a thread, so both entry points must refuse on the
  // flag alone.
  g_export_thread_busy.store(true);
  EXPECT_FALSE(StartExportJob(good, error));
  EXPECT_EQ(error, "an export is already running");
  EXPECT_FALSE(StartExportJobsAsTask({good}, error));
  EXPECT_EQ(error, "an export is already running");
  g_export_thread_busy.store(false);
  // Declared after `record`, so it is released first on return; the record's destructor locks the
  // same mutex and would block otherwise.
  std::lock_guard<std::mutex> lock(g_export_queue_mut);
  EXPECT_TRUE(g_export_queue.empty());
}

// A run of two jobs on the worker: its result and the per-job results are
// stored, the queue task takes its end, and the event comes once.
TEST(ExportRun, ARunOnTheWorkerStoresItsResultsAndSendsOneEvent) {
  RunRecord record;
  const fs::path dir = Scratch("batch");
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  ExportJob a;
  a.source = ExrSequence(dir / "a", 3);
  // The trailing slash names a folder, so the files take their names from the source:
  // plate.1001.png and onwards.
  a.output = (dir / "out_a").string() + "/";
  a.format = ExportFormat::Png;
  a.watermark_facts.recipient = "Acme";
  ExportJob b = a;
  b.source = ExrSequence(dir / "b", 2);
  b.output = (dir / "out_b").string() + "/";
  std::mutex mut;
  std::vector<json> events;
  // The event may arrive on another thread than this one, hence the mutex around `events`.
  SetExportDoneNotifier([&](const json& e) {
    std::lock_guard<std::mutex> lock(mut);
    events.push_back(e);
  });
  std::string error;
  std::int32_t id = 0;
  ASSERT_TRUE(StartExportJobsAsTask({a, b}, error, &id)) << error;
  EXPECT_GT(id, 0);
  json s = ExportStatusJson();
  ASSERT_EQ(s["jobs"].size(), 2u);
  ASSERT_TRUE(WaitIdle(30));
  // The run is already idle, so this only ends the thread and cancels nothing: the state below is
  // still "done". The notifier is dropped afterwards because it refers to locals of this test.
  StopExport();
  SetExportDoneNotifier(nullptr);
  s = ExportStatusJson();
  EXPECT_EQ(s["state"], "done") << s.dump();
  EXPECT_EQ(s["frames_written"], 5);
  EXPECT_EQ(s["jobs_done"], 2);
  EXPECT_EQ(s["jobs_total"], 2);
  EXPECT_EQ(s["jobs"][0]["frames_written"], 3);
  EXPECT_EQ(s["jobs"][1]["frames_written"], 2);
  EXPECT_EQ(s["outputs"], json::array({(dir / "out_a" / "plate.1001.png").string(),
                                       (dir / "out_b" / "plate.1001.png").string()}));
  ASSERT_EQ(s["queue"].size(), 1u);
  EXPECT_EQ(s["queue"][0]["id"], id);
  EXPECT_EQ(s["queue"][0]["state"], "done");
  // Built from the first job's output folder and the number of jobs after it.
  EXPECT_EQ(s["queue"][0]["name"], "out_a and 1 more");
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    EXPECT_EQ(g_export_queue_running_id, 0);
    EXPECT_EQ(g_export_queue[0].folder, (dir / "out_a").string());
  }
  std::lock_guard<std::mutex> lock(mut);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "export-done");
  EXPECT_EQ(events[0]["ok"], true);
  EXPECT_EQ(events[0]["jobs"], 2);
  EXPECT_EQ(events[0]["frames_written"], 5);
  // The event keeps the trailing slash as given, while the task's folder above has lost it.
  EXPECT_EQ(events[0]["output"], a.output);
  EXPECT_EQ(events[0]["encoder_options"], json::array());
}

// The close step asks the run to stop and leaves no thread behind.
TEST(ExportRun, StopExportEndsARunningExport) {
  RunRecord record;
  const fs::path dir = Scratch("stop");
  ExportJob job;
  // Forty frames give the stop a good chance to land during the run, but nothing guarantees it.
  job.source = ExrSequence(dir, 40);
  job.output = (dir / "out").string() + "/";
  job.format = ExportFormat::Tiff;
  std::string error;
  ASSERT_TRUE(StartExportJob(job, error)) << error;
  StopExport();
  // Checked without waiting: StopExport must return only once the thread has been joined.
  EXPECT_FALSE(ExportRunning());
  EXPECT_FALSE(g_export_thread.joinable());
  const json s = ExportStatusJson();
  // The worker may finish before it sees the request, so both ends are valid. The frame count
  // falls back to 0 if the key is absent.
  EXPECT_TRUE(s["state"] == "cancelled" || s["state"] == "done") << s.dump();
  EXPECT_LE(s.value("frames_written", 0), 40);
}
