// The view LUT: a ".cube" file read and turned into the viewer's 3D texture,
// applied after the display conversion. UI thread only.
#pragma once

#include "color/cube_lut.h"
#include "render/gl_ext.h"

#include <functional>
#include <string>

extern std::string g_lut_path;
extern std::string g_lut_name;
extern bool g_trigger_load_lut;
// The table of the loaded LUT, for the CPU grade (thumbnails, exports).
extern CubeLut g_view_lut;

// Shows a sentence to the user (the media notice of the interface); logged
// when no one has set it.
extern std::function<void(const std::string&)> g_view_lut_notice;

// Reads the file and, when it is a valid 3D LUT, replaces the loaded one and
// turns it on. A refused file changes nothing and tells the user why.
// Returns whether the LUT was installed.
bool InstallCubeLutFile(const std::string& path);

// The 3D texture of a LUT (RGB32F, linear filtering, clamped).
GLuint MakeLut3DTexture(const CubeLut& lut);
