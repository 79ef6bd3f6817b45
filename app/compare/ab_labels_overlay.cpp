/*
 * Draws a boxed label for each compared track over the picture and keeps a record of what was
 * drawn for the status reply. On every call the clips, mode and view are compared with those of
 * the call before, and a change restarts the idle clock that drives the fade. Texts and box sizes
 * are then measured, PlaceAbLabels picks the positions in picture-relative coordinates, and the
 * boxes are painted and stored in g_ab_label_screen. AbLabelsStatusInto reads that array, so it
 * must run after a draw to report the current frame.
 */
#include "app/compare/ab_labels_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>

#include "compare/versions/essential_facts.h"
#include "app/compare/track_b_versions.h"
#include "compare/ab_labels.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "playlist/timecode_rules.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_scale.h"
#include "ui/shell/view_control.h"

namespace {

// The state at the previous draw. Since view starts at -1, which is no real view, the first draw
// counts as an interaction.
struct AbLabelWatch {
  bool ab_mode = false;
  int view = -1;
  std::string clip_a, clip_b;
};

// Splits at the last slash of either kind: "shots/a\b.mov" gives "b.mov", and a path ending in a
// separator gives an empty string.
std::string FileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

struct TrackClips {
  std::string a, b;            // identities for the watch
  std::string a_name, b_name;  // names for the labels
};

TrackClips ClipsNow() {
  TrackClips c;
  std::string movie_a, movie_b;
  {
    // Both paths are copied under one lock so that they belong together, and the lock is released
    // before the playlist is asked for anything.
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    movie_a = g_video_path;
    movie_b = g_video_path_b;
  }
  const std::string media_a = !movie_a.empty() ? movie_a : g_sequence_store_a.FirstOr(std::string());
  const std::string row_path = CurrentRowMediaPath();
  // The row's path goes before the loaded media as A's identity, while the fallback name still
  // comes from the media.
  c.a = !row_path.empty() ? row_path : media_a;
  c.a_name = FileNameOf(media_a);
  const int row = g_current_playlist_idx.load();
  PlaylistItem item;
  if (row >= 0 && g_playlist.GetItemCopyForViews(static_cast<std::size_t>(row), item) &&
      !item.display_name.empty())
    c.a_name = item.display_name;
  c.b = !movie_b.empty() ? movie_b : g_sequence_store_b.FirstOr(std::string());
  c.b_name = FileNameOf(c.b);
  return c;
}

ImU32 TrackColour(int track, float alpha) {
  ImVec4 c = ThemeVec4(track == 1 ? ThemeRole::track_b : ThemeRole::track_a);
  c.w = alpha;
  return ImGui::ColorConvertFloat4ToU32(c);
}

// Multiplies the theme's own alpha, where TrackColour replaces it: a role at 0.8 faded to 0.5 is
// drawn at 0.4.
ImU32 RoleScaled(ThemeRole role, float alpha) {
  ImVec4 c = ThemeVec4(role);
  c.w *= alpha;
  return ImGui::ColorConvertFloat4ToU32(c);
}

}  // namespace

void DrawAbLabels(const AbLabelsFrame& f) {
  static AbLabelWatch watch;
  const TrackClips clips = ClipsNow();
  // This runs before the early return below, so turning compare on or changing clips while the
  // labels are hidden still restarts the fade.
  if (f.ab_mode != watch.ab_mode || f.ab_view != watch.view || clips.a != watch.clip_a ||
      clips.b != watch.clip_b)
    g_ab_label_interaction_time = f.now;
  watch = {f.ab_mode, f.ab_view, clips.a, clips.b};

  // The records are reset before the early return, so a hidden label leaves no stale rectangle
  // behind for the status reply.
  for (AbLabelScreen& s : g_ab_label_screen) s = AbLabelScreen();
  if (f.presentation || !f.ab_mode || g_ab_label_mode == 2 || f.picture_w <= 1 || f.picture_h <= 1) return;
  const bool wipe_view = f.ab_view == 1 && !f.difference;
  const float alpha = AbLabelAlpha(g_ab_label_mode, wipe_view && f.near_wipe, AbLabelIdleSeconds(f.now));

  // Each label names the version its track shows, when the matrix knows it.
  std::string version_a;
  // Stays -1 unless the lookup fills it in; the range check then leaves version_a empty rather
  // than indexing outside the versions.
  std::int32_t index_a = -1;
  if (const EssentialMatrixFacts* facts = EssentialFactsOfRow(g_current_playlist_idx.load(), index_a))
    if (index_a >= 0 && static_cast<std::size_t>(index_a) < facts->versions.size())
      version_a = facts->versions[static_cast<std::size_t>(index_a)];
  const std::string texts[2] = {
      AbTrackLabelText(0, version_a, clips.a_name, g_ab_label_show_clip_name, 40),
      AbTrackLabelText(1, CurrentTrackBVersions().current_name, clips.b_name, g_ab_label_show_clip_name, 40)};
  const float s = g_dpi_scale.load();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize() * (wipe_view ? 1.25f : 1.6f);
  const float p = 5.0f * s;
  ImVec2 box[2];
  for (int t = 0; t < 2; ++t) {
    const ImVec2 ts = font->CalcTextSizeA(size, 1e9f, 0.0f, texts[t].c_str());
    // Padding is p on the left and right but p/2 above and below, matching the text offset used
    // when drawing. At scale 1, a text of 100 x 20 gets a box of 110 x 25 with the text at (5,
    // 2.5).
    box[t] = ImVec2(ts.x + 2 * p, ts.y + p);
  }
  AbLabelInput in;
  in.ab_mode = true;
  // The difference views show B's box alone, as B alone does.
  in.view = f.ab_view == 0 ? 0 : wipe_view ? 1 : 2;
  in.wipe_position = f.wipe_position;
  in.wipe_angle = f.wipe_angle;
  in.flip_h = f.flip_h;
  in.flip_v = f.flip_v;
  in.rotation = f.rotation;
  in.picture_w = f.picture_w;
  in.picture_h = f.picture_h;
  // Window edges are shifted into picture coordinates. With the window at 0 and the picture at
  // -200, viewport_left is 200: the picture's first 200 pixels are out of sight.
  in.viewport_left = f.window_x0 - f.picture_x;
  in.viewport_top = f.window_y0 - f.picture_y;
  in.viewport_right = f.window_x1 - f.picture_x;
  in.viewport_bottom = f.window_y1 - f.picture_y;
  in.a_w = box[0].x;
  in.a_h = box[0].y;
  in.b_w = box[1].x;
  in.b_h = box[1].y;
  in.margin = 10.0f * s;
  // The view switch stands in the viewer's top-right corner: the labels keep
  // clear of it (as drawn last frame; it is drawn after them).
  const ScreenRect& vc = g_view_control_drawn_rect;
  if (!vc.Empty())
    in.keep_clear.push_back({vc.x0 - f.picture_x, vc.y0 - f.picture_y, vc.x1 - f.picture_x, vc.y1 - f.picture_y});
  const AbLabelPlacement placed = PlaceAbLabels(in);
  const AbLabelPlace* where[2] = {&placed.a, &placed.b};

  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int t = 0; t < 2; ++t) {
    AbLabelScreen& rec = g_ab_label_screen[t];
    rec.enabled = true;
    rec.text = texts[t];
    // A label without a place keeps its text and enabled flag in the record but gets no rectangle.
    if (!where[t]->placed) continue;
    const ImVec2 a(f.picture_x + where[t]->x, f.picture_y + where[t]->y);
    const ImVec2 b(a.x + box[t].x, a.y + box[t].y);
    rec.x0 = a.x;
    rec.y0 = a.y;
    rec.x1 = b.x;
    rec.y1 = b.y;
    rec.opacity = alpha;
    // A fully faded label still records its rectangle, but it is neither painted nor listed in the
    // status.
    rec.drawn = alpha > 0.0f;
    if (!rec.drawn) continue;
    const float radius = 4.0f * s;
    dl->AddRectFilled(a, b, RoleScaled(ThemeRole::ab_label_bg, alpha), radius);
    dl->AddRect(a, b, TrackColour(t, alpha), radius, 0, 1.5f * s);
    const std::string& text = texts[t];
    const ImVec2 at(a.x + p, a.y + p / 2);
    // Only the first byte is painted in the track's colour, so the label text has to begin with a
    // one-byte character.
    dl->AddText(font, size, at, TrackColour(t, alpha), text.c_str(), text.c_str() + 1);
    if (text.size() >= 2) {
      const float first = font->CalcTextSizeA(size, 1e9f, 0.0f, text.c_str(), text.c_str() + 1).x;
      dl->AddText(font, size, ImVec2(at.x + first, at.y), RoleScaled(ThemeRole::ab_label_text, alpha),
                  text.c_str() + 1);
    }
  }
}

// `now` must come from the same clock as the two stored times. With the wipe last used at 10 and
// the labels at 12, a `now` of 15 gives 3 seconds.
double AbLabelIdleSeconds(double now) {
  return now - std::max(g_ab_wipe_interaction_time, g_ab_label_interaction_time);
}

void AbLabelsStatusInto(nlohmann::json& viewport) {
  nlohmann::json labels = nlohmann::json::array();
  for (int t = 0; t < 2; ++t) {
    const AbLabelScreen& s = g_ab_label_screen[t];
    if (!s.drawn) continue;
    labels.push_back({{"track", t == 0 ? "A" : "B"},
                      {"text", s.text},
                      {"rect", {s.x0, s.y0, s.x1, s.y1}},
                      {"opacity", s.opacity}});
  }
  viewport["ab_labels"] = labels;
  viewport["ab_label_mode"] = AbLabelModeName(g_ab_label_mode);
}
