// "screenshot" with "annotations": true burns the frame's drawings into the
// PNG: a red brush line lies along its path and nowhere else, shapes and an
// arrow show in their colours, a yellow two-line text carries its black
// outline, a stroke held for 3 frames shows on the next two and not the
// third, a frame without drawings comes out byte for byte as without
// annotations, "flip" mirrors the drawings, and without a font the text is
// left out while the reply says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kW = 1920, kH = 1080;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-annotated-shots" / leaf).string();
}

// A flat grey 1920 x 1080 clip of 30 frames, made once.
std::string GreyClip() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "grey_1080p_30f.mp4";
  const e2e::FixtureLock lock(dir.string());
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = dir / ("grey.tmp" + std::to_string(getpid()) + ".mp4");
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x808080:s=1920x1080:r=24 -frames:v 30 "
                          "-c:v libx264 -pix_fmt yuv420p " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

struct Png {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  e2e::Rgb At(int x, int y) const {
    const unsigned char* q = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    return {q[0], q[1], q[2]};
  }
};

// The PNG as ffmpeg decodes it.
Png ReadPng(const std::string& path) {
  Png p;
  FILE* f = popen(("ffmpeg -nostdin -v error -i " + Quote(path) + " -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
  if (!f) return p;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(kW) * kH * 3);
  const std::size_t n = fread(bytes.data(), 1, bytes.size(), f);
  pclose(f);
  if (n != bytes.size()) return p;
  p.w = kW;
  p.h = kH;
  p.rgb = std::move(bytes);
  return p;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

json Stroke(int type, std::vector<std::pair<double, double>> points, std::vector<double> colour, int shape = 0) {
  json pts = json::array();
  for (auto [x, y] : points) pts.push_back({{"x", x}, {"y", y}});
  return {{"points", pts}, {"color", colour}, {"size", 5.0}, {"feather", 0.0}, {"type", type}, {"shape_type", shape}};
}

bool Red(const e2e::Rgb& c) { return c.r > 150 && c.g < 90 && c.b < 90; }
bool Cyan(const e2e::Rgb& c) { return c.r < 60 && c.g > 200 && c.b > 200; }
bool Yellow(const e2e::Rgb& c) { return c.r > 200 && c.g > 200 && c.b < 80; }
bool Black(const e2e::Rgb& c) { return c.r < 40 && c.g < 40 && c.b < 40; }

// How many pixels of the box [x0, x1) x [y0, y1) pass `pred`.
int Count(const Png& p, int x0, int y0, int x1, int y1, bool (*pred)(const e2e::Rgb&)) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); ++x) n += pred(p.At(x, y)) ? 1 : 0;
  return n;
}

// The playlist: frame 10 holds a red line from (192, 216) to (768, 216), a
// blue rectangle, a green circle, a magenta arrow, a yellow two-line text
// and a cyan line held for 3 frames.
std::string WritePlaylist(const std::string& dir, const std::string& clip) {
  json text = Stroke(1, {{0.6, 0.75}}, {1.0, 1.0, 0.0, 1.0});
  text["text"] = "Note\nline two";
  json held = Stroke(0, {{0.8, 0.1}, {0.9, 0.1}}, {0.0, 1.0, 1.0, 1.0});
  held["hold"] = 3;
  const json strokes = json::array({Stroke(0, {{0.1, 0.2}, {0.25, 0.2}, {0.4, 0.2}}, {1.0, 0.0, 0.0, 1.0}),
                                    Stroke(3, {{0.5, 0.1}, {0.7, 0.3}}, {0.0, 0.0, 1.0, 1.0}),
                                    Stroke(3, {{0.5, 0.5}, {0.6, 0.6}}, {0.0, 1.0, 0.0, 1.0}, 1),
                                    Stroke(2, {{0.1, 0.8}, {0.3, 0.6}}, {1.0, 0.0, 1.0, 1.0}), text, held});
  const json doc = {{"playlist", json::array({{{"path", clip}, {"annotations", {{"10", {{"strokes", strokes}}}}}}})},
                    {"current_idx", 0}};
  const std::string path = dir + "/drawn.vpl";
  std::ofstream(path) << doc.dump(2);
  return path;
}

json Shot(e2e::Player& p, const std::string& out, int frame, bool annotations) {
  json req = {{"cmd", "screenshot"}, {"output", out}, {"frame", frame}};
  if (annotations) req["annotations"] = true;
  return p.Request(req, 30);
}

void WaitLoaded(e2e::Player& p) {
  const json st = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return s["viewport"].value("frame_a", -1) == 0; }, 30);
  ASSERT_EQ(st["viewport"].value("frame_a", -1), 0) << st.dump();
}

}  // namespace

TEST(AnnotatedScreenshotE2E, DrawingsHeldStrokesAndFlip) {
  const std::string clip = GreyClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("drawn");
  fs::remove_all(root);
  fs::create_directories(root);
  e2e::Player p(root + "/player", {WritePlaylist(root, clip)});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  WaitLoaded(p);

  const json r10 = Shot(p, root + "/f10.png", 10, true);
  ASSERT_EQ(r10["status"], "ok") << r10.dump();
  EXPECT_EQ(r10["annotations"], 6) << "every stroke of frame 10 burnt in";
  EXPECT_FALSE(r10.contains("annotations_missing_font"));
  const Png f10 = ReadPng(root + "/f10.png");
  ASSERT_EQ(f10.w, kW);
  // The red line (12 px wide on 1080p) lies along its path and nowhere else.
  for (int x = 200; x <= 760; x += 40) EXPECT_TRUE(Red(f10.At(x, 216))) << "on the line at x " << x;
  EXPECT_FALSE(Red(f10.At(480, 230))) << "below the line";
  const int red_inside = Count(f10, 180, 204, 781, 229, Red);
  EXPECT_GT(red_inside, 500 * 10);
  EXPECT_EQ(Count(f10, 0, 0, kW, kH, Red), red_inside) << "no red pixel off the line's path";
  // Shapes and the arrow in their colours: the rectangle's top edge, the
  // circle's ring, the arrow's shaft.
  const e2e::Rgb rect = f10.At(1152, 108), ring = f10.At(1056 + 110, 594), shaft = f10.At(384, 756);
  EXPECT_TRUE(rect.b > 200 && rect.r < 60 && rect.g < 60) << e2e::Text(rect);
  EXPECT_TRUE(ring.g > 200 && ring.r < 60 && ring.b < 60) << e2e::Text(ring);
  EXPECT_TRUE(shaft.r > 200 && shaft.b > 200 && shaft.g < 60) << e2e::Text(shaft);
  EXPECT_EQ(f10.At(1152, 200).r, f10.At(10, 1070).r) << "the rectangle's inside is the picture";
  // The text, 36 px a line, with its black outline; the second line too.
  const int yellow1 = Count(f10, 1140, 800, 1500, 850, Yellow), black1 = Count(f10, 1140, 800, 1500, 850, Black);
  const int yellow2 = Count(f10, 1140, 846, 1500, 890, Yellow);
  EXPECT_GT(yellow1, 100);
  EXPECT_GT(black1, 100) << "yellow text gets a black outline";
  EXPECT_GT(yellow2, 100) << "the second line sits one line lower";
  EXPECT_EQ(Count(f10, 0, 0, kW, 780, Yellow), 0) << "no text above its anchor";
  // The held stroke on its own frame and the two after it, not the third.
  EXPECT_TRUE(Cyan(f10.At(1632, 108)));
  for (int frame : {11, 12, 13}) {
    const std::string out = root + "/f" + std::to_string(frame) + ".png";
    const json r = Shot(p, out, frame, true);
    ASSERT_EQ(r["status"], "ok") << r.dump();
    const Png f = ReadPng(out);
    ASSERT_EQ(f.w, kW);
    const bool held = frame < 13;
    EXPECT_EQ(r["annotations"], held ? 1 : 0) << frame;
    EXPECT_EQ(Cyan(f.At(1632, 108)), held) << frame;
    EXPECT_EQ(Count(f, 0, 0, kW, kH, Red), 0) << "frame 10's own strokes stay on frame 10";
  }
  // A frame without drawings: byte for byte the plain screenshot.
  const json with = Shot(p, root + "/f20a.png", 20, true);
  const json without = Shot(p, root + "/f20.png", 20, false);
  EXPECT_EQ(with["annotations"], 0);
  EXPECT_FALSE(without.contains("annotations"));
  const std::string a = Slurp(root + "/f20a.png"), b = Slurp(root + "/f20.png");
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "frame 20 with annotations differs from the plain screenshot";

  // Flipped, the drawings come out mirrored.
  ASSERT_EQ(p.Request({{"cmd", "flip"}})["status"], "ok");
  const json rf = Shot(p, root + "/f10flip.png", 10, true);
  ASSERT_EQ(rf["annotations"], 6) << rf.dump();
  const Png ff = ReadPng(root + "/f10flip.png");
  ASSERT_EQ(ff.w, kW);
  for (int x = 200; x <= 760; x += 40) EXPECT_TRUE(Red(ff.At(kW - 1 - x, 216))) << "mirrored at x " << kW - 1 - x;
  EXPECT_EQ(Count(ff, 0, 0, kW, kH, Red), Count(ff, kW - 781, 204, kW - 180, 229, Red));
  EXPECT_TRUE(Cyan(ff.At(kW - 1 - 1632, 108)));
  EXPECT_GT(Count(ff, kW - 1500, 800, kW - 1140 + 400, 850, Yellow), 100) << "the text's anchor mirrors too";

  EXPECT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}

TEST(AnnotatedScreenshotE2E, WithoutAFontTheTextIsLeftOutAndSaid) {
  const std::string clip = GreyClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("no-font");
  fs::remove_all(root);
  fs::create_directories(root + "/fonts");
  e2e::Player p(root + "/player", root + "/home", {"VESTREL_TEST_FONT_ROOT=" + root + "/fonts"},
                {WritePlaylist(root, clip)},
                true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  WaitLoaded(p);
  const json r = Shot(p, root + "/f10.png", 10, true);
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["annotations"], 6) << "the count is of the strokes collected";
  EXPECT_EQ(r["annotations_missing_font"], true);
  const Png f = ReadPng(root + "/f10.png");
  ASSERT_EQ(f.w, kW);
  EXPECT_TRUE(Red(f.At(480, 216))) << "every other stroke is still drawn";
  EXPECT_EQ(Count(f, 1100, 780, 1700, 920, Yellow), 0) << "the text leaves no trace";
  EXPECT_EQ(Count(f, 1100, 780, 1700, 920, Black), 0);
  // A frame without text needs no font.
  const json r11 = Shot(p, root + "/f11.png", 11, true);
  EXPECT_EQ(r11["annotations"], 1);
  EXPECT_FALSE(r11.contains("annotations_missing_font"));
  EXPECT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
  EXPECT_NE(p.Log().find("screenshot of frame 10: text annotations skipped"), std::string::npos) << p.Log();
}
