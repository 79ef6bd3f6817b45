/*
 * Turns OTIO timelines, CSV lists and EDLs into a flat list of media paths and loads that list
 * into the playlist. LoadPlaylistAnyFormat picks the kind from the file extension,
 * ReadOtherPlaylistFile gets the bytes, and ReadOtherPlaylist parses them without touching the
 * playlist. Relative entries are resolved against the folder of the list file by BesideFolder. A
 * Read whose paths are unset means failure, with the reason in error, while a set but empty list
 * means the file was understood and names nothing. Every check that can refuse the whole file runs
 * before the open playlist is cleared, so a refused load changes no rows.
 */
#include "playlist/playlist_formats.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/path_checks.h"
#include "app/core/text.h"
#include "media/media_kind.h"
#include "playlist/add_media.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_manager.h"

namespace PlaylistFormats {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked the character with IsHex: whatever is not a digit or a-f is
// computed as if it were A-F.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
std::string TrimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Writes one code point in one to three bytes: 0x20AC becomes E2 82 AC. There is no four-byte
// form, so cp must stay below 0x10000; AsUtf8 passes single bytes or entries of a 16-bit table,
// which keeps to that.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Indexed by byte value minus 0x80, for the bytes 0x80 to 0x9F. From 0xA0 upwards Windows-1252
// agrees with Unicode, so AsUtf8 uses the byte itself as the code point there.
const uint16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

const std::string kBom = "\xEF\xBB\xBF";

}  // namespace

// Strict check: the lead byte gives the length, each following byte must lie in 0x80 to 0xBF, and
// the decoded value is tested as well. An empty string passes.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 are not accepted as lead bytes because they could only start an overlong form of
    // an ASCII character.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    // A sequence cut off by the end of the text is invalid; the test also keeps the loop below
    // inside the string.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if (d < 0x80 || d > 0xBF) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The byte ranges alone still admit bad values: E0 80 80 decodes to 0 (overlong), ED A0 80 to
    // the surrogate 0xD800, and F4 90 80 80 to 0x110000, past the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

// The decision is made once for the whole text: valid UTF-8 is returned unchanged, anything else
// is converted byte by byte as Windows-1252. The single byte E9 becomes C3 A9.
std::string AsUtf8(const std::string& text) {
  if (IsUtf8(text)) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out.push_back(ch);
    else if (c < 0xA0) AppendUtf8(out, kCp1252High[c - 0x80]);
    else AppendUtf8(out, c);
  }
  return out;
}

// A percent sign without two hex digits after it is kept as written, so "100%.mov" survives. The
// result is raw bytes and need not be UTF-8, which is why OtioClipPaths applies AsUtf8 after
// decoding and not before.
std::string PercentDecoded(const std::string& t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 2 < t.size() && IsHex(t[i + 1]) && IsHex(t[i + 2])) {
      out.push_back(static_cast<char>(HexValue(t[i + 1]) * 16 + HexValue(t[i + 2])));
      i += 2;
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

std::string PathOfTargetUrl(const std::string& url) {
  if (url.size() < 7 || Lower(url.substr(0, 7)) != "file://") return url;
  const std::string rest = url.substr(7);
  if (rest.size() >= 2 && rest[1] == ':' && IsLetter(rest[0])) return PercentDecoded(rest);
  const size_t slash = rest.find('/');
  const std::string host = Lower(slash == std::string::npos ? rest : rest.substr(0, slash));
  std::string path = slash == std::string::npos ? std::string() : PercentDecoded(rest.substr(slash));
  if (host.empty() || host == "localhost") {
    // With an empty host the path still begins with the slash that follows it; "/C:/a.mov" must
    // lose that slash to be a drive path, while "/movies/a.mov" keeps it.
    if (path.size() > 2 && path[0] == '/' && IsLetter(path[1]) && path[2] == ':') path.erase(0, 1);
    return path;
  }
  return "//" + host + path;
}

// Returns an empty string for anything without a schema name. The value normally carries a
// version, as in "Clip.1", so callers search it for a part of the name instead of comparing it
// whole.
std::string OtioSchemaOf(const nlohmann::json& v) {
  if (!v.is_object()) return std::string();
  auto s = v.find("OTIO_SCHEMA");
  if (s != v.end() && s->is_string()) return s->get<std::string>();
  auto n = v.find("schema_name");
  if (n != v.end() && n->is_string()) return n->get<std::string>();
  return std::string();
}

std::string ImageSequenceFirstFrame(const nlohmann::json& ref) {
  auto text = [&](const char* key) {
    auto it = ref.find(key);
    return (it != ref.end() && it->is_string()) ? it->get<std::string>() : std::string();
  };
  auto integer = [&](const char* key, int64_t fallback) {
    auto it = ref.find(key);
    if (it == ref.end() || !it->is_number()) return fallback;
    if (it->is_number_integer()) return it->get<int64_t>();
    const double d = it->get<double>();
    // Converting a double that does not fit into int64_t is undefined, so the range is tested
    // first; a NaN fails both comparisons and also gets the fallback.
    return (d > -1.0e15 && d < 1.0e15) ? static_cast<int64_t>(d) : fallback;
  };
  const std::string prefix = text("name_prefix");
  const std::string suffix = text("name_suffix");
  const int64_t start = integer("start_frame", 1);
  // The clamp bounds the number of zeros inserted below, whatever the document asks for.
  const int64_t padding = std::clamp<int64_t>(integer("frame_zero_padding", 0), 0, 32);
  std::string folder = PathOfTargetUrl(text("target_url_base"));
  if (prefix.empty() && suffix.empty() && folder.empty()) return std::string();
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  // The writer pads the digits and puts a minus sign in front of them.
  std::string digits = std::to_string(start < 0 ? -start : start);
  if (static_cast<int64_t>(digits.size()) < padding) digits.insert(0, static_cast<size_t>(padding) - digits.size(), '0');
  return folder + prefix + (start < 0 ? "-" : "") + digits + suffix;
}

// Replaces Infinity, Inf and NaN, with or without a sign, by null so that a strict JSON parser
// accepts the text. Strings are copied untouched, so a clip named "NaN" keeps its name.
std::string FiniteJsonText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false, escaped = false;
  auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  static const char* kWords[] = {"Infinity", "Inf", "NaN"};
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      // The character after a backslash is consumed here, so an escaped quote does not end the
      // string and an escaped backslash does not escape what follows it.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      out.push_back(c);
      continue;
    }
    // A word counts only with no letter, digit or underscore on either side, so part of a longer
    // word is never replaced.
    const bool starts_word = i == 0 || !word_char(text[i - 1]);
    if (starts_word) {
      size_t j = i;
      if (text[j] == '-' || text[j] == '+') ++j;
      bool replaced = false;
      for (const char* w : kWords) {
        const size_t n = std::char_traits<char>::length(w);
        if (text.compare(j, n, w) == 0 && (j + n == text.size() || !word_char(text[j + n]))) {
          out += "null";  // no clip path is ever read from these numbers
          // Leaves i on the last character of the word, since the loop's own increment steps past
          // it. For "-Infinity" the sign goes too, because "-null" would not parse.
          i = j + n - 1;
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out.push_back(c);
  }
  return out;
}

// An empty path counts as not relative, so BesideFolder returns it empty instead of turning it
// into the folder itself.
bool IsRelativePath(const std::string& p) {
  if (p.empty() || p[0] == '/' || p[0] == '\\') return false;
  if (p.size() >= 2 && IsLetter(p[0]) && p[1] == ':') return false;  // a drive
  // Another scheme ("https://...") is no path of this machine.
  const size_t colon = p.find("://");
  if (colon != std::string::npos) {
    bool scheme = colon > 0;
    for (size_t i = 0; i < colon; ++i)
      scheme = scheme && (IsLetter(p[i]) || (i > 0 && ((p[i] >= '0' && p[i] <= '9') || p[i] == '+' || p[i] == '-' || p[i] == '.')));
    if (scheme) return false;
  }
  return true;
}

// Joins a relative path to the folder of the list file and removes "." and ".." steps by text
// alone, without reading the disk or following links. With folder "/jobs", "./a/../b.mov" becomes
// "/jobs/b.mov". Paths that are not relative come back exactly as given.
std::string BesideFolder(const std::string& folder, const std::string& p) {
  if (!IsRelativePath(p)) return p;
  std::string rel = p;
  while (rel.size() >= 2 && rel[0] == '.' && rel[1] == '/') rel.erase(0, 2);
  const std::string joined = folder.empty() ? rel : (folder == "/" ? std::string("/") : folder + "/") + rel;
  // "made/../../movies/a.webm" names one file: the row, the recent list and
  // the version matrix must all see the same path for it.
  std::string normal = std::filesystem::path(joined).lexically_normal().generic_string();
  if (normal.empty() || normal == ".") return joined;
  return normal;
}

// Walks the document with an explicit stack instead of recursion and collects one path per clip
// that names a file. The stack holds pointers into the document, which must stay unchanged
// meanwhile. A target_url that is empty is still added; LoadPlaylistAnyFormat skips empty entries.
std::vector<std::string> OtioClipPaths(const nlohmann::json& document) {
  std::vector<std::string> out;
  std::vector<const nlohmann::json*> stack{&document};
  while (!stack.empty()) {
    const nlohmann::json* v = stack.back();
    stack.pop_back();
    if (v->is_object()) {
      auto en = v->find("enabled");
      // Skipping here leaves out the whole subtree, so a disabled track or stack takes its clips
      // with it. The audio track test below works the same way.
      if (en != v->end() && en->is_boolean() && !en->get<bool>()) continue;
      const std::string schema = OtioSchemaOf(*v);
      auto kind = v->find("kind");
      if (kind != v->end() && kind->is_string() && kind->get<std::string>() == "Audio" &&
          schema.find("Track") != std::string::npos)
        continue;
      if (schema.find("Clip") != std::string::npos) {
        // A clip holds either one media_reference or a map of media_references with an active key.
        // The single one wins if it is an object; otherwise the active key is looked up, with
        // DEFAULT_MEDIA when none is given.
        const nlohmann::json* ref = nullptr;
        auto mr = v->find("media_reference");
        if (mr != v->end() && mr->is_object()) {
          ref = &*mr;
        } else {
          auto refs = v->find("media_references");
          if (refs != v->end() && refs->is_object()) {
            std::string key = "DEFAULT_MEDIA";
            auto ak = v->find("active_media_reference_key");
            if (ak != v->end() && ak->is_string()) key = ak->get<std::string>();
            auto e = refs->find(key);
            if (e != refs->end() && e->is_object()) ref = &*e;
          }
        }
        if (ref) {
          auto url = ref->find("target_url");
          if (url != ref->end() && url->is_string()) {
            out.push_back(AsUtf8(PathOfTargetUrl(url->get<std::string>())));
          } else if (OtioSchemaOf(*ref).find("ImageSequenceReference") != std::string::npos) {
            const std::string first = ImageSequenceFirstFrame(*ref);
            if (!first.empty()) out.push_back(AsUtf8(first));
          }
        }
      }
      std::vector<const nlohmann::json*> children;
      for (auto it = v->begin(); it != v->end(); ++it) children.push_back(&*it);
      // The stack pops the last entry first, so children go on in reverse to be visited in order.
      // Without this the clips of a track would come out back to front.
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    } else if (v->is_array()) {
      for (auto it = v->rbegin(); it != v->rend(); ++it) stack.push_back(&*it);
    }
  }
  return out;
}

// Tells an OTIO document from other JSON by looking for the marker at any depth. The visiting
// order does not matter here, so children are pushed without reversing.
bool HasOtioSchema(const nlohmann::json& document) {
  std::vector<const nlohmann::json*> stack{&document};
  while (!stack.empty()) {
    const nlohmann::json* v = stack.back();
    stack.pop_back();
    if (v->is_object()) {
      auto s = v->find("OTIO_SCHEMA");
      if (s != v->end() && s->is_string()) return true;
      for (auto it = v->begin(); it != v->end(); ++it) stack.push_back(&*it);
    } else if (v->is_array()) {
      for (const auto& e : *v) stack.push_back(&e);
    }
  }
  return false;
}

namespace {

// The text after a comment marker, written with or without the blank after
// the asterisk ("* FROM CLIP NAME:" and "*FROM CLIP NAME:" both occur).
bool CommentValue(const std::string& line, const std::string& marker, std::string* value) {
  const std::string spaced = "* " + marker;
  const std::string tight = "*" + marker;
  size_t m = line.find(spaced);
  size_t len = spaced.size();
  if (m == std::string::npos) {
    m = line.find(tight);
    len = tight.size();
  }
  if (m == std::string::npos) return false;
  *value = TrimBlanks(line.substr(m + len));
  return true;
}

// Runs of blanks and tabs count as one separator, so column-aligned EDL lines give no empty
// fields.
std::vector<std::string> BlankFields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

// A track field names audio only when it starts with "A" and holds no video
// channel: "A", "A2", "AA", "A1A2"; "V", "B" (both) and "AA/V" carry picture.
bool AudioOnlyTrack(const std::string& track) {
  if (track.empty() || (track[0] != 'A' && track[0] != 'a')) return false;
  for (char c : track)
    if (c == 'V' || c == 'v' || c == 'B' || c == 'b') return false;
  return true;
}

}  // namespace

std::vector<std::string> EdlClipNames(const std::string& text_in) {
  const std::string text = AsUtf8(text_in);
  // One name per event: a "* SOURCE FILE:" comment (the full file name some
  // editors write) wins over the event's "* FROM CLIP NAME:"; in a dissolve
  // or wipe the "* TO CLIP NAME:" is the clip coming in, the one the event
  // shows (the outgoing clip is the previous event's).
  std::vector<std::string> out;
  std::vector<std::string> clip_names;
  std::string to_name, source_file, event_number;
  bool in_event = false, audio_only = false;
  // Emits the names gathered for the event and resets them. An audio-only event emits nothing but
  // is still reset, or its names would leak into the next one. Several FROM CLIP NAME comments
  // with no stronger name give one entry each.
  auto close_event = [&]() {
    if (!(in_event && audio_only)) {
      if (!to_name.empty()) out.push_back(to_name);
      else if (!source_file.empty()) out.push_back(source_file);
      else
        for (auto& n : clip_names) out.push_back(n);
    }
    clip_names.clear();
    to_name.clear();
    source_file.clear();
  };
  size_t start = 0;
  while (start <= text.size()) {
    // Splitting at either character turns CR LF into an extra empty line, which matches nothing
    // below and does no harm.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    size_t k = 0;
    while (k < line.size() && line[k] == ' ') ++k;
    size_t digits = 0;
    while (k + digits < line.size() && line[k + digits] >= '0' && line[k + digits] <= '9') ++digits;
    // An event line starts with at least three digits followed by a blank, as in "001  AX  V  C
    // ...". That match also guarantees that BlankFields returns at least one field.
    if (digits >= 3 && k + digits < line.size() && (line[k + digits] == ' ' || line[k + digits] == '\t')) {
      const std::vector<std::string> fields = BlankFields(line);
      const bool audio = fields.size() >= 3 && AudioOnlyTrack(fields[2]);
      if (!in_event || fields[0] != event_number) {
        close_event();  // an event line with a new number starts the next event
        in_event = true;
        event_number = fields[0];
        audio_only = audio;
      } else {
        // An event is audio only if all its lines are, so one picture line keeps it in the list.
        audio_only = audio_only && audio;  // the second line of a transition
      }
    }
    std::string value;
    if (CommentValue(line, "FROM CLIP NAME:", &value) && !value.empty()) clip_names.push_back(value);
    if (CommentValue(line, "TO CLIP NAME:", &value) && !value.empty()) to_name = value;
    if (CommentValue(line, "SOURCE FILE:", &value) && !value.empty()) source_file = value;
    start = end + 1;
  }
  // No further event line follows the last event, so it has to be closed here.
  close_event();
  return out;
}

// Looks for the movie behind a clip name that has no extension. The dot is searched only in the
// last path component, so "reel.1/clip" counts as having none. A path with an extension, one that
// exists as written, or a call without an exists function returns unchanged.
std::string EdlClipFile(const std::string& path, const Exists& exists) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
  if (has_extension || !exists || exists(path)) return path;
  // Editors write the clip name, rarely the file's: the movie is the name
  // with one of the extensions the player reads.
  static const char* kExtensions[] = {"mov", "mxf", "mp4", "m4v", "mkv", "webm", "avi", "mpg", "mpeg", "ts",
                                      "3gp", "ogv", "wmv", "flv", "vob", "exr", "dpx", "tif", "tiff", "png",
                                      "jpg", "jpeg", "kvfx"};
  // The first hit in list order wins: with clip.mov and clip.mxf both present, clip.mov is
  // returned.
  for (const char* e : kExtensions) {
    std::string upper = e;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    for (const std::string& ext : {std::string(e), upper})
      if (exists(path + "." + ext)) return path + "." + ext;
  }
  return path;  // not there under any of them: a missing row, named as written
}

// Parses the text according to its kind; folder is where relative entries are looked up, and
// exists is consulted only for EDL names. On failure paths stays unset and error holds the reason
// that the user will be shown.
Read ReadOtherPlaylist(Kind kind, const std::string& text, const std::string& folder, const Exists& exists) {
  Read r;
  switch (kind) {
    case Kind::Vpl:
      r.error = "a .vpl is read by LoadFromJson";
      return r;
    case Kind::Otio: {
      // The depth is measured on the raw text, before a document tree is built from it.
      if (JsonTextDepth(text) > 256) {
        r.error = "nested deeper than 256 levels: no OTIO timeline";
        return r;
      }
      // OpenTimelineIO's own writer puts Infinity, -Infinity and NaN in metadata.
      nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
      // The strict parse goes first, so the rewritten copy is made only for text that fails it.
      // Passing false makes the parser return a discarded value instead of throwing.
      if (doc.is_discarded()) doc = nlohmann::json::parse(FiniteJsonText(text), nullptr, false);
      if (doc.is_discarded()) {
        r.error = "not JSON: no OTIO timeline";
        return r;
      }
      if (!HasOtioSchema(doc)) {
        r.error = "no \"OTIO_SCHEMA\" anywhere: not an OTIO timeline";
        return r;
      }
      std::vector<std::string> paths = OtioClipPaths(doc);
      for (auto& p : paths) p = BesideFolder(folder, p);  // relative URLs name files beside the timeline
      r.paths = std::move(paths);
      return r;
    }
    case Kind::Csv: {
      std::string body = text;
      // A byte order mark left in place would become part of the first heading, and a "path"
      // column standing first would not be recognised.
      if (body.compare(0, kBom.size(), kBom) == 0) body.erase(0, kBom.size());
      body = AsUtf8(body);
      std::vector<std::vector<std::string>> records;
      std::vector<std::string> record;
      std::string field;
      // Tells whether the text stopped right after a line break. If it did, no further record is
      // due; otherwise the last line has none behind it and must be stored after the loop.
      bool after_record_end = false;
      size_t i = 0;
      const size_t n = body.size();
      while (i < n) {
        after_record_end = false;
        // A quote opens a quoted part only at the start of a field. Inside it commas and line
        // breaks are data and a doubled quote stands for one, so "a ""b"", c.mov" in quotes reads
        // as a "b", c.mov.
        if (field.empty() && body[i] == '"') {
          ++i;
          while (i < n) {
            if (body[i] == '"') {
              if (i + 1 < n && body[i + 1] == '"') {
                field.push_back('"');
                i += 2;
              } else {
                ++i;
                break;
              }
            } else {
              field.push_back(body[i++]);
            }
          }
          continue;
        }
        const char c = body[i];
        if (c == ',') {
          record.push_back(std::move(field));
          // A moved-from string has no guaranteed content, so it is cleared before the next field
          // is collected in it.
          field.clear();
          ++i;
        } else if (c == '\n' || c == '\r') {
          record.push_back(std::move(field));
          field.clear();
          records.push_back(std::move(record));
          record.clear();
          i += (c == '\r' && i + 1 < n && body[i + 1] == '\n') ? 2 : 1;
          after_record_end = true;
        } else {
          field.push_back(c);
          ++i;
        }
      }
      if (!after_record_end && (n > 0 || !record.empty())) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
      }
      if (records.empty() || records[0].empty()) {
        r.error = "no path, file, filepath or url column in the header";
        return r;
      }
      int64_t column = -1;
      for (size_t k = 0; k < records[0].size(); ++k) {
        const std::string h = Lower(TrimBlanks(records[0][k]));
        // Headings match regardless of case and surrounding blanks. The loop does not stop at a
        // match, so with several matching columns the rightmost is used.
        if (h == "path" || h == "file" || h == "filepath" || h == "url") column = static_cast<int64_t>(k);
      }
      if (column < 0) {
        r.error = "no path, file, filepath or url column in the header";
        return r;
      }
      std::vector<std::string> paths;
      for (size_t k = 1; k < records.size(); ++k) {
        // Records too short to reach the column, such as blank lines, and records with an empty
        // cell are passed over without an error.
        if (static_cast<size_t>(column) < records[k].size() && !records[k][static_cast<size_t>(column)].empty())
          paths.push_back(BesideFolder(folder, records[k][static_cast<size_t>(column)]));
      }
      r.paths = std::move(paths);
      return r;
    }
    case Kind::Edl: {
      std::vector<std::string> paths;
      // A relative name is looked up beside the EDL, never in the working folder.
      for (const std::string& name : EdlClipNames(text)) paths.push_back(EdlClipFile(BesideFolder(folder, name), exists));
      r.paths = std::move(paths);
      return r;
    }
  }
  r.error = "unknown playlist kind";
  return r;
}

}  // namespace PlaylistFormats

// Reads the file and hands its text to ReadOtherPlaylist. Each failure, exceptions included, is
// logged and returned as a Read without paths, so callers need to test only that.
PlaylistFormats::Read ReadOtherPlaylistFile(const std::string& path, PlaylistFormats::Kind kind) {
  PlaylistFormats::Read none;
  try {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is tested before the content is loaded into memory. If the size cannot be
    // determined, the read below decides.
    if (!ec && size > kVplMaxBytes) {
      LogMsg("[LoadPlaylistAnyFormat] " + path + ": the file is too large; the open playlist is left as it was");
      none.error = "the file is too large";
      return none;
    }
    std::string text;
    if (!ReadWholeFile(path, &text, nullptr)) {
      LogMsg("[LoadPlaylistAnyFormat] Cannot read " + path);
      none.error = "the file cannot be read";
      return none;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    PlaylistFormats::Read r = PlaylistFormats::ReadOtherPlaylist(kind, text, folder, [](const std::string& p) {
      std::error_code e;
      // System calls end a path at a NUL, so a name containing one could match a different,
      // shorter file. The error_code overload turns a failed lookup into "not there" instead of an
      // exception.
      return p.find('\0') == std::string::npos && std::filesystem::exists(p, e) && !e;
    });
    if (!r.paths) {
      LogMsg("[LoadPlaylistAnyFormat] " + path + ": " + r.error);
      none.error = r.error;
      return none;
    }
    return r;
  } catch (const std::exception& e) {
    LogMsg("[LoadPlaylistAnyFormat] " + path + ": " + e.what() + "; the open playlist is left as it was");
    none.error = e.what();
    return none;
  }
}

namespace {

// A playlist that opens to nothing must say so where the user looks, not
// only in the log.
void SayPlaylistNotOpened(const std::string& name, const std::string& why) {
  if (!g_content_notice_sink) return;
  g_content_notice_sink("The playlist " + name + " was not opened: " + (why.empty() ? "it could not be read" : why) +
                        ". The open playlist is left as it was.");
}

}  // namespace

// Holds the lock for the whole load, so other threads that take it never see a half-replaced list.
// With append the new rows join the open ones; without it they replace them, but only once at
// least one usable path is known.
void PlaylistManager::LoadPlaylistAnyFormat(const std::string& path, bool append, const std::string& session_id) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string ext;
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot + 1 < name.size()) ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  PlaylistFormats::Kind kind;
  if (ext == "otio") kind = PlaylistFormats::Kind::Otio;
  else if (ext == "csv") kind = PlaylistFormats::Kind::Csv;
  else if (ext == "edl") kind = PlaylistFormats::Kind::Edl;
  else {
    // Any other extension, or none, is treated as the player's own format.
    LoadFromJson(path, append);
    return;
  }
  PlaylistFormats::Read r = ReadOtherPlaylistFile(path, kind);
  if (!r.paths) {
    SayPlaylistNotOpened(name, r.error);
    return;
  }
  if (r.paths->size() > kVplMaxRows) {
    LogMsg("[LoadPlaylistAnyFormat] " + path + ": it lists more than " + std::to_string(kVplMaxRows) +
           " rows; the open playlist is left as it was");
    SayPlaylistNotOpened(name, "it lists more than " + std::to_string(kVplMaxRows) + " rows");
    return;
  }
  std::vector<std::string> paths;
  std::vector<std::string> left_out;
  for (size_t n = 0; n < r.paths->size(); ++n) {
    const std::string& p = (*r.paths)[n];
    if (p.empty()) continue;
    const std::string problem = PathShapeProblem(p);
    if (!problem.empty()) {
      left_out.push_back("row " + std::to_string(n + 1) + " left out: " + problem);
      LogMsg("[LoadPlaylistAnyFormat] " + path + ": " + left_out.back());
      continue;
    }
    paths.push_back(p);
  }
  // Told before the empty test below, which stays silent if rows were left out; the user gets one
  // notice, not two.
  if (!left_out.empty() && g_content_notice_sink) g_content_notice_sink(LoadLeftOutNotice(path, left_out));
  if (paths.empty()) {
    // Nothing to show: the open playlist stays rather than being emptied.
    LogMsg("[LoadPlaylistAnyFormat] " + path + " lists no media; the open playlist is left as it was");
    if (left_out.empty()) SayPlaylistNotOpened(name, "it lists no media (no clip of it names a file)");
    return;
  }
  if (!append) {
    // From here on the old list is gone, so every refusal has to come before this point.
    clear();
    SwapKeptNotesForPlaylist(path);
    g_current_playlist_path.clear();
  }
  MissingMediaTally missing;
  std::vector<int32_t> probe_later;
  for (const auto& p : paths) {
    // The try surrounds a single row, so one that throws is logged and the rest still load.
    try {
      // Listed at once and probed later when the player asks for it: a
      // long list would otherwise hold this thread for minutes.
      if (probe_rows_later && !IsSwfPath(p)) {
        probe_later.push_back(AddUnprobed(p));
        // Its probe lands later and tells nothing: the one notice of the
        // missing files is made here.
        if (MediaFileMissing(MediaProbe(), p)) missing.paths.push_back(NormalizePath(p));
      } else {
        AddToPlaylist(p, session_id, true);
      }
    } catch (const std::exception& e) {
      LogMsg("[LoadPlaylistAnyFormat] " + p + " left out: " + e.what());
    }
  }
  // Set after the loop, so a replacing load ends at -1 whatever adding the rows did to it; an
  // append does not touch the index here.
  if (!append) g_current_playlist_idx = -1;
  const std::string told = missing.Notice(name);
  if (!told.empty() && g_content_notice_sink) g_content_notice_sink(told);
  // Requested in one call after all rows are in and the notice of missing files has been given.
  if (!probe_later.empty()) probe_rows_later(probe_later);
}

void LoadPlaylistAnyFormat(const std::string& path, bool append) {
  g_playlist.LoadPlaylistAnyFormat(path, append, std::string());
  // Runs after the method has returned and released the lock it took for the load.
  g_playlist.FlushMatrixIngests();
}
