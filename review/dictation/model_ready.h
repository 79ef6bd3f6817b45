// Each model file is proven (size and SHA-256) before the engine loads it;
// missing or wrong ones go on the needed list for the download.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "review/dictation/model_store.h"

struct DictationNeeded {
  ModelStore::ModelId id = 0;
  std::string url;
  std::string path;
};

extern std::mutex g_dictation_needed_mut;
extern std::vector<DictationNeeded> g_dictation_needed;   // under g_dictation_needed_mut
extern std::uint64_t g_dictation_load_generation;         // under g_dictation_needed_mut

namespace DictationReady {

enum State : std::int32_t {
  kReady = 0,
  kMissing = 1,
  kWrongFile = 2,
  kUnreadable = 3,
  kNoRevision = 4,
  kBadMirror = 5,
  kNoFolder = 6,
};

struct Outcome {
  std::int32_t state = kNoFolder;
  std::string url;
  std::string path;
  bool present = false;
};

// "https://host[:port]" of a usable mirror, the public site for an empty
// one; empty when the mirror breaks the rule.
std::string MirrorBase(const std::string& mirror);
bool IsRevision(const std::string& text);

// The whole check with its outcome; DictationModelReady is its public face.
Outcome CheckModel(const ModelStore::ModelEntry& row, const std::string& folder, std::string& error,
                   const std::atomic<bool>& stop, const std::string& mirror, std::vector<DictationNeeded>* needed);

// SHA-256 of a file, 1 MiB at a time; empty when it cannot be read or `stop`
// is seen set between two reads.
std::string FileSha256(const std::string& path, const std::atomic<bool>* stop);

// Files hashed by the readiness check since the start (for tests).
std::uint64_t HashesDone();

}  // namespace DictationReady

std::string DictationModelReady(const ModelStore::ModelEntry& row, const std::string& folder, std::string& error,
                                const std::atomic<bool>& stop, const std::string& mirror,
                                std::vector<DictationNeeded>* needed);

std::vector<DictationNeeded> DictationNeededNow();
std::string DictationDownloadQuestion(const std::vector<DictationNeeded>& needed);
