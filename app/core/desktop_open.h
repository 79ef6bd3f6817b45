// Handing something to the desktop: a web page, a mail link or a local HTML
// file to the browser, a folder to the file manager, a terminal opened in a
// folder. The programs start detached from an argument vector (never
// through a shell), each reaped by a "vp-reap" thread, so no call blocks and
// no text can run a command. Refusals are logged, never shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The program and arguments for each: "xdg-open <target>", and the Debian
// terminal alternative with "--working-directory=<folder>".
std::vector<std::string> ExplorerCommandFor(const std::string& folder);
std::vector<std::string> TerminalCommandFor(const std::string& folder);
// The folder opened for a path: the path itself when it names a folder,
// else the text before its last "/" ("/" for a file at the root, empty when
// there is none).
std::string TerminalFolderFor(const std::string& path);

// Whether the browser may be given the text: an http, https or mailto link
// (schemes in small letters), or an absolute path to an existing regular
// .html or .htm file.
bool BrowserTargetAccepted(const std::string& text);
// The log line of a refused browser text: secrets redacted, a query or
// fragment never written.
std::string BrowserRefusalLogLine(const std::string& text);
// Whether a folder may be given to a terminal: no control byte and none of
// " $ % & ; < > ^ ` |.
bool TerminalFolderSafe(const std::string& folder);

// Starts `argv` detached in `folder` (empty: the player's own). False, with
// the reason logged, when it could not start.
bool StartDetached(const std::vector<std::string>& argv, const std::string& folder);

// Each returns whether a program was started.
bool OpenURLInBrowser(const std::string& text);
bool OpenExplorerAt(const std::string& path);
bool OpenTerminalAt(const std::string& path);

namespace HelpLinks {

struct HelpPage {
  const char* resource;  // relative to the installed resources
  const char* web;       // the page on the product's web site
};

inline constexpr HelpPage kUserGuide{"docs/site/user_guide.html",
                                     "https://vestrel-review.example/docs/guide/contents.html"};
inline constexpr HelpPage kApiGuide{"docs/site/api_guide.html", "https://vestrel-review.example/docs/api-reference.html"};

// An existing regular file (links followed) whose status could be read.
bool IsFileOnDisk(const std::string& path);

// The installed page when `find` names it and `exists` holds for it, else
// the web page.
std::string ResolveHelpPage(const HelpPage& page, const std::function<std::string(const std::string&)>& find,
                            const std::function<bool(const std::string&)>& exists);

}  // namespace HelpLinks
