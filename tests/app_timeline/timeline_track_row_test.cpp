// The track rows' app-side rules: a track's version list from the version
// matrix, the head control names of the status, and the spectrum's reading
// of the sound rings.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/status/status_timeline_rows.h"
#include "app/timeline/timeline_track_row.h"
#include "app/timeline/track_audio_row.h"
#include "media/audio_ring.h"

namespace {

TEST(TrackVersions, ListLabelAndOlderMark) {
  const std::map<std::string, std::vector<std::string>> shots = {
      {"sh010", {"/p/sh010_v003.mov", "/p/sh010_v001.mov", "/p/sh010_notes.mov", "/p/sh010_v002.mov"}},
      {"sh020", {"C:\\p\\sh020_v001.exr"}},
  };
  const std::string dot = " \xC2\xB7";
  // An older version: sorted by number, unnumbered last, the current marked.
  TrackVersionList v = TrackVersionsFor(shots, "/p/sh010_v002.mov");
  EXPECT_EQ(v.names, (std::vector<std::string>{"v001", "v002" + dot, "v003", "sh010_notes"}));
  EXPECT_EQ(v.index, 1);
  EXPECT_EQ(v.paths[1], "/p/sh010_v002.mov");
  // The latest is not marked.
  v = TrackVersionsFor(shots, "/p/sh010_v003.mov");
  EXPECT_EQ(v.index, 2);
  EXPECT_EQ(v.names[2], "v003");
  // Backslashes match slashes.
  v = TrackVersionsFor(shots, "C:/p/sh020_v001.exr");
  EXPECT_EQ(v.index, 0);
  // Not in the matrix: the label from the path, else "v01".
  const struct {
    std::string path, label;
  } labels[] = {{"/x/plate_v12.mov", "v12"}, {"/x/v7/plate.exr", "v7"}, {"/x/plate.mov", "v01"},
                {"/x/revision.mov", "v01"}, {"", "v01"}};
  for (const auto& c : labels) {
    v = TrackVersionsFor(shots, c.path);
    EXPECT_TRUE(v.names.empty()) << c.path;
    EXPECT_EQ(v.index, -1) << c.path;
    EXPECT_EQ(v.label, c.label) << c.path;
  }
}

TEST(TrackRowsStatus, HeadControlNames) {
  const char* names[] = {"version", "layers", "hear", "equalizer", "pin", "replace", "clear"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(HeadControlName(i), names[i]);
  EXPECT_STREQ(HeadControlName(7), "");
  EXPECT_STREQ(HeadControlName(-1), "");
}

TEST(TrackAudioSpectrum, RingReadAndBands) {
  std::vector<float> ring(kAudioRingFloats, 0.0f);
  // A 1500 Hz tone (band 10) written at frames 1000 .. 2999.
  std::vector<float> block(2 * 2000);
  for (int i = 0; i < 2000; ++i) block[2 * i] = block[2 * i + 1] = 0.5f * float(std::sin(2 * M_PI * 1500.0 * i / 48000.0));
  WriteAudioRing(ring, block.data(), 1000, 0, 2000);
  // Forward: only frames written (below the decoded count) are read.
  std::vector<float> mono = track_audio_detail::MonoFromRing(ring, 1000, 3000, false);
  EXPECT_NEAR(mono[1], block[2], 1e-6);
  mono = track_audio_detail::MonoFromRing(ring, 2500, 3000, false);
  EXPECT_NE(mono[0], 0.0f);
  EXPECT_EQ(mono[600], 0.0f);  // frame 3100 is past the decoded count
  // Past the decoded samples: silence, so every band is 0.
  mono = track_audio_detail::MonoFromRing(ring, 5000, 3000, false);
  for (float v : track_audio_detail::SpectrumBands(mono)) EXPECT_FLOAT_EQ(v, 0.0f);
  // The tone stands out in its own band.
  const std::vector<float> bands =
      track_audio_detail::SpectrumBands(track_audio_detail::MonoFromRing(ring, 1000, 3000, false));
  ASSERT_EQ(bands.size(), 32u);
  for (int b = 0; b < 32; ++b) {
    if (b == 9) continue;
    EXPECT_LT(bands[size_t(b)], bands[9] / 2) << "band " << b + 1;
  }
  // The ring cleared reads silence.
  ClearAudioRing(ring);
  EXPECT_EQ(track_audio_detail::MonoFromRing(ring, 1000, 3000, false)[5], 0.0f);
}

}  // namespace
