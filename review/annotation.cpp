/*
 * Turns annotation strokes into JSON and back, compares and merges them, and shapes the author
 * names and colours they carry. StrokesFromJson hands each element to the stroke reader, which
 * gets the points through the point reader and the author through the PaintAuthor helpers. A wrong
 * structure throws a JSON exception, while out-of-range numbers and unusable names fall back to a
 * limit or a default. MergeMediaStrokes relies on SameStroke, which treats an empty author or a
 * hold of 1 as unknown, so the two must change together.
 */
#include "review/annotation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "app/core/text.h"

namespace {

using nlohmann::json;

// Three decimals are enough for a pen-width factor and keep the files short.
double RoundThousandths(double v) { return std::round(v * 1000.0) / 1000.0; }

// Writes 0.33374f as 0.334, and NaN or infinity as full width. ReadWidth rounds the same way, so a
// width stays unchanged through further loads and saves.
double WrittenWidth(float w) {
  if (!std::isfinite(w)) return 1.0;
  if (w <= 0.1f) return 0.1;
  if (w >= 1.0f) return 1.0;
  return RoundThousandths(static_cast<double>(static_cast<float>(RoundThousandths(static_cast<double>(w)))));
}

// The range tests come before the cast, since a double beyond the range of float must not be
// converted. Negative values give 0.1, values from 1 up give 1.
float ReadWidth(const json& v) {
  if (!v.is_number()) return 1.0f;
  const double d = v.get<double>();
  if (d < 0.0) return 0.1f;
  if (d > 2.0) return 1.0f;
  const float f = static_cast<float>(d);
  if (!std::isfinite(f)) return 1.0f;
  if (f <= 0.1f) return 0.1f;
  if (f < 1.0f) return static_cast<float>(RoundThousandths(static_cast<double>(f)));
  return 1.0f;
}

bool IsBidiControl(uint32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

bool IsControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// U+FFFD is refused because malformed bytes decode to it, which is how AcceptableName turns down
// ill-formed UTF-8.
bool RefusedChar(uint32_t cp) { return cp == kReplacementChar || IsControl(cp) || IsBidiControl(cp); }

bool AllSpaces(std::string_view s) {
  for (char c : s)
    if (c != ' ') return false;
  return true;
}

// 1 to 128 bytes of well-formed UTF-8 without controls, U+FFFD or bidi marks,
// and not only spaces.
bool AcceptableName(std::string_view name) {
  if (name.empty() || name.size() > 128 || AllSpaces(name)) return false;
  size_t pos = 0;
  while (pos < name.size()) {
    uint32_t cp = 0;
    const size_t n = Utf8Decode(name, pos, cp);
    // A length of 0 also has to end the loop, as pos would not move.
    if (n == 0 || RefusedChar(cp)) return false;
    pos += n;
  }
  return true;
}

// Returns -1 for no colour, which keeps it apart from black, 0. "#4363d8" gives 0x4363d8; a
// missing '#', another length or one bad digit gives -1.
int32_t ReadRgb(const json& author) {
  auto it = author.find("rgb");
  if (it == author.end() || !it->is_string()) return -1;
  const std::string& t = it->get_ref<const std::string&>();
  if (t.size() != 7 || t[0] != '#') return -1;
  int32_t v = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = t[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Numbers as the JSON library reads them (booleans as 0 or 1, floats cut
// toward zero for integers), kept inside the target type's range.
float FloatOf(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
  if (!v.is_number()) throw json::type_error::create(302, "type must be number, but is " + std::string(v.type_name()), &v);
  // The bounds are the largest finite float values, so the conversion stays defined and 1e300
  // becomes that maximum.
  return static_cast<float>(std::clamp(v.get<double>(), -3.4028234663852886e38, 3.4028234663852886e38));
}

int32_t IntOf(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // Tested before is_number_integer, which is true for unsigned values too: 18446744073709551615
  // would come out of int64_t as -1 instead of INT32_MAX.
  if (v.is_number_unsigned()) return static_cast<int32_t>(std::min<uint64_t>(v.get<uint64_t>(), INT32_MAX));
  if (v.is_number_integer()) return static_cast<int32_t>(std::clamp<int64_t>(v.get<int64_t>(), INT32_MIN, INT32_MAX));
  if (v.is_number_float()) return static_cast<int32_t>(std::clamp(v.get<double>(), -2147483648.0, 2147483647.0));
  throw json::type_error::create(302, "type must be number, but is " + std::string(v.type_name()), &v);
}

// Unlike IntOf this does not throw: anything but "B", "b" or the integer 1 falls on track 0, the
// float 1.0 included.
int32_t TrackOf(const json& v) {
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    return t == "B" || t == "b" ? 1 : 0;
  }
  if (v.is_number_unsigned()) return v.get<uint64_t>() == 1 ? 1 : 0;
  if (v.is_number_integer()) return v.get<int64_t>() == 1 ? 1 : 0;
  return 0;
}

// A value outside 2 to 999 is dropped to 1, not clamped, so 1000 reads as 1.
int32_t HoldOf(const json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t h = v.get<uint64_t>();
    return h >= 2 && h <= 999 ? static_cast<int32_t>(h) : 1;
  }
  if (v.is_number_integer()) {
    const int64_t h = v.get<int64_t>();
    return h >= 2 && h <= 999 ? static_cast<int32_t>(h) : 1;
  }
  return 1;
}

}  // namespace

// Drawn content must match exactly, but hold and author are matched loosely, so the relation is
// not transitive: holds 3 and 1 match, 1 and 5 match, 3 and 5 do not. proposed is not compared.
bool SameStroke(const AnnotationStroke& a, const AnnotationStroke& b) {
  if (a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.points.size(); ++i) {
    const StrokePoint &p = a.points[i], &q = b.points[i];
    if (!(p.x == q.x) || !(p.y == q.y) || !(p.w == q.w)) return false;
  }
  for (int i = 0; i < 4; ++i)
    if (!(a.color[i] == b.color[i])) return false;
  if (!(a.size == b.size) || !(a.feather == b.feather)) return false;
  if (a.type != b.type || a.shape_type != b.shape_type) return false;
  if (a.text != b.text) return false;
  if (a.font_idx != b.font_idx || a.is_bold != b.is_bold || a.is_italic != b.is_italic) return false;
  if (a.alignment != b.alignment || a.track != b.track) return false;
  if (a.version != b.version) return false;
  if (a.hold != b.hold && a.hold != 1 && b.hold != 1) return false;
  if (!a.author.name.empty() && !b.author.name.empty())
    return a.author.name == b.author.name && a.author.rgb == b.author.rgb;
  return true;
}

// The first stroke of a track fixes its version and later ones are ignored. Strokes B "v2", A "",
// B "v3" give "A | B v2"; no strokes give an empty text.
std::string AnnotatedFrameTag(const std::vector<AnnotationStroke>& strokes) {
  bool on[2] = {false, false};
  std::string version[2];
  for (const AnnotationStroke& s : strokes) {
    const int t = s.track == 1 ? 1 : 0;
    if (!on[t]) {
      on[t] = true;
      version[t] = s.version;
    }
  }
  std::string out;
  if (on[0]) out = version[0].empty() ? "A" : "A " + version[0];
  if (on[1]) {
    if (!out.empty()) out += " | ";
    out += version[1].empty() ? "B" : "B " + version[1];
  }
  return out;
}

void to_json(json& j, const StrokePoint& p) {
  j = json::object();
  j["x"] = static_cast<double>(p.x);
  j["y"] = static_cast<double>(p.y);
  // Left out at full width, the value from_json assumes when the key is absent.
  if (p.w != 1.0f) j["w"] = WrittenWidth(p.w);
}

void from_json(const json& j, StrokePoint& p) {
  // Earlier builds wrote a point as [x, y, pressure].
  if (j.is_array()) {
    p.x = FloatOf(j.at(0));
    p.y = FloatOf(j.at(1));
    p.w = j.size() > 2 ? ReadWidth(j[2]) : 1.0f;
    return;
  }
  if (!j.is_object()) throw json::type_error::create(302, "a point must be an object", &j);
  auto x = j.find("x"), y = j.find("y"), w = j.find("w");
  p.x = x == j.end() ? 0.0f : FloatOf(*x);
  p.y = y == j.end() ? 0.0f : FloatOf(*y);
  p.w = w == j.end() ? 1.0f : ReadWidth(*w);
}

void to_json(json& j, const AnnotationStroke& s) {
  j = json::object();
  json pts = json::array();
  for (const StrokePoint& p : s.points) pts.push_back(p);
  j["points"] = std::move(pts);
  j["color"] = {static_cast<double>(s.color[0]), static_cast<double>(s.color[1]), static_cast<double>(s.color[2]),
                static_cast<double>(s.color[3])};
  j["size"] = static_cast<double>(s.size);
  j["feather"] = static_cast<double>(s.feather);
  j["type"] = s.type;
  j["shape_type"] = s.shape_type;
  j["text"] = s.text;
  j["font_idx"] = s.font_idx;
  j["is_bold"] = s.is_bold;
  j["is_italic"] = s.is_italic;
  j["alignment"] = s.alignment;
  j["track"] = s.track == 1 ? "B" : "A";
  j["version"] = s.version;
  // This key and the two after it are written only when set; the reader takes their absence as no
  // author, 1 and false.
  if (!s.author.name.empty()) j["author"] = PaintAuthor::ToJson(s.author);
  if (s.hold > 1) j["hold"] = s.hold;
  if (s.proposed) j["proposed"] = true;
}

// points and color keep what s already held when their keys are absent, while the other fields are
// overwritten, so s should start as a fresh stroke.
void from_json(const json& j, AnnotationStroke& s) {
  if (!j.is_object()) throw json::type_error::create(302, "a stroke must be an object", &j);
  auto find = [&](const char* key) -> const json* {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  };
  const json* v = nullptr;
  if ((v = find("points"))) s.points = v->get<std::vector<StrokePoint>>();
  if ((v = find("color"))) {
    if (!v->is_array()) throw json::type_error::create(302, "color must be an array", v);
    for (size_t i = 0; i < 4; ++i) s.color[i] = FloatOf(v->at(i));
  }
  s.size = (v = find("size")) ? FloatOf(*v) : 5.0f;
  s.feather = (v = find("feather")) ? FloatOf(*v) : 0.0f;
  // Remembered because the text_size step further down applies to this older form alone and has to
  // follow the general size read.
  const bool earlier = !find("type") && find("kind");
  s.type = 0;
  s.shape_type = 0;
  if ((v = find("type"))) {
    s.type = IntOf(*v);
  } else if ((v = find("kind"))) {
    // Earlier builds: 3 rectangle and 4 circle were kinds of their own.
    const int32_t kind = IntOf(*v);
    // Kind 4 becomes type 3 with shape_type 1, and kind 3 becomes type 3 with shape_type 0. A
    // shape_type key still overrides this below.
    s.type = kind == 3 || kind == 4 ? 3 : kind;
    s.shape_type = kind == 4 ? 1 : 0;
  }
  if ((v = find("shape_type"))) s.shape_type = IntOf(*v);
  s.text = (v = find("text")) ? v->get<std::string>() : std::string();
  s.font_idx = (v = find("font_idx")) ? IntOf(*v) : 1;
  s.is_bold = (v = find("is_bold")) ? v->get<bool>() : false;
  s.is_italic = (v = find("is_italic")) ? v->get<bool>() : false;
  s.alignment = (v = find("alignment")) ? IntOf(*v) : 0;
  s.track = (v = find("track")) ? TrackOf(*v) : 0;
  s.version.clear();
  // A version key that is not a string leaves the text empty and still bars the media_version
  // fallback.
  if ((v = find("version"))) {
    if (v->is_string()) s.version = v->get<std::string>();
  } else if ((v = find("media_version")) && v->is_string()) {
    s.version = v->get<std::string>();
  }
  // Earlier builds kept a text stroke's height apart from the pen size.
  if (earlier && s.type == 1 && (v = find("text_size")) && v->is_number() && v->get<double>() > 0)
    s.size = FloatOf(*v);
  s.author = PaintAuthor::Author();
  if ((v = find("author")) && v->is_string()) {
    // Earlier builds signed with a bare name.
    if (AcceptableName(v->get_ref<const std::string&>())) s.author.name = v->get<std::string>();
  } else {
    s.author = PaintAuthor::FromStrokeJson(j);
  }
  s.hold = (v = find("hold")) ? HoldOf(*v) : 1;
  s.proposed = (v = find("proposed")) && v->is_boolean() && v->get<bool>();
}

std::vector<AnnotationStroke> StrokesFromJson(const json& list) {
  if (!list.is_array()) throw json::type_error::create(302, "strokes must be an array", &list);
  std::vector<AnnotationStroke> out;
  out.reserve(list.size());
  // One bad element throws out of the loop, so the caller gets the whole list or none of it.
  for (const json& e : list) {
    AnnotationStroke s;
    from_json(e, s);
    out.push_back(std::move(s));
  }
  return out;
}

namespace PaintAuthor {

namespace {
constexpr int32_t kPalette[8] = {0xe6194b, 0x3cb44b, 0xffe119, 0x4363d8, 0xf58231, 0x42d4f4, 0xf032e6, 0xbfef45};
}  // namespace

// Keeps the low 24 bits and writes the highest digit first. -1 would come out as #ffffff, which is
// why ToJson tests for a negative colour before calling.
std::string RgbText(int32_t rgb) {
  static const char kDigits[] = "0123456789abcdef";
  const uint32_t v = static_cast<uint32_t>(rgb) & 0xFFFFFFu;
  std::string out = "#";
  for (int shift = 20; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
  return out;
}

json ToJson(const Author& a) {
  json o = json::object();
  o["name"] = a.name;
  if (a.rgb >= 0) o["rgb"] = RgbText(a.rgb);
  return o;
}

// A bad name costs the whole author, a bad rgb the colour alone.
Author FromStrokeJson(const json& stroke) {
  Author out;
  if (!stroke.is_object()) return out;
  auto it = stroke.find("author");
  if (it == stroke.end() || !it->is_object()) return out;
  auto name = it->find("name");
  if (name == it->end() || !name->is_string()) return out;
  const std::string& n = name->get_ref<const std::string&>();
  if (!AcceptableName(n)) return out;
  out.name = n;
  out.rgb = ReadRgb(*it);
  return out;
}

// Builds the tail of a JSON object, opening with a comma so that it can follow an existing key, as
// in , "hold": 3. It is empty when there is nothing to add.
std::string ExportFrameKeys(const std::vector<AnnotationStroke>& strokes) {
  std::string out;
  json authors = json::array();
  std::vector<std::string> seen;
  int32_t hold = 1;
  bool proposed = false;
  for (const AnnotationStroke& s : strokes) {
    hold = std::max(hold, std::max<int32_t>(1, s.hold));
    proposed = proposed || s.proposed;
    if (s.author.name.empty()) continue;
    bool have = false;
    // The first stroke of a name supplies its colour; later ones with another rgb add no entry.
    for (const std::string& n : seen) have = have || n == s.author.name;
    if (have) continue;
    seen.push_back(s.author.name);
    authors.push_back(ToJson(s.author));
  }
  // Without the replace handler, dump would throw on a name that is not valid UTF-8.
  if (!authors.empty()) out += ", \"authors\": " + authors.dump(-1, ' ', false, json::error_handler_t::replace);
  if (hold > 1) out += ", \"hold\": " + std::to_string(hold);
  if (proposed) out += ", \"proposed\": true";
  return out;
}

Author Local(const std::string& name, int32_t colour, const std::string& excluded) {
  Author out;
  if (name.empty() || name == excluded) return out;
  std::string clean;
  size_t pos = 0;
  while (pos < name.size()) {
    uint32_t cp = 0;
    const size_t n = Utf8Decode(name, pos, cp);
    if (n == 0) break;
    // An ill-formed piece decodes as U+FFFD and goes with the real one.
    if (!RefusedChar(cp)) clean.append(name, pos, n);
    pos += n;
  }
  if (clean.size() > 128) {
    // Backs off over continuation bytes so that no character is split: with a three-byte one at
    // bytes 126 to 128, cut goes from 128 to 126 and the whole character is dropped.
    size_t cut = 128;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  // Cleaning may have left nothing or only spaces, so the result must pass the same test as a name
  // read from JSON.
  if (!AcceptableName(clean)) return out;
  out.name = std::move(clean);
  out.rgb = colour < 0 ? -1 : (colour & 0xFFFFFF);
  return out;
}

// Hashes the bytes with wrapping 32-bit arithmetic, so a name gets the same palette colour in each
// run. Reordering kPalette or changing a constant would recolour names.
int32_t NameColour(const std::string& name) {
  if (name.empty()) return 0x42d4f4;
  uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return kPalette[h % 8];
}

// (1.0, 0.5, 0.0) gives 0xff8000, since 0.5 * 255 + 0.5 is 128. The negated test in channel sends
// NaN to 0 along with negatives.
int32_t PackColour(float r, float g, float b) {
  auto channel = [](float c) -> int32_t {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return static_cast<int32_t>(c * 255.0f + 0.5f);
  };
  return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

}  // namespace PaintAuthor

void MergeMediaStrokes(FrameAnnotationMap& target, const FrameAnnotationMap& source) {
  for (const auto& [frame, fa] : source) {
    // Skipped before target[frame], which would otherwise create an empty entry for the frame.
    if (fa.strokes.empty()) continue;
    FrameAnnotation& t = target[frame];
    for (const AnnotationStroke& s : fa.strokes) {
      AnnotationStroke* same = nullptr;
      // Strokes added from source are searched too, so matching ones within source also collapse
      // into one.
      for (AnnotationStroke& e : t.strokes) {
        if (SameStroke(e, s)) {
          same = &e;
          break;
        }
      }
      if (!same) {
        t.strokes.push_back(s);
        continue;
      }
      // Fills in just what the target lacks: an unsigned stroke with hold 1 takes the source's
      // author and hold, while known values stay.
      if (same->author.name.empty()) same->author = s.author;
      if (same->hold == 1) same->hold = s.hold;
    }
  }
}
