/*
 * Turns paths from the command line or from another launch into playlist rows. Both entry points
 * sort each path the same way: folders and playlist files go to the drop callback, other paths
 * become rows, and paths not on disk are gathered for one notice at the end. They differ in the
 * sequence step: the command line groups frames before adding them, while a batch looks for a row
 * that already shows the sequence.
 */
#include "app/launch_files.h"

#include <filesystem>
#include <system_error>

#include "app/core/log.h"
#include "app/core/text.h"
#include "media/frame_numbers.h"
#include "media/sequence_detect.h"
#include "media/sequence_group.h"
#include "playlist/add_media.h"
#include "playlist/drops.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "playlist/recent_files.h"
#include "ui/shell/notifications.h"

namespace {

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool ExistsOnDisk(const std::string& path) {
  // The error_code overload returns false on a failure instead of throwing, so a path that cannot
  // be examined counts as missing.
  std::error_code ec;
  return fs::exists(path, ec);
}

// One notice names the launch files that are not on disk (the first, and
// how many more): without it the window would stay black without a word.
void NoticeMissing(const std::vector<std::string>& missing) {
  if (missing.empty()) return;
  std::string text = "File not found: " + missing.front();
  // Three missing files give the first name and "(and 2 more)".
  if (missing.size() > 1) text += " (and " + std::to_string(missing.size() - 1) + " more)";
  ShowMediaNotice(text);
}

void HandToDrop(const std::string& path) {
  const char* one[] = {path.c_str()};
  drop_callback(nullptr, 1, one);
}

// The row showing the sequence `file` belongs to, when one does.
std::int32_t RowOfSameSequence(const std::string& file) {
  const std::string key = DropSequenceKey(file);
  if (key.empty()) return -1;
  // Held for the whole scan, disk checks included, because `r` refers into the list.
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlaylistItem& r = rows[i];
    if (r.is_video || r.single_frame) continue;
    if (r.path == file) return static_cast<std::int32_t>(i);
    // Equal keys only make a row a candidate; the disk check below decides, and is run for no
    // other row.
    if (DropSequenceKey(r.path) != key) continue;
    if (FramesMakeASequenceOnDisk({r.path, file})) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace

std::vector<std::string> LaunchEntries(const std::vector<std::string>& files) {
  const auto ext_test = [](const std::string& e) { return IsDropSequenceFrameExtension(e); };
  return GroupLaunchSequenceFrames(files, ext_test, false, SequenceLogic::AutoDetectSequenceSetting().load(),
                                   [](const std::vector<std::string>& f) { return FramesMakeASequenceOnDisk(f); });
}

std::int32_t OpenLaunchFiles(const std::vector<std::string>& files,
                             const std::function<void(std::int32_t)>& load_row) {
  if (files.empty()) return -1;
  std::vector<std::string> missing;
  const MissingMediaTally told_below;  // NoticeMissing names them all at once
  for (const std::string& entry : LaunchEntries(files)) {
    // A missing media file is noted here and still goes on to be added below; only a missing
    // playlist file is skipped.
    if (!ExistsOnDisk(entry)) missing.push_back(NormalizePath(entry));
    if (IsLaunchPlaylistFile(entry) && !ExistsOnDisk(entry)) continue;  // nothing to read
    if (IsFolder(entry) || IsLaunchPlaylistFile(entry)) {
      HandToDrop(entry);
      continue;
    }
    if (ExistsOnDisk(entry)) AddRecentMedia(entry);
    AddToPlaylist(entry);
  }
  NoticeMissing(missing);
  // Looks at the playlist as it stands after the loop; an empty `load_row` gives -1, since calling
  // it would throw.
  const std::int32_t shown = (!g_playlist.empty() && load_row) ? 0 : -1;
  if (shown == 0) load_row(0);
  LogMsg("[Session] " + std::to_string(files.size()) +
         " file(s) on the command line: a new playlist, the last session is neither restored nor offered");
  return shown;
}

std::int32_t OpenInstanceBatch(const std::vector<std::string>& batch, const std::function<void(std::int32_t)>& load_row) {
  std::int32_t show = -1;
  std::vector<std::string> missing;
  for (const std::string& path : batch) {
    if (!ExistsOnDisk(path)) missing.push_back(NormalizePath(path));
    if (IsLaunchPlaylistFile(path) && !ExistsOnDisk(path)) continue;
    if (IsFolder(path) || IsLaunchPlaylistFile(path)) {
      HandToDrop(path);
      continue;
    }
    if (ExistsOnDisk(path)) AddRecentMedia(path);
    const std::string file = NormalizePath(path);
    std::int32_t row = -1;
    if (SequenceLogic::AutoDetectSequenceSetting().load() && IsDropSequenceFrameExtension(LowerExtensionOf(file)))
      row = RowOfSameSequence(file);
    if (row < 0) row = EnsurePlaylistIndexForPath(path);
    EnsureUnprobedItemIsProbed(row);
    // The first file's row wins: files landing on rows 5, 2 and 7 leave 5 to be loaded, though the
    // probe step above runs for all three.
    if (show < 0) show = row;
  }
  NoticeMissing(missing);
  if (show >= 0 && load_row) load_row(show);
  return show;
}
