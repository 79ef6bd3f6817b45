// The interface fonts: the shipped Geist faces (text with monospace digits,
// menus, section labels, the brand lockup's 600 and 300 faces) and the
// system faces the paint tools' text strokes use, all in Dear ImGui's atlas.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ImFont;
struct ImFontAtlas;

// 5 families x 4 styles, indexed family * 4 + style (0 regular, 1 bold,
// 2 italic, 3 bold italic). Family 0 is the interface text font; 1 to 4 are
// Liberation Sans, Liberation Serif, Liberation Mono and Comic.
inline constexpr int kTextFontFamilies = 5;
extern ImFont* g_text_fonts[kTextFontFamilies * 4];
// The paint faces (families 1 to 4) baked again at TextStrokeLargeBakeSize
// for Latin-1 only, so large text strokes are not an enlarged small bitmap;
// null where a face is missing (and for family 0).
extern ImFont* g_text_fonts_large[kTextFontFamilies * 4];
float TextStrokeLargeBakeSize(float scale);  // 48 s
extern ImFont* g_menu_font;
extern ImFont* g_section_label_font;  // may be null

struct BrandLockupFonts {
  ImFont* semibold = nullptr;  // the 600 face
  ImFont* light = nullptr;     // the 300 face
};
BrandLockupFonts& DefaultBrandLockupFonts();

// The shipped files resolved through the resource search: absolute paths,
// empty where nothing exists.
struct ThemeFontFiles {
  std::string text;           // fonts/geist/Geist-Regular.ttf
  std::string mono;           // fonts/geist/GeistMono-Regular.ttf
  std::string section_label;  // the monospace face again
  std::string semibold;       // fonts/geist/Geist-SemiBold.ttf
  std::string light;          // fonts/geist/Geist-Light.ttf
};
ThemeFontFiles PickThemeFontFiles();
// Where the shipped files are looked up: FindResourcePath unless replaced
// (tests point it at a folder of their own; an empty function restores it).
void SetThemeFontResolver(std::function<std::string(const std::string& relative)> find);

// The paths to try for a system font: the path itself, then the other
// common Linux layouts' spellings of it.
std::vector<std::string> LinuxFontCandidates(const std::string& path);
// The first candidate at which something exists, else empty.
std::string PickBrandFontPath(const std::vector<std::string>& candidates);

// Pixel sizes for an interface scale s.
float BaseFontSize(float scale);          // 16 s
float SectionLabelFontSize(float scale);  // round(0.85 * 16 s)
float BrandFontSize(float scale);         // floor(36.39999771 s + 0.5)

// The code point ranges baked for every interface face (pairs of first and
// last, ending in 0), as Dear ImGui's atlas takes them.
const unsigned short* InterfaceGlyphRanges();

// Adds the interface, menu, section-label and paint fonts to the atlas. Needs
// no interface context, so a worker can fill an atlas before one exists.
void LoadStandardFonts(ImFontAtlas& atlas, float scale);
// A font file that exists and starts like a TrueType or OpenType font.
bool FontFileLoadable(const std::string& path);

// Adds the brand faces and sets the default lockup pair; after
// LoadStandardFonts (the pair falls back to the menu font). Returns the log line.
std::string LoadBrandFonts(ImFontAtlas& atlas, float scale);

// The current font size without the style's font scale factors, so a font
// pushed at that size is not scaled twice.
float SkinUnscaledFontSize();
