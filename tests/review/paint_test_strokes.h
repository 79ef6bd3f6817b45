// Strokes for the paint tests, built from normalised points.
#pragma once

#include <initializer_list>

#include "review/annotation.h"

namespace painttest {

// Short helpers that turn a brace list of points into an AnnotationStroke; a point written as {x,
// y} gets w 1.
struct P {
  float x, y, w = 1.0f;
};

inline AnnotationStroke Stroke(int type, std::initializer_list<P> points, float size = 5.0f, float feather = 0.0f,
                               int shape_type = 0) {
  AnnotationStroke s;
  s.type = type;
  s.shape_type = shape_type;
  s.size = size;
  s.feather = feather;
  // Only red and alpha are set; green and blue keep the defaults of AnnotationStroke.
  s.color[0] = 1.0f;
  s.color[3] = 1.0f;
  for (const P& p : points) {
    StrokePoint q;
    q.x = p.x;
    q.y = p.y;
    q.w = p.w;
    s.points.push_back(q);
  }
  return s;
}

}  // namespace painttest
