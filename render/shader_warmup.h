// The first drawing on a fresh profile compiles a shader for each program
// and state it meets: 60 to 70 ms each with the software renderer, one after
// the other on the UI thread. Two of them stand on the road to the first
// picture, the interface's and the picture's. The interface's is compiled
// ahead on "vp-gl-warm", in a context of its own that shares the window's
// objects, which leaves it in the driver's shader cache; meanwhile the UI
// thread compiles the picture's by drawing the pictures alone first. The
// first whole drawing then finds both. Nothing depends on the worker: when
// it fails or the driver keeps no cache, the drawing compiles as before.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

#include "render/partial_redraw.h"

struct GLFWwindow;

// Once the interface back end has started: makes its program and font atlas
// texture now, the atlas clamped to its edge like the interface's pictures.
// The software renderer compiles a shader for each sampler state it meets;
// an atlas that repeats would cost one more before the first picture.
void MakeInterfaceDeviceObjects();
// The same for an atlas made again (a new interface scale).
void ClampFontAtlasToEdge();

// After the interface back end has made its program and font atlas, with
// the window's context current. Starts the worker once.
void StartInterfaceShaderWarmup(GLFWwindow* window);

// Before the first whole drawing of `data`: draws the commands between each
// program callback and its reset (the pictures, drawn by programs of their
// own; never a callback of `once`) into a small framebuffer, then waits for
// the worker, at most half a second. Later calls return at once.
void DrawPicturesBeforeFirstDrawing(const ImDrawData* data, const OnceCallbacks& once);

// The commands of a drawing that DrawPicturesBeforeFirstDrawing draws, as a
// drawing of their own: each list keeps its vertices and, of its commands,
// only each program callback (not a reset, not one of `once`) up to and
// with the reset after it. A section without its reset, or without a draw,
// is left out.
struct PictureDrawing {
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;
  int commands = 0;  // draw commands kept (callbacks not counted)
};
void BuildPicturesOnly(const ImDrawData* d, const OnceCallbacks& once, PictureDrawing& out);

// Joins the worker (close).
void FinishInterfaceShaderWarmup();

// "state" ("off", "compiling", "done", "failed: ..."), "worker_ms",
// "waited_ms" and "pictures_first" (commands drawn ahead).
nlohmann::json InterfaceShaderWarmupStatus();
