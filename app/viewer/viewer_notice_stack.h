// The stack of notice cards in the viewer's top-right corner: which notices
// were seen already, where the stack goes so that it keeps clear of what is
// drawn over the picture, the pill that stands for it when it does not fit
// or the user collapsed it, and the drawing of header, pill and cards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/viewer/viewer_notices.h"

// Kept across frames.
struct NoticeStackState {
  bool collapsed = false;  // the user collapsed the stack
  bool expanded = false;   // the user opened it from the pill
  bool attention = false;  // a notice arrived while the stack was not shown
  std::vector<std::string> keys;  // the notices seen in the previous frame
};
extern NoticeStackState g_viewer_notice_stack;

struct NoticeStackPlan {
  bool has_notices = false;
  bool collapsed = false, auto_collapsed = false, clipped = false, overflow = false;
  float width = 0.0f, height = 0.0f;
  ScreenRect stack, header, count, collapse, pill;
  std::vector<NoticeCardPlan> cards;
};

// What one frame of the stack gave.
struct NoticeStackFrame {
  std::int32_t action = kNoticeActionNone;  // the button clicked, for the caller to apply
  bool collapse_clicked = false, pill_clicked = false, any_new = false;
  NoticeStackPlan plan;
};

// "precision:" + text; the kind part is empty for an unknown kind.
std::string ViewerNoticeKey(const ViewerNotice& notice);

// Remembers this frame's notices; true when one was not there last frame.
// Clears `expanded` and `attention` when there are none; a new one reopens a
// collapsed stack and asks for attention.
bool NoteSeenNotices(NoticeStackState& state, const std::vector<ViewerNotice>& notices);

// Lays the header and the cards out below `top`, right-aligned at `right`,
// `width` wide; returns the stack's height.
float LayOutNoticeCards(NoticeStackPlan& plan, const std::vector<ViewerNotice>& notices, float right, float top,
                        float width, float scale, const ViewerNoticeMeasure& measure);

// Where the stack or its pill goes this frame.
NoticeStackPlan PlanNoticeStack(const NoticeStackState& state, const ViewerNoticesModel& model,
                                const ViewerNoticeMeasure& measure);

// The whole frame: the seen notices, the plan, the windows and their
// clicks. Inside the viewer window, on the UI thread.
NoticeStackFrame DrawViewerNotices(NoticeStackState& state, const ViewerNoticesModel& model);

// The facts of a frame in the form the automation status reports.
NoticeStackFacts NoticeStackFactsOf(const NoticeStackFrame& frame, const NoticeStackState& state,
                                    bool was_collapsed, const ViewerNoticesModel& model);

// Has the viewer draw its notices as this card stack.
void InstallViewerNoticeCards();
