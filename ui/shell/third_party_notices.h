// The "Third-Party Notices" window: the licence texts installed with the
// player, where they are looked for, how the folder is listed and read
// (trusting nothing in it), and the window's find box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct ImGuiInputTextCallbackData;

struct NoticesText {
  int state = 0;  // 0 none, 1 shown, 2 too large, 3 binary, 4 unreadable, 5 refused
  std::string text;
  std::uint64_t size = 0;
  std::string message;
};
// "none", "shown", "too_large", "binary", "unreadable", "refused".
const char* NoticesTextStateName(int state);

struct NoticesDirEntry {
  std::string name;
  bool is_file = false;
  std::string resolved;
};
struct NoticesFolderListing {
  std::string folder;
  std::vector<NoticesDirEntry> entries;
};

inline constexpr std::uint64_t kNoticesNoMatch = ~std::uint64_t{0};
inline constexpr std::uint64_t kNoticesReadLimit = 2097152;

struct NoticesWindowState {
  bool open = false;
  bool focus_request = false;
  bool placed = false;
  std::string folder;
  std::vector<std::string> files;
  int selected = -1;
  NoticesText text;
  char find_buf[128] = {};
  std::uint64_t match = kNoticesNoMatch;
  bool not_found = false;
  bool focus_text = false;
  bool select_match = false;
  std::string counted_for;
  std::uint64_t match_count = 0;
  bool text_active = false;
  // Where the window was drawn in the last call (for the "windows" report).
  bool drawn = false;
  float x = 0, y = 0, w = 0, h = 0;
};
extern NoticesWindowState g_notices_window;

bool NoticesPathInside(const std::string& folder, const std::string& path);
std::string NoticesDisplayText(const std::string& bytes);
NoticesText ReadNoticesFileOnDisk(const std::string& folder, const std::string& name, std::uint64_t limit);
NoticesFolderListing ListNoticesFolderOnDisk(const std::string& folder);
void NoticesWindowSelect(NoticesWindowState& w, int index);

// "THIRD_PARTY_LICENSES.md" first, then by name with ASCII letters lowered.
void NoticesSortFiles(std::vector<std::string>& names);
struct NoticesFound {
  std::string folder;
  std::vector<std::string> files;
};
// Beside the program (licenses/), the installed share folder, then the
// source tree up to three folders above the program.
NoticesFound FindThirdPartyNoticesFrom(const std::string& program_dir);
NoticesFound FindThirdPartyNotices();
// Opens the window on the first notice file, as the About popup's button does.
void OpenThirdPartyNotices();

// Moves the match forward or backward (wrapping), ignoring ASCII case.
void NoticesWindowFind(NoticesWindowState& w, bool forward);
// Occurrences of the find text, overlapping ones included.
std::uint64_t NoticesCountMatches(const std::string& text, const std::string& find);
int NoticesTextCallback(ImGuiInputTextCallbackData* data);

void DrawThirdPartyNoticesWindow(NoticesWindowState& w, float scale);

// The window's member of the "windows" report: "title", "open", "drawn",
// "rect" ({"x","y","w","h"} or null), "found", "folder", "files",
// "selected" (the file name or "") and "text" (the state's name).
nlohmann::json NoticesWindowStatusJson(const NoticesWindowState& w);
