// Dictated drafts in the real player: espeak-ng speech injected through
// "dictation-inject", cut by the real VAD into the scripted engine's
// phrases, becomes drafts on the frame that was on screen when each phrase
// began (frame codes read back while playing); the strip under the notes
// card and under the essential right-hand panel's note field draws them, and
// its Validate, Edit/Save and Discard buttons, clicked where the "dictation"
// reply says they were drawn, act on the note; refusals leave note and draft
// as they were.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dictation_e2e_helpers.h"
#include "model_mirror.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using dictatione2e::Models;
using dictatione2e::Root;
using dictatione2e::WaitState;

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }
bool Drawn(const json& r) { return r.is_array() && r.size() == 4 && r[2].get<double>() > r[0].get<double>(); }

// Spoken phrases (espeak-ng, their silences trimmed), made once: "shot12" is
// a lead phrase and its remark 0.9 s apart (one draft), "pass" one phrase, "two" two phrases 2.5 s
// apart (two drafts).
struct Speech {
  fs::path dir;
  std::string Of(const std::string& name) const { return (dir / (name + ".wav")).string(); }
};

const Speech& Wavs() {
  static const Speech s = [] {
    Speech f;
    f.dir = dictation_fixtures::Dir() / "drafts";
    fs::create_directories(f.dir);
    e2e::FixtureLock lock(f.dir.string());
    if (fs::exists(f.dir / "two.wav")) return f;
    const std::string d = f.dir.string() + "/";
    const auto say = [&](const std::string& name, const std::string& text) {
      return Shell("espeak-ng -v en -s 150 -w '" + d + name + ".raw.wav' '" + text + "'") &&
             Shell("sox '" + d + name + ".raw.wav' -r 16000 '" + d + name +
                   ".s.wav' silence 1 0.02 1% reverse silence 1 0.02 1% reverse");
    };
    const bool made =
        say("a", "Shot twelve.") && say("b", "The edge flickers on the left.") && say("c", "Second pass.") &&
        say("e", "Roto is soft.") && say("f", "Grain matches now.") &&
        Shell("sox '" + d + "a.s.wav' '" + d + "a.p.wav' pad 0.5 0.9") &&
        Shell("sox '" + d + "a.p.wav' '" + d + "b.s.wav' '" + d + "shot12.wav' pad 0 1.5") &&
        Shell("sox '" + d + "c.s.wav' '" + d + "pass.wav' pad 0.5 1.5") &&
        Shell("sox '" + d + "e.s.wav' '" + d + "e.p.wav' pad 0.5 2.5") &&
        Shell("sox '" + d + "e.p.wav' '" + d + "f.s.wav' '" + d + "two.part.wav' pad 0 1.5") &&
        Shell("mv '" + d + "two.part.wav' '" + d + "two.wav'");
    EXPECT_TRUE(made);
    return f;
  }();
  return s;
}

const std::string& Clip() {
  static const std::string c = e2e::FrameCodedClip("dictation_drafts_640x360_240f.mp4", 640, 360, "24", 240);
  return c;
}

json Dictation(e2e::Player& p) { return p.Request({{"cmd", "dictation"}}, 20); }

json WaitDictation(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 60) {
  return p.RequestUntil({{"cmd", "dictation"}}, pred, seconds);
}

json WaitStatus(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

json DraftsOf(const json& d) { return d.value("drafts", json::array()); }

// Injects `wav` and waits until `segments` speech segments were cut in all,
// the transcriber is idle and `drafts` drafts wait; the last reply.
json Say(e2e::Player& p, const std::string& wav, std::uint64_t segments, std::size_t drafts) {
  const json r = p.Request({{"cmd", "dictation-inject"}, {"wav", wav}});
  EXPECT_TRUE(Ok(r)) << r.dump();
  return WaitDictation(p, [&](const json& d) {
    return d.value("segments", 0u) >= segments && !d.value("busy", true) && DraftsOf(d).size() == drafts;
  });
}

// The strip's rectangles of `row` drawn in the last frame.
json StripOf(const json& d, int row) {
  const json& ui = d.value("ui", json::object());
  const std::string key = std::to_string(row);
  return ui.contains(key) ? ui[key] : json();
}

// The rectangle `button` of draft `id` on the strip of `row`.
json ButtonOf(const json& d, int row, const std::string& id, const std::string& button) {
  const json s = StripOf(d, row);
  if (!s.is_object()) return json();
  for (const json& e : s.value("drafts", json::array()))
    if (e.value("id", "") == id && e.contains(button)) return e[button];
  return json();
}

// A button was drawn with a label: the read-back inside its rectangle is not
// one flat colour.
bool LabelledAt(e2e::Player& p, const json& r) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!Drawn(r) || !p.ReadWindow(w, h, rgb)) return false;
  int lo = 255 * 3, hi = 0;
  for (int y = int(r[1].get<double>()) + 2; y < int(r[3].get<double>()) - 2 && y < h; ++y)
    for (int x = int(r[0].get<double>()) + 2; x < int(r[2].get<double>()) - 2 && x < w; ++x) {
      const size_t i = (size_t(y) * w + x) * 3;
      const int v = rgb[i] + rgb[i + 1] + rgb[i + 2];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return hi - lo > 120;
}

// Hovers the rectangle for a few drawn frames, then clicks it.
bool Click(e2e::Player& p, const json& rect) {
  if (!Drawn(rect)) return false;
  p.DebugMouse({{"x", 0.5 * (rect[0].get<double>() + rect[2].get<double>())},
                {"y", 0.5 * (rect[1].get<double>() + rect[3].get<double>())}});
  const long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
  WaitStatus(p, [&](const json& s) { return s["redraw"].value("frames", 0L) >= at + 3; }, 10);
  return p.InjectClickRect(rect);
}


// Wheels the notes list down until the rectangle `rect_of` reads from the
// "dictation" reply lies inside the list's visible part: the tracker line
// and a long note push a card's strip below it. The last reply.
json ScrolledIntoNotesList(e2e::Player& p, const std::function<json(const json&)>& rect_of) {
  json d;
  for (int i = 0; i < 40; ++i) {
    d = p.Request({{"cmd", "dictation"}});
    const json r = rect_of(d), list = p.Request({{"cmd", "status"}})["review_notes_ui"].value("list", json());
    if (!Drawn(list) || (Drawn(r) && r[3].get<double>() <= list[3].get<double>())) return d;
    p.DebugMouse({{"x", list[0].get<double>() + 6},
                  {"y", 0.5 * (list[1].get<double>() + list[3].get<double>())},
                  {"wheel", -1.0}});
    const long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
    WaitStatus(p, [&](const json& s) { return s["redraw"].value("frames", 0L) >= at + 3; }, 10);
  }
  return d;
}

json Saved(e2e::Player& p, const std::string& path) {
  EXPECT_TRUE(Ok(p.Request({{"cmd", "save-playlist"}, {"path", path}}, 30)));
  std::ifstream in(path);
  json doc;
  in >> doc;
  return doc;
}

json Rows(const std::string& clip, int rows, const std::string& note = "") {
  json list = json::array();
  for (int i = 0; i < rows; ++i) {
    json r = {{"path", clip}, {"is_video", true}};
    if (!note.empty()) r["notes"] = note;
    list.push_back(r);
  }
  return {{"playlist", list}};
}

struct DraftsRun {
  std::unique_ptr<Models> models;
  std::unique_ptr<e2e::Player> player;
  std::string dir;
};

// A player with dictation on (English) over the scripted engine, a playlist
// of `doc`, paused, its window 1600 x 1000.
DraftsRun Start(const std::string& leaf, const std::string& script, const json& doc) {
  DraftsRun r;
  r.models = std::make_unique<Models>(leaf, script);
  r.models->KeepDictationOn("en");
  r.dir = Root(leaf + "-run");
  r.player = std::make_unique<e2e::Player>(r.dir, r.models->home, r.models->env, std::vector<std::string>{}, true);
  // The player's root is made fresh when it starts.
  const std::string vpl = r.models->home + "/review.vpl";
  std::ofstream(vpl) << doc.dump(2);
  e2e::Player& p = *r.player;
  if (!p.Connect(30)) return r;
  const json loaded = p.Request({{"cmd", "load-playlist"}, {"path", vpl}}, 30);
  EXPECT_TRUE(Ok(loaded)) << loaded.dump();
  p.Request({{"cmd", "pause"}});
  EXPECT_TRUE(p.MoveResize(0, 0, 1600, 1000));
  EXPECT_EQ(dictatione2e::Dictation(WaitState(p, "ready")).value("state", ""), "ready") << p.Log();
  return r;
}

}  // namespace

TEST(DictationDraftsE2E, APausedPhraseBecomesOneDraftThatValidatesEditsAndDiscards) {
  const Speech& speech = Wavs();
  DraftsRun run = Start("drafts-paused", "Shot twelve.\nThe edge flickers on the left.\nSecond pass.\nSecond pass.\n",
                  Rows(Clip(), 1));
  ASSERT_TRUE(run.player);
  e2e::Player& p = *run.player;
  ASSERT_TRUE(Ok(p.Request({{"cmd", "seek"}, {"frame", 30}})));
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 30, 20));
  ASSERT_TRUE(e2e::ClickPanelTab(p, "Review Notes"));
  const int first = p.Request({{"cmd", "status"}})["playback"].value("firstFrameNumber", -1);

  // The lead phrase and its remark make one draft on frame 30.
  json d = Say(p, speech.Of("shot12"), 2, 1);
  ASSERT_EQ(DraftsOf(d).size(), 1u) << d.dump();
  const json draft = DraftsOf(d)[0];
  EXPECT_EQ(draft["text"], "Shot twelve, The edge flickers on the left.");
  EXPECT_EQ(draft["media_frame"], 30);
  EXPECT_EQ(draft["shown_frame"], 30 + first);
  EXPECT_EQ(draft["row"], 0);
  EXPECT_EQ(draft["language"], "en");
  EXPECT_EQ(draft["state"], "proposed");
  const std::string id = draft["id"];
  EXPECT_EQ(id.rfind("d", 0), 0u);

  // Drawn on the card's strip, with the Dictate button of the current row.
  d = WaitDictation(p, [&](const json& r) { return Drawn(ButtonOf(r, 0, id, "validate")); }, 20);
  ASSERT_TRUE(Drawn(ButtonOf(d, 0, id, "validate"))) << d["ui"].dump();
  EXPECT_TRUE(Drawn(StripOf(d, 0)["dictate"]));
  EXPECT_TRUE(LabelledAt(p, ButtonOf(d, 0, id, "validate")));
  EXPECT_TRUE(LabelledAt(p, ButtonOf(d, 0, id, "discard")));
  const json card = p.Request({{"cmd", "status"}})["review_notes_ui"]["cards"][0]["field"];
  ASSERT_TRUE(Drawn(card));
  EXPECT_GE(ButtonOf(d, 0, id, "validate")[1].get<double>(), card[3].get<double>()) << "under the note field";

  // Validate: into the empty note with the range 30 to 30; the review changed.
  ASSERT_TRUE(Click(p, ButtonOf(d, 0, id, "validate")));
  d = WaitDictation(p, [](const json& r) { return DraftsOf(r).empty(); }, 20);
  ASSERT_TRUE(DraftsOf(d).empty()) << d.dump();
  EXPECT_TRUE(p.Request({{"cmd", "status"}})["unsaved_review"].value("dirty", false));
  json doc = Saved(p, run.models->home + "/after_validate.vpl");
  EXPECT_EQ(doc["playlist"][0].value("notes", ""), "Shot twelve, The edge flickers on the left.");
  EXPECT_EQ(doc["playlist"][0].value("note_in", -1), 30);
  EXPECT_EQ(doc["playlist"][0].value("note_out", -1), 30);

  // Edit: Save changes the draft in place, same id and frame.
  d = Say(p, speech.Of("pass"), 3, 1);
  ASSERT_EQ(DraftsOf(d).size(), 1u) << d.dump();
  const std::string id2 = DraftsOf(d)[0]["id"];
  d = WaitDictation(p, [&](const json& r) { return Drawn(ButtonOf(r, 0, id2, "edit")); }, 20);
  ASSERT_TRUE(Click(p, ButtonOf(d, 0, id2, "edit")));
  // In the edit box, Validate is gone and the Save button takes Edit's key.
  d = WaitDictation(p, [&](const json& r) {
    return Drawn(ButtonOf(r, 0, id2, "edit")) && !ButtonOf(r, 0, id2, "validate").is_array();
  }, 20);
  ASSERT_FALSE(ButtonOf(d, 0, id2, "validate").is_array()) << d["ui"].dump();
  d = ScrolledIntoNotesList(p, [&](const json& r) { return ButtonOf(r, 0, id2, "edit"); });
  ASSERT_TRUE(p.PressKey(XK_End));
  ASSERT_TRUE(p.TypeText(" Keep the grain"));
  ASSERT_TRUE(Click(p, ButtonOf(d, 0, id2, "edit")));
  d = WaitDictation(p, [&](const json& r) {
    return !DraftsOf(r).empty() && DraftsOf(r)[0].value("text", "") != "Second pass.";
  }, 20);
  ASSERT_EQ(DraftsOf(d).size(), 1u);
  EXPECT_EQ(DraftsOf(d)[0]["text"], "Second pass. Keep the grain");
  EXPECT_EQ(DraftsOf(d)[0]["id"], id2);
  EXPECT_EQ(DraftsOf(d)[0]["media_frame"], 30);

  // The older text no longer names it.
  const json stale = p.Request(
      {{"cmd", "dictation"}, {"draft", {{"action", "validate"}, {"id", id2}, {"text", "Second pass."}}}});
  EXPECT_EQ(stale.value("reason", ""), "no such draft (give its id and its text as listed)") << stale.dump();

  // Discard removes it; the note stays as validated.
  d = WaitDictation(p, [&](const json& r) { return Drawn(ButtonOf(r, 0, id2, "discard")); }, 20);
  ASSERT_TRUE(Click(p, ButtonOf(d, 0, id2, "discard")));
  d = WaitDictation(p, [](const json& r) { return DraftsOf(r).empty(); }, 20);
  EXPECT_TRUE(DraftsOf(d).empty()) << d.dump();
  doc = Saved(p, run.models->home + "/after_discard.vpl");
  EXPECT_EQ(doc["playlist"][0].value("notes", ""), "Shot twelve, The edge flickers on the left.");

  // At the essential level the right-hand panel's note field carries the strip.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}})));
  d = Say(p, speech.Of("pass"), 4, 1);
  ASSERT_EQ(DraftsOf(d).size(), 1u) << d.dump();
  const std::string id3 = DraftsOf(d)[0]["id"];
  d = WaitDictation(p, [&](const json& r) { return Drawn(ButtonOf(r, 0, id3, "validate")); }, 20);
  const json st = WaitStatus(p, [](const json& s) {
    return s["ui_level_ui"]["essential"]["inspector"].is_object() &&
           Drawn(s["ui_level_ui"]["essential"]["inspector"]["notes"]);
  });
  const json notes = st["ui_level_ui"]["essential"]["inspector"]["notes"];
  ASSERT_TRUE(Drawn(notes)) << st["ui_level_ui"].dump().substr(0, 400);
  const json v = ButtonOf(d, 0, id3, "validate");
  ASSERT_TRUE(Drawn(v)) << d["ui"].dump();
  EXPECT_GE(v[1].get<double>(), notes[3].get<double>());
  EXPECT_LE(v[0].get<double>(), notes[2].get<double>());
  EXPECT_GE(v[0].get<double>(), notes[0].get<double>() - 1);
  EXPECT_TRUE(LabelledAt(p, v));
  // Validated below the note already there, on its own line.
  ASSERT_TRUE(Click(p, v));
  d = WaitDictation(p, [](const json& r) { return DraftsOf(r).empty(); }, 20);
  doc = Saved(p, run.models->home + "/essential.vpl");
  EXPECT_EQ(doc["playlist"][0].value("notes", ""), "Shot twelve, The edge flickers on the left.\nSecond pass.");
  EXPECT_EQ(doc["playlist"][0].value("note_in", -1), 30);

  EXPECT_TRUE(Ok(p.Request({{"cmd", "quit"}})));
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

TEST(DictationDraftsE2E, WhilePlayingEachDraftTakesTheFrameOnScreenWhenItsPhraseBegan) {
  const Speech& speech = Wavs();
  // The same clip on two rows; the second is on screen.
  DraftsRun run = Start("drafts-playing", "Roto is soft.\nGrain matches now.\n", Rows(Clip(), 2));
  ASSERT_TRUE(run.player);
  e2e::Player& p = *run.player;
  ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-play"}, {"index", 1}})));
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(Ok(p.Request({{"cmd", "seek"}, {"frame", 0}})));
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 20));
  ASSERT_EQ(p.Request({{"cmd", "status"}})["playback"].value("currentPlaylistIdx", -1), 1);

  // What the window showed when: each read-back with the Unix milliseconds
  // before and after it, so a slow read on a busy machine only widens it.
  struct Seen {
    std::int64_t from, to;
    int code;
  };
  std::vector<Seen> shown;
  const auto unix_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  ASSERT_TRUE(Ok(p.Request({{"cmd", "play"}})));
  json d;
  for (int n = 0; n < 4000; ++n) {
    // A few looks at the playing clip first, then the speech.
    if (n == 5) ASSERT_TRUE(Ok(p.Request({{"cmd", "dictation-inject"}, {"wav", speech.Of("two")}})));
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const std::int64_t from = unix_ms();
    if (p.ReadViewer(w, h, rgb)) {
      const int code = e2e::FrameCodeOnScreen(rgb, w, h);
      if (code >= 0) shown.push_back({from, unix_ms(), code});
    }
    if (n < 5) continue;
    d = Dictation(p);
    if (DraftsOf(d).size() >= 2 && !d.value("busy", true)) break;
  }
  p.Request({{"cmd", "pause"}});
  const json drafts = DraftsOf(d);
  ASSERT_EQ(drafts.size(), 2u) << d.dump();
  int last = -1;
  for (const json& dr : drafts) {
    SCOPED_TRACE(dr.dump());
    EXPECT_EQ(dr["row"], 1) << "placed on the row on screen";
    const std::int64_t began = dr["start_unix_ms"];
    // Frames read wholly before the phrase began are not later than its
    // frame; frames read wholly after are not earlier.
    int before = -1, after = 1 << 30;
    for (const Seen& s : shown) {
      if (s.to < began) before = std::max(before, s.code);
      if (s.from > began) after = std::min(after, s.code);
    }
    ASSERT_GE(before, 0) << "no read-back before the phrase began";
    ASSERT_LT(after, 1 << 30) << "no read-back after the phrase began";
    const int frame = dr["media_frame"];
    EXPECT_GE(frame, before - 1) << "read before " << began << ": " << before;
    EXPECT_LE(frame, after + 1) << "read after " << began << ": " << after;
    EXPECT_GT(frame, last);
    EXPECT_GT(after, before) << "the clip was playing";
    last = frame;
  }

  // Validated, each goes into the row it was placed on, not the first row of
  // the same clip.
  for (const json& dr : drafts) {
    const json r = p.Request({{"cmd", "dictation"},
                              {"draft", {{"action", "validate"}, {"id", dr["id"]}, {"text", dr["text"]}}}});
    EXPECT_TRUE(Ok(r)) << r.dump();
  }
  const json doc = Saved(p, run.models->home + "/two_rows.vpl");
  EXPECT_EQ(doc["playlist"][0].value("notes", "x"), "");
  EXPECT_EQ(doc["playlist"][1].value("notes", ""), "Roto is soft.\nGrain matches now.");
  EXPECT_EQ(doc["playlist"][1].value("note_in", -1), drafts[0]["media_frame"].get<int>());

  EXPECT_TRUE(Ok(p.Request({{"cmd", "quit"}})));
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

TEST(DictationDraftsE2E, LongBracketedAndTooLongPhrasesAreCutDroppedOrRefused) {
  const Speech& speech = Wavs();
  std::string long_line(7999, 'a');
  for (int i = 0; i < 600; ++i) long_line += "\xC3\xA9";  // the 8,000-byte cut falls inside a letter
  const std::string tail(400, 'z');
  const std::string note(16000, 'n');
  DraftsRun run = Start("drafts-bad", long_line + "\n[BLANK_AUDIO]\n" + tail + "\n", Rows(Clip(), 1, note));
  ASSERT_TRUE(run.player);
  e2e::Player& p = *run.player;

  json d = Say(p, speech.Of("pass"), 1, 1);
  ASSERT_EQ(DraftsOf(d).size(), 1u) << d.dump().substr(0, 400);
  const std::string cut = DraftsOf(d)[0]["text"];
  EXPECT_EQ(cut, std::string(7999, 'a'));
  const std::string id = DraftsOf(d)[0]["id"];
  EXPECT_TRUE(Ok(p.Request({{"cmd", "dictation"}, {"draft", {{"action", "discard"}, {"id", id}, {"text", cut}}}})));

  // A transcript of brackets alone makes no draft.
  d = Say(p, speech.Of("pass"), 2, 0);
  d = WaitDictation(p, [](const json& r) { return r.value("refused", 0u) >= 1; }, 20);
  EXPECT_TRUE(DraftsOf(d).empty()) << d.dump().substr(0, 400);
  EXPECT_EQ(d.value("refused", 0u), 1u);

  // 16,000 bytes of note and 400 of draft are too long together: nothing moves.
  d = Say(p, speech.Of("pass"), 3, 1);
  ASSERT_EQ(DraftsOf(d).size(), 1u);
  const json r = p.Request({{"cmd", "dictation"},
                            {"draft", {{"action", "validate"}, {"id", DraftsOf(d)[0]["id"]}, {"text", tail}}}});
  EXPECT_EQ(r.value("reason", ""), "the note would be too long with this draft") << r.dump().substr(0, 300);
  d = Dictation(p);
  ASSERT_EQ(DraftsOf(d).size(), 1u);
  EXPECT_EQ(DraftsOf(d)[0]["text"], tail);
  const json doc = Saved(p, run.models->home + "/too_long.vpl");
  EXPECT_EQ(doc["playlist"][0].value("notes", ""), note);
  EXPECT_FALSE(doc["playlist"][0].contains("note_in"));

  // Closing the window with the draft waiting holds the close and asks.
  ASSERT_TRUE(p.AskWindowToClose());
  const json st = WaitStatus(p, [](const json& s) {
    return s["ui_level_ui"]["finish_review"]["close_question"].value("open", false);
  });
  const json q = st["ui_level_ui"]["finish_review"]["close_question"];
  EXPECT_TRUE(q.value("open", false)) << st["ui_level_ui"]["finish_review"].dump();
  EXPECT_EQ(q.value("drafts", 0), 1);
  EXPECT_FALSE(q["buttons"].empty());
  EXPECT_TRUE(p.Running());
  EXPECT_NE(p.Log().find("the close waits for the answer to"), std::string::npos);

  EXPECT_TRUE(Ok(p.Request({{"cmd", "quit"}})));
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

TEST(DictationDraftsE2E, TheStripAsksForTheMissingModelsDownloadsThemAndDictateFindsNoMicrophone) {
  // The models are served by a fake mirror, slowly enough to be caught.
  model_mirror::Mirror mirror;
  Models m("drafts-models");
  const std::string rev(40, 'a');
  const std::string speech_path = model_mirror::Mirror::PathOf("test/models", rev, m.speech_file);
  mirror.Put(speech_path, dictatione2e::Slurp(m.models / m.speech_file));
  mirror.Put(model_mirror::Mirror::PathOf("test/models", rev, m.vad_file), dictatione2e::Slurp(m.models / m.vad_file));
  fs::remove(m.models / m.speech_file);
  fs::remove(m.models / m.vad_file);
  model_mirror::Rule slow;
  slow.chunk_delay_ms = 150;
  mirror.SetRule(speech_path, slow);

  const std::string dir = Root("drafts-models-run");
  e2e::Player p(dir, m.home, m.env, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  const std::string vpl = m.home + "/review.vpl";
  std::ofstream(vpl) << Rows(Clip(), 1).dump();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "load-playlist"}, {"path", vpl}}, 30)));
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(p.MoveResize(0, 0, 1600, 1000));
  ASSERT_TRUE(e2e::ClickPanelTab(p, "Review Notes"));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "dictation"}, {"enabled", true}, {"language", "en"}, {"model_mirror", mirror.Origin()}})));

  // The question with the models' size, and its Download button.
  json d = WaitDictation(p, [](const json& r) {
    return r.value("state", "") == "failed" && Drawn(StripOf(r, 0)["download"]);
  });
  ASSERT_TRUE(Drawn(StripOf(d, 0)["download"])) << d.dump().substr(0, 600);
  const std::string question = d["models"].value("question", "");
  EXPECT_NE(question.find(" MB) from 127.0.0.1:" + std::to_string(mirror.port())), std::string::npos) << question;
  EXPECT_FALSE(StripOf(d, 0).contains("dictate"));
  EXPECT_FALSE(StripOf(d, 0).contains("delete_partial"));
  EXPECT_TRUE(LabelledAt(p, StripOf(d, 0)["download"]));

  // Download: the progress with its Cancel button.
  ASSERT_TRUE(Click(p, StripOf(d, 0)["download"]));
  d = WaitDictation(p, [](const json& r) {
    return r["fetch"].value("state", "") == "running" && r["fetch"].value("received", 0u) > 0 &&
           Drawn(StripOf(r, 0)["cancel"]);
  }, 30);
  ASSERT_TRUE(Drawn(StripOf(d, 0)["cancel"])) << d.dump().substr(0, 600);
  EXPECT_FALSE(StripOf(d, 0).contains("download"));
  // Cancel keeps what arrived: the question now offers to delete it.
  ASSERT_TRUE(Click(p, StripOf(d, 0)["cancel"]));
  d = WaitDictation(p, [](const json& r) {
    return r["fetch"].value("state", "") == "cancelled" && Drawn(StripOf(r, 0)["delete_partial"]);
  }, 30);
  ASSERT_TRUE(Drawn(StripOf(d, 0)["delete_partial"])) << d.dump().substr(0, 600);
  ASSERT_TRUE(Click(p, StripOf(d, 0)["delete_partial"]));
  d = WaitDictation(p, [](const json& r) { return !StripOf(r, 0).contains("delete_partial"); }, 20);
  EXPECT_FALSE(fs::exists(m.models / (m.speech_file + ".part")));

  // Downloaded in full, the service starts again and Dictate is offered;
  // this machine has no microphone, which the log says.
  mirror.SetRule(speech_path, model_mirror::Rule{});
  ASSERT_TRUE(Click(p, StripOf(d, 0)["download"]));
  d = WaitDictation(p, [](const json& r) {
    return r.value("state", "") == "ready" && Drawn(StripOf(r, 0)["dictate"]);
  }, 60);
  ASSERT_TRUE(Drawn(StripOf(d, 0)["dictate"])) << d.dump().substr(0, 600);
  ASSERT_TRUE(Click(p, StripOf(d, 0)["dictate"]));
  EXPECT_TRUE(dictatione2e::WaitFor([&] {
    return p.Log().find("[Dictation] no microphone could be opened") != std::string::npos;
  }, 20)) << p.Log();
  EXPECT_FALSE(Dictation(p).value("listening", true));

  EXPECT_TRUE(Ok(p.Request({{"cmd", "quit"}})));
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

namespace {

json CloseQuestionOf(const json& s) {
  if (!s.is_object() || !s.contains("ui_level_ui")) return nullptr;
  const json& ui = s.at("ui_level_ui");
  if (!ui.is_object() || !ui.contains("finish_review") || !ui.at("finish_review").is_object()) return nullptr;
  return ui.at("finish_review").value("close_question", json());
}

// The open question's buttons once every one is drawn; null before.
json QuestionButtons(const json& s) {
  const json q = CloseQuestionOf(s);
  if (!q.is_object() || !q.value("open", false) || !q["buttons"].is_object() || q["buttons"].empty()) return nullptr;
  for (const auto& [name, rect] : q["buttons"].items())
    if (!Drawn(rect)) return nullptr;
  return q["buttons"];
}

TEST(DictationDraftsE2E, ADraftNotValidatedAsksAtCloseWithoutOfferingToPublish) {
  const Speech& speech = Wavs();
  DraftsRun run = Start("drafts-close", "Second pass.\n", Rows(Clip(), 1));
  ASSERT_TRUE(run.player);
  e2e::Player& p = *run.player;
  Say(p, speech.Of("pass"), 1, 1);
  // Closing the window asks; only drafts wait, so there is nothing to publish.
  ASSERT_TRUE(p.AskWindowToClose());
  json st = WaitStatus(p, [](const json& s) {
    const json q = CloseQuestionOf(s);
    return q.is_object() && q.value("open", false) && q["buttons"].contains("Cancel") && Drawn(q["buttons"]["Cancel"]);
  });
  // The modal sizes itself over a few frames: read and click its buttons
  // once they hold still.
  st = p.StatusSettled([](const json& s) { return QuestionButtons(s); }, 30);
  json q = CloseQuestionOf(st);
  ASSERT_TRUE(q.is_object() && q.value("open", false)) << q.dump();
  EXPECT_EQ(q.value("drafts", 0), 1);
  EXPECT_EQ(q.value("asking", -1), 0);
  EXPECT_FALSE(q["buttons"].contains("Publish and Close"));
  EXPECT_TRUE(LabelledAt(p, q["buttons"]["Close Without Publishing"]));
  // Cancel keeps the player; the next close asks again.
  ASSERT_TRUE(Click(p, q["buttons"]["Cancel"]));
  st = WaitStatus(p, [](const json& s) { return !CloseQuestionOf(s).value("open", true); });
  EXPECT_FALSE(CloseQuestionOf(st).value("open", true));
  ASSERT_TRUE(p.AskWindowToClose());
  st = WaitStatus(p, [](const json& s) {
    const json c = CloseQuestionOf(s);
    // The modal's first frame measures it unseen: wait for a drawn button.
    return c.is_object() && c.value("open", false) && c["buttons"].contains("Close Without Publishing") &&
           Drawn(c["buttons"]["Close Without Publishing"]);
  });
  st = p.StatusSettled([](const json& s) { return QuestionButtons(s); }, 30);
  q = CloseQuestionOf(st);
  ASSERT_TRUE(Drawn(q["buttons"]["Close Without Publishing"])) << q.dump();
  // The player may be gone before the click's own reply comes back.
  Click(p, q["buttons"]["Close Without Publishing"]);
  EXPECT_EQ(p.WaitExit(60), 0) << p.Log();
  EXPECT_NE(p.Log().find("closing without publishing"), std::string::npos);
}

}  // namespace
