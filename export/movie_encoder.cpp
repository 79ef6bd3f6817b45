/*
 * Decides which FFmpeg encoder writes a movie and with which settings. A codec gives an ordered
 * list of encoder names; the chooser drops those missing from the build or not allowed, then opens
 * the rest in turn through a callback. Nearly everything else is keyed on the end of the encoder's
 * name, such as "_nvenc", which selects the label, the rate control and the extra options. When
 * all H.264 or HEVC candidates fail, the collected reasons end up in the message for the user.
 */
#include "export/movie_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

namespace {

// Both range tests rely on the order of the enum: a codec inserted between the two ends counts as
// one of the family.
bool IsProres(ExportCodec c) { return c >= ExportCodec::ProresProxy && c <= ExportCodec::Prores4444; }
bool IsDnxhr(ExportCodec c) { return c >= ExportCodec::DnxhrLb && c <= ExportCodec::Dnxhr444; }

// "422" becomes "4:2:2"; text of any other length is returned unchanged.
std::string ChromaWithColons(const std::string& chroma) {
  if (chroma.size() != 3) return chroma;
  return std::string(1, chroma[0]) + ":" + chroma[1] + ":" + chroma[2];
}

bool Has(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::vector<std::string> MovieEncoderCandidates(ExportCodec codec, EncoderPlatform platform) {
  const bool windows = platform == EncoderPlatform::Windows;
  if (IsProres(codec)) return {"prores_ks"};
  if (IsDnxhr(codec)) return {"dnxhd"};
  if (codec == ExportCodec::Mjpeg) return {"mjpeg"};
  if (codec == ExportCodec::H264 || codec == ExportCodec::H265) {
    // The prefix gives names such as h264_nvenc or hevc_qsv. The order of the lists is the order
    // of trying.
    const std::string p = codec == ExportCodec::H264 ? "h264_" : "hevc_";
    if (windows) return {p + "nvenc", p + "qsv", p + "amf", p + "mf"};
    return {p + "nvenc", p + "vaapi", p + "qsv"};
  }
  return {};
}

// Being found means compiled in, not usable: h264_nvenc can be listed on a machine without an
// NVIDIA card and fail only when opened.
std::vector<std::string> MovieEncodersInThisBuild(ExportCodec codec, EncoderPlatform platform) {
  std::vector<std::string> out;
  for (const std::string& name : MovieEncoderCandidates(codec, platform))
    if (avcodec_find_encoder_by_name(name.c_str())) out.push_back(name);
  return out;
}

std::string MovieEncoderLabel(const std::string& name) {
  using exportdetail::NameEndsWith;
  // The order of these tests does not matter: "h264_amf" does not end in "_mf", because the
  // underscore is part of the suffix.
  if (NameEndsWith(name, "_nvenc")) return "NVIDIA NVENC";
  if (NameEndsWith(name, "_vaapi")) return "VA-API";
  if (NameEndsWith(name, "_qsv")) return "Intel Quick Sync";
  if (NameEndsWith(name, "_amf")) return "AMD AMF";
  if (NameEndsWith(name, "_mf")) return "Windows Media Foundation";
  return name;
}

std::string DefaultChromaFor(ExportCodec codec, ExportFormat format) {
  if (format == ExportFormat::Mov || format == ExportFormat::Mp4) {
    if (codec == ExportCodec::Prores4444 || codec == ExportCodec::Dnxhr444) return "444";
    if (codec == ExportCodec::H264 || codec == ExportCodec::H265) return "420";
    return "422";
  }
  if (format == ExportFormat::Jpg) return "444";
  return "";
}

std::string NoMovieEncoderMessage(ExportCodec codec, const std::string& chroma, const std::vector<std::string>& tried,
                                  EncoderPlatform platform) {
  if (codec != ExportCodec::H264 && codec != ExportCodec::H265)
    return std::string("No ") + ExportCodecKey(codec) + " encoder in this FFmpeg build";
  const std::string name = codec == ExportCodec::H264 ? "H.264" : "HEVC (H.265)";
  const std::string vendors = platform == EncoderPlatform::Windows
                                  ? "NVIDIA NVENC, Intel Quick Sync, AMD AMF or Windows Media Foundation"
                                  : "NVIDIA NVENC, VA-API or Intel Quick Sync";
  std::string for_text, or_text;
  // 4:2:0 is suggested as a way out only when another chroma was asked for; otherwise it is what
  // just failed.
  if (!chroma.empty() && chroma != "420") {
    for_text = " for " + ChromaWithColons(chroma);
    or_text = ", or " + name + " in 4:2:0";
  }
  std::string text = "No " + name + " encoder available" + for_text + ": Vestrel Review encodes " + name +
                     " with the GPU or the system, " + vendors +
                     " (its FFmpeg is the LGPL build, without x264 or x265, and it ships no software " + name +
                     " encoder), and none of them could write it on this machine. Export ProRes or DNxHR in MOV "
                     "instead" +
                     or_text + ".";
  if (!tried.empty()) {
    text += " Tried: ";
    // Joins the entries with semicolons and no trailing one, as in "Tried: h264_nvenc: reason;
    // h264_qsv: reason."
    for (size_t i = 0; i < tried.size(); ++i) text += (i ? "; " : "") + tried[i];
    text += ".";
  }
  return text;
}

namespace exportdetail {

bool IsH26x(ExportCodec codec) { return codec == ExportCodec::H264 || codec == ExportCodec::H265; }

bool NameEndsWith(const std::string& name, const std::string& suffix) {
  // The name must be longer than the suffix, which also keeps the unsigned subtraction from
  // wrapping around.
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

CodecVideoSettings VideoSettingsFor(ExportCodec codec, const std::string& chroma) {
  CodecVideoSettings s;
  // A GOP of 1 makes every frame a key frame; only H.264 and HEVC get longer groups, of 12. A
  // codec outside the enum keeps the struct's defaults.
  switch (codec) {
    case ExportCodec::ProresProxy: s = {"proxy", "yuv422p10le", false, 1}; break;
    case ExportCodec::ProresLt: s = {"lt", "yuv422p10le", false, 1}; break;
    case ExportCodec::Prores422: s = {"standard", "yuv422p10le", false, 1}; break;
    case ExportCodec::ProresHq: s = {"hq", "yuv422p10le", false, 1}; break;
    case ExportCodec::Prores4444: s = {"4444", "yuv444p10le", false, 1}; break;
    case ExportCodec::DnxhrLb: s = {"dnxhr_lb", "yuv422p", false, 1}; break;
    case ExportCodec::DnxhrSq: s = {"dnxhr_sq", "yuv422p", false, 1}; break;
    case ExportCodec::DnxhrHq: s = {"dnxhr_hq", "yuv422p", false, 1}; break;
    case ExportCodec::DnxhrHqx: s = {"dnxhr_hqx", "yuv422p10le", false, 1}; break;
    case ExportCodec::Dnxhr444: s = {"dnxhr_444", "yuv444p10le", false, 1}; break;
    case ExportCodec::Mjpeg:
      // Any chroma other than 444 or 420 ends up as 4:2:2. The yuvj formats are FFmpeg's
      // full-range ones, matching the flag beside them.
      s = {"", chroma == "444" ? "yuvj444p" : chroma == "420" ? "yuvj420p" : "yuvj422p", true, 1};
      break;
    case ExportCodec::H264:
    case ExportCodec::H265: s = {"", "", false, 12}; break;
  }
  return s;
}

int MjpegQscale(int quality) {
  const int q = std::clamp(quality, 1, 100);
  // Lower means better: quality 100 gives 2, quality 90 gives 2 + 290 / 100 = 4 in whole numbers,
  // and quality 1 gives 2 + 28 = 30.
  return 2 + (29 * (100 - q)) / 100;
}

// A positive bitrate wins and the CRF is then unused; otherwise the CRF is translated to the
// constant-quality setting of each family.
H26xRate H26xRateFor(const std::string& encoder, ExportCodec codec, int crf_in, int bitrate_kbps) {
  H26xRate r;
  const int crf = std::clamp(crf_in, 0, 51);
  const bool rate = bitrate_kbps > 0;
  // Widened before multiplying, since a 32-bit product would overflow above 2147483 kbps.
  const std::int64_t bits = static_cast<std::int64_t>(bitrate_kbps) * 1000;
  const std::string q = std::to_string(crf);
  if (NameEndsWith(encoder, "_nvenc")) {
    // In constant-quality mode the rate is an explicit 0, which differs from the -1 that means not
    // set.
    r.bit_rate = rate ? bits : 0;
    if (rate) r.options = {{"rc", "vbr"}};
    else r.options = {{"rc", "constqp"}, {"qp", q}};
  } else if (NameEndsWith(encoder, "_qsv")) {
    r.options = {{"preset", "medium"}};
    r.bit_rate = rate ? bits : 0;
    // A CRF of 0 becomes 1 here, and likewise for VA-API below.
    if (!rate) r.global_quality = std::max(1, crf);
  } else if (NameEndsWith(encoder, "_amf")) {
    r.options = {{"quality", "quality"}};
    if (rate) {
      r.bit_rate = bits;
      r.options.push_back({"rc", "vbr_peak"});
    } else {
      r.options.push_back({"rc", "cqp"});
      r.options.push_back({"qp_i", q});
      r.options.push_back({"qp_p", q});
      r.options.push_back({"qp_b", q});
    }
  } else if (NameEndsWith(encoder, "_mf")) {
    r.compression_level = 100;
    r.high_profile = codec == ExportCodec::H264;
    r.bit_rate = rate ? bits : 0;
    if (rate) r.options = {{"rate_control", "u_vbr"}};
    else r.options = {{"rate_control", "quality"}, {"quality", std::to_string(std::min(100, 116 - 2 * crf))}};
  } else if (NameEndsWith(encoder, "_vaapi")) {
    r.bit_rate = rate ? bits : 0;
    if (rate) r.options = {{"rc_mode", "VBR"}};
    else r.options = {{"rc_mode", "CQP"}, {"qp", std::to_string(std::max(1, crf))}};
  } else if (rate) {
    // An encoder of no known family takes only a bitrate; without one, all fields stay unset and
    // the CRF has no effect.
    r.bit_rate = bits;
  }
  return r;
}

std::vector<EncoderOption> ExtraOptionsFor(const std::string& encoder) {
  if (!NameEndsWith(encoder, "_nvenc")) return {};
  // Support for some of these depends on the GPU, so they are wishes that OpenWithOptions can drop
  // one by one.
  return {{"preset", "p7"},         {"tune", "hq"},           {"spatial-aq", "1"},      {"temporal-aq", "1"},
          {"rc-lookahead", "32"},   {"multipass", "fullres"}, {"b_ref_mode", "middle"}};
}

H26xPixelChoice PickH26xPixelFormat(const std::vector<std::string>& accepted, const std::string& chroma) {
  H26xPixelChoice c;
  const char* first = "yuv420p";
  const char* second = "nv12";
  if (chroma == "422") {
    first = "yuv422p";
    second = "nv16";
  } else if (chroma == "444") {
    first = "yuv444p";
    second = "nv24";
  }
  // The planar format is preferred over the semi-planar one with the same chroma, and VA-API
  // surfaces come last. An encoder accepting only "vaapi" works for 4:2:0 or an empty chroma; for
  // "422" the error reads "does not write 4:2:2".
  if (Has(accepted, first)) c.format = first;
  else if (Has(accepted, second)) c.format = second;
  else if (Has(accepted, "vaapi") && (chroma.empty() || chroma == "420")) {
    c.format = "nv12";
    c.vaapi = true;
  } else {
    c.error = "does not write " + ChromaWithColons(chroma.empty() ? std::string("420") : chroma);
  }
  return c;
}

bool OpenWithOptions(const std::vector<EncoderOption>& extras,
                     const std::function<bool(const std::vector<EncoderOption>&)>& try_open,
                     std::vector<EncoderOption>& kept) {
  kept.clear();
  if (try_open(extras)) {
    kept = extras;
    return true;
  }
  // With no extras the first try was already bare, so it is not repeated. If the bare try fails
  // too, the options are not to blame.
  if (extras.empty() || !try_open({})) return false;
  // The encoder opens bare: keep each option with which it still opens.
  for (const EncoderOption& o : extras) {
    // Each option is tried on top of those already kept. With A, B and C where B is refused, the
    // tries are ABC, none, A, AB and AC, and A and C are kept.
    std::vector<EncoderOption> more = kept;
    more.push_back(o);
    if (try_open(more)) kept = std::move(more);
  }
  // Each successful try replaces the context kept, so the one kept is the
  // last success, opened with exactly `kept`.
  return true;
}

EncoderChoice ChooseMovieEncoder(ExportCodec codec, const std::string& chroma, EncoderPlatform platform,
                                 const std::vector<std::string>* allowed,
                                 const std::function<bool(const std::string&)>& in_build,
                                 const std::function<bool(const std::string&, std::string&)>& open) {
  EncoderChoice c;
  const std::vector<std::string> candidates = MovieEncoderCandidates(codec, platform);
  std::vector<std::string> available;
  for (const std::string& name : candidates) {
    if (!in_build(name)) {
      // A missing encoder is noted with its reason, while one outside `allowed` is skipped without
      // a note. A null `allowed` permits all candidates.
      c.tried.push_back(name + ": not in this FFmpeg build");
      continue;
    }
    if (allowed && !Has(*allowed, name)) continue;
    available.push_back(name);
  }
  for (const std::string& name : available) {
    std::string why;
    // The first success ends the search, so later candidates are not opened.
    if (open(name, why)) {
      c.ok = true;
      c.encoder = name;
      return c;
    }
    // Other codecs have a single candidate, so its own reason says more than the general message.
    // That message still serves them when the encoder is missing from the build and this loop has
    // nothing to open.
    if (!IsH26x(codec)) {
      c.error = why;
      return c;
    }
    c.tried.push_back(name + ": " + why);
  }
  c.error = NoMovieEncoderMessage(codec, chroma, c.tried, platform);
  return c;
}

std::string ChromaForJob(const ExportJob& job) {
  std::string chroma = NormalizeChroma(job.chroma);
  // A chroma that normalizes to "?" is treated like none given. The result can still be empty, for
  // formats that have no default chroma.
  if (chroma.empty() || chroma == "?") chroma = DefaultChromaFor(job.codec, job.format);
  return chroma;
}

}  // namespace exportdetail
