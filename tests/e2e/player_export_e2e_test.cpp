// Exports from the running player over automation: "export" of the clip on
// screen and of the playlist, "export-status" while it runs and after,
// "export-cancel", the "export-done" event, a second "export" refused,
// "quit" during a run, the presets and the headless "--preset". Every
// written picture is read back for the frame code asked for.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "headless_run.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Used as Q(path) where a path goes into a shell command line, here the ffprobe call, so that the
// shell takes it as one word.
const auto Q = &e2e::ShellQuote;

// Each test passes a leaf of its own, so the files one test counts or expects to be absent cannot
// come from another test's run.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-player-export" / leaf).string();
}

// Large enough frames that a run lasts long enough to be watched.
std::string CodedClip(const std::string& name, int frames) {
  // Tests that share a clip name also pass the same frame count: 48 for the coded clip and 240 for
  // the long one. Keep them equal, since the expected counts and ranges rest on them.
  return e2e::FrameCodedClip(name, 1920, 1080, "24", frames);
}

// Reads a picture as interleaved floats, so 8-bit PNGs and half-float EXRs can be handled by the
// same code: integer samples are scaled to 0..1. Channel c of pixel (x, y) is px[(y * w + x) *
// channels + c]. False means the file did not open or its pixels did not read.
bool ReadPicture(const std::string& path, std::vector<float>& px, int& w, int& h, int& channels) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return false;
  w = in->spec().width;
  h = in->spec().height;
  channels = in->spec().nchannels;
  // The cast comes first so that the whole product is computed as size_t and not as int.
  px.resize(static_cast<size_t>(w) * h * channels);
  return in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, px.data());
}

// The frame code a written picture carries, read along its middle row.
int CodeOf(const std::string& path) {
  // An unreadable file gives -2, which equals no frame number a test asks for, so a missing
  // picture fails the comparison and does not end the test.
  std::vector<float> px;
  int w = 0, h = 0, n = 0;
  if (!ReadPicture(path, px, w, h, n)) return -2;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  // Repacks to 8-bit RGB, whatever the channel count: with one channel, min(c, n - 1) repeats it
  // three times, and with four the alpha is dropped. Adding 0.5 rounds, so 0.5 becomes 128. The
  // clamp is needed because float pictures may hold values outside 0..1, and converting those to
  // unsigned char is undefined.
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
    for (int c = 0; c < 3; ++c)
      rgb[i * 3 + c] =
          static_cast<unsigned char>(std::clamp(px[i * n + std::min(c, n - 1)] * 255.0f + 0.5f, 0.0f, 255.0f));
  return e2e::FrameCodeOnRow(rgb, w, h, h / 2);
}

// A folder that does not exist gives an empty list and no exception, because the error_code
// overloads are used. The result is sorted since directory order is unspecified; the four-digit
// frame numbers in the names make that the frame order, so front() and back() are the first and
// last frames.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// One snapshot of the export, without waiting; WaitState polls the same command.
json Status(e2e::Player& p) { return p.Request({{"cmd", "export-status"}}); }

// Matches on the state alone and not on which run it belongs to, so call it after the reply to the
// "export" it is meant to follow. Callers check the returned reply themselves, since the wait may
// also end by its time limit.
json WaitState(e2e::Player& p, const std::string& state, double seconds) {
  return p.RequestUntil({{"cmd", "export-status"}}, [&](const json& s) { return s.value("state", "") == state; },
                        seconds);
}

// The player on `clips` (the first on screen, the others added), with its
// first clip's frames known.
std::unique_ptr<e2e::Player> PlayerOn(const std::string& root, const std::vector<std::string>& clips, int frames) {
  // The list must not be empty: front() is the clip given on the command line. Null means that no
  // connection was made, which the tests assert on first.
  auto p = std::make_unique<e2e::Player>(root + "/player", std::vector<std::string>{clips.front()});
  if (!p->Connect(20)) return nullptr;
  // The out point becomes the last frame's index once the clip's length is known, 47 for 48
  // frames. An export without "in" and "out" is expected to cover the whole clip, so the tests
  // wait for this before they ask for one.
  p->RequestUntil({{"cmd", "status"}},
                  [frames](const json& st) { return st["playback"].value("out_point", -1) == frames - 1; }, 30);
  // Added one at a time in the order of `clips`, which the playlist test relies on when it
  // compares job i with clips[i].
  for (size_t i = 1; i < clips.size(); ++i) p->Request({{"cmd", "playlist-add"}, {"path", clips[i]}}, 20);
  return p;
}

// Counts what p.events() holds at the time of the call and waits for nothing, so wait for the
// event first.
int DoneEvents(e2e::Player& p) {
  int n = 0;
  for (const json& e : p.events())
    if (e.value("event", "") == "export-done") ++n;
  return n;
}

}  // namespace

// The clip on screen from frame 4 to 40: "running" with a rising count,
// then "done" with what was written; one "export-done"; every file carries
// the frame code of its number; nothing outside the range.
TEST(PlayerExportE2E, PngRangeOfTheClipOnScreenRunsToDone) {
  const std::string clip = CodedClip("player_export_coded.mp4", 48);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("png_range"));
  auto p = PlayerOn(root, {clip}, 48);
  ASSERT_TRUE(p);

  // Taken before the first export: the idle reply already names a format but has no "ok" or "jobs"
  // key, as there is no result to tell of.
  const json before = Status(*p);
  EXPECT_EQ(before.value("state", ""), "idle") << before.dump();
  EXPECT_EQ(before["queue"], json::array());
  EXPECT_EQ(before.value("frames_done", -1), 0);
  EXPECT_EQ(before.value("format", ""), "exr");
  EXPECT_FALSE(before.contains("jobs"));
  EXPECT_FALSE(before.contains("ok"));
  const json ui = p->Request({{"cmd", "status"}})["export_ui"];
  // The whole object is compared, so an extra key fails this as well as a changed value.
  EXPECT_EQ(ui, json::parse(R"({"menu_item": null, "open": false, "queue": {"open": false}})")) << ui.dump();

  const std::string out = root + "/out/";
  // "in" and "out" count the clip's frames from 0 and both ends are included: 40 - 4 + 1 = 37
  // files. Their names are numbered from 1001, so they run from 1005 to 1041.
  const json started = p->Request({{"cmd", "export"}, {"format", "png"}, {"output", out}, {"in", 4}, {"out", 40}});
  ASSERT_EQ(started.value("status", ""), "ok") << started.dump();
  EXPECT_EQ(started.value("jobs", 0), 1);
  EXPECT_EQ(started.value("source", ""), clip);
  EXPECT_EQ(started.value("format", ""), "png");
  EXPECT_EQ(started.value("color", ""), "source");
  EXPECT_EQ(started.value("output", ""), out);

  // Watch the run: the count rises while it runs.
  std::vector<long> seen;
  json last;
  const auto t0 = std::chrono::steady_clock::now();
  // Polls without a pause to catch as many counts as it can. After 120 seconds the loop gives up
  // with the state still "running", and the assertion below it fails.
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(120)) {
    last = Status(*p);
    // Leaves on any other state, not just "done", so a failed run is reported at once with its
    // reply.
    if (last.value("state", "") != "running") break;
    EXPECT_FALSE(last.contains("ok")) << "no result keys while running: " << last.dump();
    EXPECT_FALSE(last.contains("jobs")) << "a one-job run has no job list";
    seen.push_back(last.value("frames_done", 0L));
  }
  ASSERT_EQ(last.value("state", ""), "done") << last.dump();
  // Equal neighbours are allowed, as several polls can fall within one frame. An empty or constant
  // list would pass too, which is why the next check wants two different counts.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(std::set<long>(seen.begin(), seen.end()).size(), 2u) << "frames_done never rose while running";
  EXPECT_TRUE(last.value("ok", false));
  EXPECT_EQ(last.value("frames_written", 0), 37);
  EXPECT_EQ(last.value("frames_total", 0), 37);
  EXPECT_EQ(last.value("width", 0), 1920);
  EXPECT_GT(last.value("seconds", 0.0), 0.0);
  // 37 outputs: the first, "..." and the last.
  ASSERT_EQ(last["outputs"].size(), 3u) << last.dump();
  EXPECT_EQ(last["outputs"][0], out + "player_export_coded.1005.png");
  EXPECT_EQ(last["outputs"][1], "...");
  EXPECT_EQ(last["outputs"][2], out + "player_export_coded.1041.png");
  ASSERT_EQ(last["queue"].size(), 1u);
  EXPECT_EQ(last["queue"][0].value("state", ""), "done");
  EXPECT_EQ(last["queue"][0].value("frames_done", 0), 37);
  EXPECT_EQ(last["queue"][0].value("written", ""), out + "player_export_coded.1005.png");

  const std::vector<std::string> files = FilesIn(out);
  // The exact count, together with the loop over the 37 expected names, rules out extra files such
  // as leftovers or frames outside the range.
  EXPECT_EQ(files.size(), 37u);
  for (int source = 4; source <= 40; ++source) {
    // The name carries the display number and the picture carries the frame's index: source 4 is
    // expected in the file numbered 1005.
    const std::string f = out + "player_export_coded." + std::to_string(1001 + source) + ".png";
    EXPECT_EQ(CodeOf(f), source) << f;
  }
  p->Request({{"cmd", "status"}});
  // The result is dropped because the count below decides: it is 0 if the event never came and 2
  // if it was collected twice.
  p->WaitEvent([](const json& e) { return e.value("event", "") == "export-done"; }, 10);
  EXPECT_EQ(DoneEvents(*p), 1);
  for (const json& e : p->events())
    if (e.value("event", "") == "export-done") {
      EXPECT_TRUE(e.value("ok", false)) << e.dump();
      EXPECT_EQ(e.value("frames_written", 0), 37);
      EXPECT_EQ(e.value("jobs", 0), 1);
      EXPECT_EQ(e.value("output", ""), out);
    }
}

// A long export cancelled keeps and lists what it wrote; "export" during
// a run is refused; the task in the queue reads "cancelled" too.
TEST(PlayerExportE2E, CancelKeepsTheFramesWrittenAndASecondExportIsRefused) {
  const std::string clip = CodedClip("player_export_long.mp4", 240);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("cancel"));
  auto p = PlayerOn(root, {clip}, 240);
  ASSERT_TRUE(p);
  const std::string out = root + "/out/";
  const json started = p->Request({{"cmd", "export"}, {"format", "png"}, {"output", out}});
  ASSERT_EQ(started.value("status", ""), "ok") << started.dump();
  // Three finished frames make sure there is something to keep, while the clip's 240 frames leave
  // the run far from its end. The state is asserted next, because a finished run could not be
  // cancelled or refuse a second export.
  const json going = p->RequestUntil(
      {{"cmd", "export-status"}}, [](const json& s) { return s.value("frames_done", 0) >= 3; }, 60);
  ASSERT_EQ(going.value("state", ""), "running") << going.dump();

  // Given a folder of its own, so that the check at the end of the test can tell that the refused
  // request did not even create it.
  const json second = p->Request({{"cmd", "export"}, {"format", "png"}, {"output", root + "/other/"}});
  EXPECT_EQ(second.value("status", ""), "error");
  EXPECT_EQ(second.value("reason", ""), "an export is already running") << second.dump();

  EXPECT_EQ(p->Request({{"cmd", "export-cancel"}}), json::parse(R"({"status":"ok","cmd":"export-cancel"})"));
  // The reply to "export-cancel" acknowledges the request; the end of the run is seen by polling
  // for the state.
  const json end = WaitState(*p, "cancelled", 60);
  ASSERT_EQ(end.value("state", ""), "cancelled") << end.dump();
  // The default is true so that a missing "ok" fails here as well.
  EXPECT_FALSE(end.value("ok", true));
  const int written = end.value("frames_written", 0);
  EXPECT_GE(written, 3);
  EXPECT_LT(written, 240);
  const std::vector<std::string> files = FilesIn(out);
  // Compares the reported count with everything in the folder, so an unfinished or temporary file
  // left by the cancel would show.
  EXPECT_EQ(files.size(), static_cast<size_t>(written));
  const json& outputs = end["outputs"];
  // Up to eight outputs are listed by name; from nine on the list is the first, "..." and the
  // last. How many frames were written depends on timing, so both forms are handled.
  if (written <= 8) {
    EXPECT_EQ(outputs.get<std::vector<std::string>>(), files);
  } else {
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0], files.front());
    EXPECT_EQ(outputs[2], files.back());
  }
  // The frames kept must be the clip's first ones without a gap: with 5 written, files 1001 to
  // 1005 carry codes 0 to 4.
  for (int k = 0; k < written; ++k) EXPECT_EQ(CodeOf(out + "player_export_long." + std::to_string(1001 + k) + ".png"), k);
  ASSERT_EQ(end["queue"].size(), 1u);
  EXPECT_EQ(end["queue"][0].value("state", ""), "cancelled");
  EXPECT_FALSE(fs::exists(root + "/other"));
}

// "quit" while an export runs: the close stops it in its own timed step and
// the player ends with 0.
TEST(PlayerExportE2E, QuitDuringAnExportStopsItAndExitsCleanly) {
  const std::string clip = CodedClip("player_export_long.mp4", 240);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("quit"));
  auto p = PlayerOn(root, {clip}, 240);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Request({{"cmd", "export"}, {"format", "png"}, {"output", root + "/out/"}}).value("status", ""), "ok");
  // Waits for a first finished frame, so that the quit falls into a run that is really writing.
  const json going = p->RequestUntil(
      {{"cmd", "export-status"}}, [](const json& s) { return s.value("frames_done", 0) >= 1; }, 60);
  ASSERT_EQ(going.value("state", ""), "running") << going.dump();
  ASSERT_EQ(p->Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p->WaitExit(30), 0) << p->Output();
  const std::string log = p->Log();
  EXPECT_NE(log.find("[Close] StopExport: "), std::string::npos) << log;
  // Fewer than 240 files shows that the close cut the run short and did not wait for it to finish.
  EXPECT_LT(FilesIn(root + "/out/").size(), 240u);
}

// Three clips exported as one run: three job entries, "ok" null while it
// runs, filled once it ends; each clip's files in its own folder.
TEST(PlayerExportE2E, PlaylistExportReportsEachJob) {
  std::vector<std::string> clips;
  for (const char* name : {"player_export_a.mp4", "player_export_b.mp4", "player_export_c.mp4"})
    clips.push_back(CodedClip(name, 24));
  for (const std::string& c : clips) ASSERT_FALSE(c.empty());
  const std::string root = e2e::FreshDir(Root("playlist"));
  auto p = PlayerOn(root, clips, 24);
  ASSERT_TRUE(p);
  // The player replaces <clip> with each clip's file name without its extension, which gives the
  // three folders checked below.
  const std::string out = root + "/out/<clip>/";
  const json started = p->Request({{"cmd", "export"}, {"playlist", true}, {"format", "png"}, {"output", out}});
  ASSERT_EQ(started.value("status", ""), "ok") << started.dump();
  EXPECT_EQ(started.value("source", ""), "(playlist)");
  EXPECT_EQ(started.value("jobs", 0), 3);

  const json running = Status(*p);
  // Three short clips may be done before this reply arrives, so the checks on a running export are
  // made if it is still running and skipped otherwise.
  if (running.value("state", "") == "running") {
    ASSERT_EQ(running["jobs"].size(), 3u) << running.dump();
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(running["jobs"][i].value("source", ""), clips[i]);
      EXPECT_TRUE(running["jobs"][i]["ok"].is_null()) << running.dump();
    }
    EXPECT_FALSE(running.contains("outputs"));
  }
  const json end = WaitState(*p, "done", 120);
  ASSERT_EQ(end.value("state", ""), "done") << end.dump();
  ASSERT_EQ(end["jobs"].size(), 3u);
  // Three clips of 24 frames each.
  EXPECT_EQ(end.value("frames_written", 0), 72);
  EXPECT_EQ(end["outputs"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const json& j = end["jobs"][i];
    const std::string stem = fs::path(clips[i]).stem().string();
    EXPECT_TRUE(j.value("ok", false)) << j.dump();
    EXPECT_EQ(j.value("frames_written", 0), 24);
    ASSERT_EQ(j["outputs"].size(), 3u);
    EXPECT_EQ(j["outputs"][0], root + "/out/" + stem + "/" + stem + ".1001.png");
    EXPECT_EQ(j["outputs"][1], "...");
    // A frame from the middle, which the shortened list does not name: 1013 - 1001 = 12.
    EXPECT_EQ(CodeOf(root + "/out/" + stem + "/" + stem + ".1013.png"), 12);
  }
  // Without <clip> or a folder, the three clips would overwrite each other.
  const json shared = p->Request({{"cmd", "export"}, {"playlist", true}, {"format", "png"},
                                  {"output", root + "/flat/shot.####.png"}});
  // The refusal has to mention <clip>, the placeholder that would keep the names apart.
  EXPECT_EQ(shared.value("status", ""), "error");
  EXPECT_NE(shared.value("reason", "").find("<clip>"), std::string::npos) << shared.dump();
  // "sources" names the files: one job each, in their order.
  const json listed = p->Request({{"cmd", "export"}, {"sources", {clips[2], clips[0]}}, {"format", "png"},
                                  {"output", root + "/listed/"}, {"in", 3}, {"out", 4}});
  ASSERT_EQ(listed.value("status", ""), "ok") << listed.dump();
  EXPECT_EQ(listed.value("jobs", 0), 2);
  const json both = WaitState(*p, "done", 60);
  // The previous run also ended as "done", with three jobs; the size of two shows that this reply
  // belongs to the new one.
  ASSERT_EQ(both["jobs"].size(), 2u) << both.dump();
  EXPECT_EQ(both["jobs"][0].value("source", ""), clips[2]);
  EXPECT_EQ(both["jobs"][1].value("source", ""), clips[0]);
  // The range applies to each source, and a plain folder works for several clips because the file
  // names start with the clip's own name.
  EXPECT_EQ(CodeOf(root + "/listed/player_export_c.1004.png"), 3);
  EXPECT_EQ(CodeOf(root + "/listed/player_export_a.1005.png"), 4);
}

// With the grade and CDL on screen, "color": "viewer" writes what
// "screenshot" shows of that frame.
TEST(PlayerExportE2E, ViewerColourMatchesTheScreenshot) {
  const std::string clip = CodedClip("player_export_coded.mp4", 48);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("viewer_colour"));
  auto p = PlayerOn(root, {clip}, 48);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Request({{"cmd", "set-exposure"}, {"value", 1.0}}).value("status", ""), "ok");
  // The row's CDL goes with the job too.
  const json cdl = p->Request(
      {{"cmd", "set-cdl"}, {"slope", {1.2, 1.0, 0.8}}, {"offset", {0.02, 0.0, -0.01}}, {"power", {1.0, 1.1, 1.0}}});
  ASSERT_EQ(cdl.value("status", ""), "ok") << cdl.dump();
  const std::string shot = root + "/shot.png";
  ASSERT_EQ(p->Request({{"cmd", "screenshot"}, {"output", shot}, {"frame", 9}}).value("status", ""), "ok");
  // The same frame as the screenshot, alone: its file number is 1001 + 9 = 1010.
  const json started = p->Request(
      {{"cmd", "export"}, {"format", "png"}, {"color", "viewer"}, {"output", root + "/out/"}, {"in", 9}, {"out", 9}});
  ASSERT_EQ(started.value("status", ""), "ok") << started.dump();
  EXPECT_EQ(started.value("color", ""), "viewer");
  const json end = WaitState(*p, "done", 60);
  ASSERT_EQ(end.value("state", ""), "done") << end.dump();
  const std::string exported = root + "/out/player_export_coded.1010.png";
  std::vector<float> a, b;
  int aw = 0, ah = 0, an = 0, bw = 0, bh = 0, bn = 0;
  ASSERT_TRUE(ReadPicture(exported, a, aw, ah, an));
  ASSERT_TRUE(ReadPicture(shot, b, bw, bh, bn));
  // The sizes must agree before the loop, which uses one pixel index for both pictures. Their
  // channel counts may differ, for instance by an alpha channel, so each is stepped with its own.
  ASSERT_EQ(aw, bw);
  ASSERT_EQ(ah, bh);
  int worst = 0;
  for (size_t i = 0; i < static_cast<size_t>(aw) * ah; ++i)
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(static_cast<int>(std::lround(a[i * an + c] * 255.0f)) -
                                       static_cast<int>(std::lround(b[i * bn + c] * 255.0f))));
  // One 8-bit level of difference is allowed, which leaves room for rounding.
  EXPECT_LE(worst, 1);
  // The grade shows: the plain frame differs.
  ASSERT_EQ(p->Request({{"cmd", "export"}, {"format", "png"}, {"output", root + "/plain/"}, {"in", 9}, {"out", 9}})
                .value("status", ""),
            "ok");
  ASSERT_EQ(WaitState(*p, "done", 60).value("state", ""), "done");
  std::vector<float> plain;
  int pw = 0, ph = 0, pn = 0;
  ASSERT_TRUE(ReadPicture(root + "/plain/player_export_coded.1010.png", plain, pw, ph, pn));
  // Guards the comparison above, which would also pass if both pictures lacked the grade. The
  // first pixel must differ by more than 0.1, about 25 levels of 255, in at least one channel.
  EXPECT_GT(std::max({std::abs(a[0] - plain[0]), std::abs(a[1] - plain[1]), std::abs(a[2] - plain[2])}), 0.1f);
}

// The built-in presets in order, a studio preset put into the folder (bad
// files skipped with a log line), a movie preset writing ProRes LT, and
// every bad member refused with its own reason while nothing starts.
TEST(PlayerExportE2E, PresetsAndRefusals) {
  const std::string clip = CodedClip("player_export_coded.mp4", 48);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("presets"));
  auto p = PlayerOn(root, {clip}, 48);
  ASSERT_TRUE(p);
  const json first = p->Request({{"cmd", "export-presets"}});
  ASSERT_EQ(first.value("status", ""), "ok") << first.dump();
  // Compared as a vector, so the order counts as well as the names.
  const std::vector<std::string> builtin = {
      "dailies_prores_lt",  "dailies_dnxhr_sq",   "jpg_review",          "kvfx_review",
      "master_prores_hq",   "master_prores_4444", "master_dnxhr_444",    "tiff_16bit_viewer",
      "plates_exr_half_zip", "plates_exr_float_piz", "dpx_10bit",        "kvfx_lossless",
      "client_h264",        "client_h265"};
  EXPECT_EQ(first["builtin"].get<std::vector<std::string>>(), builtin);
  EXPECT_EQ(first["user"], json::array());
  const std::string dir = first.value("presets_dir", "");
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(fs::path(dir).filename(), "export_presets");
  fs::create_directories(dir);
  // Each temporary stream is closed at the end of its statement, so the files are complete before
  // the next request. The three are a valid preset, text that is not JSON, and valid JSON with a
  // format that is not accepted.
  std::ofstream(dir + "/studio_png.json") << R"({"format": "png", "step": 2})";
  std::ofstream(dir + "/broken.json") << "{not json";
  std::ofstream(dir + "/not_a_job.json") << R"({"format": "gif"})";
  // The same player is asked again without a restart, so new files in the folder have to be picked
  // up by the request. The preset is listed by its file name without ".json".
  const json listed = p->Request({{"cmd", "export-presets"}});
  EXPECT_EQ(listed["user"], json::array({"studio_png"})) << listed.dump();
  EXPECT_EQ(listed["builtin"].get<std::vector<std::string>>(), builtin);
  const std::string log = p->Log();
  EXPECT_NE(log.find("[Export] preset broken.json ignored"), std::string::npos) << log;
  EXPECT_NE(log.find("[Export] preset not_a_job.json ignored"), std::string::npos) << log;

  // Bad members, each with its own reason; nothing starts.
  struct Bad {
    // `reason` is a part of the expected text, not the whole of it; the request is completed by
    // the loop below.
    json request;
    std::string reason;
  };
  const std::vector<Bad> bad = {
      {{{"format", true}}, "format"},
      {{{"format", "gif"}}, "format"},
      {{{"format", "mov"}, {"codec", "vp9"}}, "codec"},
      {{{"format", "png"}, {"step", -2}}, "step must be at least 1"},
      {{{"format", "png"}, {"output", root + "/<recipient>/"}}, "the file name uses <recipient>"},
      {{{"format", "png"}, {"in", "four"}}, "in"},
      {{{"format", "png"}, {"output", "relative/out/"}}, "output: give an absolute path"},
  };
  for (const Bad& b : bad) {
    json req = b.request;
    req["cmd"] = "export";
    // Rows that test the output keep their own. The others get a valid folder, so that their one
    // bad member is the sole cause of the refusal.
    if (!req.contains("output")) req["output"] = root + "/refused/";
    const json reply = p->Request(req);
    EXPECT_EQ(reply.value("status", ""), "error") << req.dump();
    EXPECT_NE(reply.value("reason", "").find(b.reason), std::string::npos) << req.dump() << " -> " << reply.dump();
    // "reasons" is for requests with more than one fault, as the next one has.
    EXPECT_FALSE(reply.contains("reasons")) << reply.dump();
  }
  // Two bad members at once: both are listed in "reasons", and "reason" repeats the first.
  const json both = p->Request(
      {{"cmd", "export"}, {"preset", "nope"}, {"step", "x"}, {"output", root + "/refused/"}});
  EXPECT_EQ(both.value("reason", ""), "unknown preset 'nope'") << both.dump();
  ASSERT_EQ(both["reasons"].size(), 2u) << both.dump();
  EXPECT_EQ(both["reasons"][0], "unknown preset 'nope'");
  EXPECT_EQ(Status(*p).value("state", ""), "idle");
  EXPECT_FALSE(fs::exists(root + "/refused"));

  // The studio preset fixes its step; the built-in movie preset its codec.
  ASSERT_EQ(p->Request({{"cmd", "export"}, {"preset", "studio_png"}, {"output", root + "/studio/"}, {"in", 0},
                        {"out", 5}})
                .value("status", ""),
            "ok");
  // The preset's step of 2 over frames 0 to 5 takes 0, 2 and 4, which makes three files.
  ASSERT_EQ(WaitState(*p, "done", 60).value("frames_written", 0), 3);
  // With a step the files keep their source numbers: 1001, 1003 and 1005 are written, and 1003
  // holds frame 2.
  EXPECT_EQ(CodeOf(root + "/studio/player_export_coded.1003.png"), 2);
  const std::string movie = root + "/lt.mov";
  const json lt =
      p->Request({{"cmd", "export"}, {"preset", "dailies_prores_lt"}, {"output", movie}, {"in", 0}, {"out", 11}});
  ASSERT_EQ(lt.value("status", ""), "ok") << lt.dump();
  EXPECT_EQ(lt.value("codec", ""), "prores_lt");
  EXPECT_EQ(lt.value("color", ""), "viewer");
  const json done = WaitState(*p, "done", 120);
  ASSERT_EQ(done.value("state", ""), "done") << done.dump();
  EXPECT_EQ(done.value("encoder", ""), "prores_ks");
  const std::string probe = root + "/probe.txt";
  // The output goes to a file because std::system returns just a status. That status is not looked
  // at: if ffprobe fails, its output does not parse to an object and the assertion below prints
  // what it wrote.
  std::system(("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile -of json " + Q(movie) +
               " > " + Q(probe))
                  .c_str());
  const json streams = json::parse(e2e::Slurp(probe), nullptr, false);
  ASSERT_TRUE(streams.is_object()) << e2e::Slurp(probe);
  EXPECT_EQ(streams["streams"][0].value("codec_name", ""), "prores");
  EXPECT_EQ(streams["streams"][0].value("profile", ""), "LT");
}

// The headless export takes a preset by name: half-float EXRs with ZIP.
TEST(PlayerExportE2E, HeadlessPresetWritesHalfZipExrs) {
  const std::string clip = e2e::FrameCodedClip("player_export_small.mp4", 280, 160, "24", 12);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("headless_preset"));
  // Runs the export from the command line, with no window or automation connection used by the
  // test.
  const e2e::HeadlessOutcome r = e2e::Headless(
      root, {"--export", "--preset", "plates_exr_half_zip", "--source", clip, "--output", root + "/out/", "--in", "2",
             "--out", "4"});
  ASSERT_EQ(r.code, 0) << r.output;
  for (int k = 2; k <= 4; ++k) {
    // Here the numbering starts at 1001 with the first frame exported, unlike the exports over
    // automation above: frames 2, 3 and 4 go to 1001, 1002 and 1003.
    const std::string f = root + "/out/player_export_small." + std::to_string(1001 + k - 2) + ".exr";
    auto in = OIIO::ImageInput::open(f);
    ASSERT_TRUE(in) << f << "\n" << r.output;
    EXPECT_EQ(in->spec().format, OIIO::TypeDesc::HALF) << f;
    EXPECT_EQ(in->spec().get_string_attribute("compression"), "zip") << f;
    in->close();
    EXPECT_EQ(CodeOf(f), k) << f;
  }
  const e2e::HeadlessOutcome unknown =
      e2e::Headless(root, {"--export", "--preset", "nope", "--source", clip, "--output", root + "/never/"});
  // An unknown preset ends with exit code 2, and the output folder is not created.
  EXPECT_EQ(unknown.code, 2) << unknown.output;
  EXPECT_NE(unknown.output.find("unknown preset 'nope'"), std::string::npos) << unknown.output;
  EXPECT_FALSE(fs::exists(root + "/never"));
}

// The row's drawings go into the frames that show them (a stroke held for
// three frames on those three only) and the info bar's burn-in into every
// frame, while each frame keeps its code.
TEST(PlayerExportE2E, DrawingsAndBurnInOfTheRowOnScreen) {
  const std::string clip = CodedClip("player_export_coded.mp4", 48);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("drawings"));
  // Points are fractions of the picture: at 1920x1080 the line runs along row 216 from column 192
  // to 768. "hold" keeps it for three frames, counted from the one it is drawn on.
  const json red_line = {{"points", {{{"x", 0.1}, {"y", 0.2}}, {{"x", 0.4}, {"y", 0.2}}}},
                         {"color", {1.0, 0.0, 0.0, 1.0}},
                         {"size", 5.0},
                         {"feather", 0.0},
                         {"type", 0},
                         {"shape_type", 0},
                         {"hold", 3}};
  // Annotations are keyed by frame index, as a string because JSON object keys are strings. Here
  // the stroke starts on frame 10.
  const json doc = {{"playlist", json::array({{{"path", clip},
                                                {"annotations", {{"10", {{"strokes", json::array({red_line})}}}}}}})},
                    {"current_idx", 0}};
  const std::string playlist = root + "/drawn.vpl";
  std::ofstream(playlist) << doc.dump(2);
  auto p = PlayerOn(root, {playlist}, 48);
  ASSERT_TRUE(p);
  // Frames 8 to 14 take in two frames before the stroke's 10 to 12 and two after, so both its
  // start and its end are checked.
  const json started = p->Request({{"cmd", "export"}, {"format", "png"}, {"output", root + "/drawn/"}, {"in", 8},
                                   {"out", 14}, {"annotations", true}, {"burn_in", true}});
  ASSERT_EQ(started.value("status", ""), "ok") << started.dump();
  ASSERT_EQ(WaitState(*p, "done", 60).value("frames_written", 0), 7);
  // The same frames without drawings or burn-in, to compare with.
  ASSERT_EQ(p->Request({{"cmd", "export"}, {"format", "png"}, {"output", root + "/plain/"}, {"in", 8}, {"out", 14}})
                .value("status", ""),
            "ok");
  ASSERT_EQ(WaitState(*p, "done", 60).value("frames_written", 0), 7);
  for (int frame = 8; frame <= 14; ++frame) {
    const std::string name = "player_export_coded." + std::to_string(1001 + frame) + ".png";
    std::vector<float> drawn, plain;
    int w = 0, h = 0, n = 0, pw = 0, ph = 0, pn = 0;
    ASSERT_TRUE(ReadPicture(root + "/drawn/" + name, drawn, w, h, n)) << name;
    ASSERT_TRUE(ReadPicture(root + "/plain/" + name, plain, pw, ph, pn)) << name;
    // The plain picture is indexed with `w` too, so the widths must match first.
    ASSERT_EQ(w, pw);
    auto red = [&](const std::vector<float>& px, int x, int y) {
      const float* q = &px[(static_cast<size_t>(y) * w + x) * n];
      return q[0] > 0.6f && q[1] < 0.35f && q[2] < 0.35f;
    };
    int on_line = 0;
    // Samples along the line, 20 pixels clear of both ends: columns 212, 232 and so on to 732, 27
    // in all. More than 20 must be red, which tolerates a few misses.
    for (int x = w / 10 + 20; x < w * 4 / 10 - 20; x += 20) on_line += red(drawn, x, h / 5) ? 1 : 0;
    const bool shown = frame >= 10 && frame <= 12;
    EXPECT_EQ(on_line > 20, shown) << "frame " << frame << ": " << on_line << " red samples on the line";
    // The same row without the drawing is not red, so the red counted above comes from the stroke.
    EXPECT_FALSE(red(plain, w / 4, h / 5)) << frame;
    // The burn-in's top band darkens the picture's first rows.
    EXPECT_LT(drawn[(static_cast<size_t>(5) * w + w / 2) * n + 2], plain[(static_cast<size_t>(5) * w + w / 2) * pn + 2])
        << frame;
    // The code is read on the middle row, 540, away from the line on row 216 and the band at the
    // top.
    EXPECT_EQ(CodeOf(root + "/drawn/" + name), frame);
  }
}
