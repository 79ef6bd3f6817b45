/*
 * Shows the dictation controls and the waiting drafts of one playlist row. FactsFor collects the
 * state of the engine, microphone and model download, DecideDictationStrip turns it into what to
 * show, and DrawDictationStripForRow draws that and stores the rectangles. Clicks change nothing
 * here: they are queued in g_dictation_actions with the media path and the text that was on
 * screen. Two entry points serve the notes card and the essential panel.
 */
#include "app/review/dictation_strip.h"

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "app/dictation/dictation_control.h"
#include "app/dictation/dictation_input.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "playlist/playlist_manager.h"
#include "review/dictation/dictated_drafts.h"
#include "review/dictation/model_ready.h"
#include "review/dictation/model_store.h"

DictationUi::StripState g_dictation_strip_state;

namespace {

constexpr ActionID kPushToTalk = 104;

nlohmann::json RectJson(const DictationUi::UiRect& r) {
  return nlohmann::json::array({std::round(r.x0), std::round(r.y0), std::round(r.x1), std::round(r.y1)});
}

// Adds up what earlier downloads left in \".part\" files; a file whose size cannot be read, such
// as a missing one, adds nothing.
std::uint64_t PartialBytes(const std::vector<DictationNeeded>& needed) {
  std::uint64_t sum = 0;
  for (const DictationNeeded& n : needed) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(n.path + ".part", ec);
    if (!ec) sum += size;
  }
  return sum;
}

// Leaves early when dictation is off or the row is not the current one, so such rows skip the
// engine, download and file queries.
DictationUi::StripFacts FactsFor(bool current) {
  DictationUi::StripFacts f;
  f.on = g_dictation_on.load();
  f.current = current;
  if (!f.on || !current) return f;
  if (g_dictation) {
    const auto s = g_dictation->Read();
    f.state = DictationThread::StateName(s.state);
    f.reason = s.reason;
  }
  f.listening = g_dictation_mic.open;
  const ModelDownload::FetchSnapshot fetch = g_dictation_fetch.Get();
  f.downloading = fetch.state == ModelDownload::kRunning;
  f.received = fetch.received;
  f.total = fetch.total;
  // A message is passed on just for a fetch that failed or was cancelled, so text from a running
  // one does not appear.
  if (fetch.state == ModelDownload::kFailed || fetch.state == ModelDownload::kCancelled) f.download_message = fetch.message;
  // The models are checked only once the engine reports failure, which keeps the file size queries
  // out of ordinary frames.
  if (f.state == "failed") {
    const std::vector<DictationNeeded> needed = DictationNeededNow();
    f.models_missing = !needed.empty();
    if (f.models_missing && !f.downloading) {
      f.question = DictationDownloadQuestion(needed);
      f.partial_bytes = PartialBytes(needed);
    }
  }
  const auto chord = g_shortcuts.find(kPushToTalk);
  // Key 0 means the action is unbound; the chord then stays empty and the status line leaves out
  // the hold hint.
  if (chord != g_shortcuts.end() && chord->second.key != 0) f.push_to_talk_chord = ChordLabel(chord->second);
  return f;
}

}  // namespace

// Picks one of three layouts in order of priority: a running download, then the offer to download
// missing models, then the Dictate row. Drafts are independent of that choice.
DictationUi::Strip DecideDictationStrip(const DictationUi::StripFacts& f, std::uint64_t drafts) {
  DictationUi::Strip s;
  s.drafts = drafts;
  if (f.on && f.current) {
    if (f.downloading) {
      s.show_progress = true;
      // An unknown total of 0 gives an empty bar instead of a division by zero; 50 of 200 bytes
      // gives 0.25.
      s.progress = f.total > 0 ? static_cast<float>(static_cast<double>(f.received) / static_cast<double>(f.total)) : 0.0f;
      s.progress_label = "Downloading the speech models: " + ModelStore::SizeText(f.received) + " of " +
                         ModelStore::SizeText(f.total);
    } else if (f.models_missing && !f.question.empty()) {
      s.show_download = true;
      s.question = f.question;
      if (f.partial_bytes > 0) {
        s.question += " " + ModelStore::SizeText(f.partial_bytes) + " arrived before: the download resumes there.";
        s.show_delete_partial = true;
      }
      s.status = f.download_message;
    } else {
      s.show_dictate_row = true;
      s.dictate_enabled = f.state == "ready";
      s.listening = f.listening;
      // Listening wins over the engine state. A state not named here leaves the status empty, and
      // the button is enabled by \"ready\" alone.
      if (f.listening)
        s.status = "Listening... the phrase becomes a draft on the frame on screen when you began.";
      else if (f.state == "loading")
        s.status = "Loading the speech model...";
      else if (f.state == "ready")
        s.status = f.push_to_talk_chord.empty()
                       ? std::string("Ready. Click Dictate, then speak.")
                       : "Ready. Hold " + f.push_to_talk_chord + " (or click Dictate), then speak.";
      else if (f.state == "failed")
        s.status = f.reason.empty() ? std::string("Dictation could not start.") : f.reason;
    }
  }
  // Drafts alone keep the strip visible, so they can still be handled after dictation is switched
  // off.
  s.visible = s.show_dictate_row || s.show_download || s.show_progress || drafts > 0;
  return s;
}

// Draws nothing for a row outside the playlist, or when there are neither drafts nor dictation.
// The lock covers just the copying of the path, not the drawing.
void DrawDictationStripForRow(std::int32_t row, float width, float scale) {
  std::string media;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || static_cast<std::size_t>(row) >= g_playlist.size()) return;
    media = g_playlist[static_cast<std::size_t>(row)].path;
  }
  const auto found = g_dictation_drafts.find(media);
  // Points into the draft map, which must not change until the model is filled; null stands for no
  // drafts, including an empty list.
  const std::vector<Dictation::DictatedDraft>* drafts =
      found != g_dictation_drafts.end() && !found->second.empty() ? &found->second : nullptr;
  if (!drafts && !g_dictation_on.load()) return;

  const DictationUi::StripFacts facts = FactsFor(row == g_current_playlist_idx.load());
  DictationUi::StripModel model;
  model.scale = scale;
  model.strip = DecideDictationStrip(facts, drafts ? drafts->size() : 0);
  if (!model.strip.visible) return;
  if (drafts)
    for (const Dictation::DictatedDraft& d : *drafts)
      model.drafts.push_back({d.id, d.text, DictationUi::DraftCaption(d.shown_frame, d.language)});

  const DictationUi::StripOutput out = DictationUi::DrawDictationStrip(model, g_dictation_strip_state, width);

  const std::int32_t frame = ImGui::GetFrameCount();
  // The first strip drawn in a frame discards the previous frame's rectangles; later strips in
  // that frame add theirs under their own row number.
  if (g_dictation_ui_rects_frame != frame) {
    g_dictation_ui_rects = nlohmann::json::object();
    g_dictation_ui_rects_frame = frame;
  }
  nlohmann::json o = nlohmann::json::object();
  if (out.dictate_rect.drawn) o["dictate"] = RectJson(out.dictate_rect);
  if (out.download_rect.drawn) o["download"] = RectJson(out.download_rect);
  if (out.delete_partial_rect.drawn) o["delete_partial"] = RectJson(out.delete_partial_rect);
  if (out.cancel_rect.drawn) o["cancel"] = RectJson(out.cancel_rect);
  nlohmann::json list = nlohmann::json::array();
  for (const DictationUi::DraftRects& d : out.draft_rects) {
    nlohmann::json e = {{"id", d.id}};
    if (d.validate.drawn) e["validate"] = RectJson(d.validate);
    if (d.edit.drawn) e["edit"] = RectJson(d.edit);
    if (d.discard.drawn) e["discard"] = RectJson(d.discard);
    list.push_back(std::move(e));
  }
  o["drafts"] = std::move(list);
  g_dictation_ui_rects[std::to_string(row)] = std::move(o);

  // The position in `clicked` is the action's kind, so its order must match cases 0 to 3 of
  // ApplyDictationAction.
  for (std::int32_t kind = 0; kind < 4; ++kind) {
    const bool clicked[4] = {out.dictate, out.download, out.delete_partial, out.cancel};
    if (clicked[kind]) g_dictation_actions.push_back({kind, {}, {}, {}, {}});
  }
  // The text on screen travels with the id, so the action is refused if the draft has changed
  // before the queue is applied.
  if (!out.validate_id.empty()) g_dictation_actions.push_back({4, media, out.validate_id, out.validate_text, {}});
  if (!out.discard_id.empty()) g_dictation_actions.push_back({6, media, out.discard_id, out.discard_text, {}});
  if (!out.edit_id.empty()) g_dictation_actions.push_back({5, media, out.edit_id, out.edit_text, out.new_text});
}

// Checks for drafts or active dictation before moving the cursor, so a row without a strip leaves
// ImGui's layout position alone.
void DictationNotesStrip(std::int32_t row, float x, float y, float width) {
  std::string media;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || static_cast<std::size_t>(row) >= g_playlist.size()) return;
    media = g_playlist[static_cast<std::size_t>(row)].path;
  }
  const auto found = g_dictation_drafts.find(media);
  const bool has_drafts = found != g_dictation_drafts.end() && !found->second.empty();
  if (!has_drafts && !(g_dictation_on.load() && row == g_current_playlist_idx.load())) return;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  // A font size of 13 gives scale 1, and 26 gives 2.
  DrawDictationStripForRow(row, width, ImGui::GetFontSize() / 13.0f);
}

// Needs no check of its own: a current index outside the playlist is turned away by the row test
// in DrawDictationStripForRow.
void DictationEssentialStrip(float width) {
  DrawDictationStripForRow(g_current_playlist_idx.load(), width, ImGui::GetFontSize() / 13.0f);
}
