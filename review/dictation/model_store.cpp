/*
 * Supplies the table of model files and the checks and texts built on it. Catalogue makes the
 * table once, from BuiltIn or, with the test variable set, from those rows overlaid by
 * CatalogueWith, and hands out a reference that stays valid until the process ends. Entry looks
 * rows up there. KeepDownloaded judges a fetched file by size and SameSha256, DownloadPromptFor
 * words the question with SizeText and UrlHost, and ModelsFolderFrom picks the folder from values
 * its caller passes in.
 */
#include "review/dictation/model_store.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/core/log.h"

namespace ModelStore {

const char kPublicModelSite[] = "https://huggingface.co";

namespace {

std::vector<ModelEntry> BuiltIn() {
  // The revisions and digests are filled from the model repository; until
  // then readiness refuses to fetch an unchecked file.
  return {
      {kLargeModel, "large-v3-turbo q5_0", "ggml-large-v3-turbo-q5_0.bin", "ggerganov/whisper.cpp", "", 574041195, ""},
      {kSmallModel, "small q5_1", "ggml-small-q5_1.bin", "ggerganov/whisper.cpp", "", 190085487, ""},
      {kVadModel, "Silero VAD v6.2.0", "ggml-silero-v6.2.0.bin", "ggml-org/whisper-vad", "", 885098, ""},
  };
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char LowerHex(char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c; }

// Null and relative values give an empty string, so ModelsFolderFrom moves on to its next choice.
// "/data//" becomes "/data"; the size test keeps a lone "/".
std::string TrimmedRoot(const char* value) {
  if (!value || value[0] != '/') return {};
  std::string v(value);
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  return v;
}

}  // namespace

std::vector<ModelEntry> CatalogueWith(std::vector<ModelEntry> base, const std::string& json_text) {
  // With exceptions off, bad JSON yields a discarded value, which is not an array, so `base` comes
  // back unchanged.
  const nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
  if (!doc.is_array()) return base;
  for (const auto& row : doc) {
    if (!row.is_object() || !row.contains("id") || !row["id"].is_number_integer()) continue;
    // Read at 64 bits so that 4294967296 is not cut down to id 0. Ids absent from `base` match
    // nothing: rows are changed, not added.
    const auto id = row["id"].get<std::int64_t>();
    for (auto& e : base) {
      if (e.id != id) continue;
      const auto text = [&row](const char* key, std::string& into) {
        // A missing or wrongly typed field keeps its old value.
        if (row.contains(key) && row[key].is_string()) into = row[key].get<std::string>();
      };
      text("file", e.file);
      text("sha256", e.sha256);
      text("repository", e.repository);
      text("revision", e.revision);
      if (row.contains("size") && row["size"].is_number_unsigned()) e.size = row["size"].get<std::uint64_t>();
    }
  }
  return base;
}

// Never destroyed: a dictation worker may still read it while the process
// ends (the exit handlers ran it down under a model check once).
const std::vector<ModelEntry>& Catalogue() {
  static const std::vector<ModelEntry>* rows = new std::vector<ModelEntry>([] {
    std::vector<ModelEntry> r = BuiltIn();
    const char* test = std::getenv("VP_TEST_DICTATION_CATALOGUE");
    if (test && *test) {
      std::ifstream in(test, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      // An unreadable file is logged and leaves text that is no JSON array, so the built-in rows
      // remain.
      if (!in) LogMsg(std::string("[Dictation] the test catalogue cannot be read: ") + test);
      r = CatalogueWith(std::move(r), ss.str());
    }
    return r;
  }());
  return *rows;
}

const ModelEntry& Entry(ModelId id) {
  const auto& rows = Catalogue();
  for (const auto& e : rows)
    if (e.id == id) return e;
  return rows.front();
}

std::string UrlHost(const std::string& url) {
  const auto p = url.find("://");
  if (p == std::string::npos) return {};
  const auto start = p + 3;
  const auto slash = url.find('/', start);
  return url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
}

// Works in tenths of a decimal megabyte after adding half a tenth: 885098 becomes 935098, t is 9,
// and the text is "0.9 MB". From 9950000 bytes on, tenths are dropped: 574041195 gives t 5740 and
// "574 MB". Below 150000, zero included, the answer is "0.1 MB".
std::string SizeText(std::uint64_t bytes) {
  const std::uint64_t b = bytes + 50000;
  const std::uint64_t t = b / 100000;
  if (b > 9999999) return std::to_string((t + 5) / 10) + " MB";
  if (b > 199999) return std::to_string(t / 10) + "." + std::to_string(t % 10) + " MB";
  return "0.1 MB";
}

std::string DownloadPromptFor(const std::vector<const ModelEntry*>& rows, const std::string& url) {
  std::string labels;
  std::uint64_t total = 0;
  for (const ModelEntry* e : rows) {
    if (!e) continue;
    if (!labels.empty()) labels += " and ";
    labels += e->label;
    total += e->size;
  }
  if (labels.empty()) return {};
  return "Dictation needs its speech models: " + labels + " (" + SizeText(total) + ") from " + UrlHost(url) +
         ". They are downloaded once and kept on this computer. Dictation runs 100 % locally: the audio is never "
         "saved and nothing else leaves this machine.";
}

bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!IsHexDigit(c)) return false;
  return true;
}

bool SameSha256(const std::string& a, const std::string& b) {
  // Format comes first: two equal strings that are not digests must not count as a match.
  if (!IsSha256Hex(a) || !IsSha256Hex(b)) return false;
  for (std::size_t i = 0; i < 64; ++i)
    if (LowerHex(a[i]) != LowerHex(b[i])) return false;
  return true;
}

bool KeepDownloaded(const ModelEntry& row, std::uint64_t bytes, const std::string& digest) {
  return bytes == row.size && SameSha256(digest, row.sha256);
}

std::string ModelsFolderFrom(const char* xdg_data_home, const char* home) {
  std::string root = TrimmedRoot(xdg_data_home);
  if (!root.empty()) return root + "/vestrel-review/models";
  root = TrimmedRoot(home);
  if (!root.empty()) return root + "/.local/share/vestrel-review/models";
  return {};
}

}  // namespace ModelStore
