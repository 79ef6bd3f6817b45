/*
 * Holds the current viewer layout and passes changes through one path. An ask is judged by
 * DecideViewerLayoutAsk against the facts of the moment, SwitchTo stores the result, and
 * NoteViewerLayoutChanged adjusts playback, logs, broadcasts and requests a redraw. The deciding
 * functions take all they need as arguments, while the rest share g_viewer_layout, g_edit_holds
 * and the installed services. The new layout must be stored before it is announced, since the
 * announcement compares the stored value with the previous one.
 */
#include "ui/shell/viewer_layout.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "media/redraw.h"
#include "ui/shell/notifications.h"

namespace ViewLayout {

const char* IpcName(std::int32_t layout) {
  switch (layout) {
    case kContactSheet: return "contact-sheet";
    case kEdit: return "edit";
    case kSteps: return "steps";
    default: return "picture";
  }
}

const char* DisplayName(std::int32_t layout) {
  switch (layout) {
    case kContactSheet: return "Contact Sheet";
    case kEdit: return "Edit";
    case kSteps: return "Steps (beta)";
    default: return "Picture";
  }
}

std::string NameList() {
  std::string out;
  for (ViewerLayout l : kMenuOrder) {
    if (!out.empty()) out += ", ";
    out += IpcName(l);
  }
  return out;
}

bool ParseIpcName(const std::string& text, ViewerLayout& layout, std::string& error) {
  constexpr std::size_t kMaxBytes = 32;
  if (text.empty()) {
    error = "layout is empty; expected one of: " + NameList();
    return false;
  }
  // Checked before the lookup, so the error that quotes the text never repeats more than 32 bytes
  // of it. `layout` is written only on success.
  if (text.size() > kMaxBytes) {
    error = "layout is too long (" + std::to_string(text.size()) + " characters, at most " +
            std::to_string(kMaxBytes) + ")";
    return false;
  }
  for (ViewerLayout l : kMenuOrder) {
    if (text == IpcName(l)) {
      layout = l;
      return true;
    }
  }
  error = "unknown layout \"" + text + "\"; expected one of: " + NameList();
  return false;
}

}  // namespace ViewLayout

using namespace ViewLayout;

std::optional<std::string> ViewerLayoutRefusal(std::int32_t layout, const ViewerLayoutContext& ctx) {
  switch (layout) {
    case kPicture:
    case kContactSheet: return std::nullopt;
    case kEdit:
      // The level is told first: an empty playlist is not the reason there.
      if (!ctx.edit_offered) return std::string("a Complete layout: not in Essential");
      if (ctx.rows < 1) return std::string("the playlist is empty");
      return std::nullopt;
    case kSteps:
      if (ctx.rows < 1) return std::string("the playlist is empty");
      if (!ctx.current_row_valid) return std::string("no shot on screen");
      return std::nullopt;
    default: return std::string("not in this version of the player");
  }
}

ViewerLayoutAsk DecideViewerLayoutAsk(std::int32_t asked, bool toggle, std::int32_t current,
                                      const ViewerLayoutContext& ctx) {
  ViewerLayoutAsk out;
  // Comes before the refusal check, so asking for the layout on screen is never refused. Without
  // toggle it leaves switch_to at -1, meaning nothing to do.
  if (asked == current) {
    // Asking by hand for what is on screen goes back to the picture.
    if (toggle && current != kPicture) out.switch_to = kPicture;
    return out;
  }
  out.refusal = ViewerLayoutRefusal(asked, ctx);
  if (!out.refusal) out.switch_to = asked;
  return out;
}

// Example: loop mode 1 with continuous off is held as 1 and 0, and the edit runs with 2 and on.
// Leaving it untouched gives back 1 and off; a loop mode of 3 set during the edit stays 3.
void ApplyLayoutChangeToPlayback(std::int32_t previous, std::int32_t current, LayoutPlayback& p, EditHolds& holds) {
  if (previous == current) return;
  if (current == kEdit) {
    holds.loop_mode = p.loop_mode;
    holds.continuous = p.continuous ? 1 : 0;
    p.loop_mode = 2;
    p.continuous = true;
    p.looping = true;
    return;
  }
  if (previous == kEdit) {
    // What the user changed during the edit stays as they set it.
    if (p.loop_mode == 2 && holds.loop_mode >= 0) p.loop_mode = holds.loop_mode;
    // Continuous stays on only if it is on now and was on before the edit; turned off during the
    // edit, it stays off.
    if (holds.continuous >= 0) p.continuous = p.continuous && holds.continuous == 1;
    // Cleared so that a later leave cannot restore old values twice.
    holds.loop_mode = -1;
    holds.continuous = -1;
  }
  // Also reached by changes that do not involve the edit, where it only brings `looping` in line
  // with the loop mode.
  p.looping = p.loop_mode != 0;
}

std::string ViewChangedEventText(std::int32_t layout) {
  nlohmann::ordered_json j;
  j["event"] = "view-changed";
  j["layout"] = IpcName(layout);
  return j.dump();
}

std::int32_t g_viewer_layout = kPicture;
EditHolds g_edit_holds;

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
ViewerLayoutServices& Services() {
  static ViewerLayoutServices s;
  return s;
}

void SwitchTo(std::int32_t layout) {
  const std::int32_t before = g_viewer_layout;
  g_viewer_layout = layout;
  // Set before the announcement, so whoever reacts to the event already finds the contact sheet's
  // flag matching the layout.
  if (Services().set_contact_sheet_layout_view) Services().set_contact_sheet_layout_view(layout == kContactSheet);
  NoteViewerLayoutChanged(before);
}

}  // namespace

void InstallViewerLayoutServices(ViewerLayoutServices services) { Services() = std::move(services); }

const ViewerLayoutServices& ViewerLayoutServicesNow() { return Services(); }

ViewerLayoutContext ViewerLayoutContextNow() {
  if (Services().context_now) return Services().context_now();
  // The default of no rows means the edit and the steps are refused, while the picture and the
  // contact sheet stay available.
  ViewerLayoutContext ctx;
  ctx.edit_offered = true;
  return ctx;
}

std::optional<std::string> AskViewerLayout(std::int32_t layout, bool toggle) {
  const ViewerLayoutAsk ask = DecideViewerLayoutAsk(layout, toggle, g_viewer_layout, ViewerLayoutContextNow());
  if (ask.refusal) {
    LogMsg(std::string("[View] ") + IpcName(layout) + " refused: " + *ask.refusal);
    return ask.refusal;
  }
  if (ask.switch_to >= 0) SwitchTo(ask.switch_to);
  return std::nullopt;
}

void AskViewerLayoutByHand(std::int32_t layout) {
  const std::optional<std::string> refusal = AskViewerLayout(layout, true);
  if (refusal)
    AddLocalNotification(std::string(DisplayName(layout)) + ": " + *refusal, NotificationRoleColour("notify_info"));
}

void NoteViewerLayoutChanged(std::int32_t previous) {
  const std::int32_t current = g_viewer_layout;
  if (previous == current) return;
  const ViewerLayoutServices& s = Services();
  // Both services are needed; with either missing, playback and the held values stay as they are,
  // but the change is still announced.
  if (s.read_playback && s.write_playback) {
    LayoutPlayback p = s.read_playback();
    ApplyLayoutChangeToPlayback(previous, current, p, g_edit_holds);
    s.write_playback(p);
  }
  LogMsg(std::string("[View] ") + IpcName(previous) + " -> " + IpcName(current));
  if (s.broadcast_event) s.broadcast_event(ViewChangedEventText(current));
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

void FallBackViewerLayoutIfNotAllowed() {
  const std::int32_t current = g_viewer_layout;
  // The picture and the contact sheet have no conditions, so the facts are not fetched for them.
  if (current != kEdit && current != kSteps) return;
  const ViewerLayoutContext ctx = ViewerLayoutContextNow();
  const bool allowed = current == kEdit ? ctx.edit_offered && ctx.rows >= 1 : ctx.current_row_valid;
  if (allowed) return;
  g_viewer_layout = kPicture;
  if (Services().set_contact_sheet_layout_view) Services().set_contact_sheet_layout_view(false);
  // Passes on the layout just left, so falling back from the edit also gives back the held
  // playback settings.
  NoteViewerLayoutChanged(current);
}
