/*
 * Checks how the export queue advances and how a finished run is put into words. The queue tests
 * append tasks to the global list under its mutex, release it, call PumpExportQueue once per
 * simulated frame, then lock again to read the states. The message test needs no queue: it changes
 * one ExportResult step by step.
 */
#include "app/export/export_dialog.h"

#include <mutex>

#include <gtest/gtest.h>

#include "export/export_queue.h"
#include "export/export_run.h"

namespace {

ExportTask Task(const char* name) {
  ExportTask t;
  t.name = name;
  t.job.format = ExportFormat::Png;
  t.job.output = "/nonexistent/out";
  // No source: the run's own check refuses it before any thread starts.
  return t;
}

struct ExportQueuePump : ::testing::Test {
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    g_export_queue.clear();
    g_export_queue_running_id = 0;
  }
  // A test body's lock_guard is destroyed before TearDown runs, so SetUp can take the
  // non-recursive mutex again here.
  void TearDown() override { SetUp(); }
};

TEST_F(ExportQueuePump, ARefusedStartFailsItsTaskAndTheNextStartsInTheNextFrame) {
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    AppendExportTaskLocked(g_export_queue, Task("a"));
    AppendExportTaskLocked(g_export_queue, Task("b"));
  }
  PumpExportQueue();
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    ASSERT_EQ(g_export_queue.size(), 2u);
    EXPECT_EQ(g_export_queue[0].state, kExportTaskFailed);
    EXPECT_NE(g_export_queue[0].error.find("no source"), std::string::npos) << g_export_queue[0].error;
    EXPECT_EQ(g_export_queue[1].state, kExportTaskQueued);  // one start per frame
    EXPECT_EQ(g_export_queue_running_id, 0);
  }
  PumpExportQueue();
  std::lock_guard<std::mutex> lock(g_export_queue_mut);
  EXPECT_EQ(g_export_queue[1].state, kExportTaskFailed);
}

TEST_F(ExportQueuePump, ARunningTaskKeepsTheOthersQueued) {
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    AppendExportTaskLocked(g_export_queue, Task("a"));
    AppendExportTaskLocked(g_export_queue, Task("b"));
    // Marked by hand, with no real run behind it, so the pump meets a busy queue.
    g_export_queue[0].state = kExportTaskRunning;
  }
  PumpExportQueue();
  std::lock_guard<std::mutex> lock(g_export_queue_mut);
  EXPECT_EQ(g_export_queue[1].state, kExportTaskQueued);
}

TEST(ExportDialog, ResultMessages) {
  ExportJob job;
  job.output = "/out/<clip>.mov";
  ExportResult r;
  r.ok = true;
  r.frames_written = 120;
  r.encoder = "h264_nvenc";
  // Two warnings go in, but the expected message quotes just the first.
  r.warnings = {"sound could not be decoded", "second"};
  EXPECT_EQ(ExportResultMessage(r, job),
            "Done: 120 frame(s) -> /out/<clip>.mov  (NVIDIA NVENC, h264_nvenc)  [sound could not be decoded]");
  // An encoder without a known family label appears under its own name alone.
  r.encoder = "prores_ks";
  r.warnings.clear();
  EXPECT_EQ(ExportResultMessage(r, job), "Done: 120 frame(s) -> /out/<clip>.mov  (prores_ks)");
  r.ok = false;
  r.cancelled = true;
  r.frames_written = 7;
  r.encoder.clear();
  EXPECT_EQ(ExportResultMessage(r, job), "Canceled after 7 frame(s) -> /out/<clip>.mov");
  // ok is false in both cases; clearing cancelled is what switches the text from the frame count
  // to the error.
  r.cancelled = false;
  r.error = "cannot open the source";
  EXPECT_EQ(ExportResultMessage(r, job), "Failed: cannot open the source");
}

}  // namespace
