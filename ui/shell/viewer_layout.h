// What the viewer shows (the picture, the contact sheet, the edit or the
// steps) and the one set of rules for switching between them, whoever asks:
// the refusals, what a switch does to the playback settings and how it is
// announced (log line, automation event, redraw). UI thread only; the app
// installs the services that reach the playlist, the loop and the server.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ViewLayout {

enum ViewerLayout : std::int32_t { kPicture = 0, kContactSheet = 1, kEdit = 2, kSteps = 3 };

inline constexpr std::array<ViewerLayout, 4> kMenuOrder = {kPicture, kContactSheet, kEdit, kSteps};

// "picture", "contact-sheet", "edit", "steps"; the picture's for other values.
const char* IpcName(std::int32_t layout);
// "Picture", "Contact Sheet", "Edit", "Steps (beta)"; likewise.
const char* DisplayName(std::int32_t layout);
// "picture, contact-sheet, edit, steps".
std::string NameList();
// An automation name to a layout; false with the refusal in `error`.
bool ParseIpcName(const std::string& text, ViewerLayout& layout, std::string& error);

}  // namespace ViewLayout

// The facts the layouts are offered and refused by.
struct ViewerLayoutContext {
  std::int32_t rows = 0;
  bool current_row_valid = false;
  bool edit_offered = false;  // the complete interface level
  bool steps_offered = true;
};

// Why asking for `layout` now would be refused; none when it would not.
std::optional<std::string> ViewerLayoutRefusal(std::int32_t layout, const ViewerLayoutContext& ctx);

// The outcome of one ask: the layout to switch to (-1 for none) and the
// refusal.
struct ViewerLayoutAsk {
  std::int32_t switch_to = -1;
  std::optional<std::string> refusal;
};
ViewerLayoutAsk DecideViewerLayoutAsk(std::int32_t asked, bool toggle, std::int32_t current,
                                      const ViewerLayoutContext& ctx);

// The playback settings a layout change touches.
struct LayoutPlayback {
  std::int32_t loop_mode = 1;  // 0 off, 1 single video, 2 playlist, 3 ping-pong
  bool continuous = false;
  bool looping = true;
};

// What was in force when the edit was entered; -1 for nothing held.
struct EditHolds {
  std::int32_t loop_mode = -1;
  std::int32_t continuous = -1;
};

// The playback side of a change from `previous` to `current`: entering the
// edit plays the playlist through, leaving it gives back what the user had
// unless they changed it meanwhile. Nothing when the two are equal.
void ApplyLayoutChangeToPlayback(std::int32_t previous, std::int32_t current, LayoutPlayback& playback,
                                 EditHolds& holds);

// {"event":"view-changed","layout":NAME}
std::string ViewChangedEventText(std::int32_t layout);

// The installed links to the rest of the player.
struct ViewerLayoutServices {
  std::function<ViewerLayoutContext()> context_now;
  std::function<LayoutPlayback()> read_playback;
  std::function<void(const LayoutPlayback&)> write_playback;
  // The contact sheet's own layout-view flag, kept in step with the layout.
  std::function<void(bool on)> set_contact_sheet_layout_view;
  std::function<void(const std::string& line)> broadcast_event;
  // Whether the main window is fullscreen (the View control hides then).
  std::function<bool()> fullscreen;
  // The display text of the keyboard chord that asks for a layout ("" none).
  std::function<std::string(std::int32_t layout)> shortcut_text;
};
void InstallViewerLayoutServices(ViewerLayoutServices services);
const ViewerLayoutServices& ViewerLayoutServicesNow();

// The layout on screen; whoever stores a new value calls
// NoteViewerLayoutChanged with the previous one right after.
extern std::int32_t g_viewer_layout;
extern EditHolds g_edit_holds;

// The facts now through the installed service (an empty playlist at the
// complete level when none is installed).
ViewerLayoutContext ViewerLayoutContextNow();

// Asks for `layout`; the refusal, or none when done or nothing was needed.
std::optional<std::string> AskViewerLayout(std::int32_t layout, bool toggle);
// The user's ask: toggles, and a refusal becomes a notification.
void AskViewerLayoutByHand(std::int32_t layout);
// Applies the playback side of the change just stored and announces it.
void NoteViewerLayoutChanged(std::int32_t previous);
// Before the viewer draws: a layout the facts no longer allow (the edit at
// the essential level or without rows, the steps without a shot on screen)
// goes back to the picture.
void FallBackViewerLayoutIfNotAllowed();
