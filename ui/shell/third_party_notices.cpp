/*
 * Finds the folder of licence texts near the program, lists it, and shows one file at a time in a
 * window with a find box. Opening runs the search and selects the first file. Selecting reads that
 * file from disk, checks it and turns its bytes into clean UTF-8, which drawing, counting and
 * finding then share as one buffer. Names and resolved paths are checked while listing and again
 * while reading, because the folder can change in between. A find stores a byte offset, the draw
 * call moves keyboard focus to the text, and the text widget's callback turns the offset into a
 * selection.
 */
#include "ui/shell/third_party_notices.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <imgui.h>

#include "app/core/profile.h"

namespace fs = std::filesystem;

NoticesWindowState g_notices_window;

namespace {

// Changes A to Z only, independent of locale, so the bytes of multi-byte UTF-8 characters pass
// through unaltered and offsets stay the same when case is ignored.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Accepts a single path component: no separators, drive colon or control characters, no leading
// dot, and no ".." anywhere, so "a..b" is turned down too. Bytes from 0x80 up pass, which lets
// UTF-8 names through.
bool PlainName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == ':' || c == '\\') return false;
  }
  return true;
}

// Follows links, so a link to a regular file counts. An error such as a missing path gives false
// instead of an exception.
bool IsRegular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Works on the text of the path alone and never touches the disk, so links must be resolved
// beforehand. The empty part left by a trailing slash is dropped: "a/./b/" gives "a", "b".
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& part : fs::path(path).lexically_normal()) {
    const std::string s = part.string();
    if (s.empty()) continue;
    out.push_back(s);
  }
  return out;
}

// The caller must ensure that at + q.size() does not exceed t.size(); there is no bounds check
// here.
bool MatchesAt(const std::string& t, const std::string& q, std::size_t at) {
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (LowerAscii(t[at + i]) != LowerAscii(q[i])) return false;
  }
  return true;
}

// Length of the well-formed UTF-8 sequence at i, or the length of the
// maximal ill-formed part (negative) to replace by one U+FFFD.
int Utf8At(const std::string& s, std::size_t i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    // The second byte has a narrower range after four lead bytes: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 values above U+10FFFF. Later bytes use the full 80 to
    // BF.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  int got = 1;
  for (int k = 0; k < need; ++k) {
    if (i + got >= s.size()) return -got;
    const unsigned char c = static_cast<unsigned char>(s[i + got]);
    const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    // The offending byte is not counted, so it is examined afresh as a possible start. For E2 82
    // 41 the result is -2: one replacement stands for E2 82, and the "A" survives.
    if (c < l || c > h) return -got;
    ++got;
  }
  return got;
}

const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

// The order of the names must match the numbers of NoticesText::state; a number outside 0 to 5
// reads as "none".
const char* NoticesTextStateName(int state) {
  static const char* const kNames[] = {"none", "shown", "too_large", "binary", "unreadable", "refused"};
  return (state >= 0 && state <= 5) ? kNames[state] : "none";
}

// Compares whole components rather than a string prefix, so "/a/licenses2/x" is not inside
// "/a/licenses". The folder itself does not count as inside, and an empty path, as left by an
// entry that could not be resolved, is rejected. Both paths should already be canonical, since
// links are not followed here.
bool NoticesPathInside(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty()) return false;
  const auto f = Components(folder), p = Components(path);
  if (p.size() <= f.size()) return false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != p[i]) return false;
  }
  for (std::size_t i = f.size(); i < p.size(); ++i) {
    if (p[i] == "..") return false;
  }
  return p[f.size()] != "." && p[f.size()] != "..";
}

// The result is well-formed UTF-8 without NUL bytes, which the text widget needs because it takes
// a C string. Tabs become four spaces, and CR LF or a lone CR becomes one newline: "a\tb\r\n"
// turns into "a    b\n". Offsets into the result therefore differ from offsets in the file.
std::string NoticesDisplayText(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  // Only a byte order mark at the very start is skipped; a later one is kept as an ordinary
  // character.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\t') {
      out += "    ";
      ++i;
    } else if (c == '\r') {
      out += '\n';
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (c == '\n' || (c >= 0x20 && c <= 0x7E)) {
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x80) {
      out += kReplacement;
      ++i;
    } else {
      const int n = Utf8At(bytes, i);
      if (n > 0) {
        out.append(bytes, i, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(n);
      } else {
        out += kReplacement;
        i += static_cast<std::size_t>(-n);
      }
    }
  }
  return out;
}

// Failures come back as a state and a message to display, with the text left empty. The checks run
// from cheap to costly: name, folder, file type, location, size, then content. On success, size is
// the byte count read from disk, not the length of the converted text.
NoticesText ReadNoticesFileOnDisk(const std::string& folder, const std::string& name, std::uint64_t limit) {
  NoticesText t;
  auto refuse = [&](int state, const std::string& message) {
    t.state = state;
    t.message = message;
    return t;
  };
  if (!PlainName(name)) return refuse(5, "Not shown: this name is not a file of the notices folder.");
  std::error_code ec;
  const fs::path dir = fs::canonical(folder, ec);
  if (ec) return refuse(4, "The notices' folder can no longer be read.");
  // Resolving links before the location test is what makes that test meaningful: a link inside the
  // folder is judged by its target.
  const fs::path file = fs::canonical(dir / name, ec);
  // Directories, pipes and devices stop here, before an open that could block or never end.
  if (ec || !IsRegular(file)) return refuse(4, "This file can no longer be read.");
  if (!NoticesPathInside(dir.string(), file.string()))
    return refuse(5, "Not shown: this entry is a link to a file outside the notices' folder.");
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return refuse(4, "This file can no longer be read.");
  auto too_large = [&](std::uint64_t bytes) {
    t.size = bytes;
    return refuse(2, "File too large: " + std::to_string(bytes) + " bytes. The viewer shows files of up to " +
                         std::to_string(limit) + " bytes.");
  };
  if (size > limit) return too_large(size);
  std::ifstream in(file, std::ios::binary);
  if (!in) return refuse(4, "This file can no longer be read.");
  // A first block of at most 8192 bytes is enough to turn away most binary files without loading
  // them whole. A NUL further on is not treated as binary; the conversion replaces it.
  std::string data(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, 8192)), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (in.bad()) return refuse(4, "This file can no longer be read.");
  data.resize(static_cast<std::size_t>(in.gcount()));
  if (data.find('\0') != std::string::npos) return refuse(3, "Binary file, not shown.");
  // Reads up to one byte past the limit, so a file that grew after its size was taken is noticed
  // without being read to its end. With a limit of 2097152 the second block asks for 2097153 -
  // 8192 = 2088961 bytes.
  if (!in.eof() && data.size() < limit + 1) {
    std::string rest(static_cast<std::size_t>(limit + 1 - data.size()), '\0');
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    if (in.bad()) return refuse(4, "This file can no longer be read.");
    rest.resize(static_cast<std::size_t>(in.gcount()));
    data += rest;
  }
  if (data.size() > limit) return too_large(std::max<std::uint64_t>(size, data.size()));
  t.state = 1;
  t.size = data.size();
  t.text = NoticesDisplayText(data);
  return t;
}

// An empty folder in the result means the listing failed; a folder with no entries means nothing
// was found in it. At most 1000 entries are taken, in the order the file system gives them.
NoticesFolderListing ListNoticesFolderOnDisk(const std::string& folder) {
  NoticesFolderListing out;
  std::error_code ec;
  const fs::path dir = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(dir, ec)) return out;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return out;
  out.folder = dir.string();
  for (int n = 0; it != fs::directory_iterator() && n < 1000; ++n) {
    NoticesDirEntry e;
    e.name = it->path().filename().string();
    std::error_code e2;
    // Both calls follow links. If the target cannot be resolved, the resolved path stays empty,
    // and the inside test later drops the entry.
    e.is_file = fs::is_regular_file(it->path(), e2);
    const fs::path r = fs::canonical(it->path(), e2);
    if (!e2) e.resolved = r.string();
    out.entries.push_back(std::move(e));
    it.increment(ec);
    if (ec) break;
  }
  return out;
}

// Clears everything tied to the previous text before loading, since an old match offset would
// point into the wrong buffer. The find text itself is kept, and emptying counted_for makes the
// next draw count it again in the new text. An index out of range, such as -1, just leaves nothing
// selected.
void NoticesWindowSelect(NoticesWindowState& w, int index) {
  w.selected = -1;
  w.text = NoticesText();
  w.match = kNoticesNoMatch;
  w.not_found = w.focus_text = w.select_match = false;
  w.counted_for.clear();
  w.match_count = 0;
  if (index >= 0 && index < static_cast<int>(w.files.size())) {
    w.selected = index;
    w.text = ReadNoticesFileOnDisk(w.folder, w.files[static_cast<std::size_t>(index)], kNoticesReadLimit);
  }
}

void NoticesSortFiles(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool a_main = a == "THIRD_PARTY_LICENSES.md", b_main = b == "THIRD_PARTY_LICENSES.md";
    if (a_main != b_main) return a_main;
    const std::size_t n = std::min(a.size(), b.size());
    // The unsigned comparison puts non-ASCII names after ASCII ones. When one lowered name is a
    // prefix of the other, the shorter goes first, and names differing only in case fall back to a
    // plain comparison, so the order does not depend on how the directory was read.
    for (std::size_t i = 0; i < n; ++i) {
      const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
}

NoticesFound FindThirdPartyNoticesFrom(const std::string& program_dir) {
  NoticesFound found;
  fs::path file;
  if (!program_dir.empty()) {
    const fs::path p(program_dir);
    if (IsRegular(p / "licenses/THIRD_PARTY_LICENSES.md")) {
      file = p / "licenses/THIRD_PARTY_LICENSES.md";
    } else if (p.has_parent_path() &&
               IsRegular(p.parent_path() / "share/vestrelplayer/licenses/THIRD_PARTY_LICENSES.md")) {
      file = p.parent_path() / "share/vestrelplayer/licenses/THIRD_PARTY_LICENSES.md";
    } else {
      fs::path at = p;
      // Looks at the program's folder and three parents. A folder holding both CMakeLists.txt and
      // main.cpp is taken as the source root and ends the climb, even if it has no notices.
      for (int i = 0; i < 4; ++i) {
        if (IsRegular(at / "CMakeLists.txt") && IsRegular(at / "main.cpp")) {
          if (IsRegular(at / "licenses/THIRD_PARTY_LICENSES.md")) {
            file = at / "licenses/THIRD_PARTY_LICENSES.md";
          } else if (IsRegular(at / "THIRD_PARTY_LICENSES.md")) {
            file = at / "THIRD_PARTY_LICENSES.md";
          }
          break;
        }
        // The parent of a root directory is the root itself, so the climb must stop there.
        if (!at.has_parent_path() || at.parent_path() == at) break;
        at = at.parent_path();
      }
    }
  }
  if (file.empty()) return found;
  const NoticesFolderListing listing = ListNoticesFolderOnDisk(file.parent_path().string());
  if (listing.folder.empty()) return found;
  // When the main file lies directly in the source root, only that file is offered; otherwise the
  // project's own sources would be listed as notices.
  const bool licenses = fs::path(listing.folder).filename() == "licenses";
  for (const NoticesDirEntry& e : listing.entries) {
    if (!licenses && e.name != "THIRD_PARTY_LICENSES.md") continue;
    if (!PlainName(e.name) || !e.is_file || !NoticesPathInside(listing.folder, e.resolved)) continue;
    if (std::find(found.files.begin(), found.files.end(), e.name) != found.files.end()) continue;
    found.files.push_back(e.name);
  }
  NoticesSortFiles(found.files);
  found.folder = listing.folder;
  return found;
}

NoticesFound FindThirdPartyNotices() { return FindThirdPartyNoticesFrom(GetExecutableDir()); }

// Searches the disk anew on each call, so changes to the folder are picked up. The selection comes
// last because it reads the folder and file list just stored.
void OpenThirdPartyNotices() {
  NoticesWindowState& w = g_notices_window;
  const NoticesFound found = FindThirdPartyNotices();
  w.folder = found.folder;
  w.files = found.files;
  w.open = true;
  w.focus_request = true;
  w.find_buf[0] = '\0';
  NoticesWindowSelect(w, (w.folder.empty() || w.files.empty()) ? -1 : 0);
}

// Tries each possible start position once, wrapping round, with the current match last, so a sole
// occurrence is found again. In a text of 10 bytes with a query of 3 there are n = 8 starts, 0 to
// 7: going forward from 7 continues at 0, going backward from 0 continues at 7.
void NoticesWindowFind(NoticesWindowState& w, bool forward) {
  const std::string& t = w.text.text;
  const std::string q(w.find_buf);
  std::uint64_t found = kNoticesNoMatch;
  if (!q.empty() && t.size() >= q.size()) {
    const std::uint64_t n = t.size() - q.size() + 1;
    std::uint64_t s;
    if (w.match == kNoticesNoMatch) {
      s = forward ? 0 : t.size();
    } else {
      s = forward ? w.match + 1 : w.match;
    }
    if (forward) {
      // The stored match may come from a shorter query and lie beyond the last start that fits the
      // present one, so it is clamped here and in the backward branch.
      s = std::min(s, n);
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t at = (s + k) % n;
        if (MatchesAt(t, q, at)) {
          found = at;
          break;
        }
      }
    } else {
      const std::uint64_t start = s == 0 ? n - 1 : std::min<std::uint64_t>(s - 1, n - 1);
      for (std::uint64_t k = 0; k < n; ++k) {
        // Adding n before subtracting k keeps the unsigned value from going below zero.
        const std::uint64_t at = (start + n - k) % n;
        if (MatchesAt(t, q, at)) {
          found = at;
          break;
        }
      }
    }
  }
  // A failed search also forgets the old match, so the next one begins from an end of the text.
  w.match = found;
  w.not_found = found == kNoticesNoMatch;
  w.focus_text = found != kNoticesNoMatch;
}

std::uint64_t NoticesCountMatches(const std::string& text, const std::string& find) {
  if (find.empty() || text.size() < find.size()) return 0;
  std::uint64_t n = 0;
  // Advances by one byte even after a hit, so "aa" occurs twice in "aaa". The cost grows with the
  // text's length, which is why the window keeps the result until the find text changes.
  for (std::size_t at = 0; at + find.size() <= text.size(); ++at) n += MatchesAt(text, find, at);
  return n;
}

// The widget runs this only while it is active, so the selection has to wait here until focus has
// arrived. Clearing select_match makes it happen once; otherwise the user's cursor would be pulled
// back on each frame. The int casts hold: at the window's read limit the converted text is at most
// four times 2097152 bytes.
int NoticesTextCallback(ImGuiInputTextCallbackData* data) {
  NoticesWindowState& w = *static_cast<NoticesWindowState*>(data->UserData);
  if (w.select_match && w.match != kNoticesNoMatch) {
    const std::size_t q = std::strlen(w.find_buf);
    data->SelectionStart = static_cast<int>(w.match);
    data->SelectionEnd = static_cast<int>(std::min<std::uint64_t>(w.match + q, w.text.text.size()));
    data->CursorPos = data->SelectionEnd;
    w.select_match = false;
  }
  return 0;
}

void DrawThirdPartyNoticesWindow(NoticesWindowState& w, float s) {
  // Cleared first so that the early returns below do not leave the values of an earlier frame in
  // the report.
  w.text_active = false;
  w.drawn = false;
  if (s <= 0) s = 1.0f;
  if (!w.open) {
    w.placed = false;
    // The first call after closing releases the loaded text and file list; later calls find
    // nothing to reset.
    if (w.selected >= 0 || !w.files.empty()) w = NoticesWindowState();
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The size is a default for first use only, while the position is centred again each time the
  // window appears.
  ImGui::SetNextWindowSize(ImVec2(820 * s, 560 * s), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  w.placed = true;
  if (w.focus_request) {
    w.focus_request = false;
    ImGui::SetNextWindowFocus();
  }
  if (!ImGui::Begin("Third-Party Notices", &w.open, ImGuiWindowFlags_NoCollapse)) {
    // End is required even when Begin returns false, as it does for a fully clipped window.
    ImGui::End();
    return;
  }
  w.drawn = true;
  w.x = ImGui::GetWindowPos().x;
  w.y = ImGui::GetWindowPos().y;
  w.w = ImGui::GetWindowSize().x;
  w.h = ImGui::GetWindowSize().y;
  if (w.folder.empty() || w.files.empty()) {
    ImGui::TextUnformatted("Third-party notices not found");
    ImGui::TextWrapped(
        "The player looks for licenses/THIRD_PARTY_LICENSES.md beside the program, then in the source tree it was "
        "built in.");
    ImGui::End();
    return;
  }
  ImGui::BeginChild("##notices_files", ImVec2(220 * s, 0), true);
  for (int i = 0; i < static_cast<int>(w.files.size()); ++i) {
    // Clicking the file already selected does nothing, which avoids reading it again and losing
    // the current match.
    if (ImGui::Selectable(w.files[static_cast<std::size_t>(i)].c_str(), i == w.selected) && i != w.selected)
      NoticesWindowSelect(w, i);
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##notices_page", ImVec2(0, 0), false);
  if (w.selected >= 0)
    ImGui::TextDisabled("%s", (fs::path(w.folder) / w.files[static_cast<std::size_t>(w.selected)]).string().c_str());
  const bool shown = w.text.state == 1;
  if (!shown) ImGui::BeginDisabled();
  ImGui::SetNextItemWidth(260 * s);
  const bool enter = ImGui::InputTextWithHint("##notices_find", "Find in text", w.find_buf, sizeof w.find_buf,
                                              ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  const bool next = ImGui::Button("Next");
  ImGui::SameLine();
  const bool prev = ImGui::Button("Previous");
  if (!shown) ImGui::EndDisabled();
  if (enter || next || prev) {
    w.not_found = false;
    // Enter counts as Next, since only the Previous button turns the direction round.
    if (shown && w.find_buf[0] != '\0') NoticesWindowFind(w, !prev);
  }
  if (shown) {
    if (w.find_buf[0] != '\0') {
      // Counts only when the find text or the selected file has changed. Dropping not_found here
      // cannot hide a search that failed in this same frame, because the count is then 0 and gives
      // the same message.
      if (w.counted_for != w.find_buf) {
        w.counted_for = w.find_buf;
        w.match_count = NoticesCountMatches(w.text.text, w.counted_for);
        w.not_found = false;
      }
      ImGui::SameLine();
      if (w.match_count == 0 || w.not_found) {
        ImGui::TextDisabled("not found");
      } else {
        ImGui::Text("%llu found", static_cast<unsigned long long>(w.match_count));
      }
    }
    // The focus call applies to the next widget, so it must stand directly before the text box.
    // Focus is requested first and the selection is left to the callback.
    if (w.focus_text) {
      w.focus_text = false;
      w.select_match = true;
      ImGui::SetKeyboardFocusHere();
    }
    // The string's own buffer is lent to the widget, with one added for the terminator. The
    // read-only flag matters because an edit made there would bypass the string's length.
    ImGui::InputTextMultiline("##notices_text", w.text.text.data(), w.text.text.size() + 1, ImVec2(-1, -1),
                              ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_CallbackAlways, NoticesTextCallback,
                              &w);
    w.text_active = ImGui::IsItemActive();
  } else {
    ImGui::TextWrapped("%s", w.text.message.c_str());
  }
  ImGui::EndChild();
  ImGui::End();
}

nlohmann::json NoticesWindowStatusJson(const NoticesWindowState& w) {
  nlohmann::json files = nlohmann::json::array();
  for (const std::string& f : w.files) files.push_back(f);
  // The close button clears open during the draw call that also set drawn, so both are needed to
  // avoid reporting a rectangle for a window just closed.
  const bool drawn = w.open && w.drawn;
  return nlohmann::json{
      {"title", "Third-Party Notices"},
      {"open", w.open},
      {"drawn", drawn},
      {"rect", drawn ? nlohmann::json{{"x", w.x}, {"y", w.y}, {"w", w.w}, {"h", w.h}} : nlohmann::json(nullptr)},
      {"found", !w.folder.empty() && !w.files.empty()},
      {"folder", w.folder},
      {"files", files},
      {"selected", w.selected >= 0 && w.selected < static_cast<int>(w.files.size())
                       ? w.files[static_cast<std::size_t>(w.selected)]
                       : std::string()},
      {"text", NoticesTextStateName(w.text.state)},
  };
}
