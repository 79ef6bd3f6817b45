// The PDF notes document as poppler reads it: A4 landscape pages, a page per
// shot, the header on each, accents and CJK text extracted again, long notes
// going on over "(continued)" pages, the pictures drawn in their cells (by
// pdftoppm's pixels) and the ones that cannot be shown named; and the grid.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "export/notes_pdf.h"
#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One folder per process, made on each call if it is not there yet, so the helpers can call this
// freely.
std::string Dir() {
  const fs::path d = fs::path(vp_test_binary_dir) / "tests" / "tmp" / "notes-pdf" / std::to_string(::getpid());
  fs::create_directories(d);
  return d.string();
}

// Runs a shell command and returns its standard output. The bytes are appended by length because
// the raw pixels contain zeros. A command that cannot be started gives an empty string, which the
// callers' checks then report.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

std::string Write(const std::string& name, const std::string& bytes) {
  const std::string path = Dir() + "/" + name;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before another program opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Turns pdfinfo's "key: value" lines into a map. The page range in the command makes it print a
// size line for every page instead of a single one. A key that is not there makes at() throw,
// which fails the test.
std::map<std::string, std::string> Info(const std::string& pdf) {
  std::map<std::string, std::string> out;
  std::string text = Capture("pdfinfo -f 1 -l 999 '" + pdf + "' 2>&1");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // Splitting at the first colon keeps values that contain colons whole, such as times. The
    // padding before the value is skipped.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      out[line.substr(0, colon)] = line.substr(v);
    }
    at = end + 1;
  }
  return out;
}

// The text of each page, split at the form feeds pdftotext puts between them.
std::vector<std::string> Pages(const std::string& pdf) {
  // pdftotext also ends the last page with a form feed, so the loop stops there without adding an
  // empty page. A blank page in between is kept as an empty string, which keeps the indexes in
  // step with the page numbers.
  const std::string text = Capture("pdftotext -enc UTF-8 '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> pages;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\f', at);
    if (end == std::string::npos) end = text.size();
    pages.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return pages;
}

// stb hands over the encoded picture in pieces, so each call appends to the string behind ctx.
void AppendBytes(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A flat picture of w x h, as PNG or as JPEG.
std::string Flat(bool png, int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
  }
  std::string out;
  // The last argument differs between the two calls: the PNG writer takes the bytes per row, the
  // JPEG writer a quality.
  if (png)
    stbi_write_png_to_func(&AppendBytes, &out, w, h, 3, px.data(), w * 3);
  else
    stbi_write_jpg_to_func(&AppendBytes, &out, w, h, 3, px.data(), 90);
  return out;
}
std::string Png(int w, int h, unsigned char r, unsigned char g, unsigned char b) { return Flat(true, w, h, r, g, b); }
std::string Jpeg(int w, int h, unsigned char r, unsigned char g, unsigned char b) { return Flat(false, w, h, r, g, b); }

// The files are copied into the reader, so a temporary map may be passed. The list behind "asked"
// is only pointed to and must outlive the reader; it receives every name requested, including
// those not found.
NotesFileReader ReaderOf(const std::map<std::string, std::string>& files, std::vector<std::string>* asked = nullptr) {
  return [files, asked](const std::string& name, std::string& bytes) {
    if (asked) asked->push_back(name);
    const auto it = files.find(name);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  };
}

// Moves on by one character after a match, so overlapping matches count as well.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An empty list, a record that is not an object and a list without a single real shot must all
// give the same page, not an empty document or a failure.
TEST(NotesPdf, AnEmptyRecordGivesTheOneNoShotPage) {
  for (const json& record : {json::parse(R"({"shots": []})"), json::array(), json::parse(R"({"shots": [1, "x"]})")}) {
    NotesPdfError failure;
    const std::string bytes = NotesPdfFromExportJson(record, {}, {}, &failure);
    ASSERT_FALSE(bytes.empty()) << NotesPdfFailureText(failure);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    const std::string pdf = Write("empty.pdf", bytes);
    const auto info = Info(pdf);
    EXPECT_EQ(info.at("Pages"), "1");
    EXPECT_EQ(info.at("Page    1 size"), "841.89 x 595.276 pts (A4)");
    EXPECT_EQ(info.at("Title"), "Review");
    EXPECT_EQ(info.at("Creator"), "Vestrel Review");
    const std::vector<std::string> pages = Pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Review"), std::string::npos);
    EXPECT_NE(pages[0].find("No shot"), std::string::npos);
  }
}

TEST(NotesPdf, EveryShotStartsAPageWithTheHeaderAndItsText) {
  // About 1600 words, more than one page holds, each "wordN" numbered so that a lost or repeated
  // one can be named.
  std::string long_note;
  for (int i = 0; i < 400; ++i) long_note += "word" + std::to_string(i) + " spans the page ";
  json record = json::parse(R"J({"shots": [
    {"name": "A010_comp_v003", "status": "Approved", "note": "Caf\u00e9 cr\u00e8me: \u00e0 revoir, \u0153uvre",
     "frame_in": 1001, "frame_out": 1012, "frames": []},
    {"name": "B020", "status": "Not Approved", "decided_by": "Not Approved by Kim (online review)",
     "note": "\u3053\u306e\u30b7\u30e7\u30c3\u30c8\u306f\u826f\u3044",
     "guest_notes": [{"author": "\u674e", "text": "\u8fd9\u4e2a\u955c\u5934\u5f88\u597d"},
                     {"author": "", "text": "\ud55c\uad6d\uc5b4 \uba54\ubaa8"}]},
    {"name": "C030", "status": "", "note": ""},
    {"name": "D040", "status": "Pending", "note": "x"}
  ]})J");
  record["shots"][3]["note"] = long_note;
  const std::string bytes = NotesPdfFromExportJson(record, {}, {"Dailies", "2024-05-07"});
  ASSERT_FALSE(bytes.empty());
  const std::string pdf = Write("shots.pdf", bytes);
  const auto info = Info(pdf);
  // The document information is limited to Latin-1, so the em dashes become question marks there,
  // while the page header below keeps them.
  EXPECT_EQ(info.at("Title"), "Review ? Dailies ? 2024-05-07");
  const int pages_n = std::stoi(info.at("Pages"));
  EXPECT_GE(pages_n, 5);  // four shots, the last going on
  // pdfinfo pads the page number to four places, so one digit needs three more spaces and two
  // digits need two. This holds up to page 99.
  for (int p = 1; p <= pages_n; ++p) EXPECT_EQ(info.at("Page " + std::string(p < 10 ? "   " : "  ") + std::to_string(p) + " size"),
                                              "841.89 x 595.276 pts (A4)");
  const std::vector<std::string> pages = Pages(pdf);
  // The checks below index the pages directly, so the test stops here if the counts differ.
  ASSERT_EQ(static_cast<int>(pages.size()), pages_n);
  for (const std::string& page : pages)
    EXPECT_NE(page.find("Review \xE2\x80\x94 Dailies \xE2\x80\x94 2024-05-07"), std::string::npos) << page;
  EXPECT_NE(pages[0].find("A010_comp_v003"), std::string::npos);
  EXPECT_NE(pages[0].find("Approved"), std::string::npos);
  EXPECT_NE(pages[0].find("1001-1012 \xC2\xB7 Caf\xC3\xA9 cr\xC3\xA8me: \xC3\xA0 revoir, \xC5\x93uvre"), std::string::npos)
      << pages[0];
  EXPECT_NE(pages[1].find("B020"), std::string::npos);
  EXPECT_NE(pages[1].find("Not Approved by Kim (online review)"), std::string::npos);
  EXPECT_NE(pages[1].find("\xE3\x81\x93\xE3\x81\xAE\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\x83\xE3\x83\x88"), std::string::npos)
      << pages[1];
  // One page mixes Japanese, Chinese and Korean, and each text must come back as Unicode and not
  // as the codes of its font. A guest note without an author still has its colon.
  EXPECT_NE(pages[1].find("\xE6\x9D\x8E: \xE8\xBF\x99\xE4\xB8\xAA\xE9\x95\x9C\xE5\xA4\xB4"), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find(": \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"), std::string::npos) << pages[1];
  EXPECT_NE(pages[2].find("C030"), std::string::npos);
  // C030 has an empty status, which is shown as Pending.
  EXPECT_NE(pages[2].find("Pending"), std::string::npos);
  EXPECT_NE(pages[3].find("D040"), std::string::npos);
  EXPECT_NE(pages[3].find("word0 spans"), std::string::npos);
  // Only the pages a shot runs on to are marked; its first page has the plain name.
  EXPECT_EQ(pages[3].find("(continued)"), std::string::npos);
  EXPECT_NE(pages[4].find("D040 (continued)"), std::string::npos);
  EXPECT_NE(pages.back().find("word399"), std::string::npos);
  // Every word once: nothing lost or doubled at the breaks.
  std::string all;
  for (const std::string& p : pages) all += p;
  // The character after the number keeps "word1" from matching "word10". It is a newline where the
  // line was broken at that word, so both forms are counted.
  for (int i = 0; i < 400; ++i)
    EXPECT_EQ(Count(all, "word" + std::to_string(i) + " ") + Count(all, "word" + std::to_string(i) + "\n"), 1) << i;
}

TEST(NotesPdf, PicturesAreDrawnInTheirCellsAndTheOthersNamed) {
  // A good PNG, one with a valid signature but a broken body, a WebP and a good JPEG. "gone.png"
  // is left out on purpose.
  const std::map<std::string, std::string> files = {
      {"A_1_image_1.png", Png(64, 36, 255, 0, 0)},
      {"A_1_image_2.png", "\x89PNG\r\n\x1a\nbroken"},
      {"A_1_image_3.webp", "RIFF"},
      {"A_1_frame_1003.jpg", Jpeg(160, 90, 0, 0, 255)},
  };
  std::vector<std::string> asked;
  const json record = json::parse(R"J({"shots": [{"name": "A", "status": "Approved", "note": "n",
    "attachments": [{"name": "red.png", "image": "A_1_image_1.png"}, {"name": "broken.png", "image": "A_1_image_2.png"},
                    {"name": "ref.webp", "image": "A_1_image_3.webp"}, {"name": "up", "image": "../A_1_image_1.png"},
                    {"name": "gone", "image": "gone.png"}],
    "frames": [{"frame": 3, "display_frame": 1003, "image": "A_1_frame_1003.jpg"}]}]})J");
  const std::string bytes = NotesPdfFromExportJson(record, ReaderOf(files, &asked), {});
  ASSERT_FALSE(bytes.empty());
  // The record asks for "../A_1_image_1.png", and a slash in this list would mean that the path
  // had reached the reader.
  for (const std::string& a : asked) EXPECT_EQ(a.find('/'), std::string::npos) << a;
  const std::string pdf = Write("pictures.pdf", bytes);
  const std::vector<std::string> pages = Pages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  // The broken PNG, the name with a path and the absent file are "missing". The WebP exists but
  // cannot be drawn, so its own name is shown instead.
  EXPECT_EQ(Count(pages[0], "missing"), 3) << pages[0];
  EXPECT_NE(pages[0].find("A_1_image_3.webp (not shown in a PDF)"), std::string::npos);
  EXPECT_NE(pages[0].find("Frame 1003"), std::string::npos);
  EXPECT_NE(pages[0].find("red.png"), std::string::npos);

  // Six pictures below the note: two columns of 16:9 cells, the first (red)
  // on the left, the sixth (blue) on the right; at 72 dpi a pixel a point.
  const std::string ppm = Dir() + "/pictures";
  ASSERT_EQ(std::system(("pdftoppm -r 72 -png -f 1 -l 1 '" + pdf + "' '" + ppm + "'").c_str()), 0);
  const std::string png = Dir() + "/pictures-1.png";
  ASSERT_TRUE(fs::exists(png));
  // Gives bare 8-bit pixels, three bytes each, row after row without a header, so a pixel's place
  // can be calculated.
  const std::string rgb = Capture("convert '" + png + "' -depth 8 rgb:-");
  // The page is 841.89 points wide, which is rounded up to 842 pixels at 72 dpi. The size check
  // below asks for 595 full rows, enough for the scan.
  const int width = 842;
  ASSERT_GE(rgb.size(), static_cast<size_t>(width) * 595 * 3);
  auto pixel = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return std::vector<int>{static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
                            static_cast<unsigned char>(rgb[at + 2])};
  };
  bool red = false, blue = false;
  // Starts below the header and samples every fourth column between the margins; the cells are far
  // wider than that. The colour limits are loose because JPEG coding and scaling shift the values
  // a little.
  for (int y = 100; y < 595 && !(red && blue); ++y)
    for (int x = 36; x < width - 36; x += 4) {
      const std::vector<int> p = pixel(x, y);
      // Red counts only on the left and blue only on the right, so pictures in the wrong order
      // fail as well.
      red = red || (x < 300 && p[0] > 200 && p[1] < 60 && p[2] < 60);
      blue = blue || (x > 500 && p[2] > 200 && p[0] < 60 && p[1] < 60);
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
}

TEST(NotesPdf, TheGridTakesTheLargestCellsThatFit) {
  const float W = 841.89f - 72.0f;
  const float A = 595.276f - 60.0f - 8.0f - 36.0f;  // a fresh page
  struct Case {
    size_t n;
    int columns;
    int rows;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {4, 2, 2}, {5, 2, 3}, {6, 2, 3},
               {7, 3, 3}, {8, 3, 3}, {9, 3, 3}, {10, 4, 3}, {11, 4, 3}, {12, 4, 3}};
  for (const Case& c : cases) {
    const NotesPdfGrid g = NotesPdfGridFor(c.n, W, A);
    EXPECT_EQ(g.columns, c.columns) << c.n;
    EXPECT_EQ(g.rows, c.rows) << c.n;
    EXPECT_EQ(g.count, c.n);
    EXPECT_FALSE(g.fallback);
    // The columns always share the full width with 12 points between them, even when the height is
    // what limits the cell. Each row needs 14 points more than its cell for the caption.
    EXPECT_NEAR(g.cell_width, (W - 12.0f * (c.columns - 1)) / c.columns, 0.01);
    // The cell fits both ways.
    EXPECT_LE(g.cell_height, g.cell_width * 9.0f / 16.0f + 0.01f) << c.n;
    EXPECT_LE(g.rows * (g.cell_height + 14.0f) + 12.0f * (g.rows - 1), A + 0.01f) << c.n;
  }
  // One picture fills the usable width in 16:9 when the height allows it.
  const NotesPdfGrid one = NotesPdfGridFor(1, W, 600);
  // 769.89 x 9 / 16 is 433.1 points, which fits into 600 together with the caption.
  EXPECT_NEAR(one.cell_height, W * 9.0f / 16.0f, 0.01);
  // Thirty on a page that cannot give 90-point cells: fixed cells, 4 columns
  // of at least 160 points, as many rows as fit; the rest go on.
  const NotesPdfGrid thirty = NotesPdfGridFor(30, W, A);
  // Four columns of 160 points with their gaps need 676 points, while five would need 848 of the
  // 769.89 there are. A row takes 90 + 14 points, so four rows with gaps make 452 and a fifth
  // would pass 491.3. That places 16 of the 30.
  EXPECT_TRUE(thirty.fallback);
  EXPECT_EQ(thirty.columns, 4);
  EXPECT_EQ(thirty.rows, 4);
  EXPECT_EQ(thirty.count, 16u);
  EXPECT_FLOAT_EQ(thirty.cell_height, 90.0f);
  // Too little room for even one row still places one.
  const NotesPdfGrid tight = NotesPdfGridFor(3, W, 50);
  // A row needs 104 points and only 50 are left, but a grid of no rows would place nothing and the
  // remaining pictures would never get fewer.
  EXPECT_EQ(tight.rows, 1);
  EXPECT_EQ(tight.count, 3u);
  EXPECT_EQ(NotesPdfGridFor(0, W, A).count, 0u);
}

TEST(NotesPdf, ThirtyPicturesGoOnOverContinuedPages) {
  std::map<std::string, std::string> files;
  json frames = json::array();
  // Numbering from 1000 gives every frame four digits, so no caption is the beginning of another
  // and the counts below are exact.
  for (int i = 0; i < 30; ++i) {
    const std::string name = "S_1_frame_" + std::to_string(1000 + i) + ".jpg";
    files[name] = Jpeg(32, 18, 0, 128, 0);
    frames.push_back({{"frame", i}, {"display_frame", 1000 + i}, {"image", name}});
  }
  // The list is named as an array explicitly, because nested braces of key and value pairs alone
  // would be read as an object.
  const json record = {{"shots", json::array({{{"name", "S"}, {"status", "Pending"}, {"frames", frames}}})}};
  const std::string bytes = NotesPdfFromExportJson(record, ReaderOf(files), {});
  ASSERT_FALSE(bytes.empty());
  const std::vector<std::string> pages = Pages(Write("thirty.pdf", bytes));
  ASSERT_GE(pages.size(), 2u);
  EXPECT_NE(pages[1].find("S (continued)"), std::string::npos);
  std::string all;
  for (const std::string& p : pages) all += p;
  // Each caption exactly once means that no picture is dropped or drawn twice where the grid moves
  // to the next page.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Count(all, "Frame " + std::to_string(1000 + i)), 1) << i;
}

TEST(NotesPdf, TheFailureTextNamesLibharusNumbers) {
  NotesPdfError e;
  // The error is printed in hexadecimal, the way libharu's documentation lists its codes, and the
  // detail in decimal.
  e.error = 0x1025;
  e.detail = 7;
  EXPECT_EQ(NotesPdfFailureText(e), "The PDF could not be made (libharu error 0x1025, detail 7)");
}

}  // namespace
