/*
 * Draws the export queue from a copy and sends button presses back to the live queue. Once a frame
 * the tasks are copied under the queue's lock, the lock is let go, and the cards are laid out and
 * drawn from that copy. A pressed button calls a hook, which takes the lock itself, so drawing
 * must not run with it held: the mutex is not recursive. The queue can move on between copy and
 * press, so the hooks for one task look its id up again and test its state. The texts and
 * rectangles drawn are returned and kept in globals.
 */
#include "export/export_queue_window.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/core/desktop_open.h"
#include "export/export_run.h"
#include "export/export_widgets.h"
#include "ui/shell/host_popups.h"

using namespace ExportViewDetail;

namespace export_queue_detail {

// Fills the texts without drawing; the three rectangles stay empty until DrawCard sets them. The
// state picks the action's word here and its hook in PressAction, so the two switches must agree.
ExportQueueRow RowTexts(const ExportTask& task, bool first_queued) {
  ExportQueueRow row;
  row.id = task.id;
  row.state = task.state;
  row.name = task.preset.empty() ? task.name : task.name + " \xC2\xB7 " + task.preset;
  // A running task shows its count, such as "12 / 240", in place of a state word.
  row.meta = task.state == kExportTaskRunning
                 ? std::to_string(task.frames_done) + " / " + std::to_string(task.frames_total)
                 : ExportTaskStateWord(task.state);
  row.action_enabled = true;
  switch (task.state) {
    case kExportTaskQueued:
      row.action = "Remove";
      row.note = first_queued ? "Next" : "Waits for the exports above";
      break;
    case kExportTaskRunning:
      row.action = "Cancel";
      row.note = "Exporting";
      break;
    case kExportTaskDone: {
      row.action = "Show in Folder";
      char secs[64];
      std::snprintf(secs, sizeof secs, "%.1f s", task.seconds);
      row.note = std::string("Finished in ") + secs + " \xC2\xB7 " + task.written;
      // A done task without a folder has nothing to open; its button is greyed and DrawCard
      // explains why in a tooltip.
      row.action_enabled = !task.folder.empty();
      break;
    }
    case kExportTaskFailed:
      row.action = "Retry";
      row.note = "Failed: " + (task.error.empty() ? std::string("the export stopped") : task.error);
      break;
    case kExportTaskCancelled:
      row.action = "Retry";
      row.note = "Canceled after " + std::to_string(task.frames_done) + (task.frames_done == 1 ? " frame" : " frames");
      break;
    default:
      // A state this build does not know: shown as waiting, its button inert.
      row.action = "Remove";
      break;
  }
  return row;
}

// A failed or cancelled task keeps the part it reached: 60 of 240 frames gives 0.25. A done task
// is full whatever its counts say, and a total of 0 is caught before the division.
float BarFill(const ExportTask& task) {
  if (task.state == kExportTaskDone) return 1.0f;
  if (task.state == kExportTaskQueued || task.frames_total <= 0) return 0.0f;
  const float f = static_cast<float>(task.frames_done) / static_cast<float>(task.frames_total);
  return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

int StateRole(std::int32_t state) {
  switch (state) {
    case kExportTaskRunning: return 11;
    case kExportTaskDone: return 19;
    case kExportTaskFailed: return 25;
    default: return 10;
  }
}

// With line heights 17 and 16 and Px giving its plain numbers, a card is 12+17+8+6+8+16+12 = 79.
// Three tasks make a list of 3*83-4 = 245 and a window of 16+56+245 = 317; ten tasks would need
// 898, which a work area 800 high caps at 480.
QueuePlan PlanQueueWindow(ImVec2 work_size, std::size_t tasks, float scale, float line85, float line78) {
  QueuePlan p;
  const float m = Px(16, scale), header = Px(56, scale);
  // The lower bound wins over the work area: one 180 wide still gets a window of 200 before
  // scaling.
  p.width = std::clamp(work_size.x - 2 * m, Px(200, scale), Px(740, scale));
  // These terms are the steps DrawCard takes down a card: padding, title line, gap, bar, gap, note
  // line, padding. Change both together, or the note runs out of its card.
  p.card = Px(12, scale) + line85 + Px(8, scale) + Px(6, scale) + Px(8, scale) + line78 + Px(12, scale);
  const float gap = Px(4, scale);
  p.list = tasks == 0 ? Px(48, scale) : static_cast<float>(tasks) * (p.card + gap) - gap;
  // The margin added here covers the 8 of padding above and below the cards in the child window. A
  // list beyond the cap scrolls in that child.
  p.height = std::min(m + header + p.list, std::max(0.6f * work_size.y, Px(60, scale) + header));
  return p;
}

// The state is tested as well as the id, because the task may have started since its card was
// drawn; then nothing is erased.
void RemoveQueuedTask(std::vector<ExportTask>& queue, std::int32_t id) {
  const auto it = std::find_if(queue.begin(), queue.end(),
                               [id](const ExportTask& t) { return t.id == id && t.state == kExportTaskQueued; });
  if (it != queue.end()) queue.erase(it);
}

// The tasks left keep their order, which is the order they run in. A state outside the three
// finished ones stays.
void ClearFinishedTasks(std::vector<ExportTask>& queue) {
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [](const ExportTask& t) {
                               return t.state == kExportTaskDone || t.state == kExportTaskFailed ||
                                      t.state == kExportTaskCancelled;
                             }),
              queue.end());
}

// Returns a copy of the text, so the caller can release the lock before it touches the disk.
std::string DoneTaskFolder(const std::vector<ExportTask>& queue, std::int32_t id) {
  std::string folder;
  for (const ExportTask& t : queue)
    if (t.id == id && t.state == kExportTaskDone) folder = t.folder;
  return folder;
}

std::string FolderToOpen(const std::string& kept) {
  if (kept.empty()) return {};
  std::error_code ec;
  if (std::filesystem::is_directory(kept, ec)) return kept;
  // When "D:/out/shot" is gone, "D:/out" is tried, and nothing higher. A slash at position 0 gives
  // nothing, so "/shot" does not open the root.
  const std::size_t cut = kept.find_last_of("/\\");
  if (cut == std::string::npos || cut == 0) return {};
  const std::string parent = kept.substr(0, cut);
  ec.clear();
  return std::filesystem::is_directory(parent, ec) ? parent : std::string();
}

}  // namespace export_queue_detail

using namespace export_queue_detail;

// Finished tasks are left out while others run or wait: 1 running, 2 queued and 5 done read
// "Exports · 1 running, 2 queued". An empty queue gives just "Exports".
std::string ExportQueueHeader(const std::vector<ExportTask>& tasks) {
  int count[5] = {0, 0, 0, 0, 0};
  // The state is the index into the counts, so values outside 0 to 4 are skipped to stay within
  // the array.
  for (const ExportTask& t : tasks)
    if (t.state >= 0 && t.state <= 4) ++count[t.state];
  std::vector<std::string> pieces;
  const auto piece = [&pieces](int n, const char* word) {
    if (n > 0) pieces.push_back(std::to_string(n) + word);
  };
  if (count[kExportTaskRunning] > 0 || count[kExportTaskQueued] > 0) {
    piece(count[kExportTaskRunning], " running");
    piece(count[kExportTaskQueued], " queued");
  } else {
    piece(count[kExportTaskDone], " done");
    piece(count[kExportTaskFailed], " failed");
    piece(count[kExportTaskCancelled], " canceled");
  }
  std::string text = "Exports";
  for (std::size_t i = 0; i < pieces.size(); ++i) text += (i == 0 ? " \xC2\xB7 " : ", ") + pieces[i];
  return text;
}

namespace {

// The height of one text line in a font at a part of the interface size.
float LineAt(ImFont* font, float factor) {
  ScopedFontSize f(font, factor);
  return std::round(ImGui::GetTextLineHeight());
}

ExportUiRect RectOf(ImVec2 a, ImVec2 b) { return ExportUiRectOf(a, b); }

// The hook is chosen by the state as drawn and gets just the id. It is held by pointer, which
// avoids copying the function.
void PressAction(const ExportQueueHooks& hooks, const ExportTask& task) {
  const std::function<void(std::int32_t)>* hook = nullptr;
  switch (task.state) {
    case kExportTaskQueued: hook = &hooks.remove; break;
    case kExportTaskRunning: hook = &hooks.cancel; break;
    case kExportTaskDone: hook = &hooks.show_in_folder; break;
    case kExportTaskFailed:
    case kExportTaskCancelled: hook = &hooks.retry; break;
    // RowTexts gives an unknown state a Remove button; this return is what makes pressing it do
    // nothing.
    default: return;
  }
  if (*hook) (*hook)(task.id);
}

// One card at the cursor, as wide as the list.
ExportQueueRow DrawCard(const ExportTask& task, bool first_queued, const ExportQueueModel& m,
                        const ExportQueueHooks& hooks, float card_h, float line85, float line78) {
  const float s = m.scale > 0 ? m.scale : 1.0f;
  ExportQueueRow row = RowTexts(task, first_queued);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Kept before the cursor moves: the whole card is placed from this corner, and the cursor
  // returns to it at the end.
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 end(o.x + w, o.y + card_h);
  const float hair = std::max(s, 1.0f);
  dl->AddRectFilled(o, end, Role(3), Px(9, s));
  dl->AddRect(o, end, Role(4), Px(9, s), 0, hair);
  row.row = RectOf(o, end);

  const ImU32 state_colour = Role(StateRole(task.state));
  const float top = o.y + Px(12, s);
  // The middle of the title line; the dot, the button and the state text are centred on it.
  const float mid = top + line85 / 2;
  dl->AddCircleFilled(ImVec2(o.x + Px(12, s) + Px(4, s), mid), Px(4, s), state_colour);

  // The action button on the right of the title line.
  float action_x = 0;
  {
    // The title line is laid out from right to left. The button's width fixes where the state text
    // ends, and that text's start fixes how much room the name has before it is clipped.
    ScopedFontSize f(nullptr, 0.8f);
    const float bw = ImGui::CalcTextSize(row.action.c_str()).x + Px(20, s), bh = Px(26, s);
    action_x = end.x - Px(12, s) - bw;
    ImGui::SetCursorScreenPos(ImVec2(action_x, std::round(mid - bh / 2)));
    ImGui::BeginDisabled(!row.action_enabled);
    // ImGui hides what follows "##" from the label. The caller's PushID with the task id keeps
    // equal buttons on different cards apart.
    const bool pressed = SecondaryButton((row.action + "##export_task_action").c_str(), ImVec2(bw, bh));
    ImGui::EndDisabled();
    // Read before another item is submitted, since it reports the last one.
    row.action_rect = ExportUiLastItemRect();
    // ImGui reports no hover on a disabled item unless this flag is given.
    if (!row.action_enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      SetTooltipInHost("%s", "The folder it was written to is no longer there.");
    // The hook may erase or move the task in the live queue; `task` belongs to the model's copy
    // and stays valid for the rest of the card.
    if (pressed) PressAction(hooks, task);
  }
  // The short state text left of the button, the name left of that.
  float meta_x = 0;
  {
    ScopedFontSize f(m.label_font, 0.78f);
    const ImVec2 size = ImGui::CalcTextSize(row.meta.c_str());
    meta_x = action_x - Px(10, s) - size.x;
    dl->AddText(ImVec2(meta_x, std::round(mid - size.y / 2)), Role(9), row.meta.c_str());
  }
  {
    ScopedFontSize f(m.title_font, 0.85f);
    const float x = o.x + Px(12, s) + Px(18, s);
    DrawTextClipped(dl, ImVec2(x, top), Role(7), row.name, std::max(0.0f, meta_x - Px(10, s) - x));
  }

  // The progress bar and the status line under it.
  const ImVec2 bar_a(o.x + Px(12, s), top + line85 + Px(8, s));
  const ImVec2 bar_b(end.x - Px(12, s), bar_a.y + Px(6, s));
  dl->AddRectFilled(bar_a, bar_b, Role(6), Px(3, s));
  const float fill = BarFill(task);
  if (fill > 0.0f)
    dl->AddRectFilled(bar_a, ImVec2(bar_a.x + (bar_b.x - bar_a.x) * fill, bar_b.y), state_colour, Px(3, s));
  row.bar = RectOf(bar_a, bar_b);
  {
    ScopedFontSize f(nullptr, 0.78f);
    const ImVec2 at(o.x + Px(12, s), bar_b.y + Px(8, s));
    const float room = w - 2 * Px(12, s);
    const int role = task.state == kExportTaskDone ? 44 : task.state == kExportTaskFailed ? 42 : 9;
    DrawTextClipped(dl, at, Role(role), row.note, room);
    // A long error or path is read whole in the tooltip.
    if ((task.state == kExportTaskDone || task.state == kExportTaskFailed) && !row.note.empty()) {
      // Text put straight on the draw list is no item and cannot be hovered, so an invisible
      // button lies over it. Its sides are kept at 1 or more because ImGui does not accept a zero
      // size there.
      ImGui::SetCursorScreenPos(at);
      ImGui::InvisibleButton("##export_task_note", ImVec2(std::max(1.0f, room), std::max(1.0f, line78)));
      if (ImGui::IsItemHovered()) SetTooltipInHost("%s", row.note.c_str());
    }
  }
  // One item of the card's full size, laid from its corner, moves the list on by exactly one card.
  // Without it the next card would start below whichever item came last.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(w, card_h));
  return row;
}

}  // namespace

ExportQueueOutput DrawExportQueueWindow(bool* open, const ExportQueueModel& m, const ExportQueueHooks& hooks) {
  ExportQueueOutput out;
  if (!open || !*open) return out;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  // Measured before the window begins, because its size depends on these heights.
  const float line85 = LineAt(m.title_font, 0.85f), line78 = LineAt(nullptr, 0.78f);
  const QueuePlan plan = PlanQueueWindow(m.work_size, m.tasks.size(), s, line85, line78);
  const float margin = Px(16, s), band = Px(56, s);

  // The size is set each frame, as it follows the number of tasks. The position is set just when
  // the window appears, so one the user dragged stays where it was put.
  ImGui::SetNextWindowSize(ImVec2(plan.width, plan.height), ImGuiCond_Always);
  ImGui::SetNextWindowPos(ImVec2(m.work_pos.x + m.work_size.x - plan.width - margin, m.work_pos.y + margin),
                          ImGuiCond_Appearing);
  if (m.bring_to_front) ImGui::SetNextWindowFocus();
  if (!BeginExportWindow("Exports", nullptr, 12, s)) {
    // ImGui needs End even after a Begin that returned false.
    ImGui::End();
    return out;
  }
  out.drawn = true;
  out.header = ExportQueueHeader(m.tasks);

  // Kept inside the work area.
  ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const ImVec2 lo = m.work_pos, hi(m.work_pos.x + m.work_size.x, m.work_pos.y + m.work_size.y);
  // A window can grow past the edge as tasks arrive: at y 450 and now 480 high in an area of 800,
  // it moves up to 320. The half pixel keeps rounding from causing a move. The outer max makes the
  // top left corner win when the window is larger than the area.
  if (pos.x < lo.x - 0.5f || pos.y < lo.y - 0.5f || pos.x + size.x > hi.x + 0.5f || pos.y + size.y > hi.y + 0.5f) {
    pos.x = std::max(lo.x, std::min(pos.x, hi.x - size.x));
    pos.y = std::max(lo.y, std::min(pos.y, hi.y - size.y));
    ImGui::SetWindowPos(pos);
  }
  out.window = RectOf(pos, ImVec2(pos.x + size.x, pos.y + size.y));

  // The header band: summary, Clear Finished, close cross.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  {
    ScopedFontSize f(m.title_font, 0.9f);
    const ImVec2 ts = ImGui::CalcTextSize(out.header.c_str());
    dl->AddText(ImVec2(pos.x + Px(18, s), std::round(pos.y + (band - ts.y) / 2)), Role(7), out.header.c_str());
  }
  const float cross = Px(28, s);
  const ImVec2 cross_at(pos.x + size.x - Px(18, s) - cross, std::round(pos.y + (band - cross) / 2));
  ImGui::SetCursorScreenPos(cross_at);
  const bool close_clicked = CloseCross(cross, s);
  out.close = ExportUiLastItemRect();
  {
    // The same three states that ClearFinishedTasks removes; keep them in step so that the button
    // is enabled when it has something to do.
    const bool any_finished = std::any_of(m.tasks.begin(), m.tasks.end(), [](const ExportTask& t) {
      return t.state == kExportTaskDone || t.state == kExportTaskFailed || t.state == kExportTaskCancelled;
    });
    ScopedFontSize f(nullptr, 0.8f);
    const float bw = ImGui::CalcTextSize("Clear Finished").x + Px(20, s), bh = Px(28, s);
    ImGui::SetCursorScreenPos(ImVec2(cross_at.x - Px(10, s) - bw, std::round(pos.y + (band - bh) / 2)));
    ImGui::BeginDisabled(!any_finished);
    if (SecondaryButton("Clear Finished##export_queue_clear", ImVec2(bw, bh)) && hooks.clear_finished)
      hooks.clear_finished();
    ImGui::EndDisabled();
    out.clear = ExportUiLastItemRect();
  }
  dl->AddLine(ImVec2(pos.x, pos.y + band), ImVec2(pos.x + size.x, pos.y + band), Role(5), std::max(s, 1.0f));

  // The cards.
  ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + band));
  // A child without a border ignores WindowPadding unless it has the AlwaysUseWindowPadding flag.
  // The vertical spacing of 4 must equal the gap PlanQueueWindow counts between cards.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Px(8, s), Px(8, s)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(Px(8, s), Px(4, s)));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, Role(41));
  ImGui::BeginChild("##export_queue_rows", ImVec2(size.x, std::max(1.0f, size.y - band)), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  if (m.tasks.empty()) {
    ScopedFontSize f(nullptr, 0.85f);
    ImGui::Indent(Px(10, s));
    ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(
        "Nothing to export. Exports you start from the Export window wait here, one at a time.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Unindent(Px(10, s));
  }
  bool queued_seen = false;
  for (const ExportTask& task : m.tasks) {
    ImGui::PushID(task.id);
    // Tasks come in queue order, so the first queued one met is the next to run, and its note says
    // "Next".
    const bool first_queued = task.state == kExportTaskQueued && !queued_seen;
    if (task.state == kExportTaskQueued) queued_seen = true;
    out.rows.push_back(DrawCard(task, first_queued, m, hooks, plan.card, line85, line78));
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  // An active item, such as a field being edited, keeps Escape for itself. The last argument turns
  // key repeat off.
  const bool escape = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  // Cleared after the contents are drawn, so the closing frame is still complete and reported as
  // drawn.
  if (escape || close_clicked) *open = false;
  ImGui::End();
  return out;
}

namespace {

// Each hook changes the queue as it is now, not the copy that was drawn.
ExportQueueHooks LiveQueueHooks() {
  ExportQueueHooks h;
  // RequestCancel names no task, so the id is compared first: a press on a card whose export has
  // just ended must not stop the one that started after it.
  h.cancel = [](std::int32_t id) {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    // The task stays running until the worker reports how it ended.
    if (id != 0 && id == g_export_queue_running_id) g_export_progress.RequestCancel();
  };
  h.remove = [](std::int32_t id) {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    RemoveQueuedTask(g_export_queue, id);
  };
  h.retry = [](std::int32_t id) {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    ExportQueueRetry(g_export_queue, id);
  };
  h.show_in_folder = [](std::int32_t id) {
    std::string kept;
    {
      std::lock_guard<std::mutex> lock(g_export_queue_mut);
      kept = DoneTaskFolder(g_export_queue, id);
    }
    // The folder check and the file browser can be slow, so they run after the lock is released.
    const std::string folder = FolderToOpen(kept);
    if (!folder.empty()) OpenExplorerAt(folder);
  };
  h.clear_finished = [] {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    ClearFinishedTasks(g_export_queue);
  };
  return h;
}

}  // namespace

void DrawExportQueue() {
  if (!g_show_export_queue) return;
  ExportQueueModel m;
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    m.tasks = g_export_queue;
  }
  FillExportViewBasics(m);
  m.bring_to_front = g_export_queue_to_front;
  // Cleared once the model has it, so the window is raised for one frame. A request made while the
  // window is hidden waits, because the return above comes first.
  g_export_queue_to_front = false;
  // While the window is closed these two keep their old values; the frame number tells how old the
  // record is.
  g_export_queue_ui_last = DrawExportQueueWindow(&g_show_export_queue, m, LiveQueueHooks());
  g_export_queue_ui_last_frame = ImGui::GetFrameCount();
}
