// A hidden GLFW window with a compatibility context (GLSL 1.30 compiles there
// and GL 4.x entry points are present), entry points loaded.
#pragma once

struct GLFWwindow;

class GlTestContext {
 public:
  GlTestContext();
  ~GlTestContext();
  bool ok() const { return window_ != nullptr; }

 private:
  bool glfw_ = false;
  GLFWwindow* window_ = nullptr;
};
