// Burn-ins and the export watermark in frames written by
// `vestrelplayer --export` with no display: the bands and their text, the
// watermark's box, the refusals, and who receives the export kept out of
// every log.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/burn_in.h"
#include "export/burn_in_text.h"
#include "export/export_watermark.h"
#include "export/watermark_tokens.h"
#include "headless_run.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;

// Gives the path only; FreshDir prepares the directory. Each test passes its own leaf, so the
// files of one test cannot satisfy the existence checks of another.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

const auto Q = &e2e::ShellQuote;

using RunOutcome = e2e::HeadlessOutcome;

using e2e::Headless;

// Pixels are packed row after row with no padding, three bytes each, and At() does no bounds
// check. In a 1920 wide picture, At(1300, 44, 2) reads byte (44 * 1920 + 1300) * 3 + 2 = 257342.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // 8-bit, three channels
  unsigned char At(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * w + x) * 3 + c]; }
};

// False means the file could not be opened or its pixels could not be read. After a failed read
// the size and buffer are already set, so callers assert on the result before using the picture.
bool Load(const std::string& path, Picture& p) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return false;
  const OIIO::ImageSpec spec = in->spec();
  p.w = spec.width;
  p.h = spec.height;
  // The buffer needs its full size first, because read_image writes through a bare pointer. It
  // takes channels 0 up to but not including 3 and converts them to 8 bits, so PNG and JPEG
  // compare alike.
  p.rgb.assign(static_cast<size_t>(p.w) * p.h * 3, 0);
  return in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, p.rgb.data());
}

// Near-white pixels (every channel above `above`).
int Bright(const Picture& p, int x0, int y0, int x1, int y1, int above = 230) {
  int n = 0;
  // The box is half open and clipped to the picture, so x1 and y1 may equal the width and height.
  for (int y = std::max(0, y0); y < std::min(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); ++x)
      if (p.At(x, y, 0) > above && p.At(x, y, 1) > above && p.At(x, y, 2) > above) ++n;
  return n;
}

// Pixels whose red rose by more than 60 over the source's: the watermark's
// white at its opacity.
int Lighter(const Picture& out, const Picture& src, int x0, int y0, int x1, int y1) {
  int n = 0;
  // Only `out` limits the loop, so `src` must have the same size. The sum is done in int and does
  // not wrap: a source red of 195 or more can never count, as 255 is not above 195 + 60.
  for (int y = std::max(0, y0); y < std::min(out.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(out.w, x1); ++x)
      if (out.At(x, y, 0) > src.At(x, y, 0) + 60) ++n;
  return n;
}

// The region's pixels, for comparing two pictures.
std::vector<unsigned char> Region(const Picture& p, int x0, int y0, int x1, int y1) {
  // Unlike the counters above, this does not clip, so the box must lie inside the picture. Two
  // results are equal only if the boxes hold the same number of pixels and each byte matches.
  std::vector<unsigned char> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) out.push_back(p.At(x, y, c));
  return out;
}

// The middle row, 540 of 1080, is far from the bands at the top and bottom, so the code stays
// readable in a burnt-in frame.
int CodeOf(const Picture& p) { return e2e::FrameCodeOnRow(p.rgb, p.w, p.h, p.h / 2); }

// Takes the date text from the burn-in clock instead of formatting it here, so an overlay rebuilt
// in a test gets the date in the program's own form.
std::string Today() {
  BurnInInfo clock;
  FillBurnInClock(clock);
  return clock.date;
}

}  // namespace

// Compares a plain export with two identical burnt-in ones. The plain export is the reference
// rather than the clip itself, so decoding and conversion are the same on both sides and exact
// comparison is possible.
TEST(ExportBurnInE2E, BandsSlotTextAndFrameInkOfTheDefaultSlots) {
  const std::string clip = e2e::FrameCodedClip("burn_coded.mp4", 1920, 1080, "24", 8);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("burn_in_bands"));
  // Both ends of the range are included: source frames 2, 3 and 4 become files 1001, 1002 and
  // 1003.
  const std::vector<std::string> common = {"--export", "--source", clip, "--format", "png", "--in", "2", "--out", "4"};
  // Each run writes to its own directory under the same root, so the exports can be compared side
  // by side.
  auto run = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--output", root + "/" + out + "/"});
    args.insert(args.end(), more.begin(), more.end());
    return Headless(root, args);
  };
  const RunOutcome plain = run("plain", {});
  ASSERT_EQ(plain.code, 0) << plain.output;
  const RunOutcome burnt = run("burnt", {"--burn_in", "true"});
  ASSERT_EQ(burnt.code, 0) << burnt.output;
  EXPECT_EQ(burnt.output.find("burn-in"), std::string::npos) << "no warning with the fonts installed\n"
                                                             << burnt.output;
  const RunOutcome again = run("again", {"--burn_in", "true"});
  ASSERT_EQ(again.code, 0) << again.output;

  // Kept outside the loop so that the bottom left slot can be compared between frames once the
  // loop is done.
  std::vector<std::vector<unsigned char>> frame_ink;
  for (int n = 0; n < 3; ++n) {
    const std::string name = "/burn_coded." + std::to_string(1001 + n) + ".png";
    Picture src, out, twin;
    ASSERT_TRUE(Load(root + "/plain" + name, src));
    ASSERT_TRUE(Load(root + "/burnt" + name, out));
    ASSERT_TRUE(Load(root + "/again" + name, twin));
    ASSERT_EQ(out.w, 1920);
    ASSERT_EQ(out.h, 1080);
    EXPECT_EQ(CodeOf(out), 2 + n) << "the frame code still reads";
    // Outside the bands (rows 44 to 1035) nothing changed.
    EXPECT_EQ(Region(out, 0, 44, 1920, 1036), Region(src, 0, 44, 1920, 1036)) << name;
    // In the bands, where no text is, black at 55 % over the source.
    for (int y : {0, 20, 43, 1036, 1060, 1079}) {
      // Column 1300 lies in the gap between the centre box, which ends at 1220, and the right box,
      // which starts at 1320. The rows are the first, one inner and the last of each 44 pixel
      // band.
      for (int c = 0; c < 3; ++c) {
        // Black at 55 % leaves 45 % of the source, rounded to nearest: 160 becomes 72. The
        // tolerance of 1 allows for a different rounding in the exporter.
        const int want = static_cast<int>(src.At(1300, y, c) * 0.45 + 0.5);
        EXPECT_NEAR(out.At(1300, y, c), want, 1) << name << " row " << y;
      }
    }
    EXPECT_EQ(src.At(1300, 44, 2), out.At(1300, 44, 2)) << "row 44 is below the band";
    // Ink in each slot with text; none in the empty top centre, none for the
    // status of a clip that is no playlist row.
    EXPECT_GT(Bright(out, 0, 0, 600, 44), 100) << "top left: the clip name";
    // Under the band even a source value of 255 falls to about 115, well below the threshold of
    // 230, so bright pixels here can only be text. That is also why the empty slots can be held to
    // exactly 0.
    EXPECT_GT(Bright(out, 1320, 0, 1920, 44), 100) << "top right: user and date";
    EXPECT_GT(Bright(out, 0, 1036, 600, 1080), 100) << "bottom left: frame and timecode";
    EXPECT_GT(Bright(out, 1320, 1036, 1920, 1080), 100) << "bottom right: size and rate";
    EXPECT_EQ(Bright(out, 700, 0, 1220, 44), 0) << "top centre is empty";
    EXPECT_EQ(Bright(out, 700, 1036, 1220, 1080), 0) << "no status word";
    // "{frame}  {timecode}": the same in both exports, different per frame.
    frame_ink.push_back(Region(out, 0, 1036, 600, 1080));
    EXPECT_EQ(frame_ink.back(), Region(twin, 0, 1036, 600, 1080)) << name;
  }
  // Failed assertions inside the loop leave the test, so three entries are present here.
  EXPECT_NE(frame_ink[0], frame_ink[1]);
  EXPECT_NE(frame_ink[1], frame_ink[2]);
}

TEST(ExportBurnInE2E, CommandLineSlotsAndAnEmptyFontRoot) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("burn_in_slots"));
  // One slot given: only that slot is drawn (bottom row only).
  const RunOutcome one = Headless(root, {"--export", "--source", clip, "--format", "png", "--in", "0", "--out", "0",
                                         "--output", root + "/one/", "--burn-in", "bottom_right={frame}"});
  ASSERT_EQ(one.code, 0) << one.output;
  Picture p;
  ASSERT_TRUE(Load(root + "/one/export_coded.1001.png", p));
  // Text 12 px high stays a little below white.
  EXPECT_EQ(Bright(p, 0, 0, 280, 19, 180), 0) << "no top row";
  EXPECT_GT(Bright(p, 200, 140, 280, 160, 180), 3) << "the frame number at the bottom right";
  // The default layout fills the bottom left slot, so an empty one shows that naming a slot
  // replaces the defaults instead of adding to them.
  EXPECT_EQ(Bright(p, 0, 140, 140, 160, 180), 0);

  // No font at all: the plain fallback or a warning, once; never silent.
  fs::create_directories(root + "/nofonts");
  // The variable points the font lookup at an empty directory, so the result does not depend on
  // the fonts installed on the machine. Four frames are exported so that a message repeated per
  // frame would show up.
  const RunOutcome bare = Headless(root,
                                   {"--export", "--source", clip, "--format", "png", "--in", "0", "--out", "3",
                                    "--output", root + "/bare/", "--burn_in", "true"},
                                   {"VESTREL_TEST_FONT_ROOT=" + root + "/nofonts"});
  ASSERT_EQ(bare.code, 0) << bare.output;
  const std::string skipped = "burn-in skipped: no font on this machine";
  const std::string plain = "burn-in drawn with the plain fallback font";
  const auto count = [&](const std::string& what) {
    // Counts matches that do not overlap by resuming after each one. The text must not be empty,
    // or the position would never advance and the loop would not end.
    size_t n = 0;
    for (size_t at = 0; (at = bare.output.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  };
  // Either message is accepted, but the sum must be 1: both together, or one of them printed for
  // each of the four frames, fails.
  EXPECT_EQ(count(skipped) + count(plain), 1u) << bare.output;
  EXPECT_TRUE(fs::exists(root + "/bare/export_coded.1004.png")) << "the frames are still written";
}

// Exports the same frame with and without the mark, rebuilds the overlay in the test to learn
// where the text belongs, and then sorts each changed pixel into inside or outside that box.
TEST(ExportBurnInE2E, TheWatermarkChangesOnlyItsBoxAndNamesNoRecipient) {
  const std::string clip = e2e::FrameCodedClip("burn_coded.mp4", 1920, 1080, "24", 8);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("export_watermark"));
  const std::string who = "Acme Post";
  const std::vector<std::string> common = {"--export", "--source", clip, "--format", "jpg",
                                           "--in",     "1",      "--out", "1",   "--quality", "95"};
  auto run = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--output", root + "/" + out + "/"});
    args.insert(args.end(), more.begin(), more.end());
    return Headless(root, args);
  };
  const RunOutcome plain = run("plain", {});
  ASSERT_EQ(plain.code, 0) << plain.output;
  const RunOutcome marked = run("marked", {"--watermark", "--recipient", who});
  ASSERT_EQ(marked.code, 0) << marked.output;
  Picture src, out;
  ASSERT_TRUE(Load(root + "/plain/burn_coded.1001.jpg", src));
  ASSERT_TRUE(Load(root + "/marked/burn_coded.1001.jpg", out));
  ASSERT_EQ(out.w, 1920);

  // Where the layout puts the text, with the overlay's own margin; JPEG
  // blocks round the box out to 16 pixels (whole blocks at any chroma).
  BurnInFontCache fonts;
  // The default settings are the right ones here because the marked run gave no position, size or
  // opacity. If a default changes on the command line only, the box computed here no longer
  // matches the export.
  ExportWatermark mark;
  mark.enabled = true;
  WatermarkInfo info;
  info.recipient = who;
  info.date = Today();
  WatermarkOverlay overlay;
  ASSERT_TRUE(BuildWatermarkOverlay(ExpandWatermarkText(mark.text, info), mark, 1920, 1080, fonts, overlay));
  // The default position yields a single piece. The box arithmetic below relies on that and would
  // not cover a tiled mark.
  ASSERT_EQ(overlay.pieces.size(), 1u);
  const WatermarkOverlayPiece& piece = overlay.pieces[0];
  // Integer division rounds the left and top edges down to a multiple of 16: 1500 becomes 1488.
  // Adding 15 first rounds the right and bottom edges up: 1890 becomes 1904. The clamp matters for
  // the height, since 1080 is no multiple of 16 and could round up to 1088.
  const int bx0 = piece.x / 16 * 16, by0 = piece.y / 16 * 16;
  const int bx1 = std::min(1920, (piece.x + piece.width + 15) / 16 * 16);
  const int by1 = std::min(1080, (piece.y + piece.height + 15) / 16 * 16);
  int changed_inside = 0, changed_outside = 0;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      // One differing channel is enough, and there is no tolerance: outside the box both files
      // must decode to the same bytes.
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs = differs || src.At(x, y, c) != out.At(x, y, c);
      if (!differs) continue;
      if (x >= bx0 && x < bx1 && y >= by0 && y < by1) ++changed_inside;
      else ++changed_outside;
    }
  EXPECT_GT(changed_inside, 500) << "the text is there";
  EXPECT_EQ(changed_outside, 0) << "identical outside the watermark's box";
  // Uses the exact piece, not the rounded box, so that compression noise around the text is not
  // what gets counted.
  EXPECT_GT(Lighter(out, src, piece.x, piece.y, piece.x + piece.width, piece.y + piece.height), 300) << "white text";
  EXPECT_EQ(CodeOf(out), 1);

  // Who receives it is in the picture only: not on the console, not in the log.
  const std::string log = e2e::Slurp(fs::path(root) / "home" / "config" / "vestrel-review" / "player_debug.log");
  // Must come before the search: a missing or empty log would let the next check pass without
  // proving anything.
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find(who), std::string::npos) << log;
  EXPECT_EQ(marked.output.find(who), std::string::npos) << marked.output;
  // The output path carries the token itself. The directory on disk gets the real name, while the
  // console must go on showing the unexpanded token, or the path would give the recipient away.
  const RunOutcome named = run("named/<recipient>", {"--watermark", "--recipient", who});
  ASSERT_EQ(named.code, 0) << named.output;
  EXPECT_TRUE(fs::exists(root + "/named/" + who + "/burn_coded.1001.jpg"));
  EXPECT_EQ(named.output.find(who), std::string::npos) << named.output;
  EXPECT_NE(named.output.find("<recipient>"), std::string::npos) << named.output;

  // Tiled: the brick rows reach every part of the frame.
  const RunOutcome tiled = run("tiled", {"--watermark", "--recipient", who, "--watermark-position", "tiled"});
  ASSERT_EQ(tiled.code, 0) << tiled.output;
  Picture t;
  ASSERT_TRUE(Load(root + "/tiled/burn_coded.1001.jpg", t));
  // Splits the frame into nine cells of 640 by 360 and wants text in each. For qx = 2 and qy = 1
  // the cell covers columns 1280 to 1919 and rows 360 to 719.
  for (int qy = 0; qy < 3; ++qy)
    for (int qx = 0; qx < 3; ++qx)
      EXPECT_GT(Lighter(t, src, qx * 640, qy * 360, (qx + 1) * 640, (qy + 1) * 360), 300) << qx << "," << qy;
}

// Each case must end with exit code 2, name its reason and leave the output directory uncreated.
TEST(ExportBurnInE2E, BadBurnInAndWatermarkSettingsWriteNothing) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("burn_in_bad"));
  // Mixes unknown keys with a value of the wrong type, to show that the problems of one file are
  // reported together. The temporary stream closes at the end of the statement, so the file is
  // complete before the program reads it.
  std::ofstream(root + "/keys.json") << "{\"burn_in\": {\"tl\": \"{clip}\", \"font\": \"x\", \"colour\": 1}, "
                                        "\"watermark\": {\"opacity\": \"x\", \"where\": 1}, \"format\": \"jpg\"}";
  // Shared by the cases and not cleared between them. The run that succeeds therefore has to stay
  // last, since it may create this directory and the cases check that it is absent.
  const std::string out = root + "/out/";
  const std::vector<std::string> jpg = {"--export", "--source", clip, "--output", out, "--format", "jpg"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = jpg;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // `said` lists texts that must each appear in the output. The two range cases, opacity 5 and
  // size 30, name a recipient so that a missing one cannot be the reason for the refusal.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> said;
  } cases[] = {
      {{"--export", root + "/keys.json", "--source", clip, "--output", out},
       {"burn_in: unknown key 'colour'", "burn_in: unknown key 'font'", "watermark.opacity: a percentage, 10 to 100",
        "watermark: unknown key 'where'"}},
      {with({"--burn-in", "middle={clip}"}), {"--burn-in: unknown slot 'middle'"}},
      {with({"--watermark", "--watermark-position", "left"}), {"--watermark-position: top_left"}},
      {with({"--watermark", "--watermark-opacity", "lots"}), {"--watermark-opacity: a percentage"}},
      {with({"--watermark", "--watermark-size", "2x"}), {"--watermark-size: a percentage of the height"}},
      {with({"--watermark", "--recipient", "A", "--watermark-opacity", "5"}),
       {"watermark opacity is 10 to 100 (percent)"}},
      {with({"--watermark", "--recipient", "A", "--watermark-size", "30"}),
       {"watermark size is 1 to 20 (percent of the height)"}},
      {with({"--watermark"}), {"the watermark prints {recipient}: say who receives the export"}},
      {{"--export", "--source", clip, "--output", out, "--format", "exr", "--watermark", "--recipient", "A"},
       {"watermark refused: Watermarks are for review formats; plates stay clean (MOV, MP4 and JPEG take one)"}},
  };
  for (const auto& c : cases) {
    const RunOutcome r = Headless(root, c.args);
    EXPECT_EQ(r.code, 2) << r.output;
    for (const std::string& s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;
    EXPECT_NE(r.output.find("[Export] nothing was exported"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out)) << r.output;
  }
  // Switched off again after the file or an earlier option turned it on.
  const RunOutcome off = Headless(root, with({"--watermark", "--no-watermark", "--in", "0", "--out", "0"}));
  // A watermark without a recipient is refused in the cases above, so exit code 0 here shows that
  // the later option really cancelled it.
  EXPECT_EQ(off.code, 0) << off.output;
}

// Exports source frames 3 to 9 as seven files, then opens the first one in the player to see that
// they play as a sequence with the burn-in still visible.
TEST(ExportBurnInE2E, TheBurntInSequenceShowsItsBandAndFrames) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("burn_in_open"));
  const RunOutcome r = Headless(root, {"--export", "--source", clip, "--format", "png", "--in", "3", "--out", "9",
                                       "--output", root + "/seq/", "--burn_in", "true"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string first = root + "/seq/export_coded.1001.png";
  ASSERT_TRUE(fs::exists(first));
  e2e::Player p(root + "/player", {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", first}}).value("status", ""), "ok");
  // Sequence frame k shows source frame 3 + k, so the last one, 6, must read 9. The order also
  // covers jumps forward and a seek back, which leaves frame 1 on screen for the pixel checks
  // below.
  for (int k : {0, 4, 6, 1}) {
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", k}})["status"], "ok");
    EXPECT_TRUE(e2e::ShowsFrameCode(p, 3 + k, 30)) << "frame " << k;
  }
  // The band: along the picture's column through its middle, the blue of
  // the picture is darker in its top and bottom rows than in the rows
  // between (the clip's blue is 0x2050a0; the band keeps 45 % of it).
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadViewer(w, h, rgb));
  const int x = w / 2;
  int picture_top = -1, picture_bottom = -1;
  for (int y = 0; y < h; ++y) {
    const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
    // Tells the picture from a dark or grey surround, and must accept the darkened bands too: red
    // 32 and blue 160 become about 14 and 72 there, which still passes both conditions.
    if (c.b > 30 && c.b > c.r + 15) {
      // The first matching row becomes the top and the last one the bottom. If nothing matches
      // both stay -1, and the assertion on their distance stops the test before any row is
      // sampled.
      if (picture_top < 0) picture_top = y;
      picture_bottom = y;
    }
  }
  ASSERT_GT(picture_bottom - picture_top, 40) << "the picture is on screen";
  const int span = picture_bottom - picture_top;
  // One row in from the edge, where scaling could mix the picture with its surround.
  const e2e::Rgb band = p.WindowPixel(rgb, w, x, picture_top + 1);
  // A fifth of the way down lies below the top band, so this is the undarkened picture that both
  // bands are measured against.
  const e2e::Rgb body = p.WindowPixel(rgb, w, x, picture_top + span / 5);
  const e2e::Rgb low = p.WindowPixel(rgb, w, x, picture_bottom - 1);
  // The limit of 0.7 sits between the band's 0.45 and an unchanged 1.0, which leaves room for
  // scaling and display. With a body blue of 160 the limit is 112 and the band should be near 72.
  EXPECT_LT(band.b, body.b * 0.7) << e2e::Text(band) << " vs " << e2e::Text(body);
  EXPECT_LT(low.b, body.b * 0.7) << e2e::Text(low) << " vs " << e2e::Text(body);
}

// Covers burn-in and watermark together in one encoded movie. Exact comparison is not possible
// after the codec, so the pixel checks use tolerances and lower thresholds than the PNG test.
TEST(ExportBurnInE2E, AMovieCarriesTheBandAndTheWatermarkBox) {
  const std::string clip = e2e::FrameCodedClip("burn_coded.mp4", 1920, 1080, "24", 8);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("burn_in_movie"));
  const std::vector<std::string> common = {"--export", "--source", clip, "--format", "mov", "--audio", "none",
                                           "--in",     "2",      "--out", "3"};
  auto run = [&](const std::string& name, std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--output", root + "/" + name + ".mov"});
    args.insert(args.end(), more.begin(), more.end());
    return Headless(root, args);
  };
  const RunOutcome plain = run("plain", {});
  ASSERT_EQ(plain.code, 0) << plain.output;
  const RunOutcome both = run("both", {"--burn_in", "true", "--watermark", "--recipient", "Acme Post"});
  ASSERT_EQ(both.code, 0) << both.output;
  EXPECT_EQ(both.output.find("Acme Post"), std::string::npos) << both.output;
  Picture src, out;
  for (const char* name : {"plain", "both"}) {
    // Load reads still images, so the first frame of each movie is turned into a PNG. Both go
    // through the same command, which keeps the colour conversion equal. The paths are quoted
    // because the command runs in a shell.
    const std::string cmd = "ffmpeg -nostdin -v error -y -i " + Q(root + "/" + name + ".mov") +
                            " -frames:v 1 -pix_fmt rgb24 " + Q(root + "/" + name + ".png");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
  }
  ASSERT_TRUE(Load(root + "/plain.png", src));
  ASSERT_TRUE(Load(root + "/both.png", out));
  ASSERT_EQ(out.w, 1920);
  EXPECT_EQ(CodeOf(out), 2);
  // The bands keep 45 % of the picture (the codec adds a little noise).
  for (int y : {10, 30, 1050, 1070}) {
    // The sampled rows stay clear of the band edges at 44 and 1036, where compression can blur
    // dark into light.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.At(1300, y, c), src.At(1300, y, c) * 0.45, 4) << "row " << y;
  }
  EXPECT_NEAR(out.At(1300, 100, 2), src.At(1300, 100, 2), 4) << "below the band";
  EXPECT_GT(Bright(out, 0, 1036, 600, 1080, 200), 100) << "the frame and timecode";
  // The watermark's box (bottom right, above the bottom band) is lighter.
  BurnInFontCache fonts;
  ExportWatermark mark;
  mark.enabled = true;
  WatermarkInfo info;
  info.recipient = "Acme Post";
  info.date = Today();
  WatermarkOverlay overlay;
  // Rebuilt with the same recipient and default settings as the export, only to find the box; the
  // pixels compared come from the two movies.
  ASSERT_TRUE(BuildWatermarkOverlay(ExpandWatermarkText(mark.text, info), mark, 1920, 1080, fonts, overlay));
  ASSERT_EQ(overlay.pieces.size(), 1u);
  const WatermarkOverlayPiece& piece = overlay.pieces[0];
  EXPECT_GT(Lighter(out, src, piece.x, piece.y, piece.x + piece.width, piece.y + piece.height), 300);
  // Starts at row 100 because the text in the top band would count as lighter, and stops 16 rows
  // short of the box to allow for codec noise around the letters.
  EXPECT_EQ(Lighter(out, src, 0, 100, 1920, piece.y - 16), 0) << "nothing lighter above the box";
}

// The viewport watermark's {session} is the saved playlist's name.
TEST(ExportBurnInE2E, TheViewportWatermarkNamesThePlaylistAsTheSession) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("watermark_session"));
  const fs::path config_dir = fs::path(root) / "home" / "config" / "vestrel-review";
  fs::create_directories(config_dir);
  // The settings are written before the player starts, into the home directory it is given below.
  nlohmann::json cfg;
  cfg["show_watermark"] = true;
  cfg["watermark_source"] = 1;
  // The closing bar makes the end of the text visible: an empty session gives "S |", so a missing
  // name can be told from a text that was cut short.
  cfg["watermark_custom_text"] = "S {session}|";
  std::ofstream(config_dir / "session_config.json") << cfg.dump();
  e2e::Player p(root + "/run", root + "/home", {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  // Polls the status until the text matches or time runs out. The last answer is kept either way,
  // so the check that follows reports what was really shown.
  nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return s["watermark"].value("text", "") == "S |"; }, 30);
  EXPECT_EQ(st["watermark"].value("text", ""), "S |") << "no playlist file yet";
  ASSERT_EQ(p.Request({{"cmd", "save-playlist"}, {"path", root + "/dailies_0412.vpl"}})["status"], "ok");
  // Saving a copy names nothing; the playlist opened from the file does.
  ASSERT_EQ(p.Request({{"cmd", "load-playlist"}, {"path", root + "/dailies_0412.vpl"}})["status"], "ok");
  // The session is the file's name without directory or extension: dailies_0412.vpl gives
  // dailies_0412.
  st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) { return s["watermark"].value("text", "") == "S dailies_0412|"; }, 30);
  EXPECT_EQ(st["watermark"].value("text", ""), "S dailies_0412|") << st["watermark"].dump();
}
