// The Preferences search: folding, synonyms, the fixed index of the rows each
// page holds, and two help texts that name the user's shortcuts. The keymap
// window searches with the same folding and matching rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/search_text.h"
#include "app/prefs/prefs_values.h"


struct PrefsIndexEntry {
  PrefsPage page;
  const char* label;
  const char* platform;  // null: every platform
};
const std::vector<PrefsIndexEntry>& PrefsSearchIndexAll();

// The label as shown: the part before "##" without trailing blanks; the
// whole label when that part is blank or there is no "##".
std::string PrefsVisibleLabel(std::string_view label);
// The pages to list for a query, in page order; every page for a blank one.
std::vector<PrefsPage> PrefsPagesMatching(std::string_view query, std::string_view platform);

std::string DoubleClickFullscreenHelp(const std::string& fullscreen_keys);
std::string AutoHidePanelsHint(const PrefsModel& model);
