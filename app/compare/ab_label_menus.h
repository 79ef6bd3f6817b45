// What the A and B labels' menus list (the other versions of the shot on
// screen, for track A or for track B), the "Other Version" list of the
// essential "Compare" menu, the labels' click menus, and the essential
// "Compare" menu itself. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compare/versions/essential_facts.h"

struct PlayerContext;

struct AbLabelMenuEntry {
  std::string label;
  std::string version_id;
  std::string media_path;          // A's menu only
  std::int32_t version_index = -1;  // A's menu only
  std::int32_t row = -1;
  bool on_a = false;
  // 0 the version on A, 1 another version to show on A, 3 a row to put on B,
  // 4 a version to ask the pipeline for, for B.
  int kind = 0;
};

struct OtherVersionForB {
  std::string label;
  std::string version_id;
  std::int32_t row = -1;
  int for_track = 1;
};

// `row_of(i)`: the playlist row that shows version i of the facts, or -1.
using VersionRowOf = std::function<std::int32_t(std::int32_t index)>;

// Track 1 is B; any other track is A. `v` is the version on A.
std::vector<AbLabelMenuEntry> AbLabelVersionMenu(const EssentialMatrixFacts& facts, int track, std::int32_t v,
                                                 const VersionRowOf& row_of);
std::vector<OtherVersionForB> OtherVersionsForB(const EssentialMatrixFacts& facts, std::int32_t v,
                                                const VersionRowOf& row_of);

// The kept menu of a track's label, rebuilt when the facts moved on.
const std::vector<AbLabelMenuEntry>& AbLabelMenuOf(int track);

// What a picked entry does, bound by the frame loop.
struct AbLabelMenuActions {
  std::function<void(std::int32_t row)> show_row_on_a;  // B stays pinned for the switch
  std::function<void(const std::string& path)> show_path_on_a;
  std::function<void(std::int32_t row, const std::string& reason)> put_row_on_b;
  std::function<bool(const std::string& version_id, int track)> request_version;
};
void InstallAbLabelMenuActions(AbLabelMenuActions actions);
void ActOnAbLabelEntry(const AbLabelMenuEntry& entry, int track);

// Inside the viewer, after the labels are drawn: a click on a label opens its
// menu.
void DrawAbLabelVersionMenus();

// The essential "Compare" menu's items, inside its open popup.
void DrawEssentialCompareMenu(PlayerContext& ctx);

// {"A": [...], "B": [...]} of the kept menus, and the menus as last drawn.
void AbLabelMenusStatusInto(nlohmann::json& viewport);
// The essential "Compare" menu's items as last drawn.
nlohmann::json EssentialCompareMenuJson();

// The labels' rectangles of the last frame take clicks before the picture.
void AddAbLabelOverlayControls(float scale);

// The player's actions: rows load through `load_row`, B's rows and choosers
// through the panels' context.
void InstallPlayerAbLabelMenuActions(std::function<void(std::int32_t row)> load_row);
std::function<void()> ContextChooseBFolder();
