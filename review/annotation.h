// Drawings on frames: one stroke (brush, text, arrow, shape) with its author,
// the drawings of one frame with their undo and redo stacks, and the one JSON
// form that carries a stroke into playlist rows, session messages and the
// review export. Strokes are plain values, copied and never shared.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One sampled point, normalised to the picture (0 left/top, 1 right/bottom);
// `w` is the pen-width factor of the sample, 0.1 to 1.
struct StrokePoint {
  float x = 0.0f;
  float y = 0.0f;
  float w = 1.0f;
};

namespace PaintAuthor {
// Who drew a stroke; an empty name is no author. `rgb` is 0xRRGGBB or -1.
struct Author {
  std::string name;
  int32_t rgb = -1;
};
}  // namespace PaintAuthor

struct AnnotationStroke {
  std::vector<StrokePoint> points;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // alpha carries the opacity
  float size = 5.0f;                          // against an 800-pixel picture side
  float feather = 0.0f;
  int32_t type = 0;        // 0 brush, 1 text, 2 arrow, 3 shape
  int32_t shape_type = 0;  // for shapes: 0 rectangle, 1 circle
  std::string text;
  int32_t font_idx = 1;
  bool is_bold = false;
  bool is_italic = false;
  int32_t alignment = 0;  // 0 left, 1 centre, 2 right, 3 justified
  int32_t track = 0;      // 0 A, 1 B
  std::string version;
  PaintAuthor::Author author;
  int32_t hold = 1;  // frames shown from its own, 1 to 999
  bool proposed = false;
};

struct FrameAnnotation {
  std::vector<AnnotationStroke> strokes;
  std::vector<std::vector<AnnotationStroke>> undo_stack;
  std::vector<std::vector<AnnotationStroke>> redo_stack;
};

using FrameAnnotationMap = std::unordered_map<int, FrameAnnotation>;

// Undo and Redo of any record with `strokes` and their two stacks of whole
// stroke lists (a frame's drawings, the contact-sheet canvas): the stack's
// last snapshot becomes the strokes and the current ones go on the other
// stack. False, changing nothing, when the stack to take from is empty.
template <class Drawings>
bool StepStrokeHistory(Drawings& d, bool redo) {
  auto& from = redo ? d.redo_stack : d.undo_stack;
  auto& to = redo ? d.undo_stack : d.redo_stack;
  if (from.empty()) return false;
  to.push_back(std::move(d.strokes));
  d.strokes = std::move(from.back());
  from.pop_back();
  return true;
}
template <class Drawings>
bool UndoStrokes(Drawings& d) {
  return StepStrokeHistory(d, false);
}
template <class Drawings>
bool RedoStrokes(Drawings& d) {
  return StepStrokeHistory(d, true);
}

// Same geometry, style and text; `proposed` is ignored, a hold of 1 matches
// any hold, and authors are compared only when both are signed.
bool SameStroke(const AnnotationStroke& a, const AnnotationStroke& b);

// The short tag of an annotated frame: "A v2 | B v3", "B", "" for no strokes.
std::string AnnotatedFrameTag(const std::vector<AnnotationStroke>& strokes);

// The stroke object (keys sorted, "w" rounded to three decimals). from_json
// expects a default stroke and raises the JSON library's type error on a value
// of the wrong kind; files of earlier builds ([x, y, pressure] points, "kind",
// "media_version", "text_size", an author given as text) are read too.
void to_json(nlohmann::json& j, const StrokePoint& p);
void from_json(const nlohmann::json& j, StrokePoint& p);
void to_json(nlohmann::json& j, const AnnotationStroke& s);
void from_json(const nlohmann::json& j, AnnotationStroke& s);
// A list of stroke objects, each read into a fresh default stroke.
std::vector<AnnotationStroke> StrokesFromJson(const nlohmann::json& list);

namespace PaintAuthor {
nlohmann::json ToJson(const Author& a);
// The author of a stroke object; the empty author when there is none or its
// name is refused.
Author FromStrokeJson(const nlohmann::json& stroke);
// "#rrggbb" of the low 24 bits.
std::string RgbText(int32_t rgb);
// What the review export adds inside one frame's object: ", \"authors\": [...]",
// ", \"hold\": N", ", \"proposed\": true", each only when it applies.
std::string ExportFrameKeys(const std::vector<AnnotationStroke>& strokes);
// A clean author from a display name and a colour (negative for none); the
// excluded name (the system login) gives no author.
Author Local(const std::string& name, int32_t colour, const std::string& excluded);
// The colour shown for an author without one.
int32_t NameColour(const std::string& name);
// Three floats 0..1 packed as 0xRRGGBB.
int32_t PackColour(float r, float g, float b);
}  // namespace PaintAuthor

// Merges a media's drawings into another map without duplicating strokes:
// a stroke already there is completed with the source's author and hold.
void MergeMediaStrokes(FrameAnnotationMap& target, const FrameAnnotationMap& source);
