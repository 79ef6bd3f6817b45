#pragma once

// The "Metadata" tab of the Inspector & Tools panel, the track it follows
// and the pinned keys (kept in the session configuration). UI thread.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/panels/metadata_pins.h"
#include "ui/panels/metadata_view.h"


struct MetadataUiLast {
  std::string window;
  int frame = 0;
  MetadataViewOut out;
};

extern MetadataModeChoice g_metadata_mode_choice;
extern MetadataPins g_metadata_pins;
extern MetadataViewState g_metadata_view;
extern std::vector<MetadataUiLast> g_metadata_ui_last;

// The mode in force this frame; drops a pick made for another A/B view.
MetadataMode MetadataModeThisFrame();
// "a", "b" or "ab" for a track choice of 0, 1 or 2.
const char* MetadataModeKey(int mode);
// Draws into the current window.
void DrawMetadataTab();
void ToggleMetadataPinAndSave(const std::string& key);
// The metadata of the clip on track B, as its decoder recorded it; empty
// when track B holds nothing or its clip was never opened.
MetadataMap TrackBMetadataFields();

// Reads "metadata_pinned_keys" from the session configuration.
void LoadMetadataPins();
// The "metadata" block of the status reply.
nlohmann::json MetadataStatusJson();
