// The fixed catalogue of dictation's three model files, their folder and the
// small texts shown about them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ModelStore {

using ModelId = std::int32_t;
constexpr ModelId kLargeModel = 0;
constexpr ModelId kSmallModel = 1;
constexpr ModelId kVadModel = 2;

struct ModelEntry {
  ModelId id = 0;
  std::string label;
  std::string file;
  std::string repository;  // "owner/name" in the public model repository
  std::string revision;    // 40 lower-case hex digits; empty until pinned
  std::uint64_t size = 0;
  std::string sha256;      // 64 hex digits; empty until pinned
};

// The public model repository's address ("https://" and its host).
extern const char kPublicModelSite[];

// The three rows in id order; built once. VP_TEST_DICTATION_CATALOGUE names a
// JSON list of rows ("id", "file", "size", "sha256", "repository",
// "revision") that replace the built-in rows of their ids.
const std::vector<ModelEntry>& Catalogue();
// The row of an id; an unknown id gives the first row.
const ModelEntry& Entry(ModelId id);

// Rows from the JSON text of a test catalogue laid over `base` (pure).
std::vector<ModelEntry> CatalogueWith(std::vector<ModelEntry> base, const std::string& json_text);

std::string UrlHost(const std::string& url);
std::string SizeText(std::uint64_t bytes);
std::string DownloadPromptFor(const std::vector<const ModelEntry*>& rows, const std::string& url);
bool KeepDownloaded(const ModelEntry& row, std::uint64_t bytes, const std::string& digest);
bool IsSha256Hex(const std::string& text);
// Both pass IsSha256Hex and agree, letter case aside.
bool SameSha256(const std::string& a, const std::string& b);

// "<XDG_DATA_HOME>/vestrel-review/models", else
// "<HOME>/.local/share/vestrel-review/models", else empty. A value counts only
// when it begins with "/"; its trailing slashes go (never the first).
std::string ModelsFolderFrom(const char* xdg_data_home, const char* home);

}  // namespace ModelStore
