// The reader of an export job's source: movies through the movie decoder,
// picture sequences through the still decoder, SWF files through the decoder
// or as the pictures the outside exporter renders from them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/export_job.h"

class FFmpegDecoder;

namespace exportdetail {

// One picture of the export road: interleaved RGBA floats, top row first.
struct FloatFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<float> pixels;
};

// The index of the layer `wanted` names among `names`, compared by their
// letters and digits without case (the last match wins); -1 when none.
int MatchLayer(const std::vector<std::string>& names, const std::string& wanted);

// The read scale the smart tier picks for a W x H movie exported at
// resize_w x resize_h: 0.5, 0.25 or 0.125, or 0 for none.
float SmartTierFor(int full_w, int full_h, int resize_w, int resize_h);

// A private work folder for one export's SWF render: made with mkdtemp
// (mode 0700) under XDG_RUNTIME_DIR, else under the profile's cache folder,
// and removed with the object only while it is still that folder (lstat: a
// real folder of ours, never a link).
class PrivateWorkFolder {
 public:
  PrivateWorkFolder() = default;
  ~PrivateWorkFolder();
  PrivateWorkFolder(const PrivateWorkFolder&) = delete;
  PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;
  // False with a sentence in `error` when no folder could be made.
  bool Make(std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::uint64_t dev_ = 0, ino_ = 0;
};

// 8-bit RGB (bpp 3) or RGBA (bpp 4) into RGBA floats (v / 255, alpha 1
// without one), in row bands on "vp-export-read" threads.
void PackedToFloats(const std::uint8_t* bytes, int bpp, int width, int height, float* out);

class FrameSource {
 public:
  FrameSource();
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  bool Open(const ExportJob& job, std::string& error);
  // `frame` counts from 0.
  bool Read(int frame, FloatFrame& out);
  // Movies only: the frame as the decoder's 8-bit RGB (bpp 3) or RGBA
  // (bpp 4), left in the source's buffer until the next read, for a road
  // that changes nothing in the picture.
  bool ReadPacked(int frame, const std::uint8_t*& bytes, int& bpp, int& width, int& height);
  // Movies only, for the same road: the frame as the decoder's own YUV
  // planes (its "GYU1" payload, `planes` set) when `takes` accepts them,
  // else as ReadPacked gives it; after one refusal the job reads RGB.
  bool ReadPlanesOrPacked(int frame, const std::function<bool(const std::uint8_t*, std::size_t)>& takes,
                          const std::uint8_t*& bytes, std::size_t& length, bool& planes, int& bpp, int& width,
                          int& height);
  // Pictures only; layer indexes layer_names.
  bool ReadLayer(int frame, int layer, FloatFrame& out) const;

  bool is_movie = false;
  std::unique_ptr<FFmpegDecoder> decoder;
  std::vector<std::string> frame_paths;
  std::vector<std::string> layer_names;
  std::map<std::string, std::string> metadata;
  std::int32_t main_layer = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t frame_count = 0;
  std::int32_t full_width = 0, full_height = 0;
  float proxy_scale = 1.0f;
  double fps = 24.0;
  bool has_audio = false;
  bool is_swf = false;
  std::int32_t next_frame = -1;
  // Where a SWF was rendered for this export; gone with the source.
  PrivateWorkFolder swf_work;

 private:
  bool OpenPictures(const ExportJob& job, const std::string& first, double rate, std::string& error);
  // The next picture of `frame` into bytes_, seeking when it is not next.
  bool ReadDecoded(int frame, int& width, int& height);
  bool PackedOfDecoded(int w, int h, const std::uint8_t*& bytes, int& bpp, int& width, int& height) const;
  std::vector<std::uint8_t> bytes_;
  bool planes_on_ = true;
};

}  // namespace exportdetail
