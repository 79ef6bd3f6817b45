// The Preferences search: folding, synonyms, the fixed index of the rows each
// page holds, and two help texts that name the user's shortcuts. The keymap
// window searches with the same folding and matching rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/prefs_values.h"

struct SearchSynonym {
  std::vector<std::string> keys;
  std::vector<std::string> synonyms;
};
const std::vector<SearchSynonym>& SearchSynonymTable();

struct PrefsIndexEntry {
  PrefsPage page;
  const char* label;
  const char* platform;  // null: every platform
};
const std::vector<PrefsIndexEntry>& PrefsSearchIndexAll();

std::string PrefsTrim(std::string_view text);
// Trimmed, then ASCII letters lower-cased byte by byte.
std::string SearchFolded(std::string_view text);
// The folded query followed by the synonyms of every entry one of whose keys
// equals it; empty for an empty query.
std::vector<std::string> SearchTerms(std::string_view query);
bool SearchTextMatches(std::string_view text, std::string_view query);
// The label as shown: the part before "##" without trailing blanks; the
// whole label when that part is blank or there is no "##".
std::string PrefsVisibleLabel(std::string_view label);
// The pages to list for a query, in page order; every page for a blank one.
std::vector<PrefsPage> PrefsPagesMatching(std::string_view query, std::string_view platform);

std::string DoubleClickFullscreenHelp(const std::string& fullscreen_keys);
std::string AutoHidePanelsHint(const PrefsModel& model);
