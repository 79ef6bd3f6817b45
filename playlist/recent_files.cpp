/*
 * Keeps the recent media and recent playlists, newest first, and stores each list in a text file
 * with one path a line. An add goes through AddTo, which refuses unstorable paths, moves the entry
 * to the front, trims the list and saves both files. LoadRecentFiles appends to the lists and must
 * run before the first add, because that add would overwrite the stored files with what is in
 * memory.
 */
#include "playlist/recent_files.h"

#include <cstdio>

#include "app/core/atomic_file.h"
#include "app/core/launch_args.h"
#include "app/core/log.h"
#include "app/core/profile.h"

std::deque<std::string> g_recent_media;
std::deque<std::string> g_recent_playlists;

namespace {

std::string g_folder_override;

// A profile folder that cannot be determined gives an empty string, on which loading and saving do
// nothing.
std::string Folder() {
  if (!g_folder_override.empty()) return g_folder_override;
  try {
    return GetUserDataDir();
  } catch (const std::exception&) {
    return std::string();
  }
}

void ReadList(const std::string& file, std::deque<std::string>& list) {
  std::string text;
  if (!ReadWholeFile(file, &text, nullptr)) return;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line feed still counts as an entry.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Written on another system (or converted twice): an entry never keeps a
    // carriage return it would lose at the next read.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) list.push_back(line);
    start = end + 1;
  }
}

void WriteList(const std::string& file, const std::deque<std::string>& list) {
  std::string text;
  for (const auto& e : list) text += e + "\n";
  WriteFileAtomic(file, text, nullptr);
}

void AddTo(std::deque<std::string>& list, const std::string& path) {
  const std::string problem = RecentEntryProblem(path);
  if (!problem.empty()) {
    LogMsg("[Recent] " + problem);
    return;
  }
  // An entry already listed moves instead of repeating: adding C to A, B, C gives C, A, B. The
  // comparison is exact, so another spelling of the same path is a separate entry.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == path) {
      list.erase(it);
      break;
    }
  list.push_front(path);
  if (list.size() > 10) list.pop_back();
  SaveRecentFiles();
}

}  // namespace

// The explicit length 3 keeps the NUL in the searched set; without it the literal would end there.
std::string RecentEntryProblem(const std::string& path) {
  // One entry a line: a line break would read back as two bogus entries,
  // and a NUL cuts the entry short wherever a C string carries it.
  if (path.find_first_of(std::string("\n\r\0", 3)) == std::string::npos) return std::string();
  const char* what = path.find('\0') != std::string::npos ? "a NUL character" : "a line break";
  return std::string("not kept in the recent list: its path holds ") + what +
         ", which the list's file cannot store; the file itself opens as usual";
}

void SetRecentFilesFolderForTests(const std::string& folder) { g_folder_override = folder; }

void LoadRecentFiles() {
  const std::string dir = Folder();
  if (dir.empty()) return;
  ReadList(dir + "/recent_media.txt", g_recent_media);
  ReadList(dir + "/recent_playlists.txt", g_recent_playlists);
}

void SaveRecentFiles() {
  const std::string dir = Folder();
  if (dir.empty()) return;
  WriteList(dir + "/recent_media.txt", g_recent_media);
  WriteList(dir + "/recent_playlists.txt", g_recent_playlists);
}

void AddRecentMedia(const std::string& path) { AddTo(g_recent_media, path); }
void AddRecentPlaylist(const std::string& path) { AddTo(g_recent_playlists, path); }

// An entry with the previous session's path key is labelled by time, such as "Previous session
// (2024-03-05 14:07)", and any other by its file name.
std::string RecentPlaylistLabel(const std::string& entry, const std::string& previous, const std::tm* time,
                                bool backslash) {
  if (LaunchPathKey(entry, backslash) == LaunchPathKey(previous, backslash)) {
    if (!time) return "Previous session";
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", time) == 0) return "Previous session";
    return std::string("Previous session (") + buf + ")";
  }
  // A backslash separates only when the caller says so, since elsewhere it can be part of a file
  // name.
  const size_t p = backslash ? entry.find_last_of("/\\") : entry.find_last_of('/');
  return p == std::string::npos ? entry : entry.substr(p + 1);
}
