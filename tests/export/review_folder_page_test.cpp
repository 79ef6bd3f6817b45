// The review page: captions, the SVG overlay of each stroke kind in picture
// pixels, numbers as a text stream writes them, and the shot blocks.
#include <gtest/gtest.h>

#include "export/review_folder_page.h"

namespace {

// Points are given as fractions of the picture, not pixels. The third colour channel keeps its
// default, which the overlay test below expects to come out as 0.
AnnotationStroke Stroke(int type, std::vector<std::pair<float, float>> pts, float size) {
  AnnotationStroke s;
  s.type = type;
  for (auto [x, y] : pts) s.points.push_back({x, y, 1.0f});
  s.size = size;
  s.color[0] = 1.0f;
  s.color[1] = 0.5f;
  s.color[3] = 0.75f;
  return s;
}

TEST(ReviewFolderPage, NumbersAndCaptions) {
  // Numbers keep six significant digits, as a default stream does: 1234.5678 is rounded to
  // 1234.57, and 1500000, with seven digits, changes to exponent form.
  EXPECT_EQ(ReviewPage::Num(960), "960");
  EXPECT_EQ(ReviewPage::Num(1234.5678), "1234.57");
  EXPECT_EQ(ReviewPage::Num(1500000), "1.5e+06");
  // Five strokes have four different authors: the first two are named, Cy and Di become "+2", and
  // the second Ann is not counted again. One held stroke is enough for the "held" part.
  std::vector<AnnotationStroke> s(5, Stroke(0, {{0, 0}}, 1));
  const char* names[] = {"Ann", "Bo", "Cy", "Di", "Ann"};
  for (int i = 0; i < 5; ++i) s[i].author.name = names[i];
  s[1].hold = 4;
  s[2].proposed = true;
  EXPECT_EQ(ReviewPage::Caption(1012, s), "Frame 1012 - Ann, Bo +2 - held 4 frames - proposed by Cy");
  std::vector<AnnotationStroke> plain(1, Stroke(0, {{0, 0}}, 1));
  EXPECT_EQ(ReviewPage::Caption(7, plain), "Frame 7");
  // A proposed stroke without an author's name drops the "by" part instead of leaving it dangling.
  plain[0].proposed = true;
  EXPECT_EQ(ReviewPage::Caption(7, plain), "Frame 7 - proposed");
}

TEST(ReviewFolderPage, OverlayElementsSitInPicturePixels) {
  AnnotationStroke text = Stroke(1, {{0.5f, 0.25f}}, 10);
  // The line break splits the text into two elements, and "<" and the quotes must be escaped for
  // the page to stay well formed.
  text.text = "a<b\n'c'";
  text.font_idx = 2;
  text.alignment = 1;
  const std::string t = ReviewPage::Overlay({text}, 1920, 1080);
  EXPECT_NE(t.find("viewBox=\"0 0 1920 1080\""), std::string::npos) << t;
  // The position is 0.5 * 1920 = 960 and 0.25 * 1080 = 270. Colour channels are cut, not rounded:
  // 0.5 * 255 = 127.5 gives 127.
  EXPECT_NE(t.find("<text x=\"960\" y=\"270\" font-size=\"30\" fill=\"rgb(255,127,0)\" opacity=\"0.75\" "
                   "font-family=\"'Times New Roman', Times, serif\" font-weight=\"normal\" font-style=\"normal\" "
                   "text-anchor=\"middle\" dominant-baseline=\"hanging\">a&lt;b</text>"),
            std::string::npos)
      << t;
  // The second line sits one font size lower: 270 + 30 = 300.
  EXPECT_NE(t.find("y=\"300\""), std::string::npos);
  EXPECT_NE(t.find("&#39;c&#39;"), std::string::npos);

  // A long arrow stops one size short of its tip; a short one keeps it.
  const std::string longer = ReviewPage::Overlay({Stroke(2, {{0, 0}, {0.5f, 0}}, 10)}, 100, 100);
  // The tip is at 0.5 * 100 = 50, and the line ends one size of 10 before it, at 40.
  EXPECT_NE(longer.find("x1=\"0\" y1=\"0\" x2=\"40\" y2=\"0\""), std::string::npos) << longer;
  const std::string shorter = ReviewPage::Overlay({Stroke(2, {{0, 0}, {0.05f, 0}}, 10)}, 100, 100);
  // This tip is only 5 pixels from the start, so taking off 10 would put the line's end behind its
  // start.
  EXPECT_NE(shorter.find("x2=\"5\" y2=\"0\""), std::string::npos) << shorter;
  // A rectangle dragged either way is the same rectangle.
  const std::string a = ReviewPage::Overlay({Stroke(3, {{0.8f, 0.9f}, {0.2f, 0.1f}}, 2)}, 100, 100);
  const std::string b = ReviewPage::Overlay({Stroke(3, {{0.2f, 0.1f}, {0.8f, 0.9f}}, 2)}, 100, 100);
  EXPECT_EQ(a, b);
  // The smaller corner gives the position, 20 and 10, and the distances between the corners give
  // 60 by 80.
  EXPECT_NE(a.find("<rect x=\"20\" y=\"10\" width=\"60\" height=\"80\""), std::string::npos) << a;
  // Empty strokes and one-point arrows are skipped.
  const std::string none = ReviewPage::Overlay({Stroke(0, {}, 1), Stroke(2, {{0, 0}}, 1)}, 10, 10);
  EXPECT_EQ(none.find("<line"), std::string::npos);
  EXPECT_EQ(none.find("<polyline"), std::string::npos);
}

TEST(ReviewFolderPage, ShotBlocksEscapeTextAndTellMissingImages) {
  PlaylistItem row;
  row.display_name = "<b>Bob's</b>";
  // Status 5 is shown as pending, with the clock icon.
  row.status = 5;
  SetRowNotes(row, "one\ntwo");
  row.guest_notes = {GuestNote{"Gia", "", {}}};
  // The three flags passed to ShotBlock match these attachments by position, so the third is
  // reported missing. The PNG is shown inline, while the TIFF gets a link.
  row.attachments = {NoteAttachment{std::string(64, 'a'), "p.png", "image/png", 1, 1, 1, ""},
                     NoteAttachment{std::string(64, 'b'), "t.tif", "image/tiff", 1, 1, 1, ""},
                     NoteAttachment{std::string(64, 'c'), "q.png", "image/png", 1, 1, 1, ""}};
  const std::string html = ReviewPage::ShotBlock(row, 0, {}, {}, {true, true, false});
  EXPECT_NE(html.find("&lt;b&gt;Bob&#39;s&lt;/b&gt;"), std::string::npos) << html;
  EXPECT_NE(html.find("status-pending"), std::string::npos);
  EXPECT_NE(html.find("status-icon-clock"), std::string::npos);
  EXPECT_NE(html.find("one\ntwo"), std::string::npos);
  EXPECT_EQ(html.find("Gia"), std::string::npos);  // a guest note without text
  // Each character of the name other than a letter or digit becomes "_", and row 0 is written as
  // 1.
  EXPECT_NE(html.find("<img src=\"_b_Bob_s__b__1_image_1.png\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"_b_Bob_s__b__1_image_2.tif\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<em>missing</em>"), std::string::npos);
}

}  // namespace
