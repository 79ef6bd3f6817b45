// The "Relink missing media" window: the missing shots of the playlist and
// the kept notes whose media is missing, the two searches and their outcome.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "playlist/relink.h"
#include "review/review_notes.h"

struct RelinkMediaState {
  bool open = false;
  bool prefilled = false;
  std::array<char, 1024> from_input{};
  std::array<char, 1024> to_input{};
};

struct RelinkMediaUi {
  RelinkMediaState state;
  int32_t seen_missing_media_epoch = 0;
  std::shared_ptr<RelinkJob> job;
  std::string status;
};
extern RelinkMediaUi g_relink_ui;

struct RelinkMissingShot {
  std::string name;
  std::string path;
  MediaNotesTally tally;
  bool not_in_playlist = false;
};

struct RelinkMediaModel {
  float ui_scale = 1.0f;
  std::vector<RelinkMissingShot> shots;
  bool windows_paths = false;
  bool searching = false;
  bool can_choose_folder = false;  // a folder chooser is installed
  std::string status;
};

struct RelinkMediaOut {
  bool visible = false;
  bool choose_folder = false;
  bool replace = false;
  std::string replace_from;
  std::string replace_with;
};

// The folder the paths share, or empty (nothing, the root alone, a bare drive).
std::string CommonPathFolder(const std::vector<std::string>& paths, bool windows_paths);
// "2 of 3 shots relinked." or the words of nothing found.
std::string RelinkOutcomeText(size_t changed, int32_t missing_count);
// "1 shot of this playlist was not found ..." / "Every shot of this playlist is found."
std::string RelinkIntroText(size_t shots);
std::vector<RelinkMissingShot> RelinkMissingShots();
// Opens the window from a menu.
void OpenRelinkWindow();

// A native folder chooser: asks with a title and hands the chosen folder (empty
// when cancelled) to the callback on the UI thread. The dialog layer installs it.
using RelinkFolderChooser = std::function<void(const std::string& title, std::function<void(const std::string&)>)>;
void SetRelinkFolderChooser(RelinkFolderChooser chooser);

RelinkMediaOut DrawRelinkMediaWindow(const RelinkMediaModel& model, RelinkMediaState& state);
// Once per frame: opens after a load left shots missing, applies a finished
// search (reloading the row on screen through `load_row`), draws the window.
void DrawRelinkMissingMedia(const std::function<void(int32_t row)>& load_row);
