/*
 * Draws one modal dialog for opening, saving or choosing a folder, and hands the chosen paths to
 * the requester's callback. Installing it registers a starter that fills a single shared state, so
 * a second request is refused while a dialog is open. The draw function, called once per interface
 * frame, lists the folder when needed, takes the input and closes the dialog. Closing only stores
 * the answer; the next draw call delivers it before drawing anything. The folder stays in the
 * state between dialogs and is also written to a file, if one was given.
 */
#include "ui/shell/file_browser.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "media/frame_numbers.h"
#include "ui/shell/host_popups.h"

namespace fs = std::filesystem;

namespace {

// Changes only the ASCII letters, so the bytes of other UTF-8 characters stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Matches the whole name. At a star it tries the rest of the pattern on every tail of the name,
// the empty one included: for "*.mp4" and "a.mp4" the star first takes nothing and fails, then
// takes "a" and matches. A question mark needs exactly one byte.
bool GlobMatch(const char* p, const char* s) {
  for (; *p; ++p, ++s) {
    if (*p == '*') {
      for (const char* t = s;; ++t) {
        if (GlobMatch(p + 1, t)) return true;
        if (!*t) return false;
      }
    }
    if (!*s || (*p != '?' && *p != *s)) return false;
  }
  return !*s;
}

struct BrowserState {
  bool open = false;
  // Set by the starter and cleared by the first draw, which opens the popup and moves the focus to
  // the name field.
  bool appearing = false;
  bool focus_name = false;  // the name field takes the keys on the next draw
  NativeDialogRequest request;
  NativeDialogResult result;
  std::string folder;
  char folder_field[2048] = "";
  char name_field[2048] = "";
  int filter = 0;
  // Bare entry names, valid only for the current folder; being a set, it gives several answers in
  // name order.
  std::set<std::string> picked;
  std::vector<FileBrowserEntry> entries;
  std::string error;
  // False asks the next draw to read the folder again.
  bool listed = false;
  // A closed dialog's answer, delivered on the next frame.
  bool delivering = false;
  NativeDialogResult deliver_to;
  std::vector<std::string> answer;
  int started = 0;
  int ended = 0;
  std::string remember_file;  // where the last folder is kept; empty: not kept
  std::string first_press;    // the entry the last press was on, for double-clicks
  std::vector<std::array<float, 4>> entry_rects;  // as drawn this frame; x1 < x0 when not drawn
  int drawn_frame = -1;
};

BrowserState& State() {
  static BrowserState s;
  return s;
}

std::string PopupId(const BrowserState& s) { return s.request.name + "##file_dialog"; }

std::string CurrentPatterns(const BrowserState& s) {
  if (s.request.filters.empty()) return "*";
  const int i = std::clamp(s.filter, 0, static_cast<int>(s.request.filters.size()) - 1);
  return s.request.filters[static_cast<size_t>(i)].patterns;
}

// Every change of folder goes through here, because the picks and the first press belong to the
// old folder's entries and the listing has to be read anew. A trailing slash is dropped, but "/"
// alone is kept by the size test.
void GoTo(BrowserState& s, const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(folder, ec).lexically_normal();
  std::string text = p.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  s.folder = text;
  std::snprintf(s.folder_field, sizeof s.folder_field, "%s", s.folder.c_str());
  s.picked.clear();
  s.first_press.clear();
  s.listed = false;
}

// The folder a dialog was left in, kept for the next start.
void RememberFolder(const BrowserState& s) {
  if (s.remember_file.empty() || s.folder.empty()) return;
  std::string error;
  if (!WriteFileAtomic(s.remember_file, s.folder + "\n", &error))
    LogMsg("[Dialog] the folder of the file browser is not kept: " + error);
}

// Gives an empty string unless the file holds an absolute path to a folder that still exists, so
// the caller can fall back to the working directory.
std::string RememberedFolder(const std::string& file) {
  std::string text, error;
  if (file.empty() || !ReadWholeFile(file, &text, &error)) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::error_code ec;
  if (text.empty() || text[0] != '/' || !fs::is_directory(text, ec)) return {};
  return text;
}

// An empty list of paths means cancelled. The callback is moved aside, not run, so that it runs
// outside the popup on the next draw, when the state is already free for another dialog.
void Close(BrowserState& s, std::vector<std::string> paths) {
  RememberFolder(s);
  s.open = false;
  s.delivering = true;
  s.deliver_to = std::move(s.result);
  s.result = nullptr;
  s.answer = std::move(paths);
  ++s.ended;
  LogMsg("[Dialog] \"" + s.request.name + "\" closed with " + std::to_string(s.answer.size()) + " path(s)");
}

// Turns the fields and picks into paths; an empty result keeps the dialog open. For a folder,
// typed text wins over a single pick, and with neither the current folder itself is the answer.
std::vector<std::string> Answer(BrowserState& s) {
  const std::string typed = s.name_field;
  if (s.request.kind == NativeDialogKind::Folder) {
    std::string pick = s.folder;
    if (!typed.empty()) pick = ResolveTypedPath(s.folder, typed);
    else if (s.picked.size() == 1) pick = ResolveTypedPath(s.folder, *s.picked.begin());
    return DialogPathsOf(pick);
  }
  if (s.request.kind == NativeDialogKind::Save) {
    if (typed.empty()) return {};
    return DialogPathsOf(ResolveTypedPath(s.folder, typed));
  }
  std::vector<std::string> out;
  // A typed name that is among the picks is taken as their echo, so all picks are returned. Other
  // typed text replaces them: with "a" and "b" picked, typing "c" answers only "c".
  if (!s.picked.empty() && (typed.empty() || s.picked.count(typed))) {
    for (const std::string& n : s.picked) out.push_back(ResolveTypedPath(s.folder, n));
  } else if (!typed.empty()) {
    out.push_back(ResolveTypedPath(s.folder, typed));
  }
  if (!s.request.several && out.size() > 1) out.resize(1);
  return out;
}

// A typed folder is entered rather than answered, in open and save dialogs.
bool EnterTypedFolder(BrowserState& s) {
  // In a folder dialog the typed folder is itself the answer, so it is left to Answer.
  if (s.request.kind == NativeDialogKind::Folder || !s.name_field[0]) return false;
  std::error_code ec;
  const std::string p = ResolveTypedPath(s.folder, s.name_field);
  if (!fs::is_directory(p, ec)) return false;
  GoTo(s, p);
  s.name_field[0] = '\0';
  s.focus_name = true;  // typing goes on in the folder entered
  return true;
}

// With several picks the name is left empty, which lets Answer return them all.
void SetNameFromPick(BrowserState& s) {
  std::string text = s.picked.size() == 1 ? *s.picked.begin() : std::string();
  std::snprintf(s.name_field, sizeof s.name_field, "%s", text.c_str());
}

}  // namespace

// Patterns are separated by white space and one match is enough, whatever the ASCII case: "A.EXR"
// matches "*.dpx *.exr". An empty pattern list matches nothing.
bool FileNameMatchesPatterns(const std::string& name, const std::string& patterns) {
  std::istringstream in(patterns);
  std::string p;
  const std::string lname = Lower(name);
  while (in >> p)
    if (GlobMatch(Lower(p).c_str(), lname.c_str())) return true;
  return false;
}

// Fills the list with folders first, then files and frame runs together, each part sorted by name.
// Names starting with a dot are left out. When the folder cannot be opened, the list stays empty
// and the error holds the text to show.
bool ListFolderForDialog(const std::string& folder, const std::string& patterns, bool folders_only,
                         std::vector<FileBrowserEntry>& out, std::string& error) {
  out.clear();
  error.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    error = "\"" + folder + "\" cannot be read (" + ec.message() + "): choose another folder.";
    return false;
  }
  std::vector<FileBrowserEntry> folders, files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    // The type query gives false on an error, so an entry whose type cannot be read is handled as
    // a file.
    if (it->is_directory(e2)) folders.push_back({name, true, 0, name + "/"});
    else if (!folders_only && FileNameMatchesPatterns(name, patterns)) files.push_back({name, false, 0, name});
  }
  auto by_name = [](const FileBrowserEntry& a, const FileBrowserEntry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), by_name);
  // Numbered frames of a still format share the text around their number:
  // one entry each, the frames in frame order.
  struct Run {
    std::string before, after;
    std::vector<std::pair<uint64_t, std::string>> frames;  // value, file name
  };
  std::map<std::string, Run> runs;
  std::vector<FileBrowserEntry> singles;
  for (FileBrowserEntry& f : files) {
    FrameNumberSpan span;
    const size_t dot = f.name.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : Lower(f.name.substr(dot + 1));
    if (!IsDropSequenceFrameExtension(ext) || !FindSequenceFrameNumber(f.name, &span)) {
      singles.push_back(std::move(f));
      continue;
    }
    // Files whose names differ only in the number share a key: if the span covers "0998" in
    // "a_0998.exr", the key is "a_|.exr".
    Run& r = runs[f.name.substr(0, span.start) + "|" + f.name.substr(span.start + span.length)];
    r.before = f.name.substr(0, span.start);
    r.after = f.name.substr(span.start + span.length);
    r.frames.push_back({StillsLogic::FrameNumberValue(f.name, false), f.name});
  }
  for (auto& [key, r] : runs) {
    // A lone numbered file is no run and is listed under its plain name.
    if (r.frames.size() < 2) {
      singles.push_back({r.frames.front().second, false, 0, r.frames.front().second});
      continue;
    }
    // Pairs compare by number first, so frame 9 comes before frame 10, which sorting by name would
    // reverse.
    std::sort(r.frames.begin(), r.frames.end());
    const std::string& first = r.frames.front().second;
    const std::string& last = r.frames.back().second;
    // The digit counts are taken separately because unpadded numbers differ in length: "a.9.exr"
    // has 7 - 2 - 4 = 1 digit and "a.10.exr" has 2, which gives "a.[9-10].exr  (2 frames)".
    const size_t digits_first = first.size() - r.before.size() - r.after.size();
    const size_t digits_last = last.size() - r.before.size() - r.after.size();
    // The entry keeps the first frame's file name, so picking a run answers with the path of that
    // file.
    FileBrowserEntry e{first, false, static_cast<int>(r.frames.size()), {}};
    e.label = r.before + "[" + first.substr(r.before.size(), digits_first) + "-" +
              last.substr(r.before.size(), digits_last) + "]" + r.after + "  (" + std::to_string(r.frames.size()) +
              " frames)";
    singles.push_back(std::move(e));
  }
  std::sort(singles.begin(), singles.end(), by_name);
  out = std::move(folders);
  out.insert(out.end(), singles.begin(), singles.end());
  return true;
}

// An absolute path ignores the folder; anything else is joined to it. Dots are resolved in the
// text alone, without looking at the disk: "../x" typed in "/a/b" gives "/a/x".
std::string ResolveTypedPath(const std::string& folder, const std::string& typed) {
  fs::path p(typed);
  if (!p.is_absolute()) p = fs::path(folder) / p;
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void InstallFileBrowserDialogs(const std::string& remember_file) {
  State().remember_file = remember_file;
  InstallNativeDialogStarter([](const NativeDialogRequest& request, NativeDialogResult result) {
    BrowserState& s = State();
    // The kept file is read only while no folder is known; later dialogs start where the last one
    // was left.
    if (s.folder.empty()) s.folder = RememberedFolder(s.remember_file);
    // Refusing comes before any field is changed, so the open dialog keeps its own request and
    // callback.
    if (s.open) {
      LogMsg("[Dialog] \"" + request.name + "\" not opened: \"" + s.request.name + "\" is open, brought to the front");
      if (ImGui::GetCurrentContext()) ImGui::SetWindowFocus(PopupId(s).c_str());
      return false;
    }
    const std::string folder = s.folder.empty() ? fs::current_path().string() : s.folder;
    s.request = request;
    s.result = std::move(result);
    s.open = true;
    s.appearing = true;
    s.filter = 0;
    s.name_field[0] = '\0';
    s.error.clear();
    GoTo(s, folder);
    ++s.started;
    LogMsg("[Dialog] \"" + request.name + "\" opened");
    return true;
  });
}

// Call it once per frame, also with no dialog open, since a closed dialog's answer is delivered
// here.
void DrawFileBrowserDialogs() {
  BrowserState& s = State();
  if (s.delivering) {
    // The flag and the stored callback are cleared before the call, because the callback may start
    // another dialog. That one is then drawn by this same call, as the open flag is tested
    // afterwards.
    s.delivering = false;
    NativeDialogResult done = std::move(s.deliver_to);
    s.deliver_to = nullptr;
    if (done) done(std::move(s.answer));
    s.answer.clear();
  }
  if (!s.open) return;
  const std::string id = PopupId(s);
  if (s.appearing) ImGui::OpenPopup(id.c_str());
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(640.0f, vp->WorkSize.x * 0.9f), std::min(460.0f, vp->WorkSize.y * 0.9f)),
                           ImGuiCond_Appearing);
  if (!BeginModalPopup(id.c_str(), nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    // A popup that does not show on its first frame gets one more try; after that it counts as
    // closed.
    if (!s.appearing) Close(s, {});  // closed by other means: a cancel
    s.appearing = false;
    return;
  }
  if (s.appearing) s.focus_name = true;
  s.appearing = false;
  // The disk is read only after a change of folder or filter, not on each frame, so files added
  // meanwhile do not appear by themselves.
  if (!s.listed) {
    const bool folders_only = s.request.kind == NativeDialogKind::Folder;
    ListFolderForDialog(s.folder, CurrentPatterns(s), folders_only, s.entries, s.error);
    s.listed = true;
  }
  bool confirm = false, cancel = false;
  // The parent of "/" is "/" again, so the button stays at the root. The new folder's entries
  // appear on the next draw.
  if (ImGui::Button("Up")) GoTo(s, fs::path(s.folder).parent_path().string());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::InputText("##folder", s.folder_field, sizeof s.folder_field, ImGuiInputTextFlags_EnterReturnsTrue))
    GoTo(s, ResolveTypedPath(s.folder, s.folder_field));
  // Room kept below the list: two rows, or three when there is a choice of filters. The negative
  // height makes the child end that far above the bottom.
  const float footer = ImGui::GetFrameHeightWithSpacing() * (s.request.filters.size() > 1 ? 3.0f : 2.0f);
  if (ImGui::BeginChild("##entries", ImVec2(0, -footer), true)) {
    if (!s.error.empty()) ImGui::TextWrapped("%s", s.error.c_str());
    // Entering waits until the loop is over, because GoTo clears the picks and the first press
    // that the remaining rows still use.
    std::string enter;
    // The right edge of -1 lies left of 0 and marks a row as not drawn, which the status turns
    // into a null rectangle.
    s.entry_rects.assign(s.entries.size(), {0, 0, -1, -1});
    s.drawn_frame = ImGui::GetFrameCount();
    for (size_t k = 0; k < s.entries.size(); ++k) {
      const FileBrowserEntry& e = s.entries[k];
      // ImGui hashes the part after "##" without showing it, so rows with equal labels still have
      // separate ids.
      const std::string label = (e.label.empty() ? e.name : e.label) + "##" + e.name;
      const bool selected = s.picked.count(e.name) > 0;
      const bool chosen = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick);
      if (ImGui::IsItemVisible()) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        s.entry_rects[k] = {a.x, a.y, b.x, b.y};
      }
      // A double-click counts on the entry its first press was on: a folder
      // entered by that press puts another entry under the pointer.
      bool dbl = false;
      if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        dbl = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && s.first_press == e.name;
        s.first_press = e.name;
      }
      if (chosen || dbl) {
        // In a folder dialog one click picks a folder and a double-click enters it; in the other
        // dialogs one click enters.
        if (e.folder && (dbl || s.request.kind != NativeDialogKind::Folder)) {
          enter = e.name;
        } else {
          // Ctrl toggles an entry where several are allowed; otherwise a click replaces the picks.
          const bool add = s.request.several && ImGui::GetIO().KeyCtrl;
          if (!add) s.picked.clear();
          if (add && selected) s.picked.erase(e.name);
          else s.picked.insert(e.name);
          SetNameFromPick(s);
          if (dbl && !e.folder) confirm = true;
        }
      }
    }
    if (!enter.empty()) GoTo(s, ResolveTypedPath(s.folder, enter));
  }
  ImGui::EndChild();
  if (s.request.filters.size() > 1) {
    ImGui::SetNextItemWidth(-1.0f);
    const int i = std::clamp(s.filter, 0, static_cast<int>(s.request.filters.size()) - 1);
    if (ImGui::BeginCombo("##filter", s.request.filters[static_cast<size_t>(i)].label.c_str())) {
      for (size_t f = 0; f < s.request.filters.size(); ++f)
        if (ImGui::Selectable(s.request.filters[f].label.c_str(), static_cast<int>(f) == i)) {
          s.filter = static_cast<int>(f);
          s.listed = false;
        }
      ImGui::EndCombo();
    }
  }
  const char* confirm_label = s.request.kind == NativeDialogKind::Save     ? "Save"
                              : s.request.kind == NativeDialogKind::Folder ? "Choose Folder"
                                                                           : "Open";
  const float buttons = 240.0f;
  ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - buttons));
  if (s.focus_name) {
    // ImGui gives the focus to the next item, so this has to come right before the name field.
    ImGui::SetKeyboardFocusHere();
    s.focus_name = false;
  }
  if (ImGui::InputTextWithHint("##name", s.request.kind == NativeDialogKind::Folder ? "Folder" : "File name",
                               s.name_field, sizeof s.name_field, ImGuiInputTextFlags_EnterReturnsTrue))
    confirm = true;
  ImGui::SameLine();
  if (ImGui::Button(confirm_label, ImVec2(120, 0))) confirm = true;
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(-1.0f, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    cancel = true;
  // Confirming a typed folder only moves there, and the dialog stays open.
  if (confirm && EnterTypedFolder(s)) confirm = false;
  if (confirm) {
    std::vector<std::string> paths = Answer(s);
    // With nothing to answer, as when saving without a name, the confirm is ignored.
    if (!paths.empty()) {
      Close(s, std::move(paths));
      ImGui::CloseCurrentPopup();
    }
  } else if (cancel) {
    Close(s, {});
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Reports the dialog's state; entries are given only while it is open.
nlohmann::json NativeDialogStatusJson() {
  const BrowserState& s = State();
  nlohmann::json entries = nlohmann::json::array();
  if (s.open) {
    // Rectangles count only from this frame or the one before: drawn on frame 100, they are given
    // on 101 and null on 102.
    const bool fresh = ImGui::GetCurrentContext() && ImGui::GetFrameCount() - s.drawn_frame <= 1;
    for (size_t k = 0; k < s.entries.size(); ++k) {
      const FileBrowserEntry& e = s.entries[k];
      nlohmann::json j = {{"name", e.name}, {"label", e.label}, {"folder", e.folder}, {"frames", e.frames}};
      const bool drawn = fresh && k < s.entry_rects.size() && s.entry_rects[k][2] >= s.entry_rects[k][0];
      j["rect"] = drawn ? nlohmann::json(s.entry_rects[k]) : nlohmann::json(nullptr);
      entries.push_back(std::move(j));
    }
  }
  return {{"open", s.open},
          {"title", s.open ? s.request.name : std::string()},
          {"started", s.started},
          {"ended", s.ended},
          {"veil", false},
          {"folder", s.open ? s.folder : std::string()},
          {"name_field", s.open ? std::string(s.name_field) : std::string()},
          {"entries", std::move(entries)}};
}
