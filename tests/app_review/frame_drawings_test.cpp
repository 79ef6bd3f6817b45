// Where each track's drawings live and under which frame, the local author,
// what a new stroke carries, and who may draw in each session state.
#include <gtest/gtest.h>

#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_state.h"
#include "fake_session_seat.h"
#include "playlist/playlist_manager.h"

namespace {

PlaylistItem Row(const std::string& path) {
  PlaylistItem r;
  r.path = path;
  r.is_video = true;
  return r;
}

// The code under test reads process-wide state, so the playlist, the current row, track B's home
// and its shown frame are reset before each test and again after it, leaving nothing for the next
// one.
struct Playlist : ::testing::Test {
  void SetUp() override {
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_track_b_annotation_home = TrackBAnnotationHome();
    g_shown_frame_b = -1;
  }
  void TearDown() override { SetUp(); }
};

// Track A's key is the playhead itself. Track B uses the frame it shows, if there is one, else the
// playhead plus the shift, held between 0 and its last frame: 500 + 10 with 200 frames gives 199,
// and 5 - 10 gives 0. A clip without frames gives 0 too, not -1.
TEST(AnnotationFrame, TrackBKeyFollowsTheShownFrameElseTheShift) {
  const struct {
    const char* what;
    int track, playhead;
    TrackBFrameFacts b;
    int expected;
  } cases[] = {
      {"A is the playhead", 0, 500, {true, 42, 200, 10}, 500},
      {"B shifted past its end", 1, 500, {false, 0, 200, 10}, 199},
      {"a shown B frame wins", 1, 500, {true, 42, 200, 10}, 42},
      {"B without frames", 1, 500, {false, 0, 0, 10}, 0},
      {"B shifted before its start", 1, 5, {false, 0, 200, -10}, 0},
      {"B inside", 1, 20, {false, 0, 200, 10}, 30},
      {"aligned", 1, 20, {false, 0, 200, 0}, 20},
  };
  for (const auto& c : cases) EXPECT_EQ(AnnotationFrameFor(c.track, c.playhead, c.b), c.expected) << c.what;
}

// Compares the addresses of the maps, not their contents, since two different empty maps would
// look equal. What counts is that a stroke lands in the right map.
TEST_F(Playlist, EachTrackFindsItsMap) {
  g_playlist.push_back(Row("/m/a_v001.mov"));
  g_playlist.push_back(Row("/m/b_v002.mov"));
  g_playlist.push_back(Row("/m/c.mov"));
  // No current row: the standing map of A, kept for the process.
  FrameAnnotationMap& standing = GetAnnotations(0);
  standing[1].strokes.push_back(AnnotationStroke());
  EXPECT_EQ(&GetAnnotations(0), &standing);
  EXPECT_EQ(AnnotationRowOfTrack(0), -1);
  EXPECT_NE(&GetAnnotations(1), &standing) << "B has a standing map of its own";
  EXPECT_EQ(AnnotationRowOfTrack(1), -1);

  g_current_playlist_idx = 2;
  EXPECT_EQ(&GetAnnotations(0), &g_playlist[2].annotations);
  EXPECT_EQ(AnnotationRowOfTrack(0), 2);
  EXPECT_EQ(AnnotationFrameOf(0, 17), 17);

  // B shows the clip of row 2, the current row: one set of drawings.
  g_track_b_annotation_home = {"/m/c.mov", "/m/c.mov", 2, "/m/c.mov", 3, ""};
  // Both tracks must return the same object here, so that a stroke drawn on one is there on the
  // other without copying.
  EXPECT_EQ(&GetAnnotations(1), &GetAnnotations(0));
  EXPECT_EQ(AnnotationRowOfTrack(1), 2);

  // The row no longer holds the path it was found with: the kept clip map.
  g_playlist[2].path = "/m/other.mov";
  // The home still names row 2, but that row now holds another path. Trusting the index alone
  // would put track B's strokes on the wrong clip.
  FrameAnnotationMap& kept = GetAnnotations(1);
  EXPECT_EQ(AnnotationRowOfTrack(1), -1);
  EXPECT_EQ(&kept, &g_playlist.ClipAnnotationsFor("/m/c.mov", "/m/c.mov"));
  // This reference is used after another lookup of the same clip, so a lookup must not move the
  // map it returns.
  kept[4].strokes.push_back(AnnotationStroke());
  EXPECT_EQ(GetAnnotations(1).at(4).strokes.size(), 1u) << "drawn on a clip in no row, back when it comes back";

  g_track_b_annotation_home = TrackBAnnotationHome();
  EXPECT_EQ(AnnotationRowOfTrack(1), -1);
  // Frame 4 belongs to the clip's map. Once B has no home it must not show up in B's standing map.
  EXPECT_TRUE(GetAnnotations(1).empty() || GetAnnotations(1).count(4) == 0);

  g_current_playlist_idx = 7;
  EXPECT_EQ(&GetAnnotations(0), &standing) << "an index past the rows";
  // Frame 1 went to the standing map and frame 4 to the clip's map, so row 2 must have gained no
  // entry.
  EXPECT_EQ(g_playlist[2].annotations.size(), 0u);
}

// Track A's tag comes from the current row, and is empty when there is none; track B's comes from
// its annotation home.
TEST_F(Playlist, TrackVersionTags) {
  PlaylistItem r = Row("/m/a_v003.mov");
  r.version_tag = "v003";
  g_playlist.push_back(r);
  EXPECT_EQ(TrackVersionTag(0), "");
  g_current_playlist_idx = 0;
  EXPECT_EQ(TrackVersionTag(0), "v003");
  g_track_b_annotation_home.version_name = "v007";
  EXPECT_EQ(TrackVersionTag(1), "v007");
}

// A name equal to the login name counts as no name. Others lose their bidi marks and are cut to at
// most 128 bytes without splitting a character: 43 characters of three bytes make 129, so 42
// remain, 126 bytes.
TEST(LocalAuthor, TheProfileNameCleaned) {
  FakeSessionSeat seat;
  const std::string three = "\xE2\x82\xAC";
  std::string forty_three;
  for (int i = 0; i < 43; ++i) forty_three += three;
  const struct {
    const char* what;
    std::string name;
    std::string expected;
  } cases[] = {
      {"the login name", SystemLoginName(), ""},
      {"only spaces", "   ", ""},
      {"bidi marks dropped", "\xE2\x80\x8FRi\xE2\x80\xAEta\xE2\x81\xA6", "Rita"},
      {"200 letters", std::string(200, 'r'), std::string(128, 'r')},
      {"43 three-byte characters", forty_three, forty_three.substr(0, 42 * 3)},
      {"a plain name", "Rita Moreno", "Rita Moreno"},
  };
  for (const auto& c : cases) {
    seat.name = c.name;
    EXPECT_EQ(LocalPaintAuthor().name, c.expected) << c.what;
    EXPECT_EQ(SignedPaintStroke().author.name, c.expected) << c.what;
  }
  // With an empty login name the first row above would pass without testing anything.
  ASSERT_FALSE(SystemLoginName().empty()) << "the test runs under some account";
  seat.name = "Rita";
  EXPECT_EQ(LocalPaintAuthor().rgb, -1) << "no colour outside a session";
  seat.colour = std::array<float, 3>{1.0f, 0.5f, -0.2f};
  // Each channel is clamped to 0..1 and scaled to a byte: 1.0 gives ff, 0.5 gives 127.5, rounded
  // up to 80, and -0.2 gives 00.
  EXPECT_EQ(LocalPaintAuthor().rgb, 0xff8000);
  const AnnotationStroke s = SignedPaintStroke();
  EXPECT_EQ(s.size, 5.0f);
  EXPECT_EQ(s.font_idx, 1);
  EXPECT_EQ(s.hold, 1);
  EXPECT_TRUE(s.points.empty());
}

TEST_F(Playlist, NewStrokeCarriesTheToolAndTheSeat) {
  FakeSessionSeat seat;
  seat.name = "Rita";
  g_playlist.push_back(Row("/m/a.mov"));
  g_current_playlist_idx = 0;
  InstallActivePaintTool([] { return 3; });
  g_paint_color[0] = 0.25f;
  g_paint_color[1] = 0.5f;
  g_paint_color[2] = 0.75f;
  g_paint_opacity = 0.4f;
  g_paint_size = 12.0f;
  g_paint_feather = 0.3f;
  g_shape_type = 1;
  g_paint_font_idx = 3;
  g_paint_is_bold = true;
  g_paint_alignment = 2;
  // The hold is kept within 1..999, whatever the global contains: 0 and -4 become 1, and 5000
  // becomes 999.
  const struct {
    int hold, expected;
  } holds[] = {{0, 1}, {-4, 1}, {1, 1}, {12, 12}, {999, 999}, {5000, 999}};
  for (const auto& h : holds) {
    g_paint_hold = h.hold;
    EXPECT_EQ(NewPaintStroke().hold, h.expected) << h.hold;
  }
  g_paint_hold = 1;
  // Set to -1 first, so the 0 found afterwards can only have been written by NewPaintStroke, which
  // changes this global besides returning the stroke.
  g_paint_proposal_stroke_clip = -1;
  AnnotationStroke s = NewPaintStroke();
  EXPECT_EQ(g_paint_proposal_stroke_clip, 0);
  EXPECT_EQ(s.type, 3);
  EXPECT_EQ(s.shape_type, 1);
  EXPECT_EQ(s.color[0], 0.25f);
  EXPECT_EQ(s.color[3], 0.4f) << "the opacity is the alpha";
  EXPECT_EQ(s.size, 12.0f);
  EXPECT_EQ(s.feather, 0.3f);
  EXPECT_EQ(s.font_idx, 3);
  EXPECT_TRUE(s.is_bold);
  EXPECT_EQ(s.alignment, 2);
  EXPECT_EQ(s.track, 0);
  EXPECT_TRUE(s.version.empty());
  EXPECT_EQ(s.author.name, "Rita");
  EXPECT_FALSE(s.proposed);
  seat.Guest();
  EXPECT_TRUE(NewPaintStroke().proposed) << "a guest's stroke waits for the host";
  seat.GuestDriving();
  EXPECT_TRUE(NewPaintStroke().proposed) << "driving is not hosting";
  seat.Host();
  EXPECT_FALSE(NewPaintStroke().proposed);
  seat.Guest();
  // Must come after Guest(), which starts from fresh facts and would wipe the token.
  seat.facts.host_token = "tok";
  EXPECT_FALSE(NewPaintStroke().proposed) << "the relay host's token";
  // The seat uninstalls itself when it goes out of scope; the tool does not, so it is removed by
  // hand.
  InstallActivePaintTool(nullptr);
  g_paint_hold = 1;
}

TEST(WhoMayDraw, StrokeStartsInEachSessionState) {
  FakeSessionSeat seat;
  // The first two rules differ only in the third value, which limits drawing to the pilot. The
  // last is equally strict but names session s2, so it must not bind anyone in s1.
  PaintRule::State everyone{"s1", "host", false, true}, pilot{"s1", "host", true, true},
      other{"s2", "host", true, true};
  // The lists below line up with this one by index. An ordinary guest is refused tools -1, 1 and
  // 5; under the pilot-only rule only tools 4 and 6 remain.
  const std::vector<int> tools = {-1, 0, 1, 2, 3, 4, 5, 6};
  // Which of the tools above may start a stroke.
  const std::vector<int> all = {1, 1, 1, 1, 1, 1, 1, 1}, guest = {0, 1, 0, 1, 1, 1, 0, 1},
                         pointers = {0, 0, 0, 0, 0, 1, 0, 1};
  const struct Case {
    const char* what;
    void (FakeSessionSeat::*state)();
    PaintRule::State rule;
    std::vector<int> may;
    bool allowed;
  } cases[] = {
      {"no session", &FakeSessionSeat::Alone, pilot, all, true},
      {"host driving, pilot only", &FakeSessionSeat::Host, pilot, all, true},
      {"guest driving, pilot only", &FakeSessionSeat::GuestDriving, pilot, all, true},
      {"guest, no rule", &FakeSessionSeat::Guest, PaintRule::State(), guest, true},
      {"guest, everyone draws", &FakeSessionSeat::Guest, everyone, guest, true},
      {"guest, pilot only", &FakeSessionSeat::Guest, pilot, pointers, false},
      {"guest, rule of another session", &FakeSessionSeat::Guest, other, guest, true},
  };
  for (const Case& c : cases) {
    (seat.*c.state)();
    g_paint_rule = c.rule;
    // The two answers are separate: a guest may be allowed to draw and still be refused some
    // tools, and one who is not allowed may still start tools 4 and 6.
    EXPECT_EQ(PaintAllowedHere(), c.allowed) << c.what;
    for (size_t i = 0; i < tools.size(); ++i) {
      InstallActivePaintTool([t = tools[i]] { return t; });
      EXPECT_EQ(PaintStrokeMayStart(), c.may[i] == 1) << c.what << ", tool " << tools[i];
    }
  }
  // Both session ids are empty here, so a plain comparison would find them equal and apply the
  // pilot-only rule.
  seat.Guest();
  seat.facts.session_id.clear();
  g_paint_rule = {"", "host", true, true};
  EXPECT_TRUE(PaintAllowedHere()) << "a rule needs a session id to apply";
  InstallActivePaintTool(nullptr);
  g_paint_rule = PaintRule::State();
}

TEST(SessionSeat, DriverAndSending) {
  FakeSessionSeat seat;
  EXPECT_FALSE(AmIDriver()) << "nobody in the session";
  seat.Host();
  EXPECT_TRUE(AmIDriver());
  EXPECT_TRUE(SessionCanSend());
  EXPECT_TRUE(SenderIsDriverIn(seat.people, "host"));
  EXPECT_FALSE(SenderIsDriverIn(seat.people, "guest"));
  EXPECT_FALSE(SenderIsDriverIn(seat.people, "nobody"));
  seat.Guest();
  EXPECT_FALSE(AmIDriver());
  seat.facts.sender_id.clear();
  // The guest's entry now says it drives, so only the missing local id can make the answer false.
  seat.people[1].driver = true;
  EXPECT_FALSE(AmIDriver()) << "no local id";
}

// BroadcastAnnotations does two jobs: it marks the row as changed, session or not, and it sends
// the frame's strokes only when the session can send.
TEST_F(Playlist, BroadcastMarksTheRowAndSendsOnlyInASession) {
  FakeSessionSeat seat;
  g_playlist.push_back(Row("/m/a.mov"));
  g_playlist.push_back(Row("/m/b.mov"));
  g_current_playlist_idx = 1;
  g_playlist[1].annotations[6].strokes = {AnnotationStroke(), AnnotationStroke()};
  {
    // Marks left by earlier tests are cleared first, or they could satisfy the check below. The
    // lock ends with the block, before the call, because a std::mutex must not be locked twice by
    // one thread.
    std::lock_guard<std::mutex> lk(g_review_dirty.rows_mutex);
    g_review_dirty.reviewRows.clear();
    g_review_dirty.reviewAllRows = false;
  }
  BroadcastAnnotations(0, 6, true);
  {
    std::lock_guard<std::mutex> lk(g_review_dirty.rows_mutex);
    // Marking all rows is accepted too, but a mark on row 0 alone would fail.
    EXPECT_TRUE(g_review_dirty.reviewAllRows || g_review_dirty.reviewRows == std::vector<uint64_t>{1});
  }
  EXPECT_TRUE(seat.sent.empty()) << "no session: nothing is sent";
  // This guest is not the driver, so the send below shows that drawings go out without the baton.
  seat.Guest();
  BroadcastAnnotations(0, 6, true);
  ASSERT_EQ(seat.sent.size(), 1u);
  EXPECT_EQ(seat.sent[0].frame, 6);
  EXPECT_EQ(seat.sent[0].strokes.size(), 2u);
  EXPECT_TRUE(seat.sent[0].final);
  seat.facts.connected = false;
  BroadcastAnnotations(0, 6, false);
  EXPECT_EQ(seat.sent.size(), 1u) << "a session that cannot send";
}

}  // namespace
