/*
 * Shows the outcome of finished notes exports in a modal popup and acts on its buttons. Each frame
 * takes the results that have arrived, reports them to the event sink and makes the newest the one
 * shown. The view function only draws and returns what was pressed; the frame function then opens
 * the file, shows the folder or copies the path. Its last output and frame number stay in
 * file-local state for the status JSON.
 */
#include "app/shell/notes_exported_box.h"

#include <imgui.h>

#include "app/core/desktop_open.h"
#include "export/notes_export.h"

namespace {

// OpenPopup and BeginPopupModal must be given this same text, as ImGui matches popups by id. Only
// the part before ## is shown as the title.
const char* const kBoxId = "Exported##notes_file";

NotesExportedResult g_notes_exported_shown;
bool g_notes_exported_open = false;
NotesExportedBoxOut g_notes_exported_last;
int g_notes_exported_last_frame = -1;
int g_notes_exported_taken = 0;
std::function<void(const std::string&)> g_notes_exported_events;

// The rectangle is taken straight after the button, while that is still ImGui's last item. It is
// filed by label, so two buttons of one box must not share a label.
bool Button(NotesExportedBoxOut& out, const char* label, bool same_line) {
  if (same_line) ImGui::SameLine();
  const bool pressed = ImGui::Button(label);
  SessionUiLastItemRect(out.buttons[label]);
  return pressed;
}

nlohmann::json Rect(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return {r.x0, r.y0, r.x1, r.y1};
}

}  // namespace

NotesExportedBoxOut DrawNotesExportedBoxView(const NotesExportedResult& result, bool* open) {
  NotesExportedBoxOut out;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // EndPopup may only follow a BeginPopupModal that returned true. The early return leaves `shown`
  // false, which DrawNotesExportedBox takes as the box being closed.
  if (!ImGui::BeginPopupModal(kBoxId, open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return out;
  out.shown = true;
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
  if (!result.error.empty()) {
    ImGui::TextUnformatted("Export failed");
    ImGui::TextWrapped("%s", result.error.c_str());
  } else {
    ImGui::TextUnformatted("Exported");
    ImGui::TextWrapped("%s", result.path.c_str());
    if (!result.missing.empty()) {
      ImGui::Text("%d picture(s) missing:", static_cast<int>(result.missing.size()));
      // At most eight names are listed: with 11 missing, the count says 11, eight bullets follow,
      // and then "and 3 more".
      for (size_t i = 0; i < result.missing.size() && i < 8; ++i) ImGui::BulletText("%s", result.missing[i].c_str());
      if (result.missing.size() > 8) ImGui::Text("and %d more", static_cast<int>(result.missing.size() - 8));
    }
    out.open_file = Button(out, "Open", false);
    out.show_folder = Button(out, "Show in Folder", true);
    out.copy_path = Button(out, "Copy Path", true);
  }
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  // The button stands first in the condition, so it is drawn on every frame; only the Escape test
  // can be skipped.
  out.close = Button(out, "Close", false) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  const ImVec2 a = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  out.window = {a.x, a.y, a.x + s.x, a.y + s.y, true};
  if (out.close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return out;
}

void DrawNotesExportedBox() {
  const std::vector<NotesExportedResult> taken = TakeNotesExportedResults();
  for (const NotesExportedResult& r : taken) {
    if (g_notes_exported_events)
      g_notes_exported_events(NotesExportedEvent(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    ++g_notes_exported_taken;
  }
  if (!taken.empty()) {
    // The newest result is the one shown; a box already open shows it instead.
    g_notes_exported_shown = taken.back();
    g_notes_exported_open = true;
    if (!ImGui::IsPopupOpen(kBoxId)) ImGui::OpenPopup(kBoxId);
  }
  // Reset on every frame, so a closed box leaves no buttons behind in the status.
  g_notes_exported_last = NotesExportedBoxOut();
  if (!g_notes_exported_open) return;
  const NotesExportedBoxOut out = DrawNotesExportedBoxView(g_notes_exported_shown, &g_notes_exported_open);
  g_notes_exported_last = out;
  g_notes_exported_last_frame = ImGui::GetFrameCount();
  const std::string& path = g_notes_exported_shown.path;
  // A failed export draws none of the three file buttons, so their flags stay false and its path
  // is not used here.
  if (out.open_file && NotesExportOpenable(path)) OpenExportedNotesFile(path);
  if (out.show_folder) {
    // Either kind of slash ends the folder: "/a/b/notes.txt" gives "/a/b". A bare file name gives
    // an empty string.
    const size_t slash = path.find_last_of("/\\");
    OpenExplorerAt(slash == std::string::npos ? std::string() : path.substr(0, slash));
  }
  if (out.copy_path) ImGui::SetClipboardText(path.c_str());
  // A popup that was not drawn counts as closed too, not only one closed by its button or Escape.
  if (out.close || !out.shown) g_notes_exported_open = false;
}

void SetNotesExportedEventSink(std::function<void(const std::string&)> sink) {
  g_notes_exported_events = std::move(sink);
}

nlohmann::json NotesExportedBoxStatusJson() {
  const NotesExportedResult& r = g_notes_exported_shown;
  nlohmann::json buttons = nlohmann::json::object();
  for (const auto& [label, rect] : g_notes_exported_last.buttons) buttons[label] = Rect(rect);
  const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  // The previous frame still counts, since the status may be asked for before this frame's box is
  // drawn. A box last drawn at frame 100 is recent at 101 but not at 102.
  const bool recent = g_notes_exported_last_frame >= 0 && frame - g_notes_exported_last_frame <= 1;
  return {{"open", g_notes_exported_open},
          {"drawn", recent && g_notes_exported_last.shown},
          {"window", recent ? Rect(g_notes_exported_last.window) : nlohmann::json(nullptr)},
          {"buttons", recent ? buttons : nlohmann::json::object()},
          {"results", g_notes_exported_taken},
          {"running", NotesFileExportsRunning()},
          {"notes_export_dir", g_notes_export_dir},
          {"shown",
           {{"path", r.path}, {"format", r.format}, {"error", r.error}, {"complete", r.complete}, {"missing", r.missing}}}};
}
