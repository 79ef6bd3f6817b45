/*
 * Turns track B's state into JSON and back, and carries it through a delayed restore.
 * ArmTrackBRestore picks the kept object out of the saved session, and ApplyTrackBRestoreIfArmed
 * settles the outcome once the rows are back. Until then TrackBSessionJsonToSave writes the
 * waiting state; afterwards it writes the live one, which comes from an installed hook. The
 * pending state lasts between calls, so their order matters.
 */
#include "app/compare/track_b_session.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// A key of the wrong type falls back to its own default and leaves the other keys alone.
TEST(TrackBSession, KeptObjectIsReadLenientlyKeyByKey) {
  struct Case {
    json in;
    std::string path;
    bool ab_mode;
    int view, edit_target;
    float position, angle;
    bool pinned;
  } cases[] = {
      {{{"path", "/s/v2.mov"}, {"ab_mode", true}, {"view", "B"}}, "/s/v2.mov", true, 2, 0, 0.5f, 0.0f, false},
      {{{"path", "/s/v2.mov"}, {"ab_mode", true}, {"view", "side"}}, "/s/v2.mov", true, 1, 0, 0.5f, 0.0f, false},
      {{{"path", "/s/v2.mov"}, {"ab_mode", false}, {"view", "b"}}, "/s/v2.mov", false, 1, 0, 0.5f, 0.0f, false},
      {{{"wipe", {{"position", 7}}}}, "", false, 1, 0, 1.0f, 0.0f, false},
      {{{"wipe", {{"position", -2}, {"angle", -30}}}}, "", false, 1, 0, 0.0f, 330.0f, false},
      {{{"wipe", {{"angle", 725}}}}, "", false, 1, 0, 0.5f, 5.0f, false},
      {{{"wipe", {{"position", "0.2"}, {"angle", true}}}}, "", false, 1, 0, 0.5f, 0.0f, false},
      {{{"wipe", 0.2}}, "", false, 1, 0, 0.5f, 0.0f, false},
      {{{"edit_target", 1.0}}, "", false, 1, 1, 0.5f, 0.0f, false},
      {{{"edit_target", 2}}, "", false, 1, 0, 0.5f, 0.0f, false},
      {{{"path", ""}, {"pinned", true}}, "", false, 1, 0, 0.5f, 0.0f, false},
      {{{"path", "/s/v2.mov"}, {"pinned", true}}, "/s/v2.mov", false, 1, 0, 0.5f, 0.0f, true},
      {{{"path", 12}, {"ab_mode", "yes"}, {"pinned", 1}}, "", false, 1, 0, 0.5f, 0.0f, false},
      {json::array(), "", false, 1, 0, 0.5f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.dump());
    const TrackBSessionState s = TrackBSessionFromJson(c.in);
    EXPECT_EQ(s.path, c.path);
    EXPECT_EQ(s.ab_mode, c.ab_mode);
    // 0 is A, 1 the wipe and 2 is B; unknown names, or compare being off, give 1.
    EXPECT_EQ(s.view, c.view);
    EXPECT_EQ(s.edit_target, c.edit_target);
    EXPECT_FLOAT_EQ(s.wipe_position, c.position);
    // Position is clamped to 0..1, but the angle wraps: -30 becomes 330, and 725 - 720 = 5.
    EXPECT_FLOAT_EQ(s.wipe_angle, c.angle);
    // Being pinned needs a path and a real boolean; the number 1 does not count.
    EXPECT_EQ(s.pinned, c.pinned);
  }
}

TEST(TrackBSession, WrittenObjectReadsBackAndASaveBeforeTheRestoreKeepsThePendingState) {
  TrackBSessionState s;
  s.path = "/s/v2.mov";
  s.is_video = true;
  s.ab_mode = true;
  s.view = 0;
  s.edit_target = 1;
  s.wipe_position = 0.3f;
  s.wipe_angle = -90.0f;
  s.pinned = true;
  s.grade.exposure = 1.25f;
  const json j = TrackBSessionToJson(s);
  EXPECT_EQ(j["view"], "a");
  // Writing wraps the angle as well: -90 + 360 = 270.
  EXPECT_EQ(j["wipe"]["angle"], 270.0);
  const TrackBSessionState back = TrackBSessionFromJson(j);
  EXPECT_EQ(back.path, s.path);
  EXPECT_TRUE(back.is_video);
  EXPECT_EQ(back.view, 0);
  EXPECT_EQ(back.edit_target, 1);
  EXPECT_FLOAT_EQ(back.wipe_position, 0.3f);
  EXPECT_FLOAT_EQ(back.wipe_angle, 270.0f);
  EXPECT_TRUE(back.pinned);
  EXPECT_FLOAT_EQ(back.grade.exposure, 1.25f);
  // A view without compare is written as the wipe.
  s.ab_mode = false;
  EXPECT_EQ(TrackBSessionToJson(s)["view"], "wipe");

  // Armed: a save writes what is waiting, not the live (empty) track B.
  InstallTrackBRestoreHooks({{}, {}, [] { return TrackBSessionState(); }});
  ArmTrackBRestore(json{{"last_session", {{"track_b", j}}}});
  EXPECT_EQ(g_track_b_restore_outcome, "pending");
  EXPECT_EQ(TrackBSessionJsonToSave()["path"], "/s/v2.mov");
  // What is saved is the waiting object after a read and a write, not its raw text.
  EXPECT_EQ(TrackBSessionJsonToSave(), TrackBSessionToJson(TrackBSessionFromJson(j)));
  // Not applied while the rows are still coming back.
  ApplyTrackBRestoreIfArmed(true, false);
  EXPECT_EQ(g_track_b_restore_outcome, "pending");
  // A session that is no object holds no track B, so this replaces the waiting state with nothing
  // to restore.
  ArmTrackBRestore(json{{"last_session", 3}});
  ApplyTrackBRestoreIfArmed(false, false);
  EXPECT_EQ(g_track_b_restore_outcome, "none");
  EXPECT_EQ(TrackBSessionJsonToSave()["path"], "") << "disarmed: the live state is written";
  EXPECT_EQ(TrackBMissingNotice("/s/v3.mov"), "Track B not restored: /s/v3.mov is no longer there");
}

}  // namespace
