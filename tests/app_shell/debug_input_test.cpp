/*
 * Checks that mouse, key and pen input sent as JSON requests reaches the interface in the right
 * order, frame by frame. A request changes an InjectedInput and gets a text reply; a step then
 * turns that state into one InjectedFrame and updates the pen sample. Requests may arrive faster
 * than frames are drawn, so the tests send several in a row and then step, to see that presses,
 * moves and releases are spread over frames and not merged. Refused and wrongly typed requests are
 * covered too.
 */
#include "app/shell/debug_input.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using nlohmann::json;

namespace {

// Stands in for the frame loop: Send handles a request as if it came in frame 7, and Step takes
// the next frame. The input and the pen sample persist between calls, so the order of sends and
// steps in a test matters.
struct Frames {
  InjectedInput in;
  PenSample sample;
  std::string Send(const json& request) { return DebugMouseIpcReply(in, request, 7); }
  InjectedFrame Step() { return StepInjectedInput(in, sample); }
};

TEST(DebugMouse, RepliesWithTheLiteralActiveAndAltText) {
  Frames f;
  EXPECT_EQ(f.Send({{"x", 10}, {"y", 20}, {"alt", true}}),
            "{\"status\":\"ok\",\"cmd\":\"debug-mouse\",\"active\":true,\"alt\":true}");
  // The reply also records the frame number passed by Send in a global, so this value depends on
  // the 7 given there.
  EXPECT_EQ(g_ipc_input_injected_frame, 7);
  EXPECT_EQ(f.Send({{"release", true}}), "{\"status\":\"ok\",\"cmd\":\"debug-mouse\",\"active\":false,\"alt\":false}");
}

// If both changes were applied in one frame, the button would end as it began and the click would
// be lost. The first step therefore shows the press with more set, and the second shows the
// release with more cleared.
TEST(DebugMouse, PressAndReleaseSentTogetherReachTheInterfaceInTwoFrames) {
  Frames f;
  f.Send({{"x", 100.5}, {"y", 40}});
  f.Send({{"down", true}});
  f.Send({{"down", false}});
  const InjectedFrame a = f.Step();
  EXPECT_TRUE(a.pointer);
  EXPECT_FLOAT_EQ(a.x, 100.5f);
  EXPECT_FLOAT_EQ(a.y, 40.0f);
  EXPECT_TRUE(a.buttons[0]);
  EXPECT_TRUE(a.more);
  const InjectedFrame b = f.Step();
  EXPECT_FALSE(b.buttons[0]);
  EXPECT_FALSE(b.more);
}

// Giving up the pointer must wait behind the queued click. It takes three frames: press at (30,
// 40), release at the same place, then no injected pointer.
TEST(DebugMouse, AClickReleasedInTheSamePassStaysAtItsPosition) {
  Frames f;
  f.Send({{"x", 30}, {"y", 40}});
  f.Send({{"down", true}});
  f.Send({{"down", false}});
  f.Send({{"release", true}});
  const InjectedFrame a = f.Step();
  EXPECT_TRUE(a.pointer);
  EXPECT_TRUE(a.buttons[0]);
  const InjectedFrame b = f.Step();
  EXPECT_TRUE(b.pointer);  // the release still happens at (30, 40)
  EXPECT_FLOAT_EQ(b.x, 30.0f);
  EXPECT_FALSE(b.buttons[0]);
  const InjectedFrame c = f.Step();
  EXPECT_FALSE(c.pointer);  // then the real pointer is back
}

// The move to x = 50 arrives before any frame was taken. Frame one must still press at x = 10, or
// the drag would start from the wrong place.
TEST(DebugMouse, ADragMovesOnlyAfterThePressLanded) {
  Frames f;
  f.Send({{"x", 10}, {"y", 10}, {"down", true}});
  f.Send({{"x", 50}, {"y", 10}});
  const InjectedFrame a = f.Step();
  EXPECT_TRUE(a.buttons[0]);
  EXPECT_FLOAT_EQ(a.x, 10.0f);  // pressed where it was asked
  const InjectedFrame b = f.Step();
  EXPECT_TRUE(b.buttons[0]);
  EXPECT_FLOAT_EQ(b.x, 50.0f);
}

TEST(DebugMouse, ReleaseLetsEveryHeldInputGo) {
  Frames f;
  f.Send({{"x", 5}, {"y", 5}, {"down", true}, {"right", true}, {"ctrl", true}, {"shift", true}, {"alt", true},
          {"middle", true}});
  // The presses may be spread over several frames, so four steps are taken before the fifth is
  // checked for all three buttons and keys.
  for (int i = 0; i < 4; ++i) f.Step();
  InjectedFrame held = f.Step();
  EXPECT_TRUE(held.buttons[0] && held.buttons[1] && held.buttons[2]);
  EXPECT_TRUE(held.keys[0] && held.keys[1] && held.keys[2]);
  EXPECT_EQ(f.Send({{"release", true}}), "{\"status\":\"ok\",\"cmd\":\"debug-mouse\",\"active\":false,\"alt\":false}");
  InjectedFrame after = f.Step();
  // Letting go may also take several frames. The loop ends once the pointer is gone, and its limit
  // of five keeps a failure from hanging the test.
  for (int i = 0; i < 5 && after.pointer; ++i) after = f.Step();
  EXPECT_FALSE(after.pointer);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(after.buttons[i]) << i;
    EXPECT_FALSE(after.keys[i]) << i;
  }
}

TEST(DebugMouse, InactivePointerCases) {
  struct Case {
    const char* name;
    std::vector<json> requests;
    bool active;
    bool left_event;
  };
  const std::vector<Case> cases = {
      {"x without y", {{{"x", 3}}}, false, false},
      {"right alone", {{{"right", true}}}, false, false},
      {"release with down", {{{"x", 1}, {"y", 1}}, {{"release", true}, {"down", true}}}, false, false},
  };
  for (const Case& c : cases) {
    Frames f;
    std::string reply;
    // Earlier replies are overwritten, so the check below looks at the state after the last
    // request of the case.
    for (const json& r : c.requests) reply = f.Send(r);
    EXPECT_NE(reply.find(c.active ? "\"active\":true" : "\"active\":false"), std::string::npos) << c.name;
    bool left = false, right = false;
    for (int i = 0; i < 3; ++i) {
      const InjectedFrame fr = f.Step();
      left = left || fr.buttons[0];
      right = right || fr.buttons[1];
    }
    EXPECT_EQ(left, c.left_event) << c.name;
    EXPECT_FALSE(right) << c.name;
  }
  // The held left state of "release" with "down" is sent once a pointer is injected again.
  Frames f;
  // No pointer is active after this request, yet the left button is remembered as down. The press
  // comes out in the first frame after a position is sent.
  f.Send({{"release", true}, {"down", true}});
  EXPECT_TRUE(f.in.down);
  f.Send({{"x", 2}, {"y", 2}});
  EXPECT_TRUE(f.Step().buttons[0]);
}

TEST(DebugMouse, MiddleFalseWhileInactiveLetsAHeldMiddleGo) {
  Frames f;
  f.Send({{"x", 1}, {"y", 1}, {"middle", true}});
  EXPECT_TRUE(f.Step().buttons[2]);
  // Set directly and not through a release request, because a release would also let go of the
  // middle button this test needs held.
  f.in.active = false;  // the pointer went away while the button was held
  f.Send({{"middle", true}});
  f.Send({{"middle", false}});
  EXPECT_FALSE(f.in.middle);
  EXPECT_FALSE(f.Step().buttons[2]);
  // A press is ignored while inactive.
  f.Send({{"middle", true}});
  EXPECT_FALSE(f.in.middle);
}

TEST(DebugMouse, WheelAddsUpInOneFrameAndAWrongTypeFails) {
  Frames f;
  f.Send({{"x", 1}, {"y", 1}, {"wheel", 1.5}});
  f.Send({{"wheel", -0.5}});
  f.Send({{"wheel", "up"}});  // not a number: ignored
  // Both amounts fall into the same frame and are summed: 1.5 - 0.5 = 1.0.
  EXPECT_FLOAT_EQ(f.Step().wheel, 1.0f);
  // Unlike the wheel, these fields do not ignore a wrong type. The number 1 is not accepted as a
  // boolean, nor the text "1" as a coordinate.
  EXPECT_THROW(f.Send({{"down", 1}}), std::invalid_argument);
  EXPECT_THROW(f.Send({{"alt", "yes"}}), std::invalid_argument);
  EXPECT_THROW(f.Send({{"x", "1"}, {"y", 2}}), std::invalid_argument);
}

TEST(DebugMousePen, RefusalsLeaveThePenAsItWas) {
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"pressure", 1.5}}, "'pen.pressure' must be a number from 0 to 1"},
      {{{"pressure", "1"}}, "'pen.pressure' must be a number from 0 to 1"},
      {{{"eraser", 1}}, "'pen.eraser' must be true or false"},
      {{{"barrel", "no"}}, "'pen.barrel' must be true or false"},
      {true, "'pen' must be false or an object {\"pressure\": 0..1, \"eraser\": bool, \"barrel\": bool}"},
      {3, "'pen' must be false or an object {\"pressure\": 0..1, \"eraser\": bool, \"barrel\": bool}"},
  };
  for (const auto& [value, reason] : cases) {
    Frames f;
    // A pen with the eraser on is set up first, so a refused request that changed part of the pen
    // would show in the last check.
    f.Send({{"x", 1}, {"y", 1}, {"pen", {{"eraser", true}}}});
    const json reply = json::parse(f.Send({{"pen", value}}));
    EXPECT_EQ(reply, (json{{"status", "error"}, {"cmd", "debug-mouse"}, {"reason", reason}})) << value;
    EXPECT_FALSE(reply.contains("active"));
    EXPECT_TRUE(f.in.pen.on && f.in.pen.eraser) << value;
  }
}

TEST(DebugMousePen, SampleFollowsThePointerAndClearsOnce) {
  Frames f;
  f.Send({{"x", 1}, {"y", 1}, {"down", true}, {"pen", {{"pressure", 0.3337}, {"barrel", true}}}});
  f.Step();
  EXPECT_TRUE(f.sample.present);
  EXPECT_TRUE(f.sample.contact);
  EXPECT_TRUE(f.sample.barrel);
  EXPECT_FALSE(f.sample.eraser);
  EXPECT_TRUE(f.sample.has_pressure);
  // Pressure is rounded to steps of 1/1024: 0.3337 * 1024 is about 341.7, which becomes 342.
  EXPECT_FLOAT_EQ(f.sample.pressure, 342.0f / 1024.0f);
  f.Send({{"release", true}});
  f.Step();
  EXPECT_EQ(f.sample, PenSample());
  EXPECT_FALSE(f.in.pen.on);  // the pen lives only while the pointer does
  // The sample is shared with other writers. Once it has been cleared for the lost pointer,
  // further steps without a pen must leave it alone.
  f.sample.pressure = 0.5f;   // written by someone else: not cleared twice
  f.Step();
  EXPECT_FLOAT_EQ(f.sample.pressure, 0.5f);
  // Without a given pressure the sample reads 1; false turns the pen off.
  f.Send({{"x", 1}, {"y", 1}, {"pen", json::object()}});
  f.Step();
  EXPECT_FALSE(f.sample.has_pressure);
  EXPECT_FLOAT_EQ(f.sample.pressure, 1.0f);
  f.Send({{"pen", false}});
  f.Step();
  EXPECT_FALSE(f.sample.present);
  // A pen given while no pointer is injected is gone by the next frame.
  Frames g;
  EXPECT_TRUE(InjectedInputIdle(g.in));
  g.Send({{"pen", {{"eraser", true}}}});
  EXPECT_FALSE(InjectedInputIdle(g.in));
  g.Step();
  // The pen is dropped by a step without a pointer, so the position sent next must not bring it
  // back.
  EXPECT_TRUE(InjectedInputIdle(g.in));
  g.Send({{"x", 1}, {"y", 1}});
  g.Step();
  EXPECT_FALSE(g.sample.present);
  EXPECT_FALSE(g.in.pen.on);
}

}  // namespace
