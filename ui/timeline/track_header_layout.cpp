/*
 * Works out a track header's geometry and folding from plain values, without drawing.
 * TrackHeaderLayoutFor picks one, two or three control rows by height and lists what does not fit
 * in more_items for the drawing code. The other functions stand alone: row heights, pointer to
 * frame, bracket choice and name shortening. None keeps state between calls.
 */
#include "ui/timeline/track_header_layout.h"

#include <algorithm>
#include <cmath>

TrackHeaderOut TrackHeaderLayoutFor(const TrackHeaderModel& m) {
  const float s = m.scale > 0.0f ? m.scale : 1.0f;
  const float pad = 4.0f * s, button = 24.0f * s, chip = 22.0f * s;
  TrackHeaderOut o;
  std::vector<TrackHeaderItem> base{TrackHeaderItem::Version, TrackHeaderItem::Layers};
  if (m.has_audio) {
    base.push_back(TrackHeaderItem::Solo);
    base.push_back(TrackHeaderItem::Equalizer);
  }
  std::vector<TrackHeaderItem> chips;
  if (m.b_chip) chips = {TrackHeaderItem::PinB, TrackHeaderItem::ReplaceB, TrackHeaderItem::ClearB};
  const float size = std::min(std::max(m.height - 2.0f, 1.0f), button);
  // At scale 1, two rows need 60 px and three need 86, less half a pixel of tolerance. A collapsed
  // track stays on one row at any height; at 44 px its buttons are 24 high with row1_top 10.
  if (!m.expanded || m.height < 3 * pad + 2 * button - 0.5f) {
    o.more_items = base;
    o.more_items.insert(o.more_items.end(), chips.begin(), chips.end());
    o.row1_top = std::max(0.0f, std::round((m.height - size) / 2.0f));
  } else if (!chips.empty() && m.height >= 3 * pad + 2 * button + chip + pad - 0.5f) {
    o.row2 = o.row3 = true;
    // At 88 px and scale 1 the rows start at 5, 33 and 61.
    o.row1_top = std::max(0.0f, std::round((m.height - (2 * pad + 2 * button + chip)) / 2.0f));
  } else {
    o.more_items = chips;
    o.row2 = true;
    o.row1_top = std::max(0.0f, std::round((m.height - (pad + 2 * button)) / 2.0f));
  }
  o.row2_top = o.row1_top + button + pad;
  o.row3_top = o.row2_top + button + pad;
  o.row_size = size;
  return o;
}

TrackRowHeights TrackRowHeightsFor(float picture_height_left, int rows, bool expanded, bool audio_row,
                                   float audio_row_height, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  const float share = picture_height_left / float(std::max(rows, 1));
  TrackRowHeights h;
  // The 24 px floor beats the share, so rows can exceed the space given: 30 px over two rows
  // yields 24 each, not 15.
  h.picture = std::min((expanded ? 88.0f : 44.0f) * s, std::max(24.0f * s, share));
  h.total = h.picture + (audio_row ? audio_row_height : 0.0f);
  return h;
}

int TrackScrubFrame(float mouse_x, float x0, float w, int n) {
  if (n < 1 || !(w > 0.0f)) return 0;
  // The span's ends are the first and last frames: with 101 frames, halfway selects 50. Pointers
  // outside the span clamp to an end.
  const long f = std::lroundf((mouse_x - x0) / w * float(std::max(n - 1, 1)));
  return int(std::clamp<long>(f, 0, n - 1));
}

int NearerBracket(float mouse_x, float x_in, float x_out) {
  // A tie picks the in bracket.
  return std::fabs(mouse_x - x_out) >= std::fabs(mouse_x - x_in) ? 1 : 2;
}

std::string ShortenNameToWidth(const std::string& name, float span,
                               const std::function<float(const std::string&)>& measure) {
  if (measure(name) <= span) return name;
  std::string cut = name;
  while (!cut.empty()) {
    // Drop one whole UTF-8 character from the end.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
    if (measure(cut + "...") <= span) return cut + "...";
  }
  // Returned even when wider than the span, so the caller has to clip.
  return "...";
}
