// Which video encoder writes a movie job: the candidates of each codec, the
// pixel formats and settings of each, the rate control of the hardware
// H.264/HEVC encoders, the order in which candidates are tried and the text
// shown when none of them can write the codec on this machine. FFmpeg itself
// is met only in movie_writer.cpp; everything here is plain and testable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/export_job.h"

// 0 selects the Windows encoder lists, any other value the Linux ones.
enum class EncoderPlatform : std::int32_t { Windows = 0, Linux = 1 };

// The encoders to try for a codec, best first; empty for a codec out of range.
std::vector<std::string> MovieEncoderCandidates(ExportCodec codec, EncoderPlatform platform);
// The candidates, in order, that the linked FFmpeg can find by name.
std::vector<std::string> MovieEncodersInThisBuild(ExportCodec codec, EncoderPlatform platform);
// The display label of an encoder ("NVIDIA NVENC" for h264_nvenc); the name
// itself when it has none.
std::string MovieEncoderLabel(const std::string& name);
// "444", "422" or "420" for movies by codec, "444" for jpg, else empty.
std::string DefaultChromaFor(ExportCodec codec, ExportFormat format);
// What to tell the user when no encoder of the codec can be used; `tried`
// holds the "encoder: reason" entries gathered while trying.
std::string NoMovieEncoderMessage(ExportCodec codec, const std::string& chroma, const std::vector<std::string>& tried,
                                  EncoderPlatform platform);

namespace exportdetail {

struct EncoderOption {
  std::string name;
  std::string value;
  bool operator==(const EncoderOption& o) const { return name == o.name && value == o.value; }
};

bool IsH26x(ExportCodec codec);
// Whether an encoder name ends in a family suffix such as "_nvenc".
bool NameEndsWith(const std::string& name, const std::string& suffix);

// The fixed video settings of a codec. `pixel_format` is FFmpeg's name,
// empty for H.264/HEVC (taken from the encoder's list); `profile` empty when
// the codec takes none.
struct CodecVideoSettings {
  std::string profile;
  std::string pixel_format;
  bool full_range = false;
  int gop = 1;
};
CodecVideoSettings VideoSettingsFor(ExportCodec codec, const std::string& chroma);

// MJPEG's fixed quantiser: 2 + floor(29 x (100 - q) / 100), q held to 1..100.
int MjpegQscale(int quality);

// The rate control of one H.264/HEVC encoder family (told by its name's end).
struct H26xRate {
  std::int64_t bit_rate = -1;  // -1: not set
  int global_quality = -1;     // -1: not set
  int compression_level = -1;  // -1: not set
  bool high_profile = false;   // H.264 High
  std::vector<EncoderOption> options;
};
H26xRate H26xRateFor(const std::string& encoder, ExportCodec codec, int crf, int bitrate_kbps);

// The extra options an encoder is first opened with (NVENC's seven; none for
// the others).
std::vector<EncoderOption> ExtraOptionsFor(const std::string& encoder);

// The software pixel format of an H.264/HEVC encoder for a chroma, from the
// formats it accepts (FFmpeg names; "vaapi" is the VA-API surface format).
struct H26xPixelChoice {
  std::string format;  // empty on failure
  bool vaapi = false;  // the VA-API route, with nv12 surfaces
  std::string error;
};
H26xPixelChoice PickH26xPixelFormat(const std::vector<std::string>& accepted, const std::string& chroma);

// Opens an encoder with the extra options it accepts: all at once, else
// none and then each in turn, kept when the encoder still opens. `try_open`
// builds a fresh context with the given options and opens it (true when it
// opened). False when no try opened; `kept` lists the options of the last
// successful try.
bool OpenWithOptions(const std::vector<EncoderOption>& extras,
                     const std::function<bool(const std::vector<EncoderOption>&)>& try_open,
                     std::vector<EncoderOption>& kept);

// The encoder choice of one movie job: `in_build` tells whether FFmpeg has
// an encoder, `open` opens one (false with a reason). Failing H.264/HEVC
// candidates make way for the next; any other codec stops at its encoder's
// text.
struct EncoderChoice {
  bool ok = false;
  std::string encoder;
  std::string error;
  std::vector<std::string> tried;
};
EncoderChoice ChooseMovieEncoder(ExportCodec codec, const std::string& chroma, EncoderPlatform platform,
                                 const std::vector<std::string>* allowed,
                                 const std::function<bool(const std::string&)>& in_build,
                                 const std::function<bool(const std::string&, std::string&)>& open);

// The job's chroma, or the codec's default when it gives none.
std::string ChromaForJob(const ExportJob& job);

}  // namespace exportdetail
