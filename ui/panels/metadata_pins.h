// The metadata view's pinned keys and which track it follows: the rules,
// kept apart from the globals so they can be tested alone. Pure.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "ui/panels/metadata_rows.h"

constexpr int kMetadataPinsMax = 64;
constexpr int kMetadataPinKeyMax = 128;  // characters (UTF-8 code points)

// The user's pick of a track for one A/B view: -1 for none; the view it was
// made in (-2 never seen, -1 compare off).
struct MetadataModeChoice {
  int choice = -1;
  int seen_view = -2;
};

// The mode in force for compare on or off and the A/B view on screen (0 A,
// 1 wipe or difference, 2 B); forgets a pick made for another view.
MetadataMode MetadataModeFor(MetadataModeChoice& choice, bool ab_mode, int ab_view);

// Characters of a UTF-8 text: bytes that are not continuation bytes.
int Utf8CodePoints(const std::string& text);
// Unpins a pinned key, else pins it when it is allowed; true when the list
// changed.
bool ToggleMetadataPin(MetadataPins& pins, const std::string& key);
// "metadata_pinned_keys" of a session configuration: strings only, in
// order, no empty, over-long or repeated keys, at most 64.
MetadataPins MetadataPinsFromJson(const nlohmann::json& value);
