// Drawings on frames: one stroke (brush, shape, text) and the drawings of one
// frame with their undo and redo stacks, with the JSON form kept in playlist
// rows, the session configuration and session messages.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct StrokePoint {
  float x = 0.0f;
  float y = 0.0f;
  float pressure = 1.0f;
  bool operator==(const StrokePoint&) const = default;
};

struct AnnotationStroke {
  std::vector<StrokePoint> points;  // normalised picture coordinates
  float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float size = 4.0f;
  float feather = 0.0f;
  int32_t kind = 0;  // 0 brush, 1 text, 2 arrow, 3 rectangle, 4 circle, 5 eraser
  std::string text;
  float text_size = 0.0f;
  int32_t track = 0;
  std::string media_version;
  std::string author;
};

struct FrameAnnotation {
  std::vector<AnnotationStroke> strokes;
  std::vector<std::vector<AnnotationStroke>> undo_stack;
  std::vector<std::vector<AnnotationStroke>> redo_stack;
};

using FrameAnnotations = std::unordered_map<int32_t, FrameAnnotation>;

void to_json(nlohmann::json& j, const AnnotationStroke& s);
// Raises a JSON error for a value it cannot read.
void from_json(const nlohmann::json& j, AnnotationStroke& s);

bool SameStroke(const AnnotationStroke& a, const AnnotationStroke& b);

// Appends every stroke of the source's frames that the target's frame does
// not already hold; the source is not changed.
void MergeMediaStrokes(FrameAnnotations& target, const FrameAnnotations& source);
