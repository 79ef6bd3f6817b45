// The records of the compression cache (entries, their copies and the source
// files seen under them), source fingerprints and the UTC date texts of the
// cache's reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// A source file's identity: its size and an FNV-1a 64 digest of the size and
// of sampled content, so that identifying a large file costs a bounded read.
// A `hash` of 0 means "no fingerprint".
struct CompressionCacheFingerprint {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;

  // size and hash, each as 16 lowercase hex digits, joined by "-".
  std::string ToHex() const;
  static bool FromHex(const std::string& text, CompressionCacheFingerprint& out);
  bool operator==(const CompressionCacheFingerprint&) const = default;
};

// The name manifests give the fingerprint scheme above.
inline constexpr const char* kCompressionCacheFingerprintScheme = "fp1:size+fnv1a64(4KiB header,16x4KiB spread)";

std::uint64_t CompressionCacheFnv1a64(const void* data, std::size_t size, std::uint64_t state);
inline constexpr std::uint64_t kFnv64OffsetBasis = 0xcbf29ce484222325ull;

bool ComputeCompressionCacheFingerprint(const std::string& path, CompressionCacheFingerprint& out,
                                        std::string* error = nullptr);

// FNV-1a 64 over every byte of the file. The sampled fingerprint only finds
// candidates; a copy is reused only when this digest of the whole source
// matches the one recorded when the copy was committed, so two versions of a
// frame that differ outside the samples never share a copy.
bool ComputeCompressionCacheContentHash(const std::string& path, std::uint64_t& out, std::string* error = nullptr);

// The compression format of a copy.
struct CompressionCacheFormat {
  std::string codec = "kevo";
  std::int32_t quality = 97;
  std::string encoder;

  // codec + "-q" + quality + "@" + encoder
  std::string Key() const;
  // "kvfx" for the kevo codec, "exr" for any other.
  std::string CopyExtension() const;
};

namespace CompressionCacheDetail {

struct CopyRecord {
  std::uint64_t source_size = 0;
  std::string file;  // bare name inside the entry's "frames" folder
  std::uint64_t bytes = 0;
  // Whole-file digest of the source at commit, 16 lowercase hex digits; empty
  // for a copy recorded without one (never reused, see above).
  std::string content_hash;
};

struct SeenFrame {
  std::string file;
  std::string fp;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // nanoseconds of the file clock
};

struct SeenPath {
  std::string dir;
  std::string pattern;
  std::int64_t first_seen = 0;
  std::int64_t last_seen = 0;
  std::map<int, SeenFrame> frames;
};

struct CacheEntry {
  std::string id;
  CompressionCacheFormat format;
  std::int64_t created = 0;
  std::int64_t last_read = 0;
  bool pinned = false;
  std::map<std::string, CopyRecord> copies;
  std::vector<SeenPath> paths;

  std::uint64_t Bytes() const;
  // The fp of every seen frame, each once (the copies' keys are not part of it).
  std::set<std::string> ReferencedFingerprints() const;
};

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// Nanoseconds between the Unix epoch and the file clock's epoch (2174-01-01).
inline constexpr std::int64_t kFileClockEpochOffsetNs = 6437664000000000000ll;

// "YYYY-MM-DD", optionally followed by "T" or " " and "hh:mm", ":ss" and "Z".
bool ParseUtcDate(const std::string& text, SystemTime& out);
// "YYYY-MM-DDThh:mm:ssZ" of Unix seconds (dates before 1970 included).
std::string FormatUtc(std::int64_t unix_seconds);

// File-clock nanoseconds of a file's last write time as the file system gives it.
std::int64_t FileTimeNs(const std::filesystem::file_time_type& t);
SystemTime FileTimeToSystem(std::int64_t file_ns);
std::int64_t SystemToFileTime(SystemTime t);

// 16 lowercase hex digits.
bool IsEntryId(const std::string& s);

}  // namespace CompressionCacheDetail
