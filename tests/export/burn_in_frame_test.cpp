// The burn-in and the watermark of export frames: slot lines with their
// status, the command-line slots, the watermark's settings, text and layout,
// and what each draws into a float frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include "export/burn_in.h"
#include "export/burn_in_frame.h"
#include "export/burn_in_text.h"
#include "export/export_watermark.h"
#include "export/watermark_tiles.h"
#include "export/watermark_tokens.h"

// stb_truetype's own answers, to check our measuring against.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace fs = std::filesystem;

namespace {

// Checks the text and marks laid over exported frames, from template to pixel. The first tests
// cover expanding slots and tokens, reading settings and computing layout without drawing; the
// later ones measure text with stb_truetype as a reference, draw into small float canvases and
// then into whole frames. Flat supplies a plain picture whose values are known, and At and
// BrightIn read the result back, so that ink, darkened bands and untouched areas can be told
// apart.
exportdetail::FloatFrame Flat(int w, int h, float r, float g, float b) {
  exportdetail::FloatFrame f;
  f.width = w;
  f.height = h;
  f.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    f.pixels[i * 4 + 0] = r;
    f.pixels[i * 4 + 1] = g;
    f.pixels[i * 4 + 2] = b;
    f.pixels[i * 4 + 3] = 1.0f;
  }
  return f;
}

// Points at the four floats of one pixel, with rows stored one after another. Nothing checks the
// range, and the pointer holds only while the frame's pixels are not resized.
const float* At(const exportdetail::FloatFrame& f, int x, int y) {
  return f.pixels.data() + (static_cast<size_t>(y) * f.width + x) * 4;
}

// Pixels in [x0, x1) x [y0, y1) brighter than `above` in red.
int BrightIn(const exportdetail::FloatFrame& f, int x0, int y0, int x1, int y1, float above) {
  // The rectangle is cut to the frame, so a range that reaches outside is allowed. A value equal
  // to `above` is not counted.
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(f.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(f.width, x1); ++x)
      if (At(f, x, y)[0] > above) ++n;
  return n;
}

// An existing but empty folder, handed to a font cache so that it finds no font files there.
std::string EmptyFontRoot() {
  const fs::path p = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "burn-in-frame" / "no-fonts";
  fs::create_directories(p);
  return p.string();
}

}  // namespace

TEST(BurnInSlots, StatusPositionAndKind) {
  // `pos` is the byte offset of the status within the finished line, or -1 when the line does not
  // hold it unchanged. "Review: " is 8 bytes, so its status starts at 8. "Three   spaces" loses a
  // blank and "trail " its last one, so neither is found. `kind` is 1 for approved, 2 for not
  // approved and 0 for the rest; with two statuses the first one is reported.
  const struct {
    std::string tmpl, status;
    std::string text;
    std::int64_t pos;
    int kind;
  } cases[] = {
      {"{status}", "Approved", "Approved", 0, 1},
      {"Review: {status}", "Not Approved", "Review: Not Approved", 8, 2},
      {"{STATUS} now", "Pending", "Pending now", 0, 0},
      {"{clip}  {status}", "Two  spaces", "sh010  Two  spaces", 7, 0},
      {"{clip} {status}", "Three   spaces", "sh010 Three  spaces", -1, 0},
      {"{clip} {status}", " lead", "sh010  lead", 6, 0},
      {"{clip} {status}", "trail ", "sh010 trail", -1, 0},
      {"{clip}", "Approved", "sh010", -1, 0},
      {"{status}", "", "", -1, 0},
      {"{clip} {status} {status}", "Approved", "sh010 Approved Approved", 6, 1},
  };
  for (const auto& c : cases) {
    BurnInSpec spec;
    spec.slots = {};
    spec.slots[4] = c.tmpl;
    // Slot 0 has a status as well, so the empty slot 1 coming back with -1 shows that no position
    // is carried over from its neighbour.
    spec.slots[0] = "{status}";
    BurnInInfo info;
    info.clip = "sh010";
    info.status = c.status;
    const std::vector<BurnInSlotLine> lines = ExpandBurnInSlots(spec, info);
    // One line for each slot, empty ones included, so the index of a line is the index of its
    // slot.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].text, c.text) << c.tmpl;
    EXPECT_EQ(lines[4].status_pos, c.pos) << c.tmpl << " / " << c.status;
    EXPECT_EQ(lines[4].status_kind, c.kind) << c.tmpl;
    EXPECT_EQ(lines[1].status_pos, -1) << "an empty slot has no status";
  }
}

TEST(BurnInSlots, CommandLineSlots) {
  // The name ends at the first '=', so "tc=a=b" sets the text "a=b". Short names, capitals and
  // names without the underscore are accepted, but a leading blank makes the name unknown. An
  // empty text is valid and clears the slot.
  const struct {
    std::string arg;
    bool ok;
    int slot;
    std::string text;
    std::string error_has;
  } cases[] = {
      {"top_left={clip}", true, 0, "{clip}", ""},
      {"BR={frame}  {timecode}", true, 5, "{frame}  {timecode}", ""},
      {"bottomcenter=", true, 4, "", ""},
      {"tc=a=b", true, 1, "a=b", ""},
      {"middle={clip}", false, -1, "", "unknown slot 'middle'"},
      {" tl={clip}", false, -1, "", "unknown slot ' tl'"},
      {"{clip}", false, -1, "", "top_left={clip}"},
  };
  for (const auto& c : cases) {
    BurnInSpec spec = DefaultBurnInSpec();
    // Kept to show that a refused argument leaves all slots as they were.
    const BurnInSpec before = spec;
    std::string error;
    EXPECT_EQ(ParseBurnInArg(c.arg, spec, error), c.ok) << c.arg;
    if (c.ok) {
      EXPECT_EQ(spec.slots[static_cast<size_t>(c.slot)], c.text) << c.arg;
    } else {
      // The argument without '=' is answered with an example of the right form, which is what its
      // expected text looks for.
      EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
      EXPECT_EQ(spec.slots, before.slots) << "a refused slot changes nothing";
    }
  }
}

TEST(ExportWatermarkSettings, JsonProblemsDefaultsAndNames) {
  ExportWatermark fresh;
  EXPECT_FALSE(fresh.enabled);
  EXPECT_EQ(fresh.text, "{recipient} \xC2\xB7 {date} \xC2\xB7 CONFIDENTIAL");
  // Positions count through the grid row by row, from 0 at the top left to 8 at the bottom right;
  // 9 is the tiled pattern.
  EXPECT_EQ(fresh.position, 8);
  EXPECT_EQ(fresh.opacity, 55);
  EXPECT_EQ(fresh.size, 3.0f);

  const std::string kPos =
      "watermark.position: top_left, top_center, top_right, middle_left, center, middle_right, bottom_left, "
      "bottom_center, bottom_right or tiled";
  // An object turns the mark on even when it is empty, while the bare number leaves it off. A
  // value that cannot be used keeps the default and adds a message. 54.5 is rounded to 55, and 5
  // is stored as given, since the lower limit is applied when drawing.
  const struct {
    nlohmann::json value;
    bool enabled;
    WatermarkPosition position;
    int opacity;
    std::vector<std::string> problems;
  } cases[] = {
      {false, false, 8, 55, {}},
      {nlohmann::json::object(), true, 8, 55, {}},
      {{{"position", "Centre"}}, true, 4, 55, {}},
      {{{"position", "tile"}}, true, 9, 55, {}},
      {{{"position", "left"}}, true, 8, 55, {kPos}},
      {{{"opacity", 54.5}}, true, 8, 55, {}},
      {{{"opacity", 5}}, true, 8, 5, {}},
      {{{"opacity", "half"}, {"size", "big"}, {"text", 3}, {"enabled", 1}},
       true, 8, 55,
       {"watermark.enabled: true or false", "watermark.opacity: a percentage, 10 to 100",
        "watermark.size: a percentage of the height", "watermark.text: a string"}},
      {{{"font", "x"}}, true, 8, 55, {"watermark: unknown key 'font'"}},
      {12, false, 8, 55, {"watermark: true/false or an object (text, position, opacity, size)"}},
  };
  for (const auto& c : cases) {
    ExportWatermark m;
    // A text unlike the default, so that a reader which resets it would be noticed.
    m.text = "kept";
    // The whole list is compared, so the order of the messages counts too.
    EXPECT_EQ(WatermarkFromJson(c.value, m), c.problems) << c.value.dump();
    EXPECT_EQ(m.enabled, c.enabled) << c.value.dump();
    EXPECT_EQ(m.position, c.position) << c.value.dump();
    EXPECT_EQ(m.opacity, c.opacity) << c.value.dump();
    EXPECT_EQ(m.text, "kept") << "a bad or missing text keeps the old one";
  }
  ExportWatermark odd;
  // A position outside the list is written and labelled as the bottom right.
  odd.position = 12;
  EXPECT_EQ(WatermarkToJson(odd)["position"], "bottom_right");
  EXPECT_EQ(WatermarkPositionLabel(1), "Top Center");
  EXPECT_EQ(WatermarkPositionLabel(9), "Tiled");
  EXPECT_EQ(WatermarkPositionLabel(-1), "Bottom Right");

  // Known tokens appear in the summary without braces and in lower case. {user} is not a token for
  // exports, so it stays as typed, and a text of blanks alone counts as none.
  const struct {
    bool enabled;
    std::string text;
    WatermarkPosition position;
    std::string summary;
  } summaries[] = {
      {false, "x", 8, "Off"},
      {true, " \t", 8, "No text"},
      {true, kWatermarkDefaultText, 8, "recipient \xC2\xB7 date \xC2\xB7 CONFIDENTIAL"},
      {true, "{STUDIO} proof", 9, "studio proof (tiled)"},
      {true, "{user}", 8, "{user}"},
  };
  for (const auto& s : summaries) {
    ExportWatermark m;
    m.enabled = s.enabled;
    m.text = s.text;
    m.position = s.position;
    EXPECT_EQ(WatermarkSummary(m), s.summary);
  }
}

TEST(ExportWatermarkText, PartsNamesAndExpansionByMask) {
  // The viewer's ten names and the export's nine share six (date, time, version, frame, timecode
  // and session), which leaves 10 + 9 - 6 = 13.
  EXPECT_EQ(WatermarkTokenNamesFor(3).size(), 13u);
  EXPECT_TRUE(WatermarkTokenNamesFor(0).empty());
  EXPECT_EQ(WatermarkTokenNamesFor(1),
            (std::vector<std::string>{"user", "email", "ip", "date", "time", "shot", "version", "frame", "timecode",
                                      "session"}));
  EXPECT_EQ(WatermarkTokenNames(), (std::vector<std::string>{"recipient", "date", "time", "clip", "version", "frame",
                                                             "timecode", "session", "studio"}));

  WatermarkInfo info;
  info.recipient = "Acme Post";
  info.date = "2026-12-29";
  info.clip = "sh010";
  info.studio = "North";
  info.has_frame = true;
  // 1800 frames make one minute when counted at 30. Drop-frame counting skips the first two
  // numbers of that minute, so the result is 00:01:00;02.
  info.frame = 1800;
  info.fps = 29.97;
  info.drop_frame = true;
  EXPECT_EQ(ExpandWatermarkText("{Recipient} for {studio}: {clip} {frame} {timecode}", info),
            "Acme Post for North: sh010 1800 00:01:00;02");
  EXPECT_EQ(ExpandWatermarkText("{user} {shot} {email}", info), "{user} {shot} {email}") << "viewer-only tokens";
  info.has_frame = false;
  // Without a frame both tokens become empty text and do not stay as typed; the brackets make that
  // visible.
  EXPECT_EQ(ExpandWatermarkText("[{frame}|{timecode}]", info), "[|]");
  // The viewer's mask knows {user} but not {recipient}.
  WatermarkTokenFacts facts;
  facts.user = "ann";
  facts.recipient = "Acme";
  // A token outside the mask is left alone even though its fact is filled in.
  EXPECT_EQ(ExpandWatermarkTokens("{USER} {recipient}", facts, 1), "ann {recipient}");

  // Neighbouring plain text is joined into one part, and a token's name comes without braces in
  // lower case. "{a{date}" stays plain as a whole: the inner {date} is not picked out after an
  // unmatched brace.
  const struct {
    std::string text;
    std::vector<std::pair<std::string, bool>> parts;
  } cases[] = {
      {"", {}},
      {"Shot {date} ok", {{"Shot ", false}, {"date", true}, {" ok", false}}},
      {"only {user} here", {{"only {user} here", false}}},
      {"{a{date}", {{"{a{date}", false}}},
      {"{CLIP}{clip}x}", {{"clip", true}, {"clip", true}, {"x}", false}}},
      {"open { none", {{"open { none", false}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, bool>> got;
    for (const WatermarkTextPart& p : WatermarkTextParts(c.text)) got.emplace_back(p.text, p.token);
    EXPECT_EQ(got, c.parts) << c.text;
  }
}

TEST(ExportWatermarkLayout, CellsAndBrickRows) {
  struct Box {
    float x, y;
  };
  // The margin is the height of the text, but at least 4: a box of 300 x 32 at the bottom right
  // starts at 1920 - 300 - 32 = 1588 and 1080 - 32 - 32 = 1016. Centred positions are rounded, so
  // a width of 301 gives 809.5 and then 810. The unknown position 42 is treated as the bottom
  // right.
  const struct {
    int W, H;
    float w, h;
    WatermarkPosition pos;
    Box want;
  } cells[] = {
      {1920, 1080, 300, 32, 8, {1588, 1016}}, {1920, 1080, 300, 32, 0, {32, 32}},
      {1920, 1080, 300, 32, 4, {810, 524}},   {1920, 1080, 300, 2.4f, 0, {4, 4}},
      {1920, 1080, 300, 30, 6, {30, 1020}},   {1920, 1080, 301, 32, 1, {810, 32}},
      {1920, 1080, 300, 32, 5, {1588, 524}},  {1920, 1080, 300, 32, 42, {1588, 1016}},
  };
  for (const auto& c : cells) {
    const std::vector<WatermarkBox> b = WatermarkLayout(c.W, c.H, c.w, c.h, c.pos);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].x, c.want.x) << c.pos;
    EXPECT_EQ(b[0].y, c.want.y) << c.pos;
    EXPECT_EQ(b[0].w, c.w);
  }
  // A frame or a text without size gives no boxes at all, in both the single and the tiled layout.
  EXPECT_TRUE(WatermarkLayout(0, 1080, 10, 10, 8).empty());
  EXPECT_TRUE(WatermarkLayout(100, 100, 0, 10, 9).empty());
  // A vanishing box ends (bounded) rather than looping for ever.
  EXPECT_LE(WatermarkLayout(100, 100, 1e-30f, 1e-30f, 9).size(), 4'000'000u);

  // Rows are three text heights apart, 120 here, and columns are the width plus two heights, 180.
  // Every other row is shifted left by half a column, so 40 becomes -50 and the first box starts
  // outside the frame.
  const std::vector<WatermarkBox> tiles = WatermarkLayout(1000, 500, 100, 40, 9);
  std::vector<float> tops;
  // Takes each row's top once, which relies on the boxes coming row by row.
  for (const WatermarkBox& b : tiles)
    if (tops.empty() || tops.back() != b.y) tops.push_back(b.y);
  EXPECT_EQ(tops, (std::vector<float>{40, 160, 280, 400}));
  std::vector<float> row0, row1;
  for (const WatermarkBox& b : tiles) {
    // Comparing floats exactly is fine here because whole numbers this small are represented
    // without error.
    if (b.y == 40) row0.push_back(b.x);
    if (b.y == 160) row1.push_back(b.x);
  }
  EXPECT_EQ(row0, (std::vector<float>{40, 220, 400, 580, 760, 940}));
  EXPECT_EQ(row1, (std::vector<float>{-50, 130, 310, 490, 670, 850}));
}

TEST(BurnInText, KernedWidthsAreTheFontsOwn) {
  BurnInFontCache fonts;
  const auto font = fonts.Get(0, false, false);
  ASSERT_NE(font, nullptr);
  stbtt_fontinfo info;
  // stb_truetype keeps a pointer into the bytes and does not copy them, so the font has to stay
  // alive as long as info is used.
  ASSERT_TRUE(stbtt_InitFont(&info, font->bytes.data(), stbtt_GetFontOffsetForIndex(font->bytes.data(), 0)));
  const float size = 40;
  // Turns font units into pixels so that the height from ascent to descent is 40.
  const float scale = stbtt_ScaleForPixelHeight(&info, size);
  // The last text holds two-byte UTF-8 letters, so measuring it byte by byte would give another
  // width.
  for (const std::string text : {"AVAT", "To Wa", "LTAV", "Hello, \xC3\xA9t\xC3\xA9"}) {
    const std::vector<std::uint32_t> cps = BurnInUtf8ToCodepoints(text);
    float plain = 0, kerned = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
      int adv = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&info, static_cast<int>(cps[i]), &adv, &lsb);
      plain += adv * scale;
      kerned += adv * scale;
      // Kerning belongs to a pair, so the last letter adds its advance only.
      if (i + 1 < cps.size())
        kerned += stbtt_GetCodepointKernAdvance(&info, static_cast<int>(cps[i]), static_cast<int>(cps[i + 1])) * scale;
    }
    EXPECT_NEAR(BurnInMeasureText(*font, text, size), kerned, 1e-3) << text;
    if (std::string(text) == "AVAT") {
      // Without this check a font that has no kerning would let a measurement that ignores kerning
      // pass.
      EXPECT_LT(kerned, plain - 1) << "the pair AV is kerned in this font";
    }
  }
}

TEST(BurnInIcon, ShapesStrokeWidthAndClipping) {
  const float white[4] = {1, 1, 1, 1};
  // Each call draws into a cleared canvas of its own and returns all the pixels, so two icons can
  // be compared as a whole.
  auto draw = [&](int kind, float size) {
    std::vector<float> px(64 * 64 * 4, 0.0f);
    // The canvas only points at the pixels, so px has to outlive the drawing.
    BurnInCanvas c{64, 64, px.data()};
    BurnInDrawStatusIcon(c, 20, 20, size, kind, white);
    return px;
  };
  EXPECT_EQ(draw(7, 24), draw(0, 24)) << "an unknown kind is the clock";
  EXPECT_NE(draw(1, 24), draw(2, 24));
  // At half a pixel the icon is too small to draw and the canvas stays empty.
  const std::vector<float> none = draw(1, 0.5f);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0.0f; }));
  // The cross at 24 px: its stroke (0.15 of the size) is about 3.6 px thick
  // across the diagonal; the fully covered run along a row is about
  // 3.6 * sqrt(2) wide.
  const std::vector<float> cross = draw(2, 24);
  int best = 0;
  for (int y = 22; y < 42; ++y) {
    int run = 0;
    for (int x = 0; x < 64; ++x) {
      // Counts neighbouring pixels that are more than half covered and starts again at each gap,
      // so the two strokes are not added together.
      run = cross[(static_cast<size_t>(y) * 64 + x) * 4 + 3] > 0.5f ? run + 1 : 0;
      // Row 26 is six rows above the middle of the icon, where the two strokes lie apart. At the
      // crossing they would merge into one wider run.
      if (y == 26) best = std::max(best, run);
    }
  }
  // 3.6 * 1.414 is about 5.1, so runs of 4 to 6 pixels pass, which leaves room for soft edges.
  EXPECT_NEAR(best, 3.6 * std::sqrt(2.0), 1.6);
  // Near the edge: no write beyond the canvas (guard rows stay 0).
  std::vector<float> guarded(64 * 80 * 4, 0.0f);
  // The buffer has 80 rows and the canvas begins at row 8, so 8 guard rows remain above its 64
  // rows and 8 below.
  BurnInCanvas inner{64, 64, guarded.data() + 64 * 8 * 4};
  // One icon crosses the top and left edges, the next the bottom and right ones.
  BurnInDrawStatusIcon(inner, -10, -10, 40, 2, white);
  BurnInDrawStatusIcon(inner, 50, 50, 40, 1, white);
  for (size_t i = 0; i < 64 * 8 * 4; ++i) {
    ASSERT_EQ(guarded[i], 0.0f);
    // Counts back from the end, so the lower guard rows are checked in the same loop as the upper
    // ones.
    ASSERT_EQ(guarded[guarded.size() - 1 - i], 0.0f);
  }
}

TEST(BurnInFrameDrawing, BandsSlotsAndUntouchedMiddle) {
  BurnInFontCache fonts;
  // The three channels differ, so a mix-up between red and blue would show. The source is kept for
  // comparison, and each case draws on a copy.
  const exportdetail::FloatFrame source = Flat(1920, 1080, 0.2f, 0.4f, 0.6f);
  exportdetail::FloatFrame f = source;
  BurnInInfo info;
  info.clip = "sh010";
  info.frame = 1001;
  info.width = 1920;
  info.height = 1080;
  BurnInSpec spec = DefaultBurnInSpec();
  ASSERT_TRUE(exportdetail::BurnInFrame(f, spec, info, fonts));
  // Bands: rows 0..43 and 1036..1079, black at 55 % over the source where
  // no text is.
  for (int y : {0, 43, 1036, 1079}) {
    // Column 1260 lies between the centre and the right slot, where no text reaches. The red there
    // is 0.2 * 0.45 = 0.09.
    const float* p = At(f, 960 + 300, y);
    EXPECT_NEAR(p[0], 0.2f * 0.45f, 1e-5) << y;
    EXPECT_NEAR(p[2], 0.6f * 0.45f, 1e-5) << y;
    EXPECT_NEAR(p[3], 1.0f, 1e-6) << y;
  }
  for (int y : {44, 540, 1035})
    for (int x : {0, 960, 1919}) EXPECT_EQ(At(f, x, y)[0], At(source, x, y)[0]) << x << "," << y;
  // Ink in the slots that have text (white over the darkened band).
  EXPECT_GT(BrightIn(f, 0, 0, 500, 44, 0.9f), 50) << "top left: the clip";
  EXPECT_EQ(BrightIn(f, 700, 0, 1220, 44, 0.9f), 0) << "top centre is empty";
  EXPECT_GT(BrightIn(f, 0, 1036, 500, 1080, 0.9f), 50) << "bottom left: frame and timecode";
  EXPECT_GT(BrightIn(f, 1420, 1036, 1920, 1080, 0.9f), 50) << "bottom right: resolution";
  // The default slots leave this place for the status, and info has none yet.
  EXPECT_EQ(BrightIn(f, 800, 1036, 1120, 1080, 0.9f), 0) << "no status, no word";

  // With only the bottom centre's status: no top band, a check mark and the
  // word centred as one block.
  exportdetail::FloatFrame g = source;
  BurnInSpec only;
  only.slots = {};
  only.slots[4] = "{status}";
  info.status = "Approved";
  ASSERT_TRUE(exportdetail::BurnInFrame(g, only, info, fonts));
  EXPECT_EQ(At(g, 5, 5)[0], 0.2f) << "the top row has no text, so no band";
  // Starts as an empty range, so x1 is still -1 if no bright pixel was found and the assertion
  // below catches that.
  int x0 = 1920, x1 = -1;
  for (int y = 1036; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x)
      if (At(g, x, y)[0] > 0.9f) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
  ASSERT_GE(x1, 0);
  // Centring the word alone would shift the middle of the bright range to one side by the room the
  // icon takes.
  EXPECT_NEAR((x0 + x1) / 2.0, 960, 6) << "icon and word centred together";
  // The icon's square is the text size (27) in front of the word.
  EXPECT_GT(BrightIn(g, x0, 1036, x0 + 27, 1080, 0.9f), 20);

  // Background off: nothing changes outside the glyphs and shadows.
  exportdetail::FloatFrame h = source;
  BurnInSpec bare = DefaultBurnInSpec();
  bare.background = false;
  ASSERT_TRUE(exportdetail::BurnInFrame(h, bare, info, fonts));
  // The same column as before, so the band is missing here and not merely hidden by text.
  EXPECT_EQ(At(h, 1260, 20)[0], 0.2f);
  EXPECT_EQ(At(h, 1260, 1060)[0], 0.2f);

  // Empty slots or an empty frame: untouched.
  exportdetail::FloatFrame e = source;
  BurnInSpec none;
  none.slots = {};
  // Having nothing to draw counts as success, and the frame stays the same to the last value.
  ASSERT_TRUE(exportdetail::BurnInFrame(e, none, info, fonts));
  EXPECT_EQ(e.pixels, source.pixels);
}

TEST(BurnInFrameDrawing, WithoutTrueTypeFontsThePlainFallbackDrawsTheBottomLeft) {
  BurnInFontCache none(EmptyFontRoot());
  exportdetail::FloatFrame f = Flat(640, 1080, 0.5f, 0.5f, 0.5f);
  BurnInInfo info;
  info.clip = "sh010";
  info.frame = 1001;
  // Set by the call when it had to take the plain renderer, whether or not that renderer managed
  // to draw.
  bool plain = false;
  const bool drawn = exportdetail::BurnInFrame(f, DefaultBurnInSpec(), info, none, &plain);
  EXPECT_TRUE(plain);
  // Whether this machine's OpenImageIO can render text at all decides which
  // of the two roads is taken; both must say so.
  OIIO::ImageBuf probe(OIIO::ImageSpec(64, 64, 4, OIIO::TypeDesc::FLOAT));
  const float one[4] = {1, 1, 1, 1};
  // Asks OpenImageIO itself with an empty font name, so the expected result follows the machine
  // the test runs on.
  const bool oiio_text = OIIO::ImageBufAlgo::render_text(probe, 4, 40, "Ab", 20, "", OIIO::cspan<float>(one, 4));
  ASSERT_EQ(drawn, oiio_text) << "false only when the plain renderer failed too";
  if (!drawn) return;
  // Only the bottom-left text, white above its black copy, no bands.
  EXPECT_GT(BrightIn(f, 0, 980, 640, 1080, 0.9f), 20);
  // The grey is 0.5, so a limit of 0.6 catches even faint ink above the bottom area.
  EXPECT_EQ(BrightIn(f, 0, 0, 640, 900, 0.6f), 0);
  EXPECT_EQ(At(f, 600, 5)[0], 0.5f);
}

TEST(ExportWatermarkOverlay, SizesPiecesAndTheComposite) {
  BurnInFontCache fonts;
  ExportWatermark mark;
  mark.enabled = true;
  WatermarkOverlay o;
  ASSERT_TRUE(BuildWatermarkOverlay("Acme Post \xC2\xB7 CONFIDENTIAL", mark, 1920, 1080, fonts, o));
  // The default size is 3 percent of the height: 1080 * 0.03 = 32.4.
  EXPECT_NEAR(o.font_size, 32.4f, 1e-4);
  ASSERT_EQ(o.boxes.size(), 1u);
  ASSERT_EQ(o.pieces.size(), 1u);
  // Margin 2 + 4 + 2 around the box.
  EXPECT_EQ(o.pieces[0].x, static_cast<int>(std::floor(o.boxes[0].x - 8)));
  EXPECT_EQ(o.pieces[0].y, static_cast<int>(std::floor(o.boxes[0].y - 8)));
  // The right margin is 32, and the text's own width decides where the box begins.
  EXPECT_EQ(o.boxes[0].x, std::round(1920 - 32 - o.text_width));

  mark.size = 1;
  ASSERT_TRUE(BuildWatermarkOverlay("x", mark, 320, 180, fonts, o));
  // 1 percent of 180 would be only 1.8 pixels.
  EXPECT_EQ(o.font_size, 6.0f) << "at least 6 pixels";

  // Tiled: pieces only where boxes meet the frame, cut to it.
  mark.size = 3;
  mark.position = kWatermarkTiled;
  // The same overlay object is filled again, so pieces of the earlier build must not remain.
  ASSERT_TRUE(BuildWatermarkOverlay("TILED", mark, 640, 360, fonts, o));
  EXPECT_GT(o.pieces.size(), 4u);
  for (const WatermarkOverlayPiece& p : o.pieces) {
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x + p.width, 640);
    EXPECT_LE(p.y + p.height, 360);
  }

  // The composite on one pixel: shadow first, then text.
  WatermarkOverlay one;
  one.width = 2;
  one.height = 1;
  WatermarkOverlayPiece piece;
  piece.x = 1;
  piece.width = 1;
  piece.height = 1;
  piece.text = {0.5f};
  // A shadow above 1 is held to 1 before it is used.
  piece.shadow = {2.0f};
  one.pieces.push_back(piece);
  std::vector<float> px = {0.8f, 0.2f, 0.4f, 1.0f, 0.8f, 0.2f, 0.4f, 0.5f};
  BurnInCanvas c{2, 1, px.data()};
  CompositeWatermark(one, 50, c);
  // At 50 percent the shadow gets 1 * 0.6 * 0.5 = 0.3 and the text 0.5 * 0.5 = 0.25. Red then goes
  // 0.8 * 0.7 = 0.56, and 0.56 * 0.75 + 0.25 = 0.67.
  const float s = 1.0f * 0.6f * 0.5f, t = 0.5f * 0.5f;
  EXPECT_EQ(px[0], 0.8f) << "outside the piece nothing changes";
  EXPECT_NEAR(px[4], 0.8f * (1 - s) * (1 - t) + t, 1e-6);
  EXPECT_NEAR(px[5], 0.2f * (1 - s) * (1 - t) + t, 1e-6);
  // Alpha takes the same two steps: 0.3 + 0.5 * 0.7 = 0.65 after the shadow, then 0.25 + 0.65 *
  // 0.75 = 0.7375 after the text.
  const float a1 = s + 0.5f * (1 - s);
  EXPECT_NEAR(px[7], t + a1 * (1 - t), 1e-6);
  // Opacity is held to 10..100; a frame of another size is left alone.
  std::vector<float> low = {0, 0, 0, 1, 0, 0, 0, 1};
  BurnInCanvas lc{2, 1, low.data()};
  CompositeWatermark(one, 0, lc);
  // An opacity of 0 is raised to 10 percent, so the text adds 0.5 * 0.1 = 0.05. The shadow cannot
  // darken a black pixel any further.
  EXPECT_NEAR(low[4], 0.5f * 0.1f, 1e-6);
  std::vector<float> other(12, 0.0f);
  // Three pixels wide where the overlay was made for two, so nothing is drawn.
  BurnInCanvas oc{3, 1, other.data()};
  CompositeWatermark(one, 100, oc);
  EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](float v) { return v == 0.0f; }));

  BurnInFontCache nothing(EmptyFontRoot());
  EXPECT_FALSE(BuildWatermarkOverlay("x", mark, 64, 64, nothing, o)) << "no font: the export fails";
  // The result is true because an empty text leaves nothing to draw; only a text that needs a font
  // fails without one.
  EXPECT_TRUE(BuildWatermarkOverlay("", mark, 64, 64, nothing, o)) << "nothing to draw needs no font";
}
