// The viewer headline: where its lines go, how a long line is cut, and the
// texts of the resolution and of the Essential level's decode sentence.
#include "app/viewer/viewer_headline.h"

#include <gtest/gtest.h>

#include "app/automation_test_support.h"

namespace {

// The text widths stay unset, and a line without a width is not shown. With margins of 5 the lines
// may run from x 5 to 995.
ViewerHeadlineInput Base() {
  ViewerHeadlineInput in;
  in.window_x0 = 0;
  in.window_x1 = 1000;
  in.window_y0 = 0;
  in.picture_x0 = 100;
  in.picture_x1 = 900;
  in.picture_top = 100;
  in.line_height = 16;
  return in;
}

// The decode line ends 14 left of the resolution and starts at 616, well clear of the mode text,
// which ends at 300. One row therefore holds all three.
TEST(ViewerHeadline, OneRowWhenTheLinesFit) {
  ViewerHeadlineInput in = Base();
  in.mode_width = 200;
  in.resolution_width = 150;
  in.decode_width = 120;
  const ViewerHeadlinePlan p = PlaceViewerHeadline(in);
  EXPECT_FALSE(p.stacked);
  EXPECT_FLOAT_EQ(p.mode.x, 100);        // at the picture's left edge
  EXPECT_FLOAT_EQ(p.resolution.x, 750);  // ending at its right edge
  EXPECT_FLOAT_EQ(p.decode.x, 750 - 14 - 120);
  EXPECT_FLOAT_EQ(p.mode.y, 100 - 16 - 5);
  EXPECT_FLOAT_EQ(p.x0, 100);
  EXPECT_FLOAT_EQ(p.x1, 900);
  EXPECT_FLOAT_EQ(p.y1 - p.y0, 16);
}

TEST(ViewerHeadline, LayoutCases) {
  struct Case {
    const char* what;
    float mode, res, dec;
    float picture_x0, picture_x1, picture_top;
    bool stacked;
    bool mode_shown, res_shown, dec_shown;
  };
  // The decode line appears only together with a resolution. A single mode text of 1200 still
  // counts as stacked because it cannot fit the window. In the last case the resolution starts at
  // 500, so the decode line would start at 500 - 14 - 500 = -14, left of the margin.
  const Case cases[] = {
      {"nothing", 0, 0, 0, 100, 900, 100, false, false, false, false},
      {"decode without resolution", 0, 0, 100, 100, 900, 100, false, false, false, false},
      {"only a mode text", 300, 0, 0, 100, 900, 100, false, true, false, false},
      {"a mode text wider than the window", 1200, 0, 0, 100, 900, 100, true, true, false, false},
      // Mode ends at 100 + 436 = 536; resolution at 900 - 350 = 550: 14 apart.
      {"exactly the gap apart", 436, 350, 0, 100, 900, 100, false, true, true, false},
      {"closer than the gap", 437, 350, 0, 100, 900, 100, true, true, true, false},
      {"decode crossing the left margin", 0, 400, 500, 100, 900, 100, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerHeadlineInput in = Base();
    in.mode_width = c.mode;
    in.resolution_width = c.res;
    in.decode_width = c.dec;
    in.picture_x0 = c.picture_x0;
    in.picture_x1 = c.picture_x1;
    in.picture_top = c.picture_top;
    const ViewerHeadlinePlan p = PlaceViewerHeadline(in);
    EXPECT_EQ(p.stacked, c.stacked);
    EXPECT_EQ(p.mode.shown, c.mode_shown);
    EXPECT_EQ(p.resolution.shown, c.res_shown);
    EXPECT_EQ(p.decode.shown, c.dec_shown);
  }
}

TEST(ViewerHeadline, StackedBlockSitsAtThePictureLeftUnlessItWouldCrossTheMargin) {
  ViewerHeadlineInput in = Base();
  in.mode_width = 437;
  in.resolution_width = 350;
  ViewerHeadlinePlan p = PlaceViewerHeadline(in);
  ASSERT_TRUE(p.stacked);
  EXPECT_FLOAT_EQ(p.mode.x, 100);
  EXPECT_FLOAT_EQ(p.resolution.x, 100);
  // The width is the room up to the right margin, not the width of the text. The block's own x1
  // below follows its widest text.
  EXPECT_FLOAT_EQ(p.mode.width, 995 - 100);
  // Two lines of 16 with 2 between them make 34, and the block ends 5 above the picture, so it
  // starts at 61.
  EXPECT_FLOAT_EQ(p.mode.y, 100 - 5 - (2 * 16 + 2));
  EXPECT_FLOAT_EQ(p.resolution.y, p.mode.y + 16 + 2);
  EXPECT_FLOAT_EQ(p.x1, 100 + 437);
  EXPECT_FLOAT_EQ(p.y1, p.resolution.y + 16);

  // A wide text pulls the block left so that it ends at the right margin.
  in.picture_x0 = 700;
  in.picture_x1 = 990;
  in.mode_width = 600;
  p = PlaceViewerHeadline(in);
  ASSERT_TRUE(p.stacked);
  // From the picture's left edge the text would end at 700 + 600 = 1300, beyond 995.
  EXPECT_FLOAT_EQ(p.mode.x, 995 - 600);
  // Near the window's top the block is held at the top margin.
  in.picture_top = 10;
  // Without the margin the block would start at 10 - 5 - 34 = -29.
  p = PlaceViewerHeadline(in);
  EXPECT_FLOAT_EQ(p.y0, 5);
}

TEST(ViewerHeadline, LongLinesEndInAnEllipsisOnACharacterBoundary) {
  // Every byte is 1 unit wide, so widths are byte counts.
  auto bytes = [](const std::string& t) { return float(t.size()); };
  const std::string dots = "...";
  EXPECT_EQ(FitHeadlineText("1920x1080", 20, dots, bytes), "1920x1080");
  // The dots take 3 of the 8 units, which leaves 5 for the text.
  EXPECT_EQ(FitHeadlineText("abcdefghij", 8, dots, bytes), "abcde...");
  EXPECT_EQ(FitHeadlineText("abc   defghij", 9, dots, bytes), "abc...");  // trailing spaces go
  // Too narrow even for the dots, so nothing is shown; at exactly 3 the dots stand alone.
  EXPECT_EQ(FitHeadlineText("abcdefghij", 2, dots, bytes), "");
  EXPECT_EQ(FitHeadlineText("abcdefghij", 3, dots, bytes), "...");
  // "×" is two bytes: a cut never lands inside it.
  const std::string times = "12\xC3\x97" "3456";
  // With 3 bytes left the cut would fall between the two bytes of the sign, so it moves back to 2.
  // One unit more lets the whole sign in.
  EXPECT_EQ(FitHeadlineText(times, 6, dots, bytes), "12...");
  EXPECT_EQ(FitHeadlineText(times, 7, dots, bytes), "12\xC3\x97...");
}

TEST(ViewerHeadline, ResolutionTexts) {
  ViewerHudResolution r = ViewerHudResolutionText(1920, 1080, false, "", 0, 0, "");
  // The literal is split because a hex escape takes in every hex digit after it, and 1080 would
  // become part of the character.
  EXPECT_EQ(r.resolution, "1920\xC3\x97" "1080");
  EXPECT_EQ(r.detail, "");
  // Half the original width gives the label "1/2". The proxy part stands in brackets in front of
  // the lock note; without a proxy the note stands alone.
  r = ViewerHudResolutionText(960, 540, true, ProxyLabel(960, 1920), 1920, 1080, "[Track A Locked: v2]");
  EXPECT_EQ(r.detail, "(proxy 1/2 \xC2\xB7 original 1920\xC3\x97" "1080) [Track A Locked: v2]");
  r = ViewerHudResolutionText(1920, 1080, false, "", 0, 0, "[A Locked: v1, B Locked: v3]");
  EXPECT_EQ(r.detail, "[A Locked: v1, B Locked: v3]");
  // A side of 1 or 0 means there is no real picture size, and then the proxy part and the note are
  // dropped too.
  for (auto wh : {std::pair{1, 1080}, std::pair{1920, 1}, std::pair{0, 0}}) {
    r = ViewerHudResolutionText(wh.first, wh.second, true, "1/2", 10, 10, "note");
    EXPECT_EQ(r.resolution, "");
    EXPECT_EQ(r.detail, "");
  }
  // 1000 / 1920 is about 0.521, which is no simple fraction, so two decimals are shown.
  EXPECT_EQ(ProxyLabel(1000, 1920), "0.52");
  EXPECT_EQ(ProxyLabel(480, 1920), "1/4");
}

TEST(ViewerHeadline, EssentialDecodeSentence) {
  EXPECT_EQ(EssentialDecodeSentence(true, 0.5f, 1.0f, false),
            "Decoding is too slow: the picture is shown at a lower resolution.");
  // 0.9995 counts as full resolution, so the sentence speaks of skipped frames instead. With the
  // first flag false there is no sentence, whatever the scales are.
  EXPECT_EQ(EssentialDecodeSentence(true, 0.9995f, 1.0f, true), "Decoding is too slow: some frames are skipped.");
  EXPECT_EQ(EssentialDecodeSentence(false, 0.5f, 1.0f, false), "");
}

TEST(ViewerHeadline, ClipSwitchIsTimedOnce) {
  automation_test::CaptureLog();
  // This needs a state with no switch started, so a test that leaves one pending before this one
  // would break it.
  LogSwitchViewportShown("fresh decode of the active clip");  // no switch pending
  EXPECT_TRUE(automation_test::LogLinesWith("[Switch] viewport shown after").empty());
  NoteClipSwitchStarted();
  LogSwitchViewportShown("decoded frame in cache");
  // The first report ended the pending switch, so this one logs nothing and the single line names
  // the first reason.
  LogSwitchViewportShown("3 s transition timeout");
  const std::vector<std::string> lines = automation_test::LogLinesWith("[Switch] viewport shown after");
  // Capturing stops before the assertion, which could otherwise leave the test early with the
  // capture still on.
  automation_test::StopCapturingLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" ms via decoded frame in cache"), std::string::npos) << lines[0];
}

}  // namespace
