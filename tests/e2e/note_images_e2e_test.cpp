// Note images on the real player: files named over automation are checked,
// kept once in the profile's "note_attachments" folder by their SHA-256 and
// attached to the row's note in order; every bad file gets its own sentence
// and leaves the note's images as they were; a removed image marks the row
// changed.
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test passes its own leaf under the build tree and clears it before use, so no test meets a
// profile or store left by another test or an earlier run.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-note-images" / leaf).string();
}

// A still picture made by ffmpeg from a flat colour.
std::string Picture(const fs::path& dir, const std::string& name, const std::string& colour, int w, int h) {
  const fs::path out = dir / name;
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i color=c=" + colour + ":s=" + std::to_string(w) + "x" +
                          std::to_string(h) + " -frames:v 1 '" + out.string() + "'";
  // ffmpeg picks the encoder from the extension of the name. A failed run gives an empty path,
  // which callers must check before they attach the picture.
  return std::system(cmd.c_str()) == 0 ? out.string() : std::string();
}

// Looks at row 0 only. A section that is not an object, or one without row 0, gives an empty
// array, so a poll on size() simply goes on waiting.
json Attachments(const json& st) {
  const json& na = st["note_attachments"];
  if (!na.is_object()) return json::array();
  for (const json& r : na["rows"])
    if (r.value("row", -1) == 0) return r["attachments"];
  return json::array();
}

// Waits until nothing is pending and the last outcome is for the given file.
json Settled(e2e::Player& p) {
  // The predicate asks only for pending 0 and some last outcome, not for which file it belongs to.
  // Callers that need a particular outcome poll for its code themselves.
  return p.RequestUntil({{"cmd", "status"}},
                        [](const json& st) {
                          const json& na = st["note_attachments"];
                          return na.is_object() && na.value("pending", -1) == 0 && na["last"].is_object();
                        },
                        20);
}

// The "ok" in the reply means the path was queued, not that the image was accepted. The verdict on
// the file shows up later, in the status under note_attachments.last.
json Attach(e2e::Player& p, const std::string& path) {
  return p.Request({{"cmd", "note-attach"}, {"row", 0}, {"path", path}}, 10);
}

// Uses the sha256sum tool, so the digests the player reports are compared with a value it had no
// part in. A file that cannot be read gives a string that matches no digest.
std::string Sha256(const std::string& path) {
  const std::string cmd = "sha256sum '" + path + "'";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return {};
  char buf[65] = {};
  // The tool prints the digest first and the file name after it; reading just 64 characters keeps
  // the hex digits and leaves out the name.
  const size_t n = fread(buf, 1, 64, f);
  ::pclose(f);
  return std::string(buf, n);
}

}  // namespace

// One player serves the whole test and its note carries over from step to step: two images, still
// two after the bad files, eight after the fill, then seven and six after the removals. A step
// added in between shifts the counts and indexes that follow.
TEST(NoteImagesE2E, AttachedPicturesAreKeptOnceAndBadFilesAreToldApart) {
  const std::string root = Root("attach");
  fs::remove_all(root);
  // The source pictures lie beside the profile, not inside it, so the files counted in the store
  // later can only have been put there by the player.
  const fs::path files = fs::path(root + "-files");
  fs::remove_all(files);
  fs::create_directories(files);
  const std::string red = Picture(files, "red.png", "red", 64, 32);
  const std::string green = Picture(files, "green.jpg", "green", 48, 48);
  const std::string wide = (files / "wide.png").string();
  {
    // A PNG whose header says 8,193 pixels wide (the size is refused before any decode).
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x20\x01\0\0\0\x02\x08\x02\0\0\0", 29);
    // The explicit length of 29 above keeps the zero bytes, where a plain literal would end at the
    // first one. The padding adds zeros, not picture data, so an attempt to decode would fail for
    // another reason than the one expected below.
    b.resize(200, '\0');
    std::ofstream(wide, std::ios::binary) << b;
  }
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(green.empty());
  std::ofstream(files / "words.png") << "these are words, not a picture";
  std::ofstream(files / "empty.png").close();
  {
    // Starts from a real PNG so that its type is accepted and the size is the only thing left to
    // refuse. The inner block closes the copy before it is resized.
    std::ifstream in(red, std::ios::binary);
    std::ofstream out(files / "big.png", std::ios::binary);
    out << in.rdbuf();
  }
  // Grows the copy with zeros to 16,777,217 bytes, one more than 16 MiB.
  fs::resize_file(files / "big.png", 16 * 1024 * 1024 + 1);
  {
    // An animated WebP's first bytes: VP8X with its animation flag.
    std::string b("RIFF\x40\0\0\0WEBPVP8X\x0a\0\0\0\x02\0\0\0\x09\0\0\x09\0\0", 30);
    std::ofstream(files / "moving.webp", std::ios::binary) << b;
  }
  // A blocking open of a pipe without a writer would wait forever, so this file also checks that
  // the player reports it as unreadable instead of getting stuck on it. mkfifo fails on an
  // existing name, which is why the folder had to be cleared first.
  ASSERT_EQ(::mkfifo((files / "pipe.png").c_str(), 0600), 0);

  // One clip means one playlist row, so row 0 is the only valid one; the requests for rows 3 and 5
  // rely on that.
  e2e::Player p(root, {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(30));

  // Refusals of the request itself.
  EXPECT_EQ(p.Request({{"cmd", "note-attach"}, {"path", red}})["reason"], "row (an integer) is required");
  EXPECT_EQ(p.Request({{"cmd", "note-attach"}, {"row", 5}, {"path", red}})["reason"], "row is not in the playlist");
  EXPECT_EQ(p.Request({{"cmd", "note-attach"}, {"row", 0}})["reason"], "path (a string) or paths is required");
  EXPECT_EQ(p.Request({{"cmd", "note-attach"}, {"row", 0}, {"paths", json::array()}})["reason"],
            "paths: 1 to 32 strings");
  // Several cases sit just past a limit: 33 paths against 32, and a slash plus 4096 letters, 4097
  // bytes, against 4096. Row 1.0 is refused for its type although its value is whole. The cases
  // run before anything is attached, which the detach of index 0 needs in order to fail.
  const struct {
    json request;
    const char* reason;
  } refused[] = {
      {{{"cmd", "note-attach"}, {"row", 0}, {"paths", json(std::vector<std::string>(33, red))}}, "paths: 1 to 32 strings"},
      {{{"cmd", "note-attach"}, {"row", 0}, {"paths", {red, 3}}}, "paths: 1 to 32 strings"},
      // With both, "paths" counts even when "path" would do.
      {{{"cmd", "note-attach"}, {"row", 0}, {"path", red}, {"paths", 7}}, "paths: 1 to 32 strings"},
      {{{"cmd", "note-attach"}, {"row", 1.0}, {"path", red}}, "row (an integer) is required"},
      {{{"cmd", "note-attach"}, {"row", 0}, {"path", ""}}, "a path is empty or longer than 4096 bytes"},
      {{{"cmd", "note-attach"}, {"row", 0}, {"path", "/" + std::string(4096, 'a')}},
       "a path is empty or longer than 4096 bytes"},
      {{{"cmd", "note-detach"}, {"row", 0}, {"index", -1}}, "no such image on this note"},
      {{{"cmd", "note-detach"}, {"row", 0}, {"index", "0"}}, "index (an integer) or sha256 is required"},
      {{{"cmd", "note-detach"}, {"row", 0}}, "index (an integer) or sha256 is required"},
      {{{"cmd", "note-detach"}, {"row", 0}, {"index", 0}}, "no such image on this note"},  // none yet
      {{{"cmd", "note-detach"}, {"row", "0"}, {"index", 0}}, "row (an integer) is required"},
      {{{"cmd", "note-detach"}, {"row", 3}, {"index", 0}}, "row is not in the playlist"},
  };
  for (const auto& r : refused) {
    const json reply = p.Request(r.request);
    // The request is cut to 200 characters because the 33-path and 4097-byte cases would flood the
    // log.
    EXPECT_EQ(reply.value("status", ""), "error") << r.request.dump().substr(0, 200);
    EXPECT_EQ(reply.value("reason", ""), r.reason) << r.request.dump().substr(0, 200);
  }

  // The inner braces become a JSON array, since nlohmann builds an object only when each element
  // is itself a pair that starts with a string. The reply counts queued files, so the images have
  // to be waited for separately.
  const json queued = p.Request({{"cmd", "note-attach"}, {"row", 0}, {"paths", {red, green}}});
  EXPECT_EQ(queued.value("status", ""), "ok");
  EXPECT_EQ(queued.value("queued", 0), 2);
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Attachments(s).size() == 2; }, 20);
  json images = Attachments(st);
  // Stops the test here if the wait ran out, because the lines below index both images.
  ASSERT_EQ(images.size(), 2u) << st["note_attachments"].dump();
  EXPECT_EQ(images[0]["name"], "red.png");
  EXPECT_EQ(images[0]["content_type"], "image/png");
  EXPECT_EQ(images[0]["width"], 64);
  EXPECT_EQ(images[0]["height"], 32);
  EXPECT_EQ(images[1]["content_type"], "image/jpeg");
  EXPECT_EQ(images[1]["sha256"], Sha256(green));
  const fs::path store = fs::path(root) / "config" / "vestrel-review" / "note_attachments";
  EXPECT_TRUE(fs::is_regular_file(store / (Sha256(red) + ".png")));
  EXPECT_TRUE(fs::is_regular_file(store / (Sha256(green) + ".jpg")));

  // The code is what the poll waits for. The reason is expected in two places: in the last outcome
  // and as the refusal on the row.
  struct Bad {
    std::string path, code, reason;
  };
  const Bad bad[] = {
      {(files / "words.png").string(), "unsupported_type", "Only PNG, JPEG, WebP, EXR and TIFF images can be attached."},
      {(files / "empty.png").string(), "empty", "The file is empty."},
      {(files / "big.png").string(), "too_large", "Images up to 16 MB only."},
      {wide, "bad_dimensions", "Images up to 8192 pixels a side only."},
      {(files / "moving.webp").string(), "animated", "Animated pictures are not supported; attach a still image."},
      {(files / "pipe.png").string(), "unreadable", "The file could not be read."},
      {red, "already_there", "This image is already on this note."},
  };
  for (const Bad& b : bad) {
    ASSERT_EQ(Attach(p, b.path).value("status", ""), "ok") << b.path;
    // Pending may be 0 with an outcome still standing from the file before, so the poll waits for
    // this file's code as well. That works because no two entries in the table share a code; a new
    // entry that repeats its neighbour's code could pass on the old outcome.
    st = p.RequestUntil({{"cmd", "status"}},
                        [&](const json& s) {
                          const json& na = s["note_attachments"];
                          return na.is_object() && na.value("pending", -1) == 0 && na["last"].is_object() &&
                                 na["last"].value("code", "") == b.code;
                        },
                        20);
    const json& na = st["note_attachments"];
    EXPECT_EQ(na["last"].value("code", ""), b.code) << b.path;
    EXPECT_EQ(na["last"].value("reason", ""), b.reason) << b.path;
    EXPECT_EQ(Attachments(st).size(), 2u) << b.path;  // the note keeps its images
    EXPECT_EQ(na["rows"][0].value("refusal", ""), b.reason) << b.path;
  }

  // Up to eight images: six more distinct pictures, then a ninth is refused.
  const char* colours[] = {"white", "black", "yellow", "cyan", "magenta", "gray", "orange"};
  // Two images are already on the note, so i = 0 to 5 bring it to eight and i = 6 is the one
  // refused. Colour and width both change with i, which keeps the files distinct; a repeat would
  // end as already_there.
  for (int i = 0; i < 7; ++i) {
    const std::string pic = Picture(files, "c" + std::to_string(i) + ".png", colours[i], 16 + i, 16);
    ASSERT_FALSE(pic.empty());
    Attach(p, pic);
    st = Settled(p);
  }
  // Settled can be satisfied by an earlier outcome, so the refusal of the last picture is awaited
  // by its own code.
  st = p.RequestUntil({{"cmd", "status"}},
                      [](const json& s) {
                        const json& na = s["note_attachments"];
                        return na.value("pending", -1) == 0 && na["last"].value("code", "") == "too_many";
                      },
                      20);
  EXPECT_EQ(Attachments(st).size(), 8u);
  EXPECT_EQ(st["note_attachments"]["last"].value("reason", ""), "8 images per note at most.");
  // One file per picture in the store, whatever refused the ninth.
  int stored = 0;
  for (const auto& e : fs::directory_iterator(store)) {
    const std::string name = e.path().filename().string();
    // With nothing pending, no partly written file may be left behind.
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    // The part of the name before the first dot must be the digest of the content, recomputed here
    // from the stored bytes.
    const std::string sha = name.substr(0, name.find('.'));
    EXPECT_EQ(Sha256(e.path().string()), sha) << name;
    ++stored;
  }
  // Red, green and the seven colours make nine: the picture refused with too_many is stored
  // although the note holds eight. The other bad files left nothing, and attaching red twice left
  // one file.
  EXPECT_EQ(stored, 9);

  // The cross's road: one image removed, the row marked changed.
  const json removed = p.Request({{"cmd", "note-detach"}, {"row", 0}, {"index", 0}});
  EXPECT_EQ(removed.value("status", ""), "ok") << removed.dump();
  EXPECT_EQ(removed.value("count", -1), 7);
  // Asked once, without polling: the removal has to be visible in the status as soon as
  // note-detach has replied.
  st = p.Request({{"cmd", "status"}});
  images = Attachments(st);
  ASSERT_EQ(images.size(), 7u);
  EXPECT_EQ(images[0]["sha256"], Sha256(green));
  // Removing an image also clears the refusal left by the ninth picture. The default "x" makes a
  // missing key fail instead of passing as empty.
  EXPECT_EQ(st["note_attachments"]["rows"][0].value("refusal", "x"), "");
  EXPECT_EQ(p.Request({{"cmd", "note-detach"}, {"row", 0}, {"sha256", std::string(64, 'a')}}).value("reason", ""),
            "no such image on this note");
  // Seven images are left, at 0 to 6, so 7 is the first index past the end.
  EXPECT_EQ(p.Request({{"cmd", "note-detach"}, {"row", 0}, {"index", 7}}).value("reason", ""),
            "no such image on this note");
  // By digest; an "index" that is not an integer leaves the digest to decide.
  const json by_sha = p.Request({{"cmd", "note-detach"}, {"row", 0}, {"index", "x"}, {"sha256", Sha256(green)}});
  EXPECT_EQ(by_sha.value("count", -1), 6) << by_sha.dump();
  images = Attachments(p.Request({{"cmd", "status"}}));
  ASSERT_EQ(images.size(), 6u);
  for (const json& i : images) EXPECT_NE(i["sha256"], Sha256(green));
}

namespace {

// Gives null when the inspector is not there. Callers index the returned temporary, where a
// missing key reads as null with size 0, so polls that compare sizes keep waiting instead of
// throwing.
json EssentialInspector(const json& s) {
  if (!s.contains("ui_level_ui") || !s["ui_level_ui"].contains("essential")) return nullptr;
  const json& i = s["ui_level_ui"]["essential"]["inspector"];
  return i.is_object() ? i : json();
}

// value() throws on anything but an object, so the shape is tested first and an odd reply counts
// as a failure.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

// A rect is two corners, [x0, y0, x1, y1]. For [10, 20, 30, 60], axis 0 gives (10 + 30) / 2 = 20
// and axis 1 gives (20 + 60) / 2 = 40.
float Mid(const json& rect, int axis) { return 0.5f * (rect[axis].get<float>() + rect[axis + 2].get<float>()); }

// Hovers the middle of `rect` with the synthetic pointer, then clicks there.
bool ClickRect(e2e::Player& p, const json& rect) {
  // A rect missing from the status arrives here as null and becomes a failed click, not an
  // exception.
  if (!rect.is_array() || rect.size() != 4) return false;
  if (!Ok(p.DebugMouse({{"x", Mid(rect, 0)}, {"y", Mid(rect, 1)}}))) return false;
  // Two more frames must be drawn between the move and the press, so the interface has seen the
  // pointer over the rect before the button goes down. With a count of 100 read here, the press
  // waits for 102.
  const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
  p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + 2; }, 10);
  return Ok(p.DebugMouse({{"down", true}})) && Ok(p.DebugMouse({{"down", false}})) &&
         Ok(p.DebugMouse({{"release", true}}));
}

// The command's output is thrown away, so a tool that is not installed shows up only as false.
bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

// At the essential level, pictures of five kinds dropped on the note field
// become five tiles under the note, each showing its own colour; a click on
// a tile opens the full view, Escape closes it, and a tile's cross removes
// that image and marks the row changed.
TEST(NoteImagesE2E, DroppedPicturesShowAsTilesAndOpenInTheFullView) {
  const std::string root = Root("drop");
  fs::remove_all(root);
  const fs::path files = fs::path(root + "-files");
  fs::remove_all(files);
  fs::create_directories(files);
  const std::string png = Picture(files, "red.png", "0xFF0000", 96, 64);
  const std::string jpg = Picture(files, "green.jpg", "0x00C000", 64, 64);
  const std::string webp = (files / "blue.webp").string();
  ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -f lavfi -i color=c=0x0000FF:s=80x60 -frames:v 1 -c:v libwebp -lossless 1 '" +
                  webp + "'"));
  // An EXR whose data window starts at -20 (overscan), linear yellow.
  const std::string exr = (files / "overscan.exr").string();
  // Across, the data window runs from -20 to 99, which is 120 columns, the width expected in the
  // status below.
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=1,1,0 120x90 3 --origin -20-20 -d half -o '" + exr + "'"));
  const std::string tif = (files / "magenta16.tif").string();
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=1,0,1 70x50 3 -d uint16 -o '" + tif + "'"));
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(jpg.empty());
  const std::vector<std::string> paths = {png, jpg, webp, exr, tif};
  // Same order as paths. The EXR uses only the linear values 0 and 1, which the sRGB curve leaves
  // at 0 and 255, so the expected yellow does not depend on the transfer curve.
  const e2e::Rgb colours[] = {{255, 0, 0}, {0, 192, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};

  e2e::Player p(root, {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(30));
  e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000);
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}})));
  json last;
  json st = p.RequestUntil({{"cmd", "status"}},
                           [&](const json& s) {
                             const json& t = s["note_attachments"]["drop_targets"];
                             if (!t.is_array() || t.empty() || !t[0]["rect"].is_array()) return false;
                             // True only when two status replies in a row give the same rect, so
                             // the layout has come to rest before the drop is aimed at it. The
                             // first reply is compared with null and therefore always asks for
                             // another.
                             const bool same = t[0]["rect"] == last;
                             last = t[0]["rect"];
                             return same && t[0].value("row", -1) == 0;
                           },
                           30);
  const json target = st["note_attachments"]["drop_targets"][0]["rect"];
  ASSERT_TRUE(target.is_array()) << st["note_attachments"].dump();
  // The area that accepts the drop must be exactly the note field the inspector shows.
  EXPECT_EQ(EssentialInspector(st)["notes"], target);

  const json dropped = p.Request({{"cmd", "drop"}, {"paths", paths}, {"x", Mid(target, 0)}, {"y", Mid(target, 1)}});
  ASSERT_TRUE(Ok(dropped)) << dropped.dump();
  // Waits for three things: five images on the note, each tile reported ready, and five rects laid
  // out. Reading pixels earlier could catch a tile before its picture is drawn.
  st = p.RequestUntil({{"cmd", "status"}},
                      [](const json& s) {
                        const json images = Attachments(s);
                        if (images.size() != 5) return false;
                        for (const json& a : images)
                          if (a.value("tile", "") != "ready") return false;
                        return EssentialInspector(s)["note_images"].size() == 5;
                      },
                      30);
  const json images = Attachments(st);
  ASSERT_EQ(images.size(), 5u) << st["note_attachments"].dump();
  const char* types[] = {"image/png", "image/jpeg", "image/webp", "image/x-exr", "image/tiff"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(images[i].value("content_type", ""), types[i]) << i;
    EXPECT_EQ(images[i].value("tile", ""), "ready") << i;
  }
  EXPECT_EQ(images[3].value("width", 0), 120);  // the data window's size
  EXPECT_GE(st["note_attachments"].value("textures", 0), 5);

  // Each tile's middle shows its picture's colour.
  json tiles = EssentialInspector(st)["note_images"];
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // The window is read once, so all five tiles are judged on the same frame.
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  for (size_t i = 0; i < 5; ++i) {
    const e2e::Rgb got = p.WindowPixel(rgb, w, static_cast<int>(Mid(tiles[i], 0)), static_cast<int>(Mid(tiles[i], 1)));
    EXPECT_TRUE(e2e::Near(got, colours[i], 24)) << "tile " << i << ": " << int(got.r) << "," << int(got.g) << ","
                                                << int(got.b);
  }

  // The profile's store holds each picture once, named by its SHA-256.
  const fs::path store = fs::path(root) / "config" / "vestrel-review" / "note_attachments";
  const char* exts[] = {".png", ".jpg", ".webp", ".exr", ".tif"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(images[i].value("sha256", ""), Sha256(paths[i])) << i;
    EXPECT_TRUE(fs::is_regular_file(store / (Sha256(paths[i]) + exts[i]))) << i;
  }
  // Counts every entry in the folder, so a leftover temporary file would fail this as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 5);

  // A click on the EXR's tile opens the full view with its picture.
  ASSERT_TRUE(ClickRect(p, tiles[3]));
  // An open view is not enough: its texture and picture rect must be there too, because the pixel
  // below is read from the middle of that rect.
  st = p.RequestUntil({{"cmd", "status"}},
                      [](const json& s) {
                        const json& v = s["note_attachments"]["view"];
                        return v.value("open", false) && v.value("texture", false) && v["picture"].is_array();
                      },
                      20);
  const json view = st["note_attachments"]["view"];
  ASSERT_TRUE(view.value("open", false)) << view.dump();
  EXPECT_EQ(view.value("sha256", ""), images[3].value("sha256", ""));
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const e2e::Rgb in_view =
      p.WindowPixel(rgb, w, static_cast<int>(Mid(view["picture"], 0)), static_cast<int>(Mid(view["picture"], 1)));
  EXPECT_TRUE(e2e::Near(in_view, colours[3], 24)) << int(in_view.r) << "," << int(in_view.g) << "," << int(in_view.b);
  ASSERT_TRUE(p.PressKey(XK_Escape));
  // The default true makes a missing key count as still open, so the wait cannot end on an
  // incomplete status.
  st = p.RequestUntil({{"cmd", "status"}},
                      [](const json& s) { return !s["note_attachments"]["view"].value("open", true); }, 20);
  EXPECT_FALSE(st["note_attachments"]["view"].value("open", true));

  // The cross of the second tile removes the JPEG; the row is marked changed.
  const uint64_t changes = st["unsaved_review"].value("change_count", 0ULL);
  const json crosses = EssentialInspector(st)["note_image_crosses"];
  ASSERT_EQ(crosses.size(), 5u);
  ASSERT_TRUE(ClickRect(p, crosses[1]));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Attachments(s).size() == 4; }, 20);
  const json left = Attachments(st);
  ASSERT_EQ(left.size(), 4u);
  // With the JPEG gone from index 1, the WebP moves up from 2 to 1, which shows that the right
  // image went and the order held.
  EXPECT_EQ(left[1].value("content_type", ""), "image/webp");
  EXPECT_FALSE(st["note_attachments"]["view"].value("open", true));  // a cross opens nothing
  EXPECT_TRUE(st["unsaved_review"].value("dirty", false));
  EXPECT_GT(st["unsaved_review"].value("change_count", 0ULL), changes);
}

// A player killed at random moments while it stores twenty attached
// pictures never leaves a file under a final store name whose SHA-256
// differs from that name.
TEST(NoteImagesE2E, AKilledPlayerNeverLeavesABrokenStoreFile) {
  const std::string base = Root("kill");
  fs::remove_all(base);
  // All rounds share this home, so the store builds up and each check also covers the files of
  // earlier rounds. Only the run folder changes from round to round.
  const std::string home = base + "/home";
  const fs::path files = fs::path(base) / "files";
  fs::create_directories(files);
  std::vector<std::string> pictures;
  for (int i = 0; i < 20; ++i) {
    const std::string out = (files / ("noise" + std::to_string(i) + ".png")).string();
    // Two base colours alternate, so the seed is what makes each picture distinct. Noise
    // compresses badly, which keeps the files large and gives the kill a better chance to land
    // during a write.
    const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i color=c=0x" + std::string(i % 2 ? "4080C0" : "C08040") +
                            ":s=1024x768,noise=alls=90:allf=u:all_seed=" + std::to_string(i + 1) +
                            " -frames:v 1 '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    pictures.push_back(out);
  }
  const fs::path store = fs::path(home) / "config" / "vestrel-review" / "note_attachments";
  std::srand(static_cast<unsigned>(::getpid()));
  int checked = 0;
  for (int round = 0; round < 5; ++round) {
    e2e::Player p(base + "/run" + std::to_string(round), home, {}, {e2e::FixtureClip()}, true);
    ASSERT_TRUE(p.Connect(30));
    json paths = json::array();
    // Five rounds of four use each of the twenty pictures once; round 1, for example, takes 4 to
    // 7.
    for (int k = 0; k < 4; ++k) paths.push_back(pictures[static_cast<size_t>(round * 4 + k)]);
    ASSERT_TRUE(Ok(p.Request({{"cmd", "note-attach"}, {"row", 0}, {"paths", paths}})));
    // The moment of the kill is the point of the test, so it is random.
    ::usleep(static_cast<useconds_t>(std::rand() % 400000));
    p.Kill();
    std::error_code ec;
    // A kill that comes early may leave no store folder at all. With the error code the iterator
    // is then empty and the round passes without a check.
    for (const auto& e : fs::directory_iterator(store, ec)) {
      const std::string name = e.path().filename().string();
      // An interrupted copy may stay behind under a ".part" name; the promise covers final names
      // only.
      if (name.find(".part") != std::string::npos) continue;
      EXPECT_EQ(Sha256(e.path().string()) + ".png", name) << "after round " << round;
      ++checked;
    }
  }
  // Recorded and not asserted, because early kills may leave little to check. Files are counted
  // again each round, so the most it can reach is 4 + 8 + 12 + 16 + 20 = 60.
  RecordProperty("store_files_checked", checked);
}

namespace {

// A fresh player on its own profile opens the playlist at the essential
// level; the tiles of row 0 once every one is drawn and no longer loading.
json TilesOfReopened(const std::string& root, const std::string& playlist, size_t count) {
  // Starts without clips, so row 0 can only come from the playlist loaded below.
  e2e::Player p(root, std::vector<std::string>{});
  if (!p.Connect(30)) return nullptr;
  e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000);
  if (!Ok(p.Request({{"cmd", "load-playlist"}, {"path", playlist}}, 20))) return nullptr;
  if (!Ok(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}}))) return nullptr;
  json st = p.RequestUntil({{"cmd", "status"}},
                           [&](const json& s) {
                             const json images = Attachments(s);
                             if (images.size() != count) return false;
                             for (const json& a : images) {
                               const std::string t = a.value("tile", "");
                               // Accepts any finished state, "missing" included, because one
                               // caller expects exactly that; waiting for "ready" would run into
                               // the timeout there.
                               if (t == "not_drawn" || t == "loading") return false;
                             }
                             return EssentialInspector(s)["note_images"].size() == count;
                           },
                           30);
  json out = {{"images", Attachments(st)}, {"colours", json::array()}};
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const json tiles = EssentialInspector(st)["note_images"];
  // If the window cannot be read, colours stays empty and the caller's size check reports it.
  if (p.ReadWindow(w, h, rgb))
    for (const json& r : tiles) {
      const e2e::Rgb c = p.WindowPixel(rgb, w, static_cast<int>(Mid(r, 0)), static_cast<int>(Mid(r, 1)));
      out["colours"].push_back({c.r, c.g, c.b});
    }
  return out;
}

}  // namespace

// A saved playlist carries copies of its note images beside it; a player on
// another profile finds them there, also after the playlist moved together
// with its "_attachments" folder, and shows the tiles again.
TEST(NoteImagesE2E, ASavedPlaylistBringsItsTilesToAnotherProfile) {
  const std::string base = Root("reopen");
  fs::remove_all(base);
  const fs::path files = fs::path(base) / "files";
  const fs::path saved = fs::path(base) / "saved";
  fs::create_directories(files);
  fs::create_directories(saved);
  const std::string red = Picture(files, "red.png", "0xFF0000", 40, 30);
  const std::string exr = (files / "yellow.exr").string();
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=1,1,0 60x40 3 -d half -o '" + exr + "'"));
  ASSERT_FALSE(red.empty());
  const std::string playlist = (saved / "review.vpl").string();
  {
    e2e::Player p(base + "/first", {e2e::FixtureClip()});
    ASSERT_TRUE(p.Connect(30));
    ASSERT_TRUE(Ok(p.Request({{"cmd", "note-attach"}, {"row", 0}, {"paths", {red, exr}}})));
    // Both images must be on the note before saving, or the playlist could be written without
    // them.
    p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Attachments(s).size() == 2; }, 20);
    ASSERT_TRUE(Ok(p.Request({{"cmd", "save-playlist"}, {"path", playlist}})));
    // The copies beside the playlist are checked right after this block, so the player has to
    // finish its pending work before it goes out of scope.
    const json st = p.RequestUntil({{"cmd", "status"}},
                                   [](const json& s) { return s["note_attachments"].value("pending", -1) == 0; }, 20);
    EXPECT_EQ(st["note_attachments"].value("pending", -1), 0);
  }
  // The folder takes its name from the playlist without the extension: review.vpl gives
  // review_attachments.
  const fs::path beside = saved / "review_attachments";
  EXPECT_TRUE(fs::is_regular_file(beside / (Sha256(red) + ".png")));
  EXPECT_TRUE(fs::is_regular_file(beside / (Sha256(exr) + ".exr")));

  const e2e::Rgb want[] = {{255, 0, 0}, {255, 255, 0}};
  // A failed ASSERT inside a lambda leaves only the lambda, so the later checks still run after
  // one place fails. A null result from a player that did not start or load is caught by the first
  // line.
  const auto check = [&](const json& seen, const char* where) {
    ASSERT_TRUE(seen.is_object()) << where;
    ASSERT_EQ(seen["images"].size(), 2u) << where;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(seen["images"][i].value("tile", ""), "ready") << where << " " << i;
      ASSERT_EQ(seen["colours"].size(), 2u) << where;
      const e2e::Rgb c{seen["colours"][i][0].get<int>(), seen["colours"][i][1].get<int>(), seen["colours"][i][2].get<int>()};
      EXPECT_TRUE(e2e::Near(c, want[i], 24)) << where << " " << i << ": " << c.r << "," << c.g << "," << c.b;
    }
  };
  // This profile is new and its store starts empty, so the pictures have to come from the folder
  // beside the playlist.
  check(TilesOfReopened(base + "/second", playlist, 2), "beside the playlist");
  // The second profile kept the pictures in its own store on the way.
  EXPECT_TRUE(fs::is_regular_file(fs::path(base) / "second" / "config" / "vestrel-review" / "note_attachments" /
                                  (Sha256(red) + ".png")));

  const fs::path moved = fs::path(base) / "moved";
  // Renaming the parent moves the playlist and its folder together and leaves nothing at the old
  // path, so the folder must be found relative to where the playlist is now.
  fs::rename(saved, moved);
  check(TilesOfReopened(base + "/third", (moved / "review.vpl").string(), 2), "after the move");

  // The playlist alone, without its folder of copies, on a fresh profile.
  const fs::path alone = fs::path(base) / "alone";
  fs::create_directories(alone);
  fs::copy_file(moved / "review.vpl", alone / "review.vpl");
  // Both images are still listed, since the playlist names them, but their tiles find no picture.
  // The source files and the other profiles' stores still exist at this point, so "missing" also
  // shows that the player does not fall back on them.
  const json lost = TilesOfReopened(base + "/fourth", (alone / "review.vpl").string(), 2);
  ASSERT_TRUE(lost.is_object());
  for (const json& a : lost["images"]) EXPECT_EQ(a.value("tile", ""), "missing");
}
