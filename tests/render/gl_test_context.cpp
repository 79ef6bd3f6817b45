#include "gl_test_context.h"

#include "render/gl_ext.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

GlTestContext::GlTestContext() {
  glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW %d: %s\n", code, text); });
  glfw_ = glfwInit() == GLFW_TRUE;
  if (!glfw_) return;
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  window_ = glfwCreateWindow(64, 64, "viewer test", nullptr, nullptr);
  if (!window_) return;
  glfwMakeContextCurrent(window_);
  LoadGLExtensions();
}

GlTestContext::~GlTestContext() {
  if (window_) glfwDestroyWindow(window_);
  if (glfw_) glfwTerminate();
}

GlTestContext* SharedGlContext() {
  // Never ended: GL objects held by globals are released at exit while the
  // context still exists, and the process ends with it.
  static GlTestContext* ctx = new GlTestContext();
  return ctx;
}
