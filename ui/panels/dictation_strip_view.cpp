/*
 * Draws the dictate row, the download question, the progress bar and the draft rows from a
 * StripModel, and returns clicks and item rectangles in a StripOutput without acting on them.
 * StripState is what lasts between frames: editing_id picks the one draft shown as an edit box,
 * and buffer holds the typed text. Pressing Edit fills that state through BeginDraftEdit; Save or
 * Cancel clears editing_id, which turns the draft back into a plain row.
 */
#include "ui/panels/dictation_strip_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/shell/theme_palette.h"

namespace DictationUi {

namespace {

ImVec4 Role(int role) { return ThemeVec4(static_cast<ThemeRole>(role)); }

// ImGui reports the item submitted last, so call this right after the widget and before any other
// item.
UiRect LastRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return UiRect{a.x, a.y, b.x, b.y, true};
}

void Wrapped(int role, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, Role(role));
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace

std::string DraftCaption(std::int32_t shown_frame, const std::string& language) {
  std::string c = "AI draft \xC2\xB7 frame " + std::to_string(shown_frame);
  if (!language.empty()) c += " \xC2\xB7 " + language;
  return c;
}

void BeginDraftEdit(StripState& state, const std::string& id, const std::string& text) {
  state.editing_id = id;
  // Kept whole even when the buffer takes only a part; Save returns it as edit_text beside the new
  // text.
  state.starting_text = text;
  state.focus = true;
  // One of the 8,001 bytes is kept for the terminator. If byte 8,000 is the second byte of a
  // two-byte character, n steps back to 7,999 and that character is dropped whole.
  std::size_t n = std::min<std::size_t>(text.size(), state.buffer.size() - 1);
  // Never leave half a character at the end of the box.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(state.buffer.data(), text.data(), n);
  state.buffer[n] = '\0';
}

StripOutput DrawDictationStrip(const StripModel& m, StripState& state, float width) {
  StripOutput out;
  const Strip& s = m.strip;
  if (!s.visible) return out;
  const float scale = m.scale > 0.0f ? m.scale : 1.0f;
  const float min_w = std::round(80.0f * scale);
  const float wrap_w = std::max(width, min_w);
  ImGui::PushID("dictation_strip");
  ImGui::BeginGroup();
  // The wrap position is measured in window coordinates, not as a width, hence the added cursor
  // position.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_w);

  if (s.show_dictate_row) {
    if (!s.dictate_enabled) ImGui::BeginDisabled();
    if (s.listening) {
      ImGui::PushStyleColor(ImGuiCol_Button, Role(25));
      ImGui::PushStyleColor(ImGuiCol_Text, Role(13));
    }
    if (ImGui::Button(s.listening ? "Stop##dictate" : "Dictate##dictate")) out.dictate = true;
    out.dictate_rect = LastRect();
    // Tests the const model rather than the click, so the pops match the pushes even in the frame
    // the button is pressed.
    if (s.listening) ImGui::PopStyleColor(2);
    if (!s.dictate_enabled) ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, Role(11));
    ImGui::TextUnformatted("BETA");
    ImGui::PopStyleColor();
    if (!s.status.empty()) Wrapped(8, s.status);
  }

  if (s.show_download) {
    ImGui::TextUnformatted(s.question.c_str(), s.question.c_str() + s.question.size());
    if (ImGui::Button("Download##dictation_models")) out.download = true;
    out.download_rect = LastRect();
    if (s.show_delete_partial) {
      ImGui::SameLine();
      if (ImGui::Button("Delete the partial download##dictation_models")) out.delete_partial = true;
      out.delete_partial_rect = LastRect();
    }
    if (!s.status.empty()) Wrapped(45, s.status);
  }

  if (s.show_progress) {
    ImGui::TextUnformatted(s.progress_label.c_str(), s.progress_label.c_str() + s.progress_label.size());
    // The bar leaves min_w for Cancel: at scale 1 a width of 300 gives 220. The empty overlay text
    // hides ImGui's default percentage.
    ImGui::ProgressBar(std::clamp(s.progress, 0.0f, 1.0f), ImVec2(std::max(width - min_w, min_w), 0.0f), "");
    ImGui::SameLine();
    if (ImGui::Button("Cancel##dictation_models")) out.cancel = true;
    out.cancel_rect = LastRect();
  }

  for (const DraftRow& d : m.drafts) {
    // The rows repeat the same button labels, so each draft's id keeps their ImGui ids apart; ids
    // must therefore differ between drafts.
    ImGui::PushID(d.id.c_str());
    ImGui::Dummy(ImVec2(1.0f, std::round(4.0f * scale)));
    Wrapped(11, d.caption);
    DraftRects rects;
    rects.id = d.id;
    if (state.editing_id != d.id) {
      ImGui::TextUnformatted(d.text.c_str(), d.text.c_str() + d.text.size());
      if (ImGui::Button("Validate")) {
        out.validate_id = d.id;
        out.validate_text = d.text;
      }
      rects.validate = LastRect();
      ImGui::SameLine();
      // This row has already been drawn as plain text, so its box appears on the next frame.
      // Opening a second draft overwrites the buffer, and unsaved typing in the first is lost.
      if (ImGui::Button("Edit")) BeginDraftEdit(state, d.id, d.text);
      rects.edit = LastRect();
      ImGui::SameLine();
      if (ImGui::Button("Discard")) {
        out.discard_id = d.id;
        out.discard_text = d.text;
      }
      rects.discard = LastRect();
    } else {
      if (state.focus) {
        // Focus goes to the next widget submitted, so this must come before the text box; clearing
        // the flag makes it happen once per opening.
        ImGui::SetKeyboardFocusHere();
        state.focus = false;
      }
      const float h = ImGui::GetTextLineHeight() * 3 + std::round(12.0f * scale);
      ImGui::InputTextMultiline("##draft_edit", state.buffer.data(), state.buffer.size(), ImVec2(wrap_w, h),
                                ImGuiInputTextFlags_None);
      if (ImGui::Button("Save")) {
        out.edit_id = d.id;
        out.edit_text = state.starting_text;
        out.new_text = state.buffer.data();
        state.editing_id.clear();
      }
      // While a draft is being edited this slot holds Save's rectangle, and validate and discard
      // stay marked as not drawn.
      rects.edit = LastRect();
      ImGui::SameLine();
      if (ImGui::Button("Cancel")) state.editing_id.clear();
    }
    out.draft_rects.push_back(std::move(rects));
    ImGui::PopID();
  }

  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::PopID();
  return out;
}

}  // namespace DictationUi
