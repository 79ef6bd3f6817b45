// The "Review Notes" tab in the real player: one card per row in row order,
// thumbnails that scrub, the status pill's popup, notes typed into a card and
// kept whole in the saved playlist, the range chip, the publish marks, the
// "Only annotated shots" filter and the dashed cards of removed clips.
// Checked through "review_notes_ui", the playlist file and the window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

json WaitStatus(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

bool Drawn(const json& r) { return r.is_array() && r.size() == 4 && r[2].get<double>() > r[0].get<double>(); }

// The content signature a publish stores, for a note without a range,
// drawings or images: FNV-1a from the review's own basis over the text.
std::string SignatureOf(const std::string& text) {
  uint64_t h = 0x14650fb0739d0383ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

json Linked(const std::string& path, const std::string& note, const std::string& content) {
  return {{"path", path},
          {"is_video", true},
          {"notes", note},
          {"x_tracking",
           {{"tracker_kind", "kitsu"},
            {"tracker_site", "kitsu.example"},
            {"task_id", "t-1"},
            {"version_id", "v003"},
            {"shot_name", "SH010"},
            {"published", {{"note_id", "n-1"}, {"hash", "h-1"}, {"at", "2026-12-01 10:00"}, {"content", content}}}}}};
}

// Long average of the window's pixels inside a rectangle.
double MeanIn(e2e::Player& p, const json& r) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb) || !Drawn(r)) return -1;
  double sum = 0;
  long n = 0;
  for (int y = int(r[1].get<double>()) + 1; y < int(r[3].get<double>()) - 1 && y < h; ++y)
    for (int x = int(r[0].get<double>()) + 1; x < int(r[2].get<double>()) - 1 && x < w; ++x) {
      const size_t i = (size_t(y) * w + x) * 3;
      sum += rgb[i] + rgb[i + 1] + rgb[i + 2];
      ++n;
    }
  return n ? sum / n : -1;
}

struct NotesE2E : ::testing::Test {
  std::string base = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-review-notes").string();

  // `bin`, when given, goes first on the player's PATH (stand-in programs).
  std::unique_ptr<e2e::Player> Open(const std::string& leaf, const json& doc, std::string* vpl_out = nullptr,
                                    const json& kept = nullptr, const std::string& bin = std::string()) {
    const std::string root = e2e::FreshDir(base + "/" + leaf);
    const std::string vpl = root + "/review.vpl";
    std::ofstream(vpl) << doc.dump(2);
    // Kept settings live in a home of their own: the player's folder is made afresh.
    if (kept.is_object()) {
      fs::create_directories(e2e::ConfigOf(root + "/home").parent_path());
      std::ofstream(e2e::ConfigOf(root + "/home")) << kept.dump(2);
    }
    if (vpl_out) *vpl_out = vpl;
    std::vector<std::string> env;
    if (!bin.empty()) env.push_back("PATH=" + bin + ":/usr/bin:/bin");
    auto p = kept.is_object() || !bin.empty()
                 ? std::make_unique<e2e::Player>(root + "/player", root + "/home", env, std::vector<std::string>{}, true)
                 : std::make_unique<e2e::Player>(root + "/player", std::vector<std::string>{});
    if (!p->Connect(20)) return nullptr;
    if (!Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "complete"}}))) return nullptr;
    if (!Ok(p->Request({{"cmd", "load-playlist"}, {"path", vpl}}, 30))) return nullptr;
    p->Request({{"cmd", "pause"}});
    if (!p->MoveResize(0, 0, 1600, 1000)) return nullptr;
    return p;
  }

  // Opens the tab through its tab in the panel's bar, as a user does.
  json ShowTab(e2e::Player& p, size_t cards) {
    json st = WaitStatus(p, [](const json& s) {
      for (const json& t : s["density_ui"]["panels"][0]["tab_bar"].value("tabs", json::array()))
        if (t.value("label", "") == "Review Notes") return true;
      return false;
    });
    for (const json& t : st["density_ui"]["panels"][0]["tab_bar"]["tabs"])
      if (t.value("label", "") == "Review Notes") {
        EXPECT_TRUE(p.InjectClickRect(t["rect"]));
      }
    return WaitStatus(p, [cards](const json& s) {
      const json& n = s["review_notes_ui"];
      return n.is_object() && n["cards"].size() == cards && n["frame"].get<long>() >= s["redraw"].value("frames", 0L) - 3;
    });
  }

  // Clicks a rectangle the notes panel reported once the pointer rests over it.
  void Click(e2e::Player& p, const json& rect) {
    ASSERT_TRUE(Drawn(rect)) << rect.dump();
    p.DebugMouse({{"x", 0.5 * (rect[0].get<double>() + rect[2].get<double>())},
                  {"y", 0.5 * (rect[1].get<double>() + rect[3].get<double>())}});
    const long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
    WaitStatus(p, [&](const json& s) { return s["redraw"].value("frames", 0L) >= at + 3; }, 10);
    EXPECT_TRUE(p.InjectClickRect(rect));
  }

  // Scrolls the notes list with the wheel until the rectangle `pick` gives
  // lies inside the list's visible part; the status that shows it.
  json Reveal(e2e::Player& p, const std::function<json(const json&)>& pick) {
    json st = p.Request({{"cmd", "status"}});
    for (int i = 0; i < 40; ++i) {
      const json& n = st["review_notes_ui"];
      const json r = pick(st), list = n["list"];
      if (Drawn(r) && Drawn(list) && r[1].get<double>() >= list[1].get<double>() &&
          r[3].get<double>() <= list[3].get<double>())
        return st;
      if (!Drawn(list)) return st;
      const bool down = !Drawn(r) || r[3].get<double>() > list[3].get<double>();
      // The wheel over a card's margin: over a long note it would scroll the note.
      p.DebugMouse({{"x", list[0].get<double>() + 6},
                    {"y", 0.5 * (list[1].get<double>() + list[3].get<double>())},
                    {"wheel", down ? -1.0 : 1.0}});
      const long at = st["redraw"].value("frames", 0L);
      st = WaitStatus(p, [&](const json& s) { return s["redraw"].value("frames", 0L) >= at + 3; }, 10);
    }
    return st;
  }

  json Saved(e2e::Player& p, const std::string& path) {
    EXPECT_TRUE(Ok(p.Request({{"cmd", "save-playlist"}, {"path", path}}, 30)));
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
  }
};

TEST_F(NotesE2E, CardsScrubTypeDecideAndKeepTheWholeNote) {
  std::vector<std::string> clips;
  for (int i = 0; i < 4; ++i) {
    clips.push_back(e2e::FrameCodedClip("review_notes_" + std::to_string(i) + ".mp4", 320, 180, "24", 48));
    ASSERT_FALSE(clips.back().empty());
  }
  const std::string long_note(40 * 1024, 'x');
  json doc = {{"playlist",
               {Linked(clips[0], "Fix", SignatureOf("Fix")),
                {{"path", clips[1]}, {"is_video", true}, {"notes", "Grain"}, {"note_in", 4}, {"note_out", 9}},
                {{"path", clips[2]}, {"is_video", true}, {"notes", long_note}, {"status", 7}},
                {{"path", clips[3]}, {"is_video", true}, {"notes", "Warmer"}}}}};
  std::string vpl;
  auto p = Open("cards", doc, &vpl);
  ASSERT_TRUE(p);
  json st = ShowTab(*p, 4);
  json n = st["review_notes_ui"];
  ASSERT_EQ(n["rows"], json::array({0, 1, 2, 3})) << n.dump();
  EXPECT_TRUE(n["skinned"].get<bool>());
  EXPECT_FALSE(n["empty_line"].get<bool>());
  EXPECT_EQ(n["marks"], json::array({"published", "not linked to a tracker shot", "not linked to a tracker shot",
                                     "not linked to a tracker shot"}));
  ASSERT_EQ(n["links"].size(), 4u);
  EXPECT_EQ(n["links"][0]["text"], "Kitsu \xC2\xB7 SH010 \xC2\xB7 v003");
  EXPECT_TRUE(Drawn(n["links"][0]["rect"]));
  EXPECT_EQ(n["tracker"]["state"], "Not connected");
  for (size_t i = 0; i < 4; ++i) {
    const json& c = n["cards"][i];
    for (const char* k : {"card", "header", "pill", "field", "thumb"}) EXPECT_TRUE(Drawn(c[k])) << i << " " << k;
    if (i > 0) {
      EXPECT_GT(c["card"][1].get<double>(), n["cards"][i - 1]["card"][3].get<double>()) << "in row order";
    }
  }
  // Only the card with a range shows its chip; the unlinked rows show their mark.
  ASSERT_EQ(n["ranges"].size(), 1u) << n["ranges"].dump();
  EXPECT_EQ(n["ranges"][0]["row"], 1);
  EXPECT_TRUE(Drawn(n["cards"][2]["mark"]));
  // The mark's text is drawn where it is reported: the rectangle is not one flat colour.
  {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p->ReadWindow(w, h, rgb));
    const json& m = n["cards"][0]["mark"];
    int lo = 999, hi = 0;
    for (int x = int(m[0].get<double>()); x < int(m[2].get<double>()); ++x) {
      const size_t i = (size_t(0.5 * (m[1].get<double>() + m[3].get<double>())) * w + x) * 3;
      const int v = rgb[i] + rgb[i + 1] + rgb[i + 2];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_GT(hi - lo, 60) << "the word \"published\" is drawn in the mark's place";
  }

  // Scrubbing card 1's thumbnail: the left edge shows frame 0, the right edge
  // the last frames, whose coded boxes are lit; the picture read back changes.
  const json thumb = n["cards"][0]["thumb"];
  const double ty = 0.5 * (thumb[1].get<double>() + thumb[3].get<double>());
  p->DebugMouse({{"x", thumb[0].get<double>() + 1}, {"y", ty}});
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["cards"][0].value("thumb_frame", -1) == 0; });
  ASSERT_EQ(st["review_notes_ui"]["cards"][0].value("thumb_frame", -1), 0);
  double left = -1;
  WaitStatus(*p, [&](const json&) { left = MeanIn(*p, thumb); return left > 0; }, 20);
  p->DebugMouse({{"x", thumb[2].get<double>() - 1}, {"y", ty}});
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["cards"][0].value("thumb_frame", -1) == 47; });
  ASSERT_EQ(st["review_notes_ui"]["cards"][0].value("thumb_frame", -1), 47);
  double right = -1;
  WaitStatus(*p, [&](const json&) { right = MeanIn(*p, thumb); return right > left + 6; }, 30);
  EXPECT_GT(right, left + 6) << "the thumbnail shows the later frame (left " << left << ", right " << right << ")";

  // The pill's popup sets Not Approved on row 2.
  Click(*p, n["cards"][1]["pill"]);
  st = WaitStatus(*p, [](const json& s) {
    const json& pop = s["review_notes_ui"]["status_popup"];
    return pop.is_object() && pop["row"] == 1 && pop["items"].size() == 3 && Drawn(pop["items"][2]["rect"]);
  });
  const json pop = st["review_notes_ui"]["status_popup"];
  ASSERT_TRUE(pop.is_object()) << st["review_notes_ui"].dump();
  EXPECT_EQ(pop["items"][2]["label"], "Not Approved");
  Click(*p, pop["items"][2]["rect"]);
  json saved = Saved(*p, vpl + ".check.vpl");
  WaitStatus(*p, [&](const json&) {
    saved = Saved(*p, vpl + ".check.vpl");
    return saved.is_object() && saved["playlist"][1].value("status", 0) == 2;
  });
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["playlist"][1].value("status", 0), 2);

  // The range chip plays the note's passage (frames 4 to 9 of row 2).
  Click(*p, n["ranges"][0]["rect"]);
  st = WaitStatus(*p, [](const json& s) {
    return s["playback"].value("currentPlaylistIdx", -1) == 1 && s["playback"].value("in_point", -1) == 4 &&
           s["playback"].value("out_point", -1) == 9 && s["playback"].value("state", "") == "playing";
  });
  EXPECT_EQ(st["playback"].value("in_point", -1), 4) << st["playback"].dump();
  EXPECT_EQ(st["playback"].value("out_point", -1), 9);
  p->Request({{"cmd", "pause"}});

  // A click on card 3's heading makes its row the one in play (once the
  // list shows it: the tracker line above the list takes its room).
  st = Reveal(*p, [](const json& s) { return s["review_notes_ui"]["cards"][2]["header"]; });
  Click(*p, st["review_notes_ui"]["cards"][2]["header"]);
  st = WaitStatus(*p, [](const json& s) { return s["playback"].value("currentPlaylistIdx", -1) == 2; });
  EXPECT_EQ(st["playback"].value("currentPlaylistIdx", -1), 2);

  // Typed into card 2 and committed when the field is left.
  st = WaitStatus(*p, [](const json& s) { return Drawn(s["review_notes_ui"]["cards"][1]["field"]); });
  n = st["review_notes_ui"];
  Click(*p, n["cards"][1]["field"]);
  ASSERT_TRUE(p->PressKeyHolding(XK_Control_L, XK_End));
  ASSERT_TRUE(p->TypeText(" too heavy"));
  Click(*p, n["cards"][0]["thumb"]);
  st = WaitStatus(*p, [](const json& s) { return s["media_notes"]["rows"][1].value("note", "") == "Grain too heavy"; });
  EXPECT_EQ(st["media_notes"]["rows"][1].value("note", ""), "Grain too heavy");
  EXPECT_EQ(st["review_notes_ui"]["marks"][1], "not linked to a tracker shot");

  // The 40 KiB note takes one more character at its end and is kept whole.
  st = Reveal(*p, [](const json& s) { return s["review_notes_ui"]["cards"][2]["field"]; });
  n = st["review_notes_ui"];
  Click(*p, n["cards"][2]["field"]);
  ASSERT_TRUE(p->PressKeyHolding(XK_Control_L, XK_End));
  ASSERT_TRUE(p->TypeText("!"));
  Click(*p, n["cards"][0]["thumb"]);
  WaitStatus(*p, [&](const json&) {
    saved = Saved(*p, vpl + ".check.vpl");
    return saved.is_object() && saved["playlist"][2].value("notes", "").size() == long_note.size() + 1;
  });
  ASSERT_TRUE(saved.is_object());
  {
    // Compared without printing 40 KiB.
    const std::string got = saved["playlist"][2].value("notes", "");
    size_t at = 0;
    while (at < got.size() && at < long_note.size() && got[at] == long_note[at]) ++at;
    EXPECT_TRUE(got == long_note + "!") << "size " << got.size() << ", first difference at " << at << ": "
                                        << got.substr(at > 8 ? at - 8 : 0, 24);
  }
  EXPECT_EQ(saved["playlist"][1].value("notes", ""), "Grain too heavy");
  // The out-of-range status showed as Pending and is saved as one.
  EXPECT_EQ(saved["playlist"][2].value("status", -1), 0);

  // An edit of the published note turns its mark back to "to publish".
  st = Reveal(*p, [](const json& s) { return s["review_notes_ui"]["cards"][0]["field"]; });
  n = st["review_notes_ui"];
  Click(*p, n["cards"][0]["field"]);
  ASSERT_TRUE(p->PressKeyHolding(XK_Control_L, XK_End));
  ASSERT_TRUE(p->TypeText(" now"));
  Click(*p, n["cards"][1]["thumb"]);
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["marks"][0] == "to publish"; });
  EXPECT_EQ(st["review_notes_ui"]["marks"][0], "to publish") << st["media_notes"]["rows"][0].dump();

  // Saved and opened again in a fresh player: the typed note is there.
  const std::string again = vpl + ".again.vpl";
  Saved(*p, again);
  p.reset();
  std::ifstream in(again);
  auto q = Open("cards-again", json::parse(in), nullptr);
  ASSERT_TRUE(q);
  st = WaitStatus(*q, [](const json& s) { return s["media_notes"]["rows"].size() == 4; });
  EXPECT_EQ(st["media_notes"]["rows"][1].value("note", ""), "Grain too heavy");
}

TEST_F(NotesE2E, MarksFilterAndRemovedClips) {
  std::vector<std::string> clips;
  for (int i = 0; i < 4; ++i) {
    clips.push_back(e2e::FrameCodedClip("review_notes_" + std::to_string(i) + ".mp4", 320, 180, "24", 48));
    ASSERT_FALSE(clips.back().empty());
  }
  json range_only = Linked(clips[1], "Fix", SignatureOf("Fix"));
  range_only["note_in"] = 2;
  range_only["note_out"] = 5;
  const std::string gone = (fs::path(base) / "gone_v002.mov").string();
  json doc = {{"playlist",
               {Linked(clips[0], "Fix", SignatureOf("Fix")), range_only, {{"path", clips[2]}, {"is_video", true}},
                {{"path", clips[3]}, {"is_video", true}, {"notes", "Sky"}}}},
              {"clip_annotations",
               {{{"path", gone},
                 {"notes", "Kept note"},
                 {"annotations",
                  {{"12", {{"strokes", json::parse(R"([{"color":[1,0,0,1],"points":[{"x":0.1,"y":0.1},{"x":0.2,"y":0.2}],
                       "size":4.0,"track":"A","type":0}])")}}}}}}}}};
  auto p = Open("marks", doc);
  ASSERT_TRUE(p);
  json st = ShowTab(*p, 4);
  json n = st["review_notes_ui"];
  // Published as it stands; the range alone changed; no note; not linked.
  EXPECT_EQ(n["marks"], json::array({"published", "to publish", "", "not linked to a tracker shot"})) << n.dump();
  // "Only annotated shots" hides row 3, keeps the row in play and is kept.
  ASSERT_EQ(st["playback"].value("currentPlaylistIdx", -1), 0);
  Click(*p, n["only"]);
  st = WaitStatus(*p, [](const json& s) {
    return s["review_notes_ui"]["only_annotated"] == true && s["review_notes_ui"]["rows"].size() == 3;
  });
  EXPECT_EQ(st["review_notes_ui"]["rows"], json::array({0, 1, 3}));
  json cfg;
  WaitStatus(*p, [&](const json&) {
    cfg = json::parse(e2e::Slurp(e2e::ConfigOf(base + "/marks/player")), nullptr, false);
    return cfg.is_object() && cfg.value("notes_only_annotated", false);
  }, 10);
  const std::string config = cfg.dump();
  ASSERT_TRUE(cfg.is_object()) << config;
  EXPECT_EQ(cfg.value("notes_only_annotated", false), true);
  n = st["review_notes_ui"];
  // The removed clip: a fold with its count, its line once opened.
  ASSERT_TRUE(n["off_fold"].is_object()) << n.dump();
  EXPECT_EQ(n["off_fold"]["text"], "Notes of 1 shot not in this playlist");
  EXPECT_FALSE(n["off_fold"]["open"].get<bool>());
  EXPECT_EQ(n["off_lines"], json::array());
  st = Reveal(*p, [](const json& s) { return s["review_notes_ui"]["off_fold"]["rect"]; });
  Click(*p, st["review_notes_ui"]["off_fold"]["rect"]);
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["off_lines"].size() == 1; });
  n = st["review_notes_ui"];
  ASSERT_EQ(n["off_lines"].size(), 1u) << n["off_fold"].dump() << n["rows"].dump() << n["cards"].back()["card"].dump();
  EXPECT_EQ(n["off_lines"][0], "Not in the playlist: gone_v002.mov \xC2\xB7 drawing at 1013");
  ASSERT_EQ(n["off_links"].size(), 1u);
  ASSERT_EQ(n["off_links"][0].size(), 1u);
  EXPECT_TRUE(Drawn(n["off_deletes"][0]));

  // The delete button of the removed clip asks before anything goes.
  st = Reveal(*p, [](const json& s) { return s["review_notes_ui"]["off_deletes"][0]; });
  Click(*p, st["review_notes_ui"]["off_deletes"][0]);
  st = WaitStatus(*p, [](const json& s) { return s["media_notes"]["delete_dialog"].value("open", false); });
  EXPECT_TRUE(st["media_notes"]["delete_dialog"].value("open", false));
  EXPECT_EQ(st["media_notes"]["kept"].size(), 1u);
}

}  // namespace

namespace {

TEST_F(NotesE2E, AMissingClipKeepsItsCardAndEverythingOfItsRow) {
  const std::string clip = e2e::FrameCodedClip("review_notes_0.mp4", 320, 180, "24", 48);
  ASSERT_FALSE(clip.empty());
  const std::string missing = (fs::path(base) / "missing" / "lost_v004.mov").string();
  json lost = Linked(missing, "Keep me", SignatureOf("Keep me"));
  lost["status"] = 5;
  json doc = {{"playlist", {{{"path", clip}, {"is_video", true}}, lost}}};
  std::string vpl;
  const std::string bin = e2e::FreshDir(base + "/missing-bin");
  e2e::FakeZenity(bin);
  const std::string page = bin + "/notes.html";
  std::ofstream(bin + "/answer.txt") << page << "\n";
  auto p = Open("missing", doc, &vpl, nullptr, bin);
  ASSERT_TRUE(p);
  json st = ShowTab(*p, 2);
  json n = st["review_notes_ui"];
  EXPECT_EQ(n["rows"], json::array({0, 1}));
  EXPECT_TRUE(Drawn(n["cards"][1]["card"]));
  EXPECT_TRUE(Drawn(n["cards"][1]["pill"]));
  EXPECT_EQ(n["marks"][1], "published");
  EXPECT_EQ(st["media_notes"]["rows"][1].value("note", ""), "Keep me");

  // "Export as HTML" asks for a file and writes the page there, the missing
  // clip's note in it.
  Click(*p, n["export"]);
  const json exported = p->WaitEvent([](const json& e) { return e.value("event", "") == "notes-file-exported"; }, 60);
  ASSERT_TRUE(exported.is_object()) << p->Log();
  EXPECT_EQ(exported.value("path", ""), page);
  EXPECT_EQ(exported.value("format", ""), "html");
  EXPECT_TRUE(exported.value("ok", false)) << exported.dump();
  EXPECT_NE(e2e::Slurp(page).find("<div class=\"note\">Keep me</div>"), std::string::npos) << e2e::Slurp(page);
  EXPECT_NE(e2e::Slurp(bin + "/args.txt").find("--title=Export notes\n"), std::string::npos);
  // The Exported box stands over the panel: closed before the next clicks.
  st = WaitStatus(*p, [](const json& s) { return s["notes_file_export"]["buttons"].contains("Close"); });
  Click(*p, st["notes_file_export"]["buttons"]["Close"]);
  WaitStatus(*p, [](const json& s) { return !s["notes_file_export"].value("open", true); });

  // The View menu tells where its title and, once open, its "Paint Bar" item are.
  st = WaitStatus(*p, [](const json& s) { return Drawn(s["timeline_ui"]["view_menu"]["header"]); });
  EXPECT_TRUE(st["timeline_ui"]["view_menu"]["paint_bar"].is_null());
  Click(*p, st["timeline_ui"]["view_menu"]["header"]);
  st = WaitStatus(*p, [](const json& s) { return Drawn(s["timeline_ui"]["view_menu"]["paint_bar"]); });
  EXPECT_TRUE(Drawn(st["timeline_ui"]["view_menu"]["paint_bar"])) << st["timeline_ui"]["view_menu"].dump();
  EXPECT_TRUE(st["timeline_ui"]["view_menu"]["wipe_line"].is_null());
  ASSERT_TRUE(p->PressKey(XK_Escape));

  // Saved again: the row keeps its note, its tracker link and its publish record.
  const std::string out = vpl + ".saved.vpl";
  ASSERT_TRUE(Ok(p->Request({{"cmd", "save-playlist"}, {"path", out}}, 30)));
  std::ifstream in(out);
  const json saved = json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  ASSERT_EQ(saved["playlist"].size(), 2u) << saved.dump();
  const json& row = saved["playlist"][1];
  EXPECT_EQ(row.value("notes", ""), "Keep me");
  EXPECT_EQ(row["x_tracking"].value("task_id", ""), "t-1");
  EXPECT_EQ(row["x_tracking"]["published"].value("content", ""), SignatureOf("Keep me"));
  EXPECT_EQ(row["x_tracking"]["published"].value("at", ""), "2026-12-01 10:00");
}

}  // namespace

namespace {

// Text pixels in a band of the window: the spread of brightness across it.
int SpreadIn(const std::vector<unsigned char>& rgb, int w, int h, double x0, double x1, double y0, double y1) {
  int lo = 999, hi = 0;
  for (int y = std::max(0, int(y0)); y < int(y1) && y < h; ++y)
    for (int x = std::max(0, int(x0)); x < int(x1) && x < w; ++x) {
      const size_t i = (size_t(y) * w + x) * 3;
      const int v = rgb[i] + rgb[i + 1] + rgb[i + 2];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return hi - lo;
}

TEST_F(NotesE2E, ATypedNoteWrapsItsWordsAtTheFieldsWidth) {
  const std::string clip = e2e::FrameCodedClip("review_notes_0.mp4", 320, 180, "24", 48);
  ASSERT_FALSE(clip.empty());
  json doc = {{"playlist", {{{"path", clip}, {"is_video", true}}}}};
  auto p = Open("wrap", doc);
  ASSERT_TRUE(p);
  json st = ShowTab(*p, 1);
  json n = st["review_notes_ui"];
  const json field0 = n["cards"][0]["field"];
  ASSERT_TRUE(Drawn(field0)) << n.dump();
  EXPECT_EQ(n["cards"][0]["field_lines"], json::array());
  std::string note;
  for (int i = 0; note.size() < 420; ++i) note += (i ? " " : "") + std::string(i % 3 ? "grain" : "softer") + std::to_string(i);
  Click(*p, field0);
  ASSERT_TRUE(p->TypeText(note));
  Click(*p, n["cards"][0]["thumb"]);
  st = WaitStatus(*p, [&](const json& s) { return s["media_notes"]["rows"][0].value("note", "") == note; }, 60);
  ASSERT_EQ(st["media_notes"]["rows"][0].value("note", ""), note);
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["cards"][0]["field_lines"].size() > 3; });
  n = st["review_notes_ui"];
  const json lines = n["cards"][0]["field_lines"];
  ASSERT_GT(lines.size(), 3u) << lines.dump();
  // The lines put together are the note, and no word is cut between two lines.
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string l = lines[i].get<std::string>();
    ASSERT_FALSE(l.empty()) << i;
    if (i > 0) {
      EXPECT_TRUE(joined.back() == ' ' || l.front() == ' ') << "a word cut between lines " << i - 1 << " and " << i
                                                             << ": " << lines.dump();
    }
    joined += l;
  }
  EXPECT_EQ(joined, note);
  // The field grew to show every line, and the last one is drawn inside it.
  const json field = n["cards"][0]["field"];
  ASSERT_TRUE(Drawn(field));
  const double h0 = field0[3].get<double>() - field0[1].get<double>();
  const double h1 = field[3].get<double>() - field[1].get<double>();
  const double lh = (h0 - 16) / 3;  // three lines and the frame's padding above and below
  EXPECT_NEAR(h1, h0 + lh * (std::min<double>(lines.size(), 12) - 3), 2.0) << field.dump() << field0.dump();
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p->ReadWindow(w, h, rgb));
  const double fx0 = field[0].get<double>() + 10, fx1 = field[2].get<double>() - 10;
  const double last_top = field[3].get<double>() - 8 - lh;
  EXPECT_GT(SpreadIn(rgb, w, h, fx0, fx1, last_top + 1, last_top + lh - 1), 120) << "the last line's words are drawn";
  // Nothing runs past the field's right edge on the first line.
  EXPECT_LT(SpreadIn(rgb, w, h, field[2].get<double>() + 2, field[2].get<double>() + 10, field[1].get<double>() + 8,
                     field[1].get<double>() + 8 + lh),
            60);
}

}  // namespace

namespace {

json Brush(std::initializer_list<double> rgb, double x0, double y0, double x1, double y1) {
  std::vector<double> c(rgb);
  c.push_back(1.0);
  return {{"color", c},
          {"points", {{{"x", x0}, {"y", y0}}, {{"x", x1}, {"y", y1}}}},
          {"size", 40.0},
          {"track", "A"},
          {"type", 0}};
}

// The window's colour at a point of a rectangle given in 0..1 over it.
std::array<int, 3> PixelAt(e2e::Player& p, const json& rect, double u, double v) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb) || !Drawn(rect)) return {-1, -1, -1};
  const int x = int(rect[0].get<double>() + u * (rect[2].get<double>() - rect[0].get<double>()));
  const int y = int(rect[1].get<double>() + v * (rect[3].get<double>() - rect[1].get<double>()));
  if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
  const size_t i = (size_t(y) * w + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool Red(const std::array<int, 3>& c) { return c[0] > 170 && c[1] < 90 && c[2] < 90; }
bool Green(const std::array<int, 3>& c) { return c[1] > 170 && c[0] < 90 && c[2] < 90; }

std::string Tc24(int n) {
  char s[32];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d:%02d", n / 86400 % 100, n / 1440 % 60, n / 24 % 60, n % 24);
  return s;
}

TEST_F(NotesE2E, DrawnFramesShowAsTilesThatSeekEraseAndComeBackWithUndo) {
  std::vector<std::string> clips;
  for (int i = 0; i < 2; ++i) {
    clips.push_back(e2e::FrameCodedClip("review_notes_" + std::to_string(i) + ".mp4", 320, 180, "24", 48));
    ASSERT_FALSE(clips.back().empty());
  }
  // A red line across the middle of frame 5, a green one down the left of frame 12.
  json doc = {{"playlist",
               {{{"path", clips[0]},
                 {"is_video", true},
                 {"annotations",
                  {{"5", {{"strokes", {Brush({1, 0, 0}, 0.1, 0.45, 0.9, 0.45)}}}},
                   {"12", {{"strokes", {Brush({0, 1, 0}, 0.25, 0.1, 0.25, 0.6)}}}}}}},
                {{"path", clips[1]}, {"is_video", true}}}}};
  auto p = Open("tiles", doc);
  ASSERT_TRUE(p);
  json st = ShowTab(*p, 2);
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["cards"][0]["paints"].size() == 2; });
  json card = st["review_notes_ui"]["cards"][0];
  ASSERT_EQ(card["paints"].size(), 2u) << card.dump();
  EXPECT_EQ(st["review_notes_ui"]["cards"][1]["paints"].size(), 0u);
  // Each tile's label names its frame and timecode, 7 frames apart.
  ASSERT_EQ(card["paint_labels"].size(), 2u);
  int shown[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const std::string label = card["paint_labels"][i];
    ASSERT_EQ(label.rfind("frame ", 0), 0u) << label;
    shown[i] = std::stoi(label.substr(6));
    EXPECT_EQ(label, "frame " + std::to_string(shown[i]) + " \xC2\xB7 " + Tc24(shown[i])) << label;
  }
  EXPECT_EQ(shown[1] - shown[0], 7);

  // The strokes' colours where the strokes lie in the picture, and not elsewhere.
  const json t5 = card["paints"][0], t12 = card["paints"][1];
  std::array<int, 3> c{};
  WaitStatus(*p, [&](const json&) { c = PixelAt(*p, t5, 0.5, 0.45); return Red(c); }, 20);
  EXPECT_TRUE(Red(c)) << c[0] << "," << c[1] << "," << c[2];
  EXPECT_FALSE(Red(PixelAt(*p, t5, 0.5, 0.25)));
  c = PixelAt(*p, t12, 0.25, 0.35);
  EXPECT_TRUE(Green(c)) << c[0] << "," << c[1] << "," << c[2];
  EXPECT_FALSE(Green(PixelAt(*p, t12, 0.75, 0.35))) << "not mirrored";

  // A click on a tile shows that frame.
  Click(*p, t12);
  st = WaitStatus(*p, [](const json& s) {
    return s["playback"].value("currentFrame", -1) == 12 && s["annotations"]["a"]["strokes"].size() == 1;
  });
  ASSERT_EQ(st["playback"].value("currentFrame", -1), 12);
  EXPECT_EQ(st["annotations"]["a"]["strokes"][0]["color"], json::array({0.0, 1.0, 0.0, 1.0}));
  Click(*p, t5);
  st = WaitStatus(*p, [](const json& s) { return s["playback"].value("currentFrame", -1) == 5; });
  ASSERT_EQ(st["playback"].value("currentFrame", -1), 5);
  EXPECT_EQ(st["annotations"]["a"]["frame"], 5);

  // Its cross, shown while the pointer is over the tile, erases the drawing.
  p->DebugMouse({{"x", 0.5 * (t5[0].get<double>() + t5[2].get<double>())},
                 {"y", 0.5 * (t5[1].get<double>() + t5[3].get<double>())}});
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"].value("crosses_shown", 0) == 1; });
  EXPECT_EQ(st["review_notes_ui"].value("crosses_shown", 0), 1);
  Click(*p, st["review_notes_ui"]["cards"][0]["crosses"][0]);
  st = WaitStatus(*p, [](const json& s) {
    return s["annotations"]["a"]["strokes"].empty() && s["review_notes_ui"]["cards"][0]["paints"].size() == 1;
  });
  EXPECT_TRUE(st["annotations"]["a"]["strokes"].empty());
  EXPECT_EQ(st["annotations"]["a"]["undo"], 1);
  ASSERT_EQ(st["review_notes_ui"]["cards"][0]["paints"].size(), 1u);
  EXPECT_EQ(st["review_notes_ui"]["cards"][0]["paint_labels"][0], card["paint_labels"][1]);
  // Away from the tiles, no cross shows.
  p->DebugMouse({{"x", 2.0}, {"y", 2.0}});
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"].value("crosses_shown", -1) == 0; });
  EXPECT_EQ(st["review_notes_ui"].value("crosses_shown", -1), 0);

  // Undo gives the drawing back first; the next Undo has nothing of it left.
  ASSERT_TRUE(p->PressKey(XK_z, ControlMask));
  st = WaitStatus(*p, [](const json& s) {
    return s["annotations"]["a"]["strokes"].size() == 1 && s["review_notes_ui"]["cards"][0]["paints"].size() == 2;
  });
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 1u);
  EXPECT_EQ(st["annotations"]["a"]["undo"], 0);
  EXPECT_EQ(st["annotations"]["a"]["redo"], 1);
  EXPECT_EQ(st["annotations"]["a"]["strokes"][0]["color"], json::array({1.0, 0.0, 0.0, 1.0}));
  ASSERT_TRUE(p->PressKey(XK_z, ControlMask));
  const long at = st["redraw"].value("frames", 0L);
  st = WaitStatus(*p, [&](const json& s) { return s["redraw"].value("frames", 0L) >= at + 5; });
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 1u) << "a second Undo does not erase it again";
  // The red stroke is on its tile again.
  const json back = st["review_notes_ui"]["cards"][0]["paints"][0];
  WaitStatus(*p, [&](const json&) { c = PixelAt(*p, back, 0.5, 0.45); return Red(c); }, 20);
  EXPECT_TRUE(Red(c)) << c[0] << "," << c[1] << "," << c[2];
}

}  // namespace

namespace {

TEST_F(NotesE2E, TheClassicTabAsksBeforeDeletingAndNeverDeletesAnotherShotsDrawing) {
  std::vector<std::string> clips;
  for (int i = 0; i < 3; ++i) {
    clips.push_back(e2e::FrameCodedClip("review_notes_" + std::to_string(i) + ".mp4", 320, 180, "24", 48));
    ASSERT_FALSE(clips.back().empty());
  }
  json doc = {{"playlist",
               {{{"path", clips[0]},
                 {"is_video", true},
                 {"notes", "Fix"},
                 {"annotations", {{"5", {{"strokes", {Brush({1, 0, 0}, 0.1, 0.45, 0.9, 0.45)}}}}}}},
                {{"path", clips[1]},
                 {"is_video", true},
                 {"annotations", {{"5", {{"strokes", {Brush({0, 1, 0}, 0.25, 0.1, 0.25, 0.6)}}}}}}},
                {{"path", clips[2]}, {"is_video", true}, {"note_in", 2}, {"note_out", 6}, {"notes", "Sky"}}}}};
  std::string vpl;
  auto p = Open("classic", doc, &vpl, json{{"appearance", "classique"}});
  ASSERT_TRUE(p);
  json st = ShowTab(*p, 3);
  json n = st["review_notes_ui"];
  EXPECT_FALSE(n["skinned"].get<bool>()) << "the classic tab draws";
  EXPECT_EQ(n["rows"], json::array({0, 1, 2}));
  for (size_t i = 0; i < 3; ++i) {
    for (const char* k : {"card", "pill", "field", "thumb"}) EXPECT_TRUE(Drawn(n["cards"][i][k])) << i << " " << k;
  }
  ASSERT_EQ(n["ranges"].size(), 1u);
  EXPECT_EQ(n["ranges"][0]["row"], 2);
  ASSERT_EQ(n["cards"][0]["paints"].size(), 1u);
  ASSERT_EQ(n["cards"][1]["paints"].size(), 1u);
  EXPECT_EQ(n["cards"][0]["field_lines"], json::array({"Fix"}));

  // Row 1's delete box asks first; Cancel keeps the drawing.
  Click(*p, n["cards"][0]["crosses"][0]);
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["delete_dialog"].value("open", false); });
  json d = st["review_notes_ui"]["delete_dialog"];
  ASSERT_TRUE(d.value("open", false)) << d.dump();
  EXPECT_EQ(d["row"], 0);
  EXPECT_EQ(d["frame"], 5);
  EXPECT_EQ(d["path"], clips[0]);
  Click(*p, d["buttons"]["Cancel"]);
  st = WaitStatus(*p, [](const json& s) { return !s["review_notes_ui"]["delete_dialog"].value("open", true); });
  json saved = Saved(*p, vpl + ".check.vpl");
  EXPECT_EQ(saved["playlist"][0]["annotations"]["5"]["strokes"].size(), 1u);

  // Asked again, then row 1 moves below row 2 while the question is open:
  // Delete takes the drawing of the shot it was asked about, wherever it went.
  Click(*p, n["cards"][0]["crosses"][0]);
  st = WaitStatus(*p, [](const json& s) { return s["review_notes_ui"]["delete_dialog"].value("open", false); });
  d = st["review_notes_ui"]["delete_dialog"];
  const json moved = p->Request({{"cmd", "playlist-move"}, {"from", 0}, {"to", 2}});
  ASSERT_TRUE(Ok(moved)) << moved.dump();
  st = WaitStatus(*p, [&](const json& s) {
    return s["media_notes"]["rows"].size() == 3 && s["media_notes"]["rows"][1].value("path", "") == clips[0];
  });
  ASSERT_EQ(st["media_notes"]["rows"][1].value("path", ""), clips[0]) << "the rows moved";
  Click(*p, d["buttons"]["Delete"]);
  WaitStatus(*p, [&](const json&) {
    saved = Saved(*p, vpl + ".check.vpl");
    return saved.is_object() && saved["playlist"][1]["path"] == clips[0] &&
           saved["playlist"][1]["annotations"].value("5", json::object()).value("strokes", json::array()).empty();
  });
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["playlist"][0]["path"], clips[1]);
  EXPECT_EQ(saved["playlist"][0]["annotations"]["5"]["strokes"].size(), 1u) << "the other shot keeps its drawing";
  EXPECT_TRUE(saved["playlist"][1]["annotations"].value("5", json::object()).value("strokes", json::array()).empty())
      << saved["playlist"][1].dump();
  // The status popup sets Approved on row 3.
  st = Reveal(*p, [](const json& s) { return s["review_notes_ui"]["cards"][2]["pill"]; });
  Click(*p, st["review_notes_ui"]["cards"][2]["pill"]);
  st = WaitStatus(*p, [](const json& s) {
    const json& pop = s["review_notes_ui"]["status_popup"];
    return pop.is_object() && pop["row"] == 2 && pop["items"].size() == 3 && Drawn(pop["items"][1]["rect"]);
  });
  ASSERT_TRUE(st["review_notes_ui"]["status_popup"].is_object()) << st["review_notes_ui"]["status_popup"].dump()
                                                                 << st["review_notes_ui"]["cards"][2]["pill"].dump();
  Click(*p, st["review_notes_ui"]["status_popup"]["items"][1]["rect"]);
  saved = json();
  WaitStatus(*p, [&](const json&) {
    saved = Saved(*p, vpl + ".check.vpl");
    return saved.is_object() && saved["playlist"][2].value("status", 0) == 1;
  });
  EXPECT_EQ(saved["playlist"][2].value("status", 0), 1);

}

}  // namespace
