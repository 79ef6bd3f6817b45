// What the user reads of the playlist RAM fit: the banner's sentences and
// question, the tier and byte labels, and each row's RAM facts with the
// frames of it resident in RAM.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace MemoryBudget {

struct FixedItemsOffer {
  std::int32_t tier_index = -1;  // -1: no proposal
  std::int32_t items = 0;
};

struct RamFitBannerText {
  bool show = false;
  bool offer = false;
  bool short_ = false;  // the clip on screen does not fit whole
  std::string line;
  std::string question;
};

// Pure: the banner for an offer, the on-screen words, the on-screen tier, the
// free RAM (0 unknown) and the RAM limit in GB (0 or less: none to mention).
RamFitBannerText RamFitBannerFor(const FixedItemsOffer& offer, std::int32_t words, std::int32_t tier_index,
                                 std::uint64_t free_bytes, std::int32_t limit_gb);

}  // namespace MemoryBudget

// "1/1" ... "1/8" for 0..3, "?" otherwise.
std::string RamFitTierLabel(std::int32_t index);
// "%.0f MB" below 2^30 bytes, else "%.2f GB" (binary units); the short form "%.1f GB".
std::string RamFitBytesLabel(std::uint64_t bytes);
std::string RamFitBytesLabelShort(std::uint64_t bytes);

struct RamFitRow {
  bool found = false;
  bool smart = false;
  bool streamed = false;
  bool measured = false;
  std::int32_t tier = 0;
  std::uint64_t bytes = 0;
  std::int32_t resident = 0;
};

// Frames of each row resident in RAM (by row path), and of track B's clip,
// refreshed every 30 frames.
extern std::mutex g_ram_fit_resident_mut;
extern std::map<std::string, int> g_ram_fit_resident;
extern std::atomic<std::int32_t> g_ram_fit_track_b_resident;

// The fit's facts of one playlist row, found by its path as stored.
RamFitRow RamFitRowFor(const std::string& row_path);
