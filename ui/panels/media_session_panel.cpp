/*
 * Draws the panel as three tabs, unless an installed drawer takes over the whole content, and adds
 * the status buttons to the playlist body. InstallMediaSessionPanel registers the callbacks before
 * drawing starts. The file-level pointers hold the optional drawers, and g_tab_shown remembers
 * which tab was drawn last. The status button callback also copies what it drew into
 * PlaylistUiLast.
 */
#include "ui/panels/media_session_panel.h"

#include <imgui.h>

#include "playlist/playlist_ui_last.h"
#include "playlist/playlist_window.h"
#include "ui/panels/status_buttons.h"
#include "ui/panels/status_buttons_model.h"
#include "ui/panels/status_icons.h"
#include "ui/shell/panel_title_row.h"
#include "ui/shell/skin_pills.h"

namespace {

std::string g_tab_shown = "playlist";
bool (*g_essential_drawer)() = nullptr;
void (*g_review_notes_drawer)() = nullptr;

// Adapts the argument order: the pills pass the status second, DrawStatusIcon takes it last.
void StatusIconForPills(ImDrawList* dl, int status, ImVec2 top_left, float size, ImU32 colour) {
  DrawStatusIcon(dl, top_left, size, colour, status);
}

// Between the list and the footer: the three status buttons for the shot on
// screen or the picked shots.
void StatusButtonsAboveFooter(PlaylistUiLast& last, float width) {
  const StatusButtonsModel& model = StatusButtonsModelNow(false);
  const StatusButtonsOut out = DrawStatusButtons(model, width);
  ApplyStatusButtons(out);
  last.status_drawn = true;
  last.status_enabled = model.enabled;
  last.status_current = model.lit_status;
  last.status_labels = model.labels;
  last.status_tooltips = model.tooltips;
  // Queried after ApplyStatusButtons has run, whereas the rectangles in out come from the draw
  // before it.
  last.status_selected = StatusButtonsSelectedNow();
  last.status_box = out.whole;
  for (int i = 0; i < 3; ++i) last.status_buttons[i] = out.buttons[i];
  last.status_summary_rect = out.summary;
  last.status_bar = out.bar;
  last.status_summary = StatusSummaryText(model.pending, model.approved, model.not_approved);
}

void EmptyTab(const char* title, const char* line) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 t = ImGui::CalcTextSize(title), l = ImGui::CalcTextSize(line);
  // Both lines are centred by their own width, starting 35% down the free height. A 100 pixel
  // title in 300 pixels starts 100 in; text wider than the panel starts at the left edge instead
  // of at a negative offset.
  const float top = ImGui::GetCursorPosY() + std::max(0.0f, avail.y * 0.35f);
  const float left = ImGui::GetCursorPosX();
  ImGui::SetCursorPos(ImVec2(left + std::max(0.0f, (avail.x - t.x) / 2), top));
  ImGui::TextUnformatted(title);
  ImGui::SetCursorPosX(left + std::max(0.0f, (avail.x - l.x) / 2));
  ImGui::TextDisabled("%s", line);
}

}  // namespace

void InstallMediaSessionPanel() {
  SetSkinStatusIconDrawer(StatusIconForPills);
  // Starts from the services already installed and changes only two members, so the others survive
  // the reinstall.
  PlaylistRowServices s = PlaylistWindowServices();
  s.draw_status_buttons = StatusButtonsAboveFooter;
  // Uses the same model call as the drawing callback, so the height and the buttons are worked out
  // from the same source.
  s.status_buttons_height = [] { return StatusButtonsHeight(StatusButtonsModelNow(false)); };
  InstallPlaylistWindowServices(std::move(s));
}

const std::string& MediaSessionTabShown() { return g_tab_shown; }

void SetReviewNotesTabDrawer(void (*drawer)()) { g_review_notes_drawer = drawer; }

void DrawReviewNotesTabBody() {
  if (g_review_notes_drawer) {
    g_review_notes_drawer();
    return;
  }
  EmptyTab("No review notes yet", "Notes on the shots of this review appear here.");
}

void DrawChatTabBody() { EmptyTab("No chat yet", "Messages of a live session appear here."); }

void SetEssentialMediaSessionDrawer(bool (*drawer)()) { g_essential_drawer = drawer; }

void DrawMediaSessionContent() {
  // A drawer that returns false falls through to the tabs. When it returns true g_tab_shown is
  // left alone, so MediaSessionTabShown still names the last tab drawn.
  if (g_essential_drawer && g_essential_drawer()) return;
  if (!BeginThemedTabBar("MediaTabs")) return;
  if (BeginThemedTabItem("Playlist")) {
    g_tab_shown = "playlist";
    DrawPlaylistPanelBody();
    ImGui::EndTabItem();
  }
  if (BeginThemedTabItem("Review Notes")) {
    g_tab_shown = "review_notes";
    DrawReviewNotesTabBody();
    ImGui::EndTabItem();
  }
  if (BeginThemedTabItem("Chat")) {
    g_tab_shown = "chat";
    DrawChatTabBody();
    ImGui::EndTabItem();
  }
  EndThemedTabBar();
  SettleLeftPopupOpen();
}
