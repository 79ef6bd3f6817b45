// A hidden GLFW window with a compatibility context (GLSL 1.30 compiles there
// and GL 4.x entry points are present), entry points loaded.
#pragma once

struct GLFWwindow;

// One context for the whole test program, made on first use.
// (Making and ending GLFW contexts per suite is fragile under Xvfb.)
class GlTestContext;
GlTestContext* SharedGlContext();

class GlTestContext {
 public:
  GlTestContext();
  ~GlTestContext();
  bool ok() const { return window_ != nullptr; }

 private:
  bool glfw_ = false;
  GLFWwindow* window_ = nullptr;
};
