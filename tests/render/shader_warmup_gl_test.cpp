// The first drawing's shaders: the interface's compiled ahead on a worker
// with a context of its own, the pictures drawn alone first.
#include "render/shader_warmup.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gl_test_context.h"
#include "render/gl_ext.h"

namespace {

void ProgramCallback(const ImDrawList*, const ImDrawCmd*) {}
void OnceCallback(const ImDrawList*, const ImDrawCmd*) {}

// A list of commands: 'd' a draw, 'p' a program callback, 'o' a once
// callback, 'r' a reset. Each draw's element count is its position + 1.
std::unique_ptr<ImDrawList> ListOf(const std::string& commands) {
  auto l = std::make_unique<ImDrawList>(nullptr);
  l->VtxBuffer.resize(4);
  l->IdxBuffer.resize(64);
  for (size_t i = 0; i < commands.size(); ++i) {
    ImDrawCmd c;
    c.ClipRect = ImVec4(0, 0, 10, 10);
    if (commands[i] == 'd') c.ElemCount = unsigned(i + 1);
    if (commands[i] == 'p') c.UserCallback = &ProgramCallback;
    if (commands[i] == 'o') c.UserCallback = &OnceCallback;
    if (commands[i] == 'r') c.UserCallback = ImDrawCallback_ResetRenderState;
    l->CmdBuffer.push_back(c);
  }
  return l;
}

// The kept commands written back in the same letters, with each draw's
// position in the source list after it ("p d1 r").
std::string Kept(const ImDrawList& l) {
  std::string out;
  for (const ImDrawCmd& c : l.CmdBuffer) {
    if (!out.empty()) out += ' ';
    if (c.UserCallback == ImDrawCallback_ResetRenderState) out += 'r';
    else if (c.UserCallback == &ProgramCallback) out += 'p';
    else if (c.UserCallback == &OnceCallback) out += 'o';
    else out += "d" + std::to_string(c.ElemCount - 1);
  }
  return out;
}

TEST(PicturesOnly, KeepsEachProgramSectionWithItsResetAndNothingElse) {
  struct Case {
    const char* name;
    std::vector<std::string> lists;
    std::vector<std::string> kept;
    int commands;
  };
  const Case cases[] = {
      {"no callbacks", {"ddd"}, {""}, 0},
      {"a section that draws nothing", {"ddprdd"}, {""}, 0},
      {"a program section", {"dpdrd"}, {"p d2 r"}, 1},
      {"two sections in two lists", {"pddr", "dpdr"}, {"p d1 d2 r", "p d2 r"}, 3},
      {"a once callback's section is left", {"dordpdr"}, {"p d5 r"}, 1},
      {"a section never reset is left", {"dpdd"}, {""}, 0},
      {"a section cut by another callback", {"pdpdr"}, {"p d3 r"}, 1},
      {"a reset with no section", {"rdr"}, {""}, 0},
  };
  const OnceCallbacks once = {&OnceCallback};
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> pointers;
    for (const std::string& l : c.lists) {
      lists.push_back(ListOf(l));
      pointers.push_back(lists.back().get());
    }
    ImDrawData d;
    d.Valid = true;
    d.CmdLists = pointers.data();
    d.CmdListsCount = int(pointers.size());
    d.DisplaySize = ImVec2(10, 10);
    d.FramebufferScale = ImVec2(1, 1);
    PictureDrawing out;
    BuildPicturesOnly(&d, once, out);
    ASSERT_EQ(out.data.CmdListsCount, int(c.kept.size())) << c.name;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(Kept(*out.data.CmdLists[i]), c.kept[i]) << c.name << ", list " << i;
      // The draws keep their vertices and indices where they were.
      EXPECT_EQ(out.data.CmdLists[i]->VtxBuffer.Size, 4) << c.name;
      EXPECT_EQ(out.data.CmdLists[i]->IdxBuffer.Size, 64) << c.name;
    }
    EXPECT_EQ(out.commands, c.commands) << c.name;
    EXPECT_EQ(out.data.DisplaySize.x, 10.0f) << c.name;
  }
}

// A drawing of the interface's font atlas: text over a filled rectangle.
ImDrawData* TextTurn() {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(64, 64);
  io.DeltaTime = 1.0f / 60.0f;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(64, 64));
  ImGui::Begin("Text", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(32, 64), IM_COL32(200, 40, 40, 255));
  ImGui::TextUnformatted("Ab");
  ImGui::End();
  ImGui::Render();
  return ImGui::GetDrawData();
}

TEST(ShaderWarmupGl, TheWorkerDrawsInAContextOfItsOwnAndTheWindowDrawsAsBefore) {
  GlTestContext* ctx = SharedGlContext();
  ASSERT_TRUE(ctx && ctx->ok()) << "no display or no GL context: run under scripts/with-display.sh";
  GLFWwindow* window = glfwGetCurrentContext();
  ASSERT_NE(window, nullptr);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 130"));
  EXPECT_EQ(InterfaceShaderWarmupStatus().value("state", ""), "off");

  MakeInterfaceDeviceObjects();
  const auto atlas = GLuint(reinterpret_cast<intptr_t>(ImGui::GetIO().Fonts->TexID));
  ASSERT_NE(atlas, 0u);
  GLint wrap_s = 0, wrap_t = 0;
  glBindTexture_ext(GL_TEXTURE_2D, atlas);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
  glBindTexture_ext(GL_TEXTURE_2D, 0);
  EXPECT_EQ(wrap_s, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(wrap_t, GL_CLAMP_TO_EDGE);

  StartInterfaceShaderWarmup(window);
  // The first drawing waits for the worker (half a second at most); no
  // pictures in this one.
  ImDrawData* d = TextTurn();
  DrawPicturesBeforeFirstDrawing(d, {});
  const auto t0 = std::chrono::steady_clock::now();
  while (InterfaceShaderWarmupStatus().value("state", "") == "compiling" &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const nlohmann::json s = InterfaceShaderWarmupStatus();
  EXPECT_EQ(s.value("state", ""), "done") << s.dump();
  EXPECT_GT(s.value("worker_ms", 0.0), 0.0) << s.dump();
  EXPECT_LE(s.value("waited_ms", 1e9), 600.0) << s.dump();
  EXPECT_EQ(s.value("pictures_first", -1), 0) << s.dump();

  // The window's drawing is untouched by what the worker set on the shared
  // program and atlas: red on the left, the ground on the right.
  InterfaceFramebuffer fb;
  glBindFramebuffer_ext(GL_FRAMEBUFFER, 0);
  ASSERT_TRUE(fb.Begin(64, 64));
  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(d);
  unsigned char left[4] = {}, right[4] = {};
  glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
  glReadPixels(60, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
  glBindFramebuffer_ext(GL_FRAMEBUFFER, 0);
  fb.Release();
  EXPECT_EQ(int(left[0]), 200);
  EXPECT_EQ(int(left[2]), 40);
  EXPECT_LT(int(right[0]), 128);  // the window's own background, not red
  FinishInterfaceShaderWarmup();
  // Later drawings do not wait again.
  DrawPicturesBeforeFirstDrawing(d, {});
  EXPECT_EQ(InterfaceShaderWarmupStatus().value("waited_ms", -1.0), s.value("waited_ms", -2.0));
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
}

}  // namespace
