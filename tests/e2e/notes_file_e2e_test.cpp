// The notes as one file in the real player, on a three-row review with notes
// in French, Japanese, Chinese and Korean, statuses, guest notes, note images
// and drawings: "export-notes-file" writes the PDF (pdfinfo, pdftotext and
// pdftoppm read it), the CSV (read as RFC 4180) and the HTML page (Chromium's
// screenshot shows each embedded picture), each with its event and the
// Exported box; bad requests are refused; a missing folder fails with nothing
// left behind. File > "Export Notes as PDF..." asks the stand-in zenity,
// remembers the folder, and the box's Open, Show in Folder and Copy Path
// reach the stand-in xdg-open and the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "menu_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The type test comes first because value() throws on JSON that is not an object, so a null reply
// counts as a failure here instead of ending the test with an exception.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }
// True only when the shell ran and the command exited with 0. A missing tool counts as a failure
// too, since the shell then exits with a nonzero code.
bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Collects what the command prints on its standard output. A popen that fails gives an empty
// string and the exit status is dropped, so callers judge by the text; a command that wants its
// error messages in it adds 2>&1 itself.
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

// Each test passes its own leaf, so the tests in this file do not share a folder.
std::string Base(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-notes-file" / leaf).string();
}

// The player is started with TZ=UTC, so the date it puts in headers and file names has to be
// worked out in UTC here as well, whatever the zone of the machine.
std::string TodayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// A level line at height y: x goes from 0.1 to 0.9 in steps of 0.05, which makes 17 points. The
// bound is 0.9001 because the repeated additions gather rounding error, and a bare 0.9 could lose
// the last point.
json Stroke(double y, std::vector<double> colour) {
  json pts = json::array();
  for (double x = 0.1; x <= 0.9001; x += 0.05) pts.push_back({{"x", x}, {"y", y}, {"w", 1.0}});
  return {{"points", pts}, {"color", colour}, {"size", 60.0}, {"type", 0}};
}

// The texts are spelled as UTF-8 bytes, so they do not depend on the encoding the compiler assumes
// for the source. The comma in this one matters: it forces the CSV writer to quote the field,
// which CheckCsv looks for.
const char* const kFrench = "Caf\xC3\xA9 cr\xC3\xA8me : \xC3\xA0 revoir, \xC5\x93uvre";
const char* const kJapanese = "\xE3\x81\x93\xE3\x81\xAE\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\x83\xE3\x83\x88\xE3\x81\xAF"
                              "\xE8\x89\xAF\xE3\x81\x84";  // このショットは良い
const char* const kChinese = "\xE8\xBF\x99\xE4\xB8\xAA\xE9\x95\x9C\xE5\xA4\xB4\xE5\xBE\x88\xE5\xA5\xBD";  // 这个镜头很好
const char* const kChineseAuthor = "\xE6\x9D\x8E";                                                       // 李
const char* const kKorean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xA9\x94\xEB\xAA\xA8";             // 한국어 메모
// Goes into C030's long note behind the "=SUM(A1) " prefix, so that one note tests the formula
// guard, the CJK text and the page break together.
const char* const kChineseNote = "\xE9\x9C\x80\xE8\xA6\x81\xE4\xBF\xAE\xE6\x94\xB9\xE8\x83\x8C\xE6\x99\xAF";  // 需要修改背景

// An empty playlist marks a review that could not be made. MakeReview returns {} for a failed clip
// or picture, and the tests assert on this field before they start a player.
struct Review {
  std::string playlist, green_png, magenta_jpg, long_note;
};

// Three rows: A010 (24 fps, Not Approved, a range, a red drawing, a green
// PNG), B020 (29.97 numbered from 1800, Approved, guest notes, a yellow
// drawing, a magenta JPEG), C030 (Pending, a long note starting with "=",
// a cyan drawing).
Review MakeReview(const std::string& files) {
  Review r;
  fs::create_directories(files);
  const std::string a = e2e::FrameCodedClip("A010_comp_v003.mp4", 320, 180, "24", 24);
  const std::string b = e2e::FrameCodedClip("B020_v002.mp4", 320, 180, "30000/1001", 30);
  const std::string c = e2e::FrameCodedClip("C030.mp4", 320, 180, "24", 24);
  if (a.empty() || b.empty() || c.empty()) return {};
  // Both pictures are one flat, fully saturated colour, so CheckPdf and CheckHtml can find them in
  // a rendered page by counting pixels.
  r.green_png = files + "/green.png";
  r.magenta_jpg = files + "/magenta.jpg";
  if (!Shell("oiiotool --pattern constant:color=0,1,0 64x36 3 -d uint8 -o '" + r.green_png + "'")) return {};
  if (!Shell("oiiotool --pattern constant:color=1,0,1 64x36 3 -d uint8 -o '" + r.magenta_jpg + "'")) return {};
  r.long_note = std::string("=SUM(A1) ") + kChineseNote + " ";
  // 260 sentences, takes 0 to 259, come to roughly 9000 characters, too much for one page.
  // CheckPdf relies on that for its "(continued)" page and looks for "take 259." to prove that the
  // end was not cut.
  for (int i = 0; i < 260; ++i) r.long_note += "The grade drifts warm in take " + std::to_string(i) + ". ";
  // The status numbers match the words the checks expect: 0 is Pending, 1 Approved, 2 Not
  // Approved. Frames in note_in, note_out and the annotation keys count from 0 within the clip;
  // the exports show them with the row's first frame number added, 1800 for B020 and 1001 for the
  // rows that set no start_frame.
  const json doc = {
      {"playlist",
       {{{"path", a},
         {"is_video", true},
         {"notes", kFrench},
         {"status", 2},
         {"note_in", 2},
         {"note_out", 10},
         {"target_fps_idx", 1},
         {"annotations", {{"5", {{"strokes", {Stroke(0.2, {1.0, 0.0, 0.0, 1.0})}}}}}}},
        {{"path", b},
         {"is_video", true},
         {"notes", kJapanese},
         {"status", 1},
         {"note_in", 10},
         {"note_out", 20},
         {"start_frame", 1800},
         {"target_fps_idx", 6},
         {"custom_fps", 29.97},
         {"guest_notes", {{{"author", kChineseAuthor}, {"text", kChinese}}, {{"author", "Kim"}, {"text", kKorean}}}},
         {"annotations", {{"12", {{"strokes", {Stroke(0.2, {1.0, 1.0, 0.0, 1.0})}}}}}}},
        {{"path", c},
         {"is_video", true},
         {"notes", r.long_note},
         {"status", 0},
         {"target_fps_idx", 1},
         {"annotations", {{"3", {{"strokes", {Stroke(0.2, {0.0, 1.0, 1.0, 1.0})}}}}}}}}}};
  // The file's name without its extension comes back in the exports: "Dailies 12" in the PDF
  // header and the HTML title, "Dailies_12" in the name the save dialog proposes. Renaming it
  // breaks those checks.
  r.playlist = files + "/Dailies 12.vpl";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a player is asked to load it.
  std::ofstream(r.playlist) << doc.dump(2);
  return r;
}

// A player on a profile named "Ann Reviewer", with `bin` first on PATH and
// its temporary folder at `tmp`.
std::unique_ptr<e2e::Player> Start(const std::string& base, const std::string& bin, const std::string& tmp) {
  const std::string home = base + "/home";
  fs::create_directories(home + "/config/vestrel-review");
  // The user_name given here is the author CheckCsv expects on each row's own note. Playback on
  // opening is off, so the clips do not start by themselves.
  std::ofstream(home + "/config/vestrel-review/session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false, "user_name": "Ann Reviewer"})" << "\n";
  fs::create_directories(tmp);
  // With `bin` first, its zenity and xdg-open are found before those in /usr/bin. An empty `bin`
  // is for the tests that use no dialog.
  const std::string path = bin.empty() ? e2e::PathWithoutDialogHelpers() : bin + ":/usr/bin:/bin";
  // TMPDIR gives the player a temporary folder of its own, which TempFolderEmpty can search
  // afterwards. TZ=UTC keeps its dates in step with TodayUtc.
  auto p = std::make_unique<e2e::Player>(base + "/run", home, std::vector<std::string>{"PATH=" + path, "TMPDIR=" + tmp, "TZ=UTC"},
                                         std::vector<std::string>{}, true);
  // Gives null when the player cannot be reached, so a caller must assert on the pointer before
  // using it.
  if (!p->Connect(30)) return nullptr;
  return p;
}

// Loads the review and attaches its two pictures.
bool Load(e2e::Player& p, const Review& r) {
  if (!Ok(p.Request({{"cmd", "load-playlist"}, {"path", r.playlist}}, 30))) return false;
  p.Request({{"cmd", "pause"}});
  // Rows are addressed by index, so the playlist has to be loaded first. C030, row 2, gets no
  // picture, which is why CheckHtml counts two note images.
  if (!Ok(p.Request({{"cmd", "note-attach"}, {"row", 0}, {"path", r.green_png}}))) return false;
  if (!Ok(p.Request({{"cmd", "note-attach"}, {"row", 1}, {"path", r.magenta_jpg}}))) return false;
  auto images = [](const json& st, size_t row) {
    // Each missing key falls back to an empty value, so a status sent before the rows exist counts
    // as 0 pictures and does not throw.
    const json rows = st.value("note_attachments", json::object()).value("rows", json::array());
    return rows.size() > row ? rows[row].value("attachments", json::array()).size() : size_t(0);
  };
  // Attaching goes on after the reply, so the wait runs until nothing is pending and both rows
  // report their picture. The default of -1 keeps a status without the "pending" field from
  // passing as finished.
  const json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st.value("note_attachments", json::object()).value("pending", -1) == 0 && images(st, 0) == 1 &&
           images(st, 1) == 1;
  }, 30);
  // The verdict comes from the status the wait handed back, so a wait that ran out shows up as
  // false.
  return images(s, 0) == 1 && images(s, 1) == 1;
}

// Matching on the path as well as the event's name keeps exports apart that run at the same time,
// in whatever order they finish. Callers test the result with is_object() to see whether the event
// came.
json ExportedEvent(e2e::Player& p, const std::string& path, double seconds = 120) {
  return p.WaitEvent([&](const json& e) { return e.value("event", "") == "notes-file-exported" && e.value("path", "") == path; },
                     seconds);
}

// pdftotext ends each page with a form feed, so the text is cut there. "a\fb\f" gives the two
// pages "a" and "b": after the last form feed `at` equals the size and the loop stops without
// adding an empty third page. A blank page in the middle is kept as an empty string, so the
// indexes still match the page numbers.
std::vector<std::string> PdfPages(const std::string& pdf) {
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

// The page range makes pdfinfo print a size line for each page, which CheckPdf looks up one by
// one. Error messages land in the same text; a file that cannot be read then has no "Pages" key,
// and CheckPdf stops on that.
std::map<std::string, std::string> PdfInfo(const std::string& pdf) {
  std::map<std::string, std::string> out;
  const std::string text = Capture("pdfinfo -f 1 -l 999 '" + pdf + "' 2>&1");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // Cut at the first colon only, so a value with colons of its own, such as a time of day, stays
    // whole. Lines without a colon are skipped.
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

// Pixels lie row after row, three bytes each and without padding. A picture that could not be read
// has width 0 and no pixels, so each count on it is 0.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // Pixels near a colour.
  long Count(int r, int g, int b, int tolerance = 40) const {
    // The tolerance applies to each channel by itself, to allow for JPEG loss and blended edges.
    // With the default of 40, pure green (0, 255, 0) still matches (30, 220, 10) but not (0, 210,
    // 0), which is 45 off. The bytes are promoted to int before the subtraction, so a negative
    // difference does not wrap round.
    long n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance && std::abs(rgb[i + 2] - b) <= tolerance)
        ++n;
    return n;
  }
};

Picture ReadPicture(const std::string& path) {
  Picture p;
  int n = 0;
  // Asking for 3 channels makes stb convert whatever the file holds, so the size in the next step
  // is right for files with an alpha channel too.
  unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
  if (!data) return {};
  // Copied into the vector because the buffer belongs to stb and is freed on the next line.
  p.rgb.assign(data, data + static_cast<size_t>(p.w) * p.h * 3);
  stbi_image_free(data);
  return p;
}

// An ASSERT in here ends only this function, and the calling test goes on. The trace adds the
// file's path to each failure, since two tests use this check.
void CheckPdf(const std::string& pdf, const std::string& date) {
  SCOPED_TRACE(pdf);
  const auto info = PdfInfo(pdf);
  ASSERT_TRUE(info.count("Pages")) << Capture("pdfinfo '" + pdf + "' 2>&1");
  const int n = std::stoi(info.at("Pages"));
  EXPECT_GE(n, 4);  // a page per shot, and C030's long note goes on
  for (int i = 1; i <= n; ++i) {
    // pdfinfo pads the page number to four columns, so the key for page 1 is "Page    1 size" and
    // the padding must match exactly.
    char key[32];
    std::snprintf(key, sizeof key, "Page %4d size", i);
    // Width before height: this is A4 lying on its side.
    EXPECT_EQ(info.count(key) ? info.at(key) : "", "841.89 x 595.276 pts (A4)") << key;
  }
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(static_cast<int>(pages.size()), n);
  // The em dashes are written as UTF-8 bytes, as pdftotext was asked for UTF-8. The loop below
  // wants this header on each page, continued ones included.
  const std::string header = "Review \xE2\x80\x94 Dailies 12 \xE2\x80\x94 " + date;
  for (const std::string& page : pages) EXPECT_NE(page.find(header), std::string::npos) << page.substr(0, 200);
  EXPECT_NE(pages[0].find("A010_comp_v003"), std::string::npos);
  EXPECT_NE(pages[0].find("Not Approved"), std::string::npos);
  // The range 2 to 10 with 1001 added gives 1003-1011, and the drawing on frame 5 becomes "Frame
  // 1006" in the same way.
  EXPECT_NE(pages[0].find("1003-1011 \xC2\xB7 " + std::string(kFrench)), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("Frame 1006"), std::string::npos);
  EXPECT_NE(pages[1].find("B020_v002"), std::string::npos);
  EXPECT_NE(pages[1].find("Approved"), std::string::npos);
  // B020 is numbered from 1800, so its range 10 to 20 reads 1810-1820.
  EXPECT_NE(pages[1].find("1810-1820 \xC2\xB7 " + std::string(kJapanese)), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find(std::string(kChineseAuthor) + ": " + kChinese), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find(std::string("Kim: ") + kKorean), std::string::npos) << pages[1];
  EXPECT_NE(pages[2].find("C030"), std::string::npos);
  EXPECT_NE(pages[2].find("Pending"), std::string::npos);
  EXPECT_NE(pages[2].find(std::string("=SUM(A1) ") + kChineseNote), std::string::npos) << pages[2];
  // The mark belongs only on the pages after a shot's first one: page three starts C030 and must
  // not carry it, page four must.
  EXPECT_EQ(pages[2].find("(continued)"), std::string::npos);
  EXPECT_NE(pages[3].find("C030 (continued)"), std::string::npos) << pages[3];
  // How many pages the long note takes depends on the layout, so the remaining pages are joined
  // before looking for its last sentence and for the drawing on frame 3, shown as 1004.
  std::string rest;
  for (size_t i = 3; i < pages.size(); ++i) rest += pages[i];
  EXPECT_NE(rest.find("take 259."), std::string::npos);
  EXPECT_NE(rest.find("Frame 1004"), std::string::npos);

  // A010's page: the green note image and the drawn frame (the clip's blue
  // under the red stroke) in their cells.
  const std::string stem = fs::path(pdf).replace_extension().string() + "-page";
  // At 72 dpi one pixel is one point, so the 841.89 points of width become the 842 pixels asserted
  // below. The pixel counts that follow hold for this scale only.
  ASSERT_TRUE(Shell("pdftoppm -r 72 -png -f 1 -l 1 '" + pdf + "' '" + stem + "'"));
  const Picture page = ReadPicture(stem + "-1.png");
  ASSERT_EQ(page.w, 842);
  EXPECT_GT(page.Count(0, 255, 0), 20000);     // the note image fills a cell
  EXPECT_GT(page.Count(0x20, 0x50, 0xa0), 20000);  // the frame's blue
  EXPECT_GT(page.Count(255, 0, 0), 2000);     // and its stroke
}

void CheckCsv(const std::string& path) {
  const std::string text = e2e::Slurp(path);
  // substr(3) below throws on a text shorter than three bytes, so the test has to stop here in
  // that case.
  ASSERT_GE(text.size(), 3u);
  // The UTF-8 byte order mark has to be there for spreadsheet programs, and it is cut off before
  // parsing; otherwise it would stick to the first heading and "Shot" would not match.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  std::vector<std::vector<std::string>> rows;
  std::string error;
  ASSERT_TRUE(e2e::ReadCsv(text.substr(3), rows, error)) << error;
  const std::string author = "Ann Reviewer";
  // Timecodes come from the shown frame number and the row's rate. A010's 1003 at 24 fps is 41 *
  // 24 + 19, hence 00:00:41:19. B020 uses drop-frame, marked by the semicolon: labels 00 and 01
  // are skipped at the first minute, so frame 1800 is 00:01:00;02 and 1810 is 00:01:00;12. Guest
  // notes carry no timecode, nor does C030's note, which has no range.
  const std::vector<std::vector<std::string>> want = {
      {"Shot", "Version", "Status", "Author", "Note", "Timecode"},
      {"A010_comp_v003", "v003", "Not Approved", author, kFrench, "00:00:41:19-00:00:42:03"},
      {"A010_comp_v003", "v003", "Not Approved", "", "Drawing", "00:00:41:22"},
      {"B020_v002", "v002", "Approved", author, kJapanese, "00:01:00;12-00:01:00;22"},
      {"B020_v002", "v002", "Approved", kChineseAuthor, kChinese, ""},
      {"B020_v002", "v002", "Approved", "Kim", kKorean, ""},
      {"B020_v002", "v002", "Approved", "", "Drawing", "00:01:00;14"},
      {"C030", "", "Pending", author, "", ""},  // the note is checked below
      {"C030", "", "Pending", "", "Drawing", "00:00:41:20"},
  };
  // Fatal, as is the cell count inside the loop: the indexing after them must not run past the
  // end.
  ASSERT_EQ(rows.size(), want.size()) << text.substr(0, 600);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 6u) << i;
    for (size_t k = 0; k < 6; ++k) {
      if (i == 7 && k == 4) continue;
      EXPECT_EQ(rows[i][k], want[i][k]) << i << "," << k;
    }
  }
  // The ten characters are an apostrophe and the note's own start. The apostrophe keeps a
  // spreadsheet from running the cell as a formula.
  EXPECT_EQ(rows[7][4].substr(0, 10), "'=SUM(A1) ");
  // Quoted where a comma stands, the formula guard inside nothing else.
  EXPECT_NE(text.find(",\"" + std::string(kFrench) + "\","), std::string::npos);
}

void CheckHtml(const std::string& path, const std::string& scratch) {
  const std::string page = e2e::Slurp(path);
  EXPECT_NE(page.find("<title>Review \xE2\x80\x94 Dailies 12"), std::string::npos);
  int images = 0;
  // The page must stand on its own, so each src has to hold its picture as a data URI. The
  // searched text is 6 characters long, so the value starts at at + 6.
  for (size_t at = page.find(" src=\""); at != std::string::npos; at = page.find(" src=\"", at + 1)) {
    ++images;
    EXPECT_EQ(page.compare(at + 6, 5, "data:"), 0) << page.substr(at, 60);
  }
  EXPECT_EQ(images, 5);  // two note images, three drawn frames
  EXPECT_NE(page.find(std::string("<strong>") + kChineseAuthor + ":</strong> " + kChinese), std::string::npos);

  const fs::path profile = fs::path(scratch) / "chromium-profile";
  const std::string png = scratch + "/page.png";
  // The old screenshot is removed so that a browser run that draws nothing cannot pass on the
  // picture of an earlier run.
  fs::remove_all(profile);
  fs::remove(png);
  // The screenshot covers just the window, so the window is 5000 pixels tall to take in all three
  // shots. Web requests are sent to a local port instead of the network, so the pictures seen have
  // to come from the page itself.
  ASSERT_TRUE(Shell("chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars --user-data-dir='" +
                    profile.string() + "' --proxy-server=127.0.0.1:9 --window-size=1000,5000 --screenshot='" + png +
                    "' 'file://" + path + "' >/dev/null 2>&1"));
  const Picture shot = ReadPicture(png);
  ASSERT_GT(shot.w, 0);
  EXPECT_GT(shot.Count(0, 255, 0), 20000) << "the green PNG";
  EXPECT_GT(shot.Count(255, 0, 255), 20000) << "the magenta JPEG";
  EXPECT_GT(shot.Count(0x20, 0x50, 0xa0), 60000) << "the three frames";
  EXPECT_GT(shot.Count(255, 0, 0), 3000) << "A010's stroke";
  EXPECT_GT(shot.Count(255, 255, 0), 3000) << "B020's stroke";
  EXPECT_GT(shot.Count(0, 255, 255), 3000) << "C030's stroke";
}

// Nothing of an export is left in the player's temporary folder.
bool TempFolderEmpty(const std::string& tmp) {
  // Looks only for names that begin with "vestrel-notes-", as other temporary files are not the
  // export's concern. With the error code, a folder that cannot be opened gives an empty listing
  // and no exception, and so counts as empty.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tmp, ec))
    if (e.path().filename().string().rfind("vestrel-notes-", 0) == 0) return false;
  return true;
}

// The order of the steps matters: the empty-playlist refusal needs a player with nothing loaded,
// and the later status checks count results over the whole run, three after the good exports and
// four after the failed one.
TEST(NotesFileE2E, TheAutomationWritesEachFormatAndRefusesBadRequests) {
  const std::string base = e2e::FreshDir(Base("automation"));
  const Review r = MakeReview(base + "/files");
  ASSERT_FALSE(r.playlist.empty());
  const std::string tmp = base + "/tmp", out = base + "/out";
  fs::create_directories(out);
  auto p = Start(base, "", tmp);
  ASSERT_TRUE(p);

  const std::string pdf = out + "/review.pdf", csv = out + "/review.csv", html = out + "/review.html";
  // A request that is accepted has no reason and gives an empty string, so a wrongly accepted one
  // fails the comparison.
  auto reason = [&](const json& req) { return p->Request(req).value("reason", ""); };
  const std::string fmt = "'format' must be \"pdf\", \"csv\" or \"html\"";
  const std::string abs = "'path' must be an absolute path ending in .pdf, .csv or .html";
  EXPECT_EQ(reason({{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", pdf}}), "playlist is empty");
  ASSERT_TRUE(Load(*p, r));
  // Each request breaks a single rule, so the reason shows which check refused it. A drive letter
  // does not make a path absolute on Linux, and -1 and 2 lie just outside the track range on
  // either side.
  const struct {
    json request;
    std::string reason;
  } refused[] = {
      {{{"cmd", "export-notes-file"}, {"format", "txt"}, {"path", pdf}}, fmt},
      {{{"cmd", "export-notes-file"}, {"path", pdf}}, fmt},
      {{{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", "notes/review.pdf"}}, abs},
      {{{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", out + "/review.txt"}}, abs},
      {{{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", "C:/review.pdf"}}, abs},
      {{{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", pdf}, {"track", 2}}, "'track' must be 0 or 1"},
      {{{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", pdf}, {"track", -1}}, "'track' must be 0 or 1"},
  };
  for (const auto& c : refused) EXPECT_EQ(reason(c.request), c.reason) << c.request.dump();

  // Three at once (the path's extension need not match the format's word).
  const json first = p->Request({{"cmd", "export-notes-file"}, {"format", "PDF"}, {"path", pdf}});
  // Compared as a whole: the format is echoed in lower case although "PDF" was sent, and a reply
  // with any extra field would fail.
  EXPECT_EQ(first, json({{"status", "ok"}, {"cmd", "export-notes-file"}, {"path", pdf}, {"format", "pdf"}}));
  ASSERT_TRUE(Ok(p->Request({{"cmd", "export-notes-file"}, {"format", "csv"}, {"path", csv}, {"track", 1}})));
  ASSERT_TRUE(Ok(p->Request({{"cmd", "export-notes-file"}, {"format", "html"}, {"path", html}})));
  for (const auto& [path, word] : {std::pair{pdf, "pdf"}, {csv, "csv"}, {html, "html"}}) {
    const json e = ExportedEvent(*p, path);
    ASSERT_TRUE(e.is_object()) << path << "\n" << p->Log();
    EXPECT_TRUE(e.value("ok", false)) << e.dump();
    // The fallback "x" makes a missing field fail; the error has to be there and be empty.
    EXPECT_EQ(e.value("error", "x"), "");
    EXPECT_EQ(e.value("format", ""), word);
    EXPECT_TRUE(e.value("complete", false)) << e.dump();
    EXPECT_EQ(e["missing"], json::array());
  }
  // Exactly 3 results also shows that the refused requests above were not counted as exports. The
  // button is waited for because the box has to be drawn before its buttons are reported.
  json st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    const json& b = s["notes_file_export"];
    return b.value("results", 0) == 3 && b.value("drawn", false) && b["buttons"].contains("Open");
  }, 20);
  const json box = st["notes_file_export"];
  EXPECT_TRUE(box.value("open", false)) << box.dump();
  EXPECT_EQ(box.value("running", -1), 0);
  EXPECT_EQ(box["shown"].value("error", "x"), "");
  EXPECT_TRUE(TempFolderEmpty(tmp));
  // No .part file may remain beside a finished export.
  for (const std::string& f : {pdf, csv, html}) EXPECT_FALSE(fs::exists(f + ".part"));

  CheckPdf(pdf, TodayUtc());
  CheckCsv(csv);
  CheckHtml(html, base);

  // A folder that is not there: the box says so, nothing is left behind.
  const std::string lost = out + "/gone/review.pdf";
  // The request itself is well formed, so it is answered with ok; that the folder is missing comes
  // out later, through the event and the box.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", lost}})));
  const json failed = ExportedEvent(*p, lost);
  ASSERT_TRUE(failed.is_object()) << p->Log();
  EXPECT_FALSE(failed.value("ok", true));
  EXPECT_EQ(failed.value("error", ""), "Cannot write " + lost);
  st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["notes_file_export"].value("results", 0) == 4 && s["notes_file_export"].value("drawn", false);
  }, 20);
  EXPECT_EQ(st["notes_file_export"]["shown"].value("error", ""), "Cannot write " + lost);
  EXPECT_FALSE(st["notes_file_export"]["buttons"].contains("Open"));
  EXPECT_TRUE(st["notes_file_export"]["buttons"].contains("Close"));
  // A missing folder must not be created along the way either.
  EXPECT_FALSE(fs::exists(out + "/gone"));
  EXPECT_TRUE(TempFolderEmpty(tmp));
  EXPECT_NE(p->Log().find("[NotesExport] Cannot write " + lost + ", 0 picture(s) missing"), std::string::npos);
  EXPECT_NE(p->Log().find("[NotesExport] wrote " + pdf + ", 0 picture(s) missing"), std::string::npos);
}

// A quit that comes while the file is still being written: the player ends
// once the file is there, with nothing left in its temporary folder.
TEST(NotesFileE2E, AQuitDuringTheExportWritesTheFileFirstAndLeavesNoTemporaryFolder) {
  const std::string base = e2e::FreshDir(Base("quit"));
  // Enough rows with drawings that the export is still at work when the
  // quit comes.
  const std::string clip = e2e::FrameCodedClip("Q040_long.mp4", 1280, 720, "24", 96);
  ASSERT_FALSE(clip.empty());
  json rows = json::array();
  // The 40 rows share one clip, with drawings on the odd frames 1 to 79, all inside its 96 frames.
  // Each row therefore needs a different picture.
  for (int i = 0; i < 40; ++i)
    rows.push_back({{"path", clip},
                    {"is_video", true},
                    {"notes", "Take " + std::to_string(i) + ": the edge flickers."},
                    {"annotations", {{std::to_string(i * 2 + 1), {{"strokes", {Stroke(0.3, {1.0, 0.0, 0.0, 1.0})}}}}}}});
  fs::create_directories(base + "/files");
  const std::string vpl = base + "/files/Quit review.vpl";
  std::ofstream(vpl) << json({{"playlist", rows}}).dump(2);
  const std::string tmp = base + "/tmp", out = base + "/out";
  fs::create_directories(out);
  auto p = Start(base, "", tmp);
  ASSERT_TRUE(p);
  ASSERT_TRUE(Ok(p->Request({{"cmd", "load-playlist"}, {"path", vpl}}, 30)));
  p->Request({{"cmd", "pause"}});
  const std::string pdf = out + "/review.pdf";
  // The ok means that the export was accepted, not that it is done. The quit follows at once, with
  // no wait for the event, so that it arrives during the work.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "export-notes-file"}, {"format", "pdf"}, {"path", pdf}})));
  p->Request({{"cmd", "quit"}});
  ASSERT_EQ(p->WaitExit(120), 0) << p->Log();
  const std::string log = p->Log();
  // This line proves that the quit really met a running export. Without it, an export that had
  // finished beforehand would pass the test as well.
  EXPECT_NE(log.find("[Close] waiting for 1 notes file export(s)"), std::string::npos) << log;
  EXPECT_NE(log.find("[NotesExport] wrote " + pdf + ", 0 picture(s) missing"), std::string::npos) << log;
  EXPECT_TRUE(TempFolderEmpty(tmp));
  EXPECT_FALSE(fs::exists(pdf + ".part"));
  ASSERT_TRUE(fs::exists(pdf));
  // Every row's note is in the file.
  const std::string text = Capture("pdftotext -enc UTF-8 '" + pdf + "' - 2>/dev/null");
  // The colon is part of the search so that "Take 1:" is not found in "Take 10:".
  for (int i = 0; i < 40; ++i) EXPECT_NE(text.find("Take " + std::to_string(i) + ":"), std::string::npos) << i;
}

TEST(NotesFileE2E, TheFileMenuAsksForThePathAndTheBoxOpensShowsAndCopiesIt) {
  const std::string base = e2e::FreshDir(Base("menu"));
  const Review r = MakeReview(base + "/files");
  ASSERT_FALSE(r.playlist.empty());
  const std::string bin = base + "/bin", tmp = base + "/tmp", out = base + "/out";
  fs::create_directories(out);
  e2e::FakeZenity(bin);
  e2e::FakeXdgOpen(bin);
  // The space in the name is deliberate: the path has to come through the dialog, the export and
  // the opener in one piece.
  const std::string chosen = out + "/for producers.pdf";
  std::ofstream(bin + "/answer.txt") << chosen << "\n";
  auto p = Start(base, bin, tmp);
  ASSERT_TRUE(p);

  // With no rows the entries are disabled: a click asks nothing.
  ASSERT_TRUE(e2e::ClickMenuItem(*p, "File", "Export Notes as PDF..."));
  const long seen = p->Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
  p->RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0L) > seen + 10; }, 20);
  EXPECT_FALSE(fs::exists(bin + "/args.txt"));
  // A click on its title closes the menu again.
  const json menu = p->Request({{"cmd", "status"}})["main_menu"];
  // Checked first because reading a missing key from a const json is undefined behaviour.
  ASSERT_TRUE(menu["titles"].contains("File"));
  // The rectangle is left, top, right, bottom; the click goes to its centre.
  const json& t = menu["titles"]["File"];
  p->ClickWindow(int((t[0].get<double>() + t[2].get<double>()) / 2), int((t[1].get<double>() + t[3].get<double>()) / 2), 1);
  // The fallback "x" keeps a status without the field from passing for a closed menu.
  p->RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["main_menu"].value("open", "x").empty(); }, 10);

  ASSERT_TRUE(Load(*p, r));
  ASSERT_TRUE(e2e::ClickMenuItem(*p, "File", "Export Notes as PDF..."));
  const json e = ExportedEvent(*p, chosen);
  ASSERT_TRUE(e.is_object()) << p->Log();
  EXPECT_TRUE(e.value("ok", false)) << e.dump();
  const std::string args = e2e::Slurp(bin + "/args.txt");
  // No export folder has been kept yet, so the first dialog is expected to start in the player's
  // home folder. The proposed name has underscores where the playlist's name has spaces.
  const std::string home = base + "/home/home";
  for (const std::string& a : {std::string("--file-selection"), std::string("--title=Export notes"), std::string("--save"),
                               "--filename=" + home + "/Review_Dailies_12_" + TodayUtc() + ".pdf",
                               std::string("--file-filter=pdf file | *.pdf")})
    EXPECT_NE(args.find(a + "\n"), std::string::npos) << a << "\n" << args;
  CheckPdf(chosen, TodayUtc());
  // The folder is kept for the next time.
  const fs::path config = e2e::ConfigOf(base + "/home");
  json kept = json::parse(e2e::Slurp(config), nullptr, false);
  // The folder alone is stored, without the file's name.
  EXPECT_EQ(kept.value("notes_export_dir", ""), out) << kept.dump();

  json st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["notes_file_export"].value("drawn", false) && s["notes_file_export"]["buttons"].contains("Copy Path");
  }, 20);
  // The rectangles are copied once and used for all four clicks, so Close has to come last: after
  // it there is no box left to click.
  const json buttons = st["notes_file_export"]["buttons"];
  auto click = [&](const std::string& label) {
    const json& rect = buttons[label];
    return p->ClickWindow(int((rect[0].get<double>() + rect[2].get<double>()) / 2),
                          int((rect[1].get<double>() + rect[3].get<double>()) / 2), 1);
  };
  // xdg-open runs as a separate process, so its record is polled until it holds the wanted number
  // of lines. After 20 seconds whatever is there is returned, and the caller's comparison shows
  // the difference.
  auto opened = [&](size_t lines) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string text;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
      text = e2e::Slurp(bin + "/opened.txt");
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      p->Request({{"cmd", "status"}});
    }
    return text;
  };
  ASSERT_TRUE(click("Open"));
  EXPECT_EQ(opened(1), chosen + "\n");
  ASSERT_TRUE(click("Show in Folder"));
  // The record grows by a line per call, so the first line is still there. Show in Folder passes
  // the folder, not the file.
  EXPECT_EQ(opened(2), chosen + "\n" + out + "\n");
  ASSERT_TRUE(click("Copy Path"));
  std::string copied;
  // The click is handled some time after it is sent, so the clipboard is read up to 20 times, with
  // a status request before each reading.
  for (int i = 0; i < 20 && copied != chosen; ++i) {
    p->Request({{"cmd", "status"}});
    copied = e2e::ClipboardText(2);
  }
  EXPECT_EQ(copied, chosen);
  ASSERT_TRUE(click("Close"));
  // The fallback true means that a status without the field does not count as closed.
  st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) { return !s["notes_file_export"].value("open", true); }, 20);
  EXPECT_FALSE(st["notes_file_export"].value("open", true));

  // The next dialog starts in the folder kept.
  std::ofstream(bin + "/answer.txt") << out << "/again.csv\n";
  ASSERT_TRUE(e2e::ClickMenuItem(*p, "File", "Export Notes as CSV..."));
  ASSERT_TRUE(ExportedEvent(*p, out + "/again.csv").is_object()) << p->Log();
  // The starting folder is now the one kept from the PDF export rather than the home folder, and
  // the proposed name ends in the new format's extension.
  EXPECT_NE(e2e::Slurp(bin + "/args.txt").find("--filename=" + out + "/Review_Dailies_12_" + TodayUtc() + ".csv\n"),
            std::string::npos);
  EXPECT_TRUE(TempFolderEmpty(tmp));
}

}  // namespace
