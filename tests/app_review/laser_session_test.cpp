// The laser pointer on the session interface's fake seat: nothing goes out
// without a session; a still pointer sends at the 0.3 s heartbeat, a held
// one every 0.03 s, leaving sends one inactive sample; the other seats'
// pointers arrive through the inbox, scaled to this picture, go away when
// told or 0.5 s after their last sample, and are drawn with their names.
#include <gtest/gtest.h>
#include <imgui.h>

#include <mutex>

#include "app/review/laser_session.h"
#include "app/review/paint_proposals.h"
#include "fake_session_seat.h"
#include "review/laser_samples.h"

using nlohmann::json;

namespace {

struct LaserSession : ::testing::Test {
  FakeSessionSeat seat;
  double now = 50.0;
  void SetUp() override {
    InstallPaintProposalClock([this] { return now; });
    std::lock_guard<std::mutex> lock(g_remote_lasers_mut);
    g_remote_laser_samples.clear();
    g_remote_laser_trails.clear();
  }
  void TearDown() override { InstallPaintProposalClock(nullptr); }
  std::vector<json> Sent() const { return seat.SentOfType("laser_pointer"); }
  void Hover(bool here, float x, float y) { LaserSendStep({here, x, y, now}, 6.0f, 540.0f); }
};

json Sample(float x, float y, bool active) {
  return {{"type", "laser_pointer"}, {"sender_id", "guest"}, {"x", x}, {"y", y}, {"is_active", active},
          {"size", 10}, {"color", 0xFF00FF00u}, {"plate_h", 1080}};
}

}  // namespace

TEST_F(LaserSession, NothingGoesOutWithoutASession) {
  seat.Alone();
  EXPECT_FALSE(SendLaserPointer(0.5f, 0.5f, true, 8, 0xFFFFFFFFu, 1080));
  Hover(true, 0.4f, 0.4f);
  Hover(false, 0.4f, 0.4f);
  EXPECT_TRUE(seat.sent_texts.empty());
}

TEST_F(LaserSession, HoverHeartbeatAndOneInactiveSampleOnLeaving) {
  seat.Host();
  Hover(true, 0.25f, 0.75f);
  ASSERT_EQ(Sent().size(), 1u);
  const json first = Sent()[0];
  EXPECT_EQ(first["sender_id"], "host");
  EXPECT_EQ(first["session_id"], "s1");
  EXPECT_FLOAT_EQ(first["x"].get<float>(), 0.25f);
  EXPECT_FLOAT_EQ(first["y"].get<float>(), 0.75f);
  EXPECT_TRUE(first["is_active"].get<bool>());
  EXPECT_FLOAT_EQ(first["size"].get<float>(), 6.0f);
  EXPECT_FLOAT_EQ(first["plate_h"].get<float>(), 540.0f);
  // Still: nothing until the heartbeat.
  const struct {
    double dt;
    std::size_t sent;
  } steps[] = {{0.1, 1}, {0.1, 1}, {0.11, 2}, {0.05, 2}};
  for (const auto& s : steps) {
    now += s.dt;
    Hover(true, 0.25f, 0.75f);
    EXPECT_EQ(Sent().size(), s.sent) << "at +" << now - 50.0;
  }
  // Leaving sends one inactive sample where it was, then nothing.
  now += 0.01;
  Hover(false, 0.9f, 0.9f);
  ASSERT_EQ(Sent().size(), 3u);
  EXPECT_FALSE(Sent()[2]["is_active"].get<bool>());
  EXPECT_FLOAT_EQ(Sent()[2]["x"].get<float>(), 0.25f);
  now += 0.5;
  Hover(false, 0.9f, 0.9f);
  EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(LaserSession, RemotePointersArriveScaledAndGo) {
  seat.Host();
  g_laser_my_plate_h = 540;
  seat.Deliver(Sample(0.3f, 0.6f, true), "guest", false);
  PumpSessionInbox();
  {
    std::lock_guard<std::mutex> lock(g_remote_lasers_mut);
    ASSERT_EQ(g_remote_laser_samples.count("guest"), 1u);
    const RemoteLaserSample& s = g_remote_laser_samples["guest"];
    EXPECT_FLOAT_EQ(s.size, 5.0f) << "10 px of a 1080-line picture on a 540-line one";
    EXPECT_FLOAT_EQ(s.x, 0.3f);
    EXPECT_EQ(s.color, 0xFF00FF00u);
    EXPECT_EQ(g_remote_laser_trails["guest"].size(), 1u);
  }
  PaintPicture pic;
  pic.width = 400;
  pic.height = 300;
  // Still there 0.5 s after its sample, gone after that.
  now += 0.5;
  DrawRemoteLasers(nullptr, pic, 1, now);
  EXPECT_EQ(g_remote_laser_samples.count("guest"), 1u);
  now += 0.01;
  DrawRemoteLasers(nullptr, pic, 1, now);
  EXPECT_EQ(g_remote_laser_samples.count("guest"), 0u);
  EXPECT_EQ(g_remote_laser_trails.count("guest"), 0u);
  // An inactive sample removes it at once.
  seat.Deliver(Sample(0.3f, 0.6f, true), "guest", false);
  seat.Deliver(Sample(0.3f, 0.6f, false), "guest", false);
  PumpSessionInbox();
  EXPECT_EQ(g_remote_laser_samples.count("guest"), 0u);
  g_laser_my_plate_h = 0;
}

namespace {

struct Ui {
  Ui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.IniFilename = nullptr;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("laser", nullptr, ImGuiWindowFlags_NoDecoration);
  }
  ~Ui() {
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext();
  }
};

// Vertices of exactly this colour.
int VerticesOf(const ImDrawList* l, ImU32 colour) {
  int n = 0;
  for (const ImDrawVert& v : l->VtxBuffer) n += v.col == colour;
  return n;
}

}  // namespace

TEST_F(LaserSession, ARemoteDotCarriesItsSendersName) {
  seat.Host();  // the guest's colour is green, light enough to be used as it is
  Ui ui;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  PaintPicture pic;
  pic.width = 400;
  pic.height = 300;
  const ImU32 green = IM_COL32(0, 255, 0, 255);
  DrawRemoteLaserWithName(dl, "nobody", 0.5f, 0.5f, 8, 0xFF0000FFu, pic, 1);
  EXPECT_EQ(VerticesOf(dl, green), 0) << "no label for a sender not in the session";
  const int before = dl->VtxBuffer.Size;
  DrawRemoteLaserWithName(dl, "guest", 0.5f, 0.5f, 8, 0xFF0000FFu, pic, 1);
  EXPECT_GT(dl->VtxBuffer.Size, before);
  // "Guest" in green: four vertices a glyph.
  EXPECT_EQ(VerticesOf(dl, green), 5 * 4);
}
