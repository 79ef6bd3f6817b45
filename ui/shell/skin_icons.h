// The skin's raster icons: the toolbar icons with their hover twins, the
// chat's emoji images, the window icon images, and the two tintable layers
// (ground and glyph) cut from an icon so that it reads in light themes too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "render/gl_ext.h"

struct IconPair {
  IconTexture normal;
  IconTexture over;
};

// One field per toolbar icon, named after the file stems.
struct UserIcons {
  IconPair a_b, arrow, backward_play, flip_horizontal, full_screen, next_video, play, sound, text, draw, focus,
      geometry, loop, mouse, next_image, picker, previous_image, previous_video, search, eraser, laser, undo, redo,
      mark, minus, remove, pinn, eye, wave, copy;
};
extern UserIcons g_user_icons;

struct EmojiInfo {
  std::string code;
  IconTexture texture;
};
extern std::vector<EmojiInfo> g_emojis;

// The toolbar icons' files: normal, hover ("" none, same file loaded again
// as its own texture where the table says so) and inversion.
struct UserIconFile {
  IconPair UserIcons::*field;
  const char* normal;
  const char* over;
  bool inverted;
};
const std::vector<UserIconFile>& UserIconFiles();

// With the GL context current: loads every icon and emoji image.
void LoadAllIcons();

// A light glyph on a dark ground split into a white ground layer (the source
// alpha) and a white glyph layer (alpha by the contrast to the ground). False
// for an icon that is mostly transparent, on a light ground or without marks.
bool SplitIconGroundAndGlyph(const std::uint8_t* rgba, int width, int height, std::vector<std::uint8_t>& ground,
                             std::vector<std::uint8_t>& glyph);

struct SkinIconLayers {
  std::uint64_t ground = 0;
  std::uint64_t glyph = 0;
};
// An RGBA8 texture with linear filters and clamped edges.
std::uint32_t UploadSkinIconLayer(const std::uint8_t* rgba, int width, int height);
// The layers of an icon texture, made once per texture and kept for the run.
SkinIconLayers SkinIconLayersFor(std::uint64_t texture);

// Whether the theme's icon_idle colour is dark (Rec. 601 luma below 128):
// the light themes, whose icons are drawn through their layers.
bool ThemeIconsAreDark();
void AddSkinIcon(ImDrawList* dl, ImTextureID texture, ImVec2 min, ImVec2 max, ImU32 glyph, ImU32 ground,
                 ImU32 ground2);
void AddThemedIcon(ImDrawList* dl, ImTextureID texture, ImVec2 min, ImVec2 max, bool active);

// The window icon sizes and images (size, RGBA8 rows top-down).
inline constexpr int kWindowIconSizes[] = {16, 32, 48, 256};
struct WindowIconImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};
// `load` reads a resource as RGBA8 (false when it cannot); `log` gets the
// "[Brand] window icon: ..." line.
using IconImageLoader = std::function<bool(const std::string& name, int& w, int& h, std::vector<std::uint8_t>& px)>;
std::vector<WindowIconImage> WindowIconImagesFrom(const IconImageLoader& load, std::string* log);
// The same from the installed resources; logs.
std::vector<WindowIconImage> LoadWindowIconImages();
