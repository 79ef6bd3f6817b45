// The review folder in the real player: launched with --review-dir on a
// movie, an EXR sequence numbered from 1001 and a row without media, "quit"
// publishes the folder (record to the byte, page, one JPEG per drawn frame
// with the frame and its drawing, the note images); "export-notes" writes the
// same into another folder; a folder that cannot be made fails the exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stb/stb_image.h>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A reply that is null or not an object counts as a failure. The type is tested first because
// value() throws on a json that is not an object.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

// True only for exit code 0. A program that is not installed makes the shell exit with 127, so a
// missing tool reads as false, like a failed run.
bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// A decoded picture, three bytes per pixel, row after row with no padding. The default state,
// width 0, doubles as the result of a failed read, so ok() has to hold before At() is called.
struct Jpeg {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool ok() const { return w > 0; }
  // No bounds check: x and y must lie inside the picture. In a 320 pixel wide picture the point
  // (160, 36) starts at byte (36 * 320 + 160) * 3 = 35040.
  e2e::Rgb At(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Decodes with stb and copies the pixels into the vector, so the buffer stb allocated can be freed
// here and the result owns its memory.
Jpeg ReadJpeg(const fs::path& p) {
  Jpeg j;
  int n = 0;
  // The last argument forces three channels whatever the file holds; n only receives the file's
  // own count and is not used. The size computed for the copy below relies on this.
  unsigned char* data = stbi_load(p.string().c_str(), &j.w, &j.h, &n, 3);
  // Returns a fresh Jpeg rather than j, so ok() is false whatever stb left in the width and
  // height.
  if (!data) return {};
  j.rgb.assign(data, data + static_cast<size_t>(j.w) * j.h * 3);
  stbi_image_free(data);
  return j;
}

// The number a frame-coded picture of full width shows: its twelve boxes
// sit at whole cells of a fourteenth of the width, bit 0 on the left.
int FrameCodeOf(const Jpeg& j) {
  // For 320x180 the cell is 22 wide and y is 72 + 18 = 90. Box i is sampled at its centre: bit 0
  // at x = 33, bit 11 at x = 275. Frame 5 is binary 101, so boxes 0 and 2 are lit.
  const int cell = j.w / 14, y = j.h * 2 / 5 + j.h / 10;
  int n = 0;
  for (int i = 0; i < 12; ++i) {
    const e2e::Rgb c = j.At(cell * (i + 1) + cell / 2, y);
    const int lum = (c.r + c.g + c.b) / 3;
    // A bright box sets its bit and a dark one leaves it clear. A brightness from 71 to 170 is
    // neither, and gives -1 instead of a number that might match by accident.
    if (lum > 170) n |= 1 << i;
    else if (lum > 70) return -1;
  }
  return n;
}

// Frame n of a movie as ffmpeg decodes it, RGB.
std::vector<unsigned char> FfmpegFrame(const std::string& clip, int n, const fs::path& scratch) {
  const fs::path out = scratch / ("ffmpeg_frame_" + std::to_string(n) + ".rgb");
  // The comma inside eq() needs a backslash, or ffmpeg would take it as the start of another
  // filter; the single quotes keep the shell from eating that backslash. Frames count from 0, and
  // -y overwrites the output of an earlier run.
  const std::string cmd = "ffmpeg -loglevel error -y -i '" + clip + "' -vf 'select=eq(n\\," + std::to_string(n) +
                          ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + out.string() + "'";
  // An empty vector stands for failure, so the caller has to check the size before it indexes.
  if (!Shell(cmd)) return {};
  const std::string bytes = e2e::Slurp(out);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// A horizontal stroke at height y, both coordinates being fractions of the picture. An empty
// author leaves the "author" key out, which is how the expected record comes to have a frame
// without "authors".
json Stroke(double y, std::vector<double> colour, const std::string& author) {
  json pts = json::array();
  // Gives 17 points, from 0.1 to 0.9. The bound sits a little above 0.9 so that the rounding error
  // of repeated additions cannot drop the last point.
  for (double x = 0.1; x <= 0.9001; x += 0.05) pts.push_back({{"x", x}, {"y", y}, {"w", 1.0}});
  json s = {{"points", pts}, {"color", colour}, {"size", 60.0}, {"type", 0}};
  if (!author.empty()) s["author"] = {{"name", author}, {"rgb", "#ff0000"}};
  return s;
}

// A screenshot of a page by headless Chromium: a fresh profile, no network.
Jpeg PageShot(const fs::path& page, const fs::path& scratch, const std::string& name) {
  // The name keeps the profiles and pictures of the two shots apart.
  const fs::path profile = scratch / ("chromium-" + name);
  const fs::path png = scratch / (name + ".png");
  fs::remove_all(profile);
  // An old screenshot must go first: if Chromium exits with 0 but writes nothing, the read below
  // then fails instead of returning the earlier picture.
  fs::remove(png);
  // The proxy points at a local port where nothing is expected to answer, so a page that needs the
  // network shows without it. The fixed window size gives both shots the same dimensions, which
  // makes their rows comparable.
  const std::string cmd = "chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars "
                          "--user-data-dir='" + profile.string() + "' --proxy-server=127.0.0.1:9 "
                          "--window-size=1000,1400 --screenshot='" + png.string() + "' 'file://" + page.string() +
                          "' >/dev/null 2>&1";
  if (!Shell(cmd)) return {};
  return ReadJpeg(png);  // stb reads the PNG as well
}

// Rows of `shot` holding pure pixels of one primary (0 red, 1 green): their
// count and mean row.
struct Band {
  long pixels = 0;
  double mean_y = 0;
};
// Scans the whole shot and averages the rows of the matching pixels. With no match, pixels and
// mean_y both stay 0. Any primary other than 0 is taken as green.
Band BandOf(const Jpeg& shot, int primary) {
  Band b;
  double sum = 0;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      const e2e::Rgb c = shot.At(x, y);
      const int v = primary == 0 ? c.r : c.g, o1 = primary == 0 ? c.g : c.r;
      // One strong channel and two weak ones: (255, 0, 0) counts as red, while white, greys and
      // the blended edge of a stroke, such as (255, 128, 128), do not.
      if (v > 220 && o1 < 40 && c.b < 40) {
        ++b.pixels;
        sum += y;
      }
    }
  if (b.pixels) b.mean_y = sum / b.pixels;
  return b;
}

// Paths of the generated media. A failed generator command yields a Fixture with all fields empty;
// the playlist path is filled in last, so a non-empty one means those commands succeeded.
struct Fixture {
  std::string clip, seq_first, tif, exr, playlist;
};

Fixture MakeFixture(const std::string& files) {
  Fixture f;
  f.clip = e2e::FrameCodedClip("review_dir_24f.mp4", 320, 180, "24", 48);
  const fs::path seq = fs::path(files) / "seq";
  fs::create_directories(seq);
  // Writes 24 files whose linear grey climbs by 0.03: 0.05 in file 1001, 0.38 in file 1012, 0.74
  // in file 1024.
  for (int i = 1001; i <= 1024; ++i) {
    // Each file its own grey, so a wrong file shows.
    const double v = 0.05 + 0.03 * (i - 1001);
    char name[64];
    std::snprintf(name, sizeof name, "plate.%04d.exr", i);
    const std::string cmd = "oiiotool --pattern constant:color=" + std::to_string(v) + "," + std::to_string(v) + "," +
                            std::to_string(v) + " 160x90 3 -d half -o '" + (seq / name).string() + "'";
    if (!Shell(cmd)) return {};
  }
  // Only the first file goes into the playlist; the player has to find the others itself for frame
  // 11 to come from file 1012.
  f.seq_first = (seq / "plate.1001.exr").string();
  f.tif = files + "/note.tif";
  f.exr = files + "/note.exr";
  if (!Shell("oiiotool --pattern constant:color=1,0,0 32x16 3 -d uint8 -o '" + f.tif + "'")) return {};
  if (!Shell("oiiotool --pattern constant:color=0,1,0 24x12 3 -d half -o '" + f.exr + "'")) return {};
  // Annotations are keyed by the frame number as a string, counted from 0. The first note holds
  // quotes and a line break to exercise escaping, and the row without a path still carries a
  // drawing, for which no picture is expected.
  const json doc = {
      {"playlist",
       {{{"path", f.clip},
         {"is_video", true},
         {"notes", "Fix the \"sky\"\nplease"},
         {"status", 2},
         {"note_in", 2},
         {"note_out", 10},
         {"annotations", {{"5", {{"strokes", {Stroke(0.2, {1.0, 0.0, 0.0, 1.0}, "Ann")}}}}}}},
        {{"path", f.seq_first},
         {"notes", "EXR note"},
         {"status", 1},
         {"guest_notes", {{{"author", "Gus"}, {"text", "looks good"}}}},
         {"annotations", {{"11", {{"strokes", {Stroke(0.5, {0.0, 1.0, 0.0, 1.0}, "")}}}}}}},
        {{"path", ""},
         {"notes", "no media"},
         {"x_tracking", {{"tracker_kind", "shotgrid"}, {"shot_name", "NoMedia"}, {"version_id", "v7"}}},
         {"annotations", {{"3", {{"strokes", {Stroke(0.5, {0.0, 0.0, 1.0, 1.0}, "")}}}}}}}}}};
  f.playlist = files + "/review.vpl";
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // player is told to load it.
  std::ofstream(f.playlist) << doc.dump(2);
  return f;
}

// Loads the playlist and attaches the TIFF to the movie and the EXR to the
// sequence; the attachments as the status tells them, one list per row.
json Prepare(e2e::Player& p, const Fixture& f) {
  // Each failed step returns a null json, whose size() is 0, so the callers' check for two rows
  // catches it.
  if (!p.Connect(30)) return nullptr;
  if (!Ok(p.Request({{"cmd", "load-playlist"}, {"path", f.playlist}}, 30))) return nullptr;
  p.Request({{"cmd", "pause"}});
  if (!Ok(p.Request({{"cmd", "note-attach"}, {"row", 0}, {"path", f.tif}}))) return nullptr;
  if (!Ok(p.Request({{"cmd", "note-attach"}, {"row", 1}, {"path", f.exr}}))) return nullptr;
  // Attaching finishes in the background: poll until nothing is pending and both rows are listed.
  // The default of -1 keeps a status without the "pending" key from passing as finished.
  const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& na = st["note_attachments"];
    return na.is_object() && na.value("pending", -1) == 0 && na["rows"].size() == 2;
  }, 30);
  return s["note_attachments"]["rows"];
}

// Builds one attachment as compact JSON with its keys in alphabetical order, since the result is
// compared byte for byte. The values go in unescaped, so the names must hold no quotes or
// backslashes.
std::string Attachment(const json& a, const std::string& image) {
  return "{\"bytes\":" + std::to_string(a.value("bytes", 0)) + ",\"content_type\":\"" + a.value("content_type", "") +
         "\",\"height\":" + std::to_string(a.value("height", 0)) + ",\"image\":\"" + image + "\",\"name\":\"" +
         a.value("name", "") + "\",\"sha256\":\"" + a.value("sha256", "") + "\",\"width\":" +
         std::to_string(a.value("width", 0)) + "}";
}

// The record the folder must hold, the names of the shots taken from it.
std::string Golden(const json& attachments, const std::string& movie, const std::string& seq) {
  const std::string m = movie, s = seq;
  // Turns each character that is not a letter or digit into an underscore, as the exported file
  // names do: "a-b.c" becomes "a_b_c". The cast matters because isalnum is undefined for negative
  // char values.
  auto safe = [](std::string n) {
    for (char& c : n)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
  };
  // Display frames are the stored frame plus 1001: 2 becomes 1003, 5 becomes 1006, 11 becomes
  // 1012. Image names carry the row counted from 1. The third row drew on frame 3 but has no
  // media, so its "frames" list is empty.
  return "{\n  \"shots\": [\n    {\n"
         "      \"name\": \"" + m + "\",\n"
         "      \"status\": \"Not Approved\",\n"
         "      \"note\": \"Fix the \\\"sky\\\"\\nplease\",\n"
         "      \"frame_in\": 2, \"frame_out\": 10, \"display_frame_in\": 1003, \"display_frame_out\": 1011,\n"
         "      \"attachments\": [" + Attachment(attachments[0]["attachments"][0], safe(m) + "_1_image_1.tif") + "],\n"
         "      \"frames\": [\n"
         "        { \"frame\": 5, \"display_frame\": 1006, \"image\": \"" + safe(m) +
         "_1_frame_1006.jpg\", \"authors\": [{\"name\":\"Ann\",\"rgb\":\"#ff0000\"}] }\n"
         "      ]\n    },\n    {\n"
         "      \"name\": \"" + s + "\",\n"
         "      \"status\": \"Approved\",\n"
         "      \"note\": \"EXR note\",\n"
         "      \"guest_notes\": [{\"author\": \"Gus\", \"text\": \"looks good\"}],\n"
         "      \"attachments\": [" + Attachment(attachments[1]["attachments"][0], safe(s) + "_2_image_1.exr") + "],\n"
         "      \"frames\": [\n"
         "        { \"frame\": 11, \"display_frame\": 1012, \"image\": \"" + safe(s) + "_2_frame_1012.jpg\" }\n"
         "      ]\n    },\n    {\n"
         "      \"name\": \"NoMedia\",\n"
         "      \"status\": \"Pending\",\n"
         "      \"note\": \"no media\",\n"
         "      \"frames\": [\n\n      ],\n"
         "      \"x_tracking\": {\n"
         "        \"shot_id\": \"\",\n        \"shot_name\": \"NoMedia\",\n        \"version_id\": \"v7\",\n"
         "        \"shotgrid_version_id\": 0,\n        \"ftrack_id\": \"\",\n        \"artist\": \"\",\n"
         "        \"task\": \"\",\n        \"tracker_kind\": \"shotgrid\"\n      }\n    }\n  ]\n}\n";
}

// Everything a published folder must hold; `where` names it in failures.
void CheckFolder(const fs::path& d, const json& attachments, const Fixture& f, const fs::path& scratch) {
  // Names the folder in each failure below, since two folders go through the same checks. An
  // ASSERT in here only leaves this function; the calling test carries on.
  SCOPED_TRACE(d.string());
  ASSERT_TRUE(fs::is_regular_file(d / "export.json"));
  // With exceptions turned off, broken JSON comes back as a discarded value, which the is_object()
  // check then reports.
  const json doc = json::parse(e2e::Slurp(d / "export.json"), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  const std::string movie = doc["shots"][0].value("name", ""), seq = doc["shots"][1].value("name", "");
  EXPECT_EQ(e2e::Slurp(d / "export.json"), Golden(attachments, movie, seq));
  const std::string m_pic = doc["shots"][0]["frames"][0].value("image", "");
  const std::string s_pic = doc["shots"][1]["frames"][0].value("image", "");
  EXPECT_NE(s_pic.find("_frame_1012.jpg"), std::string::npos);

  // The movie's frame 5: its code, the stroke's red where drawn, else ffmpeg's picture.
  const Jpeg mj = ReadJpeg(d / m_pic);
  ASSERT_TRUE(mj.ok()) << m_pic;
  EXPECT_EQ(mj.w, 320);
  EXPECT_EQ(mj.h, 180);
  // Read from the pixels, so a picture of the wrong frame is caught even when its file name is
  // right.
  EXPECT_EQ(FrameCodeOf(mj), 5);
  // The middle of the stroke: 0.5 * 320 = 160 and 0.2 * 180 = 36. The tolerance leaves room for
  // JPEG loss.
  EXPECT_TRUE(e2e::Near(mj.At(160, 36), {255, 0, 0}, 40)) << e2e::Text(mj.At(160, 36));
  const std::vector<unsigned char> ref = FfmpegFrame(f.clip, 5, scratch);
  // Guards the indexing below: a failed ffmpeg run gives an empty vector.
  ASSERT_EQ(ref.size(), 320u * 180u * 3u);
  // These points lie well below the stroke at row 36, and (20, 90) is left of the first code box,
  // which starts at x = 22, so the plain movie picture should show there.
  for (auto [x, y] : {std::pair{10, 150}, {300, 170}, {20, 90}}) {
    const unsigned char* r = &ref[(static_cast<size_t>(y) * 320 + x) * 3];
    EXPECT_TRUE(e2e::Near(mj.At(x, y), {r[0], r[1], r[2]}, 12)) << x << "," << y << " " << e2e::Text(mj.At(x, y));
  }
  // The sequence's frame 11 (file 1012): green across the middle, its grey elsewhere.
  const Jpeg sj = ReadJpeg(d / s_pic);
  ASSERT_TRUE(sj.ok()) << s_pic;
  EXPECT_EQ(sj.w, 160);
  EXPECT_EQ(sj.h, 90);
  // The middle lies on the stroke, at half of 160 by 90. The corner at x = 5 is left of the
  // stroke's start, 0.1 * 160 = 16, and far below it.
  const e2e::Rgb mid = sj.At(80, 45), corner = sj.At(5, 85);
  EXPECT_GT(mid.g, 200) << e2e::Text(mid);
  EXPECT_LT(mid.r, 60) << e2e::Text(mid);
  EXPECT_TRUE(std::abs(corner.r - corner.g) < 6 && std::abs(corner.g - corner.b) < 6) << e2e::Text(corner);
  // File 1012's grey (0.38 linear) is far above the first file's (0.05).
  EXPECT_GT(corner.r, 120) << e2e::Text(corner);

  // The note images as they were, the page with each picture and its overlay.
  const std::string tif = doc["shots"][0]["attachments"][0].value("image", "");
  const std::string exr = doc["shots"][1]["attachments"][0].value("image", "");
  EXPECT_EQ(e2e::Slurp(d / tif), e2e::Slurp(f.tif));
  EXPECT_EQ(e2e::Slurp(d / exr), e2e::Slurp(f.exr));
  EXPECT_EQ(tif.substr(tif.size() - 4), ".tif");
  EXPECT_EQ(exr.substr(exr.size() - 4), ".exr");
  const std::string html = e2e::Slurp(d / "export.html");
  EXPECT_NE(html.find("<h1>Review Notes</h1>"), std::string::npos);
  // The overlay has to follow its picture directly, and its viewBox has to be the picture's pixel
  // size for the drawing to line up.
  EXPECT_NE(html.find("<img src=\"" + m_pic + "\">\n<svg class=\"svg-overlay\" viewBox=\"0 0 320 180\""),
            std::string::npos);
  EXPECT_NE(html.find("<img src=\"" + s_pic + "\">\n<svg class=\"svg-overlay\" viewBox=\"0 0 160 90\""),
            std::string::npos);
  EXPECT_NE(html.find("Frame 1006 - Ann"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"" + tif + "\">"), std::string::npos);
  EXPECT_NE(html.find(">NoMedia</div>"), std::string::npos);
  EXPECT_FALSE(fs::exists(d / ".vestrel-review-part"));

  // Chromium shows each picture with its drawing's overlay over the burnt
  // stroke: more of the stroke's colour, centred on the same place.
  std::string bare = html;
  // Each pass cuts one overlay, from its opening tag through the six characters of its closing
  // tag, until none is left. What remains shows only the strokes burnt into the JPEGs.
  for (size_t at; (at = bare.find("<svg class=\"svg-overlay\"")) != std::string::npos;)
    bare.erase(at, bare.find("</svg>", at) + 6 - at);
  // Written into the export folder itself so that the page's relative image names still resolve.
  std::ofstream(d / "bare.html") << bare;
  const Jpeg with = PageShot(d / "export.html", scratch, "with-overlay");
  const Jpeg without = PageShot(d / "bare.html", scratch, "without-overlay");
  // Removed before the assertion below, so a failed screenshot does not leave a foreign file in
  // the folder.
  fs::remove(d / "bare.html");
  ASSERT_TRUE(with.ok() && without.ok()) << "chromium gave no screenshot";
  for (int primary : {0, 1}) {
    // The count alone would also grow with a misplaced overlay; the mean row would then shift,
    // which the limit of 4 rows catches.
    const Band a = BandOf(with, primary), b = BandOf(without, primary);
    EXPECT_GT(b.pixels, 500) << "the burnt stroke is on the page, primary " << primary;
    EXPECT_GT(a.pixels, b.pixels) << "primary " << primary;
    EXPECT_NEAR(a.mean_y, b.mean_y, 4.0) << "primary " << primary;
  }
}

TEST(ReviewFolderE2E, QuitPublishesTheFolderAndExportNotesWritesTheSame) {
  const fs::path base = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-review-folder";
  const std::string files = e2e::FreshDir((base / "files").string());
  const std::string root = e2e::FreshDir((base / "player").string());
  const std::string out = e2e::FreshDir((base / "out").string());
  const Fixture f = MakeFixture(files);
  ASSERT_FALSE(f.clip.empty());
  ASSERT_FALSE(f.playlist.empty());
  // Neither target exists yet, only their parent does: the player has to create both.
  const fs::path d = fs::path(out) / "review";
  const fs::path d2 = fs::path(out) / "by-command";

  // Four workers are requested, but just two rows have pictures to draw, so the log checked at the
  // end must tell of two.
  e2e::Player p(root, root, {"VESTREL_TEST_REVIEW_EXPORT_WORKERS=4"}, {"--review-dir", d.string()}, true);
  const json attachments = Prepare(p, f);
  ASSERT_EQ(attachments.size(), 2u) << p.Log();

  // "export-notes": answered at once, ended by its own event.
  json r = p.Request({{"cmd", "export-notes"}, {"output_dir", d2.string()}, {"track", 1}});
  ASSERT_TRUE(Ok(r)) << r.dump();
  EXPECT_EQ(r["files"], json::array({"export.json", "export.html"}));
  // The directory is part of the test because quitting sends an event of the same name for the
  // other folder.
  const json by_cmd = p.WaitEvent([&](const json& e) {
    return e.value("event", "") == "review-exported" && e.value("dir", "") == d2.string();
  }, 120);
  ASSERT_TRUE(by_cmd.is_object()) << p.Log();
  EXPECT_TRUE(by_cmd.value("complete", false)) << by_cmd.dump();
  EXPECT_TRUE(by_cmd["missing"].empty()) << by_cmd.dump();
  // The record, the page, two frame pictures and two note images.
  EXPECT_EQ(by_cmd["written"].size(), 6u) << by_cmd.dump();
  EXPECT_EQ(by_cmd["written"][0], "export.json");  // the record is written first, published last
  CheckFolder(d2, attachments, f, base);
  EXPECT_FALSE(fs::exists(d2.string() + ".part"));

  // A folder that cannot be made is refused with its reason.
  std::ofstream(files + "/a-file") << "x";
  r = p.Request({{"cmd", "export-notes"}, {"output_dir", files + "/a-file/sub"}});
  EXPECT_EQ(r.value("status", ""), "error");
  // rfind with position 0 tests for a prefix; the system's own error text follows it and is not
  // compared.
  EXPECT_EQ(r.value("reason", "").rfind("cannot create " + files + "/a-file/sub: ", 0), 0u) << r.dump();
  r = p.Request({{"cmd", "export-notes"}});
  EXPECT_EQ(r.value("reason", ""), "missing 'output_dir' field");

  // The reply to "quit" comes before the export is over, so the test follows the events up to the
  // exit code before it looks at the folder.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "quit"}})));
  const json exporting = p.WaitEvent([](const json& e) { return e.value("event", "") == "review-exporting"; }, 60);
  ASSERT_TRUE(exporting.is_object()) << p.Output();
  EXPECT_EQ(exporting.value("dir", ""), d.string());
  EXPECT_EQ(exporting.value("pictures", 0), 2);
  const json exported = p.WaitEvent([&](const json& e) {
    return e.value("event", "") == "review-exported" && e.value("dir", "") == d.string();
  }, 120);
  ASSERT_TRUE(exported.is_object()) << p.Output();
  EXPECT_TRUE(exported.value("complete", false)) << exported.dump();
  EXPECT_TRUE(exported.value("published", false));
  EXPECT_EQ(p.WaitExit(120), 0) << p.Output();
  // The forced count holds at close only, and never above the rows to draw.
  EXPECT_NE(p.Log().find("[ReviewDir] the pictures of 2 row(s): 2 worker(s)"), std::string::npos) << p.Log();
  // The same check, with the same attachments, as for the folder written by command; this is what
  // holds the two exports equal.
  CheckFolder(d, attachments, f, base);
  EXPECT_FALSE(fs::exists(d.string() + ".part"));
}

TEST(ReviewFolderE2E, AFolderThatCannotBeMadeFailsTheExitAndSaysNotPublished) {
  const fs::path base = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-review-folder-refused";
  const std::string files = e2e::FreshDir((base / "files").string());
  const std::string root = e2e::FreshDir((base / "player").string());
  const Fixture f = MakeFixture(files);
  ASSERT_FALSE(f.playlist.empty());
  // Even root cannot make a folder under a regular file.
  std::ofstream(files + "/plain") << "x";
  const fs::path d = fs::path(files) / "plain" / "review";

  e2e::Player p(root, {"--review-dir", d.string()});
  // Loading and attaching must still work: the impossible folder shows only when the player quits.
  ASSERT_EQ(Prepare(p, f).size(), 2u) << p.Log();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "quit"}})));
  const json exported = p.WaitEvent([](const json& e) { return e.value("event", "") == "review-exported"; }, 120);
  ASSERT_TRUE(exported.is_object()) << p.Output();
  // The defaults are true here, so an event that lacks these keys fails the test as well.
  EXPECT_FALSE(exported.value("published", true));
  EXPECT_FALSE(exported.value("complete", true));
  EXPECT_TRUE(exported["written"].empty());
  ASSERT_EQ(exported["missing"].size(), 2u) << exported.dump();
  EXPECT_EQ(exported["missing"][0].value("reason", ""), "not written");
  // The second missing picture is the sequence's frame 11, shown as 1012.
  EXPECT_EQ(exported["missing"][1].value("display_frame", 0), 1012);
  EXPECT_NE(p.WaitExit(120), 0) << p.Output();
  EXPECT_EQ(e2e::Slurp(files + "/plain"), "x");
  EXPECT_NE(p.Log().find("[ReviewDir] cannot write beside " + d.string() + ": the review is not exported"),
            std::string::npos);
}

TEST(ReviewFolderE2E, FailuresKeepWhatWasDoneAndSaySo) {
  const fs::path base = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-review-folder-failures";
  const std::string files = e2e::FreshDir((base / "files").string());
  const std::string root = e2e::FreshDir((base / "player").string());
  const std::string clip = e2e::FrameCodedClip("review_dir_24f.mp4", 320, 180, "24", 48);
  ASSERT_FALSE(clip.empty());
  // Two rows of one shot name, and a third whose movie will vanish.
  for (const char* sub : {"a", "b", "c"}) fs::create_directories(fs::path(files) / sub);
  // Two files of the same name in different folders give two rows one shot name; only the row
  // number in the picture names keeps them apart. copy_file fails if its target exists, so the
  // folders must start out empty.
  fs::copy_file(clip, files + "/a/shot.mp4");
  fs::copy_file(clip, files + "/b/shot.mp4");
  fs::copy_file(clip, files + "/c/gone.mp4");
  ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=16x8 -frames:v 1 '" + files + "/lost.png'"));
  json rows = json::array();
  for (const char* path : {"/a/shot.mp4", "/b/shot.mp4", "/c/gone.mp4"})
    rows.push_back({{"path", files + path},
                    {"is_video", true},
                    {"annotations", {{"5", {{"strokes", {Stroke(0.2, {1.0, 0.0, 0.0, 1.0}, "")}}}}}}});
  std::ofstream(files + "/review.vpl") << json{{"playlist", rows}}.dump();

  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "load-playlist"}, {"path", files + "/review.vpl"}}, 30)));
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(Ok(p.Request({{"cmd", "note-attach"}, {"row", 0}, {"path", files + "/lost.png"}})));
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    const json& na = st["note_attachments"];
    return na.is_object() && na.value("pending", -1) == 0 && na["rows"].size() == 1;
  }, 20);
  const std::string sha = s["note_attachments"]["rows"][0]["attachments"][0].value("sha256", "");
  // This must stop the test: an empty hash would be a prefix of any file name, and the loop below
  // would delete the whole store.
  ASSERT_EQ(sha.size(), 64u) << s["note_attachments"].dump();
  // The store loses the image, and the third row's movie goes away.
  const fs::path store = fs::path(root) / "config" / "vestrel-review" / "note_attachments";
  for (const auto& e : fs::recursive_directory_iterator(store))
    if (e.is_regular_file() && e.path().filename().string().rfind(sha, 0) == 0) fs::remove(e.path());
  // The source goes too, so the export can find the image neither in the store nor at its original
  // path.
  fs::remove(files + "/lost.png");
  // Removed only after the playlist was loaded, so the row and its drawing are still there when
  // the export starts.
  fs::remove(files + "/c/gone.mp4");

  const fs::path d = fs::path(files) / "out";
  ASSERT_TRUE(Ok(p.Request({{"cmd", "export-notes"}, {"output_dir", d.string()}})));
  const json e = p.WaitEvent([](const json& ev) { return ev.value("event", "") == "review-exported"; }, 120);
  ASSERT_TRUE(e.is_object()) << p.Log();
  EXPECT_FALSE(e.value("complete", true)) << e.dump();
  // An incomplete export is still published with what could be made, unlike the folder that could
  // not be created at all.
  EXPECT_TRUE(e.value("published", false)) << e.dump();
  ASSERT_EQ(e["missing"].size(), 1u) << e.dump();
  // The event counts rows from 0, while the file name counts from 1: row 2 is "gone_3". The single
  // entry also shows that the lost note image is not listed here.
  EXPECT_EQ(e["missing"][0].value("row", -1), 2);
  EXPECT_EQ(e["missing"][0].value("reason", ""), "no picture");
  EXPECT_EQ(e["missing"][0].value("image", ""), "gone_3_frame_1006.jpg");
  // Both rows named "shot" keep their pictures; the lost image is told as missing.
  EXPECT_TRUE(ReadJpeg(d / "shot_1_frame_1006.jpg").ok());
  EXPECT_TRUE(ReadJpeg(d / "shot_2_frame_1006.jpg").ok());
  EXPECT_FALSE(fs::exists(d / "gone_3_frame_1006.jpg"));
  EXPECT_FALSE(fs::exists(d / "shot_1_image_1.png"));
  const json doc = json::parse(e2e::Slurp(d / "export.json"), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  // The record and the page go on naming the files that could not be written, so a reader can see
  // what is absent.
  EXPECT_EQ(doc["shots"][0]["attachments"][0].value("image", ""), "shot_1_image_1.png");
  EXPECT_EQ(doc["shots"][2]["frames"][0].value("image", ""), "gone_3_frame_1006.jpg");
  const std::string html = e2e::Slurp(d / "export.html");
  EXPECT_NE(html.find("<em>missing</em>"), std::string::npos);
  EXPECT_NE(html.find("<img src=\"gone_3_frame_1006.jpg\">"), std::string::npos);
}

}  // namespace
