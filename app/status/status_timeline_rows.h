// The track rows' share of the "timeline_ui" status block: the track heads,
// the audio hover, the waveforms, the drop rows and the thumbnail strips.
// UI thread.
#pragma once

#include <nlohmann/json.hpp>

nlohmann::json TimelineUiHeadsJson();      // "tracks"
nlohmann::json TimelineUiAudioHoverJson(); // "audio_hover"
nlohmann::json TimelineUiWaveformJson();   // "waveform"
nlohmann::json TimelineUiDropRowsJson();   // "drop_rows"
nlohmann::json TimelineUiStripsJson();     // "strips"
nlohmann::json TimelineUiThumbnailsAJson();  // "thumbnails_a"
// All of the above under their keys.
nlohmann::json TimelineRowsStatusPortion();

// The name of a head control id ("" for an unknown one).
const char* HeadControlName(int id);
