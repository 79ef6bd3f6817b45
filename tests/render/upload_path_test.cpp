/*
 * Checks how UploadRoadChooser picks between a pixel buffer and client memory for frame uploads by
 * timing both. A caller asks Next for a road, uploads, and gives the time in milliseconds to
 * Record. The roads take turns until each has kSamples times; then the lower median wins, and a
 * tie keeps the road that Configure led to. A new frame shape starts the timing over, while the
 * Intel setting stays on client memory throughout. No real upload happens here: Settle plays the
 * caller with fixed times.
 */
#include "render/upload_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the chooser as the uploader does: asks for a road, "uploads" with
// the time the road costs, records it.
UploadRoad Settle(UploadRoadChooser& c, std::uint64_t shape, double buffer_ms, double client_ms, int uploads,
                  std::vector<UploadRoad>* roads = nullptr) {
  UploadRoad r = UploadRoad::PixelBuffer;
  for (int i = 0; i < uploads; ++i) {
    r = c.Next(shape);
    if (roads) roads->push_back(r);
    c.Record(r, r == UploadRoad::PixelBuffer ? buffer_ms : client_ms);
  }
  // Asks once more without recording, so the result is the road chosen after the last sample.
  return c.Next(shape);
}

TEST(UploadRoad, StartsFromTheReportedRoadAndKeepsTheFaster) {
  struct Case {
    const char* name;
    bool shares_ram, intel;
    double buffer_ms, client_ms;
    UploadRoad first, settled;
  } cases[] = {
      {"own memory, buffer faster", false, false, 1.0, 3.0, UploadRoad::PixelBuffer, UploadRoad::PixelBuffer},
      {"own memory, client faster", false, false, 5.0, 2.0, UploadRoad::PixelBuffer, UploadRoad::ClientMemory},
      {"system memory, client faster", true, false, 5.6, 3.7, UploadRoad::ClientMemory, UploadRoad::ClientMemory},
      {"system memory, buffer faster", true, false, 1.0, 4.0, UploadRoad::ClientMemory, UploadRoad::PixelBuffer},
      {"tie keeps the reported road", true, false, 2.0, 2.0, UploadRoad::ClientMemory, UploadRoad::ClientMemory},
      {"intel never takes the buffer", false, true, 0.1, 9.0, UploadRoad::ClientMemory, UploadRoad::ClientMemory},
  };
  for (const Case& c : cases) {
    UploadRoadChooser ch;
    ch.Configure(c.shares_ram, c.intel);
    const std::uint64_t shape = UploadShapeOf(1920, 1080, 0x1401, false);
    // Asking does not use up a turn: Settle asks again with nothing recorded in between and must
    // still get this same road first.
    EXPECT_EQ(ch.Next(shape), c.first) << c.name;
    std::vector<UploadRoad> roads;
    // Twice kSamples uploads, taken in turns, give each road exactly kSamples times, just enough
    // to decide.
    EXPECT_EQ(Settle(ch, shape, c.buffer_ms, c.client_ms, 2 * UploadRoadChooser::kSamples, &roads), c.settled)
        << c.name;
    if (!c.intel) {
      // Both roads were timed in turns, the reported one first.
      for (size_t i = 0; i < roads.size(); ++i) EXPECT_EQ(roads[i] == c.first, i % 2 == 0) << c.name << " " << i;
      EXPECT_TRUE(ch.decided) << c.name;
    } else {
      for (UploadRoad r : roads) EXPECT_EQ(r, UploadRoad::ClientMemory);
    }
  }
}

TEST(UploadRoad, ANewFrameShapeIsTimedAgainAndOddSamplesDoNotDecide) {
  UploadRoadChooser ch;
  ch.Configure(false, false);
  const std::uint64_t hd = UploadShapeOf(1920, 1080, 0x1401, false);
  const std::uint64_t uhd = UploadShapeOf(3840, 2160, 0x1401, false);
  EXPECT_EQ(Settle(ch, hd, 5.0, 2.0, 8), UploadRoad::ClientMemory);
  EXPECT_EQ(ch.decisions, 1u);
  // A new shape starts over; the buffer wins there.
  EXPECT_EQ(ch.Next(uhd), UploadRoad::PixelBuffer);
  EXPECT_FALSE(ch.decided);
  EXPECT_EQ(Settle(ch, uhd, 3.0, 9.0, 8), UploadRoad::PixelBuffer);
  // The count runs on across shapes: one decision for hd, one for uhd.
  EXPECT_EQ(ch.decisions, 2u);

  // One slow outlier on each road does not turn the median.
  ch.Configure(false, false);
  // Sorted, the buffer times are 1.0, 1.1, 1.2, 40.0 with median (1.1 + 1.2) / 2 = 1.15, and the
  // client times have median (2.0 + 2.1) / 2 = 2.05, so the buffer wins. Means would turn it
  // round: about 10.8 against 1.6.
  const double buffer[] = {1.0, 40.0, 1.1, 1.2};
  const double client[] = {2.0, 2.1, 0.1, 2.2};
  for (int i = 0; i < UploadRoadChooser::kSamples; ++i) {
    ASSERT_EQ(ch.Next(hd), UploadRoad::PixelBuffer);
    ch.Record(UploadRoad::PixelBuffer, buffer[i]);
    ASSERT_EQ(ch.Next(hd), UploadRoad::ClientMemory);
    ch.Record(UploadRoad::ClientMemory, client[i]);
  }
  EXPECT_TRUE(ch.decided);
  EXPECT_EQ(ch.chosen, UploadRoad::PixelBuffer);
  EXPECT_DOUBLE_EQ(ch.MedianMs(UploadRoad::PixelBuffer), 1.15);
  // Frame shapes differ by size, pixel type and alpha.
  EXPECT_NE(UploadShapeOf(1920, 1080, 0x1401, true), hd);
  EXPECT_NE(UploadShapeOf(1920, 1080, 0x140B, false), hd);
  // Same pixel count with the sides swapped, so the shape cannot be built from the area alone.
  EXPECT_NE(UploadShapeOf(1080, 1920, 0x1401, false), hd);
}

}  // namespace
