/*
 * Takes a one-time marker file into g_update_restore at launch, then waits for the session restore
 * to run and end before giving back the playlist path and the unsaved flag.
 * ReadRestoreMarkerAtLaunch has to come first, as the other two functions act on what it stored.
 */
#include "app/shell/update_restore.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/core/log.h"
#include "playlist/playlist_manager.h"
#include "review/review_notes.h"

UpdateInstall::RestoreMarker g_update_restore;
int g_update_restore_step = 0;

namespace UpdateInstall {

namespace {
// Sets *next to the start of the following line, or to the text's size at the end. For "a\r\nb"
// from 0 it returns "a" and sets *next to 3.
std::string Line(const std::string& text, size_t from, size_t* next) {
  const size_t lf = text.find('\n', from);
  std::string line = text.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *next = lf == std::string::npos ? text.size() : lf + 1;
  return line;
}
}  // namespace

RestoreMarker ParseRestoreMarker(const std::string& text) {
  RestoreMarker m;
  size_t next = 0;
  const std::string first = Line(text, 0, &next);
  if (first != "restore_session=1 review_unsaved=0" && first != "restore_session=1 review_unsaved=1") return m;
  m.restore = true;
  m.review_unsaved = first.back() == '1';
  if (next < text.size()) m.playlist_path = Line(text, next, &next);
  return m;
}

}  // namespace UpdateInstall

void ReadRestoreMarkerAtLaunch(const std::string& updates_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (updates_dir.empty() || !fs::is_directory(updates_dir, ec)) return;
  const fs::path marker = fs::path(updates_dir) / "restore_session.txt";
  if (!fs::exists(marker, ec)) return;
  std::string text(8192, '\0');
  {
    std::ifstream in(marker, std::ios::binary);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer puts the stream in a failed state, and gcount then gives the
    // real length. A file that could not be opened gives 0, so the empty text parses as no marker.
    text.resize(in ? text.size() : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  g_update_restore = UpdateInstall::ParseRestoreMarker(text);
  g_update_restore_step = g_update_restore.restore ? 1 : 0;
  // The marker speaks for one start only.
  fs::remove(marker, ec);
  if (ec) LogMsg("[Update] the restore marker " + marker.string() + " could not be deleted: " + ec.message());
}

bool ReopenedByUpdate() {
  if (!g_update_restore.restore) return false;
  LogMsg("[Update] reopened after the update: the last session is restored without asking");
  return true;
}

void UpdateRestoreFrameStep(bool session_restoring) {
  if (g_update_restore_step != 1) return;
  if (session_restoring) {
    g_update_restore.seen_restoring = true;
    return;
  }
  // Moved on before the work, so what follows happens once. If the first call already finds no
  // restore running, the path and review flag are left alone.
  g_update_restore_step = 2;
  if (!g_update_restore.seen_restoring) return;
  std::error_code ec;
  const std::string& file = g_update_restore.playlist_path;
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) g_current_playlist_path = file;
  if (g_update_restore.review_unsaved) g_review_dirty = true;
  LogMsg(std::string("[Update] the session is restored as it was left") +
         (g_update_restore.review_unsaved ? ", its review unsaved" : ""));
}
