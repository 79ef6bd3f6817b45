/*
 * Sorts dropped paths and turns them into playlist rows, a track B load or a folder import.
 * drop_callback offers the paths to the chat, then to a note row, then takes out OCIO configs, and
 * sorts what remains into the global hand-over lists. Without a folder in the drop it raises
 * g_dropped_files, and ConsumeDrop later empties the lists and loads the rows, or parks them in
 * g_media_detected until AnswerMediaDetected settles the question. With a folder it fills the
 * import lists and raises the import window instead.
 */
#include "playlist/drops.h"

#include <algorithm>
#include <filesystem>

#include "app/core/log.h"
#include "media/frame_numbers.h"
#include "media/sequence_detect.h"
#include "media/sequence_group.h"
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_formats.h"
#include "playlist/playlist_manager.h"
#include "playlist/recent_files.h"

namespace fs = std::filesystem;

DropRowRect g_drop_row_a;
DropRowRect g_drop_row_b;
std::vector<std::string> g_dropped_paths_to_add;
std::vector<std::string> g_dropped_playlists_to_add;
int32_t g_pending_drop_target = 0;
bool g_was_empty_at_drop = false;
bool g_drop_plays_when_shown = false;
std::vector<std::string> g_drop_refused_paths;
bool g_drop_accepted = false;
bool g_dropped_files = false;
std::vector<std::string> g_dir_import_items;
std::vector<bool> g_dir_import_checkboxes;
std::vector<uint32_t> g_dir_import_textures;
bool g_show_dir_import_window = false;
bool g_show_no_media_warning = false;
bool g_drop_point_override = false;
float g_drop_point_override_x = 0.0f, g_drop_point_override_y = 0.0f;
MediaDetectedModel g_media_detected;

namespace {

DropHooks g_hooks;

// Gives the lowered text after the last dot of the file name, ASCII letters only. A dot in a
// folder name does not count: "shots.v2/frame" gives an empty string, "a/B.EXR" gives "exr".
std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start) return std::string();
  std::string e = path.substr(dot + 1);
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e;
}

bool IsPlaylistExtension(const std::string& e) {
  return e == "vpl" || e == "json" || e == "otio" || e == "edl" || e == "csv";
}

void AddPending(const std::vector<std::string>& media) {
  for (const auto& p : media) AddToPlaylist(p);
}

// The play flag is taken and cleared before the early return, so it cannot leak into a later drop.
// play_after_load runs before load_row because it asks the next shown row to play. After playlist
// files were loaded the current index is kept if it is in range; otherwise row 0 is shown.
void LoadAfterReplace(const DropConsumer& c, bool had_playlists) {
  const bool play = g_drop_plays_when_shown;
  g_drop_plays_when_shown = false;
  if (g_playlist.empty() || !c.load_row) return;
  if (play && c.play_after_load) c.play_after_load();
  const int32_t cur = g_current_playlist_idx.load();
  if (had_playlists && cur >= 0 && static_cast<size_t>(cur) < g_playlist.size()) c.load_row(cur);
  else c.load_row(0);
}

}  // namespace

void ClearDirImportTextures() {
  // The hook runs while the list still holds the texture ids; emptying the list first would leave
  // it nothing to free by.
  if (g_hooks.clear_dir_import_textures) g_hooks.clear_dir_import_textures();
  g_dir_import_textures.clear();
}

void SetDropHooks(DropHooks hooks) { g_hooks = std::move(hooks); }

bool IsLaunchPlaylistFile(const std::string& path) { return IsPlaylistExtension(LowerExtension(path)); }

bool DropPointOnScreen(bool have_window, float* x, float* y) {
  // The override answers even without a window. Otherwise both a window and the cursor hook are
  // needed, and on false the caller must not use the point.
  if (g_drop_point_override) {
    *x = g_drop_point_override_x;
    *y = g_drop_point_override_y;
    return true;
  }
  if (!have_window || !g_hooks.cursor_on_screen) return false;
  return g_hooks.cursor_on_screen(x, y);
}

void CollectDroppedFile(const std::string& path, bool folder_import) {
  const std::string e = LowerExtension(path);
  const bool media = IsVideoExtension(e) || IsDropSequenceFrameExtension(e);
  // During a folder import, files that are not media are skipped without being listed as refused,
  // since a folder may hold plenty of them.
  if (folder_import) {
    if (media) g_dir_import_items.push_back(path);
    return;
  }
  if (media) g_dropped_paths_to_add.push_back(path);
  else if (IsPlaylistExtension(e)) g_dropped_playlists_to_add.push_back(path);
  else g_drop_refused_paths.push_back(path);
}

void drop_callback(void* window, int count, const char** raw) {
  if (count <= 0 || !raw) return;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i)
    if (raw[i]) paths.emplace_back(raw[i]);
  if (paths.empty()) return;
  // The refusals and the accepted flag describe one drop and start afresh. The hand-over lists are
  // not cleared here, so paths not yet consumed stay in them.
  g_drop_refused_paths.clear();
  g_drop_accepted = false;
  float x = 0, y = 0;
  const bool have_point = DropPointOnScreen(window != nullptr, &x, &y);

  if (g_hooks.chat && g_hooks.chat(have_point, x, y, paths)) {
    g_drop_accepted = true;
    return;
  }

  if (have_point && g_hooks.note_drop_row) {
    const int32_t row = g_hooks.note_drop_row(x, y);
    if (row >= 0) {
      // A note takes at most the first 32 paths of a drop.
      for (size_t i = 0; i < paths.size() && i < 32; ++i)
        if (g_hooks.queue_note_image) g_hooks.queue_note_image(row, paths[i]);
      g_drop_accepted = true;
      return;
    }
  }

  // Configs are split off so that a mixed drop works: with two .ocio files and a clip, the first
  // config is loaded and the clip goes on to the playlist.
  std::vector<std::string> configs, rest;
  for (const auto& p : paths) {
    const std::string e = LowerExtension(p);
    (e == "ocio" || e == "ocioz" ? configs : rest).push_back(p);
  }
  if (!configs.empty()) {
    if (configs.size() > 1)
      LogMsg("[OCIO] " + std::to_string(configs.size()) + " configs dropped: the first one is loaded");
    if (g_hooks.load_ocio_config) g_hooks.load_ocio_config(configs.front());
    g_drop_accepted = true;
    if (rest.empty()) return;
  }

  // Recorded now because ConsumeDrop runs later and decides by it whether to ask before adding.
  g_was_empty_at_drop = g_playlist.empty();
  bool folder_import = false;
  // One folder turns the whole drop into a folder import, loose files included, so this has to be
  // known before the loop below sorts the first path.
  for (const auto& p : rest) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) folder_import = true;
  }
  if (folder_import) {
    ClearDirImportTextures();
    g_dir_import_items.clear();
    g_dir_import_checkboxes.clear();
  }
  std::sort(rest.begin(), rest.end());
  const size_t media_before = g_dropped_paths_to_add.size();
  const size_t playlists_before = g_dropped_playlists_to_add.size();
  for (const auto& p : rest) {
    std::error_code ec;
    const auto st = fs::status(p, ec);
    if (ec || !fs::exists(st)) {
      g_drop_refused_paths.push_back(p);
      continue;
    }
    if (IsPlaylistExtension(LowerExtension(p))) AddRecentPlaylist(p);
    else AddRecentMedia(p);
    if (fs::is_regular_file(st)) {
      CollectDroppedFile(p, folder_import);
    } else if (fs::is_directory(st)) {
      std::error_code walk;
      // The error_code forms keep an unreadable folder from throwing: the walk stops there and the
      // files found so far stay collected. Links to directories are not followed.
      fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, walk), end;
      for (; !walk && it != end; it.increment(walk)) {
        std::error_code fe;
        if (it->is_regular_file(fe)) CollectDroppedFile(it->path().string(), folder_import);
      }
    }
  }
  // Grouping comes before the ticks, texture slots and thumbnail requests are made, because those
  // go by index in the final list.
  if (SequenceLogic::AutoDetectSequenceSetting().load()) {
    const auto ext_test = [](const std::string& e) { return IsDropSequenceFrameExtension(e); };
    if (folder_import)
      g_dir_import_items = GroupLaunchSequenceFrames(g_dir_import_items, ext_test, false, true,
                                                     [](const std::vector<std::string>& f) { return FramesLookLikeASequenceBySize(f); });
    else
      g_dropped_paths_to_add = GroupLaunchSequenceFrames(g_dropped_paths_to_add, ext_test, false, true,
                                                         [](const std::vector<std::string>& f) { return FramesMakeASequenceOnDisk(f); });
  }
  const bool media = g_dropped_paths_to_add.size() > media_before;
  const bool playlists = g_dropped_playlists_to_add.size() > playlists_before;
  g_drop_accepted = g_drop_accepted || media || playlists || (folder_import && !g_dir_import_items.empty());
  // ConsumeDrop uses just the media for targets 1 and 2, so a drop with a playlist file keeps
  // target 0. Row B is tested before row A, and the empty B viewport last.
  int32_t target = 0;
  if (have_point && !folder_import && media && !playlists) {
    if (g_drop_row_b.Contains(x, y)) target = 2;
    else if (g_drop_row_a.Contains(x, y)) target = 1;
    else if (g_hooks.empty_viewport_b && g_hooks.empty_viewport_b(x, y)) target = 2;
  }
  g_pending_drop_target = target;
  if (target != 0)
    LogMsg("[Drop] " + std::to_string(g_dropped_paths_to_add.size() - media_before) + " clip(s) on the timeline: " +
           (target == 2 ? "load on track B" : "insert after the current clip"));
  if (folder_import) {
    if (g_dir_import_items.empty()) {
      g_show_no_media_warning = true;
    } else {
      g_dir_import_checkboxes.assign(g_dir_import_items.size(), true);
      ClearDirImportTextures();
      g_dir_import_textures.assign(g_dir_import_items.size(), 0);
      // Import items use negative indices so they cannot be mistaken for playlist rows: item 0
      // asks as -1, item 2 as -3. The texture slots are sized first, so a slot exists for a
      // thumbnail when it arrives.
      for (size_t i = 0; i < g_dir_import_items.size(); ++i)
        if (g_hooks.request_thumbnail) g_hooks.request_thumbnail(-1 - static_cast<int32_t>(i), g_dir_import_items[i]);
      g_show_dir_import_window = true;
    }
    // The import popup finishes a folder import, not ConsumeDrop, so the flag stays down.
    g_dropped_files = false;
  } else {
    g_dropped_files = true;
  }
}

void ConsumeDrop(const DropConsumer& c) {
  if (!g_dropped_files) return;
  // The flag, target and lists are taken over before any callback runs, so one drop is not handled
  // twice.
  g_dropped_files = false;
  const int32_t target = g_pending_drop_target;
  g_pending_drop_target = 0;
  std::vector<std::string> media, playlists;
  media.swap(g_dropped_paths_to_add);
  playlists.swap(g_dropped_playlists_to_add);
  if (target == 2) {
    g_drop_plays_when_shown = false;
    if (!media.empty() && c.load_on_b) c.load_on_b(media.front());
    return;
  }
  if (target == 1) {
    g_drop_plays_when_shown = false;
    const int32_t cur = g_current_playlist_idx.load();
    // New rows are appended and then moved into place in order. With row 2 current among 5 rows,
    // `at` is 3 and two clips arrive as rows 5 and 6; moving 5 to 3 leaves the second at 6, which
    // then moves to 4. The growth of the playlist is counted rather than the paths, so the moves
    // cover just the rows that arrived.
    const size_t at = (cur >= 0 && static_cast<size_t>(cur) < g_playlist.size()) ? static_cast<size_t>(cur) + 1
                                                                                  : g_playlist.size();
    const size_t before = g_playlist.size();
    AddPending(media);
    const size_t added = g_playlist.size() - before;
    if (added == 0) return;
    if (c.let_go_of_note) c.let_go_of_note();
    for (size_t k = 0; k < added; ++k) {
      g_playlist.MoveRow(before + k, at + k);
      // Requested after the move, so the index is final: later moves land behind this row and do
      // not shift it.
      RequestPlaylistThumbnail(static_cast<int32_t>(at + k), g_playlist.GetItem(at + k).path);
    }
    if (c.load_row) c.load_row(static_cast<int32_t>(at));
    return;
  }
  if (g_was_empty_at_drop) {
    // Playlist files come first, so loose clips are added after their rows.
    for (const auto& p : playlists) LoadPlaylistAnyFormat(p, false);
    AddPending(media);
    LoadAfterReplace(c, !playlists.empty());
    return;
  }
  if (media.empty() && playlists.empty()) {
    g_drop_plays_when_shown = false;
    return;
  }
  // The playlist held rows at the drop, so nothing is added until the user answers. The play flag
  // stays set, because a Replace will still show the new rows.
  g_media_detected.step = MediaDetectedStep::Asking;
  g_media_detected.pending_media = std::move(media);
  g_media_detected.pending_playlists = std::move(playlists);
}

void AnswerMediaDetected(MediaDetectedAnswer answer, const DropConsumer& c) {
  MediaDetectedModel& m = g_media_detected;
  if (m.step == MediaDetectedStep::None) return;
  auto finish = [&] { m = MediaDetectedModel(); };
  switch (answer) {
    case MediaDetectedAnswer::AddToPlaylist:
      for (const auto& p : m.pending_playlists) LoadPlaylistAnyFormat(p, true);
      AddPending(m.pending_media);
      g_drop_plays_when_shown = false;  // added behind the row on screen, not shown
      finish();
      return;
    case MediaDetectedAnswer::Cancel:
      g_drop_plays_when_shown = false;
      finish();
      return;
    case MediaDetectedAnswer::Back:
      m.step = MediaDetectedStep::Asking;
      return;
    case MediaDetectedAnswer::Replace:
      // Clearing more than one row needs a second yes. With 5 rows, Replace moves to
      // ConfirmReplace and YesClear then clears; with one row or none, Replace clears at once.
      if (g_playlist.size() > 1 && m.step == MediaDetectedStep::Asking) {
        m.step = MediaDetectedStep::ConfirmReplace;
        return;
      }
      [[fallthrough]];
    case MediaDetectedAnswer::YesClear: {
      if (c.clear_playlist) c.clear_playlist();
      else g_playlist.clear();
      // Read before finish() empties the pending lists. finish() itself precedes the load, so the
      // question is already closed when the row loader runs.
      const bool had = !m.pending_playlists.empty();
      for (const auto& p : m.pending_playlists) LoadPlaylistAnyFormat(p, false);
      AddPending(m.pending_media);
      finish();
      LoadAfterReplace(c, had);
      return;
    }
  }
}
