/*
 * Draws the dock's part of the Window menu and handles layout files. Menu clicks act through the
 * WindowMenuServices callbacks, the dock panel functions and g_view_copies; the callbacks are
 * checked before they are called, so an entry whose service is not set still draws but does
 * nothing. Loading a layout does not change the screen directly: LoadLayoutFile upgrades the text
 * and puts it in the pending slot, which UpdateDockedLayoutKeeper empties at its next call.
 */
#include "ui/dock/window_menu.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/desktop_open.h"
#include "app/core/native_dialog.h"
#include "ui/dock/dock_host.h"
#include "ui/dock/saved_views.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/notifications.h"
#include "ui/shell/view_copies.h"
#include "ui/shell/view_copy_windows.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values, so bytes above 127 in UTF-8 names must go through
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWithIni(const std::string& name) { return name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".ini"; }

// Gives the part before the last separator, with backslashes turned into slashes: "D:\shots\a.ini"
// becomes "D:/shots". A bare file name gives an empty string.
std::string FolderOf(const std::string& path) {
  std::string f = path;
  std::replace(f.begin(), f.end(), '\\', '/');
  const size_t slash = f.find_last_of('/');
  f = slash == std::string::npos ? std::string() : f.substr(0, slash);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

std::string Trimmed(std::string f) {
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

const std::vector<NativeDialogFilter> kLayoutFilters = {{"ImGui Layout Files (.ini)", "*.ini"}};

// Returns an empty string when there is no profile folder, and creates "layouts" on the way. It
// runs on each frame the submenu is open; creating a folder that already exists changes nothing.
std::string LayoutsFolder(const WindowMenuServices& sv) {
  if (!sv.profile_dir) return {};
  const std::string dir = sv.profile_dir();
  if (dir.empty()) return {};
  const std::string folder = dir + "/layouts";
  std::error_code ec;
  fs::create_directories(folder, ec);  // a folder that cannot be made lists no layout
  return folder;
}

// Gives imgui.ini the file's contents but default_layout.txt only its path, then makes the layout
// pending. Does nothing without a profile folder.
void SetAsDefault(const WindowMenuServices& sv, const std::string& file) {
  const std::string dir = sv.profile_dir ? sv.profile_dir() : std::string();
  if (dir.empty()) return;
  std::string ignored;
  CopyFileAtomic(file, dir + "/imgui.ini", &ignored);
  WriteFileAtomic(dir + "/default_layout.txt", file, &ignored);
  LoadLayoutFile(file);
  ShowMediaNotice(
      "The selected layout is applied now. It opens at startup whenever no layout is saved; the layout you arrange "
      "from now on is kept from one start to the next.");
}

void LayoutsMenu(const WindowMenuServices& sv) {
  const std::string folder = LayoutsFolder(sv);
  if (ImGui::MenuItem("Save Current Layout...")) {
    NativeDialogRequest req;
    req.name = "Save Layout";
    req.kind = NativeDialogKind::Save;
    req.filters = kLayoutFilters;
    // The text is taken at the click and copied into the callback, so the file gets the layout as
    // it was then, not as it is when the dialog returns a path.
    const std::string text = sv.layout_to_save ? sv.layout_to_save() : std::string();
    StartNativeDialog(req, [text, folder](std::vector<std::string> paths) {
      if (paths.empty() || paths.front().empty()) return;
      const std::string notice = SaveLayoutFile(LayoutFilePath(paths.front()), text, folder);
      if (!notice.empty()) ShowMediaNotice(notice);
    });
  }
  if (ImGui::MenuItem("Load Layout from File...")) {
    NativeDialogRequest req;
    req.name = "Load Layout";
    req.kind = NativeDialogKind::Open;
    req.filters = kLayoutFilters;
    StartNativeDialog(req, [](std::vector<std::string> paths) {
      if (paths.empty() || paths.front().empty()) return;
      if (!LoadLayoutFile(paths.front())) ShowMediaNotice("No layout could be read from " + paths.front());
    });
  }
  ImGui::Separator();
  const std::vector<std::string> names = folder.empty() ? std::vector<std::string>() : SavedLayoutNames(folder);
  if (names.empty()) {
    ImGui::MenuItem("(No saved layouts)", nullptr, false, false);
    // Shows the folder that was searched; both of these entries are disabled and serve as plain
    // text.
    ImGui::MenuItem(("Looked for in " + folder).c_str(), nullptr, false, false);
  }
  for (const std::string& name : names) {
    if (!ImGui::BeginMenu(name.c_str())) continue;
    // The file's own name: the listed name lost its extension's letter case.
    std::string file;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string n = e.path().filename().string();
      // Matches the listed name plus a four-character extension: "Review" finds "Review.INI"
      // because 10 = 6 + 4. If several files differ only in the extension's case, the last one
      // visited is used.
      if (n.size() == name.size() + 4 && n.compare(0, name.size(), name) == 0 && EndsWithIni(n)) file = e.path().string();
    }
    if (ImGui::MenuItem("Load Layout") && !file.empty()) LoadLayoutFile(file);
    if (ImGui::MenuItem("Set as Default") && !file.empty()) SetAsDefault(sv, file);
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Reset Layout (Factory Default)") && sv.reset_layout) sv.reset_layout();
}

}  // namespace

// The error code overload makes a missing folder give an empty list instead of an exception. The
// length check leaves out a file called just ".ini", whose listed name would be empty.
std::vector<std::string> SavedLayoutNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() >= 5 && EndsWithIni(n)) names.push_back(n.substr(0, n.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Removes line ends left at the end of the path first, since they would hide an existing
// extension. "shot" becomes "shot.ini", while "shot.INI" stays as it is.
std::string LayoutFilePath(std::string path) {
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (!EndsWithIni(path)) path += ".ini";
  return path;
}

std::string SaveLayoutFile(const std::string& path, const std::string& text, const std::string& layouts_folder) {
  std::string error;
  if (!WriteFileAtomic(path, text, &error)) return "The layout could not be saved to " + path;
  // The folders are compared as lower-case text without trailing slashes. A file saved elsewhere
  // gets a notice because the Layouts submenu would not list it.
  if (Lower(FolderOf(path)) != Lower(Trimmed(layouts_folder)))
    return "Layout saved to " + path +
           ". Window > Layouts lists its own folder only: open this one with Load Layout from File...";
  return {};
}

// Returns true once the text is queued, not once it is applied. A second load before the next
// frame replaces the first.
bool LoadLayoutFile(const std::string& path) {
  std::string text, error;
  if (!ReadWholeFile(path, &text, &error) || text.empty()) return false;
  saved_layout::PendingLayoutSlot() = saved_layout::UpgradeLayoutText(std::move(text));
  return true;
}

void DrawWindowMenuPanelItems() {
  for (const DockPanelFacts& f : DockPanelsNow()) {
    bool open = f.open;
    // MenuItem flips the local copy only on a click, so the panel is told its new state at that
    // moment and not on each frame.
    if (ImGui::MenuItem(f.title.c_str(), nullptr, &open)) SetDockPanelOpen(f.id, open);
  }
}

void DrawWindowMenuCopiesAndLayouts(const WindowMenuServices& sv) {
  ImGui::Separator();
  if (ImGui::BeginMenu("New Window")) {
    for (int i = 0; i < kDockViewCount; ++i) {
      const DockView view = static_cast<DockView>(i);
      const DockViewRow& row = DockViewRowOf(view);
      if (!row.copyable) continue;
      const int n = g_view_copies.CountOf(view);
      // ImGui shows the text before ### and takes the item's identity from what follows, so the
      // Timeline entry has a short label but keeps the identity of its row title.
      const std::string label =
          view == DockView::Timeline ? std::string("Timeline###") + row.title : std::string(row.title);
      const std::string open = n > 0 ? std::to_string(n) + " open" : std::string();
      // The entry is greyed out once the view has its maximum number of copies, so OpenViewCopy is
      // not called beyond it.
      if (ImGui::MenuItem(label.c_str(), open.empty() ? nullptr : open.c_str(), false, n < kMaxCopiesPerView))
        OpenViewCopy(view);
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Open Copies", !g_view_copies.copies().empty())) {
    // Holds values, not references, so its entries stay valid while Close changes the real list.
    std::vector<ViewCopy> closing;
    for (const ViewCopy& c : g_view_copies.copies()) {
      const std::string name = ViewCopyWindowName(c.view, c.number);
      std::string label = name;
      if (c.view == DockView::Timeline) label = "Timeline (Copy " + std::to_string(c.number) + ")###" + name;
      if (ImGui::BeginMenu(label.c_str())) {
        // The request carries the window's real name, not the shortened Timeline label shown in
        // the menu.
        if (ImGui::MenuItem("Bring to Front")) g_view_copy_focus_request = name;
        if (ImGui::MenuItem("Close")) closing.push_back(c);
        ImGui::EndMenu();
      }
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Close All Copies")) g_view_copies.CloseAll();
    // After the loop: closing inside it would change the list being drawn.
    for (const ViewCopy& c : closing) g_view_copies.Close(c.view, c.number);
    ImGui::EndMenu();
  }
  ImGui::Separator();
  // MenuItem comes first in the condition so that the entry is drawn even without a program folder
  // service.
  if (ImGui::MenuItem("Open Vestrel Review CLI in a Terminal") && sv.program_dir) OpenTerminalAt(sv.program_dir());
  if (ImGui::IsItemHovered())
    SetTooltipInHost("The system's terminal (CMD on Windows) in the program's folder.\nWindow > Console sends the "
                      "player's commands from inside it.");
  ImGui::Separator();
  bool ab = sv.ab_mode && sv.ab_mode();
  if (ImGui::MenuItem("A/B Mode", nullptr, &ab) && sv.set_ab_mode) {
    sv.set_ab_mode(ab);
    // Turning A/B mode on without a clip on track B goes straight to choosing one; turning it off
    // never does.
    if (ab && sv.has_version_b && !sv.has_version_b() && sv.choose_version_b) sv.choose_version_b();
  }
  ImGui::Separator();
  if (ImGui::BeginMenu("Layouts")) {
    LayoutsMenu(sv);
    ImGui::EndMenu();
  }
}
