/*
 * Feeds the technical checker and draws its findings over the picture. Each
 * DrawTechnicalCheckBanner call runs Feed first, which tells the checker which shot to watch and
 * copies a new result into g_tc_lines and g_tc_dismissed. The drawing then works from that copy
 * alone and stores its rectangles in g_tc_banner_frame. TcBannerContains and
 * TechnicalCheckFactsNow read that record, so they answer for the banner as last drawn.
 */
#include "app/viewer/technical_check_banner.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "media/frame_numbers.h"
#include "media/ram_cache.h"
#include "media/sequence_store.h"
#include "playlist/row_switch.h"
#include "playlist/shot_numbering.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"

std::vector<TcProblem> g_tc_lines;
bool g_tc_dismissed = false;
TechnicalCheckBannerFrame g_tc_banner_frame;

namespace {

std::uint64_t g_tc_generation = 0;
// Lets the first result be copied even when its generation equals the initial 0.
bool g_tc_generation_taken = false;
std::string g_tc_watched_clip;
std::int32_t g_tc_watched_frames = -1;
// What the cache held of the watched clip when last looked at.
std::uint64_t g_tc_cache_generation = 0;
std::size_t g_tc_cached_frames = 0;

std::uint32_t Role(int role) { return ThemeU32(static_cast<ThemeRole>(role)); }

float R(float v) { return std::round(v); }

void Feed(const TechnicalCheckFeed& feed) {
  TechnicalChecker& checker = TechnicalCheckInstance();
  PublishTechnicalCheckSource(feed.cache, feed.movie ? 0 : feed.layer);
  // The clip key and the frame count together identify the shot, so Watch is called on a change of
  // either and not on each frame.
  if (feed.clip != g_tc_watched_clip || feed.frames != g_tc_watched_frames) {
    g_tc_watched_clip = feed.clip;
    g_tc_watched_frames = feed.frames;
    TcShot shot;
    shot.path = feed.clip;
    shot.frames = feed.frames;
    shot.first_number = ShotFirstNumber(TrackANumbering());
    if (!feed.movie) {
      const SequenceLogic::SharedFrames files = g_sequence_store_a.Get();
      if (files) shot.numbers = TcFileNumbers(*files);
    }
    // The old clip's count must not carry over: with 50 left from it, a new clip's first 20 cached
    // frames would not look like growth and the checker would not be told.
    g_tc_cached_frames = 0;
    g_tc_cache_generation = 0;
    checker.Watch(shot);
  }
  // The checker rests while the clip plays, while a playlist row change runs and while track A's
  // fill is in its coarse-to-fine state.
  const bool paused = feed.playing || g_playlist_transitioning.load() ||
                      g_track_fill_state[0].load() == SequenceLogic::CoarseToFine;
  checker.SetPaused(paused);
  // Frames that reached the cache while the checker slept give it new passes.
  if (!paused && feed.cache && !feed.clip.empty()) {
    const std::uint64_t generation = feed.cache->entries_generation();
    // The generation is compared first, so the cached frames are listed only after the cache
    // changed. It is not stored while paused, so the first unpaused call catches up on what
    // arrived meanwhile.
    if (generation != g_tc_cache_generation) {
      g_tc_cache_generation = generation;
      const std::size_t n = feed.cache->get_cached_frames(feed.clip, feed.movie ? 0 : feed.layer).size();
      // Only growth counts: going from 10 to 14 frames notifies the checker, while a drop from 14
      // to 9 just lowers the baseline for the next comparison.
      if (n > g_tc_cached_frames) checker.NoteFramesArrived();
      g_tc_cached_frames = n;
    }
  }
  const TechnicalChecker::Results r = checker.Read();
  // The lines are copied only when the generation moves, so the drawing code can use them without
  // asking the checker again.
  if (!g_tc_generation_taken || r.generation != g_tc_generation) {
    g_tc_generation_taken = true;
    g_tc_generation = r.generation;
    g_tc_lines = r.problems;
    g_tc_dismissed = r.dismissed;
  }
}

}  // namespace

std::vector<std::int32_t> TcFileNumbers(const std::vector<std::string>& files) {
  std::vector<std::int32_t> out;
  out.reserve(files.size());
  for (const std::string& f : files) {
    const std::int32_t n = SequenceFileFrameNumber(f);
    // Stopping here rather than skipping the file keeps entry i of the result the number of file
    // i.
    if (n < 0) break;
    out.push_back(n);
  }
  return out;
}

std::int32_t TcLineTarget(const TcProblem& line, std::int64_t frames) {
  if (frames <= 0) return -1;
  // In a clip of 100 frames, a line at frame 120 leads to frame 99.
  return std::int32_t(std::clamp<std::int64_t>(line.frame, 0, frames - 1));
}

// The right and bottom edges are outside, and nothing is contained while no banner is shown.
bool TcBannerContains(float x, float y) {
  const ScreenRect& b = g_tc_banner_frame.box;
  return g_tc_banner_frame.shown && x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

ScreenRect PlaceTechnicalCheckBanner(const ScreenRect& viewport, float s, float line_height, std::size_t lines,
                                     const std::vector<ScreenRect>& obstacles) {
  if (s <= 0.0f) s = 1.0f;
  const float gap = R(4 * s), row = line_height + gap, pad = R(6 * s);
  const float W = viewport.x1 - viewport.x0;
  // At most five lines get a row, and a sixth row holds the "more" text. With scale 1 and a line
  // height of 14, eight lines take 6 rows of 18 plus 12 of padding, so the box is 120 high.
  const std::size_t shown = std::min<std::size_t>(lines, 5);
  const bool more = lines > 5;
  // At scale 1 a viewport 1000 wide gives a box of 620, starting 190 from its left edge; a narrow
  // viewport shrinks the box and leaves the padding on both sides.
  const float w = std::min(R(620 * s), W - 2 * pad);
  const float x = R((W - w) * 0.5f + viewport.x0);
  const float height = float(shown + (more ? 1 : 0)) * row + 2 * pad;
  const float y = R(StackBelowObstacles(x, x + w, R(R(36 * s) + viewport.y0), height, obstacles, gap));
  return {x, y, x + w, y + height};
}

void DrawTechnicalCheckBanner(const TechnicalCheckFeed& feed, const ScreenRect& viewport, float s,
                              const std::vector<ScreenRect>& obstacles) {
  Feed(feed);
  TechnicalCheckBannerFrame out;
  if (g_tc_lines.empty() || g_tc_dismissed) {
    // Storing the empty record makes TcBannerContains stop claiming points where the banner used
    // to be.
    g_tc_banner_frame = out;
    return;
  }
  if (s <= 0.0f) s = 1.0f;
  // The invisible buttons below move the layout cursor; it is put back at the end so that later
  // items in the window are not shifted.
  const ImVec2 keep_cursor = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float h = ImGui::GetTextLineHeight();
  // These must match the values in PlaceTechnicalCheckBanner, or the rows would no longer fit the
  // box it returns.
  const float gap = R(4 * s), row = h + gap, pad = R(6 * s);
  const std::size_t shown = std::min<std::size_t>(g_tc_lines.size(), 5);
  const std::int32_t more = g_tc_lines.size() > 5 ? std::int32_t(g_tc_lines.size() - 5) : 0;
  const ScreenRect box = PlaceTechnicalCheckBanner(viewport, s, h, g_tc_lines.size(), obstacles);
  const float w = box.x1 - box.x0, x = box.x0, y = box.y0, height = box.y1 - box.y0;
  draw->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + height), Role(2), gap);
  draw->AddRect(ImVec2(x, y), ImVec2(x + w, y + height), Role(23), gap, 0, 1.0f);
  out.shown = true;
  out.box = {x, y, x + w, y + height};
  out.more = more;

  for (std::size_t j = 0; j < shown; ++j) {
    const float ly = y + pad + float(j) * row;
    ImGui::SetCursorScreenPos(ImVec2(x + pad, ly));
    // All rows use the same button label, so the row index is what gives each one its own ImGui
    // ID.
    ImGui::PushID(int(j));
    // The width leaves a square of one row height at the right for the close button. ImGui does
    // not accept a button of zero width, hence the minimum of 1.
    const bool clicked = ImGui::InvisibleButton("##tc_line", ImVec2(std::max(1.0f, w - 2 * pad - row), row));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    out.lines.push_back({x + pad, ly, x + pad + std::max(1.0f, w - 2 * pad - row), ly + row});
    draw->AddText(ImVec2(x + pad, ly + R(2 * s)), Role(hovered ? 11 : 7), g_tc_lines[j].text.c_str());
    if (hovered) SetTooltipInHost("Go to this frame");
    if (clicked && feed.go_to_frame) {
      const std::int32_t target = TcLineTarget(g_tc_lines[j], feed.frames);
      // The callback runs before g_tc_banner_frame is replaced, so code it calls still sees the
      // previous frame's record.
      if (target >= 0) feed.go_to_frame(target);
    }
  }
  if (more) {
    const std::string text = "+" + std::to_string(more) + " more";
    draw->AddText(ImVec2(x + pad, y + pad + float(shown) * row + R(2 * s)), Role(9), text.c_str());
  }
  const float cx = x + w - pad - row, cy = y + pad;
  ImGui::SetCursorScreenPos(ImVec2(cx, cy));
  const bool close = ImGui::InvisibleButton("##tc_close", ImVec2(row, row));
  const bool close_hovered = ImGui::IsItemHovered();
  out.close = {cx, cy, cx + row, cy + row};
  const float inset = R(row * 0.3f), thick = std::max(1.0f, 1.5f * s);
  const std::uint32_t cross = Role(close_hovered ? 7 : 9);
  draw->AddLine(ImVec2(cx + inset, cy + inset), ImVec2(cx + row - inset, cy + row - inset), cross, thick);
  draw->AddLine(ImVec2(cx + row - inset, cy + inset), ImVec2(cx + inset, cy + row - inset), cross, thick);
  // The checker keeps the dismissal; the banner disappears once Feed copies a result that carries
  // the flag.
  if (close) TechnicalCheckInstance().Dismiss();
  ImGui::SetCursorScreenPos(keep_cursor);
  g_tc_banner_frame = std::move(out);
}

TechnicalCheckFacts TechnicalCheckFactsNow() {
  // The counts are read fresh from the checker, while the lines and the dismissed flag come from
  // the copy made by Feed and may be older.
  const TechnicalChecker::Results r = TechnicalCheckInstance().Read();
  TechnicalCheckFacts f;
  f.frames = r.frames;
  f.analysed = r.analysed;
  f.idle = r.idle;
  f.dismissed = g_tc_dismissed;
  f.lines = g_tc_lines;
  const TechnicalCheckBannerFrame& b = g_tc_banner_frame;
  const auto rect = [](const ScreenRect& q) { return nlohmann::json::array({q.x0, q.y0, q.x1, q.y1}); };
  nlohmann::json lines = nlohmann::json::array();
  for (const ScreenRect& q : b.lines) lines.push_back(rect(q));
  f.banner = {{"shown", b.shown}, {"rect", rect(b.box)}, {"line_rects", lines}, {"more", b.more},
              {"close_rect", rect(b.close)}};
  return f;
}
