/*
 * Draws two overlays on the viewer, an info bar of six text slots and a watermark, and keeps their
 * settings and status. InstallViewerInfoMarks has to run first: it stores the loop state, reads
 * the kept settings and registers ViewNow as the source of the track's facts for the texts. Each
 * DrawViewerInfoMarks call then places both marks by g_picture_rect and records the outcome. The
 * status functions report from these records while they are fresh, and the settings themselves
 * live in globals shared with the menu and the config writer.
 */
#include "app/viewer/viewer_info_marks.h"
#include "app/prefs/panel_settings.h"
#include "app/core/session_config_file.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <stb/stb_image.h>

#include "app/core/profile_identity.h"
#include "app/core/rect_json.h"
#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/system_facts.h"
#include "app/core/text.h"
#include "app/viewer/info_bar_layout.h"
#include "app/loop_state.h"
#include "app/prefs/session_config_keys.h"
#include "app/routes/thumbnail_gl.h"
#include "app/viewer/viewer_notices.h"
#include "app/viewer/viewport_picture.h"
#include "color/grading_params.h"
#include "export/burn_in.h"
#include "export/viewport_burn_in.h"
#include "app/prefs/prefs_window.h"
#include "app/prefs/watermark_popover.h"
#include "export/viewport_watermark.h"
#include "export/watermark_presets.h"
#include "media/movie_thread_a.h"
#include "media/redraw.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "media/frame_numbers.h"
#include "playlist/playlist_manager.h"
#include "playlist/shot_numbering.h"
#include "render/grading_shader.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

namespace {

// The kept profile name, else the login name.
std::string ProfileUserName() {
  const std::string name = IdentityFieldText(g_profile_identity.name);
  return name.empty() ? GetSystemUsername() : name;
}

// Null until InstallViewerInfoMarks runs; ViewNow then leaves the rate and range at their
// defaults.
const LoopState* g_loop = nullptr;
// ViewNow is called back with a frame index alone, so the scale reaches it through this variable.
float g_read_scale = 1.0f;

// What the last attempt to draw the bar produced, kept for InfoBarStatusJson; frame -1 means there
// has been none.
struct InfoBarLast {
  int32_t frame = -1;
  bool drawn = false;
  std::vector<std::string> texts;
  InfoBarRect band;
};
InfoBarLast g_info_bar_last;

// A record made in frame 100 counts through frame 102. The context is checked first because
// GetFrameCount needs one.
bool Recent(int32_t frame) {
  return frame >= 0 && ImGui::GetCurrentContext() && ImGui::GetFrameCount() - frame <= 2;
}

nlohmann::json Corners(float x0, float y0, float x1, float y1) {
  return nlohmann::json::array({static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                                static_cast<double>(y1)});
}

// Track A as the viewer shows it; the loop state gives the rate and range.
ViewportBurnInView ViewNow(int frame_index) {
  ViewportBurnInView v;
  if (g_loop) {
    v.rate_choice = g_loop->fps_idx;
    v.custom_rate = g_loop->custom_fps;
    v.in_point = g_loop->in_point;
    v.out_point = g_loop->out_point;
  }
  v.first_number = ShotFirstNumber(TrackANumbering());
  v.is_movie = g_is_video.load();
  if (!v.is_movie) {
    const SequenceLogic::SharedFrames files = g_sequence_store_a.Get();
    // An index outside the list, or a file with no number of its own (a negative result), leaves
    // the field at its default.
    if (files && frame_index >= 0 && static_cast<size_t>(frame_index) < files->size()) {
      const int32_t n = SequenceFileFrameNumber((*files)[static_cast<size_t>(frame_index)]);
      if (n >= 0) v.sequence_file_number = n;
    }
  }
  v.read_scale = g_read_scale;
  v.active_layer = g_active_layer_idx.load();
  v.user = ProfileUserName();
  const int row = g_current_playlist_idx.load();
  PlaylistItem item;
  // Works on a copy of the row's item; if there is no current row or the copy fails, has_row is
  // not set.
  if (row >= 0 && g_playlist.GetItemCopyForViews(static_cast<size_t>(row), item)) {
    v.has_row = true;
    FillBurnInInfoFromItem(item, gdata.grade_a.input_space, gdata.grade_a.display_space, v.row);
  }
  return v;
}

// The same three keys are written by the writer in ReadKeptSettings and read back there, so a
// change to one must be made in all three places.
void SaveInfoBar() {
  SaveSessionConfigMembers({{"info_bar_enabled", g_show_info_bar},
                            {"info_bar_on_top", g_info_bar_on_top},
                            {"info_bar", BurnInSpecToJson(g_info_bar_spec)}});
}

void SaveWatermark() { SaveSessionConfigMembers(ViewportWatermarkSettingsJson()); }

void ReadKeptSettings() {
  const nlohmann::json& c = SessionConfigAtStart();
  // Registered before the early return below, so the settings are written even if no config could
  // be read at the start. The writer reads the globals when it is called and therefore stores
  // their current values.
  RegisterSessionConfigWriter("info_bar_watermark", [](nlohmann::json& doc, std::int32_t) {
    doc["info_bar_enabled"] = g_show_info_bar;
    doc["info_bar_on_top"] = g_info_bar_on_top;
    doc["info_bar"] = BurnInSpecToJson(g_info_bar_spec);
    const nlohmann::json w = ViewportWatermarkSettingsJson();
    for (auto it = w.begin(); it != w.end(); ++it) doc[it.key()] = it.value();
  });
  if (!c.is_object()) return;
  // The type is checked because get would throw on a value of another type; such a value leaves
  // the default in place.
  if (c.contains("info_bar_enabled") && c["info_bar_enabled"].is_boolean())
    g_show_info_bar = c["info_bar_enabled"].get<bool>();
  if (c.contains("info_bar_on_top") && c["info_bar_on_top"].is_boolean())
    g_info_bar_on_top = c["info_bar_on_top"].get<bool>();
  if (c.contains("info_bar") && c["info_bar"].is_object()) {
    for (const std::string& key : BurnInSpecFromJson(c["info_bar"], g_info_bar_spec))
      LogMsg("[Config] info_bar: unknown key '" + key + "' ignored");
  }
  ReadViewportWatermarkSettings(c);
}

// Expands the six slots to texts, measures them and lets PlanInfoBar place them. The early returns
// leave the old record untouched, and it goes stale through Recent.
void DrawInfoBar(int32_t frame_index, int tex_w, int tex_h) {
  if (!g_show_info_bar || tex_w < 2 || tex_h < 2) return;
  const BurnInSpec& spec = g_info_bar_spec;
  if (std::all_of(spec.slots.begin(), spec.slots.end(), [](const std::string& s) { return s.empty(); })) return;
  const std::vector<std::string> texts = ExpandBurnInSpec(spec, BuildViewportBurnInInfo(frame_index, tex_w, tex_h));

  ImFont* font = ImGui::GetFont();
  const float s = g_dpi_scale.load();
  InfoBarInputs in;
  // The floor of 0.25 keeps a tiny, zero or negative scale from giving unusable text.
  in.text_size = ImGui::GetFontSize() * std::max(spec.scale, 0.25f);
  in.pad = 6.0f * s;
  // Relies on ExpandBurnInSpec returning at least six texts, one for each slot.
  for (size_t i = 0; i < 6; ++i) {
    in.present[i] = !texts[i].empty();
    in.widths[i] = in.present[i] ? font->CalcTextSizeA(in.text_size, FLT_MAX, 0.0f, texts[i].c_str()).x : 0.0f;
  }
  const PictureRect& p = g_picture_rect;
  in.picture = {p.x, p.y, p.x + p.w, p.y + p.h};
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  in.window = {wp.x, wp.y, wp.x + ws.x, wp.y + ws.y};
  in.on_top = g_info_bar_on_top;
  // The headline has to be drawn earlier in the frame, or the bar is laid out around the previous
  // rectangle.
  const ScreenRect& h = g_viewer_headline_rect;
  in.headline = {h.x0, h.y0, h.x1, h.y1};
  const InfoBarPlan plan = PlanInfoBar(in);

  // Recorded before the check on plan.drawn, so the status can still give the texts of a bar that
  // was not drawn.
  g_info_bar_last.frame = ImGui::GetFrameCount();
  g_info_bar_last.texts = texts;
  g_info_bar_last.drawn = plan.drawn;
  g_info_bar_last.band = plan.band;
  if (!plan.drawn) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (spec.background)
    dl->AddRectFilled(ImVec2(plan.band.x0, plan.band.y0), ImVec2(plan.band.x1, plan.band.y1),
                      ThemeU32(ThemeRole::info_bar_bg), 4.0f * s);
  const ImU32 colour = ThemeU32(ThemeRole::info_bar_text);
  for (size_t i = 0; i < 6; ++i) {
    if (plan.shown[i]) dl->AddText(font, in.text_size, ImVec2(plan.x[i], plan.y[i]), colour, texts[i].c_str());
  }
}

// Asks for a redraw just after the next whole second, so that a shown time does not lag while
// nothing else moves. At 0.3 into a second the wake is 0.702 away; the extra 2 ms avoid waking
// just before the change.
void KeepClockCurrent() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double secs = std::chrono::duration<double>(now).count();
  const double frac = secs - std::floor(secs);
  RedrawLogic::WakeAt(glfwGetTime() + (1.0 - frac) + 0.002);
}

int DrawRand() { return std::rand(); }

// The logo is read when its path changes, not every frame; a file that cannot
// be read leaves no logo (drawn as nothing) and says so once in the log.
void RefreshLogoTexture() {
  static std::string loaded;
  static bool tried = false;
  // The flag lets the first call through even when the path equals the initial empty string.
  if (tried && loaded == g_watermark_image_path) return;
  tried = true;
  // Set before the file is read, so a failed load is not tried again in each frame.
  loaded = g_watermark_image_path;
  if (g_watermark_image_tex.id != 0) DeleteThumbnailTexture(g_watermark_image_tex.id);
  // Cleared at once, so that no later return leaves the id of a deleted texture behind.
  g_watermark_image_tex = {};
  if (loaded.empty()) return;
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count and
  // is not used.
  unsigned char* rgba = stbi_load(loaded.c_str(), &w, &h, &channels, 4);
  if (!rgba) {
    LogMsg("[Watermark] the logo image could not be read (" + std::string(stbi_failure_reason()) +
           "); no logo is drawn: " + loaded);
    return;
  }
  const uint32_t tex = MakeThumbnailTexture(w, h, rgba);
  // Freed before the texture is checked, so both outcomes release the pixels.
  stbi_image_free(rgba);
  if (tex == 0) {
    LogMsg("[Watermark] no texture could be made for the logo; no logo is drawn: " + loaded);
    return;
  }
  g_watermark_image_tex = {tex, w, h};
}

// Finds the mark's size, then its position by mode, then records and draws it. The size has to
// come first because the fixed and floating positions depend on it.
void DrawWatermark(int32_t frame_index, int tex_w, int tex_h, bool playing) {
  if (!g_show_watermark) return;
  KeepClockCurrent();

  const bool logo = g_watermark_type != 0;
  std::string text;
  float w = 0, h = 0;
  ImFont* font = ImGui::GetFont();
  const float font_size = ImGui::GetFontSize() * g_watermark_scale;
  if (logo) {
    RefreshLogoTexture();
    const WatermarkTexture& t = g_watermark_image_tex;
    if (t.id != 0 && t.width > 0) {
      // The width is fixed and the height follows the image's proportions: a 300×100 logo at scale
      // 1 is drawn 150×50.
      w = 150.0f * g_watermark_scale;
      h = w * static_cast<float>(t.height) / static_cast<float>(t.width);
    }
  } else {
    if (g_watermark_source != 0) {
      text = ViewportWatermarkCustomText(frame_index, tex_w, tex_h);
    } else {
      text = WatermarkUserInfoText(ProfileUserName(), g_profile_identity.email, WatermarkLocalAddress(),
                                   WatermarkLocalTime("%Y-%m-%d %H:%M:%S"), g_watermark_show_name,
                                   g_watermark_show_email, g_watermark_show_ip, g_watermark_show_time);
    }
    const ImVec2 m = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, text.c_str());
    w = m.x;
    h = m.y;
  }

  const PictureRect& p = g_picture_rect;
  const WatermarkBox pic{p.x, p.y, p.w, p.h};
  // The tiled mode keeps this corner, as its tiles are spread from the picture's rectangle
  // instead.
  float x = p.x, y = p.y;
  bool drawn = true;
  const int mode = g_watermark_pos_mode;
  if (mode == 0) {
    WatermarkCellPosition(g_watermark_cell, pic, w, h, x, y);
  } else if (mode == 1) {
    // Advances the shared float state by this frame's time, so it must run once per frame; a
    // second call would speed the motion up.
    StepWatermarkFloat(g_watermark_float, playing, ImGui::GetIO().DeltaTime, DrawRand);
    WatermarkFloatPosition(g_watermark_float, pic, w, h, x, y);
    drawn = g_watermark_float.visible;
  }

  // Filled in before the returns below, so a floating mark that is hidden for the moment is still
  // reported for this frame, as not drawn.
  ViewportWatermarkLast& last = g_viewport_watermark_last;
  last.frame = ImGui::GetFrameCount();
  last.drawn = drawn;
  last.text = text;
  last.rect[0] = x;
  last.rect[1] = y;
  last.rect[2] = x + w;
  last.rect[3] = y + h;
  if (mode == 2) {
    DrawViewportWatermarkTiles(text, p.x, p.y, p.w, p.h, w, h);
    return;
  }
  // Clears the counts a tiled frame may have left, which would otherwise show up in the status of
  // a single mark.
  last.tiles = 0;
  last.tiles_truncated = false;
  if (!drawn) return;

  // std::clamp passes NaN through, and converting that to int is undefined, so a value that is not
  // finite becomes 0. An opacity of 0.5 gives an alpha of 127.
  const float o = std::isfinite(g_watermark_opacity) ? std::clamp(g_watermark_opacity, 0.0f, 1.0f) : 0.0f;
  const int alpha = static_cast<int>(o * 255.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (logo) {
    if (g_watermark_image_tex.id != 0)
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_watermark_image_tex.id)), ImVec2(x, y),
                   ImVec2(x + w, y + h), ImVec2(0, 0), ImVec2(1, 1), IM_COL32(255, 255, 255, alpha));
    return;
  }
  // The shadow or the passes go down before the main text so that it lies on top. The shadow fades
  // with the opacity: at 0.5 its alpha is 40.
  if (g_watermark_legibility == 2)
    dl->AddText(font, font_size, ImVec2(x + 1.0f, y + 1.0f), IM_COL32(0, 0, 0, static_cast<int>(o * 80.0f)),
                text.c_str());
  else
    DrawViewportWatermarkPasses(font, font_size, x, y, text);
  dl->AddText(font, font_size, ImVec2(x, y), IM_COL32(255, 255, 255, alpha), text.c_str());
}

const char* PosModeName(int m) { return m == 0 ? "fixed" : m == 2 ? "tiled" : "floating"; }

}  // namespace

void InstallViewerInfoMarks(const LoopState* st) {
  // Only the pointer is kept, so the loop state must outlive the use of these marks.
  g_loop = st;
  ReadKeptSettings();
  SetViewportBurnInViewSource(ViewNow);
}

void DrawViewerInfoMarks(const LoopState& st, std::int32_t frame_index, int tex_width, int tex_height,
                         float read_scale) {
  // Stored before drawing, because building the texts calls ViewNow, which reads it.
  g_read_scale = read_scale;
  DrawInfoBar(frame_index, tex_width, tex_height);
  DrawWatermark(frame_index, tex_width, tex_height, st.playing);
}

void ToggleInfoBar() {
  g_show_info_bar = !g_show_info_bar;
  SaveInfoBar();
}

// item receives a label and whether the entry is ticked, and a true result applies the entry.
// Returns whether a watermark setting changed; opening the settings window does not count and
// saves nothing.
bool DrawWatermarkMenu(bool classic_theme, const std::function<bool(const char*, bool)>& item) {
  bool changed = false;
  if (item("Show Watermark", g_show_watermark)) {
    g_show_watermark = !g_show_watermark;
    changed = true;
  }
  ImGui::Separator();
  struct Place {
    const char* label;
    int cell;
  };
  // Cells count a 3×3 grid row by row, while g_watermark_fixed_pos holds the index in this table:
  // "Bottom Right" is index 3 but cell 8. Reordering the table would change what that index means.
  static const Place kPlaces[5] = {
      {"Top Left", 0}, {"Top Right", 2}, {"Bottom Left", 6}, {"Bottom Right", 8}, {"Center", 4}};
  for (int i = 0; i < 5; ++i) {
    const Place& pl = kPlaces[i];
    // The mode is compared too, because the cell keeps its value while the mark floats or is tiled
    // and must not appear ticked then.
    if (item(pl.label, g_watermark_pos_mode == 0 && g_watermark_cell == pl.cell)) {
      g_watermark_fixed_pos = i;
      g_watermark_pos_mode = 0;
      g_watermark_cell = pl.cell;
      changed = true;
    }
  }
  if (item("Floating (Dynamic)", g_watermark_pos_mode == 1)) {
    g_watermark_pos_mode = 1;
    changed = true;
  }
  // The theme is tested first, so under the classic theme item is not called and the entry does
  // not appear.
  if (!classic_theme && item("Tiled (diagonal)", g_watermark_pos_mode == 2)) {
    g_watermark_pos_mode = 2;
    changed = true;
  }
  ImGui::Separator();
  if (item("Watermark Settings...", false)) g_show_watermark_settings_window = true;
  if (changed) SaveWatermark();
  return changed;
}

nlohmann::json InfoBarStatusJson() {
  // The settings are reported in any case; the texts, drawn state and band need the bar to be on
  // and its record fresh.
  const bool recent = g_show_info_bar && Recent(g_info_bar_last.frame);
  const InfoBarRect& b = g_info_bar_last.band;
  nlohmann::json texts = nlohmann::json::array();
  if (recent) {
    for (const std::string& t : g_info_bar_last.texts) texts.push_back(t);
  }
  return {{"enabled", g_show_info_bar},
          {"on_top", g_info_bar_on_top},
          {"spec", BurnInSpecToJson(g_info_bar_spec)},
          {"drawn", recent && g_info_bar_last.drawn},
          {"texts", texts},
          {"band", recent && g_info_bar_last.drawn ? Corners(b.x0, b.y0, b.x1, b.y1) : nlohmann::json(nullptr)}};
}

nlohmann::json WatermarkRectJson(const SessionUiRect& r) {
  return SessionUiRectJson(r.drawn, r.x0, r.y0, r.x1, r.y1);
}

namespace {

// The popover only while its record is from this frame or the one before.
nlohmann::json WatermarkPopoverJson() {
  const int at = g_watermark_popover_frame;
  if (at < 0 || !ImGui::GetCurrentContext() || ImGui::GetFrameCount() - at > 1) return {{"open", false}};
  const WatermarkPopoverOutput& o = g_watermark_popover_out;
  // Reads n entries through a bare pointer, so the counts passed below must not exceed the sizes
  // of the arrays.
  const auto list = [](const SessionUiRect* rects, int n) {
    nlohmann::json a = nlohmann::json::array();
    for (int i = 0; i < n; ++i) a.push_back(WatermarkRectJson(rects[i]));
    return a;
  };
  return {{"open", true},
          {"window", WatermarkRectJson(o.window)},
          {"enable", WatermarkRectJson(o.enable)},
          {"text", WatermarkRectJson(o.text)},
          {"angle", WatermarkRectJson(o.angle)},
          {"spacing", WatermarkRectJson(o.spacing)},
          {"scale", WatermarkRectJson(o.scale)},
          {"opacity", WatermarkRectJson(o.opacity)},
          {"link", WatermarkRectJson(o.link)},
          {"types", list(o.types, 2)},
          {"sources", list(o.sources, 2)},
          {"modes", list(o.modes, 3)},
          {"cells", list(o.cells, 9)}};
}

}  // namespace

nlohmann::json WatermarkStatusJson() {
  const ViewportWatermarkLast& last = g_viewport_watermark_last;
  // Switching the watermark off ends this at once, even while the last record is still within two
  // frames.
  const bool live = g_show_watermark && Recent(last.frame);
  // Selects which area is reported: rect for a single mark, tile_area for tiles, the other being
  // null. tile_area is stored as position and size, so its corners are worked out by addition.
  const bool tiled = g_watermark_pos_mode == 2;
  const int leg = g_watermark_legibility;
  return {{"enabled", g_show_watermark},
          {"type", g_watermark_type == 0 ? "text" : "logo"},
          {"has_logo", g_watermark_image_tex.id != 0},
          {"source", g_watermark_source == 0 ? "user_info" : "custom_text"},
          {"custom_text", g_watermark_custom_text},
          {"pos_mode", PosModeName(g_watermark_pos_mode)},
          {"cell", g_watermark_cell},
          {"cell_label", WatermarkCellLabel(g_watermark_cell)},
          {"fixed_pos", g_watermark_fixed_pos},
          {"scale", static_cast<double>(g_watermark_scale)},
          {"opacity", static_cast<double>(g_watermark_opacity)},
          {"tile_angle", static_cast<double>(g_watermark_tile_angle)},
          {"tile_spacing", static_cast<double>(g_watermark_tile_spacing)},
          {"legibility", leg == 0 ? "off" : leg == 1 ? "outline" : "shadow"},
          {"presets", [] {
             nlohmann::json names = nlohmann::json::array();
             // Only the names of the presets are listed, not their settings.
             for (const WatermarkPreset& p : g_watermark_presets) names.push_back(p.name);
             return names;
           }()},
          {"drawn", live && last.drawn},
          {"text", live ? last.text : std::string()},
          {"rect", live && !tiled ? Corners(last.rect[0], last.rect[1], last.rect[2], last.rect[3])
                                  : nlohmann::json(nullptr)},
          {"tiles", live ? last.tiles : 0},
          {"tiles_truncated", live && last.tiles_truncated},
          {"tile_area", live && tiled ? Corners(last.tile_area[0], last.tile_area[1],
                                                last.tile_area[0] + last.tile_area[2],
                                                last.tile_area[1] + last.tile_area[3])
                                      : nlohmann::json(nullptr)},
          {"tile_measures", g_watermark_tiles.measure_count},
          {"tile_layouts", g_watermark_tiles.layout_count},
          {"button", Recent(g_watermark_button_frame) ? WatermarkRectJson(g_watermark_button_rect)
                                                       : nlohmann::json(nullptr)},
          {"popover", WatermarkPopoverJson()}};
}
