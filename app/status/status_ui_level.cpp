/*
 * Reports the interface level and what it lets the user see. UiLevelUiStatusJson collects the live
 * globals into a local state and a flag array, UiLevelUiStatus builds the block from those inputs
 * alone, and two finished parts are appended at the end. Drawn items are trusted only when
 * recorded in the current or previous frame; otherwise they are null.
 */
#include "app/status/status_ui_level.h"

#include "app/essential/contact_sheet.h"
#include "app/essential/earlier_full_picture.h"
#include "app/shell/finish_review_wiring.h"

#include <imgui.h>

#include "ui/shell/console_window.h"
#include "ui/shell/main_menus.h"
#include "ui/shell/interface_level.h"

using nlohmann::json;

// The order is a contract: the flags array and opened_at_essential are indexed by the same
// positions, with the contact sheet at 1 and the console at 2.
const std::array<const char*, 5> kEssentialWindowKeys = {"review-session", "contact-sheet", "console",
                                                          "session-review", "chat"};

namespace {

json Rect(const EssentialRect& r) {
  if (!r.drawn) return nullptr;
  return json::array({static_cast<double>(r.x0), static_cast<double>(r.y0), static_cast<double>(r.x1),
                      static_cast<double>(r.y1)});
}

// Drawn in the last frame or the one before it.
bool Fresh(int drawn_at, int frame) { return drawn_at >= 0 && drawn_at >= frame - 1; }

}  // namespace

json UiLevelUiStatus(const UiLevelState& level, const EssentialLastFrame& last, const std::array<bool, 5>& flags,
                     int frame) {
  const bool essential = level.level == 0;
  json b = json::object();
  b["question_pending"] = level.question_pending;
  b["question"] = nullptr;
  // Freshness alone is not enough, because a recent record can also say that the question was not
  // shown.
  if (Fresh(last.question.frame, frame) && last.question.shown) {
    const auto& q = last.question;
    b["question"] = {{"review", Rect(q.review)},
                     {"all_tools", Rect(q.all_tools)},
                     {"name", Rect(q.name)},
                     {"email", Rect(q.email)},
                     {"skip", Rect(q.skip)}};
  }
  b["switch"] = nullptr;
  if (Fresh(last.level_switch.frame, frame)) {
    const auto& s = last.level_switch;
    b["switch"] = {{"essential", Rect(s.essential)}, {"complete", Rect(s.complete)}, {"whole", Rect(s.whole)}};
  }
  b["changes"] = level.changes;
  b["before_after"] = level.before_after;
  // "before_after" repeats the stored setting, while this one is true only when the level lets it
  // take effect.
  b["before_after_applies"] = essential && level.before_after;
  b["auto_decoding"] = essential;
  json windows = json::object();
  for (std::size_t i = 0; i < kEssentialWindowKeys.size(); ++i) {
    // At the Essential level a window must also have been opened there. A console with its flag on
    // but not opened at that level gives flag true, shown false; at the other level the flag
    // decides alone.
    const bool shown = flags[i] && (!essential || level.opened_at_essential[i]);
    windows[kEssentialWindowKeys[i]] = {{"flag", flags[i]}, {"shown", shown}};
  }
  b["windows"] = std::move(windows);
  if (!essential) {
    b["essential"] = nullptr;
    return b;
  }
  // These names pair with last.views by index, so both have to keep the same order.
  static const char* const kViews[6] = {"shots", "toolbar", "context_line", "transport", "status_row", "inspector"};
  json views = json::object();
  for (std::size_t i = 0; i < 6; ++i) {
    const EssentialLastFrame::View& v = last.views[i];
    views[kViews[i]] = Fresh(v.frame, frame) && !v.described.is_null() ? v.described : json(nullptr);
  }
  b["essential"] = std::move(views);
  return b;
}

json UiLevelUiStatusJson() {
  // A copy, so the adjustments below stay out of the shared state.
  UiLevelState level = g_ui_level_state;
  // The live level overrides the copied one and is folded to two values: 0 or below is Essential,
  // anything above becomes 1.
  level.level = g_ui_level.load() <= 0 ? 0 : 1;
  // These two entries are tracked in variables of their own, so they are put into the copy before
  // the "shown" values are worked out.
  level.opened_at_essential[2] = g_console_opened_at_essential;
  level.opened_at_essential[1] = g_ui_level_book.opened_contact_sheet;
  // The other shell windows (session top bar, session review, chat) are not
  // part of this build: their flags stay off.
  const std::array<bool, 5> flags = {false, g_show_contact_sheet, g_show_console, false, false};
  json b = UiLevelUiStatus(level, g_essential_last, flags, ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
  b["finish_review"] = FinishReviewStatusJson();
  b["earlier_full_picture"] = EarlierFullPictureStatusJson();
  return b;
}
