/*
 * Computes card geometry, frame choices, bar layouts, labels and JSON forms purely from arguments,
 * keeping no changing state between calls. Grid slots are in canvas units, and the cell layout
 * turns them into whole pixels through zoom, pan and origin. For pictures, a card's wanted frames
 * are listed by urgency, workers pick from those lists by rank, and the card then shows the best
 * frame its slots hold. Readers of outside JSON check types and ranges before a value is used.
 */
#include "app/essential/contact_sheet_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

float R(float v) { return std::round(v); }

bool IsSep(char c) { return c == '_' || c == '.' || c == '-' || c == ' '; }

// Removes `token` wherever it stands as a whole token, with one separator.
std::string RemoveToken(std::string s, const std::string& token) {
  // An empty token would match at each position, so it is turned away before the search.
  if (token.empty()) return s;
  std::size_t pos = 0;
  while ((pos = s.find(token, pos)) != std::string::npos) {
    const std::size_t end = pos + token.size();
    const bool left = pos == 0 || IsSep(s[pos - 1]);
    const bool right = end == s.size() || IsSep(s[end]);
    // A match inside a longer word is passed over by one character only, so an overlapping later
    // match is still found.
    if (!left || !right) {
      ++pos;
      continue;
    }
    // The separator before the token goes with it: "shot_v2_final" without "v2" becomes
    // "shot_final". At the start of the name the separator after it goes instead.
    if (pos > 0) s.erase(pos - 1, token.size() + 1), pos = pos - 1;
    else if (end < s.size()) s.erase(pos, token.size() + 1);
    else s.erase(pos, token.size());
  }
  while (!s.empty() && IsSep(s.front())) s.erase(s.begin());
  while (!s.empty() && IsSep(s.back())) s.pop_back();
  return s;
}

}  // namespace

CsCellLayout LayoutContactSheetCell(const CsGridInput& in, float x, float y) {
  const float W = in.card_w, G = in.gap, T = in.top, L = in.label, z = in.zoom;
  // B and D are the column and row pitch, with the card's picture area at 16:9. Width 220, gap 24
  // and label 60 give B = 244 and D = 123.75 + 84 = 207.75.
  const float B = W + G, D = 0.5625f * W + L + G;
  const float ox = in.pan_x + in.origin_x, oy = in.origin_y + in.pan_y;
  CsCellLayout out;
  const float c = std::round((x - G / 2) / B), r = std::round((y - T) / D);
  // A card on the grid takes its slot edges from column and row numbers, so neighbours round the
  // same expression and meet on the same pixel without gaps. A card moved off the grid gets a slot
  // around its own position.
  if (std::fabs(x - (G / 2 + c * B)) <= 0.001f && std::fabs(y - (T + r * D)) <= 0.001f) {
    out.slot = {R(c * B * z + ox), R((r * D + T - G / 2) * z + oy), R((c + 1) * B * z + ox),
                R((T - G / 2 + (r + 1) * D) * z + oy)};
  } else {
    out.slot = {R((x - G / 2) * z + ox), R((y - G / 2) * z + oy), R((x - G / 2 + B) * z + ox),
                R((y - G / 2 + D) * z + oy)};
  }
  out.card = {R(z * x + ox), R(z * y + oy), R(z * (x + W) + ox), R(z * (y + 0.5625f * W) + oy)};
  const float cw = out.card.x1 - out.card.x0, ch = out.card.y1 - out.card.y0;
  const float aspect = in.aspect > 0 ? in.aspect : 16.0f / 9.0f;
  float pw, ph;
  // A picture wider than the card fills the width, otherwise it fills the height. A 2:1 source in
  // a 160 x 90 card becomes 160 x 80, placed 5 pixels down. The lower limit of 1 keeps extreme
  // aspects from rounding to nothing.
  if (ch > 0 && aspect > cw / ch) {
    pw = cw;
    ph = std::clamp(R(pw / aspect), 1.0f, std::max(1.0f, ch));
  } else {
    ph = ch;
    pw = std::clamp(R(aspect * ph), 1.0f, std::max(1.0f, cw));
  }
  const float px = out.card.x0 + std::floor((cw - pw) / 2), py = out.card.y0 + std::floor((ch - ph) / 2);
  out.picture = {px, py, px + pw, py + ph};
  out.label = {out.card.x0, out.card.y1, out.card.x1, R((y + 0.5625f * W + L) * z + oy)};
  // The outer frame stands off by a quarter of the zoomed gap, at most 4 pixels: gap 24 at zoom
  // 0.5 gives 3.
  const float e = std::floor(std::min(G * 0.25f * (z > 0 ? z : 1.0f), 4.0f));
  out.outer = {out.card.x0 - e, out.card.y0 - e, out.label.x1 + e, out.label.y1 + e};
  return out;
}

int CsGridColumns(float canvas_width, float card_w, float gap) {
  // Guards the division below against a zero or negative pitch.
  if (card_w + gap <= 0) return 1;
  return std::max(1, static_cast<int>(std::floor(canvas_width / (card_w + gap))));
}

// Fills row by row, with half a gap on the left to centre the card in its slot. At width 220 and
// gap 24, index 5 of 4 columns is column 1, row 1, so x = 12 + 244 = 256.
std::pair<float, float> CsGridSlot(int index, int columns, float card_w, float gap, float top, float label) {
  columns = std::max(1, columns);
  return {gap / 2 + static_cast<float>(index % columns) * (card_w + gap),
          top + static_cast<float>(index / columns) * (0.5625f * card_w + label + gap)};
}

CsLayoutFit FitContactSheetLayout(int n, float width, float height, float gap, float label) {
  CsLayoutFit best;
  n = std::max(1, n);
  float best_w = -1;
  // Tries each column count and keeps the widest card; the strict comparison gives ties to fewer
  // columns. Four cards in 1000 x 800 with gap 24 and label 60 end at 2 columns of width 476,
  // against 206 for one column and 309 for three.
  for (int j = 1; j <= n; ++j) {
    const int rows = (n + j - 1) / j;
    // The card must fit both ways: the first term is the width its row height permits once gap and
    // label are taken off, the second the width its column permits.
    const float w = std::floor(std::min((height / rows - gap - label) * 16.0f / 9.0f, width / j - gap));
    if (w > best_w) {
      best_w = w;
      best.columns = j;
      best.rows = rows;
    }
  }
  best.card_w = best_w;
  // Cards are not made narrower than 48. Columns then come from 72 units of width each, and the
  // rows may need more height than there is, in which case the vertical margin stays at 0.
  if (best_w < 48) {
    best.columns = std::max(1, std::min(n, static_cast<int>(std::floor(width / 72))));
    best.rows = (n + best.columns - 1) / best.columns;
    best.card_w = 48;
  }
  best.margin_x = std::floor(std::max(0.0f, (width - (gap + best.card_w) * best.columns) / 2));
  best.margin_y = std::floor(std::max(0.0f, (height - (0.5625f * best.card_w + label + gap) * best.rows) / 2));
  return best;
}

// Gives the smallest tier not below the ratio, capped at full size, so a card is not enlarged from
// a coarser decode than needed: 0.3 gives 0.5, and exactly 0.5 stays at 0.5.
float CsTierForRatio(float q) {
  if (q > 0.5f) return 1.0f;
  if (q > 0.25f) return 0.5f;
  if (q > 0.125f) return 0.25f;
  return 0.125f;
}

// Steps down from the asked tier and never raises it. A 1920 x 1080 source needs 99,532,800 bytes
// at full size and 24,883,200 at half, so a share of 50,000,000 turns tier 1 into 0.5. The lowest
// tier, 0.125, is returned without a size test.
float CsTierWithinShare(float tier, int source_w, int source_h, std::uint64_t share_bytes) {
  if (tier < 0.125f) return tier;
  for (float step : {1.0f, 0.5f, 0.25f}) {
    if (step > tier + 0.000001f) continue;
    const std::uint64_t w = std::max(1, static_cast<int>(source_w * step));
    const std::uint64_t h = std::max(1, static_cast<int>(source_h * step));
    if (48 * w * h <= share_bytes) return step;
  }
  return 0.125f;
}

// An unknown count of 0 falls under 400 and steps by 3; a movie of 1200 frames steps by 12.
int CsScrubStep(int count, bool is_movie) {
  if (!is_movie) return 1;
  return count < 400 ? 3 : std::max(1, count / 100);
}

int CsCardFrameOfPlayhead(int p, int count, double row_rate, double playhead_rate) {
  long long f = p;
  // Different rates are matched by time: playhead frame 48 at 24 is card frame 100 at 50. The
  // small addend keeps a product that lands just under a whole number from being floored one frame
  // too low.
  if (row_rate > 0 && playhead_rate > 0 && std::fabs(row_rate - playhead_rate) > 0.001)
    f = static_cast<long long>(std::floor(p * row_rate / playhead_rate + 0.000001));
  // Frames past the end loop round. The second modulo handles negatives, since C++ keeps the sign:
  // -1 of 100 becomes 99.
  if (count > 0) f = ((f % count) + count) % count;
  return static_cast<int>(std::max(0LL, f));
}

std::vector<int> CsWantedFrames(const CsWantInput& in) {
  std::vector<int> out;
  auto add = [&](long long f) {
    // Range, limit and duplicates are handled here, so the loops below may offer candidates
    // freely.
    if (f < 0 || (in.count > 0 && f >= in.count) || out.size() >= 12) return;
    if (std::find(out.begin(), out.end(), static_cast<int>(f)) == out.end()) out.push_back(static_cast<int>(f));
  };
  if (in.scrub) {
    const int s = in.is_movie ? CsScrubStep(in.count, true) : 1;
    add(in.wanted);
    // Spreads outwards on both sides because a scrub can turn either way: wanted 100 with step 3
    // gives 100, 103, 97, 106, 94. Near an end one side drops out and the other fills the list.
    for (int k = 1; k < 24 && out.size() < 12; ++k) {
      add(static_cast<long long>(in.wanted) + k * s);
      add(static_cast<long long>(in.wanted) - k * s);
    }
    return out;
  }
  add(in.wanted);
  for (int k = 1; k <= 11; ++k) {
    if (in.playing) {
      long long p = in.playhead + (in.reverse ? -k : k);
      // Look-ahead wraps inside the playhead's range before conversion to the card's rate. With
      // range 10 to 19 and the playhead at 19, the next frame is 10. An end before the start means
      // no range.
      if (in.out >= in.in) {
        const long long span = static_cast<long long>(in.out) - in.in + 1;
        p = in.in + (((p - in.in) % span) + span) % span;
      }
      // When the row runs slower than the playhead, several steps land on one card frame, so the
      // list can come out shorter than 12.
      add(CsCardFrameOfPlayhead(static_cast<int>(std::max(0LL, p)), in.count, in.row_rate, in.playhead_rate));
    } else {
      // At rest the following frames are asked for, wrapping at the end; with an unknown count
      // only the wanted frame remains.
      add(in.count > 0 ? (static_cast<long long>(in.wanted) + k) % in.count : in.wanted);
    }
  }
  return out;
}

const char* CsCardStateName(int state) {
  switch (state) {
    case kCsExact: return "exact";
    case kCsLate: return "late";
    case kCsUnreadable: return "unreadable";
    case kCsWaiting: return "waiting";
    default: return "missing";
  }
}

// Goes from best to worst: unreadable, the wanted frame itself, the nearest held frame while
// scrubbing, the closest earlier frame, then nothing. The order matters, since each step returns
// at once.
CsFrameChoice ChooseCardFrame(int wanted, int count, const std::vector<int>& slot_frames,
                              const std::vector<int>& missing_before, bool failed, bool stuck, bool scrubbing) {
  CsFrameChoice c;
  if (failed) {
    c.state = kCsUnreadable;
    return c;
  }
  for (std::size_t i = 0; i < slot_frames.size(); ++i)
    if (slot_frames[i] == wanted && wanted >= 0) {
      c.slot = static_cast<int>(i);
      c.frame = wanted;
      // The frame is still shown when its file had missing parts, but the state says so. A slot
      // beyond the end of missing_before counts as having none.
      c.state = i < missing_before.size() && missing_before[i] > 0 ? kCsMissing : kCsExact;
      return c;
    }
  if (scrubbing) {
    int best = -1;
    long long best_d = 0;
    for (std::size_t i = 0; i < slot_frames.size(); ++i) {
      if (slot_frames[i] < 0) continue;
      const long long d = std::llabs(static_cast<long long>(slot_frames[i]) - wanted);
      // On equal distance the lower frame wins whatever the slot order: wanted 10 with 8 and 12
      // held gives 8.
      if (best < 0 || d < best_d || (d == best_d && slot_frames[i] < slot_frames[best])) {
        best = static_cast<int>(i);
        best_d = d;
      }
    }
    if (best >= 0) {
      c.slot = best;
      c.frame = slot_frames[best];
      // While scrubbing the nearest frame counts as exact; the frame field tells which one is
      // really shown.
      c.state = kCsExact;
      return c;
    }
  }
  int best = -1;
  long long best_d = 0;
  for (std::size_t i = 0; i < slot_frames.size(); ++i) {
    if (slot_frames[i] < 0) continue;
    long long d = static_cast<long long>(wanted) - slot_frames[i];
    // Lag is counted backwards round the loop: with 100 frames, wanted 2 and held 98 give -96,
    // which wraps to 4. Without a count, frames ahead stay negative and are skipped.
    if (count > 0) d = ((d % count) + count) % count;
    if (d <= 0) continue;
    if (best < 0 || d < best_d) {
      best = static_cast<int>(i);
      best_d = d;
    }
  }
  if (best >= 0) {
    c.slot = best;
    c.frame = slot_frames[best];
    c.state = kCsLate;
    c.lag = static_cast<int>(best_d);
    return c;
  }
  c.state = stuck ? kCsMissing : kCsWaiting;
  return c;
}

std::pair<int, int> CsPickJob(const std::vector<std::vector<int>>& wanted_per_batch,
                              const std::set<std::pair<int, int>>& claimed) {
  std::size_t k_max = 0;
  for (const auto& w : wanted_per_batch) k_max = std::max(k_max, w.size());
  // Rank is the outer loop, so no batch is starved by another's long list. With lists {5, 6} and
  // {9} and (0, 5) claimed, the pick is (1, 9), not (0, 6).
  for (std::size_t k = 0; k < k_max; ++k)
    for (std::size_t b = 0; b < wanted_per_batch.size(); ++b) {
      if (k >= wanted_per_batch[b].size()) continue;
      const std::pair<int, int> key{static_cast<int>(b), wanted_per_batch[b][k]};
      if (!claimed.count(key)) return key;
    }
  return {-1, -1};
}

// For a sequence, "sh010_v003.####.exr" with version "v003" loses its extension, then the frame
// part, then the version token, and "v003" is put back after a middle dot behind "sh010". A given
// shot name skips the file name steps.
std::string ContactSheetCellLabel(const std::string& file_name, const std::string& version, bool is_movie,
                                  const std::string& shot_name, const std::string& version_name) {
  std::string name = shot_name;
  if (name.empty()) {
    name = file_name;
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
      const std::string ext = name.substr(dot + 1);
      // Only short endings made of letters count as an extension, so a frame number such as
      // ".0101" is left for the next step.
      const bool letters = !ext.empty() && ext.size() <= 4 &&
                           std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalpha(c); });
      if (letters) name.erase(dot);
    }
    if (!is_movie) {
      std::size_t end = name.size();
      while (end > 0 && (std::isdigit(static_cast<unsigned char>(name[end - 1])) || name[end - 1] == '#')) --end;
      // Trailing digits go only when a separator stands before them, so "sh010" keeps its number.
      if (end < name.size() && end > 0 && IsSep(name[end - 1])) name.erase(end - 1);
    }
  }
  const std::string v = version_name.empty() ? version : version_name;
  // Taken out first so that the version is not said twice; this applies to a given shot name too.
  name = RemoveToken(name, v);
  if (!name.empty() && !v.empty()) return name + " \xC2\xB7 " + v;
  return name.empty() ? v : name;
}

const std::vector<CsCardSize>& CsCardSizes() {
  static const std::vector<CsCardSize> kSizes = {
      {160, "Small (160px)"}, {220, "Medium (220px)"}, {320, "Large (320px)"}, {450, "Extra Large (450px)"}};
  return kSizes;
}

double CsRateOfChoice(int choice, float custom) {
  switch (choice) {
    case 0: return 23.976;
    case 1: return 24;
    case 2: return 25;
    case 3: return 30;
    case 4: return 50;
    case 5: return 60;
    // A custom rate that is zero, negative or NaN fails the comparison and gives 24.
    default: return custom > 0 ? custom : 24;
  }
}

namespace {
bool Finite(const nlohmann::json& v, double& out) {
  if (!v.is_number()) return false;
  // Written before the finite test, so the value may be used only when the result is true.
  out = v.get<double>();
  return std::isfinite(out);
}
}  // namespace

// Fills a local request and moves it out at the very end, so a refusal leaves the caller's one
// untouched. Absent keys keep their defaults, wrong types refuse, and numbers out of range are
// clamped.
bool ParseContactSheetRequest(const nlohmann::json& req, ContactSheetRequest& out, std::string& error) {
  ContactSheetRequest r;
  // The has pointer is null for switches where absent and false mean the same.
  auto boolean = [&](const char* key, bool* has, bool& value) {
    const auto it = req.find(key);
    if (it == req.end()) return true;
    if (!it->is_boolean()) {
      error = std::string(key) + " must be true or false";
      return false;
    }
    if (has) *has = true;
    value = it->get<bool>();
    return true;
  };
  if (!boolean("open", &r.has_open, r.open) || !boolean("reflow", &r.has_reflow, r.reflow) ||
      !boolean("reset", nullptr, r.reset) || !boolean("trace_read", nullptr, r.trace_read) ||
      !boolean("layout_view", &r.has_layout_view, r.layout_view) ||
      !boolean("layout_clean", &r.has_layout_clean, r.layout_clean))
    return false;
  if (const auto it = req.find("press_key"); it != req.end()) {
    if (!it->is_string() || it->get<std::string>() != "layout") {
      error = "press_key must be \"layout\"";
      return false;
    }
    r.press_layout_key = true;
  }
  if (const auto it = req.find("type_text"); it != req.end()) {
    if (!it->is_string() || it->get<std::string>().size() > 256) {
      error = "type_text must be a string of at most 256 bytes";
      return false;
    }
    r.type_text = it->get<std::string>();
  }
  if (const auto it = req.find("mode"); it != req.end()) {
    const std::string m = it->is_string() ? it->get<std::string>() : "";
    if (m != "synced" && m != "free") {
      error = "mode must be \"synced\" or \"free\"";
      return false;
    }
    r.has_mode = true;
    r.synced = m == "synced";
  }
  double d = 0;
  if (const auto it = req.find("card_w"); it != req.end()) {
    if (!Finite(*it, d)) {
      error = "card_w must be a number";
      return false;
    }
    r.has_card_w = true;
    r.card_w = static_cast<float>(std::clamp(d, 80.0, 960.0));
  }
  if (const auto it = req.find("zoom"); it != req.end()) {
    if (!Finite(*it, d)) {
      error = "zoom must be a number";
      return false;
    }
    r.has_zoom = true;
    r.zoom = static_cast<float>(std::clamp(d, 0.15, 5.0));
  }
  if (const auto it = req.find("size"); it != req.end()) {
    double w = 0, h = 0;
    if (!it->is_array() || it->size() != 2 || !Finite((*it)[0], w) || !Finite((*it)[1], h)) {
      error = "size must be [width, height], two numbers";
      return false;
    }
    r.has_size = true;
    r.width = static_cast<float>(std::clamp(w, 200.0, 16384.0));
    r.height = static_cast<float>(std::clamp(h, 150.0, 16384.0));
  }
  if (const auto it = req.find("trace"); it != req.end()) {
    // Only a literal false stops a trace; true is refused further down.
    if (it->is_boolean() && !it->get<bool>()) {
      r.trace = 2;
    } else if (it->is_object()) {
      r.trace = 1;
      if (const auto p = it->find("points"); p != it->end()) {
        if (!p->is_array()) {
          error = "trace.points must be an array of [u, v]";
          return false;
        }
        if (p->size() > 64) {
          error = "trace.points: at most 64 points";
          return false;
        }
        for (const auto& e : *p) {
          double u = 0, v = 0;
          if (!e.is_array() || e.size() != 2 || !Finite(e[0], u) || !Finite(e[1], v)) {
            error = "trace.points must be an array of [u, v], two numbers each";
            return false;
          }
          r.trace_points.emplace_back(static_cast<float>(std::clamp(u, 0.0, 1.0)),
                                      static_cast<float>(std::clamp(v, 0.0, 1.0)));
        }
      }
      if (const auto m = it->find("max_events"); m != it->end()) {
        if (!Finite(*m, d)) {
          error = "trace.max_events must be a number";
          return false;
        }
        // Clamped while still a double, so a huge number cannot overflow the integer conversion.
        r.trace_max_events = static_cast<std::int64_t>(std::clamp(std::floor(d), 1000.0, 2000000.0));
      }
    } else {
      error = "trace must be an object {\"points\": [[u, v], ...], \"max_events\": n} or false";
      return false;
    }
  }
  out = std::move(r);
  return true;
}

ContactSheetBarPlan PlanContactSheetBar(const CsBarInput& in) {
  // Written as a negation so that NaN counts as unscaled along with zero and negative scales.
  const bool unscaled = !(in.scale > 0);
  const float s = unscaled ? 1.0f : in.scale;
  ContactSheetBarPlan plan;
  plan.padding = unscaled ? 10 : std::round(10 * s);
  plan.control_h = unscaled ? 36 : std::round(36 * s);
  plan.bar_h = unscaled ? 56 : 2 * plan.padding + plan.control_h;
  const float m = std::round(32 * s), P = std::round(14 * s), Sl = std::round(12 * s), Sr = std::round(6 * s);
  // The order in which controls leave the bar: level n drops the first n entries, so level 3 drops
  // 6, 7 and 3. The first level that fits wins.
  static const int kCollapse[8] = {6, 7, 3, 2, 1, 0, 5, 4};
  for (int level = 0; level <= 8; ++level) {
    std::set<int> gone(kCollapse, kCollapse + level);
    std::vector<int> left, right;
    for (int id : {0, 1, 2, 3})
      if (!gone.count(id)) left.push_back(id);
    for (int id : {4, 5, 6, 7})
      if (!gone.count(id)) right.push_back(id);
    float lw = 0, rw = 0;
    for (std::size_t k = 0; k < left.size(); ++k) lw += in.widths[left[k]] + (k ? Sl : 0);
    for (std::size_t k = 0; k < right.size(); ++k) rw += in.widths[right[k]] + (k ? Sr : 0);
    // The "More" button's width is counted with the right group, with a gap only when a control
    // stands beside it.
    if (!gone.empty()) rw += (right.empty() ? 0 : Sr) + m;
    float total = 2 * P + lw + rw;
    if (!left.empty() && rw > 0) total += Sl;
    // The half unit absorbs rounding. With each width 100 at scale 1, level 0 needs 894 and level
    // 1 needs 826, so 850 available settles on level 1.
    const bool fits = total <= in.available + 0.5f;
    // The last level is taken even when it does not fit, so a plan always comes out, marked as
    // overflowing.
    if (!fits && level < 8) continue;
    plan.level = level;
    plan.overflow = !fits;
    plan.more.assign(gone.begin(), gone.end());
    auto place = [&](int id, float x) {
      const float h = id == 0 ? plan.control_h : m;
      plan.items.push_back({id, x, in.widths[id], plan.padding + std::round((plan.control_h - h) / 2), h});
    };
    float x = P;
    for (int id : left) {
      place(id, x);
      x += in.widths[id] + Sl;
    }
    float rx = fits ? in.available - P - rw : (left.empty() ? P : x);
    for (int id : right) {
      place(id, rx);
      rx += in.widths[id] + Sr;
    }
    if (!plan.more.empty()) {
      plan.more_w = plan.more_h = m;
      plan.more_x = std::max(in.available - P - m, P);
      plan.more_y = plan.padding + std::round((plan.control_h - m) / 2);
    }
    break;
  }
  return plan;
}

std::vector<int> CsReadingOrder(const std::vector<std::pair<float, float>>& positions) {
  std::vector<int> byy(positions.size());
  for (std::size_t i = 0; i < byy.size(); ++i) byy[i] = static_cast<int>(i);
  auto at = [&](int i) { return positions[static_cast<std::size_t>(i)]; };
  // Stable sorting keeps cards with equal coordinates in their incoming order.
  std::stable_sort(byy.begin(), byy.end(), [&](int a, int b) { return at(a).second < at(b).second; });
  // A row holds the cards within 10 units of its first card's y.
  std::vector<int> order;
  // Distance is measured from the row's first card, not the previous one, so a slow drift cannot
  // join rows: y of 0, 8 and 16 gives {0, 8} and {16}.
  for (std::size_t k = 0; k < byy.size();) {
    const float y0 = at(byy[k]).second;
    std::size_t end = k;
    while (end < byy.size() && at(byy[end]).second - y0 <= 10) ++end;
    std::vector<int> row(byy.begin() + static_cast<long>(k), byy.begin() + static_cast<long>(end));
    std::stable_sort(row.begin(), row.end(), [&](int a, int b) { return at(a).first < at(b).first; });
    order.insert(order.end(), row.begin(), row.end());
    k = end;
  }
  return order;
}

CsSelectionPlan PlanContactSheetSelectionBar(float available, float scale, const float natural[6]) {
  const float s = scale > 0 ? scale : 1.0f;
  const float P = std::round(14 * s), gap = std::round(10 * s), top = std::round(8 * s), row_h = std::round(26 * s),
              row_gap = std::round(6 * s);
  const float room = std::max(0.0f, available - 2 * P);
  CsSelectionPlan plan;
  float x = P;
  int line = 0;
  bool first = true;
  for (int kind = 0; kind < 6; ++kind) {
    CsSelPlanItem it;
    it.kind = kind;
    it.width = natural[kind];
    // Cut to the room between the paddings, so an item too wide for the bar still fits on a line
    // of its own.
    if (it.width > room) {
      it.width = room;
      it.clipped = true;
    }
    // The first item of a line never wraps, which would leave an empty line above it.
    if (!first && x + it.width > available - P) {
      ++line;
      x = P;
      first = true;
    }
    // Pushed to the right edge, but not over the item before it.
    if (kind == 5) it.x = std::max(available - P - it.width, x);
    else it.x = x;
    it.line = line;
    it.y = line * (row_h + row_gap) + top;
    it.height = row_h;
    x = it.x + it.width + gap;
    first = false;
    plan.items.push_back(it);
  }
  plan.lines = line + 1;
  // Two lines at scale 1 make 2 x 26 + 2 x 8 + 6 = 74.
  plan.bar_h = plan.lines * row_h + 2 * top + (plan.lines - 1) * row_gap;
  return plan;
}

std::string CsSelectionText(int count) {
  return std::to_string(count) + (count == 1 ? " shot selected" : " shots selected");
}

CsSavedView CsReadSavedView(const nlohmann::json& c) {
  CsSavedView v;
  if (!c.is_object()) return v;
  if (const auto it = c.find("contact_sheet_card_w"); it != c.end() && it->is_number()) {
    const double w = it->get<double>();
    // The range is tested before narrowing to float; a non-finite width falls back to the default
    // 220.
    v.card_w = !std::isfinite(w) ? 220.0f : w <= 80 ? 80.0f : w >= 960 ? 960.0f : static_cast<float>(w);
  }
  // A value of the wrong type counts as missing, so one bad entry does not spoil the others.
  auto flag = [&](const char* key, bool fallback) {
    const auto it = c.find(key);
    return it != c.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  v.labels = flag("contact_sheet_labels", true);
  v.badges = flag("contact_sheet_badges", true);
  v.storyboard = flag("contact_sheet_storyboard", false);
  if (const auto it = c.find("contact_sheet_storyboard_mode"); it != c.end() && it->is_number_integer())
    v.storyboard_mode_1 = it->get<long long>() == 1;
  return v;
}

std::map<std::string, std::pair<float, float>> CsReadSavedPositions(const nlohmann::json& c) {
  std::map<std::string, std::pair<float, float>> out;
  if (!c.is_object()) return out;
  const auto it = c.find("contact_sheet_positions");
  if (it == c.end() || !it->is_object()) return out;
  const auto centred = c.find("contact_sheet_layout_centered");
  // An old x of 24 becomes 12, which is where CsGridSlot puts the first column at gap 24.
  const float shift = centred != c.end() && centred->is_boolean() && centred->get<bool>() ? 0.0f : -12.0f;
  for (const auto& [path, p] : it->items()) {
    // A malformed entry is dropped alone and the remaining positions are kept.
    if (!p.is_object() || !p.contains("x") || !p.contains("y") || !p["x"].is_number() || !p["y"].is_number()) continue;
    const double x = p["x"].get<double>(), y = p["y"].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    out[path] = {static_cast<float>(x) + shift, static_cast<float>(y)};
  }
  return out;
}

nlohmann::json CsSavedViewMembers(const CsSavedView& v, bool reflow,
                                  const std::map<std::string, std::pair<float, float>>& positions) {
  // Made an object explicitly, since an empty map would otherwise be written as null.
  nlohmann::json pos = nlohmann::json::object();
  for (const auto& [path, p] : positions) pos[path] = {{"x", p.first}, {"y", p.second}};
  // The centred mark is written as true because reading has already shifted old positions; without
  // it the next read would move them another 12 units left.
  return {{"contact_sheet_card_w", v.card_w},
          {"contact_sheet_labels", v.labels},
          {"contact_sheet_badges", v.badges},
          {"contact_sheet_storyboard", v.storyboard},
          {"contact_sheet_storyboard_mode", v.storyboard_mode_1 ? 1 : 0},
          {"contact_sheet_reflow_grid", reflow},
          {"contact_sheet_positions", pos},
          {"contact_sheet_layout_centered", true}};
}

std::vector<std::uint8_t> CsTraceSamples(const std::vector<std::uint8_t>& rgba, int w, int h,
                                         const std::vector<std::pair<float, float>>& points) {
  std::vector<std::uint8_t> out;
  // A buffer too small for the stated size gives no samples at all, not a partial list.
  if (w < 1 || h < 1 || rgba.size() < std::size_t(w) * std::size_t(h) * 4) return out;
  for (const auto& [u, v] : points) {
    // The point's own pixel is kept inside first, then its neighbours.
    const int cx = std::clamp(static_cast<int>(std::floor(u * w)), 0, w - 1);
    const int cy = std::clamp(static_cast<int>(std::floor(v * h)), 0, h - 1);
    int sum[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // Neighbours outside the picture repeat the edge pixel, so nine are always summed and the
        // divisor stays 9 in corners too.
        const int x = std::clamp(cx + dx, 0, w - 1), y = std::clamp(cy + dy, 0, h - 1);
        const std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
      }
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(sum[c] / 9));
  }
  return out;
}
