// The movie of one export job: a QuickTime or MPEG-4 file written through
// FFmpeg with the video encoder the job's codec calls for, optional stereo
// sound (24-bit PCM or AAC at 48 kHz), pictures converted from the export
// road's float RGBA with BT.709 and the codec's colour range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_frame_source.h"
#include "export/export_job.h"
#include "export/movie_encoder.h"

struct AVFormatContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;
struct SwsContext;
struct SwrContext;

namespace exportdetail {

// One row of RGB (each 0..1) as the writer codes it into 4:4:4
// (chroma_shift 0) or 4:2:2 (1) planes of `bits` 8 or 10: limited range
// with BT.709, or full range with BT.601 as for Motion JPEG.
void RowToYuvCodes(const float* r, const float* g, const float* b, int width, int chroma_shift, int bits, bool full,
                   std::uint16_t* y, std::uint16_t* cb, std::uint16_t* cr);

class MovieWriter {
 public:
  MovieWriter() = default;
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // `allowed` (may be null) limits the encoders tried.
  bool Open(const std::string& path, const ExportJob& job, int width, int height, double fps, bool audio_wanted,
            bool bt709, std::string& error, const std::vector<std::string>* allowed, EncoderPlatform platform);
  // Sends one frame (null flushes) and writes every packet that comes back.
  bool Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, std::string& error);
  // Whole audio frames from the pending samples; `final` also the rest and
  // the encoder's flush.
  bool DrainAudio(bool final, std::string& error);
  // Flushes, drains, writes the trailer and frees; true for a writer whose
  // header was never written. `error` may be null.
  bool Close(std::string* error);

  // One picture of the movie: the frame must have the writer's size.
  bool WritePicture(const FloatFrame& frame, std::string& error);
  // The same for a picture nothing on the road changed, straight from the
  // decoder's 8-bit RGB (bpp 3) or RGBA (bpp 4): the codes equal those of
  // its floats (v / 255) through WritePicture.
  bool WritePackedPicture(const std::uint8_t* bytes, int bpp, int width, int height, std::string& error);
  // Whether a picture nothing changed can come as the decoder's own YUV
  // planes (its "GYU1" payload, `header` the first bytes of `length`): a
  // limited-range BT.709 source into a ProRes or DNxHR movie of its size.
  bool TakesPlanes(const std::uint8_t* payload, std::size_t length) const;
  // That picture, its planes carried over without RGB (TakesPlanes first).
  bool WritePlanesPicture(const std::uint8_t* payload, std::size_t length, std::string& error);
  // Appends interleaved stereo pairs to the pending audio and drains them.
  bool QueueAudio(const float* stereo, std::size_t pairs, std::string& error);

  bool is_open() const { return open_; }
  bool has_audio() const { return audio_stream_ != nullptr; }
  const std::string& encoder() const { return encoder_name_; }
  const std::vector<std::string>& encoder_options() const { return encoder_options_; }
  const std::string& pixel_format() const { return pixel_format_name_; }
  int audio_frame_size() const { return audio_frame_size_; }
  std::int64_t video_time() const { return video_time_; }
  std::int64_t audio_time() const { return audio_time_; }

 private:
  bool OpenVideoEncoder(const std::string& name, const ExportJob& job, const std::string& chroma, bool bt709,
                        std::string& error);
  bool OpenAudio(const ExportJob& job);
  template <typename Src>
  void ConvertBand(const Src& src, size_t band);
  template <typename Src>
  bool WriteFrom(const Src& src, std::string& error);
  void FreeAll();

  AVFormatContext* output_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVCodecContext* video_encoder_ = nullptr;
  AVCodecContext* audio_encoder_ = nullptr;
  // One converter per band of rows, so a picture converts on several
  // threads ("vp-export-yuv"); band j starts at band_rows_[j].
  std::vector<SwsContext*> pixel_converters_;
  std::vector<int> band_rows_;
  // The planar formats of ProRes, DNxHR and Motion JPEG convert straight
  // from the floats (`direct_` set); others go through swscale.
  bool direct_ = false;
  int direct_bits_ = 8;
  int chroma_w_shift_ = 0, chroma_h_shift_ = 0;
  SwrContext* audio_converter_ = nullptr;
  AVFrame* video_frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVBufferRef* hw_device_ = nullptr;
  AVBufferRef* hw_frames_ = nullptr;
  int rate_num_ = 24, rate_den_ = 1;
  int pixel_format_ = -1;
  std::string pixel_format_name_;
  std::string encoder_name_;
  std::vector<std::string> encoder_options_;
  std::vector<std::uint16_t> staging_;
  std::vector<float> pending_audio_;
  std::size_t pending_front_ = 0;
  int audio_frame_size_ = 1024;
  std::int64_t video_time_ = 0;
  std::int64_t audio_time_ = 0;
  int width_ = 0, height_ = 0;
  bool open_ = false;
  bool full_range_ = false;
  bool mp4_ = false;
};

}  // namespace exportdetail
