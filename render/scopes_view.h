// The scopes view: one scope at a time (histogram, RGB parade, waveform or
// vectorscope) from a results record, with its graticule, a kind selector
// above and a clip footer below. The caller fills the model, the view draws it
// with Dear ImGui and returns what the user did.
#pragma once

#include <cstdint>
#include <string>

#include "render/scope_math.h"

struct ImDrawList;
struct ImFont;
struct ImVec2;

enum ScopeKind : std::int32_t {
  kScopeKindHistogram = 0,
  kScopeKindParade = 1,
  kScopeKindWaveform = 2,
  kScopeKindVectorscope = 3,
};

// "histogram", "parade", "waveform", "vectorscope"; "" for anything else.
const char* ScopeKindKey(std::int32_t kind);
// The kind of a key, or -1.
std::int32_t ScopeKindFromKey(const std::string& key);
// The scope bits a kind needs (histogram 1, parade 4, waveform 2, vectorscope 8).
std::uint32_t ScopeBitsForKind(std::int32_t kind);
const char* ScopeKindLabel(std::int32_t kind);
const char* ScopeKindCaption(std::int32_t kind);

// The colours of the scopes by skin role (the roles the scopes use).
std::uint32_t ScopeRoleColor(int role, float alpha_mul = 1.0f);

struct ScopeUiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
};

struct ScopesViewModel {
  float scale = 1.0f;
  ImFont* label_font = nullptr;  // small label font; null: the current font
  std::int32_t kind = kScopeKindHistogram;
  const ScopeResults* results = nullptr;
  bool compact = false;
  float width = 0.0f;
  float height = 0.0f;
  float density_gain = 1.0f;
  bool show_kind_selector = true;
  bool show_footer = true;
  void* density_texture = nullptr;
  std::int32_t max_rects = 12000;
  bool tooltips = false;
};

struct ScopesViewOutput {
  std::int32_t kind = kScopeKindHistogram;
  bool kind_changed = false;
  ScopeUiRect tabs[4];
  ScopeUiRect plot;
  bool plot_hovered = false;
  bool no_picture = false;
  std::int32_t rects_drawn = 0;
  bool truncated = false;
  std::string black_text;
  std::string white_text;
};

// The footer texts "Black clip %.1f%%" and "White clip %.1f%%".
std::string ScopeClipText(const ScopeResults* results, bool white);

ScopesViewOutput DrawScopesView(const ScopesViewModel& model);
std::int32_t DrawScopePlot(ImDrawList* list, const ImVec2& min, const ImVec2& max, const ScopeResults* results,
                           std::int32_t kind, const ScopesViewModel& model, float rounding, bool* no_picture,
                           bool* truncated);

namespace ScopesViewDetail {

// The level of a density cell with `count` on a grid peaking at `peak`: 0 to 16.
int DensityLevel(std::uint32_t count, std::uint32_t peak, float gain);
std::int32_t DrawDensity(ImDrawList* list, const ImVec2& min, const ImVec2& max, const ScopeDensity& d,
                         std::uint32_t color, float gain, std::int32_t max_rects, bool* truncated);
void DrawHistogram(ImDrawList* list, const ImVec2& min, const ImVec2& max, const ScopeResults& r, float scale);
std::int32_t DrawVectorscope(ImDrawList* list, const ImVec2& min, const ImVec2& max, const ScopeResults& r,
                             const ScopesViewModel& model, bool* truncated);
void DrawIreGraticule(ImDrawList* list, const ImVec2& min, const ImVec2& max, std::int32_t rows, bool labels,
                      ImFont* font, float level_low, float level_high);
// The histogram's scale: the largest count over the inner bins, else the peak, else 1.
std::uint32_t HistogramScalePeak(const ScopeResults& r);

}  // namespace ScopesViewDetail
