/*
 * Decides which track mode the metadata view uses and keeps its pin list within limits. Toggling a
 * pin and loading pins from JSON both go through PinAllowed, so they share the same length, count
 * and duplicate rules.
 */
#include "ui/panels/metadata_pins.h"

#include <algorithm>

#include <nlohmann/json.hpp>

MetadataMode MetadataModeFor(MetadataModeChoice& c, bool ab_mode, int ab_view) {
  if (!ab_mode) {
    // Turning compare off drops the pick, so it does not come back when compare is turned on
    // again.
    if (c.seen_view != -1) c.choice = c.seen_view = -1;
    return 0;
  }
  if (ab_view == c.seen_view) {
    if (c.choice >= 0 && c.choice <= 2) return c.choice;
  } else {
    c.seen_view = ab_view;
    c.choice = -1;
  }
  // Without a valid pick the view decides: 2 gives mode 1, 1 gives mode 2, anything else mode 0.
  return ab_view == 2 ? 1 : ab_view == 1 ? 2 : 0;
}

int Utf8CodePoints(const std::string& text) {
  int n = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

namespace {
bool PinAllowed(const MetadataPins& pins, const std::string& key) {
  return !key.empty() && Utf8CodePoints(key) <= kMetadataPinKeyMax && static_cast<int>(pins.size()) < kMetadataPinsMax &&
         std::find(pins.begin(), pins.end(), key) == pins.end();
}
}  // namespace

bool ToggleMetadataPin(MetadataPins& pins, const std::string& key) {
  // Looked up before PinAllowed, so a full list can still be unpinned.
  const auto it = std::find(pins.begin(), pins.end(), key);
  if (it != pins.end()) {
    pins.erase(it);
    return true;
  }
  if (!PinAllowed(pins, key)) return false;
  pins.push_back(key);
  return true;
}

MetadataPins MetadataPinsFromJson(const nlohmann::json& value) {
  MetadataPins pins;
  if (!value.is_array()) return pins;
  for (const auto& item : value) {
    if (static_cast<int>(pins.size()) >= kMetadataPinsMax) break;
    if (!item.is_string()) continue;
    const std::string key = item.get<std::string>();
    if (PinAllowed(pins, key)) pins.push_back(key);
  }
  return pins;
}
