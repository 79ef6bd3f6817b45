// One export's settings (`ExportJob`), its JSON form, the check that runs
// before a job starts and the rules that turn its output pattern into file
// names. Everything here is pure: no file is touched.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "color/cdl.h"
#include "color/grading_params.h"
#include "color/kvfx_color_tag.h"
#include "export/burn_in.h"
#include "export/export_watermark.h"
#include "review/annotation.h"

enum class ExportFormat : std::int32_t { Exr = 0, Dpx = 1, Tiff = 2, Jpg = 3, Png = 4, Kvfx = 5, Mov = 6, Mp4 = 7 };

enum class ExportCodec : std::int32_t {
  ProresProxy = 0,
  ProresLt = 1,
  Prores422 = 2,
  ProresHq = 3,
  Prores4444 = 4,
  DnxhrLb = 5,
  DnxhrSq = 6,
  DnxhrHq = 7,
  DnxhrHqx = 8,
  Dnxhr444 = 9,
  H264 = 10,
  H265 = 11,
  Mjpeg = 12,
};

// Where the colour of the exported frames comes from.
enum class ExportColor : std::int32_t { Source = 0, Viewer = 1, Clip = 2, Custom = 3 };
enum class ExportAudio : std::int32_t { None = 0, Pcm = 1, Aac = 2 };

class ColorTwin;

// The facts of the watermark tokens that are not settings: who receives the
// export and where it is made. Empty date and time: the clock's.
struct ExportWatermarkFacts {
  std::string recipient;
  std::string session;
  std::string studio;
  std::string date;
  std::string time;
};

struct ExportJob {
  std::string source;
  std::vector<std::string> sources;
  std::int32_t in = -1;
  std::int32_t out = -1;
  std::int32_t step = 1;
  float proxy_scale = 1.0f;
  std::int32_t resize_w = 0;
  std::int32_t resize_h = 0;
  ExportColor color = ExportColor::Source;
  GradingParams cc;
  std::string input_space;
  std::string display_space;
  std::string layer;
  bool all_layers = true;
  float noise_floor = -1.0f;
  float noise_floor_fade[2] = {0.0f, 0.5f};
  std::int32_t temporal_gop = 0;
  bool bc6h = false;
  bool burn_in = false;
  BurnInSpec burn_in_spec = DefaultBurnInSpec();
  bool annotations = false;
  ExportWatermark watermark;
  std::int32_t frame_offset = 0;
  std::string chroma;
  bool hardware = true;
  bool smart_tier = true;
  ExportFormat format = ExportFormat::Exr;
  std::string output;
  std::int32_t start_number = 1001;
  std::int32_t padding = 4;
  std::string compression;
  std::int32_t bit_depth = 0;
  std::int32_t quality = 90;
  ExportCodec codec = ExportCodec::ProresHq;
  std::int32_t crf = 18;
  std::int32_t bitrate_kbps = 0;
  ExportAudio audio = ExportAudio::Pcm;
  double fps = 0.0;
  std::string preset;

  // Members with no JSON key.
  // While set, whoever builds the job keeps start_number at the clip's first
  // number; the readers clear it when "start_number" is given.
  bool start_number_auto = true;
  // Set by the readers when "frame_offset" is given.
  bool frame_offset_given = false;
  // Set when the burn-in slots were given with the job.
  bool custom_burn_in = false;
  std::string version;
  // The viewer's colour transform for "viewer" and "clip", made once per job.
  std::function<std::shared_ptr<const ColorTwin>()> color_twin_maker;
  CdlLogic::Cdl cdl;
  bool cdl_on = false;
  // The drawings to burn in, by source frame (from 0).
  std::map<int, std::vector<AnnotationStroke>> annotation_strokes;
  BurnInInfo burn_in_info;
  ExportWatermarkFacts watermark_facts;
  ColorSpaceNames::KevoTagFacts color_tag_facts;
  // Where the outside SWF exporter is: the configured program and the
  // player's own folder (for tools/ruffle beside it).
  std::string swf_exporter;
  std::string program_dir;
};

struct ExportResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;
  std::vector<std::string> warnings;
  std::int32_t frames_written = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::string> outputs;
  double seconds = 0.0;
  float decode_tier = 1.0f;
  std::string encoder;
  std::string encoder_options;
};

// "<recipient>", the placeholder of the recipient in output paths.
extern const char* const kRecipientPathToken;
extern const char* const kWatermarkPlatesTooltip;

const char* ExportFormatKey(ExportFormat format);
bool ParseExportFormat(const std::string& text, ExportFormat& out);
const char* ExportCodecKey(ExportCodec codec);
bool ParseExportCodec(const std::string& text, ExportCodec& out);
// "exr", "dpx", "tiff", "jpg", "png", "kvfx", "mov", "mp4".
const char* ExportFormatExtension(ExportFormat format);
bool IsMovieFormat(ExportFormat format);

nlohmann::json ExportJobToJson(const ExportJob& job);
// Takes what `value` names into `job`; one problem text per member it could
// not take (that member keeps its value) and per unknown key.
std::vector<std::string> ExportJobFromJson(const nlohmann::json& value, ExportJob& job);

// The problems of a job in a fixed order; empty when it can run. `to_run`
// adds the checks that need the source and the recipient.
std::vector<std::string> ValidateExportJob(const ExportJob& job, bool to_run);

// Digits only: "444", "422", "420", "" for "", "?" for anything else.
std::string NormalizeChroma(const std::string& text);

// A name made safe for one file name: control bytes, DEL and " * / : < > ?
// \ | become "_", then leading and trailing spaces and dots go.
std::string RecipientForPath(const std::string& recipient);
// Every occurrence of the recipient, and of its file-name form, as "<recipient>".
std::string RedactRecipient(const std::string& text, const std::string& recipient);
// A value put into an output path: as RecipientForPath, and a run of dots
// inside it becomes "_", so no value can name another folder.
std::string PathPartFor(const std::string& value);

// "<clip>" and "<version>" replaced by their path-safe forms (an empty clip
// name is "clip").
std::string ExpandClipToken(const std::string& pattern, const std::string& clip, const std::string& version);
// The file of one frame: "<clip>" expanded; a pattern without "#" and "%0"
// is a folder that gets stem.####.ext; runs of "#" and "%0Nd" become the
// number padded with zeros.
std::string FrameOutputPath(const std::string& pattern, const std::string& stem, ExportFormat format, int frame,
                            int padding);

bool IsKvfxPath(const std::string& path);

namespace exportdetail {
// The bits per channel a movie codec writes: 10 for ProRes, DNxHR HQX and
// 444, else 8.
int MovieCodecBitDepth(ExportCodec codec);
// The codec, bit-depth and audio problems of a mov or mp4 job.
std::vector<std::string> MovieJobProblems(const ExportJob& job);
// The clip's name for output names: the file name without its extension and
// without a trailing frame number after "." or "_"; "frame" when empty.
std::string ClipStem(const std::string& path);
}  // namespace exportdetail
