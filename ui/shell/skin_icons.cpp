/*
 * Loads the skin's images and draws icons in theme colours. LoadAllIcons fills the global icon
 * pairs and emoji list from fixed tables. When the theme's idle icon colour is dark, AddSkinIcon
 * reads the icon's texture back, splits it into two white layers and tints each one; otherwise, or
 * when the split fails, it tints the original texture. The layers are cached by texture, so the
 * readback and split happen once for each. Window icons take a separate path that yields pixels in
 * memory and needs no texture.
 */
#include "ui/shell/skin_icons.h"

#include <unordered_map>

#include <stb/stb_image.h>

#include "app/core/log.h"
#include "app/core/profile.h"
#include "media/proxy_resample.h"
#include "ui/shell/theme_palette.h"

UserIcons g_user_icons;
std::vector<EmojiInfo> g_emojis;

namespace {

// LoadAllIcons compares this by address, not by text, so table rows must use the constant itself
// and not another "=" literal.
constexpr const char* kSame = "=";  // the normal file loaded a second time

// Returns luma in thousandths, 0 to 255000, which avoids rounding; red is the lowest byte of the
// colour.
int Luma601(ImU32 c) {
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return 299 * r + 587 * g + 114 * b;
}

}  // namespace

const std::vector<UserIconFile>& UserIconFiles() {
  static const std::vector<UserIconFile> kFiles = {
      {&UserIcons::a_b, "icons/A_B.png", "icons/A_B_over.png", false},
      {&UserIcons::arrow, "icons/Arrow.png", "icons/Arrow__over.png", false},
      {&UserIcons::backward_play, "icons/Backward play.png", "icons/Backward play__over.png", false},
      {&UserIcons::flip_horizontal, "icons/Flip Horizontal.png", "icons/Flip Horizontal_over.png", false},
      {&UserIcons::full_screen, "icons/Full Screen.png", "icons/Full Screen_over.png", false},
      {&UserIcons::next_video, "icons/Next video.png", "icons/Next video_over.png", false},
      {&UserIcons::play, "icons/Play.png", "icons/Play_over.png", false},
      {&UserIcons::sound, "icons/Sound.png", "icons/Sound_over.png", false},
      {&UserIcons::text, "icons/Text.png", "icons/Text__over.png", false},
      {&UserIcons::draw, "icons/draw.png", "icons/draw_over.png", false},
      {&UserIcons::focus, "icons/focus.png", "icons/focus_over.png", false},
      {&UserIcons::geometry, "icons/geometry.png", "icons/geometry__over.png", false},
      {&UserIcons::loop, "icons/loop.png", "icons/loop_over.png", false},
      {&UserIcons::mouse, "icons/mouse.png", "icons/mouse_over.png", false},
      {&UserIcons::next_image, "icons/next image.png", "icons/next image_over.png", false},
      {&UserIcons::picker, "icons/picker.png", "icons/picker_over.png", false},
      {&UserIcons::previous_image, "icons/previous image.png", "icons/previous image_over.png", false},
      {&UserIcons::previous_video, "icons/previous video.png", "icons/previous video_over.png", false},
      {&UserIcons::search, "icons/search.png", "icons/search_over.png", false},
      {&UserIcons::eraser, "icons/eraser.png", "icons/eraser_over.png", false},
      {&UserIcons::laser, "icons/laser.png", "icons/laser_over.png", false},
      {&UserIcons::undo, "icons/Undo.png", "icons/Undo_over.png", false},
      {&UserIcons::redo, "icons/Redo.png", "icons/Redo_over.png", false},
      {&UserIcons::mark, "icons/mark.png", kSame, false},
      {&UserIcons::minus, "icons/minus.png", kSame, false},
      {&UserIcons::remove, "icons/remove.png", kSame, false},
      {&UserIcons::pinn, "icons/pinn.png", "icons/pinn_over.png", false},
      {&UserIcons::eye, "icons/eye.png", "icons/eye_over.png", true},
      {&UserIcons::wave, "icons/wave.png", "icons/wave_over.png", true},
      {&UserIcons::copy, "icons/copy.png", "", false},
  };
  return kFiles;
}

void LoadAllIcons() {
  for (const UserIconFile& f : UserIconFiles()) {
    IconPair& pair = g_user_icons.*(f.field);
    pair.normal = LoadTextureFromPath(f.normal, f.inverted);
    if (f.over == kSame) {
      pair.over = LoadTextureFromPath(f.normal, f.inverted);
    } else if (f.over[0] != '\0') {
      pair.over = LoadTextureFromPath(f.over, f.inverted);
    } else {
      // An empty texture marks an icon that has no hover image.
      pair.over = IconTexture();
    }
  }
  static const std::pair<const char*, const char*> kEmojis[] = {
      {":smile:", "icons/emoji_smile.png"}, {":laugh:", "icons/emoji_laugh.png"},
      {":like:", "icons/emoji_like.png"},   {":dislike:", "icons/emoji_dislike.png"},
      {":heart:", "icons/emoji_heart.png"}, {":fire:", "icons/emoji_fire.png"},
      {":clap:", "icons/emoji_clap.png"},   {":idea:", "icons/emoji_idea.png"},
  };
  // Built aside and then moved in, so a repeated call replaces the list instead of appending to
  // it.
  std::vector<EmojiInfo> emojis;
  for (const auto& [code, file] : kEmojis) emojis.push_back({code, LoadTextureFromPath(file, false)});
  g_emojis = std::move(emojis);
}

// Takes the most common luma of the nearly opaque pixels as the ground and turns each pixel's
// distance from it into glyph alpha. Both outputs are emptied first, so they stay empty when the
// icon is refused. The input must hold width * height * 4 bytes.
bool SplitIconGroundAndGlyph(const std::uint8_t* rgba, int w, int h, std::vector<std::uint8_t>& ground,
                             std::vector<std::uint8_t>& glyph) {
  ground.clear();
  glyph.clear();
  if (!rgba || w <= 0 || h <= 0) return false;
  const long long count = static_cast<long long>(w) * h;
  long long hist[256] = {};
  long long n = 0;
  auto luma = [&](long long i) {
    const std::uint8_t* p = rgba + i * 4;
    return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
  };
  for (long long i = 0; i < count; ++i) {
    // Soft edges and transparent pixels have blended or meaningless colours, so only alpha 200 and
    // above votes.
    if (rgba[i * 4 + 3] > 199) {
      ++hist[luma(i)];
      ++n;
    }
  }
  if (2 * n < count) return false;
  int u = 0;
  for (int l = 1; l < 256; ++l) {
    // The strict comparison lets the darker luma win a tie.
    if (hist[l] > hist[u]) u = l;
  }
  if (u > 99) return false;
  long long marks = 0;
  for (int l = 0; l < 256; ++l) {
    if (l < u - 64 || l > u + 64) marks += hist[l];
  }
  // At least 2% of the counted pixels must lie more than 64 from the ground: a fully opaque 32 x
  // 32 icon needs 21, since 20 * 50 = 1000 is below 1024.
  if (marks * 50 < n) return false;
  ground.assign(static_cast<std::size_t>(count) * 4, 255);
  glyph.assign(static_cast<std::size_t>(count) * 4, 255);
  for (long long i = 0; i < count; ++i) {
    const int a = rgba[i * 4 + 3];
    const int l = luma(i);
    int k = 0;
    // Each side is scaled by its own span, so black and white both reach 255. With u = 40, luma 20
    // gives (20 * 255 + 20) / 40 = 128 and luma 147 gives (107 + 107 * 255) / 215 = 127. Neither
    // divisor can be zero: l < u implies u > 0, and u is at most 99.
    if (l < u) {
      k = ((u - l) * 255 + u / 2) / u;
    } else {
      k = ((255 - u) / 2 + (l - u) * 255) / (255 - u);
    }
    if (k > 255) k = 255;
    ground[static_cast<std::size_t>(i) * 4 + 3] = static_cast<std::uint8_t>(a);
    // Multiplying by the source alpha keeps the icon's soft outline and leaves transparent pixels
    // empty.
    glyph[static_cast<std::size_t>(i) * 4 + 3] = static_cast<std::uint8_t>(a * k / 255);
  }
  return true;
}

std::uint32_t UploadSkinIconLayer(const std::uint8_t* rgba, int width, int height) {
  GLuint tex = 0;
  glGenTextures_ext(1, &tex);
  glBindTexture_ext(GL_TEXTURE_2D, tex);
  // OpenGL's default minifying filter expects mipmaps, and only level 0 is uploaded here, so the
  // texture would be incomplete without this.
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindTexture_ext(GL_TEXTURE_2D, 0);
  return tex;
}

// The key is the texture's GL name, so a name passed here must keep standing for the same image
// during the run. Needs the GL context current on a first request.
SkinIconLayers SkinIconLayersFor(std::uint64_t texture) {
  static std::unordered_map<std::uint64_t, SkinIconLayers> cache;
  const auto hit = cache.find(texture);
  if (hit != cache.end()) return hit->second;
  SkinIconLayers out;
  if (texture != 0) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px, ground, glyph;
    if (ReadTextureRGBA8(static_cast<GLuint>(texture), w, h, px) &&
        SplitIconGroundAndGlyph(px.data(), w, h, ground, glyph)) {
      out.ground = UploadSkinIconLayer(ground.data(), w, h);
      out.glyph = UploadSkinIconLayer(glyph.data(), w, h);
    }
  }
  // Failures are stored too, as zero layers, so an icon that cannot be split is not read back
  // every frame.
  cache[texture] = out;
  return out;
}

// The limit is in thousandths, so 127999 is the last value below luma 128.
bool ThemeIconsAreDark() { return Luma601(ThemeU32(ThemeRole::icon_idle)) <= 127999; }

void AddSkinIcon(ImDrawList* dl, ImTextureID texture, ImVec2 min, ImVec2 max, ImU32 glyph, ImU32 ground,
                 ImU32 ground2) {
  if (!dl || !texture) return;
  if (ThemeIconsAreDark()) {
    const SkinIconLayers layers = SkinIconLayersFor(reinterpret_cast<std::uintptr_t>(texture));
    if (layers.glyph != 0) {
      const ImTextureID g = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(layers.ground));
      // The order matters: ground first, then the optional second ground over it, then the glyph
      // on top. The layers are white, so each tint appears as its own colour.
      dl->AddImage(g, min, max, ImVec2(0, 0), ImVec2(1, 1), ground);
      if (ground2 != 0) dl->AddImage(g, min, max, ImVec2(0, 0), ImVec2(1, 1), ground2);
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(layers.glyph)), min, max, ImVec2(0, 0),
                   ImVec2(1, 1), glyph);
      return;
    }
  }
  dl->AddImage(texture, min, max, ImVec2(0, 0), ImVec2(1, 1), glyph);
}

void AddThemedIcon(ImDrawList* dl, ImTextureID texture, ImVec2 min, ImVec2 max, bool active) {
  AddSkinIcon(dl, texture, min, max, ThemeU32(active ? ThemeRole::accent : ThemeRole::icon_idle),
              ThemeU32(ThemeRole::tool_bg), active ? ThemeU32(ThemeRole::tool_active_bg) : 0u);
}

// Tries the ready-made image for each size first and falls back to scaling the logo. A size with
// neither source is left out, so the result may be shorter than the size list or empty. The log
// then reads, for example, "16 px (hicolor), 32 px (logo.png)", or "none".
std::vector<WindowIconImage> WindowIconImagesFrom(const IconImageLoader& load, std::string* log) {
  std::vector<WindowIconImage> out;
  std::string summary;
  bool logo_tried = false;
  int lw = 0, lh = 0;
  std::vector<std::uint8_t> logo;
  for (int n : kWindowIconSizes) {
    const std::string name =
        "share/icons/hicolor/" + std::to_string(n) + "x" + std::to_string(n) + "/apps/vestrelplayer.png";
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    std::string source;
    if (load && load(name, w, h, px) && w == n && h == n) {
      source = "hicolor";
    } else {
      // The loader may have filled the buffer with an image of the wrong size.
      px.clear();
      // The logo is loaded at most once, on the first size that needs it, and a failed attempt is
      // not repeated.
      if (!logo_tried) {
        logo_tried = true;
        if (!load || !load("logo.png", lw, lh, logo) || lw <= 0 || lh <= 0) logo.clear();
      }
      if (!logo.empty()) {
        px = AreaDownscaleRGBA(logo.data(), lw, lh, n, n);
        source = "logo.png";
      }
    }
    if (px.empty()) continue;
    out.push_back({n, std::move(px)});
    if (!summary.empty()) summary += ", ";
    summary += std::to_string(n) + " px (" + source + ")";
  }
  if (log) *log = "[Brand] window icon: " + (summary.empty() ? std::string("none") : summary);
  return out;
}

std::vector<WindowIconImage> LoadWindowIconImages() {
  std::string log;
  auto images = WindowIconImagesFrom(
      [](const std::string& name, int& w, int& h, std::vector<std::uint8_t>& px) {
        const std::string path = FindResourcePath(name);
        int n = 0;
        // The last argument forces four channels whatever the file holds; n only receives the
        // file's own count.
        unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
        if (!data) return false;
        // The cast comes first so that the byte count is computed in size_t rather than int.
        px.assign(data, data + static_cast<std::size_t>(w) * h * 4);
        stbi_image_free(data);
        return true;
      },
      &log);
  LogMsg(log);
  return images;
}
