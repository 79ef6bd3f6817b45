/*
 * Turns a typed query into a list of terms and tests texts against that list by plain substring
 * search. SearchTerms and SearchMatchesTerms split the work, so a caller with many texts can
 * expand the query a single time; SearchTextMatches does both for one text. Query and text go
 * through SearchFolded but the table does not, so its entries have to be in lower case already.
 */
#include "app/core/search_text.h"

const std::vector<SearchSynonym>& SearchSynonymTable() {
  // Keys are compared whole with the folded query, while synonyms are looked for as substrings, so
  // a synonym needs wording that occurs in the texts searched.
  static const std::vector<SearchSynonym> table = {
      {{"fps", "framerate", "frame rate", "frames per second"}, {"frame rate"}},
      {{"lut", "ocio", "aces", "srgb", "rec709", "rec.709", "color space", "colour space", "colorspace"},
       {"scene-linear", "everything else", "lut", "input space", "display space"}},
      {{"hdr", "sdr"}, {"scene-linear", "everything else", "display space"}},
      {{"exr", "aov"}, {"cache precision", "32-bit", "alpha"}},
      {{"prores", "h264", "h.264", "hevc", "codec", "gpu decode"}, {"hardware decode"}},
      {{"ab", "a/b", "a-b", "wipe", "compare"}, {"a/b", "wipe"}},
      {{"scrub", "scrubbing"}, {"scrub", "preload", "vram ring", "look-ahead"}},
      {{"in/out", "inout", "in-out", "in point", "out point"}, {"in point", "out point", "in/out"}},
      {{"playhead", "resume"}, {"resume playback"}},
      {{"proxy", "resolution", "res", "half res", "low res"},
       {"proxy resolution", "when decoding is too slow", "full quality"}},
      {{"cache", "ram", "memory"}, {"ram", "cache", "disk"}},
      {{"notifications", "notification", "alerts", "alert", "popups", "popup", "banner", "toast"},
       {"notifications", "updates"}},
      {{"tearing", "vsync", "v-sync"}, {"vsync"}},
      {{"timecode", "tc", "drop frame", "dropframe"}, {"timecode", "drop-frame"}},
      {{"burn-in", "burnin", "overlay", "slate"}, {"info bar", "watermark"}},
  };
  return table;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string PrefsTrim(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && IsBlank(text[a])) ++a;
  while (b > a && IsBlank(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

std::string SearchFolded(std::string_view text) {
  std::string s = PrefsTrim(text);
  // Bytes outside A to Z stay as they are, so UTF-8 sequences are not damaged, and accented
  // letters still differ by case.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<std::string> SearchTerms(std::string_view query) {
  const std::string q = SearchFolded(query);
  std::vector<std::string> terms;
  // Without this an empty term would be pushed, and an empty string is found in every text.
  if (q.empty()) return terms;
  terms.push_back(q);
  for (const SearchSynonym& entry : SearchSynonymTable())
    for (const std::string& key : entry.keys)
      if (key == q) {
        // "RAM " folds to "ram" and yields "ram", "ram", "cache", "disk"; the repeat costs only a
        // second search.
        terms.insert(terms.end(), entry.synonyms.begin(), entry.synonyms.end());
        break;
      }
  return terms;
}

bool SearchMatchesTerms(std::string_view text, const std::vector<std::string>& terms) {
  if (terms.empty()) return false;
  const std::string t = SearchFolded(text);
  for (const std::string& term : terms)
    if (t.find(term) != std::string::npos) return true;
  return false;
}

bool SearchTextMatches(std::string_view text, std::string_view query) { return SearchMatchesTerms(text, SearchTerms(query)); }
