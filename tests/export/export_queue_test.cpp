/*
 * Checks the functions that change the export queue, each working in place on a task list the test
 * passes in. FinishExportTaskIn copies a result onto its task and lets go of the running id,
 * ExportQueueRetry sends a stopped task to the back to run again, and AppendExportTaskLocked hands
 * out ids. The lists are local to each test and no export is started. Only the folder lookup
 * touches the disk.
 */
#include "export/export_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;

// The folder to show is given only when it exists, so the finish test needs real paths and starts
// from an emptied folder.
std::string TempDir(const std::string& leaf) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "export_queue" / leaf;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// Fills the result fields with values of an earlier run, so a field that should have been
// overwritten or reset still shows "old error" or 5 frames when it was not.
ExportTask Task(std::int32_t id, std::int32_t state) {
  ExportTask t;
  t.id = id;
  t.state = state;
  t.name = "task" + std::to_string(id);
  t.frames_done = 5;
  t.frames_total = 9;
  t.error = "old error";
  t.written = "old file";
  t.folder = "/old";
  t.seconds = 3.5;
  return t;
}

// Reduces a queue to its ids, so one comparison covers both the order and the length.
std::vector<std::int32_t> Ids(const std::vector<ExportTask>& q) {
  std::vector<std::int32_t> ids;
  for (const ExportTask& t : q) ids.push_back(t.id);
  return ids;
}

}  // namespace

TEST(ExportQueue, StateWords) {
  EXPECT_STREQ(ExportTaskStateWord(0), "queued");
  EXPECT_STREQ(ExportTaskStateWord(1), "running");
  EXPECT_STREQ(ExportTaskStateWord(2), "done");
  EXPECT_STREQ(ExportTaskStateWord(3), "failed");
  EXPECT_STREQ(ExportTaskStateWord(4), "cancelled");
  // A number outside 0 to 4 reads as "queued", on either side of the range.
  EXPECT_STREQ(ExportTaskStateWord(5), "queued");
  EXPECT_STREQ(ExportTaskStateWord(-1), "queued");
}

// The end a result gives a task, the running id let go, and the folder to
// show found from the first output.
TEST(ExportQueue, FinishExportTaskTable) {
  const std::string dir = TempDir("finish");
  // "seq" and "movie.mov" exist, "gone" does not, which is what separates the rows with a folder
  // from the row without one.
  fs::create_directories(dir + "/seq");
  std::ofstream(dir + "/movie.mov") << "x";
  const struct {
    bool ok, cancelled;
    std::vector<std::string> outputs;
    std::int32_t state;
    std::string folder;
  } cases[] = {
      {true, false, {dir + "/seq/a.1001.png", dir + "/seq/a.1002.png"}, kExportTaskDone, dir + "/seq"},
      {false, false, {}, kExportTaskFailed, ""},
      // Cancelled whether or not frames were written.
      {false, true, {dir + "/seq/a.1001.png"}, kExportTaskCancelled, dir + "/seq"},
      {true, true, {dir + "/seq/a.1001.png"}, kExportTaskCancelled, dir + "/seq"},
      // An output that is a folder is shown itself; one whose folder is gone shows nothing.
      {true, false, {dir + "/seq"}, kExportTaskDone, dir + "/seq"},
      {true, false, {dir + "/gone/a.mov"}, kExportTaskDone, ""},
      {true, false, {dir + "\\movie.mov"}, kExportTaskDone, dir},
  };
  for (const auto& c : cases) {
    // The queued second task is there to show that only the task with the given id is touched.
    std::vector<ExportTask> q = {Task(7, kExportTaskRunning), Task(8, kExportTaskQueued)};
    std::int32_t running = 7;
    ExportResult r;
    r.ok = c.ok;
    r.cancelled = c.cancelled;
    r.outputs = c.outputs;
    // The first row has two outputs and so expects 2 frames in place of the old 5.
    r.frames_written = static_cast<std::int32_t>(c.outputs.size());
    r.seconds = 1.25;
    r.error = c.ok ? "" : "it broke";
    r.encoder = "prores_ks";
    FinishExportTaskIn(q, running, 7, r);
    const ExportTask& t = q[0];
    EXPECT_EQ(t.state, c.state) << c.outputs.size();
    EXPECT_EQ(t.frames_done, r.frames_written);
    EXPECT_EQ(t.frames_total, 9);
    EXPECT_DOUBLE_EQ(t.seconds, 1.25);
    // A successful result clears the error left by an earlier try, since its own empty text is
    // copied over.
    EXPECT_EQ(t.error, r.error);
    EXPECT_EQ(t.written, c.outputs.empty() ? std::string() : c.outputs.front());
    // The backslash row expects dir: a backslash counts as a separator too, which std::filesystem
    // alone would not do on Linux.
    EXPECT_EQ(t.folder, c.folder) << (c.outputs.empty() ? "" : c.outputs.front());
    EXPECT_EQ(t.encoder, "prores_ks");
    // Zero means that nothing is running.
    EXPECT_EQ(running, 0);
    EXPECT_EQ(q[1].state, kExportTaskQueued);
  }
}

TEST(ExportQueue, FinishHidesTheRecipientAndKeepsAnotherRunningId) {
  std::vector<ExportTask> q = {Task(3, kExportTaskRunning)};
  q[0].job.watermark_facts.recipient = "Acme Post";
  // Task 3 ends while 4 is marked as running. Clearing the id without comparing it would make the
  // queue forget the task that still runs.
  std::int32_t running = 4;
  ExportResult r;
  r.error = "cannot write /out/Acme Post/a.png";
  r.outputs = {"/out/Acme Post/a.png"};
  FinishExportTaskIn(q, running, 3, r);
  // The recipient's name is swapped for its token in the error and in the path, so neither text
  // shown for the task gives it away.
  EXPECT_EQ(q[0].error, "cannot write /out/<recipient>/a.png");
  EXPECT_EQ(q[0].written, "/out/<recipient>/a.png");
  EXPECT_EQ(running, 4);
  // An id that is not there changes nothing.
  FinishExportTaskIn(q, running, 99, r);
  EXPECT_EQ(q.size(), 1u);
}

TEST(ExportQueue, RetryTable) {
  const struct {
    std::int32_t state;
    bool moves;
  } cases[] = {{kExportTaskQueued, false}, {kExportTaskRunning, false}, {kExportTaskDone, false},
               {kExportTaskFailed, true},  {kExportTaskCancelled, true}, {9, false}};
  for (const auto& c : cases) {
    std::vector<ExportTask> q = {Task(1, kExportTaskDone), Task(2, c.state), Task(3, kExportTaskQueued)};
    q[1].encoder = "dnxhd";
    // Only failed and cancelled tasks move, and they go behind those already waiting: 1, 2, 3
    // becomes 1, 3, 2. The unknown state 9 stays where it is.
    ExportQueueRetry(q, 2);
    if (!c.moves) {
      EXPECT_EQ(Ids(q), (std::vector<std::int32_t>{1, 2, 3})) << c.state;
      EXPECT_EQ(q[1].state, c.state);
      EXPECT_EQ(q[1].error, "old error");
      continue;
    }
    EXPECT_EQ(Ids(q), (std::vector<std::int32_t>{1, 3, 2})) << c.state;
    const ExportTask& t = q.back();
    EXPECT_EQ(t.state, kExportTaskQueued);
    EXPECT_EQ(t.frames_done, 0);
    EXPECT_EQ(t.frames_total, 0);
    EXPECT_TRUE(t.error.empty());
    EXPECT_TRUE(t.written.empty());
    EXPECT_TRUE(t.folder.empty());
    EXPECT_EQ(t.seconds, 0.0);
    EXPECT_EQ(t.name, "task2");
    // The encoder survives the reset that clears the counts and texts.
    EXPECT_EQ(t.encoder, "dnxhd");
  }
  std::vector<ExportTask> q = {Task(1, kExportTaskFailed)};
  ExportQueueRetry(q, 5);
  EXPECT_EQ(q[0].state, kExportTaskFailed);
}

TEST(ExportQueue, AppendedTasksTakeGrowingIdsAndWaitQueued) {
  std::vector<ExportTask> q;
  const std::int32_t a = AppendExportTaskLocked(q, Task(0, kExportTaskDone));
  const std::int32_t b = AppendExportTaskLocked(q, Task(0, kExportTaskRunning));
  // Ids stay above 0 because 0 stands for "none running". The first id is not pinned, only that
  // the next is one higher.
  EXPECT_GT(a, 0);
  EXPECT_EQ(b, a + 1);
  // The states passed in were done and running; a task added to the queue starts as queued
  // whatever it held.
  EXPECT_EQ(q[0].state, kExportTaskQueued);
  EXPECT_EQ(q[1].state, kExportTaskQueued);
}
