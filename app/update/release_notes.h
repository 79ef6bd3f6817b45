// The release notes of the installed version, built into the program: the
// window "What's new" that opens by itself at the first start of a new
// version on an existing profile, and from Help > "What's New...".
#pragma once

#include <string>
#include <vector>

#include "app/update/update_words.h"

namespace InstalledNotes {

struct Notes {
  std::string version;
  std::vector<std::string> new_items, improved_items, fixed_items;
};

// "New", "Improved", "Fixed" sections, each item "- item", one empty line
// between sections; empty notes give the empty text.
std::string PlainText(const Notes& notes);
int ItemCount(const Notes& notes);

}  // namespace InstalledNotes

// This build's notes, made once and kept for the process.
const InstalledNotes::Notes& CurrentNotes();

struct ReleaseNotesFirstStart {
  bool config_existed = false;
  std::string saved_by_version;
  std::string build_version;
  std::string notes_version;
  int notes_items = 0;
  bool scripted = false;
  bool forced = false;  // VESTREL_SHOW_RELEASE_NOTES is "1"
};
bool ReleaseNotesOpenAtFirstStart(const ReleaseNotesFirstStart& facts);
// "[Notes] first start of BUILD (last run LAST): the release notes open".
std::string ReleaseNotesFirstStartLine(const std::string& build, const std::string& last);

struct ReleaseNotesWindowState {
  bool open = false;
  bool focus = false;
  bool opened_by_itself = false;
  bool placed = false;
};

struct ReleaseNotesOut {
  bool drawn = false;
  UpdateRect window, close;
  std::string title;
  int sections = 0;
  int lines = 0;
};

extern ReleaseNotesWindowState g_release_notes_window;
extern ReleaseNotesOut g_release_notes_last;
extern bool g_release_notes_scripted;
extern int g_release_notes_auto_opens;
extern int g_release_notes_opened_frame;
// The Help menu's "What's New..." item as last drawn, and its frame.
extern UpdateRect g_release_notes_item_rect;
extern int g_release_notes_item_frame;

// Opens the window from the menu: focused, not by itself.
void OpenReleaseNotesFromMenu();

ReleaseNotesOut DrawReleaseNotesWindow(ReleaseNotesWindowState& state, const InstalledNotes::Notes& notes,
                                       const std::string& version_label, float scale);
// The per-frame step: the first-start rule once, then the window.
void DrawReleaseNotes();
