// Thumbnails in the running player: every playlist row gets a card picture
// of its own clip (a movie's middle frame), drawn in the Playlist window, and
// "dump-thumbnails" writes the timeline thumbnails of the shot on screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The test empties its own folder here before it starts, so nothing that should outlive a run
// belongs under it.
fs::path Root(const std::string& leaf) { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-thumbnails" / leaf; }
// Fixtures sit outside Root, so clearing a test's folder keeps them and later runs skip the
// encoding.
fs::path FixtureDir() { return fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e"; }

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Quotes `s` as one shell word. A quote inside it closes the word, adds an escaped quote and opens
// it again: a'b becomes 'a'\''b'. The drawbox filters need this, because their own quotes around
// the enable expression must reach ffmpeg, where they keep its commas from splitting the filter
// chain.
std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A flat `colour` picture whose frame number is drawn as boxes across its
// middle (bit 0 on the left), so every frame differs.
std::string ColourCodedClip(const std::string& name, const std::string& colour, int frames) {
  fs::create_directories(FixtureDir());
  const fs::path out = FixtureDir() / name;
  // A non-empty file is reused by name alone. After a change to the colour, the frame count or the
  // filter, the clip needs a new name or the old file stays in use.
  if (fs::exists(out) && fs::file_size(out) > 0) return out.string();
  std::string boxes = "format=yuv420p";
  // Eight bits tell frames 0 to 255 apart. The last box spans x 258 to 287, inside the 320 px
  // width.
  for (int i = 0; i < 8; ++i) {
    // The boxes cover rows 100 to 139 of 240, about 42 to 58 % of the height, which leaves flat
    // colour at the 20 % and 80 % heights where the card test samples.
    const std::string box = "drawbox=x=" + std::to_string(20 + 34 * i) + ":y=100:w=30:h=40";
    // Box i is filled black first, then white when floor(n / 2^i) is odd. Frame 5 gives 5, 2, 1
    // and then zeros, so boxes 0 and 2 are white. The black fill must come first or it would cover
    // the white.
    boxes += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
             std::to_string(1 << i) + "),2),1)'";
  }
  // The process id keeps two test processes from encoding into one file, and the rename within the
  // folder means the final name never shows a half-written clip. The .mp4 ending stays last
  // because ffmpeg picks the container from it.
  const fs::path tmp = FixtureDir() / (name + ".tmp" + std::to_string(::getpid()) + ".mp4");
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=" + colour + ":s=320x240:r=24") +
                          " -vf " + Q(boxes) + " -frames:v " + std::to_string(frames) +
                          " -c:v libx264 -preset veryfast -pix_fmt yuv420p " + Q(tmp.string());
  // A failed encode returns an empty path, which the test asserts against. A failed rename throws
  // instead.
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out);
  return out.string();
}

std::string StillPng(const std::string& name, const std::string& colour) {
  fs::create_directories(FixtureDir());
  const fs::path out = FixtureDir() / name;
  if (fs::exists(out) && fs::file_size(out) > 0) return out.string();
  const fs::path tmp = FixtureDir() / (name + ".tmp" + std::to_string(::getpid()) + ".png");
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=" + colour + ":s=256x144") +
                          " -frames:v 1 -pix_fmt rgb24 " + Q(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out);
  return out.string();
}

// Left half red, right half blue.
std::string LeftRightPng(const std::string& name) {
  fs::create_directories(FixtureDir());
  const fs::path out = FixtureDir() / name;
  if (fs::exists(out) && fs::file_size(out) > 0) return out.string();
  const fs::path tmp = FixtureDir() / (name + ".tmp" + std::to_string(::getpid()) + ".png");
  // The red and blue used here are the values the flip check compares against, so change them
  // together.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=0xd02020:s=256x144") +
                          " -vf " + Q("drawbox=x=128:y=0:w=128:h=144:color=0x2020d0:t=fill") +
                          " -frames:v 1 -pix_fmt rgb24 " + Q(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out);
  return out.string();
}

// The result points into `status`, so the caller must keep that object in a variable for as long
// as the pointer is used. Null means there is no playlist block or no view in the Playlist window.
const nlohmann::json* PlaylistView(const nlohmann::json& status) {
  if (!status.contains("playlist_ui")) return nullptr;
  for (const auto& v : status["playlist_ui"]["views"])
    if (v.value("window", "") == "Playlist") return &v;
  return nullptr;
}

// The row count is part of the test so that a status from before a row was removed does not pass.
// A row without the flag counts as not ready.
bool AllCardsReady(const nlohmann::json& status, size_t rows) {
  const nlohmann::json* v = PlaylistView(status);
  if (!v || (*v)["rows"].size() != rows) return false;
  for (const auto& r : (*v)["rows"])
    if (!r.value("thumb_ready", false)) return false;
  return true;
}

// When time runs out the last reply comes back anyway, so callers that depend on the condition
// check it again.
nlohmann::json WaitFor(e2e::Player& p, const nlohmann::json& request,
                       const std::function<bool(const nlohmann::json&)>& pred, double seconds) { return p.RequestUntil(request, pred, seconds); }

// The average colour of a small square of the window read-back.
e2e::Rgb MeanAround(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, int cx, int cy) {
  // Sums 5 x 5 = 25 pixels, so one odd pixel shifts the result little. The centre must lie at
  // least 2 px inside the window.
  int r = 0, g = 0, b = 0, n = 0;
  for (int y = cy - 2; y <= cy + 2; ++y)
    for (int x = cx - 2; x <= cx + 2; ++x) {
      const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
      r += c.r;
      g += c.g;
      b += c.b;
      ++n;
    }
  return e2e::Rgb{r / n, g / n, b / n};
}

// The PNG's size from its header.
bool PngSize(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  if (head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return false;
  // Width and height are big-endian 32-bit values at bytes 16 and 20: 00 00 01 40 reads as 320.
  w = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
  h = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
  return true;
}

}  // namespace

TEST(ThumbnailsE2E, CardsShowTheirClipsAndTheShotOnScreenDumps) {
  const std::string halves = e2e::FixtureClip();  // 48 frames, colours change every 8 frames
  const std::string green = ColourCodedClip("thumbs_green_coded.mp4", "0x30b040", 24);
  const std::string still = StillPng("thumbs_blue_still.png", "0x3050d0");
  ASSERT_FALSE(halves.empty());
  ASSERT_FALSE(green.empty());
  ASSERT_FALSE(still.empty());
  const std::string left_right = LeftRightPng("thumbs_left_red_right_blue.png");
  ASSERT_FALSE(left_right.empty());
  // The middle frame (24) of the first clip must look unlike its first frame,
  // or a card of the wrong frame would pass.
  const e2e::HalfColours first = e2e::DecodedHalves(halves, 0), middle = e2e::DecodedHalves(halves, 24);
  // The tolerance of 40 is wider than the 24 the card checks use.
  ASSERT_FALSE(e2e::Near(first.top, middle.top, 40)) << e2e::Text(first.top) << " " << e2e::Text(middle.top);

  const fs::path root = Root("cards");
  // Clears earlier output, so the check below that b.png does not exist speaks for this run.
  fs::remove_all(root);
  // The list order gives the row numbers used below: 0 halves, 1 green, 2 still, 3 left_right.
  e2e::Player p(root.string(), {halves, green, still, left_right});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));
  // The resize takes effect some time after the call, and the card rectangles are only useful for
  // a window of settled size.
  ASSERT_EQ(WaitFor(p, {{"cmd", "status"}},
                    [](const nlohmann::json& st) {
                      return st.contains("window") && st["window"]["size"] == nlohmann::json::array({1600, 1000});
                    },
                    20)["window"]["size"],
            nlohmann::json::array({1600, 1000}));

  // The errors of the dump.
  nlohmann::json r = p.Request({{"cmd", "dump-thumbnails"}, {"track", "C"}, {"output", (root / "x.png").string()}});
  // Comparing whole objects also rejects extra fields in the reply.
  EXPECT_EQ(r, (nlohmann::json{{"status", "error"}, {"cmd", "dump-thumbnails"}, {"reason", "unknown track (A or B)"}}));
  r = p.Request({{"cmd", "dump-thumbnails"}});
  EXPECT_EQ(r, (nlohmann::json{
                   {"status", "error"}, {"cmd", "dump-thumbnails"}, {"reason", "no output path or no active clip"}}));
  // A lower-case track name is accepted and reported back as B. A valid track without pictures is
  // an error that must leave no file.
  r = p.Request({{"cmd", "dump-thumbnails"}, {"track", "b"}, {"output", (root / "b.png").string()}});
  EXPECT_EQ(r.value("status", ""), "error");
  EXPECT_EQ(r.value("reason", ""), "no track-B thumbnails yet");
  EXPECT_EQ(r.value("track", ""), "B");
  EXPECT_FALSE(fs::exists(root / "b.png"));

  // The frame on screen (frame 0 of the first clip) becomes its timeline
  // thumbnail; the dump shows it in the clip's own colours.
  const std::string sheet = (root / "dumps" / "a.png").string();
  // No track is given, and the reply must name A. The request repeats until the thumbnail has been
  // made.
  r = WaitFor(p, {{"cmd", "dump-thumbnails"}, {"output", sheet}},
              [](const nlohmann::json& x) { return x.value("status", "") == "ok"; }, 30);
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r.value("track", ""), "A");
  ASSERT_GE(r.value("count", 0), 1);
  ASSERT_FALSE(r["frames"].empty());
  EXPECT_EQ(r["frames"][0].value("frame", -1), 0);
  EXPECT_EQ(r["frames"][0].value("raw_width", 0), 160);
  EXPECT_EQ(r["frames"][0].value("raw_height", 0), 120);
  // The default of -1 makes a missing field fail instead of passing as zero.
  EXPECT_EQ(r.value("missing_raw_pixels", -1), 0);
  EXPECT_EQ(r["checksum"].get<std::string>().size(), 16u);
  const nlohmann::json mean = r["frames"][0]["mean_rgb"];
  // The halves are equal in area, so the picture's mean is their midpoint: 200 above 100 gives
  // 150.
  const e2e::Rgb expect{(first.top.r + first.bottom.r) / 2, (first.top.g + first.bottom.g) / 2,
                        (first.top.b + first.bottom.b) / 2};
  EXPECT_NEAR(mean[0].get<double>(), expect.r, 10) << mean.dump() << " vs " << e2e::Text(expect);
  EXPECT_NEAR(mean[1].get<double>(), expect.g, 10) << mean.dump() << " vs " << e2e::Text(expect);
  EXPECT_NEAR(mean[2].get<double>(), expect.b, 10) << mean.dump() << " vs " << e2e::Text(expect);
  int sw = 0, sh = 0;
  ASSERT_TRUE(PngSize(sheet, sw, sh)) << sheet;
  // The sheet is a near-square grid. Five thumbnails need ceil(2.24) = 3 columns and (5 + 2) / 3 =
  // 2 rows. The count was asserted to be at least 1, so `cols` is not zero.
  const int n = r.value("count", 0), cols = int(std::ceil(std::sqrt(double(n))));
  EXPECT_EQ(sw, cols * r.value("thumb_width", 0));
  EXPECT_EQ(sh, ((n + cols - 1) / cols) * r.value("thumb_height", 0));

  // The playlist in its panel: one thumbnail per row, each in its own clip's
  // colours; the row on screen follows the playhead (frame 0 of the first clip).
  nlohmann::json s = WaitFor(p, {{"cmd", "status"}}, [](const nlohmann::json& st) { return AllCardsReady(st, 4); }, 30);
  // Also guarantees that PlaylistView is not null on the next line.
  ASSERT_TRUE(AllCardsReady(s, 4)) << s.dump();
  const nlohmann::json rows = (*PlaylistView(s))["rows"];
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  struct Want {
    e2e::Rgb top, bottom;
  };
  // Row 0 expects frame 0 and not the middle frame, because it is the row on screen. The fourth
  // row is left to the flip check.
  const Want want[3] = {{first.top, first.bottom},
                        {e2e::Rgb{0x30, 0xb0, 0x40}, e2e::Rgb{0x30, 0xb0, 0x40}},
                        {e2e::Rgb{0x30, 0x50, 0xd0}, e2e::Rgb{0x30, 0x50, 0xd0}}};
  (void)middle;
  for (int i = 0; i < 3; ++i) {
    const nlohmann::json thumb = rows[i]["thumb"];
    ASSERT_TRUE(thumb.is_array()) << rows.dump();
    // The thumbnail's middle column, a fifth and 85 % of the way down.
    const double x0 = thumb[0].get<double>(), x1 = thumb[2].get<double>();
    // `thumb` holds left, top, right, bottom, used directly as pixel positions in the read-back.
    const double y0 = thumb[1].get<double>(), y1 = thumb[3].get<double>();
    const int cx = int((x0 + x1) / 2);
    const e2e::Rgb top = MeanAround(p, rgb, w, cx, int(y0 + (y1 - y0) * 0.2));
    const e2e::Rgb bottom = MeanAround(p, rgb, w, cx, int(y0 + (y1 - y0) * 0.8));
    EXPECT_TRUE(e2e::Near(top, want[i].top, 24)) << "row " << i << ": " << e2e::Text(top) << " want "
                                                 << e2e::Text(want[i].top);
    EXPECT_TRUE(e2e::Near(bottom, want[i].bottom, 24)) << "row " << i << ": " << e2e::Text(bottom) << " want "
                                                       << e2e::Text(want[i].bottom);
  }

  // A flipped view regrades the shown row's card from its kept picture: the
  // red half of the last row's card moves to the right. The green row goes
  // first, so that the last card is inside the docked panel's height.
  ASSERT_EQ(p.Request({{"cmd", "playlist-remove"}, {"index", 1}}).value("status", ""), "ok");
  WaitFor(p, {{"cmd", "status"}}, [](const nlohmann::json& st) { return AllCardsReady(st, 3); }, 20);
  // Takes a new status and a new read-back on each call, so it follows the card if the layout
  // moves. On false, `left` and `right` keep their old values.
  auto card_sides = [&](e2e::Rgb& left, e2e::Rgb& right) {
    const nlohmann::json st = p.Request({{"cmd", "status"}});
    const nlohmann::json* v = PlaylistView(st);
    if (!v || (*v)["rows"].size() != 3) return false;
    const nlohmann::json thumb = (*v)["rows"][2]["thumb"];
    int ww = 0, wh = 0;
    std::vector<unsigned char> px;
    if (!thumb.is_array() || !p.ReadWindow(ww, wh, px)) return false;
    const double x0 = thumb[0].get<double>(), y0 = thumb[1].get<double>();
    const double cw = thumb[2].get<double>() - x0, ch = thumb[3].get<double>() - y0;
    // A quarter and three quarters across keep both samples clear of the seam in the middle.
    left = MeanAround(p, px, ww, int(x0 + cw * 0.25), int(y0 + ch / 2));
    right = MeanAround(p, px, ww, int(x0 + cw * 0.75), int(y0 + ch / 2));
    return true;
  };
  const e2e::Rgb red{0xd0, 0x20, 0x20}, blue{0x20, 0x20, 0xd0};
  e2e::Rgb left, right;
  // Records the colours before the flip; without this a card that was already swapped would pass.
  ASSERT_TRUE(card_sides(left, right));
  EXPECT_TRUE(e2e::Near(left, red, 24)) << e2e::Text(left);
  EXPECT_TRUE(e2e::Near(right, blue, 24)) << e2e::Text(right);
  // The row must be the one shown before the flip is sent, and the reply can arrive before the
  // switch, hence the wait.
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 2}}).value("status", ""), "ok");
  WaitFor(p, {{"cmd", "status"}},
          [](const nlohmann::json& st) { return st["playback"].value("currentPlaylistIdx", -1) == 2; }, 20);
  ASSERT_EQ(p.Request({{"cmd", "flip"}}).value("status", ""), "ok");
  bool flipped = false;
  const auto t0 = Clock::now();
  // The card may change after the flip's reply, so it is polled for up to 20 s. Both sides must
  // match in the same read-back.
  while (!flipped && SecondsSince(t0) < 20) {
    flipped = card_sides(left, right) && e2e::Near(left, blue, 24) && e2e::Near(right, red, 24);
    if (!flipped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(flipped) << "left " << e2e::Text(left) << ", right " << e2e::Text(right);
}
