// The UI-thread side of version discovery: each frame it plans for the row
// on screen, starts and collects the background scans ("vp-version-scan")
// and files what they found into the matrix; and the "Versions" menu's
// list, which reads folder listings cached by the scanner, never the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/version_discovery.h"

struct VersionItem {
  std::string name;
  std::string path;
  bool current = false;
  bool available = false;
  std::string id;
};

extern VersionDiscovery::Scanner g_version_scanner;

// Once per frame on the UI thread; does nothing when `on` is false.
void DiscoverVersionsTick(bool on);
std::vector<VersionItem> GetAvailableVersionsForCurrentMedia();
// The playlist was cleared: scan everything again.
void ForgetVersionDiscovery();
// `wake` asks the render loop for a frame; it is never called once
// StopVersionDiscovery has returned, even by a worker still listing.
void InstallVersionDiscoveryWake(std::function<void()> wake);
void StopVersionDiscovery();
// The entries of the open "Versions" menu; `item` draws one entry and says
// whether it was chosen.
void DrawVersionsMenuItems(const std::function<void(std::int32_t row)>& switch_row,
                           const std::function<bool(const char* label, bool ticked)>& item);

namespace version_menu_detail {
// The "Versions" menu's reading of a folder's names for a media path whose
// name the naming rule does not read: "_v"/"v" digits with the same prefix.
std::vector<VersionItem> FallbackVersions(const std::string& current_path, const std::vector<std::string>& names);
}  // namespace version_menu_detail
