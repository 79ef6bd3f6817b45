/*
 * Draws one timeline track, reacts to the mouse on it, and builds the version list its header
 * offers. DrawTimelineTrackRow settles the row's heights, handles presses and scrubbing, paints
 * the background, applies header clicks recorded earlier, then draws strip, header and audio row.
 * Some clicks the header returns act at once; eye, solo and equalizer wait in g_skin_head_clicks
 * until the row is next drawn. The track's path goes through TrackVersionsFor into the header, and
 * a pick comes back through PickTrackVersion to LoadPathOntoTrack. Rows stack through f.row_top,
 * so they must be drawn from top to bottom.
 */
#include "app/timeline/timeline_track_row.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

#include "app/core/log.h"
#include "app/core/path_checks.h"
#include "app/player_context.h"
#include "render/grade_drag.h"
#include "app/timeline/timeline_in_out.h"
#include "app/timeline/timeline_panel.h"
#include "app/timeline/timeline_track_switches.h"
#include "app/timeline/track_audio_row.h"
#include "app/timeline/track_thumb_strip.h"
#include "app/playback_globals.h"
#include "compare/versions/version_matrix_state.h"
#include "compare/naming_rules.h"
#include "media/decode_workers.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"
#include "playlist/add_media.h"
#include "playlist/drops.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_window.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"
#include "ui/timeline/track_header_view.h"

namespace {

ImU32 Role(int r) { return ThemeU32(static_cast<ThemeRole>(r)); }

// Paths are compared after this, so "a\b" and "a/b" count as the same file; letter case still
// matters.
std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Accepts both separators whatever the platform; a path ending in a separator gives an empty name.
std::string FileName(const std::string& p) {
  const size_t at = p.find_last_of("/\\");
  return at == std::string::npos ? p : p.substr(at + 1);
}

// Drops only the last extension: "/x/shot_v012.exr" gives "shot_v012", while "shot.0001.exr" gives
// "shot.0001".
std::string StemOf(const std::string& path) {
  std::string stem = FileName(path);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

// What the picker lists: the version token ("v012"), else the file's stem.
std::string VersionNameOf(const std::string& path) {
  const std::string v = ExtractVersion(StemOf(path));
  return v.empty() ? StemOf(path) : v;
}

// The number of a version ("v012" -> 12), -1 when it has none.
int PathVersionNumber(const std::string& path) {
  const std::string v = ExtractVersion(StemOf(path));
  // The first character is the "v" and is skipped, so at least one more is needed. std::stoi
  // throws when no digits follow or the number does not fit an int, and both cases count as
  // unnumbered.
  if (v.size() < 2) return -1;
  try {
    return std::stoi(v.substr(1));
  } catch (...) {
    return -1;
  }
}

void PaintTrackHeaderIcon(TrackHeaderIcon icon, ImDrawList* dl, float x0, float y0, float x1, float y1,
                          std::uint32_t colour) {
  const IconPair* pair = &g_user_icons.wave;
  switch (icon) {
    case TrackHeaderIcon::Eye: pair = &g_user_icons.eye; break;
    case TrackHeaderIcon::Sound: pair = &g_user_icons.sound; break;
    case TrackHeaderIcon::Pin: pair = &g_user_icons.pinn; break;
    default: break;
  }
  // Texture 0 means there is no image, so the button stays without an icon.
  const GLuint tex = pair->normal.texture;
  if (!tex) return;
  const ImVec2 mn(x0, y0), mx(x1, y1);
  const ImU32 ink = Role(17);
  const int r = int(ink & 255), g = int((ink >> 8) & 255), b = int((ink >> 16) & 255);
  // Integer brightness of the ink colour with weights adding up to 1000: a grey of 127 gives
  // 127000 and asks for the two-layer icon, a grey of 128 gives 128000 and keeps the plain
  // texture.
  const SkinIconLayers layers = (299 * r + 587 * g + 114 * b <= 127999) ? SkinIconLayersFor(tex) : SkinIconLayers{};
  // The ground goes down first in its own theme colour, then the glyph over it in the colour the
  // header asked for; reversed, the ground would cover the glyph.
  if (layers.ground) {
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(layers.ground)), mn, mx, ImVec2(0, 0),
                 ImVec2(1, 1), Role(90));
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(layers.glyph)), mn, mx, ImVec2(0, 0),
                 ImVec2(1, 1), colour);
    return;
  }
  dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), mn, mx, ImVec2(0, 0), ImVec2(1, 1), colour);
}

// Clicks recorded last frame on eye, solo and equalizer take effect now.
void ApplyDeferredHeadClicks(int track, bool& show_video, bool& audio_row_allowed, bool& heard, bool audio_row) {
  SkinHeadClicks& c = g_skin_head_clicks[track];
  // A click recorded in frame 10 is valid in frame 11. If the row is next drawn in frame 12 or
  // later, 10 < 11 holds and the click is dropped instead of firing late.
  if (c.frame >= 0 && c.frame < ImGui::GetFrameCount() - 1) c = SkinHeadClicks{};
  const bool ab = g_ab_mode_on.load();
  const TimelineSoundSwitches& snd = g_timeline_sound;
  if (c.eye) {
    c.eye = false;
    // The eye treats picture and sound as one: if either is showing, all three switches go off,
    // otherwise all three come on.
    const bool now = !(show_video || audio_row_allowed);
    show_video = audio_row_allowed = heard = now;
    RecomputeAudioEnabled(ab);
  }
  if (!audio_row) return;
  if (c.solo) {
    c.solo = false;
    const bool enabled = snd.audio_enabled ? *snd.audio_enabled : true;
    // A track counts as heard only while the main sound switch is on too. With heard true and the
    // main switch off, the click therefore turns the track on instead of silencing it.
    heard = heard && enabled;
    const bool was_off = !heard;
    heard = !heard;
    bool* other = track == 0 ? snd.heard_b : snd.heard_a;
    // Switching a track on silences the other one, unless Ctrl is held to hear both. Switching a
    // track off leaves the other alone.
    if (was_off && !ImGui::GetIO().KeyCtrl && other) *other = false;
    RecomputeAudioEnabled(ab);
  }
  if (c.equalizer) {
    c.equalizer = false;
    std::atomic<bool>& sw = track == 0 ? g_show_animated_spectrum_a : g_show_animated_spectrum_b;
    sw.store(!sw.load());
  }
}

// Finds the file the header's version list is looked up by: for B the movie's path or the first
// image of its sequence, for A the current playlist row. Empty when the track has nothing.
std::string TrackCurrentPath(int track, bool b_movie, const TimelineRowFrame& f) {
  if (track == 1) {
    if (b_movie) {
      // The path is copied while the lock is held, so the caller can use the result after it is
      // released.
      std::lock_guard<std::mutex> lk(g_video_path_mut);
      return g_video_path_b;
    }
    return f.images_b && !f.images_b->empty() ? f.images_b->front() : std::string();
  }
  std::string path;
  const int32_t row = g_current_playlist_idx.load();
  if (row >= 0) g_playlist.GetItemPath(size_t(row), path);
  return path;
}

}  // namespace

void StartBracketDragFromRow(int bracket, bool held, float mouse_x, float scale) {
  StepBracketDrag(g_bracket_drag, true, bracket, held, mouse_x, scale);
}

void DrawRowCacheLine(PlayerContext& ctx, int track, ImDrawList* dl, float x0, float w, float top, int clip_frames,
                      int timeline_frames) {
  if (!ctx.ram_cache) return;
  const bool movie = track == 0 ? g_is_video.load() : g_is_video_b.load();
  // Movie frames are looked up under layer 0, sequence frames under the track's active layer, so
  // the line follows a layer switch.
  const std::int32_t layer = movie ? 0 : (track == 0 ? g_active_layer_idx.load() : g_active_layer_idx_b.load());
  const std::string& key = track == 0 ? ctx.clip_key_a : ctx.clip_key_b;
  const std::vector<std::int32_t> cached = ctx.ram_cache->get_cached_frames(key, layer);
  DrawCacheLine(dl, cached, clip_frames, timeline_frames, x0, w, top, top + 2.0f, CacheLinePlace::Row,
                track == 0 ? g_timeline_geom.cache_a : g_timeline_geom.cache_b);
}

// Finds the first shot that holds the path and lists its versions in order. When no shot holds it,
// names, paths and index stay empty or -1 and only a label is taken from the path itself.
TrackVersionList TrackVersionsFor(const std::map<std::string, std::vector<std::string>>& shots,
                                  const std::string& path) {
  TrackVersionList out;
  if (path.empty()) return out;
  const std::string want = Slashes(path);
  for (const auto& [shot, paths] : shots) {
    const auto hit = std::find_if(paths.begin(), paths.end(), [&](const std::string& p) { return Slashes(p) == want; });
    if (hit == paths.end()) continue;
    // Positions are sorted instead of the paths, so the current entry can still be recognised by
    // its original position afterwards.
    std::vector<size_t> order(paths.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Ascending number, unnumbered last, filing order kept among equals.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const int na = PathVersionNumber(paths[a]), nb = PathVersionNumber(paths[b]);
      // When just one of the two has no number, the numbered one goes first. Without this test the
      // -1 of an unnumbered file would sort ahead of v001.
      if ((na < 0) != (nb < 0)) return nb < 0;
      return na < nb;
    });
    const size_t current = size_t(hit - paths.begin());
    // The last numbered position in sorted order. Files v003, notes, v001 sort to v001, v003,
    // notes, so latest is 1: a current v001 at 0 gets the dot, while v003 at 1 and notes at 2 do
    // not.
    int latest = -1;
    for (size_t k = 0; k < order.size(); ++k)
      if (PathVersionNumber(paths[order[k]]) >= 0) latest = int(k);
    for (size_t k = 0; k < order.size(); ++k) {
      out.paths.push_back(paths[order[k]]);
      out.names.push_back(VersionNameOf(paths[order[k]]));
      if (order[k] == current) out.index = int(k);
    }
    // An older version than the latest reads " ·".
    if (out.index >= 0 && latest >= 0 && out.index < latest) out.names[size_t(out.index)] += " \xC2\xB7";
    return out;
  }
  static const std::regex kVersion("(_v|\\bv)([0-9]+)");
  std::smatch m;
  // The length is checked first because std::regex can use stack in proportion to its input.
  // "/x/shot_v012.exr" matches "_v012" and becomes "v012"; without a match the default label
  // stays.
  if (path.size() <= kMaxPathBytes && std::regex_search(path, m, kVersion)) {
    std::string label = m.str(0);
    if (!label.empty() && label[0] == '_') label.erase(0, 1);
    out.label = label;
  }
  return out;
}

// Track A goes through the playlist: an existing row with this path is reused, otherwise one is
// added and loaded. Track B is handed straight to the context's hook.
void LoadPathOntoTrack(PlayerContext& ctx, int track, const std::string& path) {
  if (path.empty()) return;
  if (track == 0) {
    int found = -1;
    for (size_t i = 0; i < g_playlist.size(); ++i) {
      std::string p;
      if (g_playlist.GetItemPath(i, p) && p == path) {
        found = int(i);
        break;
      }
    }
    // The file is already the current row, so nothing is loaded again.
    if (found >= 0 && found == g_current_playlist_idx.load()) return;
    if (found < 0) {
      AddToPlaylist(path);
      // Takes the last row as the added one. If the playlist is still empty this gives -1, and the
      // test below skips the load.
      found = int(g_playlist.size()) - 1;
    }
    if (found >= 0 && ctx.load_row) ctx.load_row(found);
    return;
  }
  if (!ctx.ram_cache) return;
  if (ctx.put_path_on_b) ctx.put_path_on_b(path);
}

void PickTrackVersion(PlayerContext& ctx, const TrackVersionList& list, int track, int index) {
  if (index < 0 || index >= int(list.paths.size())) return;
  // Only a real change of version moves the counter; picking the current one again still passes
  // the path on.
  if (index != list.index) g_matrix_generation.fetch_add(1);
  LoadPathOntoTrack(ctx, track, list.paths[size_t(index)]);
}

void DrawTimelineTrackRow(const char* letter, const std::string& name, bool is_a, bool& show_video,
                          bool& audio_row_allowed, bool& heard, int track, std::map<int32_t, uint32_t>& thumbs,
                          std::mutex& thumbs_mut, bool audio_row, TimelineRowFrame& f) {
  (void)letter;
  PlayerContext& ctx = *f.ctx;
  ImDrawList* dl = f.draw_list;
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  // A reference to the global switch, so the expand click further down is stored at once. The
  // heights of this frame are already fixed, and the row changes size when it is next drawn.
  bool& expanded = is_a ? g_track_a_expanded : g_track_b_expanded;
  const TrackRowHeights rh =
      TrackRowHeightsFor(f.picture_height_left, f.rows, expanded, audio_row, f.audio_row_height, s);
  const float h = rh.picture, row_h = rh.total, top = f.row_top;
  // The timeline length is 64-bit; it is capped before narrowing so that a huge value cannot wrap
  // to a negative count.
  const int n = int(std::min<int64_t>(ctx.timeline_frames, INT32_MAX));
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The right and bottom edges are excluded, so a pointer on the border never belongs to two rows.
  const bool inside = mouse.x >= f.x0 && mouse.x < f.x0 + f.w && mouse.y >= top && mouse.y < top + row_h;
  const bool hovered = f.tracks_hovered && inside;

  if (track == 1 && hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && ctx.choose_b_file)
    ctx.choose_b_file();
  // Ignored while any popup is open, so a click meant for a menu does not also move the playhead.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    // Alt with unlocked brackets grabs the nearer one; with the brackets locked, Alt+press scrubs
    // like a plain press.
    if (ImGui::GetIO().KeyAlt && !g_lock_in_out)
      StartBracketDragFromRow(NearerBracket(mouse.x, f.x_in, f.x_out), ImGui::IsMouseDown(ImGuiMouseButton_Left),
                              mouse.x, s);
    else
      g_scrubbing_tracks = true;
  }
  // Does not depend on hovering: once started, the scrub follows the pointer's x outside the row
  // as well, until the button is released. Playback is stopped so it does not move the frame away
  // from the pointer.
  if (g_scrubbing_tracks) {
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      if (ctx.current_frame) *ctx.current_frame = TrackScrubFrame(mouse.x, f.x0, f.w, n);
      if (ctx.playing) *ctx.playing = false;
    } else {
      g_scrubbing_tracks = false;
    }
  }

  // Backgrounds.
  const ImU32 row_colour = Role(is_a ? 233 : 234);
  const float right = f.panel_left + f.content_width;
  if (show_video) dl->AddRectFilled(ImVec2(f.panel_left, top), ImVec2(right, top + h), row_colour);
  if (audio_row) {
    const bool over_picture = show_video && mouse.x >= f.x0 && mouse.x < f.x0 + f.w && mouse.y >= top && mouse.y < top + h;
    const bool over_audio =
        mouse.x >= f.x0 && mouse.x < f.x0 + f.w && mouse.y >= top + h && mouse.y < top + h + f.audio_row_height;
    // Pointing at the picture lights up the audio row too; the flag is refreshed only while that
    // row is shown.
    g_timeline_audio_hover[track] = over_picture || over_audio;
    dl->AddRectFilled(ImVec2(f.panel_left, top + h), ImVec2(right, top + row_h),
                      g_timeline_audio_hover[track] ? Role(241) : row_colour);
  }

  // Runs before the strip and the header model, so both already show the switched state in this
  // frame.
  ApplyDeferredHeadClicks(track, show_video, audio_row_allowed, heard, audio_row);

  // Stays 0 when the picture is hidden; the strip's count is the limit for the cache line and is
  // passed to the audio row.
  int clip_frames = 0;
  if (show_video) {
    if (f.tracks_hovered && mouse.x >= f.x0 && mouse.x < f.x0 + f.w && mouse.y >= top && mouse.y < top + h &&
        !name.empty())
      SetTooltipInHost("%s", name.c_str());
    clip_frames = DrawTrackThumbStrip(ctx, track, dl, f.x0, f.w, top, h, f.x_in, f.x_out, thumbs, thumbs_mut,
                                      f.images_a, f.images_b);
    const std::string& key = track == 0 ? ctx.clip_key_a : ctx.clip_key_b;
    // Drawn after the thumbnails so that it lies on top of them, and only during the compare.
    if (g_ab_mode_on.load() && !key.empty()) DrawRowCacheLine(ctx, track, dl, f.x0, f.w, top, clip_frames, n);
  }

  // Versions and layers for the header.
  ImGui::PushID(track);
  TrackVersionList versions;
  {
    // Fetched before g_matrix_mut is taken, because the lookup may lock g_video_path_mut; this way
    // the two locks are not held together. The list owns its strings and outlives the lock.
    const std::string path = TrackCurrentPath(track, f.b_is_movie, f);
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    versions = TrackVersionsFor(MatrixPathsByDepartment(), path);
  }
  TrackHeaderModel m;
  m.scale = s;
  m.font = g_section_label_font;
  m.track = track;
  m.name = name;
  m.width = f.label_w;
  m.height = row_h;
  m.row_height = h;
  m.visible = show_video || audio_row_allowed;
  m.expanded = expanded;
  m.grade_target = g_edit_target == track;
  m.has_audio = expanded && audio_row;
  // Shows sound as on only if this track and the main switch are both on; an uninstalled main
  // switch counts as on.
  m.audio_on = heard && (g_timeline_sound.audio_enabled ? *g_timeline_sound.audio_enabled : true);
  m.spectrum_on = (track == 0 ? g_show_animated_spectrum_a : g_show_animated_spectrum_b).load();
  m.b_chip = track == 1 && g_ab_mode_on.load() && f.b_has_content;
  m.b_pinned = g_track_b_pinned.load();
  m.pin_tooltip = m.b_pinned ? "Track B is pinned: it stays when you change clips in the playlist. Click to unpin."
                             : "Pin track B: keep this clip, its grade and the A/B view when you change clips in the "
                               "playlist";
  m.versions = versions.names;
  m.version_index = versions.index;
  m.version_label = versions.label;
  {
    std::lock_guard<std::mutex> lk(track == 0 ? g_video_layers_mut : g_video_layers_b_mut);
    m.layers = track == 0 ? g_video_layers : g_video_layers_b;
  }
  m.layer_index = (track == 0 ? g_active_layer_idx : g_active_layer_idx_b).load();
  TrackHeaderHooks hooks;
  hooks.draw_icon = &PaintTrackHeaderIcon;
  ImGui::PopID();
  ImGui::SetCursorScreenPos(ImVec2(f.panel_left, top));
  const TrackHeaderOut out = DrawTrackHeader(m, hooks);

  g_timeline_ui_heads[track] = out;
  g_timeline_ui_heads_frame[track] = ImGui::GetFrameCount();
  // These three change switches this frame has already drawn with, so they are stored for the next
  // one. Or-ing keeps a click that is still waiting.
  if (out.eye_clicked || out.solo_clicked || out.equalizer_clicked) {
    SkinHeadClicks& c = g_skin_head_clicks[track];
    c.eye = c.eye || out.eye_clicked;
    c.solo = c.solo || out.solo_clicked;
    c.equalizer = c.equalizer || out.equalizer_clicked;
    c.frame = ImGui::GetFrameCount();
  }
  if (out.box_clicked) g_edit_target = track;
  if (out.expand_clicked) expanded = !expanded;
  // The index refers to the list built above in this same call, so it cannot point into a newer
  // one. Without a current entry there was only a label and nothing to pick.
  if (out.version_pick >= 0 && versions.index >= 0) PickTrackVersion(ctx, versions, track, out.version_pick);
  if (out.layer_pick >= 0) SwitchActiveLayer(track, out.layer_pick);
  if (out.pin_clicked) {
    const bool now = !g_track_b_pinned.load();
    g_track_b_pinned.store(now);
    LogMsg(std::string("[A/B] track B ") + (now ? "pinned" : "unpinned"));
  }
  if (out.replace_clicked && ctx.choose_b_file) ctx.choose_b_file();
  if (out.clear_clicked && ctx.clear_b) ctx.clear_b();

  if (audio_row) {
    TrackAudioRowArgs a;
    a.track = track;
    a.dl = dl;
    a.x0 = f.x0;
    a.w = f.w;
    a.y_a = top + h;
    a.a = f.audio_row_height;
    a.x_in = f.x_in;
    a.x_out = f.x_out;
    a.row_colour = row_colour;
    a.heard = heard;
    a.b_is_movie = f.b_is_movie;
    a.hover = g_timeline_audio_hover[track];
    a.clip_frames = clip_frames;
    a.timeline_frames = n;
    a.scale = s;
    DrawTrackAudioRow(a);
  }

  if (track == 1 && f.b_drop_hint && show_video) {
    const char* hint = "Double-click or drop a plate here to compare";
    const ImVec2 ts = ImGui::CalcTextSize(hint);
    // Centred, but never starting left of or above the row: 300 pixels of text in a width of 400
    // start at 50, in a width of 200 at 0.
    dl->AddText(ImVec2(f.x0 + std::max(0.0f, (f.w - ts.x) / 2), top + std::max(0.0f, (h - ts.y) / 2)),
                ImGui::GetColorU32(ImGuiCol_TextDisabled), hint);
  }

  DropRowRect& drop = track == 0 ? g_drop_row_a : g_drop_row_b;
  // Cuts the drop target to the visible track area. With the area from 100 to 300, a row from 80
  // to 130 accepts drops from 100 to 130; a row scrolled out ends up with dy0 >= dy1 and is marked
  // as not drawn.
  const float dy0 = std::max(f.tracks_top, top), dy1 = std::min(f.tracks_top + f.tracks_h, top + row_h);
  drop = {f.panel_left, dy0, right, dy1, dy0 < dy1 && f.in_main_viewport};

  // A playlist row dropped on track B compares it, while the compare is on.
  if (track == 1 && DraggedPlaylistRow() >= 0 && drop.drawn && g_ab_mode_on.load()) {
    // A missing hook counts as -1, the same as no row dropped.
    const int32_t row =
        ctx.row_dropped_on_track_b ? ctx.row_dropped_on_track_b(drop.x0, drop.y0, drop.x1, drop.y1) : -1;
    if (row >= 0 && ctx.compare_row_as_b) ctx.compare_row_as_b(row, "track_b_row");
  }

  // Leaves a one-pixel gap and tells the next row where to start.
  f.row_top += row_h + 1.0f;
}
