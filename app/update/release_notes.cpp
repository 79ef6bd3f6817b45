/*
 * Holds the installed version's release notes as built-in text and shows them in a window. The
 * first DrawReleaseNotes call gathers facts from the loaded config, the build and the environment
 * and lets ReleaseNotesOpenAtFirstStart decide; later calls only draw. That rule and the menu both
 * open the window by setting fields of g_release_notes_window, which the draw step reads and
 * resets. The scripted flag is read in that first call alone, so it has to be set before it.
 */
#include "app/update/release_notes.h"

#include <imgui.h>

#include <cstdlib>

#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "app/core/version.h"
#include "app/prefs/session_config_load.h"
#include "media/redraw.h"
#include "ui/shell/interface_level.h"

ReleaseNotesWindowState g_release_notes_window;
ReleaseNotesOut g_release_notes_last;
bool g_release_notes_scripted = false;
int g_release_notes_auto_opens = 0;
// The ImGui frame in which the window was last opened; DrawReleaseNotes measures the window's age
// from it.
int g_release_notes_opened_frame = -1;
UpdateRect g_release_notes_item_rect;
int g_release_notes_item_frame = -1;

namespace InstalledNotes {

std::string PlainText(const Notes& n) {
  std::string out;
  auto section = [&out](const char* title, const std::vector<std::string>& items) {
    if (items.empty()) return;
    // The separating line is written before a section, and only when text already stands, so a
    // skipped section leaves no double gap: one new item "a" and one fixed item "b" give New, - a,
    // an empty line, Fixed, - b.
    if (!out.empty()) out += "\n";
    out += title;
    out += "\n";
    for (const std::string& item : items) out += "- " + item + "\n";
  };
  section("New", n.new_items);
  section("Improved", n.improved_items);
  section("Fixed", n.fixed_items);
  return out;
}

int ItemCount(const Notes& n) {
  return static_cast<int>(n.new_items.size() + n.improved_items.size() + n.fixed_items.size());
}

}  // namespace InstalledNotes

const InstalledNotes::Notes& CurrentNotes() {
  // A function-local static, filled by the lambda on the first call, so the returned reference
  // stays valid between frames. Its version is the build's own, which makes the notes_version test
  // of the first-start rule hold for these notes.
  static const InstalledNotes::Notes notes = [] {
    InstalledNotes::Notes n;
    n.version = VestrelVersion::kBuild;
    n.new_items = {
        "Export image sequences without opening a window, from the command line or a job file.",
        "Attach images to a shot's note by dropping them on the note field.",
        "Send your logs to the Vestrel team from the Help menu, with a note of what happened.",
    };
    n.improved_items = {
        "A newer version is offered in a quiet bar that stays out of the way during a review session.",
        "Drawings on the picture follow the pen's pressure and keep their order when selected.",
    };
    n.fixed_items = {
        "Switching the layer of a picture now shows the new layer at once.",
        "Removing media from the playlist offers to undo it and keeps its notes.",
    };
    return n;
  }();
  return notes;
}

// With a config saved by 1.6, build 1.7 and notes for 1.7 the window opens. A new profile, an
// unknown last version or the same version keeps it shut, and so do notes without items. Forcing
// overrides only the scripted flag and the notes version, not those earlier tests.
bool ReleaseNotesOpenAtFirstStart(const ReleaseNotesFirstStart& f) {
  if (!f.config_existed || f.saved_by_version.empty() || f.saved_by_version == f.build_version) return false;
  if (f.notes_items < 1) return false;
  return f.forced || (!f.scripted && f.notes_version == f.build_version);
}

std::string ReleaseNotesFirstStartLine(const std::string& build, const std::string& last) {
  return "[Notes] first start of " + build + " (last run " + (last.empty() ? std::string("unknown") : last) +
         "): the release notes open";
}

void OpenReleaseNotesFromMenu() {
  g_release_notes_window.open = true;
  g_release_notes_window.focus = true;
  g_release_notes_window.opened_by_itself = false;
  g_release_notes_opened_frame = ImGui::GetFrameCount();
}

namespace {

// Reads the item submitted last, so it must be called before another widget follows.
UpdateRect ItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y, true};
}

}  // namespace

ReleaseNotesOut DrawReleaseNotesWindow(ReleaseNotesWindowState& state, const InstalledNotes::Notes& notes,
                                       const std::string& version_label, float scale) {
  ReleaseNotesOut out;
  if (!state.open) {
    // Forgetting the placement here makes the next opening centre the window again.
    state.placed = false;
    return out;
  }
  const float s = scale > 0 ? scale : 1.0f;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(480 * s, 340 * s), ImGuiCond_FirstUseEver);
  const ImVec2 centre(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f);
  // The first frame of an opening forces the centre, even over a remembered position. After that
  // the position is set only when the window reappears, so the user can drag it.
  ImGui::SetNextWindowPos(centre, state.placed ? ImGuiCond_Appearing : ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  state.placed = true;
  if (state.focus) {
    ImGui::SetNextWindowFocus();
    // Focus is asked for once; left set, it would pull the window to the front in each frame.
    state.focus = false;
  }
  out.title = "What's new in Vestrel Review";
  if (!version_label.empty()) out.title += " " + version_label;
  // ImGui takes the window's identity from the part after ###, so a title with another version
  // still finds the same stored size.
  const std::string id = out.title + "###InstalledNotes";
  bool open = true;
  if (ImGui::Begin(id.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    out.drawn = true;
    const ImVec2 p = ImGui::GetWindowPos(), sz = ImGui::GetWindowSize();
    out.window = {p.x, p.y, p.x + sz.x, p.y + sz.y, true};
    const float row = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    // A negative height leaves that much room below the child, here one row for the Close button.
    ImGui::BeginChild("##release_notes_text", ImVec2(0, -row), true);
    if (InstalledNotes::ItemCount(notes) == 0) {
      ImGui::TextWrapped("There are no notes for this version.");
    } else {
      auto section = [&out](const char* title, const std::vector<std::string>& items) {
        if (items.empty()) return;
        ImGui::Spacing();
        ImGui::TextUnformatted(title);
        ImGui::Separator();
        ++out.sections;
        for (const std::string& item : items) {
          ImGui::Bullet();
          // The item goes through "%s" so that a percent sign in a note is printed and not read as
          // a format.
          ImGui::TextWrapped("%s", item.c_str());
          ++out.lines;
        }
      };
      section("New", notes.new_items);
      section("Improved", notes.improved_items);
      section("Fixed", notes.fixed_items);
    }
    ImGui::EndChild();
    const float w = ImGui::CalcTextSize("Close").x + 2 * ImGui::GetStyle().FramePadding.x;
    // Right-aligns the button: a content edge at 470 and a width of 50 put it at 420. The maximum
    // keeps it from starting left of the content in a narrow window.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
    if (ImGui::Button("Close")) open = false;
    out.close = ItemRect();
  }
  // End has to follow Begin even when Begin returned false for a collapsed or clipped window.
  ImGui::End();
  if (!open) state.open = false;
  return out;
}

void DrawReleaseNotes() {
  static bool judged = false;
  if (!judged) {
    // Set whatever the outcome, so the rule is judged once per process.
    judged = true;
    const char* forced = std::getenv("VESTREL_SHOW_RELEASE_NOTES");
    ReleaseNotesFirstStart f;
    f.config_existed = SessionConfigLoadResult().existed;
    f.saved_by_version = g_config_saved_by_version;
    f.build_version = VestrelVersion::kBuild;
    f.notes_version = CurrentNotes().version;
    f.notes_items = InstalledNotes::ItemCount(CurrentNotes());
    f.scripted = g_release_notes_scripted;
    f.forced = forced && std::string(forced) == "1";
    if (ReleaseNotesOpenAtFirstStart(f)) {
      ++g_release_notes_auto_opens;
      g_release_notes_window.open = true;
      g_release_notes_window.focus = true;
      g_release_notes_window.opened_by_itself = true;
      g_release_notes_opened_frame = ImGui::GetFrameCount();
      LogMsg(ReleaseNotesFirstStartLine(f.build_version, f.saved_by_version));
    }
  }
  if (!g_release_notes_window.open) {
    // The result of the closing frame stays readable until the next call, which then clears it.
    if (g_release_notes_last.drawn) g_release_notes_last = ReleaseNotesOut();
    // DrawReleaseNotesWindow is not called while closed, so its own reset of this flag would not
    // run.
    g_release_notes_window.placed = false;
    return;
  }
  g_release_notes_last =
      DrawReleaseNotesWindow(g_release_notes_window, CurrentNotes(), VestrelVersion::kPublic, g_dpi_scale.load());
  // Asks for redraws at ages 0, 1 and 2, the opening frame and the two after it, so the new window
  // gets further frames without user input.
  const int age = ImGui::GetFrameCount() - g_release_notes_opened_frame;
  if (age >= 0 && age <= 2) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}
