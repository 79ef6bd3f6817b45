/*
 * Reads an export job's source frame by frame, from the movie decoder or from a list of still
 * pictures, and hands it out as RGBA floats, packed 8-bit pixels or YUV planes. Open has to
 * succeed first: it settles whether the source is a movie, and the reads branch on that. An SWF
 * the decoder cannot open is rendered to pictures in a private folder and from then on read like a
 * sequence. Movie reads share one byte buffer and the position in next_frame, so they belong to
 * one thread and a pointer handed out holds only until the next read.
 */
#include "export/export_frame_source.h"

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/core/profile.h"
#include "app/core/thread_names.h"
#include "app/core/unit_bytes.h"
#include "color/cpu_grade.h"
#include "export/export_grade.h"
#include "export/swf_render.h"
#include "media/ffmpeg_decoder.h"
#include "media/media_kind.h"
#include "media/sequence_detect.h"
#include "media/still_decode.h"

namespace exportdetail {

namespace {

namespace fs = std::filesystem;

// Reduces a name to what MatchLayer compares: "Diffuse.R" and "diffuse_r" both become "diffuser".
std::string LettersAndDigits(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  return out;
}

// A dot counts only after the last slash, so "/a.b/clip" has no extension; "clip." gives an empty
// one too.
std::string LowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// One picture file into RGBA floats.
bool DecodeToFloats(const std::string& path, int layer, float scale, std::vector<std::uint8_t>& bytes,
                    FloatFrame& out, DecodeResult* facts) {
  DecodeResult r = DecodeImage(path, bytes, layer, scale, 32, true, false, nullptr);
  if (!r.ok || r.width < 1 || r.height < 1) return false;
  // Widened before multiplying, so a very large picture does not overflow int.
  const long long n = static_cast<long long>(r.width) * r.height;
  out.width = r.width;
  out.height = r.height;
  out.pixels.resize(static_cast<size_t>(n) * 4);
  for (long long i = 0; i < n; ++i) GetPixelRGBA(bytes.data(), i, static_cast<unsigned>(r.gl_type), r.channels,
                                                 out.pixels.data() + i * 4);
  // Moved out only after the loop, which still reads gl_type and channels from r.
  if (facts) *facts = std::move(r);
  return true;
}

// Rows [y0, y1) of 8-bit RGB(A) into RGBA floats: v / 255 from a table.
void PackedRowsToFloats(const std::uint8_t* bytes, int bpp, int width, int y0, int y1, float* out) {
  const float* unit = UnitFloatOfByte();
  // Rows are packed without padding, so a band is one run of pixel indices, the same for input and
  // output.
  const size_t first = static_cast<size_t>(y0) * static_cast<size_t>(width);
  const size_t end = static_cast<size_t>(y1) * static_cast<size_t>(width);
  if (bpp == 4) {
    for (size_t i = first; i < end; ++i)
      for (size_t c = 0; c < 4; ++c) out[i * 4 + c] = unit[bytes[i * 4 + c]];
    return;
  }
  // Three bytes in become four floats out, hence the two different strides for one index.
  for (size_t i = first; i < end; ++i) {
    const std::uint8_t* p = bytes + i * 3;
    float* o = out + i * 4;
    o[0] = unit[p[0]];
    o[1] = unit[p[1]];
    o[2] = unit[p[2]];
    o[3] = 1.0f;
  }
}

}  // namespace

void PackedToFloats(const std::uint8_t* bytes, int bpp, int width, int height, float* out) {
  // hardware_concurrency may report 0, which the clamp turns into one thread.
  const int hw = static_cast<int>(std::thread::hardware_concurrency());
  const std::vector<std::pair<int, int>> bands = GradeBands(height, std::clamp(hw, 1, 16));
  std::vector<std::thread> workers;
  for (size_t j = 1; j < bands.size(); ++j)
    workers.push_back(ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-export-read", static_cast<int>(j)),
                                                    PackedRowsToFloats, bytes, bpp, width, bands[j].first,
                                                    bands[j].second, out));
  // The calling thread takes band 0 itself, so a picture that makes one band starts no thread.
  if (!bands.empty()) PackedRowsToFloats(bytes, bpp, width, bands[0].first, bands[0].second, out);
  // The workers write disjoint rows of the caller's buffer, so they need no lock but must end
  // before this returns.
  for (std::thread& t : workers) t.join();
}

// A wanted name without letters or digits becomes empty and matches only names that reduce to
// nothing as well.
int MatchLayer(const std::vector<std::string>& names, const std::string& wanted) {
  const std::string w = LettersAndDigits(wanted);
  int found = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (LettersAndDigits(names[i]) == w) found = static_cast<int>(i);
  return found;
}

float SmartTierFor(int full_w, int full_h, int resize_w, int resize_h) {
  if (full_w <= 0 || full_h <= 0) return 0.0f;
  double tw = 0, th = 0;
  if (resize_w > 0) {
    tw = resize_w;
    th = resize_h > 0 ? resize_h : static_cast<double>(full_h) * tw / full_w;
  } else if (resize_h > 0) {
    th = resize_h;
    tw = static_cast<double>(full_w) * th / full_h;
  } else {
    return 0.0f;
  }
  float chosen = 0.0f;
  for (float tier : {0.5f, 0.25f, 0.125f}) {
    // Half a pixel of slack absorbs odd sizes: 1919 wide at 0.5 is 959.5, which still serves a
    // target of 960.
    if (full_w * tier >= tw - 0.5 && full_h * tier >= th - 0.5) chosen = tier;
    else break;
  }
  return chosen;
}

PrivateWorkFolder::~PrivateWorkFolder() {
  // Empty when Make never ran or failed, so there is nothing to remove.
  if (path_.empty()) return;
  struct stat st {};
  // Only the folder mkdtemp made is removed: something put in its place
  // (a link above all) is left alone.
  if (::lstat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      static_cast<std::uint64_t>(st.st_dev) != dev_ || static_cast<std::uint64_t>(st.st_ino) != ino_)
    return;
  // The error_code form reports a failed removal instead of throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool PrivateWorkFolder::Make(std::string& error) {
  std::string base;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    struct stat st {};
    // A variable that names no existing folder is ignored, and the cache folder below is used
    // instead.
    if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode)) base = run;
  }
  if (base.empty()) {
    base = GetUserDataDir() + "/cache";
    std::error_code ec;
    fs::create_directories(base, ec);
  }
  std::string templ = base + "/vp-export-swf-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    error = "cannot make a private folder for the SWF render in " + base + ": " + std::strerror(errno);
    return false;
  }
  path_ = buf.data();
  struct stat st {};
  // Device and inode identify this very folder; the destructor compares them before it deletes
  // anything.
  if (::lstat(path_.c_str(), &st) == 0) {
    dev_ = static_cast<std::uint64_t>(st.st_dev);
    ino_ = static_cast<std::uint64_t>(st.st_ino);
  }
  return true;
}

FrameSource::FrameSource() : decoder(std::make_unique<FFmpegDecoder>()) {}
// Defined here because the header only declares FFmpegDecoder, and unique_ptr needs the full type
// to delete it.
FrameSource::~FrameSource() = default;

bool FrameSource::Open(const ExportJob& job, std::string& error) {
  proxy_scale = job.proxy_scale;
  const std::string ext = LowerExtension(job.source);
  is_movie = IsVideoExtension(ext);
  if (is_movie) {
    // Frames read in order decode on the codec's frame threads, as playback
    // does, so the codec works ahead while the road converts and encodes.
    decoder->playback = job.step == 1;
    // Opened at the job's own scale first, because the smart tier can be chosen only once the
    // source's size is known.
    if (decoder->Open(job.source, 0, proxy_scale, job.hardware)) {
      full_width = decoder->source_width > 0 ? decoder->source_width : decoder->out_width;
      full_height = decoder->source_height > 0 ? decoder->source_height : decoder->out_height;
      // A job that already asks for a reduced scale keeps it; the tier applies to full-size reads
      // alone.
      if (job.smart_tier && proxy_scale == 1.0f) {
        const float tier = SmartTierFor(full_width, full_height, job.resize_w, job.resize_h);
        if (tier > 0.0f) {
          decoder->Close();
          if (!decoder->Open(job.source, 0, tier, job.hardware)) {
            error = "cannot open " + job.source;
            return false;
          }
          proxy_scale = tier;
        }
      }
      // The picture conversion runs on the export's own thread between
      // encodes: spread it as playback does.
      if (const unsigned hw = std::thread::hardware_concurrency(); hw > 1 && decoder->scaler_threads < 2) {
        // Half the hardware threads, at most 8: 12 threads give 6, 32 give 8.
        decoder->scaler_threads = hw >= 18 ? 8 : static_cast<std::int32_t>(hw / 2);
        decoder->ResetScalers();
      }
      fps = decoder->fps > 0 ? decoder->fps : 24.0;
      width = decoder->out_width;
      height = decoder->out_height;
      frame_count = static_cast<std::int32_t>(decoder->frame_count);
      has_audio = decoder->audio_stream >= 0;
      if (frame_count < 1) {
        error = "the clip reports no frames";
        return false;
      }
      return true;
    }
    if (!IsSwfPath(job.source)) {
      error = "cannot open " + job.source;
      return false;
    }
    // Vector SWF: the decoder cannot draw it, the outside exporter can.
    is_movie = false;
    const std::string exporter = FindRuffleExporter(job.swf_exporter, job.program_dir);
    // The folder is a member, not a local, because the rendered pictures are read from it long
    // after Open returns.
    if (!swf_work.Make(error)) return false;
    const SwfRenderResult r = RasterizeSwf(job.source, exporter, swf_work.path(), nullptr);
    if (!r.ok) {
      error = r.error;
      return false;
    }
    is_swf = true;
    return OpenPictures(job, r.first_frame, r.fps, error);
  }
  // Picture files are given a fixed rate of 24 frames a second here.
  return OpenPictures(job, job.source, 24.0, error);
}

// Decodes the first picture to learn the size and layer names of the whole sequence; its pixels
// are then dropped. The frame count is the number of files found.
bool FrameSource::OpenPictures(const ExportJob& job, const std::string& first, double rate, std::string& error) {
  frame_paths = DetectSequence(first);
  if (frame_paths.empty()) {
    error = "no image sequence found at " + first;
    return false;
  }
  FloatFrame probe;
  DecodeResult facts;
  if (!DecodeToFloats(frame_paths[0], 0, proxy_scale, bytes_, probe, &facts)) {
    error = "cannot decode " + frame_paths[0];
    return false;
  }
  width = probe.width;
  height = probe.height;
  fps = rate;
  frame_count = static_cast<std::int32_t>(frame_paths.size());
  // Undoes the read scale: 480 pixels read at 0.25 stand for a full width of 1920.
  full_width = RoundHalfAway(width / static_cast<double>(proxy_scale));
  full_height = RoundHalfAway(height / static_cast<double>(proxy_scale));
  layer_names = facts.layers;
  main_layer = 0;
  if (!job.layer.empty()) {
    main_layer = MatchLayer(layer_names, job.layer);
    if (main_layer < 0) {
      error = "layer '" + job.layer + "' not in this sequence";
      return false;
    }
  }
  return true;
}

bool FrameSource::ReadDecoded(int frame, int& w, int& h) {
  // Reading in order costs no seek. next_frame starts at -1, so the first read of frame 0 does
  // seek.
  if (frame != next_frame) {
    if (!decoder->SeekToFrame(frame, {}, false)) return false;
    next_frame = frame;
  }
  int number = 0;
  if (!decoder->ReadNextFrame(bytes_, w, h, number) || w < 1 || h < 1) return false;
  // A seek that stopped short would hand over another frame: never
  // written under this frame's name.
  if (number != frame) {
    // Records where the decoder really stands: asked for 10 and given 12, it holds 13, so a
    // request for 11 seeks again.
    next_frame = number + 1;
    return false;
  }
  next_frame = frame + 1;
  return true;
}

bool FrameSource::ReadPacked(int frame, const std::uint8_t*& bytes, int& bpp, int& width_out, int& height_out) {
  if (!is_movie) return false;
  // The flag stays set on the decoder between calls, and this road needs RGB in bytes_, not
  // planes.
  decoder->planes.armed = false;
  int w = 0, h = 0;
  return ReadDecoded(frame, w, h) && PackedOfDecoded(w, h, bytes, bpp, width_out, height_out);
}

bool FrameSource::PackedOfDecoded(int w, int h, const std::uint8_t*& bytes, int& bpp, int& width_out,
                                  int& height_out) const {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  bpp = decoder->has_alpha ? 4 : 3;
  // Refuses a buffer shorter than the picture: 1920x1080 at bpp 3 needs 6220800 bytes.
  if (bytes_.size() < n * static_cast<size_t>(bpp)) return false;
  bytes = bytes_.data();
  width_out = w;
  height_out = h;
  return true;
}

// Tries planes first and falls back to RGB for good once the decoder or `takes` declines. When
// `planes` comes back true, `bpp` has not been set.
bool FrameSource::ReadPlanesOrPacked(int frame, const std::function<bool(const std::uint8_t*, std::size_t)>& takes,
                                     const std::uint8_t*& bytes, std::size_t& length, bool& planes, int& bpp,
                                     int& width_out, int& height_out) {
  planes = false;
  if (!is_movie) return false;
  if (planes_on_) {
    decoder->planes.armed = true;
    int w = 0, h = 0;
    if (!ReadDecoded(frame, w, h)) return false;
    if (!decoder->planes.wrote_planes) {
      // The decoder made RGB itself (alpha, a reduced picture): so be it.
      planes_on_ = false;
      // bytes_ already holds this frame as RGB, so it is handed out without a second read.
      decoder->planes.armed = false;
      length = bytes_.size();
      return PackedOfDecoded(w, h, bytes, bpp, width_out, height_out);
    }
    if (takes(bytes_.data(), bytes_.size())) {
      bytes = bytes_.data();
      length = bytes_.size();
      planes = true;
      width_out = w;
      height_out = h;
      return true;
    }
    // Planes the writer cannot take: this frame again as RGB, and RGB for
    // the rest of the job.
    planes_on_ = false;
    // The decoder is already past this frame; forgetting the position makes ReadPacked seek back
    // to it.
    next_frame = -1;
  }
  if (!ReadPacked(frame, bytes, bpp, width_out, height_out)) return false;
  length = bytes_.size();
  return true;
}

bool FrameSource::Read(int frame, FloatFrame& out) {
  if (is_movie) {
    const std::uint8_t* bytes = nullptr;
    int bpp = 3, w = 0, h = 0;
    if (!ReadPacked(frame, bytes, bpp, w, h)) return false;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    PackedToFloats(bytes, bpp, w, h, out.pixels.data());
    return true;
  }
  // Checked here because the number indexes frame_paths directly.
  if (frame < 0 || frame >= frame_count) return false;
  DecodeResult facts;
  if (!DecodeToFloats(frame_paths[static_cast<size_t>(frame)], main_layer, proxy_scale, bytes_, out, &facts))
    return false;
  // Emptied first, so a key the previous picture had and this one lacks does not linger.
  metadata.clear();
  for (const auto& [k, v] : facts.metadata) metadata[k] = v;
  return true;
}

bool FrameSource::ReadLayer(int frame, int layer, FloatFrame& out) const {
  if (is_movie || frame < 0 || frame >= frame_count) return false;
  // Called from several threads at once: each with its own buffer.
  std::vector<std::uint8_t> bytes;
  return DecodeToFloats(frame_paths[static_cast<size_t>(frame)], layer, proxy_scale, bytes, out, nullptr);
}

}  // namespace exportdetail
