// The Window menu's dock share: a check item per panel, new panel copies,
// the open copies, the terminal, A/B mode and the Layouts submenu (save,
// load, the saved layouts, set as default, factory reset). Called by the
// main menu bar while its Window menu is open. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct WindowMenuServices {
  std::function<bool()> ab_mode;               // A/B compare is on
  std::function<void(bool)> set_ab_mode;
  std::function<bool()> has_version_b;         // track B holds a clip
  std::function<void()> choose_version_b;      // starts choosing one; may be empty
  std::function<void()> reset_layout;          // the factory reset
  std::function<std::string()> profile_dir;    // where "layouts" and "imgui.ini" live
  std::function<std::string()> layout_to_save; // the layout text a layout file gets
  std::function<std::string()> program_dir;    // the terminal opens there
};

// One check item per registered panel (open or closed).
void DrawWindowMenuPanelItems();
// The lower half of the Window menu.
void DrawWindowMenuCopiesAndLayouts(const WindowMenuServices& services);

// Layout files: the names the Layouts submenu lists (entries of `folder` of
// at least 5 characters ending in ".ini", any letter case, in byte order,
// without the extension).
std::vector<std::string> SavedLayoutNames(const std::string& folder);
// The path a saved layout is written to: ".ini" appended unless present.
std::string LayoutFilePath(std::string path);
// Writes `text` to `path`; the notice to show (empty when none): where it
// went when outside `layouts_folder`, or that it could not be written.
std::string SaveLayoutFile(const std::string& path, const std::string& text, const std::string& layouts_folder);
// Reads a layout file, upgrades it and makes it the pending layout of the
// next frame. False for an empty or unreadable file.
bool LoadLayoutFile(const std::string& path);
