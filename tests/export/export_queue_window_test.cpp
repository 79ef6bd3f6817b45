// The Exports queue window: the header summary, each card's texts, action
// and fill by state, the window's plan, the hooks' queue changes, and the
// window drawn in window-less frames (card layout, which hook each press
// calls, the disabled buttons, closing).
#include "export/export_queue_window.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui_shell/headless_ui.h"

namespace {

using namespace export_queue_detail;

// Sets just what the window's texts depend on. Tests that need a folder, an error or a preset add
// it afterwards.
ExportTask Task(std::int32_t id, std::int32_t state, std::int32_t done = 0, std::int32_t total = 0) {
  ExportTask t;
  t.id = id;
  t.name = "shot" + std::to_string(id) + ".mov";
  t.state = state;
  t.frames_done = done;
  t.frames_total = total;
  return t;
}

// A middle dot in UTF-8 with a space on both sides, which the window puts between the parts of a
// text.
const std::string kDot = " \xC2\xB7 ";

// While a task runs or waits, only those two counts are shown; the finished counts appear once
// nothing is left to do. Zero counts are dropped, and a state outside the known ones, such as 9,
// is counted nowhere.
TEST(ExportQueueHeader, CountsWhatWaitsElseWhatFinished) {
  using S = std::vector<std::int32_t>;
  struct Case {
    S states;
    std::string want;
  } const cases[] = {
      {{}, "Exports"},
      {{1, 0, 0}, "Exports" + kDot + "1 running, 2 queued"},
      {{1}, "Exports" + kDot + "1 running"},
      {{0, 2, 3}, "Exports" + kDot + "1 queued"},  // finished ones are left out while one waits
      {{3}, "Exports" + kDot + "1 failed"},
      {{2, 2, 3, 4}, "Exports" + kDot + "2 done, 1 failed, 1 canceled"},
      {{4, 9}, "Exports" + kDot + "1 canceled"},
  };
  for (const Case& c : cases) {
    std::vector<ExportTask> tasks;
    // Ids follow the position, starting at 1.
    for (std::int32_t st : c.states) tasks.push_back(Task(static_cast<std::int32_t>(tasks.size() + 1), st));
    EXPECT_EQ(ExportQueueHeader(tasks), c.want);
  }
}

TEST(ExportQueueRows, TextsActionAndFillByState) {
  struct Case {
    ExportTask task;
    bool first_queued;
    const char* meta;
    const char* action;
    std::string note;
    bool enabled;
    float fill;
    int role;
  };
  ExportTask done = Task(3, 2, 24, 24);
  // The note expects 3.2 and not 3.3: 3.25 is exact in binary, and printf-style output with one
  // decimal rounds such a tie to the even digit.
  done.seconds = 3.25;
  done.written = "/out/shot3.mov";
  done.folder = "/out";
  ExportTask done_gone = done;
  // Without a folder the texts stay the same and only the button is disabled.
  done_gone.folder.clear();
  ExportTask failed = Task(4, 3, 5, 20);
  failed.error = "the movie could not be opened: Permission denied";
  // A failure without an error text still needs a sentence on its card, so the note falls back to
  // "the export stopped".
  ExportTask failed_quiet = Task(5, 3);
  ExportTask named = Task(6, 0);
  named.preset = "Dailies";
  const Case cases[] = {
      {Task(1, 0), true, "queued", "Remove", "Next", true, 0.0f, 10},
      {Task(1, 0, 3, 10), false, "queued", "Remove", "Waits for the exports above", true, 0.0f, 10},
      {Task(2, 1, 5, 20), false, "5 / 20", "Cancel", "Exporting", true, 0.25f, 11},
      {Task(2, 1, 0, 0), false, "0 / 0", "Cancel", "Exporting", true, 0.0f, 11},
      {Task(2, 1, 30, 20), false, "30 / 20", "Cancel", "Exporting", true, 1.0f, 11},
      {done, false, "done", "Show in Folder", "Finished in 3.2 s" + kDot + "/out/shot3.mov", true, 1.0f, 19},
      {done_gone, false, "done", "Show in Folder", "Finished in 3.2 s" + kDot + "/out/shot3.mov", false, 1.0f, 19},
      {failed, false, "failed", "Retry", "Failed: the movie could not be opened: Permission denied", true, 0.25f, 25},
      {failed_quiet, false, "failed", "Retry", "Failed: the export stopped", true, 0.0f, 25},
      {Task(7, 4, 1, 10), false, "cancelled", "Retry", "Canceled after 1 frame", true, 0.1f, 10},
      {Task(7, 4, 0, 10), false, "cancelled", "Retry", "Canceled after 0 frames", true, 0.0f, 10},
      {Task(8, 9, 2, 4), false, "queued", "Remove", "", true, 0.5f, 10},
      {named, true, "queued", "Remove", "Next", true, 0.0f, 10},
  };
  for (const Case& c : cases) {
    const ExportQueueRow r = RowTexts(c.task, c.first_queued);
    SCOPED_TRACE(c.task.id);
    EXPECT_EQ(r.id, c.task.id);
    // The row keeps the raw state, so 9 stays 9 even though its texts are those of a queued task.
    EXPECT_EQ(r.state, c.task.state);
    EXPECT_EQ(r.meta, c.meta);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.action_enabled, c.enabled);
    // The fill is frames done over the total, held to at most 1: 5 of 20 gives 0.25 and 30 of 20
    // gives 1. A total of 0 gives 0, and a queued task shows 0 even with 3 of 10 done, while the
    // unknown state 9 keeps its 2 of 4.
    EXPECT_FLOAT_EQ(BarFill(c.task), c.fill);
    // Queued, cancelled and unknown states share one role; running, done and failed have their
    // own.
    EXPECT_EQ(StateRole(c.task.state), c.role);
  }
  // The preset follows the file name only when the task has one, so no dot is left hanging at the
  // end.
  EXPECT_EQ(RowTexts(named, true).name, "shot6.mov" + kDot + "Dailies");
  EXPECT_EQ(RowTexts(Task(1, 0), true).name, "shot1.mov");
}

TEST(ExportQueuePlan, SizesFollowTheWorkAreaAndTheTasks) {
  // Adds up one card from top to bottom: with lines of 14 and 13 it is 73 high. The 6 is the
  // progress bar, and the 12 at both ends is the card's inner margin.
  const float l85 = 14, l78 = 13, card = 12 + l85 + 8 + 6 + 8 + l78 + 12;
  QueuePlan p = PlanQueueWindow(ImVec2(1280, 720), 0, 1, l85, l78);
  EXPECT_FLOAT_EQ(p.width, 740);
  // An empty queue still gets a list area of 48, so the window is 120 high.
  EXPECT_FLOAT_EQ(p.list, 48);
  EXPECT_FLOAT_EQ(p.height, 16 + 56 + 48);
  EXPECT_FLOAT_EQ(p.card, card);
  p = PlanQueueWindow(ImVec2(1280, 720), 2, 1, l85, l78);
  // The gap of 4 lies between cards and not after the last one: two cards of 73 need 150.
  EXPECT_FLOAT_EQ(p.list, 2 * (card + 4) - 4);
  EXPECT_FLOAT_EQ(p.height, 16 + 56 + p.list);
  // Many tasks: at most 60 % of the work height, then the list scrolls.
  p = PlanQueueWindow(ImVec2(1280, 720), 40, 1, l85, l78);
  // Forty cards would need 3076, so the cap of 432 decides.
  EXPECT_FLOAT_EQ(p.height, 0.6f * 720);
  // A low work area still leaves 116, a narrow one 200 wide.
  p = PlanQueueWindow(ImVec2(100, 100), 40, 1, l85, l78);
  // 60 % of 100 is 60 and 100 less the margins is 68, both under the lower limits, so the limits
  // win over the work area.
  EXPECT_FLOAT_EQ(p.height, 116);
  EXPECT_FLOAT_EQ(p.width, 200);
  // Between the limits the width is the work area less 16 on both sides, here 468.
  EXPECT_FLOAT_EQ(PlanQueueWindow(ImVec2(500, 720), 1, 1, l85, l78).width, 500 - 32);
  // Lengths scale; a scale that is not positive counts as 1.
  EXPECT_FLOAT_EQ(PlanQueueWindow(ImVec2(3000, 2000), 0, 2, l85, l78).width, 1480);
  // A scale of 0 would otherwise shrink the list to nothing.
  EXPECT_FLOAT_EQ(PlanQueueWindow(ImVec2(1280, 720), 0, 0, l85, l78).list, 48);
}

TEST(ExportQueueChanges, RemoveClearAndFolder) {
  // One task of each state: done, running, failed, queued and cancelled, in that order.
  std::vector<ExportTask> q = {Task(1, 2), Task(2, 1), Task(3, 3), Task(4, 0), Task(5, 4)};
  RemoveQueuedTask(q, 2);  // started meanwhile: left alone
  RemoveQueuedTask(q, 99);
  EXPECT_EQ(q.size(), 5u);
  // Clearing takes done, failed and cancelled tasks and keeps the running and the queued one.
  ClearFinishedTasks(q);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].id, 2);
  EXPECT_EQ(q[1].id, 4);
  RemoveQueuedTask(q, 4);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].id, 2);

  std::vector<ExportTask> done = {Task(1, 2), Task(1, 2), Task(2, 3)};
  done[0].folder = "/first";
  done[1].folder = "/second";
  done[2].folder = "/failed";
  // When an id appears twice, the later entry is the one used.
  EXPECT_EQ(DoneTaskFolder(done, 1), "/second");
  EXPECT_EQ(DoneTaskFolder(done, 2), "") << "only a done task opens its folder";

  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("vp_queue_folder_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.mov") << "x";
  // A folder opens itself. Everything else is tried one level up and no further, so "gone/b.mov"
  // gives nothing although the folder above "gone" exists.
  EXPECT_EQ(FolderToOpen(dir.string()), dir.string());
  EXPECT_EQ(FolderToOpen((dir / "a.mov").string()), dir.string()) << "a file: its folder";
  EXPECT_EQ(FolderToOpen((dir / "gone" / "b.mov").string()), "");
  EXPECT_EQ(FolderToOpen(""), "");
  EXPECT_EQ(FolderToOpen("/dev/full/x"), "") << "a file where a folder is expected";
  // The two checks after this need the folder gone: "sub" then has no parent left, while the
  // folder itself still has the temp folder above it.
  fs::remove_all(dir);
  EXPECT_EQ(FolderToOpen((dir / "sub").string()), "") << "removed after the export ended";
  EXPECT_EQ(FolderToOpen(dir.string()), dir.parent_path().string()) << "gone: the folder it was in";
}

// The window over a 1280 x 720 work area, frame by frame.
class QueueFrame : public ::testing::Test {
 protected:
  uitest::HeadlessUi ui{ImVec2(1280, 1200)};
  ExportQueueModel model;
  ExportQueueHooks hooks;
  bool open = true;
  // The hooks only write down their name and the task id, so a test sees which one ran, how often
  // and for which task.
  std::vector<std::string> calls;

  void SetUp() override {
    model.work_pos = ImVec2(0, 20);
    // With the start at y = 20 the area ends at 1200, the bottom of the frame. 60 % of 1180 is
    // 708, and seven cards of 73 with their gaps would take 607.
    model.work_size = ImVec2(1280, 1180);  // seven cards fit in 60 % of it
    hooks.cancel = [this](std::int32_t id) { calls.push_back("cancel " + std::to_string(id)); };
    hooks.remove = [this](std::int32_t id) { calls.push_back("remove " + std::to_string(id)); };
    hooks.retry = [this](std::int32_t id) { calls.push_back("retry " + std::to_string(id)); };
    hooks.show_in_folder = [this](std::int32_t id) { calls.push_back("show " + std::to_string(id)); };
    hooks.clear_finished = [this] { calls.push_back("clear"); };
  }

  // Runs one whole ImGui frame. The mouse is set before NewFrame, which is where ImGui takes in
  // the input, and by default it is far outside so that nothing is hovered.
  ExportQueueOutput Frame(ImVec2 mouse = ImVec2(-1000, -1000), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    const ExportQueueOutput out = DrawExportQueueWindow(&open, model, hooks);
    ImGui::Render();
    return out;
  }
  // Hovers, presses and lets go over three frames, since an ImGui button by default fires on the
  // release over the item it was pressed on. The output returned is that of the release frame.
  ExportQueueOutput Click(const ExportUiRect& r) {
    const ImVec2 at((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    Frame(at);
    Frame(at, true);
    return Frame(at);
  }
};

TEST_F(QueueFrame, EmptyQueue) {
  ExportQueueOutput out = Frame();
  // A window new to ImGui can take a frame to settle its size, so the rectangles are read from the
  // second one.
  out = Frame();
  ASSERT_TRUE(out.drawn);
  EXPECT_EQ(out.header, "Exports");
  EXPECT_TRUE(out.rows.empty());
  EXPECT_FLOAT_EQ(out.window.max.y - out.window.min.y, 16 + 56 + 48);
  // Top right of the work area, 16 in.
  EXPECT_FLOAT_EQ(out.window.max.x, 1280 - 16);
  EXPECT_FLOAT_EQ(out.window.min.y, 20 + 16);
  EXPECT_FLOAT_EQ(out.close.max.x, out.window.max.x - 18);
  EXPECT_FLOAT_EQ(out.clear.max.x, out.close.min.x - 10);
  Click(out.clear);
  EXPECT_TRUE(calls.empty()) << "nothing finished: Clear Finished is disabled";
  EXPECT_TRUE(open);
  // Without an open flag there is nothing to close, and the window is not drawn at all.
  EXPECT_FALSE(DrawExportQueueWindow(nullptr, model, hooks).drawn);
  open = false;
  EXPECT_FALSE(Frame().drawn);
}

TEST_F(QueueFrame, CardsStackAndEachActionCallsItsHook) {
  ExportTask done = Task(3, 2, 10, 10);
  done.folder = "/out";
  ExportTask gone = Task(6, 2, 10, 10);  // no folder when it finished
  // Covers the five states, plus a done task without a folder and a second queued task, which must
  // not be called next.
  model.tasks = {Task(1, 1, 4, 10), Task(2, 0), done, Task(4, 3), Task(5, 4), gone, Task(7, 0)};
  Frame();
  ExportQueueOutput out = Frame();
  ASSERT_EQ(out.rows.size(), model.tasks.size());
  EXPECT_EQ(out.header, "Exports" + kDot + "1 running, 2 queued");
  // The height depends on the font, so the first card is measured and the others are held to it.
  const float card = out.rows[0].row.max.y - out.rows[0].row.min.y;
  for (size_t i = 0; i < out.rows.size(); ++i) {
    const ExportQueueRow& r = out.rows[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.id, model.tasks[i].id);
    EXPECT_FLOAT_EQ(r.row.max.y - r.row.min.y, card);
    if (i > 0) {
      EXPECT_FLOAT_EQ(r.row.min.y, out.rows[i - 1].row.max.y + 4);
    }
    EXPECT_FLOAT_EQ(r.row.min.x, out.window.min.x + 8);
    EXPECT_FLOAT_EQ(r.action_rect.max.x, r.row.max.x - 12);
    EXPECT_FLOAT_EQ(r.action_rect.max.y - r.action_rect.min.y, 26);
    EXPECT_FLOAT_EQ(r.bar.min.x, r.row.min.x + 12);
    EXPECT_FLOAT_EQ(r.bar.max.x, r.row.max.x - 12);
    EXPECT_FLOAT_EQ(r.bar.max.y - r.bar.min.y, 6);
    EXPECT_GT(r.bar.min.y, r.action_rect.min.y);
  }
  // "Next" goes to the first queued task even with a running one above it; the later queued task
  // says that it waits.
  EXPECT_EQ(out.rows[1].note, "Next");
  EXPECT_EQ(out.rows[6].note, "Waits for the exports above");
  EXPECT_FALSE(out.rows[5].action_enabled);

  // The clicks go to screen positions, so a card scrolled out of view would be missed.
  ASSERT_LE(out.rows.back().row.max.y, out.window.max.y) << "every card on screen";
  const char* const want[] = {"cancel 1", "remove 2", "show 3", "retry 4", "retry 5"};
  // The rectangles from one frame serve for the whole loop, because the hooks only record and
  // leave model.tasks, and with it the layout, unchanged.
  for (size_t i = 0; i < 5; ++i) {
    calls.clear();
    Click(out.rows[i].action_rect);
    ASSERT_EQ(calls.size(), 1u) << i;
    EXPECT_EQ(calls[0], want[i]);
  }
  calls.clear();
  Click(out.rows[5].action_rect);
  EXPECT_TRUE(calls.empty()) << "Show in Folder is disabled without a folder";
  Click(out.clear);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "clear");
}

TEST_F(QueueFrame, UnknownStateButtonDoesNothingAndTheCrossCloses) {
  model.tasks = {Task(1, 7)};
  Frame();
  ExportQueueOutput out = Frame();
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].action, "Remove");
  EXPECT_TRUE(out.rows[0].action_enabled);
  // A state the window does not know gets the look of a queued card, but its button calls no hook,
  // so a task in an unclear state is not removed.
  Click(out.rows[0].action_rect);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(open);
  // The cross writes false through the pointer given to the draw call.
  Click(out.close);
  EXPECT_FALSE(open);
}

TEST_F(QueueFrame, EscapeClosesTheFocusedWindow) {
  model.tasks = {Task(1, 0)};
  // Escape closes the window only while it has the focus, so it is brought to the front first.
  model.bring_to_front = true;
  Frame();
  Frame();
  // The helper is handed the frame function because a key press only takes effect while frames
  // run.
  uitest::PressEscape([this] { Frame(); });
  EXPECT_FALSE(open);
}

TEST_F(QueueFrame, KeptInsideTheWorkArea) {
  model.tasks = {Task(1, 0)};
  Frame();
  // The work area shrinks under the window (a smaller OS window).
  model.work_size = ImVec2(600, 300);
  ExportQueueOutput out = Frame();
  out = Frame();
  // The area now covers x from 0 to 600 and y from 20 to 320; the half pixel allows for rounding.
  EXPECT_LE(out.window.max.x, 600.5f);
  EXPECT_GE(out.window.min.x, -0.5f);
  EXPECT_LE(out.window.max.y, 320.5f);
  EXPECT_GE(out.window.min.y, 19.5f);
  EXPECT_FLOAT_EQ(out.window.max.x - out.window.min.x, 600 - 32);
}

}  // namespace
