/*
 * Converts export settings between `ExportJob` and JSON, checks them, and builds the output file
 * names. The read and parse functions take JSON values or plain texts through one set of small
 * readers, and the key tables serve both for matching words and for writing them back. Reading
 * only checks that each value has the right kind; ranges and combinations are judged later by
 * `ValidateExportJob`, which hands movie formats to `MovieJobProblems`. The path functions reduce
 * names to file-name form before they enter a pattern. `FrameOutputPath` fills in the clip and the
 * frame number but not "<version>", so `ExpandClipToken` has to come first for a pattern that uses
 * it. No state is kept between calls.
 */
#include "export/export_job.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "color/grading_json.h"

const char* const kRecipientPathToken = "<recipient>";
const char* const kWatermarkPlatesTooltip = "Watermarks are for review formats; plates stay clean";

namespace {

using nlohmann::json;

// Each table is indexed by the value of its enum, so the order here must match the enumerators. A
// new format also needs the bound of 8 in `ExportFormatKey` raised, or it would be written as
// "exr".
const char* const kFormatKeys[] = {"exr", "dpx", "tiff", "jpg", "png", "kvfx", "mov", "mp4"};
// Same order as `ExportCodec`. The bound of 13 in `ExportCodecKey` has to follow this table's
// length.
const char* const kCodecKeys[] = {"prores_proxy", "prores_lt", "prores_422", "prores_hq",  "prores_4444",
                                  "dnxhr_lb",     "dnxhr_sq",  "dnxhr_hq",   "dnxhr_hqx",  "dnxhr_444",
                                  "h264",         "h265",      "mjpeg"};
const char* const kColorKeys[] = {"source", "viewer", "clip", "custom"};
const char* const kAudioKeys[] = {"none", "pcm", "aac"};

// Changes only ASCII letters and ignores the locale, so the bytes of UTF-8 characters pass through
// unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The length test comes first because the unsigned subtraction would wrap for a text shorter than
// the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Shortest text that reads back as the same float.
std::string FloatText(float v) {
  char buf[64];
  // Nine significant digits are enough to identify any float, so the last try needs no check. 0.5
  // already stops at the first precision, as "0.5".
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return buf;
}

// The readers take a JSON value of the member's kind, or a text that reads
// whole as one (the command line gives every value as a text).
bool ReadWhole(const json& v, long long& out) {
  if (v.is_number_integer()) {
    out = v.get<long long>();
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Fractions are refused, not rounded: 2.0 reads as 2, while 2.5 fails. The limit of 9e15 lies
    // below 2^53, where a double still holds every whole number exactly, so the cast below loses
    // nothing.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15) return false;
    out = static_cast<long long>(d);
    return true;
  }
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno and leaves it alone on success, so an old error must be
  // cleared first. The end test then refuses trailing text such as "12px" and texts without a
  // number.
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = n;
  return true;
}

bool ReadInt(const json& v, std::int32_t& out) {
  long long n = 0;
  // The range is tested on the wide value before narrowing, so 3000000000 is refused and does not
  // wrap. On failure `out` keeps its value.
  if (!ReadWhole(v, n) || n < INT32_MIN || n > INT32_MAX) return false;
  out = static_cast<std::int32_t>(n);
  return true;
}

bool ReadDouble(const json& v, double& out) {
  if (v.is_number()) {
    out = v.get<double>();
    return std::isfinite(out);
  }
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  if (s.empty()) return false;
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // strtod also accepts words such as "inf" and "nan", and turns an overflow into infinity; the
  // finite test refuses all of these.
  if (*end != '\0' || !std::isfinite(d)) return false;
  out = d;
  return true;
}

bool ReadFloat(const json& v, float& out) {
  // Read into a local first, so a refused value leaves the caller's float as it was.
  double d = 0;
  if (!ReadDouble(v, d)) return false;
  out = static_cast<float>(d);
  return true;
}

bool ReadBool(const json& v, bool& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return true;
  }
  if (!v.is_string()) return false;
  // Case does not matter. The text "1" counts as true, but a JSON number 1 is neither a boolean
  // nor a text and is refused.
  const std::string s = Lower(v.get<std::string>());
  if (s == "true" || s == "1" || s == "yes" || s == "on") {
    out = true;
    return true;
  }
  if (s == "false" || s == "0" || s == "no" || s == "off") {
    out = false;
    return true;
  }
  return false;
}

// Takes a word of the table in any case, or a JSON integer as an index into it. `N` is deduced
// from the array, so the index can't pass the table's end, and `out` is written only on a match.
template <size_t N>
bool ReadWord(const json& v, const char* const (&keys)[N], std::int32_t& out) {
  long long n = -1;
  // Only a real JSON integer selects by index. The text "3" is compared with the words instead and
  // fails.
  if (v.is_number_integer() && ReadWhole(v, n)) {
    if (n < 0 || n >= static_cast<long long>(N)) return false;
    out = static_cast<std::int32_t>(n);
    return true;
  }
  if (!v.is_string()) return false;
  const std::string s = Lower(v.get<std::string>());
  for (size_t i = 0; i < N; ++i)
    if (s == keys[i]) {
      out = static_cast<std::int32_t>(i);
      return true;
    }
  return false;
}

template <size_t N>
std::string WordList(const char* const (&keys)[N]) {
  std::string s;
  for (size_t i = 0; i < N; ++i) {
    // The last separator differs, giving for the audio table "none, pcm or aac".
    if (i) s += (i + 1 == N) ? " or " : ", ";
    s += keys[i];
  }
  return s;
}

// Accepts an array of two levels, "off", or a text "low,high". Both levels are read before either
// is stored, so a bad second level can't leave half a pair behind.
bool ReadFade(const json& v, float out[2]) {
  if (v.is_array() && v.size() == 2) {
    float a = 0, b = 0;
    if (!ReadFloat(v[0], a) || !ReadFloat(v[1], b)) return false;
    out[0] = a;
    out[1] = b;
    return true;
  }
  if (!v.is_string()) return false;
  const std::string s = Lower(v.get<std::string>());
  if (s == "off") {
    // Equal levels stand for "off": `ExportJobToJson` writes "off" whenever the high level is not
    // above the low one.
    out[0] = 0.0f;
    out[1] = 0.0f;
    return true;
  }
  const size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  float a = 0, b = 0;
  // Each half is wrapped as a JSON text to reuse the whole-text rule of `ReadFloat`. With
  // "0,0.5,1" the second half is "0.5,1", which doesn't read whole, so the value is refused.
  if (!ReadFloat(json(s.substr(0, comma)), a) || !ReadFloat(json(s.substr(comma + 1)), b)) return false;
  out[0] = a;
  out[1] = b;
  return true;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // An empty search text is found at every position, so the loop below would never end.
  if (from.empty()) return;
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    // Continues behind the inserted text, so a replacement that contains `from` is not replaced
    // again.
    at += to.size();
  }
}

std::string Padded(int number, int digits) {
  // Widened before the negation because the lowest int has no positive counterpart in an int.
  std::string n = std::to_string(number < 0 ? -static_cast<long long>(number) : number);
  // The sign is not counted in the width: -7 with 4 digits gives "-0007". A number longer than the
  // width is kept whole, so 12345 with 4 digits stays "12345".
  if (static_cast<int>(n.size()) < digits) n.insert(0, static_cast<size_t>(digits) - n.size(), '0');
  return number < 0 ? "-" + n : n;
}

bool IsStillFormat(ExportFormat f) { return !IsMovieFormat(f); }

}  // namespace

const char* ExportFormatKey(ExportFormat format) {
  const int i = static_cast<int>(format);
  // A value outside the enum, possible after a cast, falls back to the default format of a job and
  // does not read past the table.
  return (i >= 0 && i < 8) ? kFormatKeys[i] : "exr";
}

bool ParseExportFormat(const std::string& text, ExportFormat& out) {
  std::string s = Lower(text);
  // The two other spellings are known only here, so anything that reads a format text has to come
  // through this function to accept them.
  if (s == "jpeg") s = "jpg";
  if (s == "tif") s = "tiff";
  std::int32_t i = 0;
  // Passing a JSON text means that only words match; "0" does not select the first format.
  if (!ReadWord(json(s), kFormatKeys, i)) return false;
  out = static_cast<ExportFormat>(i);
  return true;
}

const char* ExportCodecKey(ExportCodec codec) {
  const int i = static_cast<int>(codec);
  return (i >= 0 && i < 13) ? kCodecKeys[i] : "prores_hq";
}

bool ParseExportCodec(const std::string& text, ExportCodec& out) {
  std::int32_t i = 0;
  if (!ReadWord(json(text), kCodecKeys, i)) return false;
  out = static_cast<ExportCodec>(i);
  return true;
}

const char* ExportFormatExtension(ExportFormat format) { return ExportFormatKey(format); }

bool IsMovieFormat(ExportFormat format) { return format == ExportFormat::Mov || format == ExportFormat::Mp4; }

// The result does not carry the members without a key, so a reader has to supply those again.
// Reading it back also marks the start number and the frame offset as given by the user, even
// where they only held defaults.
json ExportJobToJson(const ExportJob& job) {
  json j = json::object();
  j["source"] = job.source;
  j["sources"] = job.sources;
  j["in"] = job.in;
  j["out"] = job.out;
  j["step"] = job.step;
  j["proxy_scale"] = job.proxy_scale;
  j["resize_w"] = job.resize_w;
  j["resize_h"] = job.resize_h;
  const int color = static_cast<int>(job.color);
  j["color"] = (color >= 0 && color < 4) ? kColorKeys[color] : "source";
  j["cc"] = GradingToJson(job.cc, GradingKeys::GradeOnly);
  j["input_space"] = job.input_space;
  j["display_space"] = job.display_space;
  j["layer"] = job.layer;
  j["all_layers"] = job.all_layers;
  j["noise_floor"] = job.noise_floor;
  // `FloatText` keeps the exact float values, and the form is the one `ReadFade` takes back: the
  // default levels become "0,0.5".
  j["noise_floor_fade"] = job.noise_floor_fade[1] > job.noise_floor_fade[0]
                              ? FloatText(job.noise_floor_fade[0]) + "," + FloatText(job.noise_floor_fade[1])
                              : std::string("off");
  j["temporal_gop"] = job.temporal_gop;
  j["bc6h"] = job.bc6h;
  j["burn_in"] = job.burn_in;
  j["burn_in_spec"] = BurnInSpecToJson(job.burn_in_spec);
  j["annotations"] = job.annotations;
  j["watermark"] = WatermarkToJson(job.watermark);
  j["frame_offset"] = job.frame_offset;
  j["chroma"] = job.chroma;
  j["hardware"] = job.hardware;
  j["smart_tier"] = job.smart_tier;
  j["format"] = ExportFormatKey(job.format);
  j["output"] = job.output;
  j["start_number"] = job.start_number;
  j["padding"] = job.padding;
  j["compression"] = job.compression;
  j["bit_depth"] = job.bit_depth;
  j["quality"] = job.quality;
  j["codec"] = ExportCodecKey(job.codec);
  j["crf"] = job.crf;
  j["bitrate_kbps"] = job.bitrate_kbps;
  const int audio = static_cast<int>(job.audio);
  j["audio"] = (audio >= 0 && audio < 3) ? kAudioKeys[audio] : "pcm";
  j["fps"] = job.fps;
  j["preset"] = job.preset;
  return j;
}

// Members are applied one by one to the job in place. A refused member does not undo the ones
// taken before it, so a caller that wants all or nothing should read into a copy.
std::vector<std::string> ExportJobFromJson(const json& value, ExportJob& job) {
  std::vector<std::string> problems;
  if (!value.is_object()) {
    problems.push_back("an export job is a JSON object of settings");
    return problems;
  }
  // nlohmann::json keeps its objects sorted by key, so members arrive alphabetically and not as
  // written. Thus "burn_in" is handled before "burn_in_spec", and when both are objects the slots
  // of the latter win.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    // These helpers refer to the current key and value, so they are made anew for each member.
    auto text = [&](std::string& field) {
      if (v.is_string()) field = v.get<std::string>();
      else problems.push_back(key + ": a text");
    };
    auto whole = [&](std::int32_t& field) {
      if (!ReadInt(v, field)) problems.push_back(key + ": a whole number");
    };
    auto number = [&](float& field) {
      if (!ReadFloat(v, field)) problems.push_back(key + ": a number");
    };
    auto flag = [&](bool& field) {
      if (!ReadBool(v, field)) problems.push_back(key + ": true or false");
    };
    if (key == "source") text(job.source);
    else if (key == "sources") {
      // Collected apart from the job, so one entry that is not a text leaves the former list
      // whole.
      std::vector<std::string> list;
      bool good = v.is_array();
      if (good)
        for (const json& e : v) {
          if (!e.is_string()) {
            good = false;
            break;
          }
          list.push_back(e.get<std::string>());
        }
      if (v.is_string()) {
        // A single text counts as a list of one, which lets the command line give one source
        // without array syntax.
        list = {v.get<std::string>()};
        good = true;
      }
      if (good) job.sources = list;
      else problems.push_back("sources: a list of texts");
    } else if (key == "in") whole(job.in);
    else if (key == "out") whole(job.out);
    else if (key == "step") whole(job.step);
    else if (key == "proxy_scale") number(job.proxy_scale);
    else if (key == "resize_w") whole(job.resize_w);
    else if (key == "resize_h") whole(job.resize_h);
    else if (key == "color") {
      std::int32_t c = 0;
      if (ReadWord(v, kColorKeys, c)) job.color = static_cast<ExportColor>(c);
      else problems.push_back("color: " + WordList(kColorKeys));
    } else if (key == "cc") {
      if (!v.is_object()) {
        problems.push_back("cc: an object of grade values");
      } else {
        std::vector<std::string> rejected;
        // The grade is replaced even when some of its values were rejected; each rejected name is
        // then reported with a "cc." prefix.
        job.cc = GradingFromJson(v, &rejected);
        for (const std::string& r : rejected) problems.push_back("cc." + r + ": a number");
      }
    } else if (key == "input_space") text(job.input_space);
    else if (key == "display_space") text(job.display_space);
    else if (key == "layer") text(job.layer);
    else if (key == "all_layers") flag(job.all_layers);
    else if (key == "noise_floor") number(job.noise_floor);
    else if (key == "noise_floor_fade") {
      if (!ReadFade(v, job.noise_floor_fade))
        problems.push_back("noise_floor_fade: \"off\" or the two levels \"low,high\"");
    } else if (key == "temporal_gop") whole(job.temporal_gop);
    else if (key == "bc6h") flag(job.bc6h);
    else if (key == "burn_in" || key == "burn_in_spec") {
      // "burn_in" may be a plain switch or an object of slots; "burn_in_spec" takes only the
      // object.
      if (key == "burn_in" && !v.is_object()) {
        flag(job.burn_in);
      } else if (!v.is_object()) {
        problems.push_back(key + ": an object of slots");
      } else {
        // Starts from an empty spec, not from `DefaultBurnInSpec` or the job's present one, so
        // slots left out of the object don't linger from before.
        job.burn_in_spec = BurnInSpec{};
        for (const std::string& unknown : BurnInSpecFromJson(v, job.burn_in_spec))
          problems.push_back(key + ": unknown key '" + unknown + "'");
        // Giving slots under "burn_in" also turns the burn-in on. Under "burn_in_spec" the switch
        // is left as it is, so slots can be stored while it is off.
        if (key == "burn_in") job.burn_in = true;
        job.custom_burn_in = true;
      }
    } else if (key == "annotations") flag(job.annotations);
    else if (key == "watermark") {
      for (std::string& p : WatermarkFromJson(v, job.watermark)) problems.push_back(std::move(p));
    } else if (key == "frame_offset") {
      // The flag tells an explicit 0 from the default 0.
      if (ReadInt(v, job.frame_offset)) job.frame_offset_given = true;
      else problems.push_back(key + ": a whole number");
    } else if (key == "chroma") {
      // The command line may give "420" as a number.
      long long n = 0;
      // Turned into text here without a check of the value; `ValidateExportJob` judges it later
      // through `NormalizeChroma`.
      if (v.is_number_integer() && ReadWhole(v, n)) job.chroma = std::to_string(n);
      else text(job.chroma);
    } else if (key == "hardware") flag(job.hardware);
    else if (key == "smart_tier") flag(job.smart_tier);
    else if (key == "format") {
      ExportFormat f = job.format;
      // Texts go through `ParseExportFormat` for the sake of "jpeg" and "tif"; integers are tried
      // as an index, 0 to 7, in the next branch.
      if (v.is_string() && ParseExportFormat(v.get<std::string>(), f)) job.format = f;
      else if (std::int32_t i = 0; v.is_number_integer() && ReadWord(v, kFormatKeys, i))
        job.format = static_cast<ExportFormat>(i);
      else problems.push_back("format: " + WordList(kFormatKeys));
    } else if (key == "output") text(job.output);
    else if (key == "start_number") {
      // Any given number ends the automatic start, even one equal to the default 1001.
      if (ReadInt(v, job.start_number)) job.start_number_auto = false;
      else problems.push_back(key + ": a whole number");
    } else if (key == "padding") whole(job.padding);
    else if (key == "compression") text(job.compression);
    else if (key == "bit_depth") whole(job.bit_depth);
    else if (key == "quality") whole(job.quality);
    else if (key == "codec") {
      std::int32_t c = 0;
      if (ReadWord(v, kCodecKeys, c)) job.codec = static_cast<ExportCodec>(c);
      else problems.push_back("codec: " + WordList(kCodecKeys));
    } else if (key == "crf") whole(job.crf);
    else if (key == "bitrate_kbps") whole(job.bitrate_kbps);
    else if (key == "audio") {
      std::int32_t a = 0;
      if (ReadWord(v, kAudioKeys, a)) job.audio = static_cast<ExportAudio>(a);
      else problems.push_back("audio: " + WordList(kAudioKeys));
    } else if (key == "fps") {
      if (!ReadDouble(v, job.fps)) problems.push_back(key + ": a number");
    } else if (key == "preset") text(job.preset);
    else problems.push_back("unknown key '" + key + "'");
  }
  return problems;
}

// Drops everything but the digits before comparing, so "4:2:0" and "yuv420p" both give "420". A
// text with further digits, such as "yuv420p10", becomes "42010" and therefore "?", as does a text
// with no digits at all.
std::string NormalizeChroma(const std::string& text) {
  if (text.empty()) return "";
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  if (digits == "444" || digits == "422" || digits == "420") return digits;
  return "?";
}

// Goes on after a problem, so the caller can show everything wrong with the job at once.
std::vector<std::string> ValidateExportJob(const ExportJob& job, bool to_run) {
  std::vector<std::string> p;
  const ExportFormat f = job.format;
  if (to_run && job.source.empty()) p.push_back("no source: give a video, RAW clip or a frame of an image sequence");
  if (job.output.empty()) {
    p.push_back("no output: a file for a movie, a pattern (shot.####.exr) or a directory for a sequence");
  } else if (IsStillFormat(f) && job.output.find('#') == std::string::npos &&
             job.output.find("%0") == std::string::npos) {
    // A file name of the format's own kind without a frame pattern would
    // otherwise become a folder of that name.
    std::string name = job.output;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = Lower(name);
    std::vector<std::string> exts = {std::string(".") + ExportFormatExtension(f)};
    if (f == ExportFormat::Jpg) exts.push_back(".jpeg");
    if (f == ExportFormat::Tiff) exts.push_back(".tif");
    for (const std::string& e : exts)
      if (name.size() > e.size() && EndsWith(name, e)) {
        p.push_back(std::string("a sequence needs a pattern such as shot.####.") + ExportFormatExtension(f) +
                    ", or a folder");
        break;
      }
  }
  if (job.step < 1) p.push_back("step must be at least 1");
  // A negative in or out frame means that the end is not set, so the order is tested only when
  // both are given. Equal values are allowed and select one frame.
  if (job.in >= 0 && job.out >= 0 && job.out < job.in) p.push_back("out frame is before in frame");
  // Written as a negated range so that NaN, which fails every comparison, is reported too.
  if (!(job.proxy_scale > 0.0f && job.proxy_scale <= 1.0f)) p.push_back("proxy_scale must be in (0, 1]");
  if (job.resize_w < 0 || job.resize_h < 0) p.push_back("resize must not be negative");
  if (job.padding < 1 || job.padding > 10) p.push_back("padding must be 1..10");
  if (NormalizeChroma(job.chroma) == "?") p.push_back("chroma is 444, 422 or 420");
  if (job.temporal_gop < 0) p.push_back("temporal_gop must not be negative");
  const std::string comp = Lower(job.compression);
  // The sets passed below all contain 0, the default bit depth, so a job that sets no depth passes
  // for these formats.
  auto one_of = [](int v, std::initializer_list<int> set) {
    for (int s : set)
      if (v == s) return true;
    return false;
  };
  auto word_of = [&](std::initializer_list<const char*> set) {
    // An empty compression means that none was chosen, and it is accepted for every format that
    // checks one.
    if (comp.empty()) return true;
    for (const char* s : set)
      if (comp == s) return true;
    return false;
  };
  switch (f) {
    case ExportFormat::Exr:
      if (!one_of(job.bit_depth, {0, 16, 32})) p.push_back("exr bit_depth is 16 or 32");
      if (!word_of({"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"}))
        p.push_back("exr compression is none, rle, zips, zip, piz, pxr24, b44, b44a, dwaa or dwab");
      break;
    case ExportFormat::Dpx:
      if (!one_of(job.bit_depth, {0, 8, 10, 12, 16})) p.push_back("dpx bit_depth is 10, 12 or 16");
      break;
    case ExportFormat::Tiff:
      if (!one_of(job.bit_depth, {0, 8, 16, 32})) p.push_back("tiff bit_depth is 8, 16 or 32");
      if (!word_of({"none", "lzw", "zip", "packbits"})) p.push_back("tiff compression is none, lzw, zip or packbits");
      break;
    case ExportFormat::Kvfx:
      if (!one_of(job.bit_depth, {0, 16, 32})) p.push_back("kvfx bit_depth is 16 or 32");
      if (!word_of({"wavelet", "htj2k", "lossless", "raw"}))
        p.push_back("kvfx compression is wavelet, htj2k, lossless or raw");
      break;
    case ExportFormat::Mov:
    case ExportFormat::Mp4:
      for (const std::string& m : exportdetail::MovieJobProblems(job)) p.push_back(m);
      break;
    default:
      break;
  }
  const ExportWatermark& w = job.watermark;
  // Settings of a watermark that is switched off are not judged, so stale values there don't block
  // an export.
  if (w.enabled) {
    if (f != ExportFormat::Mov && f != ExportFormat::Mp4 && f != ExportFormat::Jpg)
      p.push_back(std::string("watermark refused: ") + kWatermarkPlatesTooltip + " (MOV, MP4 and JPEG take one)");
    if (w.opacity < 10 || w.opacity > 100) p.push_back("watermark opacity is 10 to 100 (percent)");
    // NaN would slip through both comparisons, hence the separate finite test.
    if (!std::isfinite(w.size) || w.size < 1.0f || w.size > 20.0f)
      p.push_back("watermark size is 1 to 20 (percent of the height)");
    // Spaces and tabs alone count as no text. The {recipient} token is found in any case here,
    // while "<recipient>" in the output path below must match exactly.
    if (w.text.find_first_not_of(" \t") == std::string::npos) p.push_back("the watermark has no text");
    else if (to_run && Lower(w.text).find("{recipient}") != std::string::npos &&
             job.watermark_facts.recipient.empty())
      p.push_back("the watermark prints {recipient}: say who receives the export");
  }
  // Tests the file-name form, not the raw name: a recipient of "..." is not empty, but nothing of
  // it would remain in the path.
  if (to_run && job.output.find(kRecipientPathToken) != std::string::npos &&
      RecipientForPath(job.watermark_facts.recipient).empty())
    p.push_back("the file name uses <recipient>: say who receives the export");
  return p;
}

std::string RecipientForPath(const std::string& recipient) {
  std::string s = recipient;
  for (char& c : s) {
    // Where char is signed, the bytes of UTF-8 characters are negative and would all pass for
    // control bytes without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
        c == '\\' || c == '|')
      c = '_';
  }
  // Trimmed after the replacement, so "A/B Co." becomes "A_B Co". A name of only spaces and dots
  // gives an empty text, which callers have to handle.
  const size_t first = s.find_first_not_of(" .");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" .");
  return s.substr(first, last - first + 1);
}

std::string RedactRecipient(const std::string& text, const std::string& recipient) {
  std::string out = text;
  if (recipient.empty()) return out;
  ReplaceAll(out, recipient, kRecipientPathToken);
  // Paths carry the file-name form, which differs from the raw name when it had forbidden
  // characters: for "A/B" the second pass also catches "A_B". An empty form is skipped.
  const std::string safe = RecipientForPath(recipient);
  if (!safe.empty() && safe != recipient) ReplaceAll(out, safe, kRecipientPathToken);
  return out;
}

std::string PathPartFor(const std::string& value) {
  const std::string safe = RecipientForPath(value);
  std::string out;
  for (size_t i = 0; i < safe.size(); ++i) {
    // Only runs of two or more dots collapse: "a...b" becomes "a_b", while "v1.2" keeps its dot.
    // The inner loop stops on the last dot of the run and the outer step moves past it.
    if (safe[i] == '.' && i + 1 < safe.size() && safe[i + 1] == '.') {
      while (i + 1 < safe.size() && safe[i + 1] == '.') ++i;
      out += '_';
    } else {
      out += safe[i];
    }
  }
  return out;
}

std::string ExpandClipToken(const std::string& pattern, const std::string& clip, const std::string& version) {
  std::string out = pattern;
  std::string c = PathPartFor(clip);
  // Only the clip has a substitute name; with an empty version the token simply vanishes. Neither
  // value can bring in a new token, since "<" and ">" have already become "_".
  if (c.empty()) c = "clip";
  ReplaceAll(out, "<clip>", c);
  ReplaceAll(out, "<version>", PathPartFor(version));
  return out;
}

std::string FrameOutputPath(const std::string& pattern, const std::string& stem, ExportFormat format, int frame,
                            int padding) {
  std::string safe_stem = PathPartFor(stem);
  if (safe_stem.empty()) safe_stem = "frame";
  std::string p = pattern;
  ReplaceAll(p, "<clip>", safe_stem);
  // Decided after "<clip>" is expanded. For folder "out", stem "shot", EXR, frame 12 and padding
  // 4, the pattern becomes "out/shot.####.exr" and the result "out/shot.0012.exr".
  if (p.find('#') == std::string::npos && p.find("%0") == std::string::npos) {
    // An empty pattern gets no slash, which would otherwise turn a relative name into one at the
    // root.
    if (!p.empty() && p.back() != '/' && p.back() != '\\') p += '/';
    // At least one "#" is written, so every frame gets its own number even when the padding is
    // zero or negative.
    p += safe_stem + "." + std::string(static_cast<size_t>(std::max(1, padding)), '#') + "." +
         ExportFormatExtension(format);
  }
  std::string out;
  for (size_t i = 0; i < p.size();) {
    if (p[i] == '#') {
      // The length of the run is the width. Each run is replaced on its own, so the number may
      // appear in both a folder and the file name.
      size_t run = 0;
      while (i + run < p.size() && p[i + run] == '#') ++run;
      out += Padded(frame, static_cast<int>(run));
      i += run;
      continue;
    }
    if (p.compare(i, 2, "%0") == 0) {
      // Reads at most four digits of width, which keeps the number small for atoi and the padding
      // bounded. "%04d" gives width 4 and "%0d" gives width 1; without a closing "d" the text is
      // copied as it stands.
      size_t j = i + 2;
      while (j < p.size() && p[j] >= '0' && p[j] <= '9' && j - i < 6) ++j;
      if (j < p.size() && p[j] == 'd') {
        const int n = j > i + 2 ? std::atoi(p.substr(i + 2, j - i - 2).c_str()) : 1;
        out += Padded(frame, std::max(1, n));
        i = j + 1;
        continue;
      }
    }
    out += p[i++];
  }
  return out;
}

bool IsKvfxPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder, so "a.kvfx/b" is not a match, while
  // "b.KVFX" is.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return Lower(path.substr(dot + 1)) == "kvfx";
}

namespace exportdetail {

int MovieCodecBitDepth(ExportCodec codec) {
  switch (codec) {
    case ExportCodec::ProresProxy:
    case ExportCodec::ProresLt:
    case ExportCodec::Prores422:
    case ExportCodec::ProresHq:
    case ExportCodec::Prores4444:
    case ExportCodec::DnxhrHqx:
    case ExportCodec::Dnxhr444: return 10;
    // Covers DNxHR LB, SQ and HQ, H.264, H.265 and MJPEG. A new codec with deeper samples has to
    // be added above, or its jobs will be held to 8 bits.
    default: return 8;
  }
}

std::vector<std::string> MovieJobProblems(const ExportJob& job) {
  std::vector<std::string> p;
  const int c = static_cast<int>(job.codec);
  // Returns at once, because `ExportCodecKey` would name an unknown codec "prores_hq" and the
  // later messages would mislead. The check relies on `Mjpeg` being the last enumerator.
  if (c < 0 || c > static_cast<int>(ExportCodec::Mjpeg)) {
    p.push_back("codec: " + WordList(kCodecKeys));
    return p;
  }
  const std::string codec = ExportCodecKey(job.codec);
  const int depth = MovieCodecBitDepth(job.codec);
  if (job.bit_depth != 0 && job.bit_depth != depth)
    p.push_back(codec + " writes " + std::to_string(depth) + "-bit video: bit_depth is 0 or " +
                std::to_string(depth));
  const int a = static_cast<int>(job.audio);
  if (a < 0 || a > 2) p.push_back("audio: " + WordList(kAudioKeys));
  // FFmpeg's mp4 muxer stores neither ProRes, DNxHR nor PCM: it would stop
  // at the header.
  if (job.format == ExportFormat::Mp4) {
    // Relies on the enum order: ProRes and DNxHR take 0 to 9 and everything after them is allowed
    // in mp4. A codec inserted among them would be refused as well.
    if (job.codec <= ExportCodec::Dnxhr444)
      p.push_back("mp4 cannot hold " + codec + " video: export it as mov, or choose mjpeg for mp4");
    if (job.audio == ExportAudio::Pcm) p.push_back("mp4 cannot hold pcm audio: set audio to aac, or export as mov");
  }
  return p;
}

std::string ClipStem(const std::string& path) {
  std::string name = path;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot at the very start is part of the name, so ".exr" does not become empty.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
    ++digits;
  // A name made only of digits is kept, so "1001.exr" gives "1001".
  if (digits > 0 && digits < name.size()) {
    const char sep = name[name.size() - 1 - digits];
    // The number goes only when "." or "_" sets it off: "shot.1001.exr" gives "shot", but
    // "shot1001.exr" stays "shot1001". "_1001.exr" leaves nothing and ends as "frame".
    if (sep == '.' || sep == '_') name = name.substr(0, name.size() - 1 - digits);
  }
  return name.empty() ? "frame" : name;
}

}  // namespace exportdetail
