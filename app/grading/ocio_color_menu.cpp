/*
 * Turns the global colour state into a plain model, then draws the OCIO and CDL menu items from
 * that model and passes clicks on to the config loader, the view picker and the CDL functions.
 * File dialogs answer through callbacks, so a click on a Load item changes no colours by itself.
 * The two combos at the end write straight into the grade of track A or B, and give way to the
 * config's own spaces or view while an OCIO config is in use. While the session follows a pilot on
 * the same config, the view and look menus are greyed.
 */
#include "app/grading/ocio_color_menu.h"

#include <imgui.h>

#include "app/core/native_dialog.h"
#include "color/builtin_spaces.h"
#include "color/cdl_loader.h"
#include "color/ocio_config_loader.h"
#include "color/ocio_view.h"
#include "color/space_names.h"
#include "playlist/playlist_manager.h"
#include "render/cdl_live.h"
#include "render/grade_state.h"
#include "render/grading_shader.h"
#include "render/shown_space.h"
#include "ui/shell/notifications.h"

// The same string asks OCIO whether it knows the config, loads it, and is compared with the active
// choice to tick the item. The extern declaration in the header gives this const external linkage.
const char* const kOcioAces2BuiltinName = "ocio://studio-config-v4.0.0_aces-v2.0_ocio-v2.5";

namespace {

// Following alone is not enough: with a pilot on another config, the view and look menus stay
// usable here.
bool FollowingSameConfig() {
  return g_ocio_following && g_ocio_driver_wire == ColorSpaceNames::WireNames::SameConfig;
}

// Tests the last item submitted, so call it before drawing another widget; a note_item callback in
// between must not draw one either. Greyed items still show their tip.
void Tip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void AskOcioConfigFile() {
  NativeDialogRequest r;
  r.name = "Load OCIO Config";
  r.filters = {{"OCIO Configs", "*.ocio *.ocioz"}, {"All Files", "*"}};
  StartNativeDialog(r, [](std::vector<std::string> paths) {
    if (!paths.empty()) StartOcioConfigLoad({OcioConfigLogic::OcioSource::File, paths.front()});
  });
}

// The rows and their paths are fixed before the dialog opens, so a selection changed while it is
// up does not redirect the load.
void AskCdlFile() {
  CdlLogic::AskedRows asked;
  const std::vector<int32_t> rows = CdlMenuRows();
  {
    // Held over the whole loop so that the row and path pairs come from one state of the playlist.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    std::string path;
    for (int32_t row : rows) {
      if (row >= 0 && g_playlist.GetItemPath(static_cast<size_t>(row), path)) {
        asked.rows.push_back(row);
        asked.paths.push_back(path);
      }
    }
  }
  if (asked.rows.empty()) {
    ShowMediaNotice("Load CDL: no shot on screen nor picked in the playlist");
    return;
  }
  // Checked before the dialog opens, so the user does not pick a file only to have it turned down.
  if (g_cdl_loader.Backlog() >= kCdlBacklogLimit) {
    ShowMediaNotice("Load CDL: files are still being read, try again in a moment");
    return;
  }
  NativeDialogRequest r;
  r.name = "Load CDL";
  r.filters = {{"ASC CDL", "*.cc *.ccc *.cdl"}, {"All Files", "*"}};
  // `asked` is captured by value because the callback may run after this function has returned.
  StartNativeDialog(r, [asked](std::vector<std::string> paths) {
    if (!paths.empty()) StartCdlLoad(paths.front(), asked, std::string(), false, false, true);
  });
}

// The colour facts of a row (a whole copy would carry its thumbnail pictures).
std::optional<CdlLogic::RowCdl> RowCdlOf(int32_t row) {
  // nullopt means there is no such row; a row without a CDL returns a value whose `present` is
  // false.
  if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return std::nullopt;
  return g_playlist.GradingSnapshot(static_cast<size_t>(row)).cdl;
}

}  // namespace

OcioMenuModel BuildOcioMenuModel() {
  using ColorSpaceNames::Nameable;
  OcioMenuModel m;
  // Offered only when this OCIO can open it (2.1 has no built-in configs).
  m.aces2_offered = OcioConfigLogic::OcioBuiltinConfigKnown(kOcioAces2BuiltinName);
  m.aces2_checked = g_ocio.active && g_ocio.activeChoice.source == OcioConfigLogic::OcioSource::Builtin &&
                    g_ocio.activeChoice.value == kOcioAces2BuiltinName;
  // A pending load already clears this tick. With no config active and a first one loading,
  // neither this item nor the ACES item is ticked.
  m.builtin_checked = !g_ocio.active && g_ocio.loadingRequest == 0;
  const bool follow = FollowingSameConfig();
  if (g_ocio.active) {
    m.show_views = true;
    m.views_enabled = !g_ocio.summary.displays.empty() && !follow;
    m.views_tooltip = follow ? "The session's pilot decides the view while you follow."
                             : "The display and view every clip is shown with (one for the session).";
    m.show_looks = !g_ocio.summary.looks.empty();
    m.looks_enabled = !follow;
    for (const auto& d : g_ocio.summary.displays) {
      // Names that fail the check are left out. A display whose views all fail still gets an
      // entry, with an empty submenu.
      if (!Nameable(d.display)) continue;
      OcioMenuModel::Display entry{d.display, {}};
      for (const std::string& v : d.views)
        if (Nameable(v)) entry.views.push_back(v);
      m.displays.push_back(std::move(entry));
    }
    for (const std::string& l : g_ocio.summary.looks)
      if (Nameable(l)) m.looks.push_back(l);
    const OcioDisplayLogic::OcioViewChoice& shown = OcioShownView();
    m.shown_display = shown.display;
    m.shown_view = shown.view;
    m.shown_look = shown.look;
  }
  m.panel_line = OcioPanelLineCached();
  // The configuration part and the view part each get a row of their own.
  for (size_t at = 0; !m.panel_line.empty();) {
    // "Config X -- OCIO view: sRGB" is cut at 8, giving the row "Config X". The search goes on
    // from 12, past the four characters of " -- ", finds no further mark, and the rest becomes the
    // row "OCIO view: sRGB".
    const size_t cut = m.panel_line.find(" -- OCIO view: ", at);
    if (cut == std::string::npos) {
      m.panel_lines.push_back(m.panel_line.substr(at));
      break;
    }
    m.panel_lines.push_back(m.panel_line.substr(at, cut - at));
    at = cut + 4;
  }
  // Apply CDL follows the current row alone, while Remove CDL is enabled as soon as one of the
  // rows the menu acts on has a CDL.
  if (auto cdl = RowCdlOf(g_current_playlist_idx.load())) {
    m.apply_cdl_enabled = cdl->present;
    m.apply_cdl_checked = cdl->present && cdl->on;
  }
  for (int32_t row : CdlMenuRows()) {
    auto cdl = RowCdlOf(row);
    if (cdl && cdl->present) m.remove_cdl_enabled = true;
  }
  return m;
}

bool UseBuiltInColors() {
  // Worked out before the reset, which may alter the state read here. A stored choice counts even
  // when nothing is active or loading, so a config that never opened is still dropped from the
  // saved session.
  const bool changes = g_ocio.active || g_ocio.loadingRequest != 0 ||
                       g_ocio.choice.source != OcioConfigLogic::OcioSource::None;
  OcioConfigLogic::OcioUseBuiltIn(g_ocio);
  if (!changes) return false;
  ShowMediaNotice("Built-in colors: no OCIO config");
  if (g_ocio_save_session) g_ocio_save_session();
  return true;
}

void DrawOcioColorMenuItems(const std::function<void(const std::string& label)>& note_item) {
  // Built once per draw, so a pick made below shows its tick from the next draw on.
  const OcioMenuModel m = BuildOcioMenuModel();
  auto note = [&](const char* label) {
    if (note_item) note_item(label);
  };
  if (ImGui::MenuItem("Load OCIO Config...")) AskOcioConfigFile();
  note("Load OCIO Config...");
  Tip("The studio's OpenColorIO config (.ocio), also by dropping it on the window. It is read, remembered, and the "
      "picture is shown through its display and view.");
  if (m.aces2_offered) {
    // MenuItem also returns true for a click on a ticked item; the second test keeps the active
    // config from being loaded again.
    if (ImGui::MenuItem("ACES 2.0 (OCIO Built-in)", nullptr, m.aces2_checked) && !m.aces2_checked)
      StartOcioConfigLoad({OcioConfigLogic::OcioSource::Builtin, kOcioAces2BuiltinName});
    note("ACES 2.0 (OCIO Built-in)");
    Tip("OCIO's built-in ACES 2.0 studio config: no file needed.");
  }
  if (ImGui::MenuItem("Use Built-in Colors", nullptr, m.builtin_checked)) UseBuiltInColors();
  note("Use Built-in Colors");
  if (m.show_views) {
    // The result is kept so the item is noted and gets its tooltip whether or not the submenu is
    // open. EndMenu may only follow a BeginMenu that returned true.
    const bool open = ImGui::BeginMenu("OCIO Display / View", m.views_enabled);
    note("OCIO Display / View");
    Tip(m.views_tooltip.c_str());
    if (open) {
      for (const auto& d : m.displays) {
        if (!ImGui::BeginMenu(d.name.c_str())) continue;
        for (const std::string& v : d.views) {
          const bool checked = d.name == m.shown_display && v == m.shown_view;
          // The look on screen is carried over to the new view, so changing the view does not
          // reset it.
          if (ImGui::MenuItem(v.c_str(), nullptr, checked) && !checked) PickOcioView({d.name, v, m.shown_look}, true);
        }
        ImGui::EndMenu();
      }
      ImGui::EndMenu();
    }
  }
  if (m.show_looks && ImGui::BeginMenu("OCIO Look", m.looks_enabled)) {
    // No look set means the view's own looks, and picking this item clears the look while keeping
    // display and view.
    const bool own = m.shown_look.empty();
    if (ImGui::MenuItem("The View's Own Looks", nullptr, own) && !own)
      PickOcioView({m.shown_display, m.shown_view, ""}, true);
    for (const std::string& l : m.looks) {
      const bool checked = l == m.shown_look;
      if (ImGui::MenuItem(l.c_str(), nullptr, checked) && !checked)
        PickOcioView({m.shown_display, m.shown_view, l}, true);
    }
    ImGui::EndMenu();
  }
  // The state text, greyed and wrapped: a long config name must not widen
  // the whole menu.
  if (!m.panel_lines.empty()) {
    // The wrap position is counted from the cursor: with a 13 pixel font the text wraps 286 pixels
    // to its right. The push must be matched by the pop below.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetFontSize() * kOcioMenuLineEms);
    for (size_t i = 0; i < m.panel_lines.size(); ++i) {
      ImGui::TextDisabled("%s", m.panel_lines[i].c_str());
      note(i == 0 ? "##ocio_line" : "##ocio_view_line");
    }
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Load CDL...")) AskCdlFile();
  note("Load CDL...");
  Tip("An ASC CDL (.cc, .ccc, .cdl) for the shot on screen or the shots picked: a .ccc gives each shot the "
      "correction of its shot id. Applied after the grade, before the display.");
  if (ImGui::MenuItem("Apply CDL", nullptr, m.apply_cdl_checked, m.apply_cdl_enabled)) ToggleShownCdl();
  if (ImGui::MenuItem("Remove CDL", nullptr, false, m.remove_cdl_enabled))
    for (int32_t row : CdlMenuRows()) SetRowCdl(row, CdlLogic::RowCdl{}, 0);
}

// Any track number other than 1 edits track A.
void DrawInputSpaceCombo(int track, const std::function<void(const std::string& label)>& note_item) {
  if (g_ocio.active) {
    DrawConfigInputSpaceCombo(track);
    if (note_item) note_item("Input Color Space");
    return;
  }
  GradingParams& grade = track == 1 ? gdata.grade_b : gdata.grade_a;
  const std::vector<const char*>& labels = InputSpaceLabels();
  int index = grade.input_space;
  if (ImGui::Combo("Input Space", &index, labels.data(), static_cast<int>(labels.size()))) {
    // Written before MarkInputSpaceChosen, so that whatever the call reads from the grade is
    // already the new space.
    grade.input_space = index;
    MarkInputSpaceChosen(track);
    if (track == 0) g_grading_set_externally.store(true);
  }
  if (note_item) note_item("Input Space");
}

void DrawDisplayTransformCombo(int track, const std::function<void(const std::string& label)>& note_item) {
  GradingParams& grade = track == 1 ? gdata.grade_b : gdata.grade_a;
  const OcioDisplayLogic::OcioViewChoice& shown = OcioShownView();
  // The plain label replaces the combo only when a config is active, OCIO is not switched off and
  // a display is known. If one of these fails, the built-in transforms can be chosen again.
  if (g_ocio.active && g_ocio_off == OcioDisplayLogic::OcioOff::None && !shown.display.empty()) {
    ImGui::TextDisabled("Display: %s", OcioDisplayLogic::OcioViewLabel(shown).c_str());
    if (note_item) note_item("##display_view");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "The OCIO config's view, one for the session: Color > OCIO Display / View.");
    return;
  }
  const std::vector<const char*>& labels = DisplaySpaceLabels();
  int index = grade.display_space;
  if (ImGui::Combo("Display Transform", &index, labels.data(), static_cast<int>(labels.size())))
    grade.display_space = index;
  if (note_item) note_item("Display Transform");
}
