// The search rule the Preferences window and the keymap window share: a
// query is folded (trimmed, ASCII lower-cased), expanded through a table of
// synonyms, and a text matches when any term occurs in its folded form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SearchSynonym {
  std::vector<std::string> keys;
  std::vector<std::string> synonyms;
};
const std::vector<SearchSynonym>& SearchSynonymTable();

std::string PrefsTrim(std::string_view text);
// Trimmed, then ASCII letters lower-cased byte by byte.
std::string SearchFolded(std::string_view text);
// The folded query followed by the synonyms of every entry one of whose keys
// equals it; empty for an empty query.
std::vector<std::string> SearchTerms(std::string_view query);
// True when any term occurs in the folded text; false for no terms.
bool SearchMatchesTerms(std::string_view text, const std::vector<std::string>& terms);
bool SearchTextMatches(std::string_view text, std::string_view query);
