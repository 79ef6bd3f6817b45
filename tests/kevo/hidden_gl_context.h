// A hidden window with an OpenGL 4.3 core context for the GPU tests of the
// kevo decoders, made once per test suite (run under scripts/with-display.sh).
#pragma once

#if !defined(__gl_h_) && !defined(__gl_glcorearb_h_)
#define GLFW_INCLUDE_NONE
#include <GL/glcorearb.h>
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Fixture whose tests share one window and its context through the static window_. Without a
// window each test fails in SetUp instead of being skipped.
class HiddenGlContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning early leaves window_ null, which SetUp then reports.
        if (glfwInit() != GLFW_TRUE) return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window_ = glfwCreateWindow(64, 64, "kevo gl test", nullptr, nullptr);
        if (window_) glfwMakeContextCurrent(window_);
    }
    static void TearDownTestSuite() {
        if (window_) glfwDestroyWindow(window_);
        // window_ is shared by all fixtures derived from this class, so a stale pointer would let
        // a later suite pass SetUp without a window.
        window_ = nullptr;
        glfwTerminate();
    }
    void SetUp() override { ASSERT_NE(window_, nullptr) << "no OpenGL 4.3 context (run under scripts/with-display.sh)"; }

    // The texture's level 0 as RGBA half floats.
    static std::vector<uint16_t> ReadBackHalfRgba(unsigned texture, int width, int height) {
        using GetTexImageFn = void (*)(GLenum, GLint, GLenum, GLenum, void*);
        using BindTextureFn = void (*)(GLenum, GLuint);
        // The lookup needs the context that SetUpTestSuite made current on this thread.
        auto get = reinterpret_cast<GetTexImageFn>(glfwGetProcAddress("glGetTexImage"));
        auto bind = reinterpret_cast<BindTextureFn>(glfwGetProcAddress("glBindTexture"));
        // width and height must be those of level 0, since glGetTexImage writes the whole level
        // whatever the size of px.
        std::vector<uint16_t> px(size_t(width) * size_t(height) * 4);
        bind(GL_TEXTURE_2D, texture);
        get(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, px.data());
        bind(GL_TEXTURE_2D, 0);
        return px;
    }

    inline static GLFWwindow* window_ = nullptr;
};
