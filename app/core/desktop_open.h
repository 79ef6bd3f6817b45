// Handing a folder to the desktop: its file manager, or a terminal opened
// there. The programs start detached, with the path as one argument (never
// through a shell), so no path can run a command.
#pragma once

#include <string>
#include <vector>

// The program and arguments for each: "xdg-open <folder>", and the Debian
// terminal alternative started in the folder.
std::vector<std::string> ExplorerCommandFor(const std::string& folder);
std::vector<std::string> TerminalCommand();
// The folder a terminal opens in for a media path: the path itself when it
// is a folder, else the text before its last "/".
std::string TerminalFolderFor(const std::string& path);

// Starts `argv` detached in `folder` (empty: the player's own). False, with
// the reason logged, when it could not start.
bool StartDetached(const std::vector<std::string>& argv, const std::string& folder);

bool OpenExplorerAt(const std::string& folder);
bool OpenTerminalAt(const std::string& path);
