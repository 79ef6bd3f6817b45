#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ipc/ipc_thumbnail_commands.h"
#include "app/status/status_playlist_thumbs.h"
#include "playlist/playlist_item.h"
#include "playlist/thumbnail_pixels.h"

namespace {

struct Sheet {
  std::string path;
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  int writes = 0;
};

auto Capture(Sheet& s, bool ok = true) {
  return [&s, ok](const std::string& path, const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    s.path = path;
    s.rgba = rgba;
    s.w = w;
    s.h = h;
    ++s.writes;
    return ok;
  };
}

// A row with `n` timeline thumbnails on layer 0 at frames 0, 10, 20 ...,
// each a flat grey of 10 + frame, raw size 8 x 4.
PlaylistItem RowWithThumbnails(int n) {
  PlaylistItem row;
  row.path = "/m/a.mov";
  row.thumbnail_space_resolved = true;
  for (int i = 0; i < n; ++i) {
    const int frame = i * 10;
    row.timeline_thumbnails[0][frame] = 100 + i;
    std::vector<float>& px = row.raw_thumbnails[0][frame];
    px.assign(8 * 4 * 4, (10 + frame) / 255.0f);
    for (size_t a = 3; a < px.size(); a += 4) px[a] = 1.0f;  // opaque
    row.raw_thumbnail_sizes[0][frame] = {8, 4};
  }
  return row;
}

}  // namespace

TEST(DumpThumbnails, TrackASheetPlacesEveryFrameInItsCell) {
  PlaylistItem row = RowWithThumbnails(10);
  // Frame 30 lost its raw picture: counted missing, its cell left empty.
  row.raw_thumbnails[0].erase(30);
  Sheet s;
  const nlohmann::json r = DumpTrackAThumbnails(row, 0, "/out/sheet.png", Capture(s));
  EXPECT_EQ(r.value("status", ""), "ok");
  EXPECT_EQ(r.value("cmd", ""), "dump-thumbnails");
  EXPECT_EQ(r.value("track", ""), "A");
  EXPECT_EQ(r.value("output", ""), "/out/sheet.png");
  EXPECT_EQ(r.value("count", 0), 10);
  EXPECT_EQ(r.value("missing_raw_pixels", 0), 1);
  EXPECT_EQ(r.value("thumb_width", 0), 8);
  EXPECT_EQ(r.value("thumb_height", 0), 4);
  ASSERT_EQ(r["frames"].size(), 9u);
  EXPECT_EQ(r["frames"][3]["frame"], 40);
  EXPECT_EQ(r["checksum"].get<std::string>().size(), 16u);
  EXPECT_TRUE(r.contains("raw_size_refusals"));
  // Ten pictures: 4 columns, 3 rows.
  ASSERT_EQ(s.w, 4 * 8);
  ASSERT_EQ(s.h, 3 * 4);
  auto at = [&](int x, int y) { return int(s.rgba[(size_t(y) * s.w + x) * 4]); };
  auto alpha = [&](int x, int y) { return int(s.rgba[(size_t(y) * s.w + x) * 4 + 3]); };
  // Cell i at column i % 4, row i / 4; grey values survive the neutral colour step nearly unchanged.
  EXPECT_NEAR(at(0, 0), 10, 2);
  EXPECT_NEAR(at(8 + 1, 1), 20, 2);
  EXPECT_EQ(alpha(3 * 8 + 1, 1), 0);  // frame 30's cell stays empty
  EXPECT_NEAR(at(0, 4), 50, 2);       // frame 40 starts the second row of cells
  EXPECT_NEAR(at(8, 8), 100, 2);      // frame 90 is cell 9
  EXPECT_EQ(alpha(2 * 8, 8), 0);      // beyond the tenth cell
  // Each frame's own checksum is the summary of its processed pixels alone.
  ThumbnailPixelSummary one;
  std::vector<uint8_t> px;
  int32_t w = 8, h = 4;
  ASSERT_TRUE(ProcessThumbnailPixels(row.raw_thumbnails[0][0], w, h, row, px));
  one.Add(0, px.data(), w, h);
  EXPECT_EQ(r["frames"][0]["checksum"], one.Checksum());
  EXPECT_EQ(r["frames"][0]["mean_rgb"], one.MeanRgb());
}

TEST(DumpThumbnails, TrackACellsFollowThePixelAspect) {
  struct Case {
    int32_t par_idx;
    float custom;
    int cell_w;
  } cases[] = {{0, 1.0f, 8}, {2, 1.0f, 11}, {3, 1.0f, 12}, {4, 1.0f, 16}, {5, 1.0f, 8}, {5, 1.25f, 10}};
  for (const Case& c : cases) {
    PlaylistItem row = RowWithThumbnails(2);
    row.par_idx = c.par_idx;
    row.custom_par = c.custom;
    Sheet s;
    const nlohmann::json r = DumpTrackAThumbnails(row, 0, "/out/x.png", Capture(s));
    EXPECT_EQ(r.value("thumb_width", 0), c.cell_w) << c.par_idx << " " << c.custom;
    EXPECT_EQ(s.w, 2 * c.cell_w);
  }
}

TEST(DumpThumbnails, TrackAErrorsAndAFailedWrite) {
  PlaylistItem none;
  none.path = "/m/a.mov";
  Sheet s;
  EXPECT_EQ(DumpTrackAThumbnails(none, 0, "/out/x.png", Capture(s)),
            (nlohmann::json{{"status", "error"}, {"cmd", "dump-thumbnails"}, {"reason", "no timeline thumbnails yet"}}));
  PlaylistItem other_layer = RowWithThumbnails(3);
  EXPECT_EQ(DumpTrackAThumbnails(other_layer, 1, "/out/x.png", Capture(s)).value("reason", ""),
            "no timeline thumbnails yet");
  PlaylistItem no_raw = RowWithThumbnails(3);
  no_raw.raw_thumbnails.clear();
  EXPECT_EQ(DumpTrackAThumbnails(no_raw, 0, "/out/x.png", Capture(s)).value("reason", ""),
            "no timeline thumbnails yet");
  EXPECT_EQ(s.writes, 0);

  // The real writer into a place where no folder can be made: the same
  // members, "status" "error".
  const nlohmann::json r = DumpTrackAThumbnails(RowWithThumbnails(3), 0, "/dev/null/sheet.png", &WriteThumbnailSheetPng);
  EXPECT_EQ(r.value("status", ""), "error");
  EXPECT_EQ(r.value("count", 0), 3);
  EXPECT_EQ(r["frames"].size(), 3u);
  EXPECT_FALSE(r.contains("reason"));

  // And a real sheet beside the tests.
  const std::string out = std::string(VP_BINARY_DIR) + "/tests/tmp/dump-thumbnails/a/b/sheet.png";
  std::filesystem::remove_all(std::string(VP_BINARY_DIR) + "/tests/tmp/dump-thumbnails");
  EXPECT_EQ(DumpTrackAThumbnails(RowWithThumbnails(3), 0, out, &WriteThumbnailSheetPng).value("status", ""), "ok");
  EXPECT_GT(std::filesystem::file_size(out), 8u);
}

TEST(DumpThumbnails, TrackBCountsOnlyTexturesReadBack) {
  Sheet s;
  SetTrackBSheetSource(nullptr);
  nlohmann::json r = DumpTrackBThumbnails("/out/b.png", nullptr, Capture(s));
  EXPECT_EQ(r, (nlohmann::json{{"cmd", "dump-thumbnails"},
                               {"track", "B"},
                               {"status", "error"},
                               {"reason", "no track-B thumbnails yet"}}));

  SetTrackBSheetSource([] {
    return std::vector<TrackBSheetEntry>{{0, 5, true}, {4, 6, false}, {8, 7, true}};
  });
  // Texture 6 cannot be read: skipped, not counted, not placed.
  auto read = [](uint32_t t, int32_t& w, int32_t& h, std::vector<uint8_t>& rgba) {
    if (t == 6) return false;
    w = t == 5 ? 4 : 6;
    h = 2;
    rgba.assign(size_t(w) * h * 4, uint8_t(t * 10));
    return true;
  };
  r = DumpTrackBThumbnails("/out/b.png", read, Capture(s));
  EXPECT_EQ(r.value("status", ""), "ok");
  EXPECT_EQ(r.value("count", 0), 2);
  EXPECT_EQ(r.value("missing_raw_pixels", 0), 1);
  EXPECT_EQ(r.value("thumb_width", 0), 6);
  EXPECT_EQ(r.value("thumb_height", 0), 2);
  ASSERT_EQ(r["frames"].size(), 2u);
  EXPECT_EQ(r["frames"][1]["frame"], 8);
  EXPECT_EQ(r.value("output", ""), "/out/b.png");
  // Two cells side by side, each as wide as the widest picture.
  EXPECT_EQ(s.w, 12);
  EXPECT_EQ(s.h, 2);
  EXPECT_EQ(s.rgba[0], 50);
  EXPECT_EQ(s.rgba[size_t(6) * 4], 70);
  EXPECT_EQ(s.rgba[size_t(4) * 4 + 3], 0);  // right of the narrower picture

  // No output: the reply without a sheet; a failed write turns the status.
  const int writes = s.writes;
  r = DumpTrackBThumbnails("", read, Capture(s));
  EXPECT_EQ(r.value("status", ""), "ok");
  EXPECT_FALSE(r.contains("output"));
  EXPECT_EQ(s.writes, writes);
  r = DumpTrackBThumbnails("/out/b.png", read, Capture(s, false));
  EXPECT_EQ(r.value("status", ""), "error");
  EXPECT_FALSE(r.contains("reason"));
  SetTrackBSheetSource(nullptr);
}

TEST(PlaylistThumbsStatus, CountersAndTheWaitingRows) {
  EXPECT_EQ(PlaylistThumbsStatusJson(),
            (nlohmann::json{{"sent", 0}, {"skipped", 0}, {"unready", 0}, {"queued", 0}}));
  g_thumbs_sent = 3;
  g_thumbs_unready = 1;
  g_thumbs_queue = {4, 5};
  EXPECT_EQ(PlaylistThumbsStatusJson()["queued"], 2);
  // A session that ends empties the queue; the totals stay.
  g_thumbs_queue.clear();
  EXPECT_EQ(PlaylistThumbsStatusJson(),
            (nlohmann::json{{"sent", 3}, {"skipped", 0}, {"unready", 1}, {"queued", 0}}));
  g_thumbs_sent = 0;
  g_thumbs_unready = 0;
}
