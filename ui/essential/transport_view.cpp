/*
 * Lays out and draws the playback controls from top to bottom: a button row with counter, a ruler,
 * a cache line with marks, and a strip for seeking and for the in and out points. One call per
 * frame turns the model into an output struct of clicks, requested frames and rectangles; applying
 * them is left to the caller. The one value written through the model is `*bracket_drag`, which
 * must outlive the frame because it remembers which point is being dragged. The row heights come
 * from a shared layout, and the planning and frame arithmetic sit in pure functions. The record
 * function turns the finished output into JSON.
 */
#include "ui/essential/transport_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <imgui.h>

#include "ui/essential/essential_widgets.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/transport_glyphs.h"
#include "ui/timeline/ruler_parts.h"
#include "ui/timeline/timeline_sizes.h"

// The order is the button index used throughout: widths, planned positions, icons, tooltips,
// clicks and rectangles all share it. The drawing code also tests fixed indices (0 and 8 for the
// text buttons, 4 for play, 9 for loop, 10 for volume), so inserting a key means shifting those
// too.
const std::array<const char*, kEssentialTransportButtons> kEssentialTransportKeys = {
    "in", "prev_shot", "first", "prev", "play", "next", "last", "next_shot", "out", "loop", "volume"};

namespace {

// The three tables are indexed by loop mode and must stay in the same order; access goes through
// ModeIndex, which bounds the index.
const char* const kLoopLabels[4] = {"Off", "Shot", "Playlist", "Ping-Pong"};
const char* const kLoopWords[4] = {"Loop Off", "Single Video Loop", "Playlist Loop", "Ping-Pong Loop"};
const char* const kLoopItems[4] = {"Loop Off", "Loop Single Video", "Loop Playlist", "Loop Ping-Pong"};
// The icons of the buttons 1 to 7 (0 and 8 are text buttons).
const int kIcons[kEssentialTransportButtons] = {0, 4, 100, 6, 7, 8, 101, 9, 0, 16, 14};

// Unknown modes count as Off, so -1 and 7 both give 0 and the tables are never read out of range.
int ModeIndex(int mode) { return mode >= 0 && mode <= 3 ? mode : 0; }

// Also sets `drawn`, which tells a rectangle placed this frame from one left at its default.
void SetRect(SessionUiRect& r, ImVec2 a, ImVec2 b) {
  r.x0 = a.x;
  r.y0 = a.y;
  r.x1 = b.x;
  r.y1 = b.y;
  r.drawn = true;
}

}  // namespace

const char* EssentialLoopLabel(int mode) { return kLoopLabels[ModeIndex(mode)]; }
const char* EssentialLoopWord(int mode) { return kLoopWords[ModeIndex(mode)]; }
const char* EssentialLoopMenuItem(int mode) { return kLoopItems[ModeIndex(mode)]; }
// Wraps from 3 back to 0. An unknown mode is treated as Off first, so it moves on to 1.
int NextEssentialLoopMode(int mode) { return (ModeIndex(mode) + 1) % 4; }

// Clamps before ordering, so both results lie in 0 to frames - 1. A negative `out` means the last
// frame, not the first. With 100 frames, (-5, 250) gives (0, 99), (80, 20) gives (20, 80), and
// (150, 20) becomes (99, 20) and then (20, 99). Without frames there is no range to clamp to, and
// the pair comes back unchanged.
EssentialInOut NormaliseEssentialInOut(std::int64_t in, std::int64_t out, std::int64_t frames) {
  if (frames <= 0) return {in, out};
  const std::int64_t last = frames - 1;
  if (in < 0) in = 0;
  if (in > last) in = last;
  if (out < 0 || out > last) out = last;
  if (out < in) std::swap(in, out);
  return {in, out};
}

// The left edge is frame 0 and the right edge frame `frames - 1`, the inverse of `x_of` in the
// drawing function. With width 500 and 101 frames, 250 pixels in gives 0.5 * 100 = 50. The clamp
// holds a drag that leaves the strip at its first or last frame, and the early return keeps the
// clamp's upper bound from falling below zero.
std::int32_t EssentialStripSeekFrame(float mouse_x, float left, float width, std::int64_t frames) {
  if (frames <= 0 || width <= 0) return 0;
  const double f = std::round((mouse_x - left) / width * static_cast<double>(frames - 1));
  return static_cast<std::int32_t>(std::clamp<double>(f, 0.0, static_cast<double>(frames - 1)));
}

std::string EssentialResolutionTooltip(std::int64_t proxy_idx, int slow_decode_tier) {
  static const char* const kWords[5] = {"Full Res (1/1)", "Half Res (1/2)", "Quarter Res (1/4)", "Eighth Res (1/8)",
                                        "Smart RAM-Fit"};
  // Index 4 and every index outside the table give the same words.
  const char* word = proxy_idx >= 0 && proxy_idx <= 4 ? kWords[proxy_idx] : "Smart RAM-Fit";
  return std::string("Auto: Essential chooses the resolution the clips decode at (Smart RAM-Fit).\n"
                     "Your Complete setting is kept and comes back in Complete:\n  this clip: ") +
         word + "\nWhen decoding is too slow (yours, in Essential too): " +
         (slow_decode_tier == 0 ? "lower the tier" : "Off");
}

// Adds up widths and gaps first, then places the whole row, so centring and clamping move it as
// one block and never change the spacing.
EssentialButtonRowPlan PlanEssentialButtonRow(const std::array<float, kEssentialTransportButtons>& w, float centre_x,
                                              float left, float right, float scale) {
  const auto px = [scale](float n) { return EssentialPx(n, scale); };
  // Gaps after each button: In, the seven icons, Out, loop, volume.
  std::array<float, kEssentialTransportButtons> gap_after{};
  gap_after[0] = px(8);
  for (int i = 1; i <= 6; ++i) gap_after[i] = px(2);
  // The icon gap plus a wider one sets Out apart from the seven icons; the gap after Out is wider
  // still, to part the loop and volume buttons from the rest.
  gap_after[7] = px(2) + px(8);
  gap_after[8] = 2 * px(8);
  gap_after[9] = px(2);
  gap_after[10] = 0;
  EssentialButtonRowPlan p;
  for (int i = 0; i < kEssentialTransportButtons; ++i) p.width += w[i] + gap_after[i];
  // A centre of 0 or less means left aligned. With width 400 and centre 500 the row starts at 300;
  // a right limit of 650 pulls it to 250. The left limit is applied last, so a row too wide for
  // the space starts at `left` and runs past `right`.
  float x = centre_x > 0 ? centre_x - p.width * 0.5f : left;
  if (x + p.width > right) x = right - p.width;
  if (x < left) x = left;
  // Rounded after the clamps, so the row starts on a whole pixel whichever of them applied.
  x = std::round(x);
  for (int i = 0; i < kEssentialTransportButtons; ++i) {
    p.x[i] = x;
    x += w[i] + gap_after[i];
  }
  return p;
}

// Expects to be called inside an ImGui window with the cursor at the top left of the area. It
// reads the available size from there, and leaves the cursor where the status row begins.
EssentialTransportOutput DrawEssentialTransport(const EssentialTransportModel& m) {
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const auto px = [s](float n) { return EssentialPx(n, s); };
  EssentialTransportOutput out;
  ImGui::PushID("##essential_transport");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const bool has_frames = m.frame_count > 0;
  // Without frames the layout is asked for as if thumbnails were off, whatever the model says.
  const EssentialTimelineLayout L = EssentialTimelineLayoutFor(has_frames && m.show_thumbnails, avail.y, s);
  out.strip_fitted = L.fitted;
  const float strip_l = origin.x + px(12), strip_r = origin.x + avail.x - px(12);
  // At least one pixel, because ImGui asserts on an invisible button of zero size.
  const float strip_w = std::max(1.0f, strip_r - strip_l);
  ImFont* label_font = m.label_font ? m.label_font : ImGui::GetFont();
  const float label_size = ImGui::GetFontSize() * 0.9f;

  // Counter text at the right end of the row.
  const std::string counter = m.number_text + " / " + m.last_number_text + "   " + m.timecode_text;
  const ImVec2 counter_sz = ImGui::CalcTextSize(counter.c_str());

  // Button widths.
  std::array<float, kEssentialTransportButtons> widths{};
  const float bh = L.row1_h;
  const float in_w = label_font->CalcTextSizeA(label_size, FLT_MAX, 0, "In").x + 2 * px(10);
  const float out_w = label_font->CalcTextSizeA(label_size, FLT_MAX, 0, "Out").x + 2 * px(10);
  // Sized for the longest label, so switching the loop mode does not change the button's width and
  // shift its neighbours.
  float widest = 0;
  for (const char* l : kLoopLabels) widest = std::max(widest, ImGui::CalcTextSize(l).x);
  const float loop_w = widest + px(14) + px(6) + 2 * px(10);
  for (int i = 0; i < kEssentialTransportButtons; ++i) widths[i] = bh;
  widths[0] = std::round(in_w);
  widths[8] = std::round(out_w);
  widths[9] = std::round(loop_w);
  // The reserve narrows only the space for the buttons; the counter itself stays at the right
  // edge. A negative reserve counts as none.
  const float row_right = origin.x + avail.x - std::max(0.0f, m.right_reserve) - counter_sz.x - px(12);
  const EssentialButtonRowPlan plan = PlanEssentialButtonRow(widths, m.centre_x, origin.x + px(12), row_right, s);
  SetRect(out.row, ImVec2(plan.x[0], origin.y), ImVec2(plan.x[0] + plan.width, origin.y + bh));

  if (!has_frames) ImGui::BeginDisabled();
  for (int i = 0; i < kEssentialTransportButtons; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(plan.x[i], origin.y + L.row1_top));
    ImGui::PushID(i);
    bool clicked = false;
    if (i == 0 || i == 8) {
      clicked = EssentialViewDetail::FlatButton(i == 0 ? "##in" : "##out", i == 0 ? "In" : "Out", ImVec2(widths[i], bh),
                                                ThemeU32(ThemeRole::field_bg), ThemeU32(ThemeRole::text),
                                                ThemeU32(ThemeRole::field_border), px(6), has_frames);
    } else if (i == 9) {
      const SkinIconDrawer icon = [s](ImDrawList* d, ImVec2 a, ImVec2 b, ImU32 c) {
        DrawTransportIconIn(d, 16, a, b, c, std::max(1.0f, 1.5f * s), true, 0);
      };
      clicked = SkinTextButton("##loop", EssentialLoopLabel(m.loop_mode), ImVec2(widths[i], bh), m.loop_mode != 0, s,
                               icon, px(14), nullptr, 0, has_frames);
      // Asks about the last item, so it has to come straight after the button. The popup opens
      // inside this button's ID scope, and BeginPopup below must stay in the same scope to find
      // it.
      if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##loop_menu");
    } else {
      const char* ids[kEssentialTransportButtons] = {"", "##prev_shot", "##first", "##prev", "##play", "##next",
                                                     "##last", "##next_shot", "", "", "##Volume"};
      // Only play and volume show an on state through this path; the other icon buttons pass
      // false.
      const bool on = i == 4 ? m.playing : (i == 10 ? m.audio_on : false);
      clicked = TransportButton(ids[i], kIcons[i], ImVec2(bh, bh), on, false, s);
      if (i == 10 && ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##volume_menu");
    }
    SetRect(out.buttons[i], ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // Checked again on top of the disabled block, so no click is reported for an empty clip.
    out.clicked[i] = clicked && has_frames;
    // Hover counts on disabled buttons too, so their tooltips still show when there are no frames.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && !m.tooltips[i].empty())
      ImGui::SetTooltip("%s", m.tooltips[i].c_str());
    if (i == 9 && ImGui::BeginPopup("##loop_menu")) {
      out.loop_menu_open = true;
      if (m.loop_menu) m.loop_menu();
      ImGui::EndPopup();
    }
    if (i == 10 && ImGui::BeginPopup("##volume_menu")) {
      out.volume_menu_open = true;
      if (m.volume_menu) m.volume_menu();
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  if (!has_frames) ImGui::EndDisabled();
  out.prev = out.buttons[3];
  out.play = out.buttons[4];
  out.next = out.buttons[5];

  // Counter, right-aligned.
  const ImU32 ink = ThemeU32(has_frames ? ThemeRole::text : ThemeRole::text_muted);
  const float cx = origin.x + avail.x - px(12) - counter_sz.x;
  const float cy = origin.y + (bh - counter_sz.y) * 0.5f;
  const std::string numbers = m.number_text + " / " + m.last_number_text;
  const float numbers_w = ImGui::CalcTextSize(numbers.c_str()).x;
  dl->AddText(ImVec2(cx, cy), ink, counter.c_str());
  // Covers only the "number / last" part, while the timecode gets its own rectangle, measured back
  // from the right end of the same string.
  SetRect(out.counter, ImVec2(cx, cy), ImVec2(cx + numbers_w, cy + counter_sz.y));
  const float tc_x = cx + counter_sz.x - ImGui::CalcTextSize(m.timecode_text.c_str()).x;
  SetRect(out.timecode, ImVec2(tc_x, cy), ImVec2(cx + counter_sz.x, cy + counter_sz.y));
  ImGui::SetCursorScreenPos(ImVec2(cx, cy));
  // Text in the draw list is no item and cannot be hovered; this button lies over it to carry the
  // tooltip.
  ImGui::InvisibleButton("##counter", ImVec2(std::max(1.0f, counter_sz.x), std::max(1.0f, counter_sz.y)));
  if (ImGui::IsItemHovered() && !m.counter_tooltip.empty()) ImGui::SetTooltip("%s", m.counter_tooltip.c_str());
  // The shot's text goes between the buttons and the counter, and is left out when that gap is
  // narrower than px(320).
  if (!m.shot_text.empty() && cx - (plan.x[0] + plan.width) >= px(320)) {
    ImFont* hf = m.heading_font ? m.heading_font : ImGui::GetFont();
    const float hs = ImGui::GetFontSize() * 0.95f;
    const float w = hf->CalcTextSizeA(hs, FLT_MAX, 0, m.shot_text.c_str()).x;
    dl->AddText(hf, hs, ImVec2(cx - px(12) - w, origin.y + (bh - hs) * 0.5f), ink, m.shot_text.c_str());
    out.shot_text_drawn = true;
  }

  // Ruler: labelled ticks over the strip.
  const float ruler_top = origin.y + L.row2_top;
  SetRect(out.ruler, ImVec2(strip_l, ruler_top), ImVec2(strip_r, ruler_top + L.row2_h));
  if (has_frames) {
    const std::int64_t first = m.first_number;
    DrawRulerTicks(dl, ImGui::GetFont(), strip_l, strip_w, ruler_top, L.row2_h - px(4), ruler_top + L.row2_h - px(4),
                   first, m.frame_count, [](std::int64_t v) { return std::to_string(v); }, 0, 0, strip_r, s,
                   &out.ticks);
  }
  // Cache line and marks band.
  const float band_top = origin.y + L.row3_top;
  SetRect(out.marks_band, ImVec2(strip_l, band_top), ImVec2(strip_r, band_top + L.row3_h));
  // Set before the segments are computed, because they and the earlier marks take their vertical
  // position from this rectangle.
  SetRect(out.cache, ImVec2(strip_l, band_top + L.row3_h - px(3)), ImVec2(strip_r, band_top + L.row3_h));
  if (has_frames) {
    CacheLineGeom geom;
    const std::vector<CacheSegment> segs =
        CacheLineSegments(m.cached_frames, m.frame_count, m.frame_count, strip_l, strip_w, out.cache.y0, out.cache.y1,
                          CacheLinePlace::Row, geom);
    for (const CacheSegment& c : segs)
      dl->AddRectFilled(ImVec2(c.x0, out.cache.y0), ImVec2(c.x1, out.cache.y1), ThemeU32(ThemeRole::accent));
    out.cache_ticks = static_cast<std::int32_t>(segs.size());
    if (m.earlier_marks) m.earlier_marks(dl, strip_l, strip_w, band_top, out.cache.y0, out.earlier_marks);
  }

  // The strip itself.
  const float bar_top = origin.y + L.row4_top, bar_bottom = bar_top + L.row4_h;
  ImGui::SetCursorScreenPos(ImVec2(strip_l, bar_top));
  if (!has_frames) ImGui::BeginDisabled();
  // Submitted even without frames, inside a disabled block, so the strip keeps its place and
  // cannot be pressed.
  ImGui::InvisibleButton("##bar", ImVec2(strip_w, std::max(1.0f, L.row4_h)));
  // Both flags are stored now because the bracket buttons below replace the last item, and the
  // drag logic after them still needs the strip's state.
  const bool bar_active = ImGui::IsItemActive();
  const bool bar_hovered = ImGui::IsItemHovered();
  if (!has_frames) ImGui::EndDisabled();
  SetRect(out.bar, ImVec2(strip_l, bar_top), ImVec2(strip_r, bar_bottom));
  out.strip_drawn = true;
  dl->AddRectFilled(ImVec2(strip_l, bar_top), ImVec2(strip_r, bar_bottom), ThemeU32(ThemeRole::field_bg), px(4));
  if (has_frames && m.show_thumbnails && m.thumbnail_strip) {
    m.thumbnail_strip(dl, strip_l, bar_top, strip_r, bar_bottom, strip_l, strip_r);
    out.thumbnails_drawn = true;
  }
  if (has_frames) {
    // A single frame would divide by zero, so it sits at the left edge. With 101 frames and a 500
    // pixel strip, frame 50 lies 250 pixels in.
    const auto x_of = [&](double f) {
      return m.frame_count > 1 ? strip_l + static_cast<float>(f / (m.frame_count - 1)) * strip_w : strip_l;
    };
    out.in_x = x_of(m.in_point);
    out.out_x = x_of(m.out_point);
    // Drawn after the thumbnails with a low alpha, so it tints the chosen range and leaves the
    // pictures visible.
    dl->AddRectFilled(ImVec2(out.in_x, bar_top), ImVec2(out.out_x, bar_bottom),
                      ThemeU32A(ThemeRole::accent, 48), px(4));
    // Bracket tabs "In" and "Out" under the ruler's line.
    const float tab_w = px(10), tab_h = std::min(px(10), L.row4_h);
    for (int k = 0; k < 2; ++k) {
      const float bx = k == 0 ? out.in_x : out.out_x;
      // The tabs point inwards, In to the right of its line and Out to the left, so a tab at
      // either end of the strip does not stick out of it.
      const ImVec2 a(k == 0 ? bx : bx - tab_w, bar_top), b(k == 0 ? bx + tab_w : bx, bar_top + tab_h);
      dl->AddLine(ImVec2(bx, bar_top), ImVec2(bx, bar_bottom), ThemeU32(ThemeRole::accent), std::max(1.0f, 2 * s));
      dl->AddRectFilled(a, b, ThemeU32(ThemeRole::accent));
      SetRect(k == 0 ? out.in_grab : out.out_grab, a, b);
      ImGui::SetCursorScreenPos(a);
      ImGui::PushID(k);
      ImGui::InvisibleButton("##bracket", ImVec2(std::max(1.0f, b.x - a.x), std::max(1.0f, b.y - a.y)));
      if (ImGui::IsItemHovered()) {
        char tip[160];
        // The points count from 0 and the tip from 1, so an in point of 0 reads "In 1".
        std::snprintf(tip, sizeof tip, "%s %d\nDrag this tab to move it\nAlt+Drag anywhere on the strip moves the nearer point",
                      k == 0 ? "In" : "Out", (k == 0 ? m.in_point : m.out_point) + 1);
        ImGui::SetTooltip("%s", tip);
      }
      if (ImGui::IsItemActivated() && !m.lock_in_out && m.bracket_drag) *m.bracket_drag = k + 1;
      ImGui::PopID();
    }
    const bool alt = ImGui::GetIO().KeyAlt;
    // `*bracket_drag` is 0 for none, 1 for in and 2 for out. The choice is made once, from where
    // the button went down, so crossing the other point does not switch the drag. With the points
    // at x 100 and 300, a press at 180 is 80 from in and 120 from out, so in moves; a tie also
    // goes to in.
    if (m.bracket_drag && bar_active && alt && *m.bracket_drag == 0 && !m.lock_in_out) {
      const float mx = ImGui::GetIO().MouseClickedPos[0].x;
      *m.bracket_drag = std::abs(mx - out.in_x) <= std::abs(mx - out.out_x) ? 1 : 2;
    }
    // A bracket drag takes precedence over seeking, so moving a point does not also move the
    // playhead. The frame is reported as long as the left button is down, even off the strip, and
    // releasing it resets the state to 0. Without a `bracket_drag` pointer, Alt+Drag seeks like a
    // plain drag.
    if (m.bracket_drag && *m.bracket_drag != 0) {
      if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const std::int32_t f = EssentialStripSeekFrame(ImGui::GetIO().MousePos.x, strip_l, strip_w, m.frame_count);
        if (*m.bracket_drag == 1) out.in_point = f;
        else out.out_point = f;
      } else {
        *m.bracket_drag = 0;
      }
    } else if (bar_active) {
      out.seek_frame = EssentialStripSeekFrame(ImGui::GetIO().MousePos.x, strip_l, strip_w, m.frame_count);
    }
    if (bar_hovered)
      ImGui::SetTooltip("Click or drag to move through the shot\nAlt+Drag, or a bracket's tab, moves the in or out point");
    // Playhead and its tag.
    const float phx = x_of(m.current_frame);
    dl->AddLine(ImVec2(phx, ruler_top), ImVec2(phx, bar_bottom), ThemeU32(ThemeRole::text), std::max(1.0f, 2 * s));
    out.tag_text = m.number_text;
    const float tw = ImGui::CalcTextSize(out.tag_text.c_str()).x;
    const TagRect tr = PlayheadTagRect(tw, phx, strip_l, strip_w, ruler_top, s);
    DrawPlayheadTag(dl, ImGui::GetFont(), ImGui::GetFontSize(), tr.x, tr.y, tr.w, tr.h, out.tag_text, s);
    SetRect(out.tag, ImVec2(tr.x, tr.y), ImVec2(tr.x + tr.w, tr.y + tr.h));
  }
  // "Auto" pill beside the counter: Essential decides the decoding tier.
  {
    const ImVec2 as = ImGui::CalcTextSize("Auto");
    const ImVec2 a(origin.x + px(12), origin.y + (bh - as.y) * 0.5f - px(2));
    const ImVec2 b(a.x + as.x + 2 * px(6), a.y + as.y + px(4));
    // The pill takes the free space left of the first button and is skipped when it would come
    // within px(4) of it, so `auto_shown` can be false on a narrow window.
    if (b.x < plan.x[0] - px(4)) {
      dl->AddRectFilled(a, b, ThemeU32(ThemeRole::field_bg), px(8));
      dl->AddText(ImVec2(a.x + px(6), a.y + px(2)), ThemeU32(ThemeRole::text_secondary), "Auto");
      SetRect(out.auto_pill, a, b);
      out.auto_shown = true;
      ImGui::SetCursorScreenPos(a);
      ImGui::InvisibleButton("##auto", ImVec2(b.x - a.x, b.y - a.y));
      if (ImGui::IsItemHovered() && !m.resolution_tooltip.empty()) ImGui::SetTooltip("%s", m.resolution_tooltip.c_str());
    }
  }
  // Tells the caller where the next row starts; the cursor is put there too, so a row drawn right
  // after this one lines up without further maths.
  out.status_y = origin.y + L.row5_top;
  ImGui::SetCursorScreenPos(ImVec2(origin.x, out.status_y));
  ImGui::PopID();
  return out;
}

// The two texts are passed in because the output keeps only the playhead tag's text. Call it after
// drawing, since the rectangles and flags describe that frame.
nlohmann::json EssentialTransportRecord(const EssentialTransportOutput& o, const std::string& number_text,
                                        const std::string& timecode_text) {
  nlohmann::json buttons = nlohmann::json::object();
  // Keyed by name through the shared index, so readers of the record do not depend on button
  // order; previous, play and next are repeated below under short names.
  for (int i = 0; i < kEssentialTransportButtons; ++i) buttons[kEssentialTransportKeys[i]] = EssentialRectJson(o.buttons[i]);
  nlohmann::json ticks = nlohmann::json::array();
  for (int t : o.ticks) ticks.push_back(t);
  return {{"bar", EssentialRectJson(o.bar)},
          {"row", EssentialRectJson(o.row)},
          {"cache", EssentialRectJson(o.cache)},
          {"buttons", buttons},
          {"prev", EssentialRectJson(o.buttons[3])},
          {"play", EssentialRectJson(o.buttons[4])},
          {"next", EssentialRectJson(o.buttons[5])},
          {"counter", EssentialRectJson(o.counter)},
          {"timecode", EssentialRectJson(o.timecode)},
          {"fps", EssentialRectJson(o.fps)},
          {"strip_drawn", o.strip_drawn},
          {"thumbnails_drawn", o.thumbnails_drawn},
          {"strip_fitted", o.strip_fitted},
          {"status_y", static_cast<double>(o.status_y)},
          {"in_grab", EssentialRectJson(o.in_grab)},
          {"out_grab", EssentialRectJson(o.out_grab)},
          {"in_x", static_cast<double>(o.in_x)},
          {"out_x", static_cast<double>(o.out_x)},
          {"cache_ticks", o.cache_ticks},
          {"auto", EssentialRectJson(o.auto_pill)},
          {"loop_menu_open", o.loop_menu_open},
          {"volume_menu_open", o.volume_menu_open},
          {"number_text", number_text},
          {"timecode_text", timecode_text},
          {"ruler", EssentialRectJson(o.ruler)},
          {"marks_band", EssentialRectJson(o.marks_band)},
          {"tag", EssentialRectJson(o.tag)},
          {"tag_text", o.tag_text},
          {"ticks", ticks},
          {"marks", EssentialRectsJson(o.marks)},
          {"earlier_marks", EssentialRectsJson(o.earlier_marks)}};
}
