// The scopes settings in the session configuration, the "scopes" reply and
// the freshness rules of the status block.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/atomic_file.h"
#include "app/ipc/ipc_scopes_commands.h"
#include "app/prefs/scopes_prefs.h"
#include "app/grading/scopes_window.h"
#include "app/status/status_scopes.h"
#include "render/scope_readout_overlay.h"

namespace {

namespace fs = std::filesystem;

// Emptied on every call, so that files of an earlier run, such as a ".corrupt" copy, cannot make a
// check pass.
std::string Dir(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "scopes_status" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// A file that cannot be opened reads as an empty string, which then fails the comparison or the
// JSON parse in the test.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ScopesPrefs, ReadLenientlyAndSavedBesideOtherKeys) {
  // A value of the wrong type is ignored and not converted: the string "yes" leaves `open` at its
  // default, false.
  EXPECT_FALSE(ScopesPrefsFromConfig(nlohmann::json::parse(R"({"scopes":{"open":"yes","kind":"Waveform"}})")).open);
  const ScopesPrefs p = ScopesPrefsFromConfig(nlohmann::json::parse(R"({"scopes":{"open":true,"kind":"parade"}})"));
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.kind, 1);

  const std::string path = Dir("save") + "/session_config.json";
  // The file starts with a key that the scopes code does not own, to show that saving replaces
  // only the "scopes" member.
  ASSERT_TRUE(WriteFileAtomic(path, R"({"ocio_view":"sRGB","scopes":{"open":false}})", nullptr));
  ScopesPrefs w;
  w.open = true;
  w.kind = 3;
  std::string error;
  ASSERT_TRUE(SaveScopesPrefsTo(path, w, &error)) << error;
  const nlohmann::json back = nlohmann::json::parse(Slurp(path));
  EXPECT_EQ(back["ocio_view"], "sRGB");
  EXPECT_EQ(back["scopes"], nlohmann::json::parse(R"({"open":true,"kind":"vectorscope"})"));

  // A file that is not a JSON object is kept aside whole, and the save goes on.
  ASSERT_TRUE(WriteFileAtomic(path, "not json", nullptr));
  EXPECT_TRUE(SaveScopesPrefsTo(path, w, &error)) << error;
  EXPECT_EQ(Slurp(path + ".corrupt"), "not json");
  EXPECT_EQ(nlohmann::json::parse(Slurp(path)), nlohmann::json::parse(R"({"scopes":{"open":true,"kind":"vectorscope"}})"));
  // An unwritable place is a failure with its reason, not a silent loss.
  EXPECT_FALSE(SaveScopesPrefsTo("/dev/full/session_config.json", w, &error));
}

TEST(ScopesStatus, ViewKeysOnlyWhileTheWindowIsOpenAndFresh) {
  // The block is built from globals, so the test sets every one it depends on and puts the
  // preferences back at the end.
  g_scopes_prefs = ScopesPrefs();
  g_scopes_last = ScopesViewOutput();
  g_scopes_last.plot = {1, 2, 3, 4, true};
  for (auto& t : g_scopes_last.tabs) t = {0, 0, 5, 5, true};
  g_scopes_last.black_text = "Black clip 0.0%";
  g_scopes_last.white_text = "White clip 0.0%";
  // The view output counts as fresh in the frame that drew it and in the next one: drawn in 10, it
  // is reported at 11 and null at 12.
  g_scopes_last_frame = 10;

  // Asked in the very frame of the drawing, so only the closed window can be the reason for the
  // nulls.
  nlohmann::json closed = ScopesStatusBlock(10);
  EXPECT_TRUE(closed["plot"].is_null());
  for (const auto& t : closed["tabs"]) EXPECT_TRUE(t.is_null());
  EXPECT_TRUE(closed["black_label"].is_null());
  EXPECT_FALSE(closed["placeholder"].get<bool>());

  g_scopes_prefs.open = true;
  const nlohmann::json fresh = ScopesStatusBlock(11);
  EXPECT_EQ(fresh["plot"], nlohmann::json::array({1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(fresh["white_label"], "White clip 0.0%");
  EXPECT_TRUE(ScopesStatusBlock(12)["plot"].is_null());  // two frames old
  // Only 0 to 3 have names; any other kind is reported as an empty string and does not index past
  // the names.
  g_scopes_prefs.kind = 7;
  EXPECT_EQ(ScopesStatusBlock(11)["kind"], "");
  g_scopes_prefs = ScopesPrefs();
}

TEST(ScopesStatus, ProbeHostAndReadoutFreshness) {
  // Entry 0 is the readout in the scopes window and entry 1 the one in the panel. The tests below
  // fill them separately to see which one is named as the host.
  for (auto& b : g_scope_readout) b = ScopeReadoutBlock();
  g_scope_image_pixel = ScopeImagePixel();
  nlohmann::json none = nlohmann::json::object();
  // The flag asks for the detailed "readout" member as well, and the last argument is the current
  // frame, against which freshness is judged.
  ScopeReadoutToJson(none, true, 5);
  EXPECT_TRUE(none["probe"].is_null());
  EXPECT_TRUE(none["probe_host"].is_null());
  EXPECT_TRUE(none["readout"].contains("window"));
  EXPECT_TRUE(none["readout"].contains("panel"));

  ScopeReading r;
  r.valid = true;
  r.kind = 2;
  r.column = 7;
  g_scope_readout[1].probe = {true, r, ""};
  nlohmann::json panel = nlohmann::json::object();
  ScopeReadoutToJson(panel, false, 5);
  EXPECT_EQ(panel["probe_host"], "panel");
  EXPECT_FALSE(panel.contains("readout"));
  r.kind = 0;
  // Both hosts now hold a probe and the window wins. The histogram kind set just above tells its
  // reading apart from the panel's, which still has kind 2.
  g_scope_readout[0].probe = {true, r, ""};
  nlohmann::json both = nlohmann::json::object();
  ScopeReadoutToJson(both, false, 5);
  EXPECT_EQ(both["probe_host"], "window");
  EXPECT_EQ(both["probe"]["scope"], "histogram");

  // A readout last drawn two frames ago reports its counts but no live state.
  ScopeReadoutBlock& w = g_scope_readout[0];
  // Asked at frame 5 this drawing is two frames old and counts as stale; asked at frame 4 it is
  // still live. The pixel below follows the same rule, but its running count of reads is reported
  // either way.
  w.last_draw_frame = 3;
  w.last.hovered = w.last.crosshair = true;
  w.last.label = "x 7 px";
  w.draws = 9;
  w.hover_frames = 4;
  g_scope_image_pixel = {true, 3, 12, 0.1f, 0.2f, 0.3f, 40};
  nlohmann::json stale = nlohmann::json::object();
  ScopeReadoutToJson(stale, true, 5);
  const nlohmann::json& win = stale["readout"]["window"];
  EXPECT_FALSE(win["ran"].get<bool>());
  EXPECT_FALSE(win["hovered"].get<bool>());
  EXPECT_TRUE(win["label"].is_null());
  EXPECT_EQ(win["runs"], 9);
  EXPECT_EQ(win["measures"], 4);
  EXPECT_FALSE(stale["readout"]["image_pixel"]["valid"].get<bool>());
  EXPECT_TRUE(stale["readout"]["image_pixel"]["rgb"].is_null());
  EXPECT_EQ(stale["readout"]["image_pixel"]["reads"], 40);
  nlohmann::json live = nlohmann::json::object();
  ScopeReadoutToJson(live, true, 4);
  EXPECT_TRUE(live["readout"]["window"]["ran"].get<bool>());
  EXPECT_EQ(live["readout"]["window"]["label"], "x 7 px");
  EXPECT_EQ(live["readout"]["image_pixel"]["column"], 12);
  for (auto& b : g_scope_readout) b = ScopeReadoutBlock();
  g_scope_image_pixel = ScopeImagePixel();
}

TEST(ScopesCommand, RefusalsChangeNothing) {
  g_scopes_prefs = ScopesPrefs();
  // The kind is valid here and the open value is not. Both are checked before either is applied,
  // so a refused command cannot leave half of itself behind.
  const nlohmann::json bad_open = ScopesIpcReply("yes", "waveform", 0);
  EXPECT_EQ(bad_open["reason"], "'open' must be true or false");
  EXPECT_EQ(g_scopes_prefs.kind, 0);  // "open" is checked first and the kind is not applied
  // The reverse case: `open` is fine, but the kind must be given by name, so a number is refused
  // and the window stays closed.
  const nlohmann::json bad_kind = ScopesIpcReply(true, 2, 0);
  EXPECT_EQ(bad_kind["reason"], "'kind' must be histogram, parade, waveform or vectorscope");
  EXPECT_FALSE(g_scopes_prefs.open);
  // Null for both means nothing is to be changed, and the reply is a plain report.
  const nlohmann::json report = ScopesIpcReply(nullptr, nullptr, 0);
  EXPECT_EQ(report["status"], "ok");
  EXPECT_EQ(report["cmd"], "scopes");
  EXPECT_EQ(report["samples"], 0);
  EXPECT_TRUE(report.contains("probe"));
  EXPECT_FALSE(report.contains("readout"));
}

}  // namespace

#include "app/status/status_reply.h"
#include "app/status/status_technical_check.h"

namespace {

TEST(TechnicalCheckStatus, BlockFromTheCheckerAndTheViewerCopy) {
  const nlohmann::json fresh = TechnicalCheckStatusJson(TechnicalCheckFacts());
  EXPECT_EQ(fresh, nlohmann::json::parse(R"({"analysed":0,"frames":0,"idle":true,"dismissed":false,"lines":[]})"));
  TechnicalCheckFacts f;
  f.frames = 48;
  f.analysed = 20;
  f.idle = false;
  f.dismissed = true;
  // In order: kind, first and last frame position, first and last frame number, text. Position 3
  // belongs to number 1004 here. The last position, 6, is kept out of the JSON.
  f.lines.push_back({0, 3, 6, 1004, 1007, "Frames 1004-1007 missing"});
  f.lines.push_back({1, 11, 11, 1012, 1012, "Frame 1012: black or empty"});
  const nlohmann::json j = TechnicalCheckStatusJson(f);
  EXPECT_EQ(j["analysed"], 20);
  EXPECT_TRUE(j["dismissed"].get<bool>());
  ASSERT_EQ(j["lines"].size(), 2u);
  EXPECT_EQ(j["lines"][0], nlohmann::json::parse(
                               R"({"first_number":1004,"frame":3,"kind":0,"last_number":1007,"text":"Frames 1004-1007 missing"})"));
  EXPECT_EQ(j["lines"][1]["first_number"], j["lines"][1]["last_number"]);
  EXPECT_FALSE(j["lines"][0].contains("end_frame"));

  // Without a checker the status says so with null; with one, its facts.
  StatusBlockBuilders builders;
  // Registered once, before any source is set. The block asks for the source each time a reply is
  // built, which is why the same builders first give null and then the facts.
  RegisterTechnicalCheckStatus(builders);
  SetTechnicalCheckSource(nullptr);
  EXPECT_TRUE(BuildStatusReply(builders)["technical_check"].is_null());
  // The lambda holds its own copy of the facts. The source is global, so it is taken away again at
  // the end of the test.
  SetTechnicalCheckSource([f] { return f; });
  EXPECT_EQ(BuildStatusReply(builders)["technical_check"]["frames"], 48);
  SetTechnicalCheckSource(nullptr);
}

}  // namespace
