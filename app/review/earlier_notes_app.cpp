/*
 * Fetches the earlier notes of playlist clips through events, and loads the pictures that go with
 * them. Opening a row sends a request under a key of its own; the answer enters g_earlier_notes
 * through TakeEarlierNotesAnswer, and EarlierRulerMarks derives the ruler's marks from the stored
 * cards. Pictures go to a loader, come back through EarlierNotesUploadThumbs as OpenGL textures,
 * and mostly leave through a queue of names. EarlierNotesFrameStart empties that queue and handles
 * timeouts, cleared playlists and panels no longer drawn. The functions that upload or delete
 * textures need a current OpenGL context.
 */
#include "app/review/earlier_notes_app.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include "app/review/notes_panel.h"
#include "playlist/playlist_manager.h"
#include "trackers/tracking_metadata.h"
#include "ui/shell/interface_level.h"

using nlohmann::json;
namespace en = earlier_notes;

en::Store g_earlier_notes;
en::ThumbCache g_earlier_thumbs;
EarlierFullPicture g_earlier_full;
std::vector<std::uint32_t> g_earlier_thumbs_to_free;

namespace {

std::function<void(const std::string&)> g_send_event;
std::function<void()> g_wake;
std::function<bool()> g_pipeline_live;
// Set by EarlierNotesPlaylistCleared and acted on at the next frame start, so the setter touches
// neither the store nor any texture.
std::atomic<bool> g_playlist_cleared{false};
// Far enough in the past that the panel does not count as drawn at frame 0.
int g_essential_drawn_frame = -1000;

int FrameNow() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

struct RowFacts {
  std::string path;
  json tracking;
};

// Copies what is needed under the lock, so callers can build events after it is released. False
// means the row is not in the playlist.
bool FactsOf(std::int32_t row, RowFacts& f) {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  if (row < 0 || static_cast<std::size_t>(row) >= g_playlist.size()) return false;
  const PlaylistItem& item = g_playlist.rows_unlocked()[static_cast<std::size_t>(row)];
  f.path = item.path;
  f.tracking = TrackingToJson(item.x_tracking);
  return true;
}

// open_requests counts rows in flight, not events, so asking again for a waiting row does not add
// to it. An empty cursor asks for the first page.
void Ask(en::RowNotes& r, std::int32_t row, const std::string& cursor, const json& tracking, double now) {
  if (!r.in_flight) ++g_earlier_notes.open_requests;
  r.in_flight = true;
  r.asked_cursor = cursor;
  r.state = 0;
  r.error_text.clear();
  r.asked_at = now;
  SendEarlierNotesEvent(en::RequestEvent(r.key, row, cursor, tracking));
}

double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns 0 on failure, which the callers store as \"no texture\". Binds and unbinds
// GL_TEXTURE_2D, so a texture bound there before is not restored.
std::uint32_t Upload(const en::ThumbResult& r) {
  if (!r.ok || r.width < 1 || r.height < 1) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  if (t == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, t);
  // RGBA rows are multiples of 4 bytes at any width (3 pixels take 12), so this alignment expects
  // no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, r.width, r.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// Deletion waits for the next frame start because draw commands already recorded in this frame may
// still use the texture.
void QueueFree(std::uint32_t texture) {
  if (texture != 0) g_earlier_thumbs_to_free.push_back(texture);
}

}  // namespace

en::ThumbLoader& EarlierThumbLoader() {
  static en::ThumbLoader loader;
  return loader;
}

void InstallEarlierNotesLinks(std::function<void(const std::string&)> send_event, std::function<void()> wake,
                              std::function<bool()> pipeline_live) {
  g_send_event = std::move(send_event);
  g_wake = std::move(wake);
  g_pipeline_live = std::move(pipeline_live);
  en::ThumbLoader& loader = EarlierThumbLoader();
  // The callback lives in the state guarded by the loader's mutex, so it is set under that lock.
  std::lock_guard<std::mutex> lk(loader.shared()->mutex);
  loader.shared()->on_result = g_wake;
}

bool EarlierNotesPipelineLive() { return g_pipeline_live && g_pipeline_live(); }

void SendEarlierNotesEvent(const json& event) {
  // A null event is normal: ForgetEarlierNotes passes one when no row was open.
  if (event.is_null() || !g_send_event) return;
  // The replace handler substitutes invalid UTF-8; the default one would throw.
  g_send_event(event.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Can be called repeatedly: once a row is open it returns without sending. Reopening a closed row
// keeps its key but asks for the first page again.
void EarlierNotesOpenIfNeeded(std::int32_t row) {
  RowFacts f;
  if (!FactsOf(row, f)) return;
  const auto found = g_earlier_notes.rows.find(f.path);
  if (found != g_earlier_notes.rows.end() && !found->second.key.empty() && found->second.open) return;
  const double now = SteadyNow();
  en::RowNotes& r = g_earlier_notes.rows[f.path];
  if (r.key.empty()) {
    r.key = "en-" + std::to_string(g_earlier_notes.next_key++);
    g_earlier_notes.path_by_key[r.key] = f.path;
  }
  r.open = true;
  // Goes around Ask, so the cursor and start time on record still belong to the older page.
  if (r.in_flight && !r.asked_cursor.empty()) {
    // An older page stays awaited; the first page is welcome whenever it comes.
    SendEarlierNotesEvent(en::RequestEvent(r.key, row, "", f.tracking));
    return;
  }
  Ask(r, row, "", f.tracking, now);
}

void EarlierNotesApply(std::int32_t row, bool older, bool retry) {
  if (!older && !retry) return;
  RowFacts f;
  if (!FactsOf(row, f)) return;
  // Uses find, so asking for more on a row that was never opened does not create an entry.
  const auto it = g_earlier_notes.rows.find(f.path);
  if (it == g_earlier_notes.rows.end() || it->second.key.empty()) return;
  en::RowNotes& r = it->second;
  const double now = SteadyNow();
  if (older && en::CanShowOlder(r)) Ask(r, row, r.next_cursor, f.tracking, now);
  if (retry && en::CanRetry(r)) Ask(r, row, r.retry_cursor, f.tracking, now);
}

// Closes the open rows that neither the notes panel nor the essential panel shows, and reports
// them in a single event. Their cards and keys stay in the store for a later reopening.
void EarlierNotesSendClosed() {
  std::vector<std::string> keys;
  for (auto& [path, r] : g_earlier_notes.rows) {
    if (!r.open) continue;
    if (r.shown || (!g_earlier_notes.essential_path.empty() && g_earlier_notes.essential_path == path)) continue;
    r.open = false;
    keys.push_back(r.key);
  }
  if (!keys.empty()) SendEarlierNotesEvent(en::ClosedEvent(keys));
}

// Sends nothing itself: the closing event is handed back through `event` when a row was open, and
// dropped when `event` is null. Jobs and pictures are discarded even if the store was already
// empty.
void ForgetEarlierNotesSilently(json* event) {
  en::Store& s = g_earlier_notes;
  if (s.essential_open || !s.rows.empty() || !s.path_by_key.empty() || !s.essential_path.empty()) {
    std::vector<std::string> keys;
    for (const auto& [path, r] : s.rows)
      if (r.open) keys.push_back(r.key);
    s.rows.clear();
    s.path_by_key.clear();
    s.open_requests = 0;
    s.essential_open = false;
    s.essential_path.clear();
    if (!keys.empty() && event) *event = en::ClosedEvent(keys);
  }
  EarlierThumbLoader().DropAllJobs();
  g_earlier_thumbs.Clear(&QueueFree);
  CloseEarlierFullPicture();
}

void ForgetEarlierNotes() {
  // The notes of clips not in the playlist fold with the playlist's change.
  for (auto& [id, state] : g_notes_view_states) state.off_open = false;
  json event;
  ForgetEarlierNotesSilently(&event);
  SendEarlierNotesEvent(event);
}

// Also voids full-size work in the loader, so a picture still loading is not awaited after
// closing.
void CloseEarlierFullPicture() {
  QueueFree(g_earlier_full.texture);
  g_earlier_full = EarlierFullPicture();
  EarlierThumbLoader().VoidFullWork();
}

void EarlierNotesBodyDone(const EarlierNotesViewOutput& out) {
  if (!out.fixed_card_id.empty()) {
    const auto k = g_earlier_notes.path_by_key.find(out.fixed_key);
    if (k != g_earlier_notes.path_by_key.end()) {
      en::RowNotes& r = g_earlier_notes.rows[k->second];
      // A toggle: erase returns 0 when the card was not fixed, and only then is it inserted.
      if (!r.fixed.erase(out.fixed_card_id)) r.fixed.insert(out.fixed_card_id);
      // The largest 64-bit value serves as a revision the cards will not have, which makes
      // EarlierRulerMarks rebuild although no card changed.
      r.marks_revision = ~std::uint64_t(0);
    }
  }
  if (!out.full_path.empty()) {
    const ImGuiIO& io = ImGui::GetIO();
    // The longer side of the display in framebuffer pixels: 1920 x 1080 at scale 2 gives 3840.
    const int side = static_cast<int>(std::ceil(std::max(io.DisplaySize.x * io.DisplayFramebufferScale.x,
                                                         io.DisplaySize.y * io.DisplayFramebufferScale.y)));
    // State 1 is waiting, 2 is loaded and 3 is failed. Choosing a failed picture again therefore
    // starts a new attempt, while one waiting or loaded is left alone.
    const bool same = (g_earlier_full.state == 1 || g_earlier_full.state == 2) && g_earlier_full.path == out.full_path;
    if (!same) {
      const std::uint32_t old = g_earlier_full.texture;
      g_earlier_full = EarlierFullPicture();
      g_earlier_full.state = 1;
      g_earlier_full.path = out.full_path;
      g_earlier_full.caption = out.full_caption;
      // A refused push becomes a failure at once; otherwise the state would stay at waiting with
      // no result to come.
      if (!EarlierThumbLoader().Push(out.full_path, true, side) && g_earlier_full.state == 1 &&
          g_earlier_full.path == out.full_path)
        g_earlier_full.state = 3;
      QueueFree(old);
    }
  }
  if (std::fabs(out.scroll_shift) > 0 && g_wake) g_wake();
}

en::ThumbView EarlierThumbFor(const std::string& path) {
  return g_earlier_thumbs.Lookup(path, static_cast<std::uint64_t>(FrameNow()), [](const std::string& p) {
    return EarlierThumbLoader().Push(p, false, 0);
  });
}

void EarlierNotesUploadThumbs() {
  static std::vector<en::ThumbResult> landed;
  EarlierThumbLoader().TakeResults(landed);
  for (const en::ThumbResult& r : landed) {
    if (r.full) {
      // Results for a picture closed or replaced meanwhile are skipped before the upload, so no
      // texture is created without an owner.
      if (g_earlier_full.state != 1 || g_earlier_full.path != r.path) continue;
      const std::uint32_t t = Upload(r);
      g_earlier_full.texture = t;
      g_earlier_full.state = t ? 2 : 3;
      g_earlier_full.width = t ? r.width : 0;
      g_earlier_full.height = t ? r.height : 0;
    } else {
      if (!g_earlier_thumbs.WaitsFor(r.path)) continue;
      const std::uint32_t t = Upload(r);
      // Called even when the upload gave 0, so the cache learns of failures as well.
      g_earlier_thumbs.Land(r.path, t, r.width, r.height);
    }
  }
  landed.clear();
}

void EarlierNotesTrimThumbs() {
  g_earlier_thumbs.Trim(static_cast<std::uint64_t>(FrameNow()), [](std::uint32_t t) {
    // Deletes at once, without the queue, so trimming must not happen while recorded draw commands
    // still need these textures.
    const GLuint name = t;
    glDeleteTextures(1, &name);
  });
}

json TakeEarlierNotesAnswer(const json& request) {
  json reply = g_earlier_notes.TakeAnswer(request);
  // An accepted answer also forgets failed thumbnails, so that they can be tried again.
  if (reply.value("kept", false)) g_earlier_thumbs.DropFailed();
  return reply;
}

// Seconds until the nearest request expires, or -1 when none is pending. The extra 0.05 puts the
// wake-up just past the deadline: 2 s left gives 2.05, and an overdue request gives 0.05 rather
// than 0.
double EarlierNotesNextTimeout() {
  if (g_earlier_notes.open_requests <= 0) return -1.0;
  const double now = SteadyNow();
  double due = -1.0;
  for (const auto& [path, r] : g_earlier_notes.rows) {
    if (!r.in_flight) continue;
    const double left = std::max(0.0, r.asked_at + en::kAnswerTimeout - now) + 0.05;
    if (due < 0 || left < due) due = left;
  }
  return due;
}

void EarlierNotesPlaylistCleared() { g_playlist_cleared.store(true); }

void EarlierNotesEssentialDrawn() { g_essential_drawn_frame = FrameNow(); }

void EarlierNotesFrameStart(bool client_changed) {
  if (client_changed) ForgetEarlierNotesSilently(nullptr);
  // exchange reads and resets in one step, so a clear signalled afterwards is kept for the next
  // frame.
  if (g_playlist_cleared.exchange(false)) ForgetEarlierNotes();
  en::TimeOutRequests(g_earlier_notes, SteadyNow());
  // The notes panel's cards drew thumbnails last frame: keep the cache within bounds.
  EarlierNotesTrimThumbs();
  // A gap of one frame is normal, as the panel may not have been drawn yet in this one: last drawn
  // in 9, it passes at 10 and is dropped at 11.
  if (FrameNow() - g_essential_drawn_frame > 1 && !g_earlier_notes.essential_path.empty()) {
    // Must be emptied before the call below, which spares the row whose path it names.
    g_earlier_notes.essential_path.clear();
    EarlierNotesSendClosed();
  }
  if (!g_earlier_thumbs_to_free.empty()) {
    std::vector<GLuint> names(g_earlier_thumbs_to_free.begin(), g_earlier_thumbs_to_free.end());
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    g_earlier_thumbs_to_free.clear();
  }
}

// Prefers the tracker's version id and falls back to the item's version tag; a row outside the
// playlist gives an empty label.
std::string EarlierNotesVersionLabel(std::int32_t row) {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  if (row < 0 || static_cast<std::size_t>(row) >= g_playlist.size()) return std::string();
  const PlaylistItem& item = g_playlist.rows_unlocked()[static_cast<std::size_t>(row)];
  return !item.x_tracking.version_id.empty() ? item.x_tracking.version_id : item.version_tag;
}

// The pointer leads into the store, so it must not be kept past a change to the row. Null means
// there is nothing to draw.
const std::vector<en::RulerMark>* EarlierRulerMarks() {
  if (g_earlier_notes.rows.empty()) return nullptr;
  const std::int32_t row = g_current_playlist_idx.load();
  RowFacts f;
  if (!FactsOf(row, f)) return nullptr;
  const auto it = g_earlier_notes.rows.find(f.path);
  if (it == g_earlier_notes.rows.end() || !it->second.answered) return nullptr;
  en::RowNotes& r = it->second;
  // At level 0 or below the essential panel decides whether marks appear; above it, the notes
  // panel's own flag for the row does.
  const bool visible = g_ui_level.load() <= 0 ? g_earlier_notes.essential_open : r.shown;
  if (!visible) return nullptr;
  const std::string label = EarlierNotesVersionLabel(row);
  // The marks are cached and rebuilt when the cards, the version label or the set of fixed cards
  // has changed, the last by way of the reset in EarlierNotesBodyDone.
  if (r.marks_revision != r.revision || r.marks_version != label) {
    r.marks = en::RulerMarksOf(r.cards, label, &r.fixed);
    r.marks_revision = r.revision;
    r.marks_version = label;
  }
  return r.marks.empty() ? nullptr : &r.marks;
}
