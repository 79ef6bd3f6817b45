/*
 * Draws the transport and tool row under the picture and carries out what the user does there. On
 * each call RenderPlaybackToolbar copies the loop state into a model, hands it with a set of hooks
 * to DrawTimelineToolbar, then applies the picks that come back. The hooks funnel nearly
 * everything into Control, which serves one control under four request kinds: draw it, take its
 * press, activate it without a button, or fill its submenu. Frame arithmetic sits apart in the
 * detail functions, which touch no shared state. InstallPlaybackToolbar has to run first, because
 * the helpers work through the loop pointers it stores.
 */
#include "app/timeline/playback_toolbar.h"
#include "app/core/session_config_file.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_tool_row.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/core/atomic_file.h"
#include "app/core/profile.h"
#include "app/core/timecode.h"
#include "app/loop_state.h"
#include "app/playback_globals.h"
#include "media/play_clock.h"
#include "app/player_context.h"
#include "app/prefs/session_config_keys.h"
#include "render/viewport_view.h"
#include "compare/wipe_geometry.h"
#include "app/prefs/prefs_window.h"
#include "app/prefs/watermark_popover.h"
#include "export/viewport_watermark.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "playlist/timecode_rules.h"
#include "render/grading_shader.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/icon_buttons.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/transport_glyphs.h"
#include "ui/timeline/timeline_counter.h"
#include "ui/timeline/timeline_sizes.h"

// An id claims the first free slot when it is first seen and is updated in place afterwards. With
// all 32 slots taken, a new id is dropped silently.
std::array<TransportIconSeen, 32> g_transport_icons_seen;
// Slot 1 belongs to the toolbar drawn while the "Version Board" tab is selected, slot 0 to every
// other case.
std::array<TimelineToolbarLast, 2> g_timeline_toolbar_last;

namespace playback_toolbar_detail {

// A negative out point and one past the end both mean the last frame. With total 100, -1 and 100
// give 99 while 40 stays 40. With total 0 the result is -1, which StopAt raises to 0.
std::int64_t OutPointOr(std::int64_t out, std::int64_t total) {
  return (out < 0 || out >= total) ? total - 1 : out;
}

// Works like the back key of a music player: first to the start of the current clip, then to the
// clip before it. With clips 0-49 and 50-99, frame 60 goes to 50, but frame 52 is only 2 past the
// start and goes to 0.
std::int64_t SkipBackTarget(const std::vector<ClipSpan>& clips, std::int64_t frame, std::int64_t in_point) {
  if (clips.empty()) return in_point;
  // A frame that lies in no clip is treated as if it were in the last one.
  size_t at = clips.size() - 1;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (frame >= clips[i].start && frame <= clips[i].end) {
      at = i;
      break;
    }
  }
  // The 2 frame tolerance lets repeated presses walk backwards; without it a press just after a
  // clip start would keep landing on that same start. In the first clip there is no earlier clip,
  // so the in point is used.
  if (frame - clips[at].start > 2) return clips[at].start;
  return at == 0 ? in_point : clips[at - 1].start;
}

std::int64_t SkipForwardTarget(const std::vector<ClipSpan>& clips, std::int64_t frame, std::int64_t out_point,
                               std::int64_t total) {
  // Writing i + 1 < size() rather than i < size() - 1 keeps an empty list from wrapping the
  // unsigned count. The last clip is left out on purpose: it has no successor, so a frame there,
  // or in no clip, falls through to the out point.
  for (size_t i = 0; i + 1 < clips.size(); ++i)
    if (frame >= clips[i].start && frame <= clips[i].end) return clips[i + 1].start;
  return OutPointOr(out_point, total);
}

// Needs n > 0, since with n = 0 both points would end up at -1. For n = 100, the pair (-1, -1)
// becomes (0, 99), and (150, 40) is first clamped to (99, 40) and then swapped to (40, 99). The
// swap comes last so that it compares points already in range.
void NormaliseInOut(std::int64_t& in, std::int64_t& out, std::int64_t n) {
  if (in < 0) in = 0;
  if (in >= n) in = n - 1;
  if (out >= n || out < 0) out = n - 1;
  if (out < in) std::swap(in, out);
}

// Pure step from one play state to the next: playing is toggled whichever button was pressed, and
// the button sets the direction. The frame moves only when playback starts from the far end. With
// in 10 and out 99, a stopped playhead at 99 restarts forward at 10, and one at 10 restarts in
// reverse at 99.
PlayState PressPlay(PlayState s, bool reverse_button, std::int64_t in_point, std::int64_t out_point,
                    std::int64_t total) {
  const std::int64_t out = OutPointOr(out_point, total);
  if (!reverse_button) {
    s.reverse = false;
    // Only the local copy is corrected, so a bad in point restarts at frame 0 while the stored
    // point stays as it was.
    if (in_point < 0 || in_point > total - 1) in_point = 0;
    if (!s.playing && s.frame >= out) s.frame = in_point;
  } else {
    s.reverse = true;
    if (!s.playing && in_point >= s.frame) s.frame = out;
  }
  s.playing = !s.playing;
  return s;
}

// Cycles 0, 1, 2, 3 and back to 0. The extra + 4 and second modulo keep a negative mode in range,
// as C++ gives a negative remainder: -3 becomes -2, then 2.
int NextLoopMode(int mode) { return ((mode + 1) % 4 + 4) % 4; }

// A mode outside 1 to 3 reads as off, so the name table is never indexed out of range. An empty
// chord leaves out its bracket, or for ping-pong its whole line.
std::string LoopTooltip(int mode, const std::string& chord, const std::string& ping_pong_chord) {
  static const char* const kNames[4] = {"Loop Off", "Single Video Loop", "Playlist Loop", "Ping-Pong Loop"};
  std::string t = std::string("Loop Mode: ") + kNames[(mode >= 1 && mode <= 3) ? mode : 0];
  if (!chord.empty()) t += " [" + chord + "]";
  if (!ping_pong_chord.empty()) t += "\nPing-Pong [" + ping_pong_chord + "]";
  return t + "\nRight-click for options";
}

}  // namespace playback_toolbar_detail

using namespace playback_toolbar_detail;

void RememberTransportIcon(const char* id, int kind, int frame) {
  if (!id) return;
  TransportIconSeen* free_slot = nullptr;
  for (TransportIconSeen& s : g_transport_icons_seen) {
    if (s.id == id) {
      s.kind = kind;
      s.frame = frame;
      return;
    }
    // The first free slot is only noted here, and the search goes on, so an id stored further
    // along is found before a second entry could be made for it.
    if (s.id.empty() && !free_slot) free_slot = &s;
  }
  if (free_slot) *free_slot = {id, kind, frame};
}

namespace {

using C = TlControl;

// Copy of what the host installed. RenderPlaybackToolbar checks st, sv and view once per call; the
// helpers below dereference them unchecked, so they must be reached only through it.
PlaybackToolbarLoop g_loop;
// Handed out by reference from PlaybackToolbarContext, so members that function does not set keep
// whatever was stored in them between calls.
PlayerContext g_context;

// A scale of zero or less counts as 1, so sizes multiplied by it do not collapse.
float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0 ? s : 1.0f;
}

// Glyph codes drawn by TransportButton and logged by RememberTransportIcon. Control uses 4 and 9
// for skipping, 6 and 8 for stepping, 5 and 7 for playing, 14 for mute, 15 for A/B and 16 for
// loop. Other codes go to IconButtonVector.
bool IsTransportGlyph(int g) { return (g >= 4 && g <= 9) || g == 14 || g == 15 || g == 16; }

// The keyboard chords are not part of this build: texts that name one
// leave out the bracket rather than show an empty one.
std::string WithChord(const std::string& head, const std::string& tail = std::string()) { return head + tail; }

void Tooltip(const std::string& text) {
  // Refers to the last submitted item, so call it straight after the button. The text goes through
  // "%s" because it may hold a percent sign itself, as the volume tooltip does.
  if (ImGui::IsItemHovered()) SetTooltipInHost("%s", text.c_str());
}

// One request to a control. IconButton reads size only when drawing and clicked only for a press,
// so the hooks fill the unused one with a dummy value.
struct Call {
  TlDraw req;
  ImVec2 size;
  bool clicked;
};

// Draws the button for a draw request; the clicked flag for a press; true
// for an activate; false for a menu.
bool IconButton(const Call& call, const char* id, int glyph, bool lit, bool marker, const IconPair* icons) {
  switch (call.req) {
    case TlDraw::draw: {
      bool clicked = false;
      if (IsTransportGlyph(glyph)) {
        clicked = TransportButton(id, glyph, call.size, lit, marker, Scale());
        RememberTransportIcon(id, glyph, ImGui::GetFrameCount());
      } else {
        static const IconPair kNone;
        clicked = IconButtonVector(id, glyph, call.size, lit, marker, 0, icons ? *icons : kNone);
      }
      return clicked;
    }
    // No button is submitted here: the click arrives in the request, and only the icon log is
    // updated, so a transport control is logged by either route.
    case TlDraw::press:
      if (glyph == 7) RememberTransportIcon(id, lit ? 102 : 7, ImGui::GetFrameCount());
      else if (IsTransportGlyph(glyph)) RememberTransportIcon(id, glyph, ImGui::GetFrameCount());
      return call.clicked;
    // Answering true makes Control run the same branch as a real click. A menu request answers
    // false, so filling a submenu does not also trigger the button's action.
    case TlDraw::activate:
      return true;
    case TlDraw::menu:
      return false;
  }
  return false;
}

// The right-click menu of the last item (draw and press requests), or the
// content straight into the open More submenu (menu request: ended here).
template <class F>
bool ControlMenu(const Call& call, const char* menu_id, F&& content) {
  // The return value reports who closed the submenu: true means EndMenu has been called here, and
  // Control passes that out through hooks.menu. Calling EndMenu a second time would unbalance
  // ImGui's stack.
  if (call.req == TlDraw::menu) {
    content();
    ImGui::EndMenu();
    return true;
  }
  // An activate request has no button of its own, so a context popup would attach itself to
  // whatever item happened to come last.
  if (call.req == TlDraw::activate) return false;
  if (BeginPopupContextItemInHost(menu_id)) {
    content();
    ImGui::EndPopup();
  }
  return false;
}

// Right after the watermark button: its rectangle for the status reply, the
// right click, and the popover above it (the same ID scope as its opening).
void WatermarkButtonPopover() {
  const int frame = ImGui::GetFrameCount();
  SessionUiLastItemRect(g_watermark_button_rect);
  g_watermark_button_frame = frame;
  // Read before the popover submits items of its own, while the last item is still the button.
  const ImVec2 button = ImGui::GetItemRectMin();
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    // The older look has no popover: its settings window opens instead.
    if (CurrentThemeMode() == ThemeMode::Classic) g_show_watermark_settings_window = true;
    else ImGui::OpenPopup(kWatermarkPopoverId);
  }
  const float s = Scale();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  WatermarkPopoverModel m;
  m.scale = s;
  m.title_font = DefaultBrandLockupFonts().semibold;
  m.label_font = g_section_label_font;
  // The furthest right the popover may start if its 320 units plus a margin of 8 are to fit. At
  // scale 1 in a work area from 0 to 1920 that is 1592, so a button at 1800 is pulled back to 1592
  // and one at 400 keeps its place. In a window too narrow for it, the left edge wins.
  const float right = vp->WorkPos.x + vp->WorkSize.x - std::round(320 * s) - std::round(8 * s);
  m.anchor = ImVec2(std::max(vp->WorkPos.x, std::min(button.x, right)), button.y - std::round(6 * s));
  // The pivot puts the popover's bottom left corner on the anchor, so it grows upwards from just
  // above the button whatever its height.
  m.pivot = ImVec2(0, 1);
  // The popover edits this local copy. The live settings and the session file are touched only
  // when it reports a change, not on every frame it is open.
  WatermarkPrefs prefs = LiveWatermarkPrefs();
  const WatermarkPopoverOutput out = DrawWatermarkPopover(g_watermark_popover, prefs, m);
  if (out.open) {
    g_watermark_popover_out = out;
    g_watermark_popover_frame = frame;
  }
  if (out.changed) {
    ApplyPopoverWatermarkPrefs(prefs);
    SaveSessionConfigMembers(ViewportWatermarkSettingsJson());
  }
  if (out.open_settings) {
    g_prefs_view.page = PrefsPage::Watermark;
    g_show_preferences = true;
  }
}

// Drops any fraction and turns zero, negative and NaN counts into 0, since a comparison with NaN
// is false.
std::int64_t Total(float total_frames) {
  return total_frames > 0 ? static_cast<std::int64_t>(total_frames) : 0;
}

// Clears both playing flags before stepping, then copies the playhead back from the loop, so the
// context holds the frame the loop really reached. The context pointers may be null or, as
// PlaybackToolbarContext sets them, point at the loop's own fields, in which case the second write
// changes nothing.
void StopAt(PlayerContext& ctx, std::int64_t frame) {
  LoopState& st = *g_loop.st;
  if (ctx.playing) *ctx.playing = false;
  st.playing = false;
  LoopStepTo(st, *g_loop.sv, static_cast<std::int32_t>(std::max<std::int64_t>(0, frame)));
  if (ctx.current_frame) *ctx.current_frame = st.playhead;
}

std::vector<ClipSpan> ClipsOfTrackA() {
  std::vector<ClipSpan> clips;
  for (const LoopClipView& c : g_loop.st->clips_a) clips.push_back({c.first_frame, c.end_frame});
  return clips;
}

// Skipping means another playlist row when there is one to go to, and otherwise a move between the
// clips of track A.
void SkipMedia(PlayerContext& ctx, int direction, std::int64_t total) {
  LoopState& st = *g_loop.st;
  const std::int32_t row = g_current_playlist_idx.load();
  // Looks for a row only with at least two rows and a current one; -1 sends the skip on to the
  // clips.
  const std::int32_t next = (g_playlist.size() >= 2 && row >= 0) ? NextPlaylistRowWithMedia(direction, true) : -1;
  if (next >= 0 && ctx.load_row) {
    if (ctx.playing) *ctx.playing = false;
    // Playback is stopped before the new row loads, and the function returns at once because the
    // frame arithmetic below belongs to the old row.
    st.playing = false;
    ctx.load_row(next);
    return;
  }
  const std::int64_t frame = ctx.current_frame ? *ctx.current_frame : st.playhead;
  StopAt(ctx, direction < 0 ? SkipBackTarget(ClipsOfTrackA(), frame, st.in_point)
                            : SkipForwardTarget(ClipsOfTrackA(), frame, st.out_point, total));
}

// Gathers the state for PressPlay and writes the answer back to both the loop and the context.
void Play(PlayerContext& ctx, bool reverse, std::int64_t total) {
  LoopState& st = *g_loop.st;
  PlayState s{ctx.current_frame ? *ctx.current_frame : st.playhead, st.playing, st.reverse};
  const std::int64_t before = s.frame;
  s = PressPlay(s, reverse, st.in_point, st.out_point, total);
  st.reverse = s.reverse;
  st.playing = s.playing;
  if (ctx.playing) *ctx.playing = s.playing;
  // Seeks only if PressPlay moved the frame, so an ordinary pause or resume leaves the playhead
  // alone.
  if (s.frame != before) LoopSeek(st, *g_loop.sv, static_cast<std::int32_t>(s.frame));
  if (ctx.current_frame) *ctx.current_frame = st.playhead;
  g_playlist_transitioning.store(false);
  g_hide_viewport_glitch.store(false);
}

// The mode is held in three places: the number itself and two on/off flags derived from it. Change
// it through here, or they fall out of step.
void SetLoopMode(int mode) {
  g_loop_mode.store(mode);
  g_loop_playback.store(mode != 0);
  g_loop.st->loop = mode != 0;
}

void LoopMenu() {
  // Each label carries its own mode number, because Loop Off is listed last but is mode 0.
  static const struct {
    const char* label;
    int mode;
  } kItems[4] = {{"Loop Single Video", 1}, {"Loop Playlist", 2}, {"Loop Ping-Pong", 3}, {"Loop Off", 0}};
  for (const auto& it : kItems)
    if (ImGui::Selectable(it.label, g_loop_mode.load() == it.mode)) SetLoopMode(it.mode);
}

// Track B counts as loaded with either an image sequence or a movie path. The lock is held while
// the path is read, as a string must not be read while another thread changes it.
bool TrackBHasMedia() {
  std::lock_guard<std::mutex> lock(g_video_path_mut);
  return g_sequence_store_b.Size() > 0 || (g_is_video_b.load() && !g_video_path_b.empty());
}

void SaveAlignStartFrames() { SaveSessionConfigMembers(nlohmann::json{{"align_start_frames", g_align_start_frames.load()}}); }

void AbMenu(PlayerContext& ctx) {
  ViewerCompareState& cmp = g_viewer_compare;
  // Ticked only for the gray and color difference on view 1. If the true difference is on instead,
  // this is false, so choosing the entry switches over to the plain one rather than turning
  // difference off.
  const bool plain_difference = cmp.ab_difference && cmp.ab_view == 1 && !cmp.ab_true_difference;
  if (ImGui::MenuItem("Difference (A in Gray, Changes in Color)", nullptr, plain_difference)) {
    cmp.ab_view = 1;
    cmp.ab_difference = !plain_difference;
    cmp.ab_true_difference = false;
  }
  ImGui::Separator();
  ImGui::TextUnformatted("Load Version B");
  // MenuItem stands first in the condition so that the entry is drawn even when the context has no
  // file chooser; the click then does nothing.
  if (ImGui::MenuItem("Load File...") && ctx.choose_b_file) ctx.choose_b_file();
  if (ImGui::MenuItem("Load Folder...") && ctx.choose_b_folder) ctx.choose_b_folder();
  ImGui::Separator();
  ImGui::TextUnformatted("Swipe Comparison Direction");
  ImGui::Separator();
  static const struct {
    const char* label;
    float angle;
  } kAngles[4] = {{"Horizontal (A/B Left-Right)", 0.0f},
                  {"Vertical (A/B Top-Bottom)", 90.0f},
                  {"Diagonal \\ (Top-Left to Bottom-Right)", 45.0f},
                  {"Diagonal / (Bottom-Left to Top-Right)", 135.0f}};
  // The exact float comparison works because the presets are stored unaltered. A slider value such
  // as 44.9 simply leaves all four unticked.
  for (const auto& a : kAngles)
    if (ImGui::MenuItem(a.label, nullptr, g_ab_angle == a.angle)) g_ab_angle = a.angle;
  ImGui::Separator();
  ImGui::TextUnformatted("Custom Angle:");
  float angle = g_ab_angle;
  if (ImGui::SliderFloat("##ABMenuAngleSlider", &angle, 0.0f, 360.0f, "%.1f deg")) g_ab_angle = angle;
  ImGui::Separator();
  ImGui::TextUnformatted("Reference / Frame Lock");
  if (ImGui::MenuItem("Align Start Frames", nullptr, g_align_start_frames.load())) {
    g_align_start_frames.store(!g_align_start_frames.load());
    SaveAlignStartFrames();
  }
  if (ImGui::IsItemHovered())
    SetTooltipInHost("On: B starts with A's first frame.\nOff: B shows its frame of A's frame number.");
}

// par_idx 1 to 4 picks a fixed ratio and 5 the custom one; 0 and anything else is worked out from
// the native picture size. The first table entry is only padding, so that index and choice line
// up.
float ParValueShown(const PictureView& v) {
  static const float kChoices[5] = {1.0f, 1.0f, 1.33f, 1.5f, 2.0f};
  if (v.par_idx >= 1 && v.par_idx <= 4) return kChoices[v.par_idx];
  if (v.par_idx == 5) return v.custom_par;
  return PixelAspectFor(0, v.custom_par, -1.0f, g_video_native_width.load(), g_video_native_height.load(), 1.0f);
}

void ParField(ImVec2 size) {
  PictureView& v = *g_loop.view;
  const float ds = g_dpi_scale.load();
  float value = ParValueShown(v);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Hover and editing are worked out by hand, since the colors that depend on them must be pushed
  // before the field exists. Its id is active here only if an earlier frame made it so.
  const bool hovered = ImGui::IsMouseHoveringRect(at, ImVec2(at.x + size.x, at.y + size.y));
  const bool editing = ImGui::GetActiveID() == ImGui::GetID("##PARInput");
  const auto role = [](int n) { return ThemeVec4(static_cast<ThemeRole>(n)); };
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, ds > 0 ? std::round(8 * ds) : 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, ds > 0 ? std::max(1.0f, std::round(ds)) : 1.0f);
  // Splits the spare height evenly to centre the text: a field 34 high with a 16 pixel font gets 9
  // above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6 * (ds > 0 ? ds : 1.0f), (size.y - ImGui::GetFontSize()) / 2));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, role(210));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, role(editing ? 213 : hovered ? 212 : 211));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, role(212));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, role(213));
  ImGui::PushStyleColor(ImGuiCol_Border, role(editing ? 216 : hovered ? 215 : 214));
  ImGui::PushStyleColor(ImGuiCol_Text, role(editing || hovered ? 218 : 217));
  ImGui::SetNextItemWidth(size.x);
  const bool changed = ImGui::DragFloat("##PARInput", &value, 0.01f, 0.1f, 10.0f, "px %.2f");
  // Must be asked straight after DragFloat, as it concerns the last item. It catches the end of an
  // edit on a frame where the value itself did not change.
  const bool typed = ImGui::IsItemDeactivatedAfterEdit();
  // The two counts must equal the pushes above, six colors and three style variables, or the
  // styling leaks into later widgets.
  ImGui::PopStyleColor(6);
  ImGui::PopStyleVar(3);
  // Any edit switches to the custom ratio. The value is clamped again because a number typed into
  // a DragFloat can go beyond its drag limits.
  if (changed || typed) {
    v.par_idx = 5;
    v.custom_par = std::clamp(value, 0.1f, 10.0f);
  } else if (hovered && ImGui::GetIO().MouseWheel != 0.0f) {
    // The wheel starts from the ratio on show, so one notch up from the 1.33 preset gives a custom
    // 1.38.
    v.par_idx = 5;
    v.custom_par = std::clamp(value + 0.05f * ImGui::GetIO().MouseWheel, 0.1f, 10.0f);
  }
}

// The row number is stored directly as par_idx, so the order must match the table in
// ParValueShown. A custom ratio, index 5, ticks nothing.
void ParMenu() {
  static const char* const kItems[5] = {"Auto", "1.0 (Square)", "1.33 (Anamorphic)", "1.5", "2.0"};
  for (int i = 0; i < 5; ++i)
    if (ImGui::Selectable(kItems[i], g_loop.view->par_idx == i)) g_loop.view->par_idx = i;
}

void ZoomMenu() {
  LoopState& st = *g_loop.st;
  // Both entries clear initial_fit and recentre the picture, so neither choice keeps an old pan
  // offset.
  if (ImGui::Selectable("Zoom Fit", st.fit)) {
    st.initial_fit = false;
    st.fit = true;
    st.pan_x = st.pan_y = 0;
  }
  if (ImGui::Selectable("Zoom Pix (1:1)", !st.fit && st.zoom == 1.0f)) {
    st.initial_fit = false;
    st.fit = false;
    st.zoom = 1.0f;
    st.pan_x = st.pan_y = 0;
  }
}

void FlipMenu() {
  LoopState& st = *g_loop.st;
  PictureView& v = *g_loop.view;
  ImGui::TextDisabled("MIRROR / FLIP");
  if (ImGui::Selectable("Flip Horizontal", st.flip_h)) st.flip_h = !st.flip_h;
  if (ImGui::Selectable("Flip Vertical", v.flip_v)) v.flip_v = !v.flip_v;
  ImGui::Separator();
  ImGui::TextDisabled("ROTATION");
  static const char* const kTurns[4] = {"Rotation 0\xC2\xB0 (Normal)", "Rotation 90\xC2\xB0 (Clockwise)",
                                        "Rotation 180\xC2\xB0", "Rotation 270\xC2\xB0 (Counter-Clockwise)"};
  // The double modulo lets a negative rotation tick its equivalent, so -1 shows as 270 degrees.
  for (int i = 0; i < 4; ++i)
    if (ImGui::Selectable(kTurns[i], ((v.rotation % 4) + 4) % 4 == i)) v.rotation = i;
  ImGui::Separator();
  if (ImGui::Button("Rotate +90\xC2\xB0", ImVec2(-1, 0))) v.rotation = (v.rotation + 1) % 4;
}

// The control callback.
bool Control(PlayerContext& ctx, std::int64_t total, C ctl, const Call& call) {
  LoopState& st = *g_loop.st;
  // True when a button exists this frame for a tooltip or popup to attach to. Activate and menu
  // requests have none.
  const bool shows = call.req == TlDraw::draw || call.req == TlDraw::press;
  switch (ctl) {
    case C::fps:
      if (call.req == TlDraw::draw) DrawFpsField(true, call.size.x, call.size.y, &st.fps_idx, &st.custom_fps);
      if (call.req == TlDraw::menu) {
        static const char* const kPresets[6] = {"23.976", "24", "25", "30", "50", "60"};
        // The preset's position in the list is the stored index, so the order of the names must
        // not change on its own.
        for (int i = 0; i < 6; ++i)
          if (ImGui::Selectable(kPresets[i], st.fps_idx == i)) st.fps_idx = i;
        ImGui::EndMenu();
        return true;
      }
      return false;
    case C::px:
      if (call.req == TlDraw::draw) {
        ParField(call.size);
        Tooltip("Pixel Aspect Ratio\nDrag to adjust\nDouble-click to type\nRight-click: presets");
      }
      return ControlMenu(call, "PARContextMenu", ParMenu);
    case C::ab: {
      const bool clicked = IconButton(call, "##ABMode", 15, st.ab_mode, true, &g_user_icons.a_b);
      if (clicked) {
        st.ab_mode = !st.ab_mode;
        // Tested after the toggle, so the chooser opens only on switching A/B on with nothing in
        // track B.
        if (st.ab_mode && !TrackBHasMedia() && ctx.choose_b_file) ctx.choose_b_file();
      }
      if (shows) Tooltip("A/B Mode\nRight-click: load or replace Version B, split direction");
      // The right-click menu is tied to A/B mode, but a submenu request must still get through:
      // that submenu is already open and needs its content and its EndMenu.
      if (!st.ab_mode && call.req != TlDraw::menu) return false;
      return ControlMenu(call, "ABMenu", [&ctx] { AbMenu(ctx); });
    }
    case C::skip_back:
    case C::skip_forward: {
      const bool back = ctl == C::skip_back;
      if (IconButton(call, back ? "##SkipBack" : "##SkipFwd", back ? 4 : 9, false, false, nullptr))
        SkipMedia(ctx, back ? -1 : 1, total);
      if (shows) Tooltip(back ? "Previous Media / Go to Start" : "Next Media / Go to End");
      return false;
    }
    case C::step_back:
    case C::step_forward: {
      const bool back = ctl == C::step_back;
      if (IconButton(call, back ? "##StepBack" : "##StepFwd", back ? 6 : 8, false, false, nullptr)) {
        // Steps are held between the in and out points. With no out point and 100 frames, a step
        // from 99 stays at 99; with the in point at 10, a step back from frame 3 lands on 10.
        const std::int64_t frame = ctx.current_frame ? *ctx.current_frame : st.playhead;
        StopAt(ctx, back ? std::max(frame - 1, st.in_point)
                         : std::min(frame + 1, OutPointOr(st.out_point, total)));
      }
      if (shows) Tooltip(back ? "Step Backward (1 Frame)" : "Step Forward (1 Frame)");
      return false;
    }
    case C::play_reverse:
      if (IconButton(call, "##PlayRev", 5, st.playing && st.reverse, false, nullptr)) Play(ctx, true, total);
      if (shows) Tooltip("Play Reverse");
      return false;
    case C::play:
      if (IconButton(call, "##Play", 7, st.playing && !st.reverse, false, nullptr)) Play(ctx, false, total);
      if (shows) Tooltip("Play / Pause");
      return false;
    case C::loop:
      if (IconButton(call, "##Loop", 16, g_loop_mode.load() != 0, false, nullptr))
        SetLoopMode(NextLoopMode(g_loop_mode.load()));
      if (shows) Tooltip(LoopTooltip(g_loop_mode.load(), std::string(), std::string()));
      return ControlMenu(call, "LoopContextMenu", LoopMenu);
    case C::mute: {
      // Track B's sound counts only in A/B mode. RenderPlaybackToolbar repeats this expression for
      // its label, so change both together.
      const bool audible = st.audio_enabled && (st.show_audio_a || (st.ab_mode && st.show_audio_b));
      if (IconButton(call, "##Volume", 14, audible, false, &g_user_icons.sound)) LoopToggleMute(st);
      if (shows) {
        const int volume = static_cast<int>(std::lround(100.0 * std::clamp(st.volume, 0.0f, 1.0f)));
        Tooltip(WithChord(audible ? "Mute Audio" : "Unmute Audio") + "\nVolume " + std::to_string(volume) +
                " %: right-click to change it");
      }
      return ControlMenu(call, "VolumeMenu", [&st] {
        float percent = st.volume * 100.0f;
        ImGui::SetNextItemWidth(160.0f * Scale());
        if (ImGui::SliderFloat("Volume", &percent, 0.0f, 100.0f, "%.0f %%")) st.volume = std::clamp(percent / 100.0f, 0.0f, 1.0f);
      });
    }
    case C::laser: {
      // active_tool is -1 for selection, 0 to 3 for the paint tools and 4 for the laser. A second
      // press on the laser goes back to selection.
      if (IconButton(call, "##Laser", 20, st.active_tool == 4, true, &g_user_icons.laser))
        st.active_tool = st.active_tool == 4 ? -1 : 4;
      if (shows) Tooltip("Laser Pointer\nLeft-click to activate.\nRight-click in the image to change size and color.");
      return false;
    }
    case C::selection:
      if (IconButton(call, "##Cursor", -1, st.active_tool == -1, false, &g_user_icons.mouse)) {
        st.active_tool = -1;
        st.paint_keep_selection = true;
      }
      if (shows) Tooltip("Select");
      return false;
    case C::zoom: {
      if (IconButton(call, "##Zoom", 17, st.fit, true, &g_user_icons.search)) ImGui::OpenPopup("ZoomMenu");
      if (shows) Tooltip("Zoom Mode");
      if (call.req == TlDraw::menu) {
        ZoomMenu();
        ImGui::EndMenu();
        return true;
      }
      // Runs on every frame the button is shown, not just on the click, because ImGui keeps a
      // popup open only while it is submitted. The name must match the OpenPopup call in the same
      // ID scope.
      if (shows && BeginPopupInHost("ZoomMenu")) {
        ZoomMenu();
        ImGui::EndPopup();
      }
      return false;
    }
    case C::flip: {
      const PictureView& v = *g_loop.view;
      const bool lit = st.flip_h || v.flip_v || (v.rotation % 4) != 0;
      if (IconButton(call, "##Flip", v.flip_v ? 12 : 11, lit, true, &g_user_icons.flip_horizontal))
        ImGui::OpenPopup("FlipMenu");
      if (shows) Tooltip("Flip & Rotate Image");
      if (call.req == TlDraw::menu) {
        FlipMenu();
        ImGui::EndMenu();
        return true;
      }
      if (shows && BeginPopupInHost("FlipMenu")) {
        FlipMenu();
        ImGui::EndPopup();
      }
      return false;
    }
    case C::reset_pan:
      if (IconButton(call, "##Focus", 18, false, false, &g_user_icons.focus)) st.pan_x = st.pan_y = 0;
      if (shows) Tooltip("Reset Pan");
      return false;
    case C::fullscreen: {
      // Without a fullscreen query installed the window counts as not fullscreen.
      const bool full = g_loop.fullscreen && g_loop.fullscreen();
      // Only leaves a request in the loop state, 0 to leave and 1 to enter; the window is not
      // changed from inside the toolbar.
      if (IconButton(call, "##Fullscreen", 13, full, false, &g_user_icons.full_screen)) st.pending_fullscreen = full ? 0 : 1;
      if (shows) Tooltip(full ? "Leave Fullscreen" : "Enter Fullscreen");
      return false;
    }
    case C::watermark:
      if (call.req == TlDraw::menu) {
        if (ImGui::MenuItem("Watermark Settings...")) g_show_watermark_settings_window = true;
        return false;
      }
      if (IconButton(call, "##WatermarkTimeline", 27, g_show_watermark, false, nullptr)) {
        g_show_watermark = !g_show_watermark;
        SaveSessionConfigMembers(ViewportWatermarkSettingsJson());
      }
      if (shows) Tooltip("Toggle Watermark\nRight-click for settings");
      if (call.req == TlDraw::draw) WatermarkButtonPopover();
      return false;
    case C::shape:
      // Its buttons come from the context; in More its submenu offers the kinds.
      if (call.req == TlDraw::menu) DrawShapeMenu(true);
      return false;
    default:
      // The paint tools come from the context; the view draws the rest.
      return false;
  }
}

}  // namespace

// A missing key or a value that is not a boolean leaves the current setting alone, so a partial or
// damaged config does not reset it.
void ApplyPlaybackToolbarSettings(const nlohmann::json& config) {
  if (!config.is_object()) return;
  const auto flag = [&config](const char* key, auto&& set) {
    const auto it = config.find(key);
    if (it != config.end() && it->is_boolean()) set(it->get<bool>());
  };
  flag("align_start_frames", [](bool v) { g_align_start_frames.store(v); });
  flag("dont_wait_incomplete_shots", [](bool v) { g_dont_wait_incomplete_shots.store(v); });
}

// Saved flags are restored before the writer is registered, so a save cannot put the defaults over
// them.
void InstallPlaybackToolbar(const PlaybackToolbarLoop& loop) {
  g_loop = loop;
  // The settings the toolbar and the transport commands save come back.
  ApplyPlaybackToolbarSettings(SessionConfigAtStart());
  // Reads the globals when the file is written rather than capturing them now, so a save gets the
  // values of that moment.
  RegisterSessionConfigWriter("playback_toolbar", [](nlohmann::json& doc, std::int32_t) {
    doc["align_start_frames"] = g_align_start_frames.load();
    doc["dont_wait_incomplete_shots"] = g_dont_wait_incomplete_shots.load();
    doc["display_in_timecode"] = g_display_in_timecode;
  });
}

// Points the context straight at the loop's own playhead and playing flag, so a write through
// either is seen by both. Before installation those two pointers are left as they are.
PlayerContext& PlaybackToolbarContext() {
  if (g_loop.st) {
    g_context.current_frame = &g_loop.st->playhead;
    g_context.playing = &g_loop.st->playing;
  }
  g_context.load_row = g_loop.load_row;
  return g_context;
}

// Gives 0 until a loop with a frame counter is installed, which RenderPlaybackToolbar treats as
// nothing on screen.
std::int64_t PlaybackToolbarFrames() {
  return g_loop.sv && g_loop.sv->frame_count ? g_loop.sv->frame_count() : 0;
}

void RenderPlaybackToolbar(PlayerContext& ctx, float total_frames) {
  // The single guard for all the helpers and hooks used below.
  if (!g_loop.st || !g_loop.sv || !g_loop.view) return;
  LoopState& st = *g_loop.st;
  const std::int64_t total = Total(total_frames);
  const float s = g_dpi_scale.load();

  TimelineToolbarModel m;
  m.scale = s;
  // The four tool slots are planned only once the annotation tools are
  // there to fill them; an empty pill would only take room.
  m.paint_tools_shown = static_cast<bool>(ctx.draw_paint_tools);
  // Painting is offered once the annotation tools are installed, while this
  // seat may draw.
  m.annotate_enabled = static_cast<bool>(ctx.draw_paint_tools) && PaintAllowedHere();
  m.ab_mode = st.ab_mode;
  // View 3 exists only in the toolbar: the difference is stored as view 1 plus a flag. It is put
  // together here and taken apart again when a pick comes back.
  m.ab_view = (g_viewer_compare.ab_view == 1 && st.ab_mode && g_viewer_compare.ab_difference) ? 3
                                                                                              : g_viewer_compare.ab_view;
  m.loop_mode = g_loop_mode.load();
  m.playing = ctx.playing ? *ctx.playing : st.playing;
  m.reverse = st.reverse;

  // The shot's own start number, else the first number of its numbering.
  const std::int64_t first = g_loop.sv->shot_first_number ? g_loop.sv->shot_first_number() : 0;
  // An unusable rate falls back to 24, so the timecode below is not computed from zero.
  const double rate = PlaybackRateFor(st.fps_idx, st.custom_fps) > 0 ? PlaybackRateFor(st.fps_idx, st.custom_fps) : 24.0;
  bool drop = false;
  if (TimecodeRateCanDrop(rate)) {
    std::string path;
    const std::int32_t row = g_current_playlist_idx.load();
    if (row >= 0 && static_cast<size_t>(row) < g_playlist.size()) g_playlist.GetItemPath(static_cast<size_t>(row), path);
    const int says = TimecodeFileSaysForPath(path);
    // What the file says wins: 1 means drop frame and 0 means not. A negative answer means it says
    // nothing, and the user's setting decides.
    drop = says < 0 ? g_timecode_drop_frame.load() : says == 1;
  }
  const std::int64_t frame = ctx.current_frame ? *ctx.current_frame : st.playhead;
  const TimelineCounterText counter = TimelineCounter(
      frame, total, first, g_display_in_timecode, [rate, drop](std::int64_t n) { return SmpteTimecode(n, rate, drop); });
  m.counter_text = counter.text;
  m.counter_detail = counter.detail;
  m.counter_compact = counter.compact;
  m.counter_tooltip = "Ctrl+Click to toggle between Frame and Timecode";
  m.ab_view_tooltips = {"A alone\nTrack B stays loaded: back to the wipe is instant",
                        "The wipe: A and B side by side", "B alone\nTrack A stays loaded: back to the wipe is instant",
                        "Difference\nA in gray, the pixels where A and B differ in color"};
  const bool audible = st.audio_enabled && (st.show_audio_a || (st.ab_mode && st.show_audio_b));
  const bool full = g_loop.fullscreen && g_loop.fullscreen();
  m.labels[size_t(C::mute)] = audible ? "Mute Audio" : "Unmute Audio";
  m.labels[size_t(C::fullscreen)] = full ? "Leave Fullscreen" : "Enter Fullscreen";
  m.active[size_t(C::ab)] = st.ab_mode;
  // Relies on the four paint controls being consecutive in TlControl, starting with draw, so that
  // control draw + t stands for tool t. The activate hook subtracts the same base.
  for (int t = 0; t < 4; ++t) m.active[size_t(static_cast<int>(C::draw) + t)] = st.active_tool == t;
  m.active[size_t(C::loop)] = m.loop_mode != 0;
  m.active[size_t(C::mute)] = !audible;
  m.active[size_t(C::laser)] = st.active_tool == 4;
  m.paint_bar_available = true;
  m.paint_bar_open = g_show_annotations_toolbar;
  m.active[size_t(C::selection)] = st.active_tool == -1;
  m.active[size_t(C::fullscreen)] = full;
  m.active[size_t(C::watermark)] = g_show_watermark;

  TimelineToolbarHooks hooks;
  hooks.draw = [&ctx, total, s](C c, ImVec2 size) {
    if (c == C::draw) {
      // The annotation subsystem draws its four tool buttons from here.
      if (ctx.draw_paint_tools) ctx.draw_paint_tools(s > 0 ? std::round(2 * s) : 2.0f, {size.x, size.y});
    } else {
      Control(ctx, total, c, {TlDraw::draw, size, false});
    }
    if (c == C::ab) {
      const float e = s > 0 ? std::round(3 * s) : 3.0f, f = s > 0 ? std::round(5 * s) : 5.0f;
      // Uses the last item's corner, so it must follow the button directly. At scale 1 a button
      // ending at (100, 34) gives x 97 and y 31, and a small downward triangle through (92, 28),
      // (97, 28) and (94.5, 31).
      const ImVec2 mx = ImGui::GetItemRectMax();
      const float x = std::round(mx.x - e), y = std::round(mx.y - e);
      ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(x - f, y - e), ImVec2(x, y - e), ImVec2(x - f / 2, y),
                                                    ThemeU32(static_cast<ThemeRole>(g_loop.st->ab_mode ? 11 : 9)));
    }
  };
  hooks.pressed = [&ctx, total](C c, bool clicked) { Control(ctx, total, c, {TlDraw::press, ImVec2(0, 0), clicked}); };
  hooks.activate = [&ctx, total](C c) {
    // The paint bar and the paint tools are handled before Control, which does nothing for them on
    // an activate request.
    if (c == C::paint_bar) {
      g_show_annotations_toolbar = !g_show_annotations_toolbar;
      return;
    }
    if (c == C::draw || c == C::text || c == C::arrow || c == C::shape) {
      g_loop.st->active_tool = static_cast<int>(c) - static_cast<int>(C::draw);
      return;
    }
    Control(ctx, total, c, {TlDraw::activate, ImVec2(0, 0), false});
  };
  hooks.menu = [&ctx, total, s](C c) {
    const ImVec2 size(s > 0 ? std::round(140 * s) : 140.0f, s > 0 ? std::round(34 * s) : 34.0f);
    return Control(ctx, total, c, {TlDraw::menu, size, false});
  };

  const float width = ImGui::GetContentRegionAvail().x;
  // The hooks run inside this call and may change the loop state, while the model keeps the values
  // read before it. Such a change reaches the model on the next call.
  const TimelineToolbarOut out = DrawTimelineToolbar(m, hooks, width);
  if (out.counter_toggled) {
    g_display_in_timecode = !g_display_in_timecode;
    SaveSessionConfigMembers(nlohmann::json{{"display_in_timecode", g_display_in_timecode}});
  }
  // A value outside 0 to 3 means no pick. Pick 3 becomes view 1 with the difference on; any other
  // pick turns both kinds of difference off.
  if (out.ab_view_pick >= 0 && out.ab_view_pick <= 3) {
    // Without a keymap to defer through, the view changes at once.
    g_viewer_compare.ab_view = out.ab_view_pick == 3 ? 1 : out.ab_view_pick;
    g_viewer_compare.ab_difference = out.ab_view_pick == 3;
    if (out.ab_view_pick != 3) g_viewer_compare.ab_true_difference = false;
  }

  int slot = 0;
  // Finds which tab the toolbar is drawn under through ImGui's internal tab bar. Outside a tab bar
  // the slot stays 0.
  if (ImGuiTabBar* bar = GImGui->CurrentTabBar) {
    ImGuiTabItem* tab = ImGui::TabBarFindTabByID(bar, bar->SelectedTabId);
    // The name is looked up by offset in a shared buffer, so the offset is checked before it is
    // used.
    if (tab && tab->NameOffset >= 0 && tab->NameOffset < bar->TabsNames.Buf.Size) {
      std::string name = bar->GetTabName(tab);
      const size_t cut = name.find("###");
      // ImGui takes the part after "###" as the fixed identity of a label, so a tab titled "Board
      // (3)###Version Board" is still recognised when its visible text changes.
      if (cut != std::string::npos) name = name.substr(cut + 3);
      if (name == "Version Board") slot = 1;
    }
  }
  TimelineToolbarLast& last = g_timeline_toolbar_last[size_t(slot)];
  last.out = out;
  last.counter_toggled = out.counter_toggled;
  last.ab_view_pick = out.ab_view_pick;
  // The frame number lets a reader tell a fresh record from one left by a toolbar that is no
  // longer drawn.
  last.frame = ImGui::GetFrameCount();

  // The in and out points stay inside the clip whatever set them; with no
  // frames on screen (a shot being switched) there is nothing to keep them
  // inside, and clamping them then would lose locked points.
  if (total > 0) NormaliseInOut(st.in_point, st.out_point, total);
}
