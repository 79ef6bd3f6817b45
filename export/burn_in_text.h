// Text burnt into pictures outside the interface (annotation text in
// screenshots and exports): TrueType fonts from the system's font folders,
// loaded once and shared through one cache, and anti-aliased text drawn
// into float RGBA pixels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A view of float RGBA pixels, rows from the top, no padding; owns nothing.
struct BurnInCanvas {
  int width = 0;
  int height = 0;
  float* pixels = nullptr;
};

// One font file, read whole; read-only once loaded and shared by threads.
class BurnInFont {
 public:
  BurnInFont();
  ~BurnInFont();
  BurnInFont(const BurnInFont&) = delete;
  BurnInFont& operator=(const BurnInFont&) = delete;

  // Reads and prepares the first font of the file; false (holding no
  // bytes) when it is not a usable TrueType or OpenType font.
  bool Load(const std::string& path);

  std::vector<unsigned char> bytes;
  int ascent = 0;   // font units, from the horizontal header
  int descent = 0;  // negative
  int line_gap = 0;
  bool loaded = false;

  struct Info;  // the rasteriser's description, pointing into `bytes`
  std::unique_ptr<Info> info;
};

// Family 2 serif, 3 monospace, anything else sans serif.
std::vector<std::string> BurnInFontCandidates(int family, bool bold, bool italic);

// Every path ever tried stays in the cache, loaded or failed.
class BurnInFontCache {
 public:
  // `root` is put in front of every candidate path; empty for the system's
  // own folders.
  explicit BurnInFontCache(std::string root = {});
  // The first candidate that loads; null when none does.
  std::shared_ptr<const BurnInFont> Get(int family, bool bold, bool italic);
  // How many files were read so far (each at most once).
  int files_read() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const BurnInFont>> fonts_;
  std::string root_;
  int files_read_ = 0;
};

// The one cache of burnt-in text, made on first use. Its search starts at
// VESTREL_TEST_FONT_ROOT when that is set (tests point it at a folder of
// their own).
BurnInFontCache& ExportFonts();

// Bad UTF-8 becomes U+FFFD, one per byte that starts nothing valid.
std::vector<std::uint32_t> BurnInUtf8ToCodepoints(const std::string& text);

// The width in pixels of one line drawn at pixel height `size`.
float BurnInMeasureText(const BurnInFont& font, const std::string& text, float size);

// One line with (x, y) the anchor and the top of the line; align 0 starts
// at x, 1 and 3 centre on x, 2 end at x. Pixels outside are skipped.
void BurnInDrawText(BurnInCanvas& canvas, const BurnInFont& font, float x, float y, const std::string& text,
                    float size, const float colour[4], int align);

// The review status icon (1 check, 2 cross, anything else the clock) in the
// square of side `size` at (x, y); its round strokes may spill out by half
// their width plus a pixel.
void BurnInDrawStatusIcon(BurnInCanvas& canvas, float x, float y, float size, int kind, const float colour[4]);

// Blends coverage `k` (0..1) of `colour` into one pixel with the "over" rule.
void BurnInBlendPixel(float* px, const float colour[4], float k);
