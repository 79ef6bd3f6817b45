// The configuration colour space each track is taken to be in while OCIO is
// in use: the cached answer, its note, the user's choices and the status and
// reply texts built from it. UI thread only.
#pragma once

#include "color/row_cdl.h"
#include "color/space_names.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <string>

// What this needs of the playlist, the clip media store and the session.
struct ShownSpaceEnv {
  struct Row {
    std::string path;
    bool user_set = false;
    ColorSpaceNames::ColorSpaceNameTag tag;
    CdlLogic::RowCdl cdl;
  };
  std::function<std::optional<Row>()> current_row;
  std::function<void(bool clear_tag)> mark_row_chosen_by_user;  // the current row
  std::function<void(const ColorSpaceNames::ColorSpaceNameTag&)> set_row_tag;
  std::function<std::optional<std::map<std::string, std::string>>(const std::string& path)> media_meta;
  std::function<uint64_t()> media_store_changes;
  // The pilot's tag for a track while this seat follows a pilot on the same config.
  std::function<const ColorSpaceNames::ColorSpaceNameTag*(int track)> pilot_tag;
  std::function<void()> save_session_config;
};
extern ShownSpaceEnv g_shown_space_env;

const ColorSpaceNames::SpaceNameAnswer& ShownSpaceName(int track);
ColorSpaceNames::SpaceNameAnswer ShownSpaceNameAsDrawn(int track);
const std::string& ShownSpaceNote(int track);
void PutShownSpaceNameStatus(nlohmann::json& color);
void PickConfigSpaceForTrack(int track, int index, bool save);
// A built-in input space was chosen for the track: track B's choice touches
// only track B's state.
void MarkInputSpaceChosen(int track);

namespace ColorSpaceNames {
std::string SetColorSpaceOkReply(const std::string& name, int index);
}

// The configuration's input-space list of a track: what the combo shows.
struct ConfigInputSpaceComboModel {
  std::string preview;  // the shown name, or "(none)"
  std::vector<std::string> names;
  int selected = -1;
  std::string note;
};
ConfigInputSpaceComboModel BuildConfigInputSpaceCombo(int track);
// Draws the combo; a choice other than the shown name is picked and saved.
bool DrawConfigInputSpaceCombo(int track);
