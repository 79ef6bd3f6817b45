/*
 * Holds dictated phrases, grouped by the media path of their row, until each is edited, discarded
 * or merged into a note. The functions in the namespace work on the list or map handed to them,
 * while those at the end apply the same steps to the global map and turn it into JSON for the
 * status reply. A draft is addressed by its id together with the text the caller last saw, so a
 * request made against outdated text finds nothing. Nothing here takes a lock; the globals rely on
 * being used from one thread.
 */
#include "review/dictation/dictated_drafts.h"

#include <algorithm>

#include "app/core/log.h"
#include "review/dictation/phrase_group.h"

Dictation::DraftMap g_dictation_drafts;
std::vector<DictationAction> g_dictation_actions;
std::uint64_t g_dictation_refused = 0;
std::uint64_t g_dictation_unplaced = 0;
std::uint64_t g_dictation_ptt_presses = 0;
nlohmann::json g_dictation_ui_rects = nlohmann::json::object();
std::int32_t g_dictation_ui_rects_frame = -1;

namespace Dictation {

namespace {

bool HasId(const std::vector<DictatedDraft>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const DictatedDraft& d) { return d.id == id; });
}

// Two to eight lowercase ASCII letters: "en" is kept, while "en-US" fails on the hyphen and the
// capitals. A refused language does not refuse the draft; AddDraft stores it as empty.
bool KeptLanguage(const std::string& language) {
  if (language.size() < 2 || language.size() > 8) return false;
  return std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// An empty engine name passes, because all_of is true on no characters. The cast matters where
// char is signed: bytes above 127 would otherwise compare as negative numbers.
bool PrintableEngine(const std::string& engine) {
  if (engine.size() > kMaxEngineBytes) return false;
  return std::all_of(engine.begin(), engine.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 32 && b <= 126;
  });
}

}  // namespace

// A state outside the enum also reads as "proposed".
const char* DraftStateWord(std::int32_t state) {
  switch (state) {
    case kAccepted: return "accepted";
    case kDiscarded: return "discarded";
    default: return "proposed";
  }
}

// Ids are unique within one list only, so two rows can hold the same one. With d1000 and d1000-2
// taken, a start of 1000 gives d1000-3; the loop ends because the list is finite. A negative start
// counts as 0.
std::string NewDraftId(const std::vector<DictatedDraft>& list, std::int64_t start_unix_ms) {
  const std::string base = "d" + std::to_string(std::max<std::int64_t>(start_unix_ms, 0));
  if (!HasId(list, base)) return base;
  for (std::uint64_t n = 2;; ++n) {
    std::string id = base + "-" + std::to_string(n);
    if (!HasId(list, id)) return id;
  }
}

// All refusals come before the list or `id_out` is touched. The `row` field keeps its default of
// -1 here, so placing the draft on a playlist row is left to the caller.
bool AddDraft(std::vector<DictatedDraft>& list, std::int32_t media_frame, std::int32_t shown_frame,
              std::int64_t start_unix_ms, const std::string& text, const std::string& language,
              const std::string& engine, std::string* id_out) {
  std::string cleaned = CleanDictatedText(text);
  if (cleaned.empty() || media_frame < 0 || shown_frame < 0 || start_unix_ms < 0) return false;
  if (!PrintableEngine(engine)) return false;
  // Only proposed drafts count against the limit: with 256 of them the next is refused, whatever
  // else the list holds.
  const auto proposed = std::count_if(list.begin(), list.end(), [](const DictatedDraft& d) { return d.state == kProposed; });
  if (static_cast<std::size_t>(proposed) >= kMaxProposedPerRow) return false;
  DictatedDraft d;
  d.id = NewDraftId(list, start_unix_ms);
  d.media_frame = media_frame;
  d.shown_frame = shown_frame;
  d.start_unix_ms = start_unix_ms;
  d.text = std::move(cleaned);
  d.language = KeptLanguage(language) ? language : std::string();
  d.engine = engine;
  d.state = kProposed;
  // The id must be copied out before the draft is moved into the list, which may leave `d.id`
  // empty.
  if (id_out) *id_out = d.id;
  list.push_back(std::move(d));
  return true;
}

// The pointer leads into the row's vector, so adding to or removing from that list can invalidate
// it. The search stops at the first matching id, even when its text differs.
DictatedDraft* FindSeenDraft(DraftMap& drafts, const std::string& media, const std::string& id,
                             const std::string& seen) {
  const auto row = drafts.find(media);
  if (row == drafts.end()) return nullptr;
  for (DictatedDraft& d : row->second)
    if (d.id == id) return d.text == seen ? &d : nullptr;
  return nullptr;
}

void RemoveDraft(DraftMap& drafts, const std::string& media, const std::string& id) {
  const auto row = drafts.find(media);
  if (row == drafts.end()) return;
  auto& list = row->second;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const DictatedDraft& d) { return d.id == id; }), list.end());
  // Dropping the emptied entry means a media path stays in the map only while it has drafts. `row`
  // and `list` are unusable afterwards.
  if (list.empty()) drafts.erase(row);
}

// After a successful edit the id stays the same but the seen text is the new one, so the next
// request must quote the cleaned text. `id` must not refer to the draft's own field, because a
// discard still reads it for the log line after the draft is gone.
std::string EditOrDiscardIn(DraftMap& drafts, bool discard, const std::string& media, const std::string& id,
                            const std::string& seen, const std::string& new_text, std::string& log) {
  DictatedDraft* d = FindSeenDraft(drafts, media, id, seen);
  if (!d) return "no such draft (it changed or is gone)";
  if (d->state != kProposed) return "the draft cannot be changed";
  if (discard) {
    RemoveDraft(drafts, media, id);
    log = "[Dictation] draft " + id + " discarded";
    return {};
  }
  // Cleaning goes into a local first, so a text that cleans down to nothing leaves the draft as it
  // was.
  std::string cleaned = CleanDictatedText(new_text);
  if (cleaned.empty()) return "the new text is empty";
  d->text = std::move(cleaned);
  log = "[Dictation] draft " + id + " edited";
  return {};
}

ValidatedNote NoteWithDraft(const std::string& note, std::int32_t range_in, std::int32_t range_out,
                            const DictatedDraft& draft) {
  constexpr std::int32_t kFrameMax = 10000000;
  ValidatedNote v;
  v.note_in = range_in;
  v.note_out = range_out;
  // The draft's frame replaces the range only when the note is empty and the range is unusable: an
  // empty note with -1..-1 and a draft at frame 120 gives 120..120. A row that already has a note
  // keeps its range, even an invalid one.
  const bool range_valid = range_in >= 0 && range_in <= range_out && range_out <= kFrameMax;
  if (note.empty() && !range_valid && draft.media_frame >= 0 && draft.media_frame <= kFrameMax)
    v.note_in = v.note_out = draft.media_frame;
  if (note.empty()) {
    v.note = draft.text;
  } else {
    v.note = note;
    // The newline is added only where missing: "Fix sky" and "too dark" give "Fix sky\ntoo dark".
    // It counts towards the byte limit below.
    if (note.back() != '\n') v.note += '\n';
    v.note += draft.text;
  }
  v.ok = v.note.size() <= kMaxNoteBytes;
  return v;
}

// Counts every draft in the map whatever its state.
std::int64_t WaitingCount(const DraftMap& drafts) {
  std::int64_t n = 0;
  for (const auto& [media, list] : drafts) n += static_cast<std::int64_t>(list.size());
  return n;
}

}  // namespace Dictation

std::int32_t DictationActionKindOf(const std::string& word) {
  // The position of a word is its action kind, so this order must follow the numbering in
  // DictationAction::kind: "validate" gives 4. A new word also needs both sevens raised.
  static const char* const kWords[7] = {"dictate", "download", "delete_partial", "cancel", "validate", "edit", "discard"};
  for (std::int32_t i = 0; i < 7; ++i)
    if (word == kWords[i]) return i;
  return -1;
}

std::string EditOrDiscardDictatedDraft(bool discard, const std::string& media, const std::string& id,
                                       const std::string& text, const std::string& new_text) {
  std::string log;
  std::string err = Dictation::EditOrDiscardIn(g_dictation_drafts, discard, media, id, text, new_text, log);
  if (err.empty() && !log.empty()) LogMsg(log);
  return err;
}

std::int64_t DictationDraftsWaitingCount() { return Dictation::WaitingCount(g_dictation_drafts); }

// If two rows hold the same id and text, the first media path in sorted order wins. `media` is
// left untouched when nothing matches.
bool DictationDraftMediaOf(const std::string& id, const std::string& text, std::string& media) {
  for (const auto& [m, list] : g_dictation_drafts)
    for (const Dictation::DictatedDraft& d : list)
      if (d.id == id && d.text == text) {
        media = m;
        return true;
      }
  return false;
}

// Entries come out by media path, then by arrival. With a null `row_now` the row recorded at
// placement is reported.
nlohmann::json DictationDraftsJson(std::int32_t (*row_now)(const std::string& media, std::int32_t placed_row)) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& [media, list] : g_dictation_drafts)
    for (const Dictation::DictatedDraft& d : list)
      a.push_back({{"row", row_now ? row_now(media, d.row) : d.row},
                   {"id", d.id},
                   {"media_frame", d.media_frame},
                   {"shown_frame", d.shown_frame},
                   {"start_unix_ms", d.start_unix_ms},
                   {"text", d.text},
                   {"language", d.language},
                   {"engine", d.engine},
                   {"state", Dictation::DraftStateWord(d.state)}});
  return a;
}

nlohmann::json DictationUiRectsJson(std::int32_t frame_now) {
  // Rectangles drawn in frame 41 are returned for 41 and 42, but not 43. The negative test comes
  // first because frame 0 would otherwise match the initial -1 through `frame_now - 1`.
  if (g_dictation_ui_rects_frame < 0 || (frame_now != g_dictation_ui_rects_frame && frame_now - 1 != g_dictation_ui_rects_frame))
    return nlohmann::json::object();
  return g_dictation_ui_rects;
}
