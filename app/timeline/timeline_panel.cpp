/*
 * Draws the timeline panel and handles its mouse and key input in the same pass.
 * DrawTimelineContent gives way to the two smaller forms, then builds the tab bar, whose Timeline
 * tab runs TimelineTabBody. That lays out one ruler box and passes it to InOutOnRuler and then
 * TrackArea, so ruler and rows share the same x positions. InOutOnRuler must come first: it fills
 * the bracket positions in g_timeline_geom that TrackArea reads, and steps the bracket drag that
 * decides whether a press may scrub. Playhead moves go through Seek, while in and out points are
 * written straight into the LoopState.
 */
#include "app/timeline/timeline_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

#include "app/timeline/edit_band.h"
#include "app/loop_state.h"
#include "app/player_context.h"
#include "app/timeline/playback_toolbar.h"
#include "app/timeline/timeline_in_out.h"
#include "app/playback_globals.h"
#include "app/timeline/timeline_one_line.h"
#include "app/timeline/timeline_seams.h"
#include "app/keymap/chord_text.h"
#include "app/timeline/timeline_track_row.h"
#include "app/timeline/timeline_window.h"
#include "ui/shell/viewer_layout.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "playlist/strip_textures.h"
#include "playlist/timecode_rules.h"
#include "playlist/track_b_strip.h"
#include "export/export_tab_view.h"
#include "export/export_widgets.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/panel_title_row.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

TimelineGeom g_timeline_geom;
TimelineRulerLast g_timeline_ui_ruler;
std::vector<int> g_timeline_ui_ticks;
TimelineFit g_timeline_fit;
std::vector<SessionUiRect> g_earlier_mark_rects;
int g_earlier_marks_frame = -1;
bool g_playhead_tag_held = false;
// Kept across frames because the choice to show an audio row takes this memory as well as the
// track's present audio state.
bool g_track_a_had_sound = false, g_track_b_had_sound = false;

namespace {

// The type-in field of a bracket.
int g_typing_bracket = 0;  // 0 none, 1 in, 2 out
// Room for a 64-bit number: at most 20 characters with its sign, plus the terminator, so
// BeginTypingBracket cannot cut one short.
char g_typed_buf[32] = {0};
// Set when a bracket field opens and used up by the next draw of the field, so focus is asked for
// once and not on each frame.
bool g_typed_focus_pending = false;
// Zero-based frame the context menu acts on. It is stored because the menu stays open over several
// frames while the mouse moves away.
int g_right_click_frame = 0;

// The plain numbers used as roles in this code are cast to ThemeRole unchecked, so they must keep
// matching that enum's values.
std::uint32_t Role(int n) { return ThemeU32(static_cast<ThemeRole>(n)); }

float Scale() { return g_dpi_scale.load(); }
float R(float n) { return RulerPx(n, Scale()); }

// Falls back to 24 when the rate is zero or negative, so the timecode conversions do not receive
// such a rate.
float Rate() { return TimelinePanelInputsNow().fps > 0.0f ? TimelinePanelInputsNow().fps : 24.0f; }

std::string Number(std::int64_t v) { return std::to_string(v); }
// The short form in timecode display, else the number.
std::string ShortText(std::int64_t v) { return g_display_in_timecode ? FrameToShortTimecode(v, Rate()) : Number(v); }
// The full timecode in timecode display, else the number.
std::string FullText(std::int64_t v) { return g_display_in_timecode ? FrameToTimecode(v, Rate()) : Number(v); }

// Measures one unwrapped line in the given font and size, not in ImGui's current font, so it
// matches what Text draws with the same arguments.
ImVec2 TextSize(ImFont* f, float size, const std::string& t) {
  return f->CalcTextSizeA(size, FLT_MAX, 0.0f, t.c_str(), t.c_str() + t.size());
}

void Text(ImDrawList* dl, ImFont* f, float size, float x, float y, int role, const std::string& t) {
  dl->AddText(f, size, ImVec2(x, y), Role(role), t.c_str(), t.c_str() + t.size());
}

SessionUiRect RectOf(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1, true}; }

// Does nothing without a frame pointer or when the frame is unchanged, so holding the mouse still
// during a scrub raises no further requests.
void Seek(PlayerContext& ctx, std::int32_t frame) {
  if (!ctx.current_frame || *ctx.current_frame == frame) return;
  *ctx.current_frame = frame;
  // The target is stored before the request flag, so a thread that sees the flag also finds the
  // new target.
  g_streaming_target_frame.store(frame);
  g_streaming_seek_requested.store(true);
}

// Points and playhead are zero-based; this number is added for display and used when typed text is
// parsed. With a start of 1001, an in point of 0 reads as 1001.
std::int64_t StartNumber() { return TimelinePanelInputsNow().start_number; }

void BeginTypingBracket(LoopState& st, int k, std::int64_t start, std::int64_t n);

// Writes the typed text into the open bracket's point. Text that does not parse leaves both points
// as they were, and closing the field is left to the caller.
void ApplyTypedBracket(LoopState& st, std::int64_t start, std::int64_t n) {
  if (g_typing_bracket == 0) return;
  const std::int64_t current = g_typing_bracket == 1 ? st.in_point : st.out_point;
  std::int64_t v = 0;
  // Both the current point and the start are needed: an offset such as +12 counts from the point,
  // while a plain number is in the numbering on display.
  if (!ParseTypedBracket(g_typed_buf, current, start, n, v)) return;
  const InOutPoints p = SetBracket({st.in_point, st.out_point}, g_typing_bracket, v, n);
  st.in_point = p.in;
  st.out_point = p.out;
}

// Opens the field for point 1 (in) or 2 (out), filled with the number on display: a point of 10
// with a start of 1001 gives 1011.
void BeginTypingBracket(LoopState& st, int k, std::int64_t start, std::int64_t n) {
  // Must run before the lines below, because it reads the old bracket and the old text, which they
  // overwrite. This is what keeps the typed value when Tab jumps to the other point.
  if (g_typing_bracket != 0) ApplyTypedBracket(st, start, n);
  g_typing_bracket = k;
  const std::string text = Number((k == 1 ? st.in_point : st.out_point) + start);
  std::snprintf(g_typed_buf, sizeof g_typed_buf, "%s", text.c_str());
  g_typed_focus_pending = true;
}

// Set In/Out (at the right-clicked frame), Type, Reset and Lock.
void ScrubContextMenu(LoopState& st, std::int64_t start, std::int64_t n) {
  if (!BeginPopupInHost("ScrubContextMenu")) return;
  const std::string t = FullText(start + g_right_click_frame);
  if (ImGui::MenuItem(("Set In Point (" + t + ")").c_str())) {
    // The menu does not check g_lock_in_out, so its entries set the points even while the lock
    // holds the mouse off them.
    const InOutPoints p = SetBracket({st.in_point, st.out_point}, 1, g_right_click_frame, n);
    st.in_point = p.in;
    st.out_point = p.out;
  }
  if (ImGui::MenuItem(("Set Out Point (" + t + ")").c_str())) {
    const InOutPoints p = SetBracket({st.in_point, st.out_point}, 2, g_right_click_frame, n);
    st.in_point = p.in;
    st.out_point = p.out;
  }
  if (ImGui::MenuItem("Type In Point...")) BeginTypingBracket(st, 1, start, n);
  if (ImGui::MenuItem("Type Out Point...")) BeginTypingBracket(st, 2, start, n);
  ImGui::Separator();
  if (ImGui::MenuItem("Reset In/Out Points")) {
    st.in_point = 0;
    // The out point is the last frame itself, not one past it: 100 frames reset to 0 and 99.
    st.out_point = n - 1;
  }
  ImGui::MenuItem("Lock In/Out", nullptr, &g_lock_in_out);
  if (ImGui::IsItemHovered())
    SetTooltipInHost("While ticked, dragging never moves the in or out point.\nThe keys and the entries above still set them.");
  ImGui::EndPopup();
}

// Gives the action's key chord, or the fallback text when it has none. It returns by value, so a
// c_str() of the result may be used only within the same full expression, as the tooltip calls do.
std::string ChordOr(const char* action, const char* fallback) {
  const std::string chord = TimelineActionChord(action);
  return chord.empty() ? fallback : chord;
}

// The ruler band in screen pixels: left edge, width, top and bottom. Frames are spread over w,
// starting at x0.
struct RulerBox {
  float x0, w, y0, y1;
};

// Loop range, bars, tabs, their tooltip, the gestures and the type-in field.
// Returns true when it showed a tooltip.
bool InOutOnRuler(PlayerContext& ctx, LoopState& st, ImDrawList* dl, const RulerBox& r, std::int64_t n,
                  std::int64_t start, bool window_hovered) {
  const float s = Scale();
  // Guards the pixel sizes below against a scale of zero, which would make the bars vanish.
  const float sc = s > 0.0f ? s : 1.0f;
  const ImGuiIO& io = ImGui::GetIO();
  const float mx = io.MousePos.x, my = io.MousePos.y;
  const float x_in = TimelineInX(st.in_point, n, r.x0, r.w);
  const float x_out = TimelineOutX(st.out_point, n, r.x0, r.w);
  dl->AddRectFilled(ImVec2(x_in, r.y0), ImVec2(x_out, r.y1), Role(16));
  // The bars lie outside the range: this one ends at x_in and the next begins at x_out, so neither
  // covers the range's own pixels. At a scale of 2 each is 6 pixels wide.
  dl->AddRectFilled(ImVec2(x_in - 3.0f * sc, r.y0), ImVec2(x_in, r.y1), Role(226));
  dl->AddRectFilled(ImVec2(x_out, r.y0), ImVec2(x_out + 3.0f * sc, r.y1), Role(226));

  const bool typing = g_typing_bracket != 0;
  const bool busy = g_lock_in_out || typing;
  const BracketTab tab_in = BracketTabFor(true, x_in, r.y0, r.y1, mx, my, s, busy);
  const BracketTab tab_out = BracketTabFor(false, x_out, r.y0, r.y1, mx, my, s, busy);
  // A running drag keeps its tab active after the pointer has left the tab, so highlight and
  // tooltip last until the drag ends.
  const bool active_in = tab_in.grabbable || g_bracket_drag.bracket == 1;
  const bool active_out = tab_out.grabbable || g_bracket_drag.bracket == 2;
  const std::uint32_t dim = ThemeU32A(static_cast<ThemeRole>(227), 150);
  dl->AddRectFilled(ImVec2(tab_in.x0, tab_in.y0), ImVec2(tab_in.x1, tab_in.y1), active_in ? Role(227) : dim,
                    2.0f * sc);
  dl->AddRectFilled(ImVec2(tab_out.x0, tab_out.y0), ImVec2(tab_out.x1, tab_out.y1), active_out ? Role(227) : dim,
                    2.0f * sc);
  // While locked or typing, a tab counts as shown only when it is active. The press handling below
  // ignores a tab that is not shown, though its dim shape is still drawn.
  const bool shown_in = !busy || active_in;
  const bool shown_out = !busy || active_out;
  TimelineGeom& g = g_timeline_geom;
  // Stored before the gestures below move a point, so the track rows use the same positions as the
  // bars just drawn. A drag step shows on both in the next frame.
  g.in_x = x_in;
  g.out_x = x_out;
  g.in_grab = tab_in;
  g.out_grab = tab_out;
  g.in_shown = shown_in;
  g.out_shown = shown_out;

  bool tooltip = false;
  // While a point is being typed the tab tooltips stay away, and the field shows its own.
  if (!typing) {
    if (active_in) {
      SetTooltipInHost(
          "In %lld\nDrag this tab to move it, double-click it to type\nAlt+Drag anywhere on the timeline moves the "
          "nearer point\nShortcut: %s sets it at the playhead, %s types it",
          static_cast<long long>(start + st.in_point), ChordOr("Set In Point", "[").c_str(),
          ChordOr("Type In Point (Frame Number)", "the ruler menu").c_str());
      tooltip = true;
    } else if (active_out) {
      SetTooltipInHost(
          "Out %lld\nDrag this tab to move it, double-click it to type\nAlt+Drag anywhere on the timeline moves the "
          "nearer point\nShortcut: %s sets it at the playhead, %s types it",
          static_cast<long long>(start + st.out_point), ChordOr("Set Out Point", "]").c_str(),
          ChordOr("Type Out Point (Frame Number)", "the ruler menu").c_str());
      tooltip = true;
    } else if (g_lock_in_out && (BracketTabFor(true, x_in, r.y0, r.y1, mx, my, s, false).grabbable ||
                                 BracketTabFor(false, x_out, r.y0, r.y1, mx, my, s, false).grabbable)) {
      // Reached only with the lock on. The tabs are tested once more with busy off, to learn
      // whether the pointer is over one that the lock keeps from being grabbed.
      SetTooltipInHost(
          "In/Out locked: the mouse does not move them\nRight-click the ruler to unlock; %s / %s still set them at "
          "the playhead",
          ChordOr("Set In Point", "[").c_str(), ChordOr("Set Out Point", "]").c_str());
      tooltip = true;
    }
  }
  // Read before the field is drawn further down, so it appears in the same frame as the key press.
  if (TimelineActionPressed("Type In Point (Frame Number)")) BeginTypingBracket(st, 1, start, n);
  if (TimelineActionPressed("Type Out Point (Frame Number)")) BeginTypingBracket(st, 2, start, n);

  // The press of this frame.
  bool stepped = false;
  // An open popup blocks the press, so a click that picks a menu entry or closes the menu does not
  // also grab a bracket.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && window_hovered &&
      !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
    const bool near_in = shown_in && BracketTabFor(true, x_in, r.y0, r.y1, mx, my, s, false).grabbable;
    const bool near_out = shown_out && BracketTabFor(false, x_out, r.y0, r.y1, mx, my, s, false).grabbable;
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && (near_in || near_out)) {
      // The first click of the pair may have started a drag. It is dropped here so the point does
      // not follow the mouse while its field is open.
      g_bracket_drag = BracketDrag{};
      BeginTypingBracket(st, near_in ? 1 : 2, start, n);
      stepped = true;
    } else {
      const bool on_ruler = mx >= r.x0 && mx <= r.x0 + r.w && my >= r.y0 && my <= r.y1;
      if ((on_ruler || near_in || near_out) && !g_lock_in_out) {
        // Zero means the press is not for a bracket; it then falls through to the scrub button in
        // TimelineTabBody.
        int k = 0;
        // A tab under the pointer wins, with in before out, and only then does Alt pick the nearer
        // point. Ties go to in: with x_in at 100, x_out at 300 and the mouse at 200, both
        // distances are 100 and k is 1.
        if (near_in && tab_in.grabbable) k = 1;
        else if (near_out && tab_out.grabbable) k = 2;
        else if (io.KeyAlt) k = std::fabs(mx - x_out) >= std::fabs(mx - x_in) ? 1 : 2;
        if (k != 0) {
          const int step = StepBracketDrag(g_bracket_drag, true, k, ImGui::IsMouseDown(ImGuiMouseButton_Left), mx, s);
          stepped = true;
          // Result 3 turns the gesture into a plain seek, to the x where the press began and not
          // to where the mouse is now.
          if (step == 3) Seek(ctx, TimelineFrameAtX(g_bracket_drag.start_x, r.x0, r.w, n));
        }
      }
    }
  }
  // The press frame has already stepped the drag above; stepping again would count that frame
  // twice.
  if (!stepped && g_bracket_drag.bracket != 0) {
    // Copied first because StepBracketDrag updates the state it is given, and the move below still
    // needs to know which point was held. start_x is read after the step, so the step has to leave
    // it in place.
    const int bracket = g_bracket_drag.bracket;
    const int step = StepBracketDrag(g_bracket_drag, false, 0, ImGui::IsMouseDown(ImGuiMouseButton_Left), mx, s);
    if (step == 2) {
      const InOutPoints p = DragBracketTo({st.in_point, st.out_point}, bracket, mx, r.x0, r.w, n);
      st.in_point = p.in;
      st.out_point = p.out;
    } else if (step == 3) {
      Seek(ctx, TimelineFrameAtX(g_bracket_drag.start_x, r.x0, r.w, n));
    }
  }

  // The type-in field over the ruler.
  if (g_typing_bracket != 0) {
    const int k = g_typing_bracket;
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    const bool tab = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false);
    const float x = TypedBracketFieldX(k == 1 ? x_in : x_out, r.x0, r.w, s);
    float y = r.y0 - ImGui::GetFrameHeight() - 2.0f;
    const float content_top = ImGui::GetWindowPos().y + ImGui::GetWindowContentRegionMin().y;
    // The field sits above the ruler unless that would cross the top of the content, and then it
    // goes below. With the ruler top at 60 and a frame height of 20, y is 38; if the content
    // starts at 40, the field moves under the ruler.
    if (y < content_top) y = r.y1 + 2.0f;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.5f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ThemeVec4(static_cast<ThemeRole>(213)));
    ImGui::PushStyleColor(ImGuiCol_Border, ThemeVec4(static_cast<ThemeRole>(216)));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(static_cast<ThemeRole>(218)));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, ThemeVec4(static_cast<ThemeRole>(210)));
    if (g_typed_focus_pending) {
      // Applies to the next item submitted, so nothing that creates an item may come between this
      // and the InputText.
      ImGui::SetKeyboardFocusHere();
      g_typed_focus_pending = false;
    }
    ImGui::SetNextItemWidth(60.0f * (s > 0.0f ? s : 1.0f));
    // The two points use different ids because ImGui keeps its own copy of the text of an active
    // input. With one shared id, Tab could go on showing the old point's text.
    const bool enter = ImGui::InputText(k == 1 ? "##TypeInPointField" : "##TypeOutPointField", g_typed_buf,
                                        sizeof g_typed_buf,
                                        ImGuiInputTextFlags_CharsNoBlank | ImGuiInputTextFlags_EnterReturnsTrue |
                                            ImGuiInputTextFlags_AutoSelectAll);
    // Asks about the last item, so it has to be read before the tooltip or anything else submits
    // another.
    const bool deactivated = ImGui::IsItemDeactivated();
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
      SetTooltipInHost(
          "%s point: type a frame number (%lld), or an offset (+12, -8)\nEnter applies, Tab jumps to the other "
          "point, Esc cancels",
          k == 1 ? "In" : "Out", static_cast<long long>(start + (k == 1 ? st.in_point : st.out_point)));
      tooltip = true;
    }
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    // Escape also deactivates the input, so it is tested first; otherwise cancelling would reach
    // the branch that applies the text.
    if (escape) {
      g_typing_bracket = 0;
    } else if (tab) {
      BeginTypingBracket(st, k == 1 ? 2 : 1, start, n);
    } else if (enter || (deactivated && !g_typed_focus_pending)) {
      // Clicking elsewhere applies the text just as Enter does. The field is closed only
      // afterwards, because ApplyTypedBracket returns at once when no bracket is open.
      ApplyTypedBracket(st, start, n);
      g_typing_bracket = 0;
    }
  }
  return tooltip;
}

// The track rows' child, with the playhead line through it; returns H.
struct TrackAreaOut {
  // Height given to the rows' child in pixels; the legend is placed below it.
  float height = 0;
  // Zero when the legend is not to be drawn.
  float legend_h = 0;
};

// Fits the rows into the space left under the ruler, draws them in a child window and returns the
// heights the legend needs. x_p is the playhead's x on the ruler, so the line goes on through the
// rows at the same place.
TrackAreaOut TrackArea(PlayerContext& ctx, LoopState& st, const ImVec2& P, float avail_w, float avail_h,
                       float top, const RulerBox& r, float x_p) {
  const float s = Scale();
  const float tracks_top = r.y1 + R(4);
  // Turns negative when the panel is shorter than the ruler block plus the gap; the value goes to
  // the fit as it is.
  const float room = (top + avail_h) - tracks_top;
  const bool compare = st.ab_mode;
  std::string path_a, path_b;
  bool movie_a = false, movie_b = false;
  {
    // Flags and paths are read under one lock so that they belong together, and the strings are
    // copied so the lock is not held while drawing. A path stays empty unless its track is a
    // movie, which state_of relies on.
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    movie_a = g_is_video.load();
    movie_b = g_is_video_b.load();
    if (movie_a) path_a = g_video_path;
    if (movie_b) path_b = g_video_path_b;
  }
  auto state_of = [](const std::string& path) {
    // Separates a track without a movie, a movie with no stored probe result yet, and a movie
    // whose probe did or did not find sound.
    const std::optional<bool> probe = path.empty() ? std::nullopt : g_audio_probe_store.Lookup(path);
    return TrackAudioState(!path.empty(), probe.has_value(), probe.value_or(false));
  };
  const int state_a = state_of(path_a), state_b = state_of(path_b);
  // Both notes come before the TrackAudioRowWanted calls, which take the same had-sound flags.
  NoteTrackAudioState(state_a, g_track_a_had_sound);
  NoteTrackAudioState(state_b, g_track_b_had_sound);
  TimelineFitInput fi;
  fi.compare = compare;
  fi.want_audio_a = TrackAudioRowWanted(g_track_a_expanded, g_show_audio_row_a, state_a, g_track_a_had_sound);
  fi.want_audio_b = compare && TrackAudioRowWanted(g_track_b_expanded, g_show_audio_row_b, state_b, g_track_b_had_sound);
  fi.room = room;
  fi.scale = s;
  const TimelineTrackArea area = TimelineTrackAreaFor(fi);
  g_timeline_fit = area.fit;

  // Each list is fetched once and held, so the name, the content test and the rows all work from
  // the same frames in this pass.
  const SequenceLogic::SharedFrames images_a = g_sequence_store_a.Get();
  const SequenceLogic::SharedFrames images_b = g_sequence_store_b.Get();
  TimelineRowFrame rf;
  rf.ctx = &ctx;
  rf.picture_height_left = area.picture_h;
  rf.rows = area.fit.tracks;
  rf.audio_row_height = area.audio_row_h;
  rf.x0 = r.x0;
  rf.w = r.w;
  rf.b_is_movie = movie_b && !path_b.empty();
  rf.b_has_content = rf.b_is_movie || (images_b && !images_b->empty());
  // The drop hint needs compare mode and an empty B, which means neither a movie with a path nor a
  // sequence with at least one frame.
  rf.b_drop_hint = compare && !rf.b_has_content;
  rf.x_in = g_timeline_geom.in_x;
  rf.x_out = g_timeline_geom.out_x;
  rf.panel_left = P.x;
  rf.content_width = avail_w;
  rf.label_w = r.x0 - P.x;
  rf.tracks_top = tracks_top;
  rf.tracks_h = area.height;
  rf.images_a = images_a;
  rf.images_b = images_b;

  // A sequence's first frame gives the name before a movie does; the fixed text is used when
  // neither exists.
  auto name_of = [](const SequenceLogic::SharedFrames& images, const std::string& movie, const char* none) {
    const std::string first = SequenceLogic::FirstFrame(images);
    if (!first.empty()) return FileNameOfPath(first);
    if (!movie.empty()) return FileNameOfPath(movie);
    return std::string(none);
  };

  ImGui::SetCursorScreenPos(ImVec2(P.x, tracks_top));
  // The padding and the background are pushed only around BeginChild, which reads them as it
  // opens. Popping them at once keeps them off windows opened from inside the rows.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ThemeVec4(static_cast<ThemeRole>(220)));
  ImGui::BeginChild("##TimelineTracks", ImVec2(avail_w, area.height), false);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  // Taken after BeginChild so the rows draw into the child's own list and are clipped to it.
  rf.draw_list = ImGui::GetWindowDrawList();
  rf.tracks_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  // Read inside the child, so it includes the child's scroll offset and the playhead line moves
  // with the rows.
  const float child_top = ImGui::GetCursorScreenPos().y;
  // A running position: the row calls share rf, and its value after the last row is taken as the
  // bottom of the rows.
  rf.row_top = child_top;
  if (area.fit.strips)
    DrawTimelineTrackRow("A", name_of(images_a, path_a, "No Sequence Loaded"), true, g_show_video_track_a,
                         g_show_audio_row_a, st.show_audio_a, 0, g_thumbnails_a, g_thumbnails_mut_a, area.fit.audio_a, rf);
  if (compare && area.fit.show_b)
    DrawTimelineTrackRow("B", name_of(images_b, path_b, "No Sequence B"), false, g_show_video_track_b,
                         g_show_audio_row_b, st.show_audio_b, 1, g_thumbnails_b, g_thumbnails_mut_b, area.fit.audio_b, rf);
  const float rows_bottom = rf.row_top;
  // Drawn after the rows so that it lies over them. The max keeps the line from running upwards
  // when no row was drawn.
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x_p, child_top), ImVec2(x_p, std::max(child_top, rows_bottom - 1.0f)),
                                      Role(229), 2.0f);
  ImGui::SetCursorScreenPos(ImVec2(P.x, child_top));
  // The rows are placed by screen position, so this item spanning them tells the child its content
  // height, and with it how far it can scroll.
  ImGui::Dummy(ImVec2(1.0f, std::max(1.0f, rows_bottom - child_top)));
  ImGui::EndChild();
  return {area.height, area.legend_h};
}

// Lays out and draws the whole body from toolbar to legend. Frame indices run from 0 to n - 1. The
// ItemSpacing pushed at the top has to be popped on each way out, the early return included.
void TimelineTabBody(PlayerContext& ctx, LoopState& st) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  const std::int64_t n = std::max<std::int64_t>(0, ctx.timeline_frames);
  // Leaving here keeps g_timeline_geom.valid unset, so the next PublishTimelinePanelFrame drops a
  // bracket drag. It also keeps n above zero for the divisions below.
  if (n == 0) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(static_cast<ThemeRole>(225)));
    ImGui::TextUnformatted("No sequence loaded.");
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    return;
  }
  RenderPlaybackToolbar(ctx, float(n));
  if (g_viewer_layout == 2) {
    const float h = std::round(ImGui::GetTextLineHeight() + R(4) + R(14) + R(6));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    DrawEditBandAt(ctx, ScreenRect{at.x, at.y, at.x + w, at.y + h}, false);
    // The cursor is set by hand to the band's foot plus the usual gap, so the ruler starts there
    // wherever the band's drawing left the cursor.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + h + ImGui::GetStyle().ItemSpacing.y));
  }
  // The panel's window and everything inside it.
  const bool window_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
  const bool window_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  // Hover or focus is enough for the keys, so they work right after a click in the panel even when
  // the pointer has left it.
  TimelineInOutKeys(st, n, window_hovered || window_focused);

  const float s = Scale();
  const ImVec2 P = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float A = avail.x, A_h = avail.y, top = P.y;
  const float L = TimelineLabelColumnPx(A, s);
  RulerBox r;
  r.x0 = P.x + L;
  // Room for a scroll bar is kept on the right whether or not the rows scroll, so the ruler's
  // width does not jump when one appears. With A 1000, L 200, a bar of 14 and a margin of 6, the
  // ruler gets 780.
  r.w = A - L - (ImGui::GetStyle().ScrollbarSize + R(6));
  // The strip between top and y0 holds the frame numbers and the playhead tag; the band itself
  // starts below it.
  r.y0 = top + R(18);
  r.y1 = r.y0 + R(28);
  dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x0 + r.w, r.y1), Role(221), R(4));
  ImFont* font = g_section_label_font ? g_section_label_font : ImGui::GetFont();

  TimelineGeom& g = g_timeline_geom;
  // Tells PublishTimelinePanelFrame that the ruler was drawn; that function clears it again.
  g.valid = true;
  g.dpi_scale = s;
  g.ruler_rect[0] = r.x0;
  g.ruler_rect[1] = r.y0;
  g.ruler_rect[2] = r.x0 + r.w;
  g.ruler_rect[3] = r.y1;
  g.track_x = r.x0;
  g.track_w = r.w;
  // Cleared first because the cache line is not drawn in every mode, and an old one must not stay
  // on record.
  g.cache_a = CacheLineGeom{};
  g.cache_b = CacheLineGeom{};

  // Header texts.
  const std::int64_t start = StartNumber();
  const std::string range = TimelineRangeText(st.in_point, st.out_point, n, ShortText);
  const ImVec2 range_sz = TextSize(font, R(12), range);
  // Right-aligned, so a longer range text grows to the left and its distance to the ruler stays
  // the same.
  const float range_x = P.x + L - range_sz.x - R(14);
  const float range_y = std::round((r.y0 + r.y1 - range_sz.y) / 2.0f);
  Text(dl, font, R(12), range_x, range_y, 9, range);
  const std::string start_text = ShortText(start);
  const ImVec2 start_at(P.x + R(12), std::round((r.y0 + r.y1 - R(15)) / 2.0f));
  Text(dl, font, R(15), start_at.x, start_at.y, 7, start_text);
  // The last frame counts: a start of 1001 with 100 frames ends at 1100.
  const std::string end_text = ShortText(start + n - 1);
  const float end_w = TextSize(font, R(15), end_text).x;
  const float end_x = r.x0 + r.w - end_w;

  // Start number: Ctrl+click switches the display, a double-click edits it.
  static bool editing_start_frame = false;
  // Starts at 10 so the first frame makes it 11 and Ctrl+click works at once. Closing the field
  // sets it to 0, and the switch then waits 11 frames, so the click that ended the edit cannot
  // also change the display.
  static int frames_since_editing = 10;
  if (!editing_start_frame) {
    ++frames_since_editing;
    ImGui::SetCursorScreenPos(start_at);
    ImGui::InvisibleButton("##StartFrameBtn", ImVec2(g_display_in_timecode ? R(90) : R(56), R(4) + R(15)));
    if (ImGui::IsItemHovered()) {
      if (g_display_in_timecode)
        SetTooltipInHost(
            "Full Timecode: %s\nStart frame number (renumbers the sequence, does not set the in point)\nDouble-click "
            "to edit, Ctrl+Click for the frame number",
            FrameToTimecode(start, Rate()).c_str());
      else
        SetTooltipInHost(
            "Start frame number (renumbers the sequence, does not set the in point)\nDouble-click to edit, "
            "Ctrl+Click for timecode");
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) editing_start_frame = true;
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::GetIO().KeyCtrl &&
        !ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && frames_since_editing > 10)
      g_display_in_timecode = !g_display_in_timecode;
  } else {
    // Each clip keeps its own field state.
    static std::int32_t id_row = -2;
    static std::string id_path, id_text;
    const std::int32_t row = g_current_playlist_idx.load();
    std::string path;
    // A row outside the playlist leaves the path empty, and the id is then built from that and the
    // row.
    if (row >= 0 && static_cast<size_t>(row) < g_playlist.size()) g_playlist.GetItemPath(size_t(row), path);
    if (row != id_row || path != id_path) {
      id_row = row;
      id_path = path;
      // The row is part of the id, so the same media in two playlist rows still gets two separate
      // fields.
      id_text = PlaylistManager::MediaKeyOf(path) + "#" + std::to_string(row);
    }
    static bool focus_field = false;
    static int value = 0;
    // Runs on the first frame of an edit only. Loading the value on later frames would overwrite
    // what is being typed; closing the field clears the flag for the next edit.
    if (!focus_field) {
      value = static_cast<int>(start);
      focus_field = true;
      ImGui::SetKeyboardFocusHere(0);
    }
    ImGui::SetCursorScreenPos(start_at);
    ImGui::PushID(id_text.c_str());
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 2));
    ImGui::SetNextItemWidth(R(70));
    const bool enter = ImGui::InputInt("##StartFrame", &value, 0, 0,
                                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    const bool left = ImGui::IsItemDeactivated() && !ImGui::IsItemActive();
    ImGui::PopStyleVar();
    ImGui::PopID();
    if (enter || left) {
      const auto& renumber = TimelinePanelInputsNow().set_start_number;
      // Enter and leaving the field both end here. An unchanged number, or a missing callback,
      // renumbers nothing.
      if (value != start && renumber) renumber(value);
      editing_start_frame = false;
      focus_field = false;
      frames_since_editing = 0;
    }
  }
  // End number and range: Ctrl+click switches the display.
  ImGui::SetCursorScreenPos(ImVec2(end_x, top));
  // ImGui does not accept a button of zero size, hence the least width of 1 here and on the
  // buttons below.
  ImGui::InvisibleButton("##EndFrameBtn", ImVec2(std::max(1.0f, end_w), R(18)));
  if (ImGui::IsItemHovered()) {
    if (g_display_in_timecode)
      SetTooltipInHost("Full Timecode: %s\nCtrl+Click to switch to Frame", FrameToTimecode(start + n - 1, Rate()).c_str());
    else
      SetTooltipInHost("Ctrl+Click to switch to Timecode");
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::GetIO().KeyCtrl) g_display_in_timecode = !g_display_in_timecode;
  ImGui::SetCursorScreenPos(ImVec2(range_x, range_y));
  ImGui::InvisibleButton("##TotalFramesBtn", ImVec2(std::max(1.0f, range_sz.x), std::max(1.0f, range_sz.y)));
  if (ImGui::IsItemHovered()) {
    const std::string tip = TimelineRangeTooltip(st.in_point, st.out_point, n,
                                                 [](std::int64_t v) { return FrameToTimecode(v, Rate()); });
    SetTooltipInHost("%s", tip.c_str());
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::GetIO().KeyCtrl) g_display_in_timecode = !g_display_in_timecode;

  // Ruler contents.
  bool tooltip = InOutOnRuler(ctx, st, dl, r, n, start, window_hovered);
  // Drawn on the ruler only outside compare mode, and only when clip A has a cache key to look up.
  if (!st.ab_mode && ctx.ram_cache && !ctx.clip_key_a.empty()) {
    const bool movie = g_is_video.load();
    // A movie's cached frames are looked up under layer 0, a sequence's under the active layer.
    const std::int32_t layer = movie ? 0 : g_active_layer_idx.load();
    const std::int64_t limit = movie ? g_video_total_frames.load() : std::int64_t(g_sequence_store_a.Size());
    const std::vector<std::int32_t> cached = ctx.ram_cache->get_cached_frames(ctx.clip_key_a, layer);
    // The limit is clamped to the int range before the cast, so a huge or negative count cannot
    // wrap. The line takes the lowest 2 pixels of the ruler.
    DrawCacheLine(dl, cached, int(std::clamp<std::int64_t>(limit, 0, 0x7fffffff)), int(n), r.x0, r.w, r.y1 - 2.0f,
                  r.y1, CacheLinePlace::Ruler, g.cache_a);
  }
  if (ctx.draw_ab_difference_band) ctx.draw_ab_difference_band(ctx, dl, r.x0, r.w, r.y1);
  for (int f : PaintOverFrames()) {
    if (f < 0 || f >= n) continue;
    // The mark stands at the left edge of its frame: frame 50 of 100 on a ruler 400 wide lies 200
    // pixels from x0.
    const float x = float(f) / float(n) * r.w + r.x0;
    dl->AddRectFilled(ImVec2(x - 1.0f, r.y0 + 4.0f), ImVec2(x + 1.0f, r.y1 - 4.0f), Role(224));
    const ImVec2 m = ImGui::GetIO().MousePos;
    // The mark is 2 pixels wide but answers within 3 on each side. The flag lets only the first
    // tooltip win where marks or tabs lie close together.
    if (!tooltip && std::fabs(m.x - x) <= 3.0f && m.y >= r.y0 && m.y <= r.y1) {
      SetTooltipInHost("Paint-over Frame: %d\nShortcut: %s to navigate notes & brackets", f,
                       NoteStepShortcutString().c_str());
      tooltip = true;
    }
  }
  // Stamped along with the rectangles, so a reader can tell whether they belong to the present
  // frame.
  g_earlier_marks_frame = ImGui::GetFrameCount();
  if (DrawEarlierRulerMarks(dl, int(start), int(n), r.x0, r.w, r.y0 + 4.0f, r.y1 - 4.0f, s, !tooltip,
                            g_earlier_mark_rects))
    tooltip = true;

  // Scrubbing, the note band and the ruler's menu.
  ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
  ImGui::InvisibleButton("##scrub", ImVec2(std::max(1.0f, r.w), std::max(1.0f, R(28))));
  const float mouse_x = ImGui::GetIO().MousePos.x;
  // Pressing the ruler stops playback and holding it seeks. Both wait while a bracket is held,
  // which InOutOnRuler has already settled for this frame.
  if (ImGui::IsItemActivated() && g_bracket_drag.bracket == 0 && ctx.playing) *ctx.playing = false;
  if (ImGui::IsItemActive() && g_bracket_drag.bracket == 0) Seek(ctx, TimelineFrameAtX(mouse_x, r.x0, r.w, n));
  const bool scrub_hovered = ImGui::IsItemHovered();
  DrawRulerNoteBand(ctx, dl, int(n), r.x0, r.w, r.y0 + 1.0f, r.y0 + 1.0f + std::max(4.0f, R(5)), s,
                    tooltip || g_bracket_drag.bracket != 0);
  if (scrub_hovered && !tooltip) SetTooltipInHost("Right-click to set In/Out points (brackets) or reset them");
  // The frame is taken where the right button goes down, while the menu opens on release; a small
  // slip in between does not change the frame.
  if (scrub_hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    g_right_click_frame = TimelineFrameAtX(mouse_x, r.x0, r.w, n);
  if (scrub_hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup("ScrubContextMenu");

  // Track area and the playhead line.
  const std::int32_t playhead = ctx.current_frame ? *ctx.current_frame : 0;
  const float x_p = TimelinePlayheadX(playhead, n, r.x0, r.w);
  const TrackAreaOut tracks = TrackArea(ctx, st, P, A, A_h, top, r, x_p);
  // Covers only the number strip and the ruler. A child window draws over its parent, so TrackArea
  // adds the rest of the line inside the child.
  dl->AddLine(ImVec2(x_p, top), ImVec2(x_p, r.y1), Role(229), 2.0f);

  // Playhead tag and ruler labels.
  const std::string tag_text = FullText(start + playhead);
  const float tag_size = R(11);
  // Worked out before the ticks, which are given the tag's span and the end number's position.
  const TagRect tag = PlayheadTagRect(TextSize(font, tag_size, tag_text).x, x_p, P.x, A, top, s);
  DrawRulerTicks(dl, font, r.x0, r.w, top, R(18), r.y0, start, n,
                 [](std::int64_t v) { return g_display_in_timecode ? FrameToShortTimecode(v, Rate()) : Number(v); },
                 tag.x, tag.x + tag.w, end_x, s, &g_timeline_ui_ticks);
  ImGui::SetCursorScreenPos(ImVec2(tag.x, tag.y));
  ImGui::InvisibleButton("##CurPlayheadBtn", ImVec2(std::max(1.0f, tag.w), std::max(1.0f, tag.h)));
  const bool tag_hovered = ImGui::IsItemHovered(), tag_active = ImGui::IsItemActive();
  if (tag_hovered) SetTooltipInHost("Drag to move the playhead\nCtrl+Click to toggle between Frame and Timecode");
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::GetIO().KeyCtrl) g_display_in_timecode = !g_display_in_timecode;
  // Ctrl is kept for switching the display, so holding it while pressing the tag does not move the
  // playhead.
  if (tag_active && !ImGui::GetIO().KeyCtrl && g_bracket_drag.bracket == 0)
    Seek(ctx, TimelineFrameAtX(mouse_x, r.x0, r.w, n));
  if (tag_hovered || tag_active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  g_playhead_tag_held = tag_active;
  DrawPlayheadTag(dl, font, tag_size, tag.x, tag.y, tag.w, tag.h, tag_text, s);
  // Left out when the tag comes too close: with the tag at 700, 60 wide, and a margin of 6, the
  // number must start beyond 766.
  if (end_x > tag.x + tag.w + R(6)) Text(dl, font, R(15), end_x, top, 7, end_text);

  // Legend.
  TimelineRulerLast& rec = g_timeline_ui_ruler;
  if (tracks.legend_h > 0.0f) {
    const float tracks_top = r.y1 + R(4);
    ImGui::SetCursorScreenPos(ImVec2(r.x0, tracks_top + tracks.height + R(4)));
    const TimelineLegendText lt =
        TimelineLegend(FullText(start + st.in_point), FullText(start + st.out_point), NoteStepShortcutString());
    const TimelineLegendOut lo = DrawTimelineLegend(lt, r.w, s);
    if (lo.right_clicked) {
      // A right click on the legend has no ruler position under it, so the menu works on the
      // playhead's frame instead.
      g_right_click_frame = playhead;
      ImGui::OpenPopup("ScrubContextMenu");
    }
    rec.legend_range = lt.range;
    rec.legend_paint = lt.paint;
    rec.legend_cache = lt.cache;
    rec.range_rect = lo.range_rect;
  } else {
    // Clears the rectangle so an old one is not reported; the legend texts keep their last values.
    rec.range_rect = SessionUiRect{};
  }
  // Called after both places that open the popup and in the same window, so its id matches and it
  // can appear in the same frame.
  ScrubContextMenu(st, start, n);

  rec.frame = ImGui::GetFrameCount();
  rec.header_w = L;
  rec.band = RectOf(r.x0, r.y0, r.x0 + r.w, r.y1);
  rec.numbers = RectOf(r.x0, top, r.x0 + r.w, top + R(18));
  rec.tag = RectOf(tag.x, tag.y, tag.x + tag.w, tag.y + tag.h);
  rec.tab_in = RectOf(g.in_grab.x0, g.in_grab.y0, g.in_grab.x1, g.in_grab.y1);
  rec.tab_out = RectOf(g.out_grab.x0, g.out_grab.y0, g.out_grab.x1, g.out_grab.y1);
  // Set after RectOf has filled the rectangle, so the drawn flag follows whether the tab was shown
  // and not merely that it has a place.
  rec.tab_in.drawn = g.in_shown;
  rec.tab_out.drawn = g.out_shown;
  rec.grabbable_in = g.in_shown;
  rec.grabbable_out = g.out_shown;
  rec.tag_text = tag_text;
  rec.start = start_text;
  rec.end = end_text;
  rec.range = range;
  ImGui::PopStyleVar();
}

}  // namespace

bool TimelineBracketTyping() { return g_typing_bracket != 0; }

// Takes the inputs for the panel's next draw. If the ruler was not drawn since the previous call,
// for instance because another tab is in front, a held bracket is let go and cannot resume on
// return.
void PublishTimelinePanelFrame(const TimelinePanelInputs& in) {
  if (!g_timeline_geom.valid) g_bracket_drag = BracketDrag{};
  // Cleared only after the test above, which still needs to know about the last draw.
  g_timeline_geom.valid = false;
  PublishPanelInputs(in, g_active_layer_idx.load());
  KeepTimelineInOutSettings();
}

// Tries the smaller forms first and stops at the one that drew. Without a loop state the tabs
// still appear, but the Timeline tab stays blank.
void DrawTimelineContent(PlayerContext& ctx) {
  if (DrawEssentialTimelinePanel(ctx)) return;
  if (DrawTimelineOneLine(ctx)) return;
  LoopState* st = TimelinePanelInputsNow().loop;
  // A click in the panel puts the laser pointer down (but not on its own button).
  if (st && st->active_tool == 4 && ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows) &&
      ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !TimelineLaserButtonHovered() &&
      !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
    st->active_tool = -1;
  const float before = ImGui::GetCursorScreenPos().y;
  if (!BeginThemedTabBar("TimelineVersionBoardTabs")) return;
  // The current tab bar is set only between its begin and end calls. The bar's lower edge is used
  // so the body starts directly under it, without the usual item gap.
  const float body_top = GImGui->CurrentTabBar->BarRect.Max.y;
  // The tabs are always there; the wishes of the Window menu only bring
  // one to the front (and keep the window).
  {
    const ImGuiTabItemFlags f = g_select_timeline_tab ? ImGuiTabItemFlags_SetSelected : 0;
    // Cleared as soon as it is copied, so the request selects the tab once and the user can switch
    // away. While a smaller form returns earlier, the request stays pending.
    g_select_timeline_tab = false;
    if (BeginThemedTabItem("Timeline", nullptr, f)) {
      g_timeline_body_top[0] = before;
      g_timeline_body_top[1] = body_top;
      ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, body_top));
      g_timeline_body_top[2] = ImGui::GetCursorScreenPos().y;
      // The body never scrolls: a click that focuses an item must not move
      // the ruler under the pointer.
      const ImVec2 room = ImGui::GetContentRegionAvail();
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      // ImGui takes a child size of zero or less as a wish for the remaining space, so both sides
      // are kept at 1 or more.
      ImGui::BeginChild("##TabBody", ImVec2(std::max(1.0f, room.x), std::max(1.0f, room.y)), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                            ImGuiWindowFlags_NoBackground);
      ImGui::PopStyleVar();
      // The window flags stop the bar and the wheel, but focusing an item can still scroll a
      // child, so the offset is put back each frame.
      ImGui::SetScrollY(0.0f);
      if (st) TimelineTabBody(ctx, *st);
      // ImGui needs this call whatever BeginChild returned, which is why that result is not
      // tested.
      ImGui::EndChild();
      ImGui::EndTabItem();
    }
  }
  if (BeginThemedTabItem("Contact Sheet")) {
    // Without a callback the tab is still offered but stays empty; the Export tab, by contrast, is
    // left out altogether.
    if (ctx.draw_contact_sheet) ctx.draw_contact_sheet();
    ImGui::EndTabItem();
  }
  {
    const ImGuiTabItemFlags f = g_select_version_board_tab ? ImGuiTabItemFlags_SetSelected : 0;
    g_select_version_board_tab = false;
    const bool skinned = CurrentThemeMode() != ThemeMode::Classic;
    // ImGui shows only the part before ### and uses the rest as the id.
    if (BeginThemedTabItem(skinned ? "Versions###Version Board" : "Version Board", nullptr, f)) {
      if (ctx.draw_version_board) ctx.draw_version_board();
      ImGui::EndTabItem();
    }
  }
  if (ctx.draw_export_tab) {
    const bool shown = BeginThemedTabItem("Export");
    // Taken right after the tab is submitted, before its body adds items that would become the
    // last one. It is recorded even when another tab is in front.
    g_export_tab_item_rect = ExportViewDetail::ExportUiLastItemRect();
    g_export_tab_item_frame = ImGui::GetFrameCount();
    if (shown) {
      ctx.draw_export_tab();
      ImGui::EndTabItem();
    }
  }
  EndThemedTabBar();
}
