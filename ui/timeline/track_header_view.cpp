/*
 * Draws one track's header with ImGui and reports the clicks and picks, leaving the model
 * untouched. DrawTrackHeader takes the rows and folded controls from TrackHeaderLayoutFor, then
 * places widgets at absolute screen positions, many of them starting from the rectangle just
 * recorded for their neighbour. Controls without a row go into the "More" popup, which sets the
 * same output fields as their row versions. The helpers for tooltips, slashes and picker
 * rectangles read ImGui's last item, so they must run before another widget is submitted.
 */
#include "ui/timeline/track_header_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/shell/host_popups.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"

namespace {

// Takes the role as a bare number and casts it unchecked, so renumbering ThemeRole would change
// the colours drawn here.
ImU32 Role(int r) { return ThemeU32(static_cast<ThemeRole>(r)); }

// Tests the last submitted item, so call it right after the widget it describes. The text goes
// through "%s" so that a percent sign in it is not read as a format.
void Tip(const char* text) {
  if (ImGui::IsItemHovered()) SetTooltipInHost("%s", text);
}

// Slash over an icon that is off.
void StrikeThrough(float scale) {
  const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  // The slash is inset by 22% of the icon's width: a 24 px icon gives 5, so the line runs from 5
  // to 19.
  const float r = std::round((mx.x - mn.x) * 0.22f);
  ImGui::GetWindowDrawList()->AddLine(ImVec2(mn.x + r, mn.y + r), ImVec2(mx.x - r, mx.y - r), Role(356),
                                      std::max(1.8f * scale, 1.0f));
}

// Adapts the hook to the skin's drawer type; with no hook set the drawer is empty. The lambda
// holds hooks by reference, so it must not be kept beyond the life of the hooks object.
SkinIconDrawer Painter(TrackHeaderIcon icon, const TrackHeaderHooks& hooks) {
  if (!hooks.draw_icon) return {};
  return [icon, &hooks](ImDrawList* dl, ImVec2 mn, ImVec2 mx, ImU32 c) { hooks.draw_icon(icon, dl, mn.x, mn.y, mx.x, mx.y, c); };
}

// A combo without items that only shows its label, at half alpha.
void DisabledCombo(const char* id, const std::string& label, float width) {
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
  ImGui::SetNextItemWidth(width);
  if (BeginComboInHost(id, label.c_str(), ImGuiComboFlags_NoArrowButton)) ImGui::EndCombo();
  ImGui::PopStyleVar();
}

// Builds the height from GetFrameHeight, which depends on the current FramePadding. Call it while
// the padding used to draw the combo is still pushed, or the rectangle will not match.
void PickerRect(SessionUiRect& r) {
  const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  r = {mn.x, mn.y, mx.x, mn.y + ImGui::GetFrameHeight(), true};
}

}  // namespace

namespace timeline_view_detail {

bool HeaderIcon(const char* id, TrackHeaderIcon icon, const TrackHeaderHooks& hooks, float side, bool on, float scale,
                bool selected) {
  const bool clicked = SkinIconButton(id, Painter(icon, hooks), ImVec2(side, side), selected, false, scale, true);
  // The slash is only a draw-list line, not an item, so callers can still ask for the button's
  // hover state and rectangle afterwards.
  if (!on) StrikeThrough(scale);
  return clicked;
}

}  // namespace timeline_view_detail

TrackHeaderOut DrawTrackHeader(const TrackHeaderModel& m, const TrackHeaderHooks& hooks) {
  using timeline_view_detail::HeaderIcon;
  const float sc = m.scale > 0.0f ? m.scale : 1.0f;
  auto S = [sc](float n) { return std::round(n * sc); };
  TrackHeaderOut o = TrackHeaderLayoutFor(m);
  // Both tracks use the same ids for the popup and the pickers; the track number keeps them apart.
  // OpenPopup and BeginPopupInHost must both run inside this scope to mean the same popup.
  ImGui::PushID(m.track);
  const std::string L = m.track == 1 ? "B" : "A";
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float left = origin.x, top = origin.y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = m.font ? m.font : ImGui::GetFont();
  o.header = {left, top, left + m.width, top + m.height, true};
  const float rs = o.row_size;
  // With a second row the layout's row1_top applies. Otherwise the single row is centred in
  // row_height instead of the full height: 44 with 24 px buttons gives 10, and a row_height below
  // the button size gives 0.
  const float row1 =
      o.row2 ? top + o.row1_top : top + std::max(0.0f, std::round((std::max(rs, m.row_height) - rs) / 2.0f));
  const ImU32 track_colour = Role(m.track == 1 ? 248 : 247);

  dl->AddRectFilled(ImVec2(left, top), ImVec2(left + S(3), top + m.height), track_colour);

  // Eye.
  const float eye_side = std::min(rs, S(24));
  ImGui::SetCursorScreenPos(ImVec2(left + S(12), row1 + (rs - eye_side) / 2.0f));
  if (HeaderIcon(("##eye_" + L).c_str(), TrackHeaderIcon::Eye, hooks, eye_side, m.visible, sc, false))
    o.eye_clicked = true;
  Tip("Hide/Show video and audio");
  SessionUiLastItemRect(o.eye);

  // Letter box.
  const float font_px = S(12);
  const ImVec2 letter = font->CalcTextSizeA(font_px, 1e9f, 0.0f, L.c_str());
  const float box_w = std::round(S(14) + letter.x), box_h = std::round(std::min(letter.y + S(6), rs));
  const ImVec2 box_min(o.eye.x1 + S(8), row1 + std::round((rs - box_h) / 2.0f));
  ImGui::SetCursorScreenPos(box_min);
  // ImGui asserts on an invisible button of zero size, hence the minimum of one pixel each way.
  if (ImGui::InvisibleButton(("##sel_" + L).c_str(), ImVec2(std::max(box_w, 1.0f), std::max(box_h, 1.0f))))
    o.box_clicked = true;
  Tip("Click: grade this track in the Color panel");
  SessionUiLastItemRect(o.box);
  const ImVec2 box_max(o.box.x1, o.box.y1);
  dl->AddRectFilled(box_min, box_max, track_colour, S(4));
  // The ring marking the grading target lies 2 scaled pixels outside the box, so it does not cover
  // the letter or shift the layout.
  if (m.grade_target) {
    const float g = S(2);
    dl->AddRect(ImVec2(box_min.x - g, box_min.y - g), ImVec2(box_max.x + g, box_max.y + g), Role(7), S(5), 0,
                std::max(sc, 1.0f));
  }
  dl->AddText(font, font_px,
              ImVec2(std::round((box_min.x + box_max.x - letter.x) / 2), std::round((box_min.y + box_max.y - letter.y) / 2)),
              Role(219), L.c_str());

  // Right side: "More" and the expand arrow.
  const float right = left + m.width - S(10) - S(20);
  float name_end = right - S(4);
  if (!o.more_items.empty()) {
    const float mh = std::min(rs, S(24));
    const float mx = right - S(2) - S(24);
    ImGui::SetCursorScreenPos(ImVec2(mx, row1 + (rs - mh) / 2.0f));
    const float dot = std::max(1.0f, std::round(1.6f * sc)), gap = S(5);
    SkinIconDrawer dots = [dot, gap](ImDrawList* d, ImVec2 a, ImVec2 b, ImU32 c) {
      const ImVec2 mid((a.x + b.x) / 2, (a.y + b.y) / 2);
      for (int k = -1; k <= 1; ++k) d->AddCircleFilled(ImVec2(mid.x + k * gap, mid.y), dot, c);
    };
    if (SkinIconButton(("##header_more_" + L).c_str(), dots, ImVec2(S(24), mh), false, false, sc, true))
      ImGui::OpenPopup("##TrackHeaderMore");
    Tip("More: Version, Layers, sound, track B");
    SessionUiLastItemRect(o.more_button);
    name_end = mx;
  }

  // Name, shortened to its span.
  const float name_x = box_max.x + S(8);
  const float span = name_end - name_x;
  if (span > 0.0f) {
    // Measures with the same font and size as the AddText below, so the shortened name fits what
    // is drawn.
    auto measure = [&](const std::string& t) { return font->CalcTextSizeA(font_px, 1e9f, 0.0f, t.c_str()).x; };
    const std::string shown = ShortenNameToWidth(m.name, span, measure);
    const float ag = font->CalcTextSizeA(font_px, 1e9f, 0.0f, "Ag").y;
    // The clip is still needed after shortening, because ShortenNameToWidth can return "..." even
    // when that is wider than the span.
    const ImVec4 clip(name_x, row1, name_end, row1 + rs);
    dl->AddText(font, font_px, ImVec2(name_x, std::round(row1 + (rs - ag) / 2)), Role(7), shown.c_str(), nullptr, 0.0f,
                &clip);
    // The name is drawn text, not an item, so hover is tested by hand. The tooltip gives the full
    // name whether or not it was cut.
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (!m.name.empty() && ImGui::IsWindowHovered() && mouse.x >= name_x && mouse.x < name_end && mouse.y >= row1 &&
        mouse.y < row1 + rs)
      SetTooltipInHost("%s", m.name.c_str());
  }

  // Expand arrow.
  ImGui::SetCursorScreenPos(ImVec2(right, row1));
  if (ImGui::InvisibleButton(("##expand_" + L).c_str(), ImVec2(S(20), std::max(rs, 1.0f)))) o.expand_clicked = true;
  const bool arrow_hot = ImGui::IsItemHovered();
  Tip(m.expanded ? "Collapse Track" : "Expand Track");
  SessionUiLastItemRect(o.expand);
  {
    const float cx = (o.expand.x0 + o.expand.x1) / 2, cy = (o.expand.y0 + o.expand.y1) / 2, r = S(4);
    const ImU32 c = Role(arrow_hot ? 7 : 9);
    if (m.expanded)
      dl->AddTriangleFilled(ImVec2(cx - r, cy - 0.6f * r), ImVec2(cx + r, cy - 0.6f * r), ImVec2(cx, cy + 0.7f * r), c);
    else
      dl->AddTriangleFilled(ImVec2(cx - 0.6f * r, cy - r), ImVec2(cx - 0.6f * r, cy + r), ImVec2(cx + 0.7f * r, cy), c);
  }

  // The fallback entry keeps this list non-empty, so index 0 is valid whenever layer_index is out
  // of range.
  const std::vector<std::string> layers = m.layers.empty() ? std::vector<std::string>{"Beauty"} : m.layers;
  const int layer_shown = m.layer_index >= 0 && m.layer_index < int(layers.size()) ? m.layer_index : 0;
  // Guards the indexing of versions in row 2. When false, the picker is disabled and shows
  // version_label.
  const bool versions_live = !m.versions.empty() && m.version_index >= 0 && m.version_index < int(m.versions.size());

  if (o.row2) {
    const float y2 = top + o.row2_top;
    // Frame height is font size plus twice this padding, so the pickers come out about as tall as
    // the 24 px icons: a 14 px font gets 5, giving 24. The three pushed variables are popped
    // together after the layer picker.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(S(8), std::max(0.0f, std::round((S(24) - ImGui::GetFontSize()) / 2))));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, S(6));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(sc, 1.0f));
    float x = left + S(12);
    ImGui::SetCursorScreenPos(ImVec2(x, y2));
    if (!versions_live) {
      DisabledCombo("##VersionComboDisabled", m.version_label, S(78));
    } else {
      ImGui::SetNextItemWidth(S(78));
      if (BeginComboInHost("##VersionCombo", m.versions[size_t(m.version_index)].c_str(),
                           ImGuiComboFlags_NoArrowButton)) {
        for (int i = 0; i < int(m.versions.size()); ++i) {
          const bool cur = i == m.version_index;
          // Choosing the current version again is reported too; version_pick stays -1 only when
          // nothing was chosen.
          if (ImGui::Selectable(m.versions[size_t(i)].c_str(), cur)) o.version_pick = i;
          if (cur) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
      }
      const ImVec2 mx = ImGui::GetItemRectMax(), mn = ImGui::GetItemRectMin();
      const float cx = mx.x - S(10), cy = (mn.y + mn.y + ImGui::GetFrameHeight()) / 2;
      dl->AddTriangleFilled(ImVec2(cx - S(7) / 2, cy - S(4) / 2), ImVec2(cx + S(7) / 2, cy - S(4) / 2),
                            ImVec2(cx, cy + S(4) / 2), Role(9));
    }
    Tip("Version");
    PickerRect(o.version);
    x = o.version.x1 + S(6);
    ImGui::SetCursorScreenPos(ImVec2(x, y2));
    // A single layer, including the fallback, leaves nothing to choose, so layer_pick cannot be
    // set here.
    if (layers.size() <= 1) {
      DisabledCombo("##LayerCombo", layers[size_t(layer_shown)], S(96));
    } else {
      ImGui::SetNextItemWidth(S(96));
      if (BeginComboInHost("##LayerCombo", layers[size_t(layer_shown)].c_str(), ImGuiComboFlags_NoArrowButton)) {
        for (int i = 0; i < int(layers.size()); ++i)
          if (ImGui::Selectable(layers[size_t(i)].c_str(), i == layer_shown)) o.layer_pick = i;
        ImGui::EndCombo();
      }
      const ImVec2 mx = ImGui::GetItemRectMax(), mn = ImGui::GetItemRectMin();
      DrawSkinChevron(dl, ImVec2(mx.x - S(10), mn.y + ImGui::GetFrameHeight() / 2), Role(9), sc);
    }
    Tip("Layers / AOV");
    PickerRect(o.layer);
    // Must come after both PickerRect calls, which need the pushed padding.
    ImGui::PopStyleVar(3);
    if (m.has_audio) {
      ImGui::SetCursorScreenPos(ImVec2(o.layer.x1 + S(6), y2));
      if (HeaderIcon(("##vol_" + L).c_str(), TrackHeaderIcon::Sound, hooks, S(24), m.audio_on, sc, false)) {
        o.solo_clicked = true;
        // Ctrl is read in the frame of the click, so the caller gets click and modifier together.
        o.solo_ctrl = ImGui::GetIO().KeyCtrl;
      }
      Tip("Solo this track (the other one is muted). Ctrl+Click to hear both.");
      SessionUiLastItemRect(o.solo);
      ImGui::SetCursorScreenPos(ImVec2(o.solo.x1 + S(6), y2));
      if (HeaderIcon(("##wave_" + L).c_str(), TrackHeaderIcon::Equalizer, hooks, S(24), m.spectrum_on, sc, false))
        o.equalizer_clicked = true;
      Tip("Show/Hide equalizer");
      SessionUiLastItemRect(o.equalizer);
    }
  }

  if (o.row3) {
    const float y3 = top + o.row3_top;
    ImFont* cf = ImGui::GetFont();
    const float fs = std::round(0.85f * ImGui::GetFontSize());
    // Draws one chip, records its rectangle and returns its click. The rectangle is stored before
    // the next chip is placed, since each following chip starts 6 px after the previous one's
    // right edge. The chip stays the last item, so a Tip after the call belongs to it.
    auto chip = [&](const char* id, const char* label, bool lit, const SkinIconDrawer& icon, float icon_px,
                    SessionUiRect& rect, float x) {
      const ImVec2 t = cf->CalcTextSizeA(fs, 1e9f, 0.0f, label);
      const ImVec2 size = SkinTextButtonSize(ImVec2(0, S(22)), t.x, t.y, bool(icon), icon_px, sc);
      ImGui::SetCursorScreenPos(ImVec2(x, y3));
      const bool c = SkinTextButton(id, label, size, lit, sc, icon, icon_px, cf, fs, true);
      SessionUiLastItemRect(rect);
      return c;
    };
    if (chip("##PinTrackBChip", "Pin", m.b_pinned, Painter(TrackHeaderIcon::Pin, hooks), S(12), o.pin, left + S(12)))
      o.pin_clicked = true;
    if (!m.pin_tooltip.empty()) Tip(m.pin_tooltip.c_str());
    if (chip("Replace...##TrackBChip", "Replace...", false, {}, 0, o.replace, o.pin.x1 + S(6))) o.replace_clicked = true;
    Tip("Choose another clip for track B");
    if (chip("Clear##TrackBChip", "Clear", false, {}, 0, o.clear, o.replace.x1 + S(6))) o.clear_clicked = true;
    Tip("Take the clip off track B and turn A/B off");
  }

  // Submitted outside the row branches, as the popup must be drawn in each frame it stays open,
  // not just the one in which "More" was clicked.
  if (BeginPopupInHost("##TrackHeaderMore")) {
    o.more_open = true;
    // The layout lists here only controls that got no row, so none appears both in a row and in
    // the popup.
    for (TrackHeaderItem item : o.more_items) {
      switch (item) {
        case TrackHeaderItem::Version:
          if (ImGui::BeginMenu("Version")) {
            // With version_index out of range no entry is ticked, but picks are still reported.
            for (int i = 0; i < int(m.versions.size()); ++i)
              if (ImGui::MenuItem(m.versions[size_t(i)].c_str(), nullptr, i == m.version_index)) o.version_pick = i;
            ImGui::EndMenu();
          }
          break;
        case TrackHeaderItem::Layers:
          if (ImGui::BeginMenu("Layers")) {
            // Uses the same list and index as the row 2 picker. The size check keeps a lone entry,
            // which may be the fallback, from being reported as a pick.
            for (int i = 0; i < int(layers.size()); ++i)
              if (ImGui::MenuItem(layers[size_t(i)].c_str(), nullptr, i == layer_shown) && layers.size() > 1)
                o.layer_pick = i;
            ImGui::EndMenu();
          }
          break;
        case TrackHeaderItem::Solo:
          if (ImGui::MenuItem("Solo", nullptr, m.audio_on)) {
            o.solo_clicked = true;
            o.solo_ctrl = ImGui::GetIO().KeyCtrl;
          }
          break;
        case TrackHeaderItem::Equalizer:
          if (ImGui::MenuItem("Equalizer", nullptr, m.spectrum_on)) o.equalizer_clicked = true;
          break;
        case TrackHeaderItem::PinB:
          if (ImGui::MenuItem("Pin", nullptr, m.b_pinned)) o.pin_clicked = true;
          break;
        case TrackHeaderItem::ReplaceB:
          if (ImGui::MenuItem("Replace...")) o.replace_clicked = true;
          break;
        case TrackHeaderItem::ClearB:
          if (ImGui::MenuItem("Clear")) o.clear_clicked = true;
          break;
      }
    }
    ImGui::EndPopup();
  }

  // The widgets above moved the cursor around freely; this puts it at the header's bottom left, so
  // what follows starts there whichever rows were drawn.
  ImGui::SetCursorScreenPos(ImVec2(left, top + m.height));
  ImGui::PopID();
  return o;
}
