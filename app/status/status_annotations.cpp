/*
 * Reports the drawings on the playhead's frame as JSON for both tracks. Each track's frame number
 * is worked out from the playhead, its strokes and undo depths are read under the playlist lock,
 * and every stroke is reduced to a summary. Track B also tells whether its drawings belong to a
 * row, a clip or neither.
 */
#include "app/status/status_annotations.h"

#include <algorithm>
#include <mutex>

#include "app/review/frame_drawings.h"
#include "playlist/playlist_manager.h"

using nlohmann::json;

json StrokeStatusJson(const AnnotationStroke& s) {
  json o = json::object();
  o["track"] = s.track == 1 ? "B" : "A";
  o["version"] = s.version;
  o["type"] = s.type;
  o["points"] = s.points.size();
  o["color"] = {s.color[0], s.color[1], s.color[2], s.color[3]};
  o["size"] = s.size;
  o["hold"] = s.hold;
  // Stands in for the end points of an empty stroke, where front() and back() would be undefined.
  const StrokePoint none;
  const StrokePoint& first = s.points.empty() ? none : s.points.front();
  const StrokePoint& last = s.points.empty() ? none : s.points.back();
  o["first"] = {s.points.empty() ? 0.0 : double(first.x), s.points.empty() ? 0.0 : double(first.y)};
  o["last"] = {s.points.empty() ? 0.0 : double(last.x), s.points.empty() ? 0.0 : double(last.y)};
  // The bounds start reversed so that the first width replaces them: widths 0.4 and 0.7 give 0.4
  // and 0.7. An empty stroke reports 1 for both.
  float lo = 1.0f, hi = 0.0f;
  for (const StrokePoint& p : s.points) {
    lo = std::min(lo, p.w);
    hi = std::max(hi, p.w);
  }
  o["w_min"] = double(s.points.empty() ? 1.0f : lo);
  o["w_max"] = double(s.points.empty() ? 1.0f : hi);
  return o;
}

namespace {

json TrackJson(int track, std::int32_t playhead) {
  json t = json::object();
  const int frame = AnnotationFrameOf(track, playhead);
  json strokes = json::array();
  std::size_t undo = 0, redo = 0;
  {
    // Held through the whole copy, since the iterator and the strokes point into the shared map.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const FrameAnnotationMap& map = GetAnnotations(track);
    auto it = map.find(frame);
    if (it != map.end()) {
      for (const AnnotationStroke& s : it->second.strokes) strokes.push_back(StrokeStatusJson(s));
      undo = it->second.undo_stack.size();
      redo = it->second.redo_stack.size();
    }
  }
  t["undo"] = undo;
  t["redo"] = redo;
  t["frame"] = frame;
  t["strokes"] = std::move(strokes);
  t["row"] = AnnotationRowOfTrack(track);
  t["version"] = TrackVersionTag(track);
  return t;
}

}  // namespace

json AnnotationStatusJson(std::int32_t playhead) {
  json o = json::object();
  o["a"] = TrackJson(0, playhead);
  json b = TrackJson(1, playhead);
  const TrackBAnnotationHome& home = g_track_b_annotation_home;
  b["clip"] = home.identity;
  // A playlist row takes precedence over a clip key; TrackJson has already set "row", so reading
  // it as an int is valid.
  b["home"] = b["row"].get<int>() >= 0 ? "row" : !home.key.empty() ? "clip" : "none";
  o["b"] = std::move(b);
  o["clips_off_the_rows"] = g_playlist.KeptClipsWithDrawings();
  return o;
}
