// The player's movie decoder over the FFmpeg libraries. One instance per
// consuming thread, never shared: it opens a movie, seeks frame-accurately,
// hands out pictures as plain RGB/RGBA bytes and gives the movie's audio,
// resampled to 48 kHz interleaved stereo float, to its sink.
//
// Frame numbers come from the video stream's timestamps:
// n = truncate(tb * (t - first_pts) * fps + 0.5), counted from 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/decoder_route_state.h"

namespace ffdetail {
struct Handles;  // the library contexts, frames and scalers (ffmpeg_decoder.cpp)
}
struct AVStream;
struct AVFrame;

// Receives decoded audio met while reading video: interleaved stereo float
// samples, their sample-frame count and the 48 kHz position of the first one.
using MovieAudioSink = std::function<void(const float* samples, int32_t frames, int64_t position)>;

// What a seek reached. `exact` is the frame asked for (or the first frame after
// the keyframe with first_only); `inexact` is another frame left for the next
// read because the 300-frame limit or the end of the file came first.
struct SeekOutcome {
  enum Code : int { kFailed = 0, kExact = 1, kInexact = 2 };
  Code code = kFailed;
  explicit operator bool() const { return code != kFailed; }
  bool exact() const { return code == kExact; }
  bool inexact() const { return code == kInexact; }
};

class FFmpegDecoder {
 public:
  FFmpegDecoder();
  ~FFmpegDecoder();
  FFmpegDecoder(const FFmpegDecoder&) = delete;
  FFmpegDecoder& operator=(const FFmpegDecoder&) = delete;

  // Opens the movie, closing any open one first. threads 0 = automatic; scale
  // is the output scale (1 full size); native_hw asks for the library's own
  // hardware decode (VAAPI, else VDPAU). `playback` and `audio_sink` set
  // before survive Open and Close.
  bool Open(const std::string& movie_path, int threads, float scale, bool native_hw);
  bool ReopenAtStart();
  void Close();

  // Takes over the open movie and the whole state of `other` (a movie opened
  // ahead on another thread), keeping this decoder's own audio_sink; `other`
  // is left closed.
  void TakeOver(FFmpegDecoder&& other);

  // Reads the next picture now and holds it, with the sound met on the way,
  // for the next ReadNextFrame to hand over as if it had read it then: a
  // movie opened ahead of its reader. False when the read failed.
  bool ReadAhead();
  // Drops a picture held by ReadAhead; true when there was one (the decoder
  // then stands after it: the owner must seek before reading on).
  bool DropReadAhead();

  // Seeks so that the next read returns `frame`. `stop` returning true
  // abandons the seek (failure with fail_kind 0).
  SeekOutcome SeekToFrame(int frame, const std::function<bool()>& stop, bool first_only);

  // The next picture into `out` (RGB24, or RGBA with alpha, rows packed, then
  // 256 spare bytes). True without touching `out` for a frame passed below
  // skip_below. ReadNextPicture leaves after_last_read and the progress count.
  bool ReadNextFrame(std::vector<uint8_t>& out, int& width, int& height, int& number);
  bool ReadNextPicture(std::vector<uint8_t>& out, int& width, int& height, int& number);
  // The picture of `frame`, reading forward or seeking; `keep_going` false
  // abandons. `number` tells which frame came out.
  bool ReadFrameAt(int frame, std::vector<uint8_t>& out, int& width, int& height, int& number,
                   const std::function<bool()>& keep_going);

  bool SetOutputScale(float scale);
  void BuildKeyframeList() const;

  // Decodes the whole audio track from the start into 48 kHz interleaved
  // stereo float (`keep` false fills only the peaks: max |L|, max |R| per 256
  // sample frames). Leaves the video at frame 0.
  bool ExtractAllAudio(std::vector<float>& samples, std::vector<float>& peaks, bool keep);

  // Frees the main scaler and the RGBA-to-RGB scaler so the next frame builds
  // them again (after a change of scaler_threads).
  void ResetScalers();

  bool IsOpen() const;

  // ---- state, readable by the owner ----
  int32_t out_width = 0, out_height = 0;
  int32_t source_width = 0, source_height = 0;
  int64_t frame_count = 0;
  uint32_t frame_count_source = 0;  // 1 stream count, 2 stream duration, 3 container duration, 4 packet count
  int32_t fail_kind = 0;            // 0 none, 1 end of stream, 2 read, 3 decode/convert
  int32_t fail_code = 0;
  int32_t fail_frame = -1;
  double fps = 24.0;
  std::map<std::string, std::string> metadata;
  int32_t next_frame = 0;
  int32_t after_last_read = 0;
  std::string path;
  int32_t open_threads = 0;
  // Threads the video codec decodes with once open (its own count).
  int32_t decode_threads = 0;
  float open_scale = 1.0f;
  bool open_native_hw = false;
  bool counted_by_scan = false;
  bool frame_ready = false;
  int32_t ready_frame = 0;
  // A converted picture whose hand-over was refused for memory: the next
  // read hands it over instead of decoding again (-1 none).
  int32_t held_picture = -1;
  // The read that handed over a picture read ahead: when ReadAhead read it.
  bool read_ahead_handed = false;
  std::chrono::steady_clock::time_point read_ahead_began, read_ahead_ended;
  int64_t audio_position = 0;
  MovieAudioSink audio_sink;
  double start_seconds = 0.0;
  bool has_alpha = false;
  bool deep_color = false;
  bool intra_only = false;
  bool allow_rgba_stage = true;
  gpu_yuv::DecoderPlanes planes;
  bool playback = false;
  uint64_t frames_decoded = 0, frames_converted = 0;
  mutable std::vector<int32_t> keyframes;
  mutable bool keyframes_built = false;
  mutable int32_t keyframes_index_count = 0;
  mutable int32_t last_index_frame = -1;
  int32_t scaler_threads = 1;
  bool scaler_threads_failed = false;
  bool scaler_from_options = false;
  int32_t scaler_flags = 0;
  int32_t skip_below = -1;
  int32_t scale_eighths = 8;
  int32_t video_stream = -1, audio_stream = -1;
  // Clockwise quarter turn (0, 90, 180, 270) the stream's display matrix asks
  // for (phone footage). Pictures come out already turned, and the sizes
  // above (source and output) are those of the upright picture. Metadata
  // "rotation" tells the same in degrees.
  int32_t display_rotation = 0;
  // Source pixel format, width, height and destination format of the main
  // scaler; -1 when none is built.
  int32_t conversion_key[4] = {-1, -1, -1, -1};
  // Colour matrix (SWS_CS_*) and full-range flag the current scaler uses.
  int32_t conversion_matrix = -1;
  bool conversion_full_range = false;

 private:
  friend struct ffdetail::Handles;
  bool ReadImpl(std::vector<uint8_t>& out, int& width, int& height, int& number, bool count_progress);
  bool ProcessDecodedFrame(std::vector<uint8_t>& out, int& width, int& height);
  bool WritePlanesPayload(const AVFrame* frame);
  // Runs `convert` beside the codec: on the conversion worker while this
  // thread hands the codec the packet the next read would (playback).
  bool ConvertBesideTheCodec(const std::function<bool()>& convert, bool feed);
  void FeedTheCodecAhead();
  // After a failed conversion: a refused hand-over keeps its picture.
  bool RefusedOrFailed(int number);
  bool handover_refused_ = false;
  bool feed_codec_ = false;  // the frame being converted came from the codec's receive
  bool held_read_ahead_ = false;
  FFmpegDecoder& operator=(FFmpegDecoder&& other) noexcept;
  void HandOverPicture(std::vector<uint8_t>& out, int& width, int& height);
  bool FitConversionBuffer(size_t size);
  void ComputeOutputSize(int w, int h, float scale, int& ow, int& oh) const;
  void ComputeScaleEighths();
  bool SizePicture(int dst_format);

  std::unique_ptr<ffdetail::Handles> h_;
  std::vector<uint8_t> picture_;
  std::vector<float> audio_scratch_;
};

// While `lines` is set, the lines the decoders on this thread would print are
// kept there instead (nullptr prints again): a movie opened ahead prints them
// when its reader takes it, as the reader's own open would have.
void HoldDecoderLinesOnThisThread(std::vector<std::string>* lines);
void PrintDecoderLines(const std::vector<std::string>& lines);

// Pictures of an open video stream that its container shows, when an edit
// list hides some of those the file holds (a stream copy cut between
// keyframes); -1 when it hides none.
int64_t ShownPictureCount(AVStream* stream);

// Matrix and range of a stream's pixels for the RGB conversion: the stream's
// own when it says, else BT.709 for HD and larger and BT.601 below. Values are
// libswscale's SWS_CS_* codes.
struct YuvColourChoice {
  int sws_matrix = 0;
  bool full_range = false;
};
YuvColourChoice ChooseYuvColour(int av_colorspace, int av_color_range, int av_pix_fmt, int width,
                                int height);

// Exactly `frame` as the decoder's 8-bit pixels, 3 or 4 channels a pixel
// (`channels` says which); false when another frame came out (a frame past
// the end comes back as the last one) or nothing did. `bytes` keeps its
// storage from call to call.
bool ReadFrameBytes(FFmpegDecoder& decoder, int frame, std::vector<uint8_t>& bytes, int& width, int& height,
                    int& channels);
// The same as float RGBA in 0..1 (alpha 1 where the movie has none).
bool ReadFrameAsFloatRgba(FFmpegDecoder& decoder, int frame, std::vector<float>& rgba, int& width, int& height);
