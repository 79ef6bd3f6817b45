// The texts the export window shows about a job: what is exported, at which
// size, which frames, under which name, with which encoder, and why it
// cannot start. All pure, so the window and its tests read the same lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "export/export_window_records.h"
#include "export/movie_encoder.h"

struct ExportBlockerInput {
  const ExportJob* job = nullptr;
  bool whole_playlist = false;
  std::int32_t clip_count = 0;
  bool has_clip_on_screen = false;
  std::vector<std::string> encoders;
};

// A problem text as a sentence: first letter in upper case, a full stop.
std::string ExportSentence(std::string text);

// Why the export cannot start, as a sentence; empty when it can.
std::string ExportBlocker(const ExportBlockerInput& in);

std::string ExportSourceLine(const ExportClipFacts& clip, const ExportJob& job, bool whole_playlist,
                             std::int32_t clips);
std::string ExportPresetSpecLine(const ExportJob& job);
std::string ExportSizeText(std::int32_t src_w, std::int32_t src_h, const ExportJob& job);
std::string ExportCodecPreview(const ExportJob& job);
std::string ExportRangeLineFor(const ExportJob& job, const ExportClipFacts& clip, bool whole_playlist);
std::string ExportFormatOptionsSummary(const ExportJob& job);
std::string ExportFinalNameLine(const ExportJob& job, const std::string& clip, const std::string& version,
                                std::int32_t frames, bool whole_playlist, std::int32_t clips);

struct ExportEncoderNote {
  std::string text;
  bool warning = false;
};
// Only for H.264 and HEVC; other codecs get an empty note.
ExportEncoderNote ExportEncoderNoteFor(ExportCodec codec, const std::string& chroma,
                                       const std::vector<std::string>& present, const std::string& last_used,
                                       EncoderPlatform platform);

// "NVENC" for h264_nvenc, "VA-API" for hevc_vaapi; other names unchanged.
std::string MovieEncoderShortLabel(const std::string& name);
// What follows the last slash or backslash; the whole path when none.
std::string ExportFileNameOf(const std::string& path);

// The labels of the format, codec, audio and colour lists.
const char* ExportFormatLabel(ExportFormat format);
const char* ExportCodecLabel(ExportCodec codec);
const char* ExportAudioLabel(ExportAudio audio);
const char* ExportColorLabel(ExportColor color);
const std::vector<ExportFormat>& ExportFormatChoices();
const std::vector<ExportCodec>& ExportCodecChoices();
const std::vector<std::string>& ExportExrCompressions();
const std::vector<std::string>& ExportTiffCompressions();

// The frames of the clip a job selects, as 0-based indices, held to the
// clip; `valid` false when the clip has no frames.
struct ExportClipRange {
  std::int32_t first = 0;
  std::int32_t last = -1;
  bool valid = false;
};
ExportClipRange ExportShownRange(const ExportJob& job, const ExportClipFacts& clip);
// The frames a job writes of the clip: 1 without a clip, 0 for an empty range.
std::int32_t ExportFramesToWrite(const ExportJob& job, const ExportClipFacts& clip, bool whole_playlist);

std::vector<ExportNamePart> ExportNameParts(const std::string& file_name);

// "In · as the grade" or "Out · ACEScg".
std::string ExportSpaceField(const std::string& label, const std::string& space);

namespace exportui_detail {
std::string Lower(const std::string& text);
}  // namespace exportui_detail
