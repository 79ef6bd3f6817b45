// Dictated drafts: a phrase waits on the row and frame that were on screen
// when it began until the reviewer validates, edits or discards it. Drafts,
// the queued strip actions and the pump's counters live on the UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Dictation {

struct DictatedDraft {
  std::string id;
  std::int32_t media_frame = 0;
  std::int32_t shown_frame = 0;
  std::int64_t start_unix_ms = 0;
  std::string text;
  std::string language;
  std::string engine;
  std::int32_t state = 0;  // 0 proposed, 1 accepted, 2 discarded
  // The playlist row it was placed on: validation writes there while that row
  // still holds the media.
  std::int32_t row = -1;
};

enum DraftState : std::int32_t { kProposed = 0, kAccepted = 1, kDiscarded = 2 };

inline constexpr std::size_t kMaxProposedPerRow = 256;
inline constexpr std::size_t kMaxNoteBytes = 16383;
inline constexpr std::size_t kMaxEngineBytes = 64;

// Drafts by the media path of their row, each list in order of arrival.
using DraftMap = std::map<std::string, std::vector<DictatedDraft>>;

// "proposed", "accepted" or "discarded".
const char* DraftStateWord(std::int32_t state);

// "d<ms>", or "d<ms>-2", "-3"... when that id is taken in the list.
std::string NewDraftId(const std::vector<DictatedDraft>& list, std::int64_t start_unix_ms);

// Appends a proposed draft; false (list unchanged) when refused.
bool AddDraft(std::vector<DictatedDraft>& list, std::int32_t media_frame, std::int32_t shown_frame,
              std::int64_t start_unix_ms, const std::string& text, const std::string& language,
              const std::string& engine, std::string* id_out = nullptr);

// The draft of `media` with `id` whose text is still `seen`; null otherwise.
DictatedDraft* FindSeenDraft(DraftMap& drafts, const std::string& media, const std::string& id,
                             const std::string& seen);

// Edit or discard in `drafts`: empty on success, else the message; `log`
// gets the line to log on success.
std::string EditOrDiscardIn(DraftMap& drafts, bool discard, const std::string& media, const std::string& id,
                            const std::string& seen, const std::string& new_text, std::string& log);

// Removes the draft (and the row's entry once empty).
void RemoveDraft(DraftMap& drafts, const std::string& media, const std::string& id);

// The note and range a validation gives (pure). `range_*` are the row's
// range; `ok` false when the note would be too long.
struct ValidatedNote {
  bool ok = false;
  std::string note;
  std::int32_t note_in = -1;
  std::int32_t note_out = -1;
};
ValidatedNote NoteWithDraft(const std::string& note, std::int32_t range_in, std::int32_t range_out,
                            const DictatedDraft& draft);

std::int64_t WaitingCount(const DraftMap& drafts);

}  // namespace Dictation

// One action of the dictation strip or of the "dictation" command.
struct DictationAction {
  // 0 dictate, 1 download, 2 delete partial, 3 cancel, 4 validate, 5 edit, 6 discard
  std::int32_t kind = 0;
  std::string media;
  std::string id;
  std::string text;
  std::string new_text;
};

// The automation word of an action kind ("dictate" ... "discard"); -1 for an
// unknown word.
std::int32_t DictationActionKindOf(const std::string& word);

extern Dictation::DraftMap g_dictation_drafts;
// Queued by the strip while it draws, applied by the frame loop's pump.
extern std::vector<DictationAction> g_dictation_actions;

// What the pump counted: new drafts refused, phrases with no shot on screen,
// presses of the push-to-talk key.
extern std::uint64_t g_dictation_refused;
extern std::uint64_t g_dictation_unplaced;
extern std::uint64_t g_dictation_ptt_presses;

// The strip rectangles drawn in the interface frame `g_dictation_ui_rects_frame`,
// by row index in decimal.
extern nlohmann::json g_dictation_ui_rects;
extern std::int32_t g_dictation_ui_rects_frame;

std::string EditOrDiscardDictatedDraft(bool discard, const std::string& media, const std::string& id,
                                       const std::string& text, const std::string& new_text);
std::int64_t DictationDraftsWaitingCount();
// The media of the draft whose id and current text are `id` and `text`, in
// any row; false when none matches.
bool DictationDraftMediaOf(const std::string& id, const std::string& text, std::string& media);

// The drafts of every row for the status reply; `row_now` gives the row a
// draft shows on now (-1 when its media is on no row).
nlohmann::json DictationDraftsJson(std::int32_t (*row_now)(const std::string& media, std::int32_t placed_row));
// The strip rectangles for the status reply: the recorded object when it was
// drawn in `frame_now` or the frame before, else an empty object.
nlohmann::json DictationUiRectsJson(std::int32_t frame_now);
