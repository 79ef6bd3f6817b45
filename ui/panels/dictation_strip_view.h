// The dictation strip under a shot's note: Dictate/Stop with its status
// line, the model download question or its progress, and the row's dictated
// drafts with Validate, Edit and Discard. A pure view: the controller builds
// the model and applies what the output asks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace DictationUi {

struct StripFacts {
  bool on = false;
  bool current = false;
  std::string state = "off";
  std::string reason;
  bool listening = false;
  bool models_missing = false;
  std::string question;
  std::uint64_t partial_bytes = 0;
  bool downloading = false;
  std::uint64_t received = 0, total = 0;
  std::string download_message;
  std::string push_to_talk_chord;
};

struct Strip {
  bool visible = false, show_dictate_row = false, dictate_enabled = false, listening = false;
  std::string status;
  bool show_download = false;
  std::string question;
  bool show_delete_partial = false, show_progress = false;
  float progress = 0.0f;
  std::string progress_label;
  std::uint64_t drafts = 0;
};

struct DraftRow {
  std::string id, text, caption;
};

struct StripModel {
  float scale = 1.0f;
  Strip strip;
  std::vector<DraftRow> drafts;
};

struct StripState {
  std::string editing_id;
  std::string starting_text;
  bool focus = false;
  std::array<char, 8001> buffer{};
};

struct UiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
};

struct DraftRects {
  std::string id;
  UiRect validate, edit, discard;
};

struct StripOutput {
  bool dictate = false, download = false, delete_partial = false, cancel = false;
  std::string validate_id, validate_text;
  std::string discard_id, discard_text;
  std::string edit_id, edit_text, new_text;
  UiRect dictate_rect, download_rect, delete_partial_rect, cancel_rect;
  std::vector<DraftRects> draft_rects;
};

// "AI draft · frame 1001 · fr".
std::string DraftCaption(std::int32_t shown_frame, const std::string& language);

// Opens a draft in the edit box: its first 8,000 bytes, cut on a character.
void BeginDraftEdit(StripState& state, const std::string& id, const std::string& text);

// Draws at the cursor; nothing when the strip is not visible.
StripOutput DrawDictationStrip(const StripModel& model, StripState& state, float width);

}  // namespace DictationUi
