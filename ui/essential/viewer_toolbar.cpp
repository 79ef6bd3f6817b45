/*
 * Draws two floating ImGui windows over the viewer, the tool bar and a one-line context strip, and
 * turns what they report into JSON. Each draw call reads a model, submits its widgets and returns
 * an output struct of clicks, choices and screen rectangles; the model itself is not written. A
 * moved or folded bar therefore shows only once the caller passes the returned prefs back in the
 * next model. The prefs also convert to and from a config object, and PlaceEssentialToolbar turns
 * them into a window position. The record functions run on a finished output and draw nothing.
 */
#include "ui/essential/viewer_toolbar.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/essential/essential_widgets.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/transport_glyphs.h"
#include "ui/shell/view_control.h"

// The index is the tool slot, and ToolIcon's cases follow the same order: a tool moved here needs
// its icon case, its action and its entry in kEssentialToolValues moved too.
const std::array<const char*, kEssentialToolCount> kEssentialToolLabels = {"Select", "Brush",  "Arrow",        "Shape",
                                                                           "Text",   "Eraser", "Laser Pointer"};
// One action per slot, in the order of kEssentialToolLabels.
const std::array<int, kEssentialToolCount> kEssentialToolActions = {38, 33, 35, 36, 34, 31, 37};

// The keys must stay the ones EssentialToolbarPrefsFromConfig reads; a renamed key silently falls
// back to its default on loading.
nlohmann::json EssentialToolbarPrefsToConfig(const EssentialToolbarPrefs& p) {
  return {{"folded", p.folded},
          {"offset", nlohmann::json::array({static_cast<double>(p.offset[0]), static_cast<double>(p.offset[1])})},
          {"open_width", static_cast<double>(p.open_width)}};
}

// Checks each key separately, so one bad entry costs only its own setting and the rest still load.
// The type tests come before each get, which would throw on a wrong type.
EssentialToolbarPrefs EssentialToolbarPrefsFromConfig(const nlohmann::json& j) {
  EssentialToolbarPrefs p;
  if (!j.is_object()) return p;
  if (j.contains("folded") && j["folded"].is_boolean()) p.folded = j["folded"].get<bool>();
  if (j.contains("offset") && j["offset"].is_array() && j["offset"].size() == 2 && j["offset"][0].is_number() &&
      j["offset"][1].is_number()) {
    const float x = j["offset"][0].get<float>(), y = j["offset"][1].get<float>();
    // The offset is taken whole or not at all: one bad coordinate leaves both at their defaults. A
    // NaN let through would reach the window position and spread through every later sum.
    if (std::isfinite(x) && std::isfinite(y)) {
      p.offset[0] = x;
      p.offset[1] = y;
    }
  }
  if (j.contains("open_width") && j["open_width"].is_number()) {
    const float w = j["open_width"].get<float>();
    // Zero is accepted and means that no width is known yet; PlaceEssentialToolbar then centres a
    // folded bar.
    if (std::isfinite(w) && w >= 0) p.open_width = w;
  }
  return p;
}

// Keeps the left edge, and with it the grip, in place when the bar folds. With centre_x 800, an
// open width of 600 and an offset of 20, the open bar is centred on 820 and starts at 520; folded,
// x is 800 - 300 + 20 = 520 with pivot 0, the same edge.
EssentialToolbarPlace PlaceEssentialToolbar(const EssentialToolbarPrefs& p, float centre_x, float top, float scale) {
  EssentialToolbarPlace r;
  // The offset is added unscaled, since it is measured from mouse movement in screen pixels.
  r.y = top + EssentialPx(12, scale) + p.offset[1];
  if (p.folded && p.open_width > 0) {
    r.x = centre_x - p.open_width * 0.5f + p.offset[0];
    r.pivot_x = 0.0f;
  } else {
    r.x = centre_x + p.offset[0];
    r.pivot_x = 0.5f;
  }
  return r;
}

namespace {

void SetRect(SessionUiRect& r) { SessionUiLastItemRect(r); }

// Small line icons of the tools, drawn into [a, b].
void ToolIcon(ImDrawList* dl, int slot, ImVec2 a, ImVec2 b, ImU32 c, float s) {
  // The stroke never gets thinner than one pixel, so the icons stay visible at small scales.
  const float w = b.x - a.x, h = b.y - a.y, t = std::max(1.0f, 1.5f * s);
  // Maps fractions of the button to screen points: in a button 32 wide starting at x = 100, fx 0.5
  // gives 116. The icons thus follow the button's size.
  const auto P = [&](float fx, float fy) { return ImVec2(a.x + fx * w, a.y + fy * h); };
  switch (slot) {
    case 0: dl->AddTriangleFilled(P(0.35f, 0.25f), P(0.35f, 0.75f), P(0.7f, 0.55f), c); break;
    case 1:
      dl->AddLine(P(0.3f, 0.7f), P(0.7f, 0.3f), c, t * 1.5f);
      dl->AddCircleFilled(P(0.3f, 0.7f), 2.5f * s, c);
      break;
    case 2:
      dl->AddLine(P(0.3f, 0.7f), P(0.7f, 0.3f), c, t);
      dl->AddTriangleFilled(P(0.72f, 0.28f), P(0.52f, 0.34f), P(0.66f, 0.48f), c);
      break;
    case 3: dl->AddRect(P(0.28f, 0.32f), P(0.72f, 0.68f), c, 2 * s, 0, t); break;
    case 4:
      dl->AddLine(P(0.3f, 0.3f), P(0.7f, 0.3f), c, t);
      dl->AddLine(P(0.5f, 0.3f), P(0.5f, 0.72f), c, t);
      break;
    case 5:
      dl->AddQuad(P(0.3f, 0.6f), P(0.55f, 0.3f), P(0.72f, 0.45f), P(0.47f, 0.75f), c, t);
      break;
    // Draws the dot of the last slot, the laser pointer, and would also catch a slot added without
    // a case of its own.
    default: dl->AddCircleFilled(P(0.5f, 0.5f), 0.16f * std::min(w, h), c); break;
  }
}

// Starts and ends with SameLine, so the caller submits the next item directly, without a SameLine
// of its own.
void Separator(ImDrawList* dl, float s) {
  ImGui::SameLine();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The line spans the window's height rather than the row's. The Dummy below only reserves its
  // width and is one pixel high, so it cannot make the row taller.
  const float top = ImGui::GetWindowPos().y + EssentialPx(4, s) + 1;
  const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - EssentialPx(4, s) - 1;
  dl->AddLine(ImVec2(p.x, top), ImVec2(p.x, bottom), ThemeU32(ThemeRole::viewer_toolbar_border), std::max(1.0f, s));
  ImGui::Dummy(ImVec2(std::max(1.0f, s), 1));
  ImGui::SameLine();
}

}  // namespace

// Layout follows m.prefs for the whole frame while changes go to out.prefs, so a click on the fold
// button never switches the layout halfway through a frame.
EssentialToolbarOutput DrawEssentialViewerToolbar(const EssentialToolbarModel& m) {
  // A scale of zero or less falls back to 1, or the sizes would collapse.
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const auto px = [s](float n) { return EssentialPx(n, s); };
  EssentialToolbarOutput out;
  out.prefs = m.prefs;
  const EssentialToolbarPlace place = PlaceEssentialToolbar(m.prefs, m.centre_x, m.top, s);
  // Set every frame, and the window has NoMove, so the prefs alone decide where the bar stands.
  // The pivot says which point of the bar x refers to: 0 its left edge, 0.5 its middle.
  ImGui::SetNextWindowPos(ImVec2(place.x, place.y), ImGuiCond_Always, ImVec2(place.pivot_x, 0.0f));
  // Four style variables and two colours are pushed here; the pops after End must match these
  // counts.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(5), px(5)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, px(12));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(px(4), px(4)));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeVec4(ThemeRole::viewer_toolbar_bg));
  ImGui::PushStyleColor(ImGuiCol_Border, ThemeVec4(ThemeRole::viewer_toolbar_border));
  // AlwaysAutoResize fits the window to its buttons, which makes the window width read further
  // down the bar's natural width. NoSavedSettings keeps ImGui from storing a position that would
  // compete with the prefs.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  const float bh = px(32);
  if (ImGui::Begin("##EssentialViewerToolbar", nullptr, flags)) {
    // It floats over the viewer, which may be raised by a click of its own;
    // open menus stay above it.
    if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Grip.
    ImGui::InvisibleButton("##toolbar_grip", ImVec2(px(14), bh));
    SetRect(out.grip);
    {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      const ImU32 c = ThemeU32(ImGui::IsItemHovered() ? ThemeRole::text : ThemeRole::text_muted);
      // Two columns at 0.35 and 0.65 of the width, three rows at 0.35, 0.5 and 0.65 of the height.
      // Draw list calls submit no item, so the IsItem queries below still refer to the grip.
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 2; ++k)
          dl->AddCircleFilled(ImVec2(a.x + (b.x - a.x) * (0.35f + 0.3f * k), a.y + (b.y - a.y) * (0.35f + 0.15f * r)),
                              1.3f * s, c);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Drag to move the toolbar; double-click: back to the top centre");
    // Measured from the press, not summed per frame: a pointer that jumps
    // onto the grip as it presses must not move the toolbar by the jump, and
    // the last move of a drag that ends in the frame of its release counts.
    static float drag_from[2] = {0, 0};
    // Remembers the offset at the press; it is static because the drag runs over many frames.
    if (ImGui::IsItemActivated()) {
      drag_from[0] = out.prefs.offset[0];
      drag_from[1] = out.prefs.offset[1];
    }
    // The delta counts from the press, so it is added to the remembered offset and not to the
    // current one: pressed at 20 and pulled 15 to the right, each frame gives 35 and nothing piles
    // up. IsItemDeactivated covers the frame of the release.
    if (ImGui::IsItemActive() || ImGui::IsItemDeactivated()) {
      const ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
      if (d.x != 0.0f || d.y != 0.0f) {
        out.prefs.offset[0] = drag_from[0] + d.x;
        out.prefs.offset[1] = drag_from[1] + d.y;
      }
    }
    // A drag changes out.prefs.offset without setting prefs_changed; grip_held tells the caller
    // that one is going on.
    out.grip_held = ImGui::IsItemActive();
    // Stands after the drag code so that the reset to zero overrides the offset computed in this
    // frame.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      out.prefs.offset[0] = out.prefs.offset[1] = 0;
      out.prefs_changed = true;
    }
    // A folded bar has only the grip and the fold button; the outputs of everything in between
    // keep their defaults.
    if (!m.prefs.folded) {
      Separator(dl, s);
      // Tools.
      for (int i = 0; i < kEssentialToolCount; ++i) {
        // All the tool buttons share the label "##tool", so the slot number has to make their IDs
        // distinct.
        ImGui::PushID(i);
        // The first tool needs no SameLine because Separator has already issued one.
        if (i > 0) ImGui::SameLine();
        const bool lit = m.active_tool == kEssentialToolValues[i];
        const bool clicked = EssentialViewDetail::FlatButton(
            "##tool", "", ImVec2(bh, bh), lit ? ThemeU32(ThemeRole::primary_bg) : 0, 0, 0, px(6), m.paint_allowed,
            &out.tools[i]);
        // The button has an empty face; the icon goes on top of it, placed by the last item's
        // rectangle, so no item may come between the two calls.
        ToolIcon(dl, i, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                 ThemeU32(lit ? ThemeRole::primary_fg : ThemeRole::text), s);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", m.tool_tips[i].c_str());
        // Reports the tool's value from kEssentialToolValues, not the slot index.
        if (clicked) out.chosen_tool = kEssentialToolValues[i];
        ImGui::PopID();
      }
      Separator(dl, s);
      if (m.settings_row_shown && m.settings_row) {
        // The bar's band (34 of its 46 rows) centred on the buttons' row.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // The callback gets the origin of its whole bar, above the visible band. At scale 1 with
        // bh = 32 that is at.y - 6 + (32 - 34) / 2 = at.y - 7, so the band sticks out one pixel
        // above and below the buttons.
        const ImVec2 origin(at.x, at.y - std::round(6 * s) + std::round((bh - std::round(34 * s)) / 2));
        const ImVec2 size = m.settings_row(origin);
        // The callback may leave the cursor anywhere. Putting it back and reserving the returned
        // width at button height makes the row count as one ordinary item, so the bar does not
        // grow taller.
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(ImVec2(size.x, bh));
        SetRect(out.settings_row);
        // Speaks up only between the row's controls, so it does not cover a tooltip of their own.
        if (ImGui::IsItemHovered() && !ImGui::IsAnyItemHovered())
          ImGui::SetTooltip("Color and size: the colors, Size, Opacity, the onion skin");
        Separator(dl, s);
        // A typed value keeps its own Escape (it restores the value).
        out.settings_row_fold =
            !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
      }
      // Compare and its menu.
      if (!m.has_picture) ImGui::BeginDisabled();
      out.compare_clicked = TransportButton("##compare", 15, ImVec2(bh, bh), m.ab_mode, false, s) && m.has_picture;
      SetRect(out.compare);
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", m.compare_tip.c_str());
      // No spacing, so that the arrow sits flush against the compare button.
      ImGui::SameLine(0, 0);
      const bool compare_menu = ImGui::InvisibleButton("##compare_menu", ImVec2(px(14), bh));
      SetRect(out.compare_menu);
      {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        const float hw = px(3);
        dl->AddTriangleFilled(ImVec2(c.x - hw, c.y - hw / 2), ImVec2(c.x + hw, c.y - hw / 2), ImVec2(c.x, c.y + hw / 2),
                              ThemeU32(ThemeRole::text_secondary));
      }
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", m.ab_mode ? "What A and B show -- A alone, the wipe, B alone, Difference -- and what B is"
                                          : "What A and B show -- A alone, the wipe, B alone, Difference");
      if (compare_menu) {
        // The position applies to the next window begun, which is the popup just below; a window
        // begun in between would take it instead.
        ImGui::SetNextWindowPos(ImVec2(out.compare.x0, out.compare.y1 + px(4)));
        ImGui::OpenPopup("##essential_compare");
      }
      if (ImGui::BeginPopup("##essential_compare")) {
        out.compare_menu_open = true;
        if (m.compare_menu) m.compare_menu();
        ImGui::EndPopup();
      }
      // Layer and channel.
      Separator(dl, s);
      // An index outside the list, such as -1, shows the word "Layer" instead of reading past the
      // names.
      const std::string layer_name =
          m.layer >= 0 && static_cast<std::size_t>(m.layer) < m.layers.size() ? m.layers[m.layer] : std::string("Layer");
      // Up to 12 characters stay whole; a longer name keeps 11 and an ellipsis, so
      // "diffuse_direct" becomes "diffuse_dir…" and the bar stays short.
      std::string face = layer_name.size() > 12 ? layer_name.substr(0, 11) + "\xE2\x80\xA6" : layer_name;
      // ImGui hides what follows "##"; the true passed to CalcTextSize leaves it out of the
      // measured width as well.
      face += "##layer";
      const bool layer_click = EssentialViewDetail::FlatButton("##layer", face.c_str(),
                                                              ImVec2(ImGui::CalcTextSize(face.c_str(), nullptr, true).x + px(20), bh),
                                                              0, ThemeU32(ThemeRole::text), 0, px(6), m.has_picture, &out.layer);
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("The file's layers and the channels");
      if (layer_click) {
        ImGui::SetNextWindowPos(ImVec2(out.layer.x0, out.layer.y1 + px(4)));
        ImGui::OpenPopup("##essential_layer");
      }
      if (ImGui::BeginPopup("##essential_layer")) {
        out.layer_menu_open = true;
        // Picking the layer already shown closes the menu without reporting a choice.
        for (std::size_t l = 0; l < m.layers.size(); ++l)
          if (ImGui::MenuItem(m.layers[l].c_str(), nullptr, static_cast<int>(l) == m.layer) && static_cast<int>(l) != m.layer)
            out.layer_chosen = static_cast<int>(l);
        ImGui::Separator();
        // The position in this table is the channel number, used for m.channel, m.channel_chords
        // and out.channel_chosen alike. Unlike the layers, picking the current channel is reported
        // again.
        static const char* const kCh[6] = {"RGB", "R", "G", "B", "A", "L"};
        for (int c = 0; c < 6; ++c)
          if (ImGui::MenuItem(kCh[c], m.channel_chords[c].c_str(), c == m.channel)) out.channel_chosen = c;
        ImGui::EndPopup();
      }
      if (!m.has_picture) ImGui::EndDisabled();
      // Before / After.
      Separator(dl, s);
      const char* ba = "Before / After";
      // Only the click is reported; the lit state comes from m.before_after, which the caller has
      // to flip.
      out.before_after_clicked = EssentialViewDetail::FlatButton(
          "##before_after", ba, ImVec2(ImGui::CalcTextSize(ba).x + px(20), bh),
          m.before_after ? ThemeU32(ThemeRole::primary_bg) : 0,
          ThemeU32(m.before_after ? ThemeRole::primary_fg : ThemeRole::text), 0, px(6), true, &out.before_after);
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Before / after: the picture without its grade.\nThe grade is kept: click again to see it.");
      // View.
      Separator(dl, s);
      const float vw = ImGui::CalcTextSize("View").x + px(34);
      const bool view_click = ImGui::InvisibleButton("##view", ImVec2(vw, bh));
      SetRect(out.view);
      // Asked before the click is handled, so in the frame that opens the menu view_lit is still
      // false while view_menu_open is already true.
      const bool view_open = ImGui::IsPopupOpen("##essential_view");
      out.view_lit = view_open;
      DrawViewControlFace(dl, out.view.x0, out.view.y0, out.view.x1, out.view.y1, "", ImGui::IsItemHovered(), view_open,
                          ImGui::IsItemActive(), true, s);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Guides, Flip & Rotate, zoom, fullscreen");
      if (view_click) {
        ImGui::SetNextWindowPos(ImVec2(out.view.x0, out.view.y1 + px(4)));
        ImGui::OpenPopup("##essential_view");
      }
      if (ImGui::BeginPopup("##essential_view")) {
        out.view_menu_open = true;
        // Hands each label to the caller right after its item is submitted. The two submenus call
        // it in both branches, so they are reported open or closed, and when open before their own
        // items follow.
        const auto note = [&](const char* label) {
          if (m.note_item) m.note_item(label);
        };
        if (ImGui::BeginMenu("Guides")) {
          note("Guides");
          if (m.guides_items) m.guides_items();
          ImGui::EndMenu();
        } else {
          note("Guides");
        }
        if (ImGui::BeginMenu("Flip & Rotate")) {
          note("Flip & Rotate");
          if (m.flip_rotate_items) m.flip_rotate_items();
          ImGui::EndMenu();
        } else {
          note("Flip & Rotate");
        }
        ImGui::Separator();
        // Ticked only at exactly 1 and with Fit off: a fitted picture that happens to land on 100
        // % ticks Fit alone.
        if (ImGui::MenuItem("Zoom 100 %", m.zoom_chord.c_str(), !m.fit && m.zoom == 1.0f)) out.zoom_100 = true;
        note("Zoom 100 %");
        if (ImGui::MenuItem("Fit", m.fit_chord.c_str(), m.fit)) out.fit_chosen = true;
        note("Fit");
        ImGui::Separator();
        if (ImGui::MenuItem("Steps (beta)", nullptr, m.steps_shown)) out.steps_chosen = true;
        note("Steps (beta)");
        ImGui::Separator();
        if (ImGui::MenuItem("Fullscreen")) out.fullscreen_chosen = true;
        note("Fullscreen");
        if (ImGui::MenuItem("Presentation Mode", m.presentation_chord.c_str())) out.presentation_chosen = true;
        note("Presentation Mode");
        ImGui::EndPopup();
      }
    }
    // From here on the code runs folded or not, since the fold button is the only way back to the
    // open bar.
    Separator(dl, s);
    const bool fold = ImGui::InvisibleButton("##toolbar_fold", ImVec2(px(20), bh));
    SetRect(out.fold);
    {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
      const float hw = px(4);
      const ImU32 col = ThemeU32(ImGui::IsItemHovered() ? ThemeRole::text : ThemeRole::text_secondary);
      // The arrow points right when folded, where the bar will open, and left when open.
      if (m.prefs.folded)
        dl->AddTriangleFilled(ImVec2(c.x - hw / 2, c.y - hw), ImVec2(c.x - hw / 2, c.y + hw), ImVec2(c.x + hw / 2, c.y), col);
      else
        dl->AddTriangleFilled(ImVec2(c.x + hw / 2, c.y - hw), ImVec2(c.x + hw / 2, c.y + hw), ImVec2(c.x - hw / 2, c.y), col);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m.prefs.folded ? "Show the toolbar" : "Fold the toolbar");
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    out.bar = {wp.x, wp.y, wp.x + ws.x, wp.y + ws.y, true};
    // While folded the window is narrow, so the remembered open width is reported instead.
    out.unfolded_w = m.prefs.folded ? m.prefs.open_width : ws.x;
    if (fold) {
      out.prefs.folded = !m.prefs.folded;
      out.prefs_changed = true;
    }
    // Kept up to date in each open frame, including the one in which fold is clicked, so the
    // folded bar has the width it needs to hold its left edge.
    if (!m.prefs.folded) out.prefs.open_width = ws.x;
  }
  // ImGui requires End even when Begin returned false, so it stands outside the block.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  return out;
}

// Skips empty parts together with their separator: "Film", "" and "sh010" give "Film / sh010".
std::string EssentialContextPath(const std::string& project, const std::string& sequence, const std::string& shot) {
  std::string p;
  for (const std::string* part : {&project, &sequence, &shot}) {
    if (part->empty()) continue;
    if (!p.empty()) p += " / ";
    p += *part;
  }
  return p;
}

// Lays out path, version and department with artist from left to right, and draws a piece only if
// it fits whole. With widths 150, 30 and 60, padding 8, gap 10 and a limit of 220, the right bound
// is 212: the path ends at 158, the version at 198, and the last piece would end at 268 and is
// dropped.
EssentialContextLineOutput DrawEssentialContextLine(const EssentialContextLineModel& m) {
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const auto px = [s](float n) { return EssentialPx(n, s); };
  EssentialContextLineOutput out;
  const float h = px(26);
  const std::string path = EssentialContextPath(m.project, m.sequence, m.shot);
  std::string who = m.department;
  // The middle dot appears only between two names, never in front of a lone artist.
  if (!m.artist.empty()) who += (who.empty() ? "" : " \xC2\xB7 ") + m.artist;
  const ImVec2 ps = ImGui::CalcTextSize(path.c_str()), vs = ImGui::CalcTextSize(m.version.c_str()),
               whs = ImGui::CalcTextSize(who.c_str());
  const float gap = px(10);
  float w = ps.x + (m.version.empty() ? 0 : gap + vs.x) + (who.empty() ? 0 : gap + whs.x) + 2 * px(8);
  // At least one pixel, because ImGui takes a window size of 0 as a request to fit the content.
  w = std::min(w, std::max(1.0f, m.max_w));
  // The pivot of 0.5 makes m.x the centre of the line, not its left edge.
  ImGui::SetNextWindowPos(ImVec2(m.x, m.y), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##EssentialContextLine", nullptr, flags)) {
    if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 wp = ImGui::GetWindowPos();
    out.line = {wp.x, wp.y, wp.x + w, wp.y + h, true};
    float x = wp.x + px(8);
    const float ty = wp.y + (h - ps.y) * 0.5f;
    const float right = wp.x + w - px(8);
    if (!path.empty() && x + ps.x <= right) {
      dl->AddText(ImVec2(x, ty), ThemeU32(ThemeRole::text_muted), path.c_str());
      out.path = {x, ty, x + ps.x, ty + ps.y, true};
      // Advances only past a piece that was drawn, so a shorter one after it can still use the
      // room.
      x += ps.x + gap;
    }
    if (!m.version.empty() && x + vs.x <= right) {
      ImGui::SetCursorScreenPos(ImVec2(x, ty));
      const bool many = m.versions.size() > 1 || !m.versions.empty();
      // The invisible button comes first and the text is drawn over it, because the text colour
      // depends on the hover state.
      const bool click = ImGui::InvisibleButton("##context_version", ImVec2(vs.x, vs.y));
      const bool hovered = ImGui::IsItemHovered();
      SessionUiLastItemRect(out.version);
      dl->AddText(ImVec2(x, ty), ThemeU32(hovered ? ThemeRole::accent : ThemeRole::text), m.version.c_str());
      if (hovered) ImGui::SetTooltip("Change the version");
      // With no versions listed, a click opens nothing.
      if (click && many) ImGui::OpenPopup("##essential_context_version");
      if (ImGui::BeginPopup("##essential_context_version")) {
        out.version_menu_open = true;
        // Picking the version already shown is not reported, which spares the caller a needless
        // change.
        for (std::size_t v = 0; v < m.versions.size(); ++v)
          if (ImGui::MenuItem(m.versions[v].c_str(), nullptr, static_cast<int>(v) == m.version_index) &&
              static_cast<int>(v) != m.version_index)
            out.chosen_version = static_cast<int>(v);
        ImGui::EndPopup();
      }
      x += vs.x + gap;
    }
    if (!who.empty() && x + whs.x <= right) {
      dl->AddText(ImVec2(x, ty), ThemeU32(ThemeRole::text_muted), who.c_str());
      out.who = {x, ty, x + whs.x, ty + whs.y, true};
    }
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return out;
}

// view_items may be null; view_menu_items is then an empty object rather than missing, so a reader
// can rely on the key.
nlohmann::json EssentialToolbarRecord(const EssentialToolbarOutput& o,
                                      const std::map<std::string, SessionUiRect>* view_items) {
  nlohmann::json tools = nlohmann::json::array();
  for (const SessionUiRect& r : o.tools) tools.push_back(EssentialRectJson(r));
  nlohmann::json items = nlohmann::json::object();
  if (view_items)
    for (const auto& [label, r] : *view_items) items[label] = EssentialRectJson(r);
  // Either axis is enough to count as moved. Written as a negated equality, it also reports a NaN
  // offset as moved.
  const bool moved = !(o.prefs.offset[0] == 0.0f) || !(o.prefs.offset[1] == 0.0f);
  return {{"tools", tools},
          {"settings_row", EssentialRectJson(o.settings_row)},
          {"onion", EssentialRectJson(o.onion)},
          {"compare", EssentialRectJson(o.compare)},
          {"compare_menu", EssentialRectJson(o.compare_menu)},
          {"layer", EssentialRectJson(o.layer)},
          {"before_after", EssentialRectJson(o.before_after)},
          {"view", EssentialRectJson(o.view)},
          {"menus_open", {{"compare", o.compare_menu_open}, {"layer", o.layer_menu_open}, {"view", o.view_menu_open}}},
          {"bar", EssentialRectJson(o.bar)},
          {"view_lit", o.view_lit},
          {"moved", moved},
          {"offset", nlohmann::json::array({static_cast<double>(o.prefs.offset[0]), static_cast<double>(o.prefs.offset[1])})},
          {"folded", o.prefs.folded},
          {"grip", EssentialRectJson(o.grip)},
          {"fold", EssentialRectJson(o.fold)},
          {"view_menu_items", items}};
}

// A piece that was dropped for lack of room keeps the rectangle its output started with, so the
// record also shows what was not drawn.
nlohmann::json EssentialContextLineRecord(const EssentialContextLineOutput& o) {
  return {{"line", EssentialRectJson(o.line)},
          {"path", EssentialRectJson(o.path)},
          {"version", EssentialRectJson(o.version)},
          {"version_menu_open", o.version_menu_open},
          {"who", EssentialRectJson(o.who)},
          {"label_a", EssentialRectJson(o.label_a)},
          {"label_b", EssentialRectJson(o.label_b)}};
}
