// Proves the GL test route: a hidden GLFW window with a 4.3+ core context,
// cleared to a colour and read back.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace {

// Ties glfwTerminate to the scope. A failed ASSERT returns from the test early, and the destructor
// then still ends GLFW, which also destroys a window left open. It does so only when glfwInit
// succeeded.
struct GlfwSession {
  bool ok = false;
  GlfwSession() { ok = glfwInit() == GLFW_TRUE; }
  ~GlfwSession() {
    if (ok) glfwTerminate();
  }
};

}  // namespace

TEST(GlSmoke, CoreContextClearsAndReadsBack) {
  // GLFW allows this before glfwInit, and setting it first lets errors of the initialisation
  // itself be printed.
  glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW %d: %s\n", code, text); });
  GlfwSession session;
  ASSERT_TRUE(session.ok) << "no display: the GL tests need DISPLAY (make test starts Xvfb)";
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(64, 64, "gl smoke", nullptr, nullptr);
  ASSERT_NE(window, nullptr) << "no OpenGL 4.3 core context";
  glfwMakeContextCurrent(window);

  int major = 0, minor = 0;
  glGetIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
  glGetIntegerv(0x821C /* GL_MINOR_VERSION */, &minor);
  // Version 4.3 becomes 4 * 10 + 3 = 43. The hints ask for a minimum, so a driver may give a newer
  // context.
  EXPECT_GE(major * 10 + minor, 43);

  // Reading the default framebuffer of a hidden window is not guaranteed, so
  // clear a framebuffer object of our own.
  using GenFn = void (*)(GLsizei, GLuint*);
  using BindFn = void (*)(GLenum, GLuint);
  using TexStorageFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
  using AttachFn = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
  using StatusFn = GLenum (*)(GLenum);
  // These functions are newer than the GL 1.1 interface and are looked up at run time, which needs
  // the context made current above.
  auto genFramebuffers = reinterpret_cast<GenFn>(glfwGetProcAddress("glGenFramebuffers"));
  auto bindFramebuffer = reinterpret_cast<BindFn>(glfwGetProcAddress("glBindFramebuffer"));
  auto texStorage2D = reinterpret_cast<TexStorageFn>(glfwGetProcAddress("glTexStorage2D"));
  auto framebufferTexture2D = reinterpret_cast<AttachFn>(glfwGetProcAddress("glFramebufferTexture2D"));
  auto checkStatus = reinterpret_cast<StatusFn>(glfwGetProcAddress("glCheckFramebufferStatus"));
  ASSERT_TRUE(genFramebuffers && bindFramebuffer && texStorage2D && framebufferTexture2D && checkStatus);

  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  texStorage2D(GL_TEXTURE_2D, 1, 0x8058 /* GL_RGBA8 */, 16, 16);
  genFramebuffers(1, &fbo);
  bindFramebuffer(0x8D40 /* GL_FRAMEBUFFER */, fbo);
  framebufferTexture2D(0x8D40, 0x8CE0 /* GL_COLOR_ATTACHMENT0 */, GL_TEXTURE_2D, tex, 0);
  ASSERT_EQ(checkStatus(0x8D40), 0x8CD5u /* GL_FRAMEBUFFER_COMPLETE */);

  glViewport(0, 0, 16, 16);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // One RGBA pixel is 4 bytes and fits the default pack alignment of 4, so nothing is written past
  // the array.
  std::array<unsigned char, 4> px{};
  glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // 0.25, 0.5 and 0.75 times 255 are 63.75, 127.5 and 191.25; the tolerance of 1 leaves the
  // rounding to the driver. Alpha 1.0 is exactly 255.
  EXPECT_NEAR(px[0], 64, 1);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_NEAR(px[2], 191, 1);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glfwDestroyWindow(window);
}
