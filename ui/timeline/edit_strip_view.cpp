/*
 * Draws the edit band and turns mouse input over it into an edit frame. Draw places the strip with
 * StripRect, paints the prepared runs through RunFill, puts the playhead on top, then lays an
 * invisible button over the strip to read the pointer. It keeps no state between frames and moves
 * nothing itself: the caller acts on the returned target.
 */
#include "ui/timeline/edit_strip_view.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"

namespace EditStripView {

namespace {

float S(float n, float scale) { return std::round(n * scale); }

ImU32 Role(int n) { return ThemeU32(static_cast<ThemeRole>(n)); }

// Alpha is the top byte, so the colour bits pass through; f must stay within 0 to 1 or the result
// no longer fits that byte. Alpha 255 at 0.6 becomes 153.
ImU32 WithAlphaScaled(ImU32 c, float f) {
  const ImU32 a = static_cast<ImU32>(std::lround(static_cast<float>(c >> 24) * f));
  return (c & 0x00FFFFFFu) | (a << 24);
}

}  // namespace

Rect StripRect(const Rect& r, bool compact, float scale, float line_h) {
  const float s = scale > 0 ? scale : 1.0f;
  Rect out{r.x0, r.y0, r.x1, r.y0};
  if (compact) {
    const float h = std::min(r.y1 - r.y0, S(14, s));
    out.y0 = std::round(r.y0 + (r.y1 - r.y0 - h) / 2);
    out.y1 = out.y0 + h;
  } else {
    // Here the rect's bottom plays no part, so the caller must leave room for the text line, gap
    // and strip.
    out.y0 = r.y0 + line_h + S(4, s);
    out.y1 = out.y0 + S(14, s);
  }
  return out;
}

void RunFill(float x0, const Edit::PixelRun& run, bool ends_last, float* left, float* right) {
  const float l = std::round(x0 + run.x0);
  float r = std::round(x0 + run.x1) - (ends_last ? 0.0f : 1.0f);
  // The one-pixel gap between blocks gives way before the block does: a run from 10 to 11 would
  // end at 10, and is put back to 11.
  if (r < l + 1) r = l + 1;
  *left = l;
  *right = r;
}

float PlayheadX(float x0, float width, std::int64_t playhead, std::int64_t total) {
  if (total < 1) return std::round(x0);
  return std::round(x0 + static_cast<float>(static_cast<double>(playhead) * width / static_cast<double>(total)));
}

// The runs must come from this cut at the strip's width, since their pixel positions and segment
// indexes are used as they are.
Out Draw(const Model& m) {
  Out out;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string empty;
  const std::string& line = m.line ? *m.line : empty;
  const std::string& duration = m.duration ? *m.duration : empty;
  if (!m.compact) {
    const ImVec2 dsz = ImGui::CalcTextSize(duration.c_str());
    const float dx = m.rect.x1 - dsz.x;
    dl->AddText(ImVec2(dx, m.rect.y0), Role(8), duration.c_str());
    // The line is cut off short of the duration, so a long shot name cannot run into it.
    const float clip_right = std::max(m.rect.x0, dx - S(12, s));
    dl->PushClipRect(ImVec2(m.rect.x0, m.rect.y0), ImVec2(clip_right, m.rect.y0 + ImGui::GetTextLineHeight()), true);
    dl->AddText(ImVec2(m.rect.x0, m.rect.y0), Role(7), line.c_str());
    dl->PopClipRect();
  }
  const Rect st = StripRect(m.rect, m.compact, s, ImGui::GetTextLineHeight());
  out.strip = st;
  const float w = st.x1 - st.x0, h = st.y1 - st.y0;
  // The strip's rect is already set for the caller, but with nothing to draw there is no button
  // and so no input.
  if (w <= 1 || h < 1 || !m.cut || !m.runs) return out;
  dl->AddRectFilled(ImVec2(st.x0, st.y0), ImVec2(st.x1, st.y1), Role(2), S(3, s));
  const Edit::Cut& cut = *m.cut;
  const int nseg = static_cast<int>(cut.segments.size());
  const float font = ImGui::GetFontSize();
  for (size_t i = 0; i < m.runs->runs.size(); ++i) {
    const Edit::PixelRun& run = m.runs->runs[i];
    float l = 0, r = 0;
    RunFill(st.x0, run, run.last == nseg - 1, &l, &r);
    // A merged run lights up when any of its segments is current; -1 matches none.
    const bool current = m.current_segment >= run.first && m.current_segment <= run.last;
    ImU32 c = current ? Role(11) : Role(91);
    if (!current && (i % 2) == 1) c = WithAlphaScaled(c, 0.6f);
    dl->AddRectFilled(ImVec2(l, st.y0), ImVec2(r, st.y1), c);
    // A merged run may hold several rates, so only a run of one segment can carry a mark, and only
    // if the text fits.
    if (run.first == run.last && run.first >= 0 && run.first < nseg) {
      const double rate = cut.segments[static_cast<size_t>(run.first)].fps;
      if (rate > 0 && cut.fps > 0 && Edit::RatesDiffer(rate, cut.fps)) {
        const std::string text = Edit::RateMarkText(rate);
        const float size = std::max(1.0f, std::min(h, 0.75f * font));
        const float tw = ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0.0f, text.c_str()).x;
        if (r - l >= tw + S(4, s)) {
          dl->AddText(ImGui::GetFont(), size, ImVec2(l + S(2, s), std::round(st.y0 + (h - size) / 2)),
                      current ? Role(7) : Role(8), text.c_str());
          ++out.rate_marks;
        }
      }
    }
  }
  if (m.playhead >= 0) {
    const float x = PlayheadX(st.x0, w, m.playhead, cut.total_frames);
    dl->AddLine(ImVec2(x, st.y0 - S(3, s)), ImVec2(x, st.y1 + S(3, s)), Role(7),
                std::max(1.0f, 2.0f * std::max(1.0f, std::round(m.scale))));
  }
  // The button needs the layout cursor at the strip, so the caller's position is kept and put back
  // afterwards.
  const ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(st.x0, st.y0));
  ImGui::InvisibleButton("##edit_band", ImVec2(w, h));
  const bool held = ImGui::IsItemActive();
  const bool released = ImGui::IsItemDeactivated();
  if (m.compact && ImGui::IsItemHovered() && !held) SetTooltipInHost("%s  (%s)", line.c_str(), duration.c_str());
  ImGui::SetCursorScreenPos(keep);
  // The release frame still reports a target, so the caller gets the final position as the drag
  // ends.
  if (!held && !released) return out;
  out.active = held;
  out.released = released;
  out.target = Edit::TargetForPointer(ImGui::GetIO().MousePos.x - st.x0, w, cut.total_frames);
  return out;
}

}  // namespace EditStripView
