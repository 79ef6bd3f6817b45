#include "review/annotation.h"

#include <climits>
#include <cmath>

namespace {

float NumberOf(const nlohmann::json& v, const char* what) {
  if (!v.is_number()) throw nlohmann::json::type_error::create(302, std::string(what) + " must be a number", &v);
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 3.0e38)
    throw nlohmann::json::type_error::create(302, std::string(what) + " is out of range", &v);
  return static_cast<float>(d);
}

int32_t IntOf(const nlohmann::json& v, const char* what) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX))
        throw nlohmann::json::type_error::create(302, std::string(what) + " is out of range", &v);
      return static_cast<int32_t>(v.get<uint64_t>());
    }
    const int64_t x = v.get<int64_t>();
    if (x < INT32_MIN || x > INT32_MAX)
      throw nlohmann::json::type_error::create(302, std::string(what) + " is out of range", &v);
    return static_cast<int32_t>(x);
  }
  throw nlohmann::json::type_error::create(302, std::string(what) + " must be an integer", &v);
}

}  // namespace

void to_json(nlohmann::json& j, const AnnotationStroke& s) {
  j = nlohmann::json::object();
  nlohmann::json pts = nlohmann::json::array();
  for (const StrokePoint& p : s.points) {
    pts.push_back({static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.pressure)});
  }
  j["points"] = std::move(pts);
  j["color"] = {static_cast<double>(s.color[0]), static_cast<double>(s.color[1]),
                static_cast<double>(s.color[2]), static_cast<double>(s.color[3])};
  j["size"] = static_cast<double>(s.size);
  j["feather"] = static_cast<double>(s.feather);
  j["kind"] = s.kind;
  if (!s.text.empty()) j["text"] = s.text;
  if (s.text_size != 0.0f) j["text_size"] = static_cast<double>(s.text_size);
  j["track"] = s.track;
  if (!s.media_version.empty()) j["media_version"] = s.media_version;
  if (!s.author.empty()) j["author"] = s.author;
}

void from_json(const nlohmann::json& j, AnnotationStroke& s) {
  if (!j.is_object()) throw nlohmann::json::type_error::create(302, "a stroke must be an object", &j);
  AnnotationStroke out;
  if (j.contains("points")) {
    const auto& pts = j.at("points");
    if (!pts.is_array()) throw nlohmann::json::type_error::create(302, "points must be a list", &pts);
    out.points.reserve(pts.size());
    for (const auto& p : pts) {
      if (!p.is_array() || p.size() < 2) throw nlohmann::json::type_error::create(302, "a point needs x and y", &p);
      StrokePoint sp;
      sp.x = NumberOf(p[0], "x");
      sp.y = NumberOf(p[1], "y");
      if (p.size() > 2) sp.pressure = NumberOf(p[2], "pressure");
      out.points.push_back(sp);
    }
  }
  if (j.contains("color")) {
    const auto& c = j.at("color");
    if (!c.is_array() || c.size() != 4) throw nlohmann::json::type_error::create(302, "color needs 4 numbers", &c);
    for (int i = 0; i < 4; ++i) out.color[i] = NumberOf(c[static_cast<size_t>(i)], "color");
  }
  if (j.contains("size")) out.size = NumberOf(j.at("size"), "size");
  if (j.contains("feather")) out.feather = NumberOf(j.at("feather"), "feather");
  if (j.contains("kind")) out.kind = IntOf(j.at("kind"), "kind");
  if (j.contains("text")) out.text = j.at("text").get<std::string>();
  if (j.contains("text_size")) out.text_size = NumberOf(j.at("text_size"), "text_size");
  if (j.contains("track")) out.track = IntOf(j.at("track"), "track");
  if (j.contains("media_version")) out.media_version = j.at("media_version").get<std::string>();
  if (j.contains("author")) out.author = j.at("author").get<std::string>();
  s = std::move(out);
}

bool SameStroke(const AnnotationStroke& a, const AnnotationStroke& b) {
  if (a.points != b.points) return false;
  for (int i = 0; i < 4; ++i)
    if (a.color[i] != b.color[i]) return false;
  return a.size == b.size && a.feather == b.feather && a.kind == b.kind && a.text == b.text &&
         a.text_size == b.text_size && a.track == b.track && a.media_version == b.media_version &&
         a.author == b.author;
}

void MergeMediaStrokes(FrameAnnotations& target, const FrameAnnotations& source) {
  for (const auto& [frame, fa] : source) {
    if (fa.strokes.empty()) continue;
    FrameAnnotation& t = target[frame];
    for (const AnnotationStroke& s : fa.strokes) {
      bool have = false;
      for (const AnnotationStroke& e : t.strokes) {
        if (SameStroke(e, s)) {
          have = true;
          break;
        }
      }
      if (!have) t.strokes.push_back(s);
    }
  }
}
