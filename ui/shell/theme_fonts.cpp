/*
 * Finds font files and bakes them into an ImGui atlas, publishing the results through global
 * pointers that the drawing code reads. PickThemeFontFiles looks up the shipped faces, and AddFile
 * checks and loads a file; when one is missing, system fonts and then a font already loaded take
 * its place. LoadStandardFonts must run before LoadBrandFonts, which falls back to the menu font
 * it sets. The pointers belong to the atlas and are valid as long as it keeps its fonts.
 */
#include "ui/shell/theme_fonts.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/profile.h"

// Indexed by family * 4 + style. Family 0 is the interface face, with the same font in its four
// styles.
ImFont* g_text_fonts[kTextFontFamilies * 4] = {};
// Null where there is no large bake: for family 0 and for faces not found on the system.
ImFont* g_text_fonts_large[kTextFontFamilies * 4] = {};
ImFont* g_menu_font = nullptr;
// Stays null when the face cannot be loaded, so users need a fallback of their own.
ImFont* g_section_label_font = nullptr;

namespace {

// A function-local static is built on first use, so it is ready even if called during static
// initialisation.
std::function<std::string(const std::string&)>& Resolver() {
  static std::function<std::string(const std::string&)> find;
  return find;
}

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Turns a path that does not exist into an empty string, which callers read as "not shipped".
std::string Shipped(const std::string& relative) {
  const std::string path = Resolver() ? Resolver()(relative) : FindResourcePath(relative);
  return Exists(path) ? path : std::string();
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// What the interface's texts draw beyond Latin-1: punctuation, the euro
// and trade mark signs, arrows, the mathematical operators (the minus sign
// of "\u2212 21 dB", the infinity of silence), box drawing and geometric
// shapes. A code point a face lacks costs nothing: the atlas skips it.
#define VP_TEXT_RANGES_ABOVE_LATIN1 \
  0x2010, 0x205E, 0x20AC, 0x20AC, 0x2122, 0x2122, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2500, 0x25FF, 0
// The text faces without their digits, which the monospace face gives.
const ImWchar kTextRangesNoDigits[] = {0x0020, 0x002F, 0x003A, 0x00FF, VP_TEXT_RANGES_ABOVE_LATIN1};
// Pairs are inclusive and the list ends with 0. This fills exactly the hole between 0x2F and 0x3A
// in the list above. ImGui keeps the pointer until the atlas is built, so these lists must be
// static.
const ImWchar kDigits[] = {0x0030, 0x0039, 0};
const ImWchar kTextRanges[] = {0x0020, 0x00FF, VP_TEXT_RANGES_ABOVE_LATIN1};
const ImWchar kLatin1[] = {0x0020, 0x00FF, 0};
#undef VP_TEXT_RANGES_ABOVE_LATIN1

// Adds a font file when it can be loaded; null otherwise. The atlas keeps
// its own copy of the bytes.
ImFont* AddFile(ImFontAtlas& atlas, const std::string& path, float size, float offset_y, const ImWchar* ranges,
                bool merge = false, int oversample_h = 3) {
  if (!FontFileLoadable(path)) return nullptr;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return nullptr;
  // The atlas owns the data and frees it with ImGui's allocator, so it must come from IM_ALLOC and
  // not from new or malloc.
  void* data = IM_ALLOC(bytes.size());
  std::memcpy(data, bytes.data(), bytes.size());
  ImFontConfig cfg;
  cfg.GlyphOffset = ImVec2(0, offset_y);
  cfg.MergeMode = merge;
  cfg.FontDataOwnedByAtlas = true;
  cfg.OversampleH = oversample_h;
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.0fpx", name.c_str(), static_cast<double>(size));
  return atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &cfg, ranges);
}

// The shipped face, with the monospace face's digits merged in when present.
ImFont* AddTextFace(ImFontAtlas& atlas, const ThemeFontFiles& f, float size, float offset_y) {
  // In a merge the glyph already present wins, so the text face leaves its digits out when the
  // monospace face is to supply them. Without that face it keeps its own.
  const bool mono = FontFileLoadable(f.mono);
  ImFont* font = AddFile(atlas, f.text, size, offset_y, mono ? kTextRangesNoDigits : kTextRanges);
  // Merging goes into the font added last, so no other font may be added between these two calls.
  if (font && mono) AddFile(atlas, f.mono, size, offset_y, kDigits, true);
  return font;
}

// Tried in order; the same faces are listed under the different folders distributions use.
const char* const kSystemTextFonts[] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/liberation-sans/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/gnu-free/FreeSans.ttf",
};

ImFont* AddSystemText(ImFontAtlas& atlas, float size, float offset_y) {
  for (const char* path : kSystemTextFonts) {
    if (ImFont* f = AddFile(atlas, path, size, offset_y, kTextRanges)) return f;
  }
  return nullptr;
}

// Indexed by family - 1, then by style: regular, bold, italic, bold italic. Families start at 1
// because 0 is the interface face.
const char* const kPaintFonts[4][4] = {
    {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf"},
    {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf"},
    {"/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationMono-Italic.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationMono-BoldItalic.ttf"},
    {"/usr/share/fonts/truetype/msttcorefonts/comic.ttf", "/usr/share/fonts/truetype/msttcorefonts/comicbd.ttf",
     "/usr/share/fonts/truetype/msttcorefonts/comici.ttf", "/usr/share/fonts/truetype/msttcorefonts/comicz.ttf"},
};

}  // namespace

static_assert(sizeof(ImWchar) == sizeof(unsigned short), "the ranges are handed out as 16-bit code points");
// A static list ended by 0; the caller must not free it.
const unsigned short* InterfaceGlyphRanges() { return kTextRanges; }

BrandLockupFonts& DefaultBrandLockupFonts() {
  static BrandLockupFonts fonts;
  return fonts;
}

// Asked anew at each lookup, so it must be set before the fonts are loaded. An empty function
// brings back FindResourcePath.
void SetThemeFontResolver(std::function<std::string(const std::string& relative)> find) {
  Resolver() = std::move(find);
}

ThemeFontFiles PickThemeFontFiles() {
  ThemeFontFiles f;
  f.text = Shipped("fonts/geist/Geist-Regular.ttf");
  f.mono = Shipped("fonts/geist/GeistMono-Regular.ttf");
  // Section labels use the monospace file, baked on its own at their size.
  f.section_label = f.mono;
  f.semibold = Shipped("fonts/geist/Geist-SemiBold.ttf");
  f.light = Shipped("fonts/geist/Geist-Light.ttf");
  return f;
}

// Gives the path itself first, then where other distributions keep the same file.
// ".../truetype/dejavu/DejaVuSansMono.ttf" adds
// "/usr/share/fonts/dejavu-sans-mono-fonts/DejaVuSansMono.ttf" and
// "/usr/share/fonts/dejavu/DejaVuSansMono.ttf". The files are not checked here.
std::vector<std::string> LinuxFontCandidates(const std::string& path) {
  std::vector<std::string> out{path};
  const std::string root = "/usr/share/fonts/truetype/";
  if (!StartsWith(path, root.c_str())) return out;
  const std::string rest = path.substr(root.size());
  const std::size_t slash = rest.find('/');
  // Needs exactly one folder between the root and the file; other shapes get no alternatives.
  if (slash == std::string::npos || slash == 0 || rest.find('/', slash + 1) != std::string::npos) return out;
  const std::string folder = rest.substr(0, slash);
  const std::string file = rest.substr(slash + 1);
  if (file.empty()) return out;
  if (folder == "liberation") {
    for (const char* kind : {"Sans", "Serif", "Mono"}) {
      if (StartsWith(file, (std::string("Liberation") + kind).c_str())) {
        std::string lower = kind;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back("/usr/share/fonts/liberation-" + lower + "/" + file);
        break;
      }
    }
  } else if (folder == "dejavu") {
    // The longer prefix must come first: "DejaVuSans" also matches the Mono files.
    static const std::pair<const char*, const char*> kKinds[] = {
        {"DejaVuSansMono", "sans-mono"}, {"DejaVuSans", "sans"}, {"DejaVuSerif", "serif"}};
    for (const auto& [prefix, spelled] : kKinds) {
      if (StartsWith(file, prefix)) {
        out.push_back(std::string("/usr/share/fonts/dejavu-") + spelled + "-fonts/" + file);
        break;
      }
    }
  }
  out.push_back("/usr/share/fonts/" + folder + "/" + file);
  return out;
}

// Checks that the path exists, not that it holds a font; AddFile does that when loading.
std::string PickBrandFontPath(const std::vector<std::string>& candidates) {
  for (const std::string& c : candidates) {
    if (Exists(c)) return c;
  }
  return std::string();
}

// Looks at the first four bytes: 00 01 00 00 or one of three tags. A file shorter than that fails
// the read and is refused.
bool FontFileLoadable(const std::string& path) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  unsigned char head[4] = {};
  if (!in.read(reinterpret_cast<char*>(head), 4)) return false;
  const bool truetype = head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0;
  const bool tagged = std::memcmp(head, "true", 4) == 0 || std::memcmp(head, "OTTO", 4) == 0 ||
                      std::memcmp(head, "ttcf", 4) == 0;
  return truetype || tagged;
}

float BaseFontSize(float scale) { return 16.0f * scale; }

float TextStrokeLargeBakeSize(float scale) { return 48.0f * scale; }

float SectionLabelFontSize(float scale) { return std::round(0.85f * BaseFontSize(scale)); }

// Rounds to whole pixels: scale 1 gives 36 and scale 1.5 gives 55.
float BrandFontSize(float scale) {
  const float k = 36.39999771f;
  return std::floor(k * scale + 0.5f);
}

// The text font goes in first: in an empty atlas that makes it ImGui's default font. It always
// ends up non-null through ImGui's built-in font, so later steps can fall back to it.
void LoadStandardFonts(ImFontAtlas& atlas, float s) {
  const float b = BaseFontSize(s);
  const ThemeFontFiles f = PickThemeFontFiles();

  ImFont* text = AddTextFace(atlas, f, b, -2.75f * s);
  if (!text) text = AddSystemText(atlas, b, -3.5f * s);
  if (!text) {
    ImFontConfig cfg;
    cfg.SizePixels = b;
    cfg.GlyphOffset = ImVec2(0, -3.5f * s);
    text = atlas.AddFontDefault(&cfg);
  }
  for (int style = 0; style < 4; ++style) g_text_fonts[style] = text;
  // Clears pointers from an earlier load, since family 0 gets no large font below.
  for (ImFont*& f : g_text_fonts_large) f = nullptr;

  // The same face is baked again because the glyph offset is fixed per font: menus need their text
  // at another height.
  ImFont* menu = AddTextFace(atlas, f, b, 0.75f * s);
  if (!menu) menu = AddSystemText(atlas, b, 0.0f);
  g_menu_font = menu ? menu : text;

  g_section_label_font = AddFile(atlas, f.section_label, SectionLabelFontSize(s), 0.0f, kTextRanges);

  for (int family = 1; family < kTextFontFamilies; ++family) {
    for (int style = 0; style < 4; ++style) {
      ImFont* found = nullptr;
      std::string path;
      for (const std::string& c : LinuxFontCandidates(kPaintFonts[family - 1][style])) {
        if ((found = AddFile(atlas, c, b, -3.5f * s, kTextRanges))) {
          // Remembers which candidate loaded, so the large bake uses the same file.
          path = c;
          break;
        }
      }
      g_text_fonts[family * 4 + style] = found ? found : text;
      // Large glyphs need no horizontal oversampling; Latin-1 keeps the atlas small.
      const float big = TextStrokeLargeBakeSize(s);
      // The offset grows with the size to keep the same relative place: at scale 1 the size goes
      // from 16 to 48 and the offset from -3.5 to -10.5.
      g_text_fonts_large[family * 4 + style] =
          found ? AddFile(atlas, path, big, -3.5f * s * big / b, kLatin1, false, 1) : nullptr;
    }
  }
}

// Prefers the shipped semibold, then a bold system face; a weight that cannot be loaded uses the
// menu font. The returned line tells which files were used, for a log.
std::string LoadBrandFonts(ImFontAtlas& atlas, float s) {
  const float size = BrandFontSize(s);
  const ThemeFontFiles f = PickThemeFontFiles();
  std::string semibold_path = f.semibold;
  if (semibold_path.empty()) {
    std::vector<std::string> candidates = LinuxFontCandidates("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf");
    for (const std::string& c : LinuxFontCandidates("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"))
      candidates.push_back(c);
    semibold_path = PickBrandFontPath(candidates);
  }
  ImFont* semibold = semibold_path.empty() ? nullptr : AddFile(atlas, semibold_path, size, 0.0f, kTextRanges);
  ImFont* light = f.light.empty() ? nullptr : AddFile(atlas, f.light, size, 0.0f, kTextRanges);
  BrandLockupFonts& pair = DefaultBrandLockupFonts();
  pair.semibold = semibold ? semibold : g_menu_font;
  pair.light = light ? light : g_menu_font;
  char px[32];
  std::snprintf(px, sizeof px, "%g", static_cast<double>(size));
  return std::string("[Brand] lockup fonts at ") + px + " px: 600 = " +
         (semibold ? semibold_path : std::string("the regular font (no bold face found)")) + ", 300 = " +
         (light ? f.light : std::string("the regular font"));
}

// Divides out the global and window scales: 24 under a global scale of 1.5 gives 16. The read-only
// window getter does not mark the window as used and may return null, which counts as scale 1; a
// product of zero returns the size unchanged.
float SkinUnscaledFontSize() {
  const float size = ImGui::GetFontSize();
  const ImGuiWindow* w = ImGui::GetCurrentWindowRead();
  const float product = ImGui::GetIO().FontGlobalScale * (w ? w->FontWindowScale : 1.0f);
  return product > 0.0f ? size / product : size;
}
