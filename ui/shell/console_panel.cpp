/*
 * Draws one console window with Dear ImGui and holds the actions behind it: clearing, selecting,
 * copying and entering a line. The model is shared, while the ConsoleViewState passed in holds one
 * window's filter, selection, counts and waiting question. DrawConsolePanel works from top to
 * bottom each frame: it syncs the counts, draws the pills and filter, collects the visible lines,
 * draws the log, then the question and the input line. Typed lines go through ConsoleEnter to
 * ConsoleSubmit and ConsoleApplyStep, and the question's buttons use the last two directly. Some
 * flags set during a frame, such as jump_to_end, take effect in the next one.
 */
#include "ui/shell/console_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The skin's colour roles the console uses, until the themed palette is
// wired in: text 7, muted 8, dim 9, accent 11, follow pill 12/13, command
// 19, error 42, warning 45, outline 6, hover 91.
ImU32 RoleColour(int role, float alpha = 1.0f) {
  ImVec4 c;
  switch (role) {
    case 6: c = ImVec4(0.35f, 0.36f, 0.40f, 1.0f); break;
    case 8: c = ImVec4(0.70f, 0.72f, 0.76f, 1.0f); break;
    case 9: c = ImVec4(0.52f, 0.54f, 0.58f, 1.0f); break;
    case 11: c = ImVec4(0.36f, 0.62f, 0.96f, 1.0f); break;
    case 12: c = ImVec4(0.20f, 0.40f, 0.75f, 1.0f); break;
    case 13: c = ImVec4(1.0f, 1.0f, 1.0f, 1.0f); break;
    case 19: c = ImVec4(0.55f, 0.80f, 0.55f, 1.0f); break;
    case 42: c = ImVec4(0.94f, 0.36f, 0.36f, 1.0f); break;
    case 45: c = ImVec4(0.96f, 0.72f, 0.28f, 1.0f); break;
    case 91: c = ImVec4(1.0f, 1.0f, 1.0f, 0.06f); break;
    default: c = ImVec4(0.92f, 0.93f, 0.95f, 1.0f); break;
  }
  // Multiplies the role's own alpha: hover (0.06) at 0.5 would give 0.03.
  c.w *= alpha;
  return ImGui::GetColorU32(c);
}

struct KindStyle {
  const char* tag;
  int tag_role;
  int text_role;
};

// A null tag leaves the tag column blank, so replies and notes read as a continuation of the line
// above.
KindStyle StyleOf(ConsoleKind k) {
  switch (k) {
    case ConsoleKind::Error: return {"ERR", 42, 7};
    case ConsoleKind::Warning: return {"WARN", 45, 7};
    case ConsoleKind::Info: return {"INFO", 11, 7};
    case ConsoleKind::Debug: return {"DBG", 9, 9};
    case ConsoleKind::Command: return {"CMD", 19, 7};
    case ConsoleKind::Reply: return {nullptr, 8, 8};
    case ConsoleKind::ReplyError: return {"ERR", 42, 7};
    case ConsoleKind::Note: return {nullptr, 8, 8};
    case ConsoleKind::InputError: return {"WARN", 45, 7};
  }
  return {nullptr, 7, 7};
}

float R(float x) { return std::round(x); }

ConsoleRect ItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

// A filter of blanks alone counts as none, and blanks around a word do not take part in the
// search.
bool ContainsNoCaseTrimmed(const std::string& text, const std::string& filter) {
  const std::string f = ConsoleTrim(filter);
  return f.empty() || ConsoleContainsNoCase(text, f);
}

// Escape in the filter box clears it; the console's history and completion
// on the command line.
int FilterCallback(ImGuiInputTextCallbackData* data) {
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) && data->BufTextLen > 0) {
    data->DeleteChars(0, data->BufTextLen);
  }
  return 0;
}

struct InputUser {
  ConsoleModel* model;
  ConsoleViewState* view;
};

// Uses the callback's own edit calls, which keep the text length and caret right and tell the
// widget that its buffer changed.
void ReplaceInput(ImGuiInputTextCallbackData* data, const std::string& text) {
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text.c_str(), text.c_str() + text.size());
}

int ConsoleInputCallback(ImGuiInputTextCallbackData* data) {
  auto* user = static_cast<InputUser*>(data->UserData);
  std::string text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory) {
    const bool up = data->EventKey == ImGuiKey_UpArrow;
    if (data->EventKey != ImGuiKey_UpArrow && data->EventKey != ImGuiKey_DownArrow) return 0;
    const int before = user->model->history.cursor;
    std::string next = text;
    ConsoleHistoryKey(*user->model, up, next);
    // Tests the cursor, not the return value of ConsoleHistoryKey, which is false when the
    // recalled line equals the typed text. The browsing position has moved even then, and the
    // replacement puts the caret at the end.
    if (user->model->history.cursor != before && next.size() < kConsoleInputBytes) ReplaceInput(data, next);
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion) {
    if (ConsoleComplete(*user->model, text, user->view->jump_to_end)) ReplaceInput(data, text);
  }
  return 0;
}

}  // namespace

// Clearing, the kind pills and the filter must all let a line through. Drawing and copying both
// ask this function, so the copied text matches what the window lists.
bool ConsoleLineVisible(const ConsoleViewState& view, const ConsoleLine& line) {
  return line.id >= view.cleared_before && view.shown[ConsoleKindGroup(line.kind)] &&
         ContainsNoCaseTrimmed(line.text, view.filter);
}

std::string ConsoleCopyText(const ConsoleBuffer& buffer, const ConsoleViewState& view) {
  const bool selection = view.sel_first != 0;
  std::string out;
  for (const ConsoleLine& line : buffer.lines) {
    if (!ConsoleLineVisible(view, line)) continue;
    if (selection && (line.id < view.sel_first || line.id > view.sel_last)) continue;
    out += line.text;
    out += '\n';
  }
  return out;
}

// Hides lines by id and leaves the buffer alone, since other windows show the same one. With
// next_id at 41, lines up to 40 vanish here and 41 will be the first shown. counted_from must move
// before Recount, which then finds nothing to count.
void ConsoleClearView(const ConsoleBuffer& buffer, ConsoleViewState& view) {
  view.cleared_before = buffer.next_id;
  view.sel_anchor = view.sel_first = view.sel_last = 0;
  view.counter.counted_from = buffer.next_id;
  view.counter.Recount();
}

// A Shift click moves the range but not the anchor: click 10, Shift+click 14 selects 10 to 14, and
// Shift+click 7 after that selects 7 to 10.
void ConsoleClickLine(ConsoleViewState& view, std::uint64_t id, bool shift) {
  if (shift && view.sel_anchor != 0) {
    view.sel_first = std::min(view.sel_anchor, id);
    view.sel_last = std::max(view.sel_anchor, id);
  } else {
    view.sel_anchor = view.sel_first = view.sel_last = id;
  }
}

ConsoleStep ConsoleEnter(ConsoleModel& model, ConsoleViewState& view, const ConsoleHooks& hooks,
                         const std::string& text) {
  ConsoleStep step;
  const std::string trimmed = ConsoleTrim(text);
  // A blank line normally does nothing, but while a question waits it must get through, because it
  // counts as a cancel.
  if (!trimmed.empty() || view.prompt.pending) {
    // Secrets never reach the echo or the history.
    const std::string masked = ConsoleMaskSecrets(trimmed);
    model.buffer.Append(ConsoleKind::Command, "> " + masked);
    // An answer is not a command, so it stays out of the history; only the browsing position is
    // reset, as Add would have done.
    if (view.prompt.pending) {
      model.history.cursor = -1;
    } else {
      model.history.Add(masked);
      if (hooks.history_changed) hooks.history_changed();
    }
    // Gets the text as typed: the masked copy would send "***" in place of the real values. The
    // echo is appended earlier so that it stands above any message from the step.
    step = ConsoleSubmit(view.prompt, text);
    ConsoleApplyStep(model, hooks, step);
    view.jump_to_end = true;
  }
  // Enter ends editing of the input field, so the focus is asked for again to let the user keep
  // typing.
  view.focus_input = true;
  return step;
}

bool DrawConsoleFollowPill(std::uint64_t count, float scale) {
  const float font_size = ImGui::GetFontSize() * 0.6875f;
  const std::string label = "Follow (" + std::to_string(count) + " new)";
  ImFont* font = ImGui::GetFont();
  const ImVec2 ts = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, label.c_str());
  float h, w;
  // A scale of 0 or less selects the unscaled size, with 10 on both sides of the text.
  if (scale <= 0.0f) {
    h = 24.0f;
    w = R(20.0f + ts.x);
  } else {
    h = R(24.0f * scale);
    w = R(2.0f * R(10.0f * scale) + ts.x);
  }
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, R((avail - w) / 2.0f)));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Only the part from "###" on makes the button's id. Without it, a count that changes between
  // press and release would make a new button and lose the click.
  const bool clicked = ImGui::InvisibleButton((label + "###follow").c_str(), ImVec2(w, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), RoleColour(12), h * 0.5f);
  dl->AddText(font, font_size, ImVec2(R(p.x + (w - ts.x) / 2.0f), R(p.y + (h - ts.y) / 2.0f)), RoleColour(13),
              label.c_str());
  return clicked;
}

// Must run inside an open ImGui window. It changes the view as it draws, and may append lines to
// the model through the buttons and the input line.
void DrawConsolePanel(ConsoleModel& model, ConsoleViewState& view, const ConsoleHooks& hooks) {
  const float s = hooks.scale > 0.0f ? hooks.scale : 1.0f;
  const float F = ImGui::GetFontSize();
  ImFont* line_font = hooks.font ? static_cast<ImFont*>(hooks.font) : ImGui::GetFont();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Comes first because the pills below show these counts. They ignore the text filter and the
  // pills' own state, so a hidden group still shows how many lines it has.
  view.counter.Sync(model.buffer);

  // Top row: kind pills, filter, Copy and Clear.
  const float gap_h = std::max(0.0f, R(10.0f * s) - style.ItemSpacing.y);
  // ImGui adds ItemSpacing.y after the item, so the filler is that much smaller: at scale 1 with a
  // spacing of 4, 6 + 4 gives the wanted 10.
  ImGui::Dummy(ImVec2(0.0f, gap_h));
  const float right_edge = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  const float pill_font = F * 0.6875f;
  const float pill_h = R(28.0f * s);
  bool first = true;
  // Wraps the row in narrow windows: it moves beside the last item, then starts a new line if the
  // next item would pass the right edge. The first item has nothing to stand beside, so it is left
  // in place.
  const auto same_line_if_fits = [&](float width) {
    if (first) {
      first = false;
      return;
    }
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + width > right_edge) ImGui::NewLine();
  };
  for (int g = 0; g < 5; ++g) {
    const char* label = ConsoleGroupLabel(g);
    const std::string count = std::to_string(view.counter.counts[g]);
    const ImVec2 ls = ImGui::GetFont()->CalcTextSizeA(pill_font, FLT_MAX, 0.0f, label);
    const ImVec2 cs = line_font->CalcTextSizeA(pill_font, FLT_MAX, 0.0f, count.c_str());
    // At scale 1, a label 30 wide and a count 12 wide give 30 + 5 + 12 + 16 = 63.
    const float w = R(ls.x + R(5.0f * s) + cs.x + 2.0f * R(8.0f * s));
    same_line_if_fits(w);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Toggled before drawing, so the pill shows its new state, and the lines collected below
    // follow it, in the same frame.
    if (ImGui::InvisibleButton(label, ImVec2(w, pill_h))) view.shown[g] = !view.shown[g];
    const bool hovered = ImGui::IsItemHovered();
    view.pill_rects[g] = ItemRect();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + w, p.y + pill_h);
    const float round = pill_h * 0.5f;
    const float thick = std::max(1.0f, R(s));
    int label_role = 7;
    if (view.shown[g]) {
      dl->AddRectFilled(p, q, RoleColour(11, 0.14f), round);
      dl->AddRect(p, q, RoleColour(11), round, 0, thick);
    } else {
      if (hovered) dl->AddRectFilled(p, q, RoleColour(91), round);
      dl->AddRect(p, q, RoleColour(6), round, 0, thick);
      label_role = 9;
    }
    const float lx = R(p.x + R(8.0f * s));
    dl->AddText(ImGui::GetFont(), pill_font, ImVec2(lx, R(p.y + (pill_h - ls.y) / 2.0f)), RoleColour(label_role),
                label);
    dl->AddText(line_font, pill_font, ImVec2(R(lx + ls.x + R(5.0f * s)), R(p.y + (pill_h - cs.y) / 2.0f)),
                RoleColour(label_role, 0.7f), count.c_str());
  }
  // Makes the filter and the buttons as high as the pills: with a font of 16 and pills of 28, a
  // padding of 6 gives 16 + 12 = 28. `style` refers to the live style, so button_w reads the
  // pushed padding too. The matching pop follows the Clear button.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(style.FramePadding.x, std::max(0.0f, std::floor((pill_h - F) / 2.0f))));
  const float filter_w = R(F * 10.0f);
  same_line_if_fits(filter_w);
  ImGui::SetNextItemWidth(filter_w);
  const ImVec2 filter_at = ImGui::GetCursorScreenPos();
  if (ImGui::InputTextWithHint("##filter", "Filter", view.filter_buf, sizeof view.filter_buf,
                               ImGuiInputTextFlags_CallbackAlways, &FilterCallback)) {
    view.filter = view.filter_buf;
  }
  // Lets the clear button, drawn on top of the box's right end, take the mouse there.
  ImGui::SetItemAllowOverlap();
  view.filter_rect = ItemRect();
  if (view.filter_buf[0] != '\0') {
    const float box_h = view.filter_rect.y1 - view.filter_rect.y0;
    // The cross is laid over the box, so the cursor is put back afterwards to keep the row's
    // layout as it was.
    const ImVec2 back = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(filter_at.x + filter_w - box_h, filter_at.y));
    if (ImGui::InvisibleButton("##filter_clear", ImVec2(box_h, box_h))) {
      view.filter_buf[0] = '\0';
      view.filter.clear();
    }
    const ImVec2 c(filter_at.x + filter_w - box_h * 0.5f, filter_at.y + box_h * 0.5f);
    const float r = box_h * 0.18f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddLine(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), RoleColour(9), 1.5f);
    dl->AddLine(ImVec2(c.x - r, c.y + r), ImVec2(c.x + r, c.y - r), RoleColour(9), 1.5f);
    ImGui::SetCursorScreenPos(back);
  }
  const auto button_w = [&](const char* t) { return ImGui::CalcTextSize(t).x + 2.0f * style.FramePadding.x; };
  // Both the button and Ctrl+C set this flag, and the copy is made once, after the log is drawn.
  bool copy = false;
  same_line_if_fits(button_w("Copy"));
  if (ImGui::Button("Copy")) copy = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("The lines selected (click, Shift+Click), or every line shown");
  same_line_if_fits(button_w("Clear"));
  if (ImGui::Button("Clear")) ConsoleClearView(model.buffer, view);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Hides the lines shown in this window; the log file keeps them");
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0.0f, gap_h));

  // The visible lines.
  std::vector<const ConsoleLine*> visible;
  // Holds pointers into the buffer's deque. Nothing may append until their last use, the count of
  // fresh lines, because an append to a full buffer drops the front line.
  visible.reserve(model.buffer.lines.size());
  for (const ConsoleLine& line : model.buffer.lines)
    if (ConsoleLineVisible(view, line)) visible.push_back(&line);
  view.shown_count = visible.size();

  // Height kept free under the log: at scale 1 with a spacing of 4, 20 + 30 + 4 = 54, plus 32
  // while the follow pill shows, plus one row for a question. `follow` still has the last frame's
  // value here.
  float room = 2.0f * R(10.0f * s) + R(30.0f * s) + style.ItemSpacing.y;
  if (!view.follow) room += R(24.0f * s) + 2.0f * R(4.0f * s);
  if (view.prompt.pending) room += ImGui::GetFrameHeightWithSpacing();
  // At least 1, because ImGui reads a child height of 0 or less as filling the remaining space.
  const float log_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - room);
  ImGui::BeginChild("##log", ImVec2(0.0f, log_h), true, ImGuiWindowFlags_HorizontalScrollbar);
  // Without spacing the rows lie exactly line_h apart, as the clipper assumes when it works out
  // which rows to draw.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
  const float text_size = F * 0.75f;
  const float line_h = line_font->CalcTextSizeA(text_size, FLT_MAX, 0.0f, "Ag").y + 2.0f * R(3.0f * s);
  const float pad = R(6.0f * s);
  ImGui::Dummy(ImVec2(0.0f, pad));
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(visible.size()), line_h);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ConsoleLine& line = *visible[static_cast<std::size_t>(i)];
      const KindStyle st = StyleOf(line.kind);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float x = at.x;
      // Columns are measured from the child's edge, so its padding is taken off first. At scale 1
      // the time starts at 12, the tag at 92 and the text at 162.
      const float time_x = x - style.WindowPadding.x + R(12.0f * s);
      const float tag_x = time_x + R(70.0f * s) + R(10.0f * s);
      const float text_x = tag_x + R(60.0f * s) + R(10.0f * s);
      const float text_w = line_font->CalcTextSizeA(text_size, FLT_MAX, 0.0f, line.text.c_str()).x;
      // A row fills the window at least; a longer text widens it, which gives the log its
      // horizontal scroll range.
      const float width = std::max(ImGui::GetContentRegionAvail().x, text_x - x + text_w + R(12.0f * s));
      // All rows share the label "##line", so the line's id tells them apart. Unlike the row
      // number, it stays with the line when older ones drop out.
      ImGui::PushID(static_cast<int>(line.id & 0x7fffffff));
      const bool selected = view.sel_first != 0 && line.id >= view.sel_first && line.id <= view.sel_last;
      if (ImGui::Selectable("##line", selected, 0, ImVec2(width, line_h)))
        ConsoleClickLine(view, line.id, ImGui::GetIO().KeyShift);
      ImGui::PopID();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const float ty = at.y + R(3.0f * s);
      bool show_time = true;
      // The row above means the one above in the visible list. A reply that arrives in the same
      // second as its command shows no time of its own.
      if ((line.kind == ConsoleKind::Reply || line.kind == ConsoleKind::Note) && i > 0 &&
          visible[static_cast<std::size_t>(i - 1)]->time == line.time)
        show_time = false;
      if (show_time) dl->AddText(line_font, text_size, ImVec2(time_x, ty), RoleColour(9), line.time.c_str());
      if (st.tag) dl->AddText(line_font, text_size, ImVec2(tag_x, ty), RoleColour(st.tag_role), st.tag);
      dl->AddText(line_font, text_size, ImVec2(text_x, ty), RoleColour(st.text_role), line.text.c_str());
    }
  }
  ImGui::Dummy(ImVec2(0.0f, pad));
  ImGui::PopStyleVar();

  // Following the newest line.
  std::uint64_t fresh = 0;
  // Ids rise through the list, so counting from the end can stop at the first line already seen.
  // Lines hidden by the filter are not counted as new.
  for (auto it = visible.rbegin(); it != visible.rend() && (*it)->id > view.last_seen; ++it) ++fresh;
  const float max_y = ImGui::GetScrollMaxY();
  // Within half a row of the bottom counts as being there: with rows of 20 and a maximum of 400, a
  // scroll of 390 follows and 389 does not. ImGui set the maximum from the previous frame's
  // content, so lines added since then do not look like scrolling up.
  if (view.jump_to_end || max_y <= 0.0f || ImGui::GetScrollY() >= max_y - line_h * 0.5f) {
    view.follow = true;
    view.new_lines = 0;
    ImGui::SetScrollHereY(1.0f);
  } else {
    view.new_lines += fresh;
    view.follow = false;
  }
  view.jump_to_end = false;
  // Covers hidden lines as well, so changing the filter later does not report old lines as new.
  // Must come after the count above.
  view.last_seen = model.buffer.next_id - 1;
  const ImGuiIO& io = ImGui::GetIO();
  // Tested before EndChild, while the log is still the current window; Ctrl+C therefore copies
  // lines only when the log has the focus.
  if (ImGui::IsWindowFocused() && io.KeyCtrl && !io.KeyShift && !io.KeyAlt &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false))
    copy = true;
  ImGui::EndChild();
  if (copy && hooks.copy) hooks.copy(ConsoleCopyText(model.buffer, view));

  if (!view.follow) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - style.ItemSpacing.y + R(4.0f * s));
    // The log is already drawn, so the jump happens in the next frame.
    if (DrawConsoleFollowPill(view.new_lines, s)) view.jump_to_end = true;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - style.ItemSpacing.y + R(4.0f * s));
  }

  if (view.prompt.pending) {
    ImGui::PushStyleColor(ImGuiCol_Text, RoleColour(45));
    ImGui::Text("Send %s?", view.prompt.command.c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine();
    // The buttons echo and submit "y" or "n", so they take the same path as a typed answer.
    // ConsoleSubmit clears the prompt, which removes this row from the next frame on.
    if (ImGui::Button("Send")) {
      model.buffer.Append(ConsoleKind::Command, "> y");
      ConsoleApplyStep(model, hooks, ConsoleSubmit(view.prompt, "y"));
      view.focus_input = view.jump_to_end = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
      model.buffer.Append(ConsoleKind::Command, "> n");
      ConsoleApplyStep(model, hooks, ConsoleSubmit(view.prompt, "n"));
      view.focus_input = view.jump_to_end = true;
    }
  }

  // The command line.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + R(10.0f * s) - style.ItemSpacing.y);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(style.FramePadding.x, std::max(0.0f, std::floor((R(30.0f * s) - F) / 2.0f))));
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, RoleColour(11));
  ImGui::TextUnformatted(">");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Applies to the next widget, so it must stand directly before the input field. The flag is
  // cleared so that focus is not taken again in each frame.
  if (view.focus_input) {
    ImGui::SetKeyboardFocusHere();
    view.focus_input = false;
  }
  // The callback receives a pointer to this local, which is enough because it runs inside the
  // InputTextWithHint call.
  InputUser user{&model, &view};
  const bool entered = ImGui::InputTextWithHint(
      "##input", "status \xC2\xB7 Tab completes \xC2\xB7 \xE2\x86\x91 history", view.input_buf.data(),
      view.input_buf.size(),
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
          ImGuiInputTextFlags_CallbackHistory,
      &ConsoleInputCallback, &user);
  // Refers to the last item drawn, so it must be read before anything else is submitted.
  const bool input_active = ImGui::IsItemActive();
  ImGui::PopStyleVar();
  if (entered) {
    // Copied before the buffer is wiped, since ConsoleEnter needs the text as typed.
    const std::string text(view.input_buf.data());
    std::fill(view.input_buf.begin(), view.input_buf.end(), '\0');
    ConsoleEnter(model, view, hooks, text);
  }
  // Handles the toggle key while the input field has the keyboard. The modifiers must match
  // exactly, so Ctrl with the key does nothing if the shortcut is the bare key, and a toggle_key
  // of 0 turns this off. The window is not closed here; close_requested leaves that to the caller.
  if (input_active && hooks.toggle_key > 0 && ImGui::IsKeyPressed(hooks.toggle_key, false) &&
      io.KeyCtrl == hooks.toggle_ctrl && io.KeyShift == hooks.toggle_shift && io.KeyAlt == hooks.toggle_alt &&
      !io.KeySuper)
    view.close_requested = true;
}
