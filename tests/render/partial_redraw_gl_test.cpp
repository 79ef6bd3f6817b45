// A turn drawn only where it changed must leave exactly the pixels of a
// whole drawing of the same turn.
#include "render/partial_redraw.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/gl_ext.h"
#include "gl_test_context.h"

namespace {

constexpr int kW = 200, kH = 150;

// A framebuffer of the window's format (8-bit, blue first) to draw into and
// read back: the renderer's blending there is the interface framebuffer's.
struct Target {
  GLuint fbo = 0, tex = 0;
  Target() {
    glGenTextures_ext(1, &tex);
    glBindTexture_ext(GL_TEXTURE_2D, tex);
    glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture_ext(GL_TEXTURE_2D, 0);
    glGenFramebuffers_ext(1, &fbo);
    glBindFramebuffer_ext(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D_ext(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glBindFramebuffer_ext(GL_FRAMEBUFFER, 0);
  }
  ~Target() {
    glDeleteFramebuffers_ext(1, &fbo);
    glDeleteTextures_ext(1, &tex);
  }
  std::vector<unsigned char> Read() const {
    std::vector<unsigned char> px(size_t(kW) * kH * 4);
    glBindFramebuffer_ext(GL_FRAMEBUFFER, fbo);
    glPixelStorei_ext(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer_ext(GL_FRAMEBUFFER, 0);
    return px;
  }
};

// What a turn shows.
struct Scene {
  int frame = 3;         // a counter drawn as text
  float bar_x = 10;      // a rectangle that moves
  int picture = 40;      // the grey of a picture texture, written in place
  bool over = true;      // a translucent window over the bar
  float over_x = 60;
};

GLuint g_picture = 0;
int g_reads = 0, g_read_grey = -1;

// A once-a-turn read-back of the picture drawn just before it.
void ReadPicture(const ImDrawList*, const ImDrawCmd*) {
  ++g_reads;
  unsigned char px[4] = {};
  glReadPixels(40, kH - 1 - 75, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  g_read_grey = px[0];
}

void WritePicture(int grey) {
  std::vector<unsigned char> px(40 * 30 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = px[i + 1] = px[i + 2] = static_cast<unsigned char>(grey);
    px[i + 3] = 255;
  }
  if (!g_picture) {
    glGenTextures_ext(1, &g_picture);
    glBindTexture_ext(GL_TEXTURE_2D, g_picture);
    glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA8, 40, 30, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  } else {
    glBindTexture_ext(GL_TEXTURE_2D, g_picture);
    glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D_ptr(GL_TEXTURE_2D, 0, 0, 0, 40, 30, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  }
  glBindTexture_ext(GL_TEXTURE_2D, 0);
}

ImDrawData* Build(const Scene& s) {
  WritePicture(s.picture);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(kW), float(kH));
  io.DeltaTime = 1.0f / 60.0f;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::SetNextWindowPos(ImVec2(4, 4));
  ImGui::SetNextWindowSize(ImVec2(190, 140));
  ImGui::Begin("Back", nullptr, flags);
  ImGui::Text("Frame %d", s.frame);
  ImDrawList* l = ImGui::GetWindowDrawList();
  l->AddRectFilled(ImVec2(s.bar_x, 30), ImVec2(s.bar_x + 30, 50), IM_COL32(230, 120, 20, 255));
  l->AddLine(ImVec2(10, 120), ImVec2(s.bar_x + 100, 140), IM_COL32(40, 200, 90, 255), 2.0f);
  l->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_picture)), ImVec2(20, 60), ImVec2(60, 90));
  l->AddCallback(ReadPicture, nullptr);
  l->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  l->AddRect(ImVec2(18, 58), ImVec2(62, 92), IM_COL32(255, 255, 255, 160));
  ImGui::End();
  if (s.over) {
    ImGui::SetNextWindowPos(ImVec2(s.over_x, 20));
    ImGui::SetNextWindowSize(ImVec2(70, 60));
    ImGui::SetNextWindowBgAlpha(0.5f);
    ImGui::Begin("Over", nullptr, flags);
    ImGui::TextUnformatted("over");
    ImGui::End();
  }
  ImGui::Render();
  return ImGui::GetDrawData();
}

class PartialRedrawGl : public ::testing::Test {
 protected:
  void SetUp() override {
    GlTestContext* ctx = SharedGlContext();
    ASSERT_TRUE(ctx && ctx->ok()) << "no display or no GL context: run under scripts/with-display.sh";
    LoadGLExtensions();
    got_ = std::make_unique<Target>();
    whole_ = std::make_unique<Target>();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 130"));
  }
  void TearDown() override {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    if (g_picture) glDeleteTextures_ext(1, &g_picture);
    g_picture = 0;
    got_.reset();
    whole_.reset();
  }

  // Draws `s` through `redraw` into one target and whole into another;
  // returns the number of pixels that differ.
  int DrawBoth(InterfaceRedraw& redraw, const Scene& s) {
    ImDrawData* d = Build(s);
    InterfaceRedraw::Turn t;
    t.ground = ImVec4(0.1f, 0.2f, 0.3f, 1.0f);
    t.atlas = ImGui::GetIO().Fonts->TexID;
    g_reads = 0;
    glBindFramebuffer_ext(GL_FRAMEBUFFER, got_->fbo);
    redraw.Draw(d, kW, kH, t, {ReadPicture});
    reads_ = g_reads;
    read_grey_ = g_read_grey;
    glBindFramebuffer_ext(GL_FRAMEBUFFER, whole_->fbo);
    glViewport(0, 0, kW, kH);
    glClearColor(t.ground.x, t.ground.y, t.ground.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(d);
    glBindFramebuffer_ext(GL_FRAMEBUFFER, 0);
    const std::vector<unsigned char> a = got_->Read(), b = whole_->Read();
    // The software renderer's blending into the window's format rounds a
    // level apart by the part of the target it is drawn in: a pixel differs
    // when a channel is more than two levels off (a wrong drawing is far more).
    int differ = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      for (size_t k = 0; k < 4; ++k)
        if (std::abs(int(a[i + k]) - int(b[i + k])) > 2) {
          ++differ;
          break;
        }
    return differ;
  }

  std::unique_ptr<Target> got_, whole_;
  int reads_ = 0, read_grey_ = -1;
};

TEST_F(PartialRedrawGl, ATurnDrawnWhereItChangedMatchesAWholeDrawing) {
  struct Case {
    const char* name;
    Scene before, after;
    bool partial;
    double most = 0.9;  // of the window redrawn
  };
  Scene moved;
  moved.bar_x = 70;  // under the translucent window, and the line's end with it
  Scene counted;
  counted.frame = 4;
  Scene grown;
  grown.frame = 10;  // longer text: the list's shape changes
  Scene rewritten;
  rewritten.picture = 200;  // the same draw data, another picture
  Scene shifted;
  shifted.over_x = 20;  // the translucent window moves over the picture
  Scene hidden;
  hidden.over = false;  // a window goes: a whole drawing
  const Case cases[] = {
      {"nothing changed", Scene(), Scene(), true},
      {"a rectangle moved under a translucent window", Scene(), moved, true},
      {"text of the same length", Scene(), counted, true},
      {"text that grows", Scene(), grown, true, 1.0},
      {"a picture written in place", Scene(), rewritten, true},
      {"a translucent window moved over the picture", Scene(), shifted, true},
      {"a window closed", Scene(), hidden, false},
      {"a window opened", hidden, Scene(), false},
  };
  for (const Case& c : cases) {
    InterfaceRedraw redraw;
    // New windows settle over their first frames.
    for (int i = 0; i < 3; ++i) DrawBoth(redraw, c.before);
    EXPECT_EQ(DrawBoth(redraw, c.before), 0) << c.name << ": the turn before";
    EXPECT_EQ(DrawBoth(redraw, c.after), 0) << c.name;
    EXPECT_EQ(redraw.last_partial(), c.partial) << c.name;
    if (c.partial) EXPECT_LE(redraw.last_share(), c.most) << c.name;
    // The read-back after the picture ran once and saw this turn's picture.
    EXPECT_EQ(reads_, 1) << c.name;
    EXPECT_EQ(read_grey_, c.after.picture) << c.name;
    // And back again.
    EXPECT_EQ(DrawBoth(redraw, c.before), 0) << c.name << ": back";
  }
}

TEST_F(PartialRedrawGl, ANewSizeOrGroundOrStateIsDrawnWhole) {
  InterfaceRedraw redraw;
  for (int i = 0; i < 3; ++i) DrawBoth(redraw, Scene());
  EXPECT_TRUE(redraw.last_partial());
  ImDrawData* d = Build(Scene());
  InterfaceRedraw::Turn t;
  t.ground = ImVec4(0.1f, 0.2f, 0.3f, 1.0f);
  t.atlas = ImGui::GetIO().Fonts->TexID;
  glBindFramebuffer_ext(GL_FRAMEBUFFER, got_->fbo);
  const std::vector<std::uint8_t> state = {1};
  InterfaceRedraw::Turn other_ground = t;
  other_ground.ground = ImVec4(0.5f, 0.2f, 0.3f, 1.0f);
  InterfaceRedraw::Turn other_state = t;
  other_state.state = &state;
  InterfaceRedraw::Turn rebuilt = t;
  rebuilt.atlas_builds = 1;
  for (const InterfaceRedraw::Turn* turn : {&other_ground, &other_state, &rebuilt}) {
    redraw.Draw(d, kW, kH, *turn, {ReadPicture});
    EXPECT_FALSE(redraw.last_partial());
    redraw.Draw(d, kW, kH, *turn, {ReadPicture});
    EXPECT_TRUE(redraw.last_partial()) << "the same again";
  }
  redraw.Draw(d, kW - 10, kH, rebuilt, {ReadPicture});
  EXPECT_FALSE(redraw.last_partial()) << "resized";
  glBindFramebuffer_ext(GL_FRAMEBUFFER, 0);
}

TEST(PartialRedrawRects, MergedRectanglesAreDisjointAndCoverTheirParts) {
  struct Case {
    const char* name;
    std::vector<RedrawRect> in;
    int max;
    size_t want;
  };
  const Case cases[] = {
      {"apart", {{0, 0, 10, 10}, {20, 20, 30, 30}}, 8, 2},
      {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, 8, 1},
      {"a chain of overlaps", {{0, 0, 10, 10}, {8, 0, 18, 10}, {16, 0, 26, 10}, {50, 50, 60, 60}}, 8, 2},
      {"too many", {{0, 0, 2, 2}, {10, 0, 12, 2}, {20, 0, 22, 2}, {30, 0, 32, 2}, {100, 100, 102, 102}}, 2, 2},
      {"empty ones dropped", {{0, 0, 0, 10}, {5, 5, 5, 5}, {1, 1, 3, 3}}, 8, 1},
  };
  for (const Case& c : cases) {
    std::vector<RedrawRect> r = c.in;
    MergeRects(r, c.max);
    EXPECT_EQ(r.size(), c.want) << c.name;
    for (size_t i = 0; i < r.size(); ++i)
      for (size_t j = i + 1; j < r.size(); ++j)
        EXPECT_FALSE(r[i].x0 < r[j].x1 && r[j].x0 < r[i].x1 && r[i].y0 < r[j].y1 && r[j].y0 < r[i].y1) << c.name;
    for (const RedrawRect& part : c.in) {
      if (part.Empty()) continue;
      bool inside = false;
      for (const RedrawRect& m : r)
        inside = inside || (m.x0 <= part.x0 && m.y0 <= part.y0 && m.x1 >= part.x1 && m.y1 >= part.y1);
      EXPECT_TRUE(inside) << c.name;
    }
  }
}

}  // namespace
