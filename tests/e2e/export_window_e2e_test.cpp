// The Export window in the real player, driven as a reviewer does: File >
// "Export Frames / Movie..." opens it; a preset card fills the settings; the
// range handles, a typed file name and "Browse..." (a stand-in zenity) set
// what goes where; Export queues the clip or the whole playlist, and the
// files written carry the frame codes of the range asked for. "Save as
// Preset" keeps a preset across a restart; an H.264 export fails here with
// the no-encoder text; the kvfx block writes its quality and GOP.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-export-window" / leaf).string();
}

// The frame code a written picture carries, read along its middle row.
int CodeOf(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return -2;
  const OIIO::ImageSpec spec = in->spec();
  std::vector<float> px(static_cast<size_t>(spec.width) * spec.height * spec.nchannels);
  if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, px.data())) return -3;
  std::vector<unsigned char> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
  for (size_t i = 0; i < static_cast<size_t>(spec.width) * spec.height; ++i)
    for (int c = 0; c < 3; ++c)
      rgb[i * 3 + c] = static_cast<unsigned char>(
          std::clamp(px[i * spec.nchannels + std::min(c, spec.nchannels - 1)] * 255.0f + 0.5f, 0.0f, 255.0f));
  return e2e::FrameCodeOnRow(rgb, spec.width, spec.height, spec.height / 2);
}

std::vector<std::string> FilesIn(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The number in name.NNNN.ext.
int NumberOf(const std::string& path) {
  const std::string name = fs::path(path).stem().string();
  return std::atoi(name.substr(name.rfind('.') + 1).c_str());
}

json Ui(e2e::Player& p) { return p.Request({{"cmd", "status"}})["export_ui"]; }

json UiUntil(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s.contains("export_ui") && pred(s["export_ui"]); },
                        seconds)["export_ui"];
}

// The card of a preset as drawn.
json CardOf(const json& ui, const std::string& name) {
  for (const json& g : ui["groups"])
    for (const json& p : g["presets"])
      if (p.value("name", "") == name) return p["rect"];
  return nullptr;
}

// The x of frame `f` on the range bar of a clip of `count` frames.
float FrameX(const json& track, int f, int count) {
  const float x0 = track[0].get<float>() + 6, x1 = track[2].get<float>() - 6;
  return x0 + f * (x1 - x0) / (count - 1);
}

float MidY(const json& r) { return 0.5f * (r[1].get<float>() + r[3].get<float>()); }
float MidX(const json& r) { return 0.5f * (r[0].get<float>() + r[2].get<float>()); }

// Every queued task has ended.
json WaitQueueEnded(e2e::Player& p, size_t tasks, double seconds = 180) {
  return p.RequestUntil({{"cmd", "export-status"}}, [&](const json& s) {
    if (!s.contains("queue") || s["queue"].size() != tasks) return false;
    for (const json& t : s["queue"]) {
      const std::string st = t.value("state", "");
      if (st == "queued" || st == "running") return false;
    }
    return true;
  }, seconds);
}

struct Session {
  std::string root, bin, clip_a, clip_b;
  std::unique_ptr<e2e::Player> p;
  int first = 1001;
};

// Two frame-coded clips in the playlist, the first on screen with its 30
// frames known, and a stand-in zenity on PATH.
::testing::AssertionResult Start(Session& s, const std::string& leaf) {
  s.root = e2e::FreshDir(Root(leaf));
  // Beside the root, which every start of the player empties.
  s.bin = s.root + "-bin";
  fs::remove_all(s.bin);
  e2e::FakeZenity(s.bin);
  s.clip_a = e2e::FrameCodedClip("export_window_a.mp4", 336, 240, "24", 30);
  s.clip_b = e2e::FrameCodedClip("export_window_b.mp4", 336, 240, "24", 24);
  if (s.clip_a.empty() || s.clip_b.empty()) return ::testing::AssertionFailure() << "no fixtures";
  s.p = std::make_unique<e2e::Player>(s.root, s.root, std::vector<std::string>{"PATH=" + s.bin + ":/usr/bin:/bin"},
                                      std::vector<std::string>{s.clip_a}, true);
  if (!s.p->Connect(30)) return ::testing::AssertionFailure() << s.p->Output();
  // Room for the whole settings column, so no control is scrolled away.
  if (!s.p->MoveResize(0, 0, 1500, 1040)) return ::testing::AssertionFailure() << "no resize";
  json st = s.p->RequestUntil({{"cmd", "status"}},
                              [](const json& j) { return j["playback"].value("out_point", -1) == 29; }, 30);
  if (st["playback"].value("out_point", -1) != 29) return ::testing::AssertionFailure() << st["playback"].dump();
  s.first = st["playback"].value("firstFrameNumber", 1001);
  s.p->Request({{"cmd", "playlist-add"}, {"path", s.clip_b}}, 20);
  st = s.p->RequestUntil({{"cmd", "status"}}, [](const json& j) { return j["playlist"].size() == 2; }, 20);
  if (st["playlist"].size() != 2) return ::testing::AssertionFailure() << st["playlist"].dump();
  auto ok = e2e::ClickMenuItem(*s.p, "File", "Export Frames / Movie...");
  if (!ok) return ok;
  const json ui = UiUntil(*s.p, [](const json& u) { return u.value("open", false) && u["footer"].is_array(); });
  if (!ui.value("open", false)) return ::testing::AssertionFailure() << "the window did not open: " << ui.dump();
  if (ui.value("settings_scroll_max", 1.0) != 0.0) return ::testing::AssertionFailure() << "scrolls: " << ui.dump();
  return ::testing::AssertionSuccess();
}

// Waits until the player has drawn `n` more frames.
void WaitFrames(e2e::Player& p, long long n) {
  const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
  p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0LL) >= at + n; }, 10);
}

// Clicks the empty text field of "Save to", types a path and leaves it.
void TypeOutput(e2e::Player& p, const std::string& path) {
  p.InjectClickRect(Ui(p)["save_to"]["field"]);
  WaitFrames(p, 3);
  p.TypeText(path);
  WaitFrames(p, 2);
  p.PressKey(XK_Return);
}

}  // namespace

TEST(ExportWindowE2E, PresetRangeAndNameExportTheFramesAsked) {
  Session s;
  ASSERT_TRUE(Start(s, "range"));
  e2e::Player& p = *s.p;
  json ui = Ui(p);
  EXPECT_TRUE(ui["window"].is_array());
  EXPECT_EQ(ui.value("scope", ""), "clip");
  EXPECT_EQ(ui["job"].value("format", ""), "mov");
  EXPECT_EQ(ui["job"].value("codec", ""), "prores_hq");
  ASSERT_GE(ui["groups"].size(), 4u) << ui["groups"].dump();
  EXPECT_EQ(ui["groups"][0].value("title", ""), "REVIEW");
  EXPECT_EQ(ui.value("blocker", ""), "Choose where to save: a folder and a file name (Browse...).");
  EXPECT_FALSE(ui.value("export_enabled", true));

  // A preset card fills the settings.
  ASSERT_TRUE(p.InjectClickRect(CardOf(ui, "jpg_review")));
  ui = UiUntil(p, [](const json& u) { return u["preset"] == "jpg_review"; });
  ASSERT_EQ(ui["preset"], "jpg_review") << ui.dump();
  EXPECT_EQ(ui["job"].value("format", ""), "jpg");
  EXPECT_EQ(ui["lists"]["format"].value("text", ""), "JPEG sequence");
  EXPECT_EQ(ui.value("preset_label", ""), "Review stills \xC2\xB7 JPEG");

  // A typed name with <clip> shows its chips.
  const std::string out = s.root + "/out";
  TypeOutput(p, out + "/<clip>.####.jpg");
  ui = UiUntil(p, [](const json& u) { return !u["save_to"]["parts"].empty(); });
  ASSERT_FALSE(ui["save_to"]["parts"].empty()) << ui["save_to"].dump() << ui["job"]["output"] << ui["preset"];
  EXPECT_EQ(ui["save_to"]["parts"][0], json({{"text", "clip"}, {"token", true}}));
  EXPECT_EQ(ui["save_to"]["parts"][1], json({{"text", ".####.jpg"}, {"token", false}}));
  EXPECT_EQ(ui["job"].value("output", ""), out + "/<clip>.####.jpg");

  // The handles: out to frame 9, then in to frame 3.
  const json track = ui["range"]["track"];
  ASSERT_TRUE(track.is_array()) << ui["range"].dump();
  const std::string line_before = ui["range"].value("line", "");
  const std::string name_before = ui["save_to"].value("final_name", "");
  ASSERT_TRUE(p.InjectDrag(MidX(ui["range"]["out_handle"]), MidY(track), FrameX(track, 9, 30), MidY(track), 6));
  ui = UiUntil(p, [](const json& u) { return u["job"].value("out", -1) == 9; });
  ASSERT_EQ(ui["job"].value("out", -1), 9) << ui["range"].dump();
  ASSERT_TRUE(p.InjectDrag(MidX(ui["range"]["in_handle"]), MidY(track), FrameX(track, 3, 30), MidY(track), 6));
  ui = UiUntil(p, [](const json& u) { return u["job"].value("in", -1) == 3; });
  ASSERT_EQ(ui["job"].value("in", -1), 3) << ui["range"].dump();
  const std::string a = std::to_string(s.first + 3), b = std::to_string(s.first + 9);
  EXPECT_EQ(ui["range"].value("line", ""), a + " \xE2\x80\x93 " + b + " (7 frames) \xC2\xB7 step 1");
  EXPECT_NE(ui["range"].value("line", ""), line_before);
  EXPECT_EQ(ui["range"].value("mode", ""), "custom");
  const std::string final_name = ui["save_to"].value("final_name", "");
  EXPECT_NE(final_name, name_before);
  EXPECT_NE(final_name.find("export_window_a." + a + ".jpg ... export_window_a." + b + ".jpg"), std::string::npos)
      << final_name;
  EXPECT_TRUE(ui.value("export_enabled", false)) << ui.value("blocker", "");

  // Export queues it; the files carry the frame codes 3 to 9.
  ASSERT_TRUE(p.InjectClickRect(ui["buttons"]["export"]));
  ui = UiUntil(p, [](const json& u) { return u.value("message", "") != ""; });
  // A short run may already have ended by the time the reply is read.
  const std::string queued = ui.value("message", "");
  EXPECT_TRUE(queued == "Export queued" || queued.rfind("Done: ", 0) == 0) << queued;
  EXPECT_FALSE(ui.value("message_is_error", true));
  json run = WaitQueueEnded(p, 1);
  ASSERT_EQ(run["queue"].size(), 1u) << run.dump();
  EXPECT_EQ(run["queue"][0].value("state", ""), "done") << run.dump();
  ui = UiUntil(p, [](const json& u) { return u.value("message", "").rfind("Done: ", 0) == 0; });
  EXPECT_EQ(ui.value("message", ""), "Done: 7 frame(s) -> " + out + "/<clip>.####.jpg") << ui.dump();
  const std::vector<std::string> files = FilesIn(out, "export_window_a.");
  ASSERT_EQ(files.size(), 7u);
  for (const std::string& f : files) EXPECT_EQ(CodeOf(f), NumberOf(f) - s.first) << f;
  EXPECT_EQ(NumberOf(files.front()), s.first + 3);

  // The whole playlist through a folder from "Browse...": one sequence per
  // clip, each over its own range.
  ui = Ui(p);
  ASSERT_TRUE(p.InjectClickRect(ui["playlist_tab"]));
  ui = UiUntil(p, [](const json& u) { return u.value("scope", "") == "playlist"; });
  EXPECT_EQ(ui.value("export_label", ""), "Export 2 clips");
  EXPECT_EQ(ui["range"].value("line", ""), "each clip's own in and out \xC2\xB7 step 1");
  const std::string folder = s.root + "/all";
  fs::create_directories(folder);
  std::ofstream(s.bin + "/answer.txt") << folder << "/\n";
  ASSERT_TRUE(p.InjectClickRect(ui["save_to"]["browse"]));
  ui = UiUntil(p, [&](const json& u) { return u["job"].value("output", "") == folder; });
  ASSERT_EQ(ui["job"].value("output", ""), folder) << ui["save_to"].dump();
  EXPECT_NE(e2e::Slurp(s.bin + "/args.txt").find("--directory"), std::string::npos);
  ASSERT_TRUE(p.InjectClickRect(ui["buttons"]["export"]));
  run = WaitQueueEnded(p, 3);
  for (const json& t : run["queue"]) EXPECT_EQ(t.value("state", ""), "done") << t.dump();
  // The last clip's run is the last result the window tells.
  ui = UiUntil(p, [&](const json& u) { return u.value("message", "") == "Done: 24 frame(s) -> " + folder; });
  EXPECT_EQ(ui.value("message", ""), "Done: 24 frame(s) -> " + folder);
  const std::vector<std::string> fa = FilesIn(folder, "export_window_a."), fb = FilesIn(folder, "export_window_b.");
  EXPECT_EQ(fa.size(), 30u);
  EXPECT_EQ(fb.size(), 24u);
  for (const std::string& f : fa) EXPECT_EQ(CodeOf(f), NumberOf(f) - s.first) << f;
  if (!fb.empty()) {
    EXPECT_EQ(CodeOf(fb.back()), 23) << fb.back();
  }

  // A cancelled dialog changes nothing.
  std::ofstream(s.bin + "/zenity") << "#!/bin/sh\nsleep 0.5\nexit 1\n";
  ASSERT_TRUE(p.InjectClickRect(ui["save_to"]["browse"]));
  p.RequestUntil({{"cmd", "status"}}, [](const json& j) { return j["native_dialog"].value("ended", 0) >= 2; }, 20);
  EXPECT_EQ(Ui(p)["job"].value("output", ""), folder);
}

TEST(ExportWindowE2E, SavedPresetIsListedAndSurvivesARestart) {
  Session s;
  ASSERT_TRUE(Start(s, "preset"));
  e2e::Player& p = *s.p;
  json ui = Ui(p);
  ASSERT_TRUE(p.InjectClickRect(CardOf(ui, "plates_exr_half_zip")));
  ui = UiUntil(p, [](const json& u) { return u["preset"] == "plates_exr_half_zip"; });
  ASSERT_TRUE(p.InjectClickRect(ui["buttons"]["save_preset"]));
  // The name field has the focus as the popup opens.
  p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 1);
  p.TypeText("Night plates");
  p.PressKey(XK_Return);
  ui = UiUntil(p, [](const json& u) { return u.value("message", "").rfind("Preset saved", 0) == 0; });
  EXPECT_EQ(ui.value("message", ""), "Preset saved: Night plates");
  ui = UiUntil(p, [](const json& u) { return u["preset"] == "Night plates"; });
  EXPECT_EQ(ui["preset"], "Night plates");
  bool custom = false;
  for (const json& g : ui["groups"])
    if (g.value("title", "") == "CUSTOM" && !g["presets"].empty()) custom = g["presets"][0].value("name", "") == "Night plates";
  EXPECT_TRUE(custom) << ui["groups"].dump();
  json presets = p.Request({{"cmd", "export-presets"}});
  EXPECT_NE(presets["user"].dump().find("Night plates"), std::string::npos) << presets.dump();

  s.p.reset();
  // A player of its own root (each start empties its root) on the same profile.
  e2e::Player again(s.root + "-again", s.root, {"PATH=" + s.bin + ":/usr/bin:/bin"}, {}, true);
  ASSERT_TRUE(again.Connect(30)) << again.Output();
  presets = again.Request({{"cmd", "export-presets"}});
  EXPECT_NE(presets["user"].dump().find("Night plates"), std::string::npos) << presets.dump();
}

TEST(ExportWindowE2E, H264NamesItsEncodersAndFailsHereWithTheirText) {
  Session s;
  ASSERT_TRUE(Start(s, "h264"));
  e2e::Player& p = *s.p;
  json ui = Ui(p);
  ASSERT_TRUE(p.InjectClickRect(CardOf(ui, "client_h264")));
  ui = UiUntil(p, [](const json& u) { return u["preset"] == "client_h264"; });
  EXPECT_EQ(ui["job"].value("format", ""), "mp4");
  EXPECT_EQ(ui["job"].value("audio", ""), "aac");
  ASSERT_TRUE(ui["encoder_note"].is_object()) << ui.dump();
  const std::string note = ui["encoder_note"].value("text", "");
  EXPECT_NE(note.find("h264_nvenc, h264_vaapi, h264_qsv"), std::string::npos) << note;
  EXPECT_FALSE(ui["encoder_note"].value("warning", true));

  // The movie save dialog proposes the clip on screen's name.
  std::ofstream(s.bin + "/answer.txt") << s.root << "/client.mp4\n";
  ASSERT_TRUE(p.InjectClickRect(ui["save_to"]["browse"]));
  ui = UiUntil(p, [&](const json& u) { return u["job"].value("output", "") == s.root + "/client.mp4"; });
  ASSERT_EQ(ui["job"].value("output", ""), s.root + "/client.mp4");
  const std::string args = e2e::Slurp(s.bin + "/args.txt");
  EXPECT_NE(args.find("--filename=export_window_a.mp4\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--file-filter=mp4 movie | *.mp4"), std::string::npos) << args;
  ASSERT_TRUE(ui.value("export_enabled", false)) << ui.value("blocker", "");
  ASSERT_TRUE(p.InjectClickRect(ui["buttons"]["export"]));
  const json run = WaitQueueEnded(p, 1);
  ASSERT_EQ(run["queue"].size(), 1u) << run.dump();
  EXPECT_EQ(run["queue"][0].value("state", ""), "failed") << run.dump();
  ui = UiUntil(p, [](const json& u) { return u.value("message", "").rfind("Failed: ", 0) == 0; });
  EXPECT_TRUE(ui.value("message_is_error", false));
  EXPECT_NE(ui.value("message", "").find("No H.264 encoder available"), std::string::npos) << ui.value("message", "");
  EXPECT_FALSE(fs::exists(s.root + "/client.mp4"));
}

TEST(ExportWindowE2E, KvfxBlockWritesQualityAndGop) {
  Session s;
  ASSERT_TRUE(Start(s, "kvfx"));
  e2e::Player& p = *s.p;
  json ui = Ui(p);
  ASSERT_TRUE(p.InjectClickRect(CardOf(ui, "kvfx_review")));
  ui = UiUntil(p, [](const json& u) { return u["kevo"].is_object(); });
  ASSERT_TRUE(ui["kevo"].is_object()) << ui.dump();
  const json q = ui["kevo"]["quality_rect"];
  ASSERT_TRUE(p.InjectDrag(MidX(q), MidY(q), q[2].get<float>() + 40, MidY(q), 6));
  ui = UiUntil(p, [](const json& u) { return u["job"].value("quality", 0) == 97; });
  EXPECT_EQ(ui["job"].value("quality", 0), 97);
  EXPECT_EQ(ui["kevo"].value("quality", ""), "q97");

  // HTJ2K, the advanced fold, then a GOP of 8.
  ASSERT_TRUE(p.InjectClickRect(ui["kevo"]["profile_segments"][1]));
  ui = UiUntil(p, [](const json& u) { return u["kevo"].value("profile", "") == "HTJ2K"; });
  EXPECT_EQ(ui["kevo"]["warning"], "Files made with it need a recent Vestrel Review to open.");
  ASSERT_TRUE(p.InjectClickRect(ui["kevo"]["advanced"]));
  ui = UiUntil(p, [](const json& u) { return u["kevo"]["gop_rect"].is_array(); });
  const json gop = ui["kevo"]["gop_rect"];
  ASSERT_TRUE(gop.is_array()) << ui["kevo"].dump();
  ASSERT_TRUE(p.InjectClick(gop[0].get<float>() + 10, MidY(gop)));
  p.TypeText("100");
  p.PressKey(XK_Return);
  ui = UiUntil(p, [](const json& u) { return u["kevo"].value("temporal_gop", 0) == 64; });
  EXPECT_EQ(ui["kevo"].value("temporal_gop", 0), 64) << "held to 64";
  EXPECT_EQ(ui["kevo"].value("advanced_summary", ""), "GOP 64");
}

// The viewport's menu opens the window on the clip on screen; the File
// menu reports where its entry was drawn; a start that the run's own check
// refuses keeps everything and says why.
TEST(ExportWindowE2E, ViewportMenuOpensItAndARefusedStartKeepsTheForm) {
  const std::string root = e2e::FreshDir(Root("viewport-menu"));
  const std::string clip = e2e::FrameCodedClip("export_window_a.mp4", 336, 240, "24", 30);
  ASSERT_FALSE(clip.empty());
  e2e::Player p(root, {clip});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(p.MoveResize(0, 0, 1500, 1040));
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& j) { return j["playback"].value("out_point", -1) == 29; }, 30);
  ASSERT_EQ(st["playback"].value("out_point", -1), 29);

  // While File is open its entry has a rectangle.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& j) { return j["main_menu"]["titles"].contains("File"); }, 20);
  const auto [fx, fy] = e2e::RectCentre(st["main_menu"]["titles"]["File"]);
  ASSERT_TRUE(p.ClickWindow(fx, fy, 1));
  json ui = UiUntil(p, [](const json& u) { return u["menu_item"].is_array(); });
  EXPECT_TRUE(ui["menu_item"].is_array()) << ui.dump();
  EXPECT_FALSE(ui.value("open", true));
  p.PressKey(XK_Escape);

  const json pic = p.Request({{"cmd", "status"}})["viewport"]["picture_rect"];
  const int cx = int(pic[0].get<double>() + pic[2].get<double>() / 2);
  const int cy = int(pic[1].get<double>() + pic[3].get<double>() / 2);
  const std::string item = "Export Frames / Movie...";
  json last_rect;
  st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    if (!s["main_menu"]["context"].value("open", false)) {
      p.ClickWindow(cx, cy, 3);
      return false;
    }
    if (!s["main_menu"]["context"]["items"].contains(item)) return false;
    const json rect = s["main_menu"]["context"]["items"][item];
    const bool settled = rect == last_rect;
    last_rect = rect;
    return settled;
  }, 20);
  ASSERT_TRUE(st["main_menu"]["context"]["items"].contains(item)) << st["main_menu"]["context"].dump();
  const auto [ix, iy] = e2e::RectCentre(st["main_menu"]["context"]["items"][item]);
  p.MovePointer(ix, iy);
  ASSERT_TRUE(p.ClickWindow(ix, iy, 1));
  ui = UiUntil(p, [](const json& u) { return u.value("open", false); });
  ASSERT_TRUE(ui.value("open", false)) << ui.dump();
  EXPECT_EQ(ui.value("scope", ""), "clip");
  EXPECT_EQ(ui["job"].value("source", "x"), "");
  EXPECT_EQ(ui["playlist_tab"].is_array(), true);

  // <recipient> in the name with no recipient: the blocker lets it through,
  // the start refuses it, and the form keeps the path and the preset.
  ASSERT_TRUE(p.InjectClickRect(CardOf(ui, "dpx_10bit")));
  ui = UiUntil(p, [](const json& u) { return u["preset"] == "dpx_10bit"; });
  TypeOutput(p, root + "/out/<clip>_<recipient>.####.dpx");
  ui = UiUntil(p, [](const json& u) { return u["save_to"]["parts"].size() == 4; });
  ASSERT_EQ(ui["save_to"]["parts"].size(), 4u) << ui["save_to"].dump();
  EXPECT_EQ(ui["save_to"]["parts"][2], json({{"text", "recipient"}, {"token", true}}));
  ASSERT_TRUE(ui.value("export_enabled", false)) << ui.value("blocker", "");
  ASSERT_TRUE(p.InjectClickRect(ui["buttons"]["export"]));
  ui = UiUntil(p, [](const json& u) { return u.value("message_is_error", false); });
  EXPECT_EQ(ui.value("message", ""), "Cannot start: The file name uses <recipient>: say who receives the export.")
      << ui.value("message", "");
  EXPECT_EQ(ui["job"].value("output", ""), root + "/out/<clip>_<recipient>.####.dpx");
  EXPECT_EQ(ui["preset"], "dpx_10bit");
  const json run = p.Request({{"cmd", "export-status"}});
  EXPECT_TRUE(run["queue"].empty()) << run.dump();
  EXPECT_FALSE(fs::exists(root + "/out"));
}
