// The recent media and recent playlists of the File menu and resume card.
#pragma once

#include <ctime>
#include <deque>
#include <string>

extern std::deque<std::string> g_recent_media;
extern std::deque<std::string> g_recent_playlists;

// The folder of the two files; tests point it elsewhere. Empty: the profile folder.
void SetRecentFilesFolderForTests(const std::string& folder);
void LoadRecentFiles();
void SaveRecentFiles();
// Empty, or why the path cannot be an entry of the recent lists (a line
// break or a NUL in it): such a path is left out of the list, logged.
std::string RecentEntryProblem(const std::string& path);
void AddRecentMedia(const std::string& path);
void AddRecentPlaylist(const std::string& path);
std::string RecentPlaylistLabel(const std::string& entry, const std::string& previous_session_path,
                                const std::tm* time, bool backslash_separates);
