/*
 * Turns an export job and the facts of its clip into the short texts an export window shows, and
 * into the reason why the export cannot start. The functions keep no state beyond lists that are
 * built once and returned by reference. ExportShownRange settles which frames are meant, and the
 * range line, the source line and the frame count all build on it, so a change there shows in each
 * of them. ExportBlocker runs its checks from the most basic to the most specific and returns the
 * first failure. Label tables and choice lists go by enum number, so they have to change together
 * with the enums.
 */
#include "export/export_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "export/export_runner.h"

namespace {

// Raw UTF-8 bytes with the surrounding spaces included, so callers join parts without adding any
// of their own.
const char* const kDot = " \xC2\xB7 ";
const char* const kTimes = " \xC3\x97 ";

// The words bring their own leading space: 1 with " clip" and " clips" gives "1 clip", and 0 takes
// the plural, "0 clips".
std::string Plural(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// A rate with three decimals, trailing zeros and a bare point removed.
std::string RateText(double fps) {
  char buf[32];
  // The fixed three decimals give the trimming a known shape: 29.97 becomes "29.970" and then
  // "29.97".
  std::snprintf(buf, sizeof buf, "%.3f", fps);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // Zeros go before the point, and the point stops that loop, so 100 passes through "100." and
  // comes out as "100", not as "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Upper(std::string s) {
  // Plain ASCII ranges, independent of the locale, leave the bytes of UTF-8 characters as they
  // are.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

const char* const kChooseWhere = "Choose where to save: a folder and a file name (Browse...).";

}  // namespace

std::string ExportSentence(std::string s) {
  if (s.empty()) return s;
  // Only an ASCII letter is raised; a digit, a "<" or a multi-byte character stays as it is.
  if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  if (s.back() != '.') s += '.';
  return s;
}

namespace exportui_detail {
std::string Lower(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace exportui_detail

using exportui_detail::Lower;

const char* ExportFormatLabel(ExportFormat format) {
  switch (format) {
    case ExportFormat::Dpx: return "DPX sequence";
    case ExportFormat::Tiff: return "TIFF sequence";
    case ExportFormat::Jpg: return "JPEG sequence";
    case ExportFormat::Png: return "PNG sequence";
    case ExportFormat::Kvfx: return "KEVO (.kvfx)";
    case ExportFormat::Mov: return "MOV";
    case ExportFormat::Mp4: return "MP4";
    // Covers Exr itself as well as a number no case names.
    default: return "EXR sequence";
  }
}

const char* ExportCodecLabel(ExportCodec codec) {
  static const char* const kLabels[] = {"ProRes 422 Proxy", "ProRes 422 LT", "ProRes 422", "ProRes 422 HQ",
                                        "ProRes 4444",      "DNxHR LB",      "DNxHR SQ",   "DNxHR HQ",
                                        "DNxHR HQX",        "DNxHR 444",     "H.264",      "HEVC",
                                        "MJPEG"};
  // The table is indexed by the enum's number, so its order has to match ExportCodec. A new codec
  // needs an entry here, a higher bound below and a longer loop in ExportCodecChoices. A number
  // outside 0 to 12 reads as "ProRes 422 HQ" instead of reaching past the table.
  const int i = static_cast<int>(codec);
  return i >= 0 && i < 13 ? kLabels[i] : "ProRes 422 HQ";
}

const char* ExportAudioLabel(ExportAudio audio) {
  if (audio == ExportAudio::Pcm) return "PCM 24-bit";
  if (audio == ExportAudio::Aac) return "AAC";
  return "No audio";
}

const char* ExportColorLabel(ExportColor color) {
  switch (color) {
    case ExportColor::Source: return "Source, no grade";
    case ExportColor::Clip: return "The clip's saved grade";
    case ExportColor::Custom: return "Custom CC values";
    default: return "Grade as shown";
  }
}

const std::vector<ExportFormat>& ExportFormatChoices() {
  // Built on the first call and shared after that, so the reference stays valid while the program
  // runs. The casts rely on ExportFormat numbering its values 0 to 7 without a gap.
  static const std::vector<ExportFormat> v = [] {
    std::vector<ExportFormat> out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<ExportFormat>(i));
    return out;
  }();
  return v;
}

const std::vector<ExportCodec>& ExportCodecChoices() {
  static const std::vector<ExportCodec> v = [] {
    std::vector<ExportCodec> out;
    for (int i = 0; i < 13; ++i) out.push_back(static_cast<ExportCodec>(i));
    return out;
  }();
  return v;
}

const std::vector<std::string>& ExportExrCompressions() {
  static const std::vector<std::string> v = {"zip", "zips", "piz", "pxr24", "dwaa", "dwab", "none"};
  return v;
}

const std::vector<std::string>& ExportTiffCompressions() {
  static const std::vector<std::string> v = {"zip", "lzw", "none"};
  return v;
}

std::string MovieEncoderShortLabel(const std::string& name) {
  using exportdetail::NameEndsWith;
  // Each suffix includes its underscore, so h264_amf does not match "_mf" and the order of the
  // tests has no effect.
  if (NameEndsWith(name, "_nvenc")) return "NVENC";
  if (NameEndsWith(name, "_qsv")) return "Quick Sync";
  if (NameEndsWith(name, "_amf")) return "AMF";
  if (NameEndsWith(name, "_mf")) return "Media Foundation";
  if (NameEndsWith(name, "_vaapi")) return "VA-API";
  return name;
}

std::string ExportFileNameOf(const std::string& path) {
  // Both separators count on every platform. A path that ends in one gives an empty name, since
  // substr may start at the very end of a string.
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

ExportClipRange ExportShownRange(const ExportJob& job, const ExportClipFacts& clip) {
  ExportClipRange r;
  // With fewer than one frame last_frame would be negative, and std::clamp below must not get an
  // upper bound under its lower one.
  if (!clip.known || clip.frames < 1) return r;
  const std::int32_t last_frame = clip.frames - 1;
  // The job's own in and out win over the clip's marks, and a negative value means not set. With
  // 100 frames, job.in -1, job.out 250 and a clip in point of 10, the range is 10 to 99.
  std::int32_t first = job.in >= 0 ? job.in : std::max(0, clip.in_point);
  std::int32_t last = job.out >= 0 ? std::min(job.out, last_frame)
                      : (clip.out_point >= 0 && clip.out_point <= last_frame) ? clip.out_point
                                                                               : last_frame;
  // Each end is held to the clip on its own and the two are not compared: in 50 with out 10 stays
  // valid with `last` below `first`, which ExportFramesToWrite and ExportRangeLineFor count as no
  // frames.
  r.first = std::min(first, last_frame);
  r.last = std::clamp(last, 0, last_frame);
  r.valid = true;
  return r;
}

std::int32_t ExportFramesToWrite(const ExportJob& job, const ExportClipFacts& clip, bool whole_playlist) {
  if (whole_playlist) return 1;
  const ExportClipRange r = ExportShownRange(job, clip);
  if (!r.valid) return 1;
  if (r.last < r.first) return 0;
  // Both ends are included and a step below 1 counts as 1: 10 to 20 with step 3 gives 10 / 3 + 1 =
  // 4 frames, namely 10, 13, 16 and 19.
  return (r.last - r.first) / std::max(job.step, 1) + 1;
}

std::string ExportSizeText(std::int32_t src_w, std::int32_t src_h, const ExportJob& job) {
  // Without a source size the final size cannot be worked out, so the resize fields are shown as
  // they were set, each only when above 0.
  if (src_w < 1 || src_h < 1) {
    const bool w = job.resize_w > 0, h = job.resize_h > 0;
    if (!w && !h) return "source size";
    if (w && !h) return std::to_string(job.resize_w) + " wide";
    // Only the height is set at this point, as the case with neither has already returned.
    if (!w) return std::to_string(job.resize_h) + " high";
    return std::to_string(job.resize_w) + kTimes + std::to_string(job.resize_h);
  }
  int w = 0, h = 0;
  exportdetail::ExportOutputSize(job, src_w, src_h, w, h);
  return std::to_string(w) + kTimes + std::to_string(h);
}

std::string ExportCodecPreview(const ExportJob& job) {
  // Used by the EXR and TIFF cases, where an empty compression reads as ZIP.
  const std::string comp = Upper(job.compression.empty() ? "zip" : job.compression);
  switch (job.format) {
    case ExportFormat::Mov:
    case ExportFormat::Mp4: return ExportCodecLabel(job.codec);
    case ExportFormat::Exr: return std::string(job.bit_depth == 32 ? "Float" : "Half float") + kDot + comp;
    case ExportFormat::Tiff: {
      const char* depth = job.bit_depth == 8 ? "8-bit" : job.bit_depth == 32 ? "32-bit float" : "16-bit";
      return std::string(depth) + kDot + comp;
    }
    case ExportFormat::Dpx: return job.bit_depth == 12 ? "12-bit" : job.bit_depth == 16 ? "16-bit" : "10-bit";
    case ExportFormat::Jpg: {
      const std::string c = NormalizeChroma(job.chroma);
      // Whatever does not normalise to 422 or 420 reads as 4:4:4.
      return c == "422" ? "4:2:2" : c == "420" ? "4:2:0" : "4:4:4 (default)";
    }
    case ExportFormat::Png: return "8-bit";
    case ExportFormat::Kvfx: return job.bit_depth == 32 ? "Float" : "Half float";
  }
  // Reached only when the format holds a number that no case names, since each case returns.
  return ExportCodecLabel(job.codec);
}

std::string ExportPresetSpecLine(const ExportJob& job) {
  if (IsMovieFormat(job.format)) {
    std::string s = std::string(job.format == ExportFormat::Mp4 ? "MP4" : "MOV") + kDot + ExportCodecLabel(job.codec);
    if (job.audio == ExportAudio::Pcm) s += std::string(kDot) + "PCM";
    if (job.audio == ExportAudio::Aac) s += std::string(kDot) + "AAC";
    return s;
  }
  if (job.format == ExportFormat::Kvfx) {
    static const char* const kProfiles[] = {"wavelet", "HTJ2K", "lossless", "raw"};
    // The profile indexes the table unchecked, so KevoProfileOf has to return 0 to 3. Only the
    // first two profiles, wavelet and HTJ2K, show a quality.
    const int p = KevoProfileOf(job);
    std::string s = std::string("KEVO") + kDot + kProfiles[p];
    if (p < 2) s += " q" + std::to_string(job.quality);
    return s;
  }
  const char* names[] = {"EXR", "DPX", "TIFF", "JPEG", "PNG"};
  // The table goes by the enum's number, and the clamp keeps an unexpected one inside its five
  // entries.
  const int f = std::clamp(static_cast<int>(job.format), 0, 4);
  std::string s = std::string(names[f]) + kDot + ExportCodecPreview(job);
  if (job.format == ExportFormat::Jpg) s += std::string(kDot) + "q" + std::to_string(job.quality);
  return s;
}

std::string ExportFormatOptionsSummary(const ExportJob& job) {
  std::vector<std::string> parts;
  const bool movie = IsMovieFormat(job.format);
  if (movie && exportdetail::IsH26x(job.codec)) parts.push_back("CRF " + std::to_string(job.crf));
  if ((movie && job.codec == ExportCodec::Mjpeg) || job.format == ExportFormat::Jpg)
    parts.push_back("q" + std::to_string(job.quality));
  if (movie && job.bitrate_kbps > 0) parts.push_back(std::to_string(job.bitrate_kbps) + " kb/s");
  // A sequence gets these two parts in every case, so "codec defaults" can only appear for a
  // movie.
  if (!movie) {
    parts.push_back("first frame " + std::to_string(job.start_number));
    parts.push_back(std::to_string(job.padding) + " digits");
  }
  // Chroma is listed only when it normalises to one of three known values, whose digits are then
  // split with colons: "422" becomes "4:2:2".
  const std::string c = NormalizeChroma(job.chroma);
  if (c == "444" || c == "422" || c == "420")
    parts.push_back(c.substr(0, 1) + ":" + c.substr(1, 1) + ":" + c.substr(2, 1));
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? kDot : "") + parts[i];
  return s.empty() ? "codec defaults" : s;
}

std::string ExportRangeLineFor(const ExportJob& job, const ExportClipFacts& clip, bool whole_playlist) {
  std::string s;
  if (whole_playlist) {
    s = "each clip's own in and out";
  } else if (const ExportClipRange r = ExportShownRange(job, clip); r.valid) {
    // Counts the whole range, not the stepped frames. Indices 10 to 20 of a clip whose first_frame
    // is 1001, with step 3, show 1011 to 1021, 11 frames and "step 3", while ExportFramesToWrite
    // gives 4.
    const std::int32_t n = r.last < r.first ? 0 : r.last - r.first + 1;
    s = std::to_string(r.first + clip.first_frame) + " \xE2\x80\x93 " + std::to_string(r.last + clip.first_frame) +
        " (" + Plural(n, " frame", " frames") + ")";
  } else if (job.in < 0 && job.out < 0) {
    s = "the whole clip";
  } else {
    // There is no clip range to go by here, so the job's raw numbers are shown without first_frame
    // added.
    s = "frames " + (job.in >= 0 ? std::to_string(job.in) : std::string("start")) + " \xE2\x80\x93 " +
        (job.out >= 0 ? std::to_string(job.out) : std::string("end"));
  }
  return s + kDot + "step " + std::to_string(std::max(job.step, 1));
}

std::string ExportFinalNameLine(const ExportJob& job, const std::string& clip, const std::string& version,
                                std::int32_t frames, bool whole_playlist, std::int32_t clips) {
  if (job.output.empty()) return "";
  const std::string stem = exportdetail::ClipStem(clip);
  const std::string pattern = ExpandClipToken(job.output, stem, version);
  const bool movie = IsMovieFormat(job.format);
  std::string name;
  if (movie) {
    name = pattern;
  } else {
    // File numbers count up by one from start_number whatever the step is: start 1001 with 10
    // frames ends at 1010. The last name is added without its folder, and a single frame gets no
    // second name.
    name = FrameOutputPath(pattern, stem, job.format, job.start_number, job.padding);
    if (!whole_playlist && frames > 1)
      name += " ... " +
              ExportFileNameOf(FrameOutputPath(pattern, stem, job.format, job.start_number + frames - 1, job.padding));
  }
  // For a playlist the name built from `clip` is only an example, and `clips` tells how many files
  // or sequences to expect.
  if (whole_playlist)
    return "\xE2\x86\x92 " + Plural(clips, movie ? " file" : " sequence", movie ? " files" : " sequences") +
           ", e.g. " + name;
  return "\xE2\x86\x92 " + name;
}

std::string ExportSourceLine(const ExportClipFacts& clip, const ExportJob& job, bool whole_playlist,
                             std::int32_t clips) {
  if (whole_playlist)
    return Plural(clips, " clip", " clips") + kDot + (IsMovieFormat(job.format) ? "one file each" : "one sequence each");
  std::string s = clip.name.empty() ? "no clip on screen" : clip.name;
  // Range, size and rate all come from the clip facts, so an unknown clip leaves just its name.
  if (!clip.known) return s;
  if (const ExportClipRange r = ExportShownRange(job, clip); r.valid)
    s += kDot + std::to_string(r.first + clip.first_frame) + "\xE2\x80\x93" + std::to_string(r.last + clip.first_frame);
  if (clip.width > 0 && clip.height > 0)
    s += kDot + std::to_string(clip.width) + "\xC3\x97" + std::to_string(clip.height);
  if (clip.fps > 0) s += kDot + RateText(clip.fps) + " fps";
  return s;
}

std::string ExportBlocker(const ExportBlockerInput& in) {
  // Has to come first, as everything below reads the job through this pointer.
  if (!in.job) return "Nothing to export.";
  const ExportJob& job = *in.job;
  const bool movie = IsMovieFormat(job.format);
  const bool has_clip = job.output.find("<clip>") != std::string::npos;
  if (in.whole_playlist) {
    if (in.clip_count < 1) return "The playlist is empty.";
    if (job.output.empty()) return kChooseWhere;
    // Without the token every clip of the playlist would get the same movie name.
    if (movie && !has_clip)
      return "A playlist export needs <clip> in the file name, so that each clip gets its own file.";
    // A sequence needs the token only when its output holds a frame pattern, told by "#" or "%0";
    // a plain folder passes.
    if (!movie && !has_clip &&
        (job.output.find('#') != std::string::npos || job.output.find("%0") != std::string::npos))
      return "A playlist export needs <clip> in the pattern, or a folder, so that each clip gets its own files.";
  } else {
    if (job.source.empty() && !in.has_clip_on_screen)
      return "No clip on screen: open one, or export a clip from the playlist.";
    if (job.output.empty()) return kChooseWhere;
  }
  const std::vector<std::string> problems = ValidateExportJob(job, false);
  // Only the first problem is shown, so solving it may bring up the next one.
  if (!problems.empty()) return ExportSentence(problems.front());
  // The caller has to fill `encoders` for H.264 and HEVC, because an empty list blocks the export
  // here. Other codecs skip this check.
  if (movie && exportdetail::IsH26x(job.codec) && in.encoders.empty())
    return NoMovieEncoderMessage(job.codec, NormalizeChroma(job.chroma), {}, EncoderPlatform::Linux);
  return "";
}

ExportEncoderNote ExportEncoderNoteFor(ExportCodec codec, const std::string& chroma,
                                       const std::vector<std::string>& present, const std::string& last_used,
                                       EncoderPlatform platform) {
  ExportEncoderNote note;
  if (!exportdetail::IsH26x(codec)) return note;
  if (present.empty()) {
    note.text = NoMovieEncoderMessage(codec, chroma, {}, platform);
    note.warning = true;
    return note;
  }
  const char* name = codec == ExportCodec::H264 ? "H.264" : "HEVC";
  // The last encoder is named only while it is still among those present; otherwise the note goes
  // on to list the candidates.
  if (!last_used.empty() && std::find(present.begin(), present.end(), last_used) != present.end()) {
    note.text = "Encoded by " + MovieEncoderShortLabel(last_used) + " (" + last_used + "), the encoder the last " +
                name + " export opened on this machine.";
    return note;
  }
  using exportdetail::NameEndsWith;
  // `present` is not empty here, so the loop sets at least one of the two flags.
  bool card = false, system = false;
  for (const std::string& e : present) {
    if (NameEndsWith(e, "_nvenc") || NameEndsWith(e, "_amf") || NameEndsWith(e, "_vaapi")) card = true;
    else system = true;
  }
  note.text = card && system ? "Encoded on the graphics card or by the system encoder"
              : card         ? "Encoded on the graphics card"
                             : "Encoded by the system encoder";
  note.text += ", trying in turn: ";
  for (size_t i = 0; i < present.size(); ++i) note.text += (i ? ", " : "") + present[i];
  note.text += ".";
  return note;
}

std::vector<ExportNamePart> ExportNameParts(const std::string& file_name) {
  static const char* const kTokens[] = {"<clip>", "<version>", "<recipient>"};
  std::vector<ExportNamePart> parts;
  size_t at = 0;
  while (at < file_name.size()) {
    size_t best = std::string::npos, len = 0;
    for (const char* t : kTokens) {
      const size_t f = file_name.find(t, at);
      // npos is the largest size_t, so a token that is not found cannot win, and the one nearest
      // to `at` does.
      if (f < best) {
        best = f;
        len = std::char_traits<char>::length(t);
      }
    }
    if (best == std::string::npos) {
      parts.push_back({file_name.substr(at), false});
      break;
    }
    // "shot_<clip>_<version>.mov" finds <clip> at 5 and gives "shot_" as plain text, then "clip"
    // as a token, and goes on at 11 with "_", "version" and ".mov". A token at the very start, or
    // right after another, adds no empty text part.
    if (best > at) parts.push_back({file_name.substr(at, best - at), false});
    // Starting one further in and taking two characters less drops the angle brackets.
    parts.push_back({file_name.substr(best + 1, len - 2), true});
    at = best + len;
  }
  return parts;
}

std::string ExportSpaceField(const std::string& label, const std::string& space) {
  return label + kDot + (space.empty() ? std::string("as the grade") : space);
}
