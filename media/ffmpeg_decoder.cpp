/*
 * Opens a movie with FFmpeg and hands out numbered upright pictures, as packed RGB or RGBA bytes
 * or as raw planes, while its sound goes to a sink as stereo floats. Open builds the codecs, sizes
 * and counts; SeekToFrame leaves a decoded picture waiting; ReadImpl takes that one, a held one or
 * a newly decoded one through conversion into the caller's buffer. The held picture, the waiting
 * frame, the failed frame and the early result decide where the next read starts, so seeking and
 * closing reset them. In playback a side thread converts while the calling thread feeds the codec.
 */
#include "media/ffmpeg_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <thread>

#include "app/core/path_checks.h"
#include "app/core/thread_names.h"
#include "app/core/unit_bytes.h"
#include "media/audio_ring.h"
#include "media/gpu_decode_route.h"
#include "media/gpu_yuv_planes.h"
#include "media/out_of_memory.h"
#include "media/side_worker.h"

namespace {

// Bounds both sides in ClampSide, which ComputeOutputSize applies before it scales.
constexpr int kMaxSide = 65536;
// Open stops counting here when it has to count a stream by reading its packets, so a longer
// stream gets this number as its frame count.
constexpr int kPacketScanLimit = 200000;
// Pictures one seek attempt may decode before its target; at this many SeekToFrame settles for the
// last one it decoded.
constexpr int kSeekFrameLimit = 300;

// While this is set, Say collects the thread's lines here instead of printing them. The vector
// belongs to the caller of HoldDecoderLinesOnThisThread and must outlive the setting; null goes
// back to printing.
thread_local std::vector<std::string>* t_held_lines = nullptr;

// Decoder messages go to standard output, one line each.
void Say(const std::string& line) {
  if (t_held_lines) {
    t_held_lines->push_back(line);
    return;
  }
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// GetHwFormat uses this to pass over card surfaces when it has to fall back to a format in
// processor memory.
bool IsHardwareFormat(AVPixelFormat f) {
  switch (f) {
    case AV_PIX_FMT_VAAPI:
    case AV_PIX_FMT_DXVA2_VLD:
    case AV_PIX_FMT_VDPAU:
    case AV_PIX_FMT_CUDA:
    case AV_PIX_FMT_VIDEOTOOLBOX:
    case AV_PIX_FMT_D3D11:
      return true;
    default:
      return false;
  }
}

// A format the library does not know has no descriptor and counts as having no alpha. The answer
// chooses between RGBA and RGB24 output.
bool FormatHasAlpha(int fmt) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt));
  return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// The stream facts a reviewer reads in the metadata view beside the
// container's tags: codec, picture format and depth, rate, colour tags and
// the sound. Unset colour tags are left out rather than shown as "unknown".
void AddStreamFacts(std::map<std::string, std::string>& out, const AVFormatContext* fmt, const AVStream* vst,
                    int pix_fmt, AVRational rate, double fps, int audio_stream) {
  const AVCodecParameters* par = vst->codecpar;
  if (const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id)) {
    std::string codec = d->name;
    if (const char* profile = avcodec_profile_name(par->codec_id, par->profile)) codec += std::string(" (") + profile + ")";
    out["codec"] = codec;
  }
  if (par->width > 0 && par->height > 0) {
    out["width"] = std::to_string(par->width);
    out["height"] = std::to_string(par->height);
  }
  if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pix_fmt))) {
    out["pix_fmt"] = d->name;
    if (d->nb_components > 0) out["bit_depth"] = std::to_string(d->comp[0].depth);
  }
  if (fps > 0) {
    char buf[64];
    // The ratio is added only for a fractional rate: 24000/1001 reads "23.976 (24000/1001)", while
    // 25/1 reads "25".
    if (rate.num > 0 && rate.den > 1)
      std::snprintf(buf, sizeof buf, "%.6g (%d/%d)", fps, rate.num, rate.den);
    else
      std::snprintf(buf, sizeof buf, "%.6g", fps);
    out["frame_rate"] = buf;
  }
  if (par->color_range != AVCOL_RANGE_UNSPECIFIED) out["color_range"] = av_color_range_name(par->color_range);
  if (par->color_primaries != AVCOL_PRI_UNSPECIFIED)
    out["color_primaries"] = av_color_primaries_name(par->color_primaries);
  if (par->color_trc != AVCOL_TRC_UNSPECIFIED) out["color_transfer"] = av_color_transfer_name(par->color_trc);
  if (par->color_space != AVCOL_SPC_UNSPECIFIED) out["color_matrix"] = av_color_space_name(par->color_space);
  // Without a sound stream, the picture facts written so far are the whole result.
  if (audio_stream < 0 || audio_stream >= static_cast<int>(fmt->nb_streams)) return;
  const AVCodecParameters* a = fmt->streams[audio_stream]->codecpar;
  if (const AVCodecDescriptor* d = avcodec_descriptor_get(a->codec_id)) out["audio_codec"] = d->name;
  if (a->sample_rate > 0) out["audio_sample_rate"] = std::to_string(a->sample_rate);
  if (a->ch_layout.nb_channels > 0) {
    out["audio_channels"] = std::to_string(a->ch_layout.nb_channels);
    char layout[128];
    if (av_channel_layout_describe(&a->ch_layout, layout, sizeof layout) > 0) out["audio_layout"] = layout;
  }
  if (const char* sf = av_get_sample_fmt_name(static_cast<AVSampleFormat>(a->format))) out["audio_sample_format"] = sf;
}

// Judged by the first component alone: 10 bits is deep, 8 is not. An unknown format is not deep.
bool FormatIsDeep(int fmt) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt));
  return d && d->nb_components > 0 && d->comp[0].depth > 8;
}

// Works by exclusion: not RGB, not a palette, not a card surface, and at least three components,
// so grey with or without alpha is not YUV. The answer decides whether a scaler is given the
// stream's matrix and range.
bool FormatIsYuv(int fmt) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt));
  if (!d) return false;
  if (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) return false;
  return d->nb_components >= 3;
}

// These formats mean full range by themselves, so ChooseYuvColour counts them as full even when
// the stream's range tag is unset.
bool FormatIsJpegRange(int fmt) {
  switch (fmt) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return false;
  }
}

// The scaler takes JPEG-range formats as their plain twins; their full range
// is set with the colour details (the same conversion, without the library's
// warning about deprecated formats).
AVPixelFormat ScalerSourceFormat(int fmt) {
  switch (fmt) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return static_cast<AVPixelFormat>(fmt);
  }
}

int ClampSide(int v) { return std::clamp(v, 1, kMaxSide); }

// Tries the library's best guess, then the picture's own time, then the decode time of the last
// packet sent. That last one may be unset too, so callers must still test for AV_NOPTS_VALUE.
int64_t FrameTimestamp(const AVFrame* f, int64_t last_packet_dts) {
  if (f->best_effort_timestamp != AV_NOPTS_VALUE) return f->best_effort_timestamp;
  if (f->pts != AV_NOPTS_VALUE) return f->pts;
  return last_packet_dts;
}

// The release callback for buffers lent to a frame by LendBuffer. The decoder's vectors own that
// memory, so dropping the frame's reference must not free it.
void NoopFree(void*, uint8_t*) {}

// Index entries an edit list hides and shows. A stream copy cut between
// keyframes keeps the pictures from the keyframe before the cut; the edit
// list hides them, and the decoder drops them.
struct IndexShown {
  int hidden = 0;
  int shown = 0;
};

// A null stream gives zero for both counts, and an entry the library cannot return is counted in
// neither.
IndexShown ShownIndexEntries(AVStream* st) {
  IndexShown e;
  const int c = st ? avformat_index_get_entries_count(st) : 0;
  for (int i = 0; i < c; ++i) {
    const AVIndexEntry* ie = avformat_index_get_entry(st, i);
    if (!ie) continue;
    if (ie->flags & AVINDEX_DISCARD_FRAME) ++e.hidden;
    else ++e.shown;
  }
  return e;
}

// Clockwise degrees that show a stream upright, read from its display
// matrix as ffmpeg's own players read it; 0 without one. Angles that are not
// within a degree of a quarter turn come back as they are.
int DisplayRotationOf(const AVStream* st) {
  size_t size = 0;
  const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // A display matrix is nine 32-bit integers; shorter side data is treated as no matrix.
  if (!m || size < 9 * sizeof(int32_t)) return 0;
  double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(m)));
  // A matrix that cannot be turned into an angle gives NaN, which must not reach the integer
  // conversion below.
  if (std::isnan(theta)) return 0;
  // The library's angle runs counterclockwise, hence the minus above. This line brings it into one
  // positive turn: -90 divided by 360 has floor -1, so 360 is added and the result is 270.
  theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
  return static_cast<int>(std::lround(theta)) % 360;
}

// One plane turned clockwise by `rotation` (90, 180 or 270) into `out`, E
// bytes a sample. Blocks keep both sides in the cache while turning.
template <int E>
void TurnPlane(const uint8_t* in, int in_stride, int w, int h, uint8_t* out, int out_stride, int rotation) {
  constexpr int kBlock = 32;
  if (rotation == 180) {
    // The source is read forwards while the output is written from its last row upwards and from
    // the right end of each row, so the first sample lands in the last place.
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = in + static_cast<ptrdiff_t>(y) * in_stride;
      uint8_t* dst = out + static_cast<ptrdiff_t>(h - 1 - y) * out_stride + static_cast<ptrdiff_t>(w - 1) * E;
      for (int x = 0; x < w; ++x) std::memcpy(dst - static_cast<ptrdiff_t>(x) * E, src + static_cast<ptrdiff_t>(x) * E, E);
    }
    return;
  }
  // out is h wide and w high. 90: out(x, y) = in(y, h - 1 - x); 270: out(x, y) = in(w - 1 - y, x).
  // Written row by row, read down the columns, a block at a time.
  const ptrdiff_t step = rotation == 90 ? -static_cast<ptrdiff_t>(in_stride) : in_stride;
  // Here y counts rows of the output, of which there are w, and x counts its columns, of which
  // there are h. The last block in each direction is cut short by the min calls.
  for (int by = 0; by < w; by += kBlock) {
    for (int bx = 0; bx < h; bx += kBlock) {
      const int ey = std::min(by + kBlock, w), ex = std::min(bx + kBlock, h);
      for (int y = by; y < ey; ++y) {
        uint8_t* dst = out + static_cast<ptrdiff_t>(y) * out_stride + static_cast<ptrdiff_t>(bx) * E;
        // For a picture 4 wide and 2 high, output sample (0, 0) comes from column 0, row 1 when
        // turning by 90, the bottom left corner, and from column 3, row 0 when turning by 270, the
        // top right corner.
        const int col = rotation == 90 ? y : w - 1 - y;
        const int row = rotation == 90 ? h - 1 - bx : bx;
        const uint8_t* src = in + static_cast<ptrdiff_t>(row) * in_stride + static_cast<ptrdiff_t>(col) * E;
        // Moving right along an output row moves up the input column for 90, where step is
        // negative, and down it for 270. The fixed copy size E asks for no alignment.
        for (int k = 0; k < ex - bx; ++k) std::memcpy(dst + static_cast<ptrdiff_t>(k) * E, src + k * step, E);
      }
    }
  }
}

// Maps a sample size known only at run time to the matching copy loop. Another size returns false,
// which makes TurnPlanes give up and leaves the turning to the RGB picture. TurnPacked passes 3 or
// 4, and both have a loop.
bool TurnPlaneOf(int element, const uint8_t* in, int in_stride, int w, int h, uint8_t* out, int out_stride,
                 int rotation) {
  switch (element) {
    case 1: TurnPlane<1>(in, in_stride, w, h, out, out_stride, rotation); return true;
    case 2: TurnPlane<2>(in, in_stride, w, h, out, out_stride, rotation); return true;
    case 3: TurnPlane<3>(in, in_stride, w, h, out, out_stride, rotation); return true;
    case 4: TurnPlane<4>(in, in_stride, w, h, out, out_stride, rotation); return true;
    case 6: TurnPlane<6>(in, in_stride, w, h, out, out_stride, rotation); return true;
    case 8: TurnPlane<8>(in, in_stride, w, h, out, out_stride, rotation); return true;
    case 12: TurnPlane<12>(in, in_stride, w, h, out, out_stride, rotation); return true;
    case 16: TurnPlane<16>(in, in_stride, w, h, out, out_stride, rotation); return true;
    default: return false;
  }
}

// Bytes of one sample of each plane of a format whose every plane is an
// array of whole samples (nothing packed across pixels, as 4:2:2 YUYV is);
// false for other formats.
bool PlaneElements(const AVPixFmtDescriptor* d, int elements[4], int& planes) {
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                         AV_PIX_FMT_FLAG_BAYER))) {
    return false;
  }
  // Subsampled chroma in a format that is not planar means neighbouring pixels share a group of
  // bytes, which cannot be moved one sample at a time.
  if ((d->log2_chroma_w || d->log2_chroma_h) && !(d->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
  planes = 0;
  for (int p = 0; p < 4; ++p) elements[p] = 0;
  for (int c = 0; c < d->nb_components; ++c) {
    const AVComponentDescriptor& comp = d->comp[c];
    // Components that share a plane must have the same step, because they are moved as one
    // element. In NV12, U and V both step 2 bytes in plane 1, so the pair moves together; luma in
    // plane 0 has step 1.
    if (elements[comp.plane] != 0 && elements[comp.plane] != comp.step) return false;
    elements[comp.plane] = comp.step;
    planes = std::max(planes, comp.plane + 1);
  }
  for (int p = 0; p < planes; ++p) {
    if (elements[p] <= 0) return false;
  }
  return true;
}

// The decoded picture turned upright into `out` (kept between frames), in
// its own pixel format, so the conversion to RGB that follows is the one an
// upright stream would get. False when the format cannot be turned plane by
// plane (4:2:2 by a quarter turn would need new chroma sampling): the caller
// then turns the RGB picture instead.
bool TurnPlanes(const AVFrame* in, AVFrame* out, int rotation) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(in->format));
  int elements[4];
  int planes = 0;
  if (!PlaneElements(d, elements, planes)) return false;
  const bool quarter = rotation == 90 || rotation == 270;
  // A quarter turn swaps the two chroma factors, so they must be equal: 4:2:0 and 4:4:4 pass,
  // while 4:2:2, halved only across, is refused.
  if (quarter && d->log2_chroma_w != d->log2_chroma_h) return false;
  const int ow = quarter ? in->height : in->width;
  const int oh = quarter ? in->width : in->height;
  // The buffers are kept as long as format and turned size stay the same, so a steady stream
  // allocates once. A failed allocation leaves `out` empty and the next call tries again.
  if (out->format != in->format || out->width != ow || out->height != oh || !out->buf[0]) {
    av_frame_unref(out);
    out->format = in->format;
    out->width = ow;
    out->height = oh;
    if (av_frame_get_buffer(out, 0) < 0) {
      av_frame_unref(out);
      return false;
    }
  }
  // The planes are copied without their tags, and a reused frame still has those of the picture
  // before, so they are set for each picture.
  out->colorspace = in->colorspace;
  out->color_range = in->color_range;
  out->color_primaries = in->color_primaries;
  out->color_trc = in->color_trc;
  out->chroma_location = in->chroma_location;
  const bool rgb = d->flags & AV_PIX_FMT_FLAG_RGB;
  for (int p = 0; p < planes; ++p) {
    // Planes 1 and 2 of a YUV format hold the (perhaps subsampled) chroma.
    const bool chroma = !rgb && (p == 1 || p == 2);
    // Chroma sides round up: a luma width of 1919 with a shift of 1 has 960 chroma columns, and
    // rounding down would lose the last one.
    const int w = chroma ? AV_CEIL_RSHIFT(in->width, d->log2_chroma_w) : in->width;
    const int h = chroma ? AV_CEIL_RSHIFT(in->height, d->log2_chroma_h) : in->height;
    if (!in->data[p] || !out->data[p]) return false;
    if (!TurnPlaneOf(elements[p], in->data[p], in->linesize[p], w, h, out->data[p], out->linesize[p], rotation)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Gives a count only when the index has hidden entries and at least one shown. Otherwise it
// returns -1, and Open goes on to the stream's own count.
int64_t ShownPictureCount(AVStream* stream) {
  const IndexShown e = ShownIndexEntries(stream);
  return e.hidden > 0 && e.shown >= 1 ? e.shown : -1;
}

// Picks the scaler matrix and range for a picture from its tags, and from its stored size where
// the matrix tag does not decide. The RGB conversion and the planes payload both call this, which
// keeps their colours alike.
YuvColourChoice ChooseYuvColour(int av_colorspace, int av_color_range, int av_pix_fmt, int width,
                                int height) {
  YuvColourChoice c;
  switch (av_colorspace) {
    case AVCOL_SPC_BT709:
      c.sws_matrix = SWS_CS_ITU709;
      break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      c.sws_matrix = SWS_CS_ITU601;
      break;
    case AVCOL_SPC_FCC:
      c.sws_matrix = SWS_CS_FCC;
      break;
    case AVCOL_SPC_SMPTE240M:
      c.sws_matrix = SWS_CS_SMPTE240M;
      break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      c.sws_matrix = SWS_CS_BT2020;
      break;
    default:
      // Unspecified: HD and larger material is BT.709 in practice.
      c.sws_matrix = (width >= 1280 || height >= 720) ? SWS_CS_ITU709 : SWS_CS_ITU601;
      break;
  }
  c.full_range = av_color_range == AVCOL_RANGE_JPEG || FormatIsJpegRange(av_pix_fmt);
  return c;
}

namespace ffdetail {

// The FFmpeg objects of one decoder. The struct has no destructor that frees the raw pointers;
// FFmpegDecoder::Close does that and must run before a Handles is dropped. The codec context keeps
// this object's address in `opaque`, so it must stay in place while the context lives; moving the
// decoder moves only the pointer to it.
struct Handles {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVFrame* frame = nullptr;        // decode frame
  AVFrame* audio_frame = nullptr;
  AVFrame* pic = nullptr;          // picture frame, data points into picture_
  AVFrame* fallback = nullptr;     // last frame decoded by a seek
  AVFrame* upright = nullptr;      // the decoded picture turned upright (display_rotation)
  std::vector<uint8_t> stored;     // RGB picture before turning, when the planes cannot be turned
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;       // main scaler
  SwsContext* sws_rgb = nullptr;   // RGBA stage to RGB24
  AVFrame* stage = nullptr;
  std::vector<uint8_t> stage_buffer;
  SwrContext* swr = nullptr;
  // The decoder's own reference to the device; the codec context holds a second one, and each is
  // released separately.
  AVBufferRef* hw_device = nullptr;
  // AV_PIX_FMT_NONE means decoding on the processor. GetHwFormat sets it back to that when the
  // codec does not offer the wanted surfaces.
  AVPixelFormat hw_pixel_format = AV_PIX_FMT_NONE;
  // The packed format in which `pic` is laid over picture_. Conversion updates it when the output
  // changes between RGB24 and RGBA.
  AVPixelFormat dst_format = AV_PIX_FMT_RGB24;
  // The time of frame 0 in the video time base. NumberOf subtracts it, and sound positions are
  // measured from it as well.
  int64_t first_pts = AV_NOPTS_VALUE;
  // Unset after opening or seeking, which lets the next sound frame with a timestamp set the
  // position instead of being compared with an older one.
  int64_t last_audio_pts = AV_NOPTS_VALUE;
  // Sound below this sample is never given to the sink: the last seek's
  // target frame begins there.
  int64_t audio_floor = 0;
  // Sound a seek decoded from its target on, given to the sink with the next
  // read (the owner empties its ring when a seek returns).
  struct HeldAudio {
    // `position` is the timeline sample where the block begins; `samples` holds two floats, left
    // and right, for each timeline sample.
    int64_t position;
    std::vector<float> samples;
  };
  std::vector<HeldAudio> held_audio;
  int64_t last_packet_dts = AV_NOPTS_VALUE;
  // Tells FreeCodecContext whether closing has to join frame threads.
  bool frame_threads = false;
  // Set once the codec has been sent the null packet that starts its draining. It prevents a
  // second one and is cleared when the codec is flushed.
  bool sent_eof = false;
  // Playback conversions run on `converter` while the codec is handed its
  // next packet; what that step met waits here for the next read, which
  // takes it as if it had met it itself: the next receive's result (1 none
  // taken; 0 a frame, in `early`), a read error, a codec out of memory.
  std::unique_ptr<SideWorker> converter;
  AVFrame* early = nullptr;
  int early_result = 1;
  int early_read_error = 0;
  bool early_out_of_memory = false;
  // Must go with each flush of the video codec: a picture or error met early belongs to the old
  // position and would otherwise come out of the next read. `early` may still be null here, which
  // the library's unref accepts.
  void ForgetEarly() {
    av_frame_unref(early);
    early_result = 1;
    early_read_error = 0;
    early_out_of_memory = false;
  }
  AVRational tb{1, 24};

  // Frame number of a timestamp in the video stream's time base.
  int NumberOf(int64_t t, double fps, double* unrounded = nullptr) const {
    const double base = first_pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(first_pts);
    const double v = av_q2d(tb) * (static_cast<double>(t) - base) * fps;
    if (unrounded) *unrounded = v;
    double n = std::trunc(v + 0.5);
    if (n < 0) n = 0;
    // Clamped before the cast, since converting a double outside the range of int is undefined.
    if (n > 2147483647.0) n = 2147483647.0;
    return static_cast<int>(n);
  }
};

}  // namespace ffdetail

using ffdetail::Handles;

namespace {

// Numbers a decoded frame and moves next_frame on.
int NumberDecodedFrame(FFmpegDecoder& d, Handles& h, const AVFrame* f) {
  const int64_t t = FrameTimestamp(f, h.last_packet_dts);
  // A picture without any timestamp takes the expected number. The maximum keeps the count from
  // running backwards: with 15 expected, a picture numbered 10 moves the count to 16 and one
  // numbered 20 moves it to 21.
  int n = d.next_frame;
  if (t != AV_NOPTS_VALUE) n = h.NumberOf(t, d.fps);
  d.next_frame = std::max(n, d.next_frame) + 1;
  return n;
}

// What the card route asks of a stream before it takes it.
gpu_decode::StreamFacts CardFactsOf(const AVCodecParameters* par) {
  gpu_decode::StreamFacts f;
  switch (par->codec_id) {
    case AV_CODEC_ID_MJPEG: f.codec = 1; break;
    case AV_CODEC_ID_H264: f.codec = 2; break;
    case AV_CODEC_ID_HEVC: f.codec = 3; break;
    // Zero covers the codecs not named above.
    default: f.codec = 0; break;
  }
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format));
  f.has_descriptor = d != nullptr;
  if (d) {
    const uint64_t bad = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_RGB |
                         AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT;
    // Needs exactly three components and none of the flags above. With an unknown format
    // has_descriptor is false and the format fields keep their defaults.
    f.plain_yuv = d->nb_components == 3 && (d->flags & bad) == 0;
    f.log2_chroma_w = d->log2_chroma_w;
    f.log2_chroma_h = d->log2_chroma_h;
    f.depth = d->comp[0].depth;
  }
  f.width = par->width;
  f.height = par->height;
  return f;
}

// AV_PIX_FMT_NONE for another route makes Open undo the card setup.
AVPixelFormat CardPixelFormatOf(gpu_decode::Api api) {
  switch (api) {
    case gpu_decode::Api::Nvdec: return AV_PIX_FMT_CUDA;
    case gpu_decode::Api::D3d11va: return AV_PIX_FMT_D3D11;
    case gpu_decode::Api::Vaapi: return AV_PIX_FMT_VAAPI;
    default: return AV_PIX_FMT_NONE;
  }
}

// The codec calls this with the formats it can produce, ending in AV_PIX_FMT_NONE. It takes the
// surfaces the device was created for when they are offered, and otherwise the first format in
// processor memory.
AVPixelFormat GetHwFormat(AVCodecContext* ctx, const AVPixelFormat* offered) {
  auto* h = static_cast<Handles*>(ctx->opaque);
  if (!offered || *offered == AV_PIX_FMT_NONE) return AV_PIX_FMT_NONE;
  if (h && h->hw_pixel_format != AV_PIX_FMT_NONE) {
    for (const AVPixelFormat* p = offered; *p != AV_PIX_FMT_NONE; ++p) {
      if (*p == h->hw_pixel_format) return *p;
    }
  }
  // From here the stream decodes on the processor, and the rest of the decoder learns that from
  // this field: pictures are no longer downloaded, and conversion may run beside the codec.
  if (h) h->hw_pixel_format = AV_PIX_FMT_NONE;
  for (const AVPixelFormat* p = offered; *p != AV_PIX_FMT_NONE; ++p) {
    if (!IsHardwareFormat(*p)) return *p;
  }
  return offered[0];
}

AVChannelLayout StereoLayout() {
  AVChannelLayout l;
  av_channel_layout_default(&l, 2);
  return l;
}

// Frees a codec context off the calling thread when it runs frame threads:
// joining them can take long.
void FreeCodecContext(AVCodecContext*& ctx, bool frame_threads) {
  if (!ctx) return;
  if (frame_threads) {
    // The thread owns a copy of the pointer and the caller's is cleared before the thread starts,
    // so Close can go on and a new Open can use the field at once. Nobody waits for the detached
    // thread.
    AVCodecContext* owned = ctx;
    ctx = nullptr;
    try {
      ThreadNames::StartNamedThread("vp-codec-free", [owned]() mutable {
        avcodec_free_context(&owned);
      }).detach();
      return;
    } catch (...) {
      ctx = owned;  // no thread: free it here
    }
  }
  avcodec_free_context(&ctx);
}

}  // namespace

// h_ is dereferenced without a test throughout, so it must never stay null. TakeOver gives the
// decoder it empties a fresh one for that reason.
FFmpegDecoder::FFmpegDecoder() : h_(std::make_unique<Handles>()) {}

FFmpegDecoder::~FFmpegDecoder() { Close(); }

// Relies on Close leaving null pointers behind: an Open that stopped halfway and closed reads as
// not open.
bool FFmpegDecoder::IsOpen() const { return h_->fmt && h_->video && h_->frame && h_->packet; }

void FFmpegDecoder::ComputeOutputSize(int w, int h, float scale, int& ow, int& oh) const {
  w = ClampSide(w);
  h = ClampSide(h);
  ow = w;
  oh = h;
  // A scale of practically 1 or more keeps the full size, odd sides included; the picture is never
  // enlarged here.
  if (scale < 0.999999f) {
    auto side = [scale](int s) {
      int v = static_cast<int>(std::trunc(static_cast<double>(s) * scale));
      // Smaller sides are cut to even numbers: 1919 at 0.5 is 959.5, then 959, then 958. A side of
      // 3 at 0.5 would become 0 and is raised to 2, and a side of 1 stays 1.
      v &= ~1;
      return std::max(v, std::min(s, 2));
    };
    ow = side(w);
    oh = side(h);
  }
}

// States the output as eighths of the source when it is exactly full, half or quarter size, and 0
// otherwise. 1920x1080 shown at 960x540 gives 4. A source width of 1919 gives 0 at half scale,
// because its half rounds up to 960 while ComputeOutputSize chose 958.
void FFmpegDecoder::ComputeScaleEighths() {
  if (source_width < 1 || source_height < 1 || out_width < 1 || out_height < 1) {
    scale_eighths = 0;
    return;
  }
  auto ceil_div = [](int a, int b) { return (a + b - 1) / b; };
  if (out_width == source_width && out_height == source_height) {
    scale_eighths = 8;
  } else if (out_width == ceil_div(source_width, 2) && out_height == ceil_div(source_height, 2)) {
    scale_eighths = 4;
  } else if (out_width == ceil_div(source_width, 4) && out_height == ceil_div(source_height, 4)) {
    scale_eighths = 2;
  } else {
    scale_eighths = 0;
  }
}

bool FFmpegDecoder::SizePicture(int dst_format) {
  const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(dst_format), out_width, out_height, 1);
  if (size < 0) return false;
  OutOfMemory::RefuseIfInjected();
  // The 256 bytes after the picture must match what ProcessDecodedFrame asks for, or the first
  // conversion would fit the buffer again.
  picture_.assign(static_cast<size_t>(size) + 256, 0);
  // `pic` only points into picture_, so whatever resizes or swaps that vector has to lay the
  // pointers out anew.
  av_image_fill_arrays(h_->pic->data, h_->pic->linesize, picture_.data(),
                       static_cast<AVPixelFormat>(dst_format), out_width, out_height, 1);
  return true;
}

// Closes the previous movie first and records the arguments, because ReopenAtStart opens again
// from those fields. Each failure prints a line and returns false with the decoder closed. Running
// out of memory for the frames or the picture buffer also sets fail_code to -12, after Close,
// which would reset it.
bool FFmpegDecoder::Open(const std::string& movie_path, int threads, float scale, bool native_hw) {
  Close();
  path = movie_path;
  open_threads = threads;
  open_scale = scale;
  open_native_hw = native_hw;
  Handles& h = *h_;

  // RED raw files need their own SDK.
  const auto dot = movie_path.rfind('.');
  if (dot != std::string::npos && movie_path.size() - dot - 1 == 3) {
    std::string ext = movie_path.substr(dot + 1);
    // The cast matters: tolower is undefined for negative values, which a plain char of a
    // non-English file name can have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "r3d") {
      Say("[FFmpegDecoder] Error: Could not open R3D file: " + movie_path);
      return false;
    }
  }

  if (const std::string problem = MediaFileProblem(movie_path); !problem.empty()) {
    Say("[FFmpegDecoder] Error: Could not open file: " + movie_path + ": " + problem);
    return false;
  }
  if (avformat_open_input(&h.fmt, movie_path.c_str(), nullptr, nullptr) < 0) {
    h.fmt = nullptr;
    Say("[FFmpegDecoder] Error: Could not open file: " + movie_path);
    return false;
  }
  if (avformat_find_stream_info(h.fmt, nullptr) < 0) {
    Say("[FFmpegDecoder] Error: Could not find stream info.");
    Close();
    return false;
  }

  // Takes the first sound stream and the first video stream that is not an attached picture, so
  // the cover image of a music file does not count as a movie.
  for (unsigned i = 0; i < h.fmt->nb_streams; ++i) {
    const AVStream* st = h.fmt->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video_stream < 0 &&
        !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      video_stream = static_cast<int>(i);
    } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audio_stream < 0) {
      audio_stream = static_cast<int>(i);
    }
  }
  if (video_stream < 0) {
    Say("[FFmpegDecoder] Error: No video stream found.");
    Close();
    return false;
  }
  AVStream* vst = h.fmt->streams[video_stream];
  h.tb = vst->time_base;
  const AVCodec* codec = avcodec_find_decoder(vst->codecpar->codec_id);
  if (!codec) {
    Say("[FFmpegDecoder] Error: Video codec not found.");
    Close();
    return false;
  }
  const AVCodecDescriptor* desc = avcodec_descriptor_get(vst->codecpar->codec_id);
  // In such codecs each picture decodes by itself. Seeks then need not wait for a keyframe,
  // ReadFrameAt seeks to anything but the next frame, and frame threads are not used.
  intra_only = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
  const int rotation = DisplayRotationOf(vst);
  // Only quarter and half turns are carried out. Another angle leaves the picture as stored,
  // though the metadata still reports it.
  display_rotation = rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
  const bool quarter = display_rotation == 90 || display_rotation == 270;
  // These are the sides as shown: a stream stored as 1920x1080 with a rotation of 90 has a source
  // size of 1080x1920.
  source_width = quarter ? vst->codecpar->height : vst->codecpar->width;
  source_height = quarter ? vst->codecpar->width : vst->codecpar->height;

  // Hardware device: only the library's own acceleration; the card route of the
  // player is off in this build.
  AVHWDeviceType hw_type = AV_HWDEVICE_TYPE_NONE;
  if (native_hw) {
    hw_type = av_hwdevice_find_type_by_name("vaapi");
    if (hw_type == AV_HWDEVICE_TYPE_NONE) hw_type = av_hwdevice_find_type_by_name("vdpau");
  }
  switch (hw_type) {
    case AV_HWDEVICE_TYPE_VDPAU: h.hw_pixel_format = AV_PIX_FMT_VDPAU; break;
    case AV_HWDEVICE_TYPE_CUDA: h.hw_pixel_format = AV_PIX_FMT_CUDA; break;
    case AV_HWDEVICE_TYPE_VAAPI: h.hw_pixel_format = AV_PIX_FMT_VAAPI; break;
    case AV_HWDEVICE_TYPE_DXVA2: h.hw_pixel_format = AV_PIX_FMT_DXVA2_VLD; break;
    case AV_HWDEVICE_TYPE_VIDEOTOOLBOX: h.hw_pixel_format = AV_PIX_FMT_VIDEOTOOLBOX; break;
    case AV_HWDEVICE_TYPE_D3D11VA: h.hw_pixel_format = AV_PIX_FMT_D3D11; break;
    default: h.hw_pixel_format = AV_PIX_FMT_NONE; break;
  }

  h.video = avcodec_alloc_context3(codec);
  if (!h.video || avcodec_parameters_to_context(h.video, vst->codecpar) < 0) {
    Say("[FFmpegDecoder] Error: Could not open video codec even with fallback.");
    Close();
    return false;
  }
  // GetHwFormat finds the wanted surface format through this pointer, so it is set before the
  // codec opens.
  h.video->opaque = &h;
  if (h.hw_pixel_format != AV_PIX_FMT_NONE) {
    // Failing to create the device does not fail the open: clearing the format leaves a plain
    // processor decoder, which may still try the card route below.
    if (av_hwdevice_ctx_create(&h.hw_device, hw_type, nullptr, nullptr, 0) < 0) {
      h.hw_device = nullptr;
      Say("[FFmpegDecoder] Hardware acceleration failed to create, falling back to CPU.");
      h.hw_pixel_format = AV_PIX_FMT_NONE;
    } else {
      h.video->hw_device_ctx = av_buffer_ref(h.hw_device);
      h.video->get_format = GetHwFormat;
      Say(std::string("[FFmpegDecoder] Initialized native hardware acceleration: ") +
          av_hwdevice_get_type_name(hw_type));
    }
  }
  // The player's card route (a beta): a film the card takes decodes on the
  // route's device; anything else, or any failure, stays on the processor.
  if (h.hw_pixel_format == AV_PIX_FMT_NONE) {
    gpu_decode::StreamFacts facts = CardFactsOf(vst->codecpar);
    // The size asked of the card is that of the picture as stored, before any rotation.
    ComputeOutputSize(facts.width, facts.height, scale, facts.out_width, facts.out_height);
    gpu_decode::Api api = gpu_decode::Api::None;
    if (AVBufferRef* dev = gpu_decode::DeviceForOpen(planes.gpu, &facts, movie_path, playback, &api,
                                                     FormatIsJpegRange(vst->codecpar->format))) {
      h.hw_device = dev;
      h.hw_pixel_format = CardPixelFormatOf(api);
      h.video->hw_device_ctx = av_buffer_ref(dev);
      h.video->get_format = GetHwFormat;
      // Half a card setup is taken back completely: both device references, the format callback
      // and the slot. The codec then opens as a processor decoder.
      if (!h.video->hw_device_ctx || h.hw_pixel_format == AV_PIX_FMT_NONE) {
        av_buffer_unref(&h.video->hw_device_ctx);
        av_buffer_unref(&h.hw_device);
        h.video->get_format = avcodec_default_get_format;
        h.hw_pixel_format = AV_PIX_FMT_NONE;
        planes.gpu.on_card = false;
        planes.gpu.slot.reset();
        planes.gpu.holds_slot = false;
      }
    }
  }

  // hardware_concurrency may return 0 when it cannot tell, which counts as one.
  const unsigned hw_threads = std::max(1u, std::thread::hardware_concurrency());
  scaler_threads = 1;
  // Half the processors, at most 8: a machine with 8 gives 4, one with 17 gives 8, and 18 or more
  // stay at 8. Outside playback the scaler keeps one thread.
  if (playback && hw_threads > 1) scaler_threads = hw_threads >= 18 ? 8 : static_cast<int>(hw_threads / 2);
  scaler_threads_failed = false;

  int t = threads;
  // Zero asks for an automatic count, which follows the processors but stays between 2 and 16.
  if (t == 0) t = std::clamp(static_cast<int>(hw_threads), 2, 16);
  h.frame_threads = false;
  if (h.hw_pixel_format == AV_PIX_FMT_NONE) {
    // Frame threads hold pictures back, about one for each extra thread. That suits steady
    // playback of codecs with references but slows single reads, so the other cases share the
    // slices of one picture instead.
    if (intra_only || !playback) {
      h.video->thread_type = FF_THREAD_SLICE;
      h.video->thread_count = t;
    } else {
      h.video->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      h.video->thread_count = std::min(t, 8);
      h.frame_threads = h.video->thread_count > 1;
    }
  } else if (planes.gpu.on_card) {
    h.video->thread_type = FF_THREAD_SLICE;
    h.video->thread_count = std::max(t, 1);
  }

  if (avcodec_open2(h.video, codec, nullptr) < 0) {
    // A codec that refuses the threaded or hardware setup gets one more try in a new context, on a
    // single thread and with the library's own choice of format.
    avcodec_free_context(&h.video);
    h.frame_threads = false;
    h.hw_pixel_format = AV_PIX_FMT_NONE;
    h.video = avcodec_alloc_context3(codec);
    bool ok = h.video && avcodec_parameters_to_context(h.video, vst->codecpar) >= 0;
    if (ok) {
      h.video->opaque = &h;
      h.video->thread_count = 1;
      ok = avcodec_open2(h.video, codec, nullptr) >= 0;
    }
    if (!ok) {
      Say("[FFmpegDecoder] Error: Could not open video codec even with fallback.");
      Close();
      return false;
    }
  }
  // The library may not grant what was asked. Only a context that really runs frame threads is
  // worth freeing on another thread.
  if (h.video->active_thread_type != FF_THREAD_FRAME) h.frame_threads = false;
  decode_threads = h.video->thread_count;

  // Audio never fails the open: a decoder that does not open drops the stream,
  // a resampler that does not start leaves the sound silent.
  if (audio_stream >= 0) {
    const AVStream* ast = h.fmt->streams[audio_stream];
    const AVCodec* acodec = avcodec_find_decoder(ast->codecpar->codec_id);
    h.audio = acodec ? avcodec_alloc_context3(acodec) : nullptr;
    if (!h.audio || avcodec_parameters_to_context(h.audio, ast->codecpar) < 0 ||
        avcodec_open2(h.audio, acodec, nullptr) < 0) {
      // With the stream number at -1, its packets are skipped like those of other streams.
      avcodec_free_context(&h.audio);
      audio_stream = -1;
    } else {
      AVChannelLayout out_layout = StereoLayout();
      AVChannelLayout in_layout{};
      // The codec's layout comes first, then the container's, and stereo when neither gives a
      // channel count.
      if (h.audio->ch_layout.nb_channels > 0) {
        av_channel_layout_copy(&in_layout, &h.audio->ch_layout);
      } else if (ast->codecpar->ch_layout.nb_channels >= 1) {
        av_channel_layout_copy(&in_layout, &ast->codecpar->ch_layout);
      } else {
        in_layout = StereoLayout();
      }
      // A layout known only by its channel count resamples as the default one.
      if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // The count is read out first, because the uninit clears it.
        const int n = in_layout.nb_channels;
        av_channel_layout_uninit(&in_layout);
        av_channel_layout_default(&in_layout, n);
      }
      AVSampleFormat in_fmt = h.audio->sample_fmt != AV_SAMPLE_FMT_NONE
                                  ? h.audio->sample_fmt
                                  : static_cast<AVSampleFormat>(ast->codecpar->format);
      int in_rate = h.audio->sample_rate >= 1 ? h.audio->sample_rate : ast->codecpar->sample_rate;
      if (swr_alloc_set_opts2(&h.swr, &out_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(kAudioRate),
                              &in_layout, in_fmt, in_rate, 0, nullptr) < 0 ||
          swr_init(h.swr) < 0) {
        // The free also nulls the pointer. Reads test h.swr before they decode sound, so its
        // packets are passed over from then on.
        swr_free(&h.swr);
      }
      av_channel_layout_uninit(&in_layout);
      av_channel_layout_uninit(&out_layout);
    }
  }

  h.frame = av_frame_alloc();
  h.packet = av_packet_alloc();
  h.pic = av_frame_alloc();
  h.audio_frame = av_frame_alloc();
  h.fallback = av_frame_alloc();
  h.upright = av_frame_alloc();
  if (!h.frame || !h.packet || !h.pic || !h.audio_frame || !h.fallback || !h.upright) {
    Say("[FFmpegDecoder] Error: no memory for the decoder's frame and packet.");
    Close();
    fail_code = -12;
    return false;
  }

  ComputeOutputSize(h.video->width, h.video->height, scale, out_width, out_height);
  // The sides are scaled and rounded as stored and then swapped, so a turned picture has exactly
  // the transposed size of its unturned self.
  if (quarter) std::swap(out_width, out_height);
  // Some codecs do not know their format before the first picture, so the container's value is
  // used until then. ProcessDecodedFrame sets alpha and depth again from each real picture.
  const int codec_fmt = h.video->pix_fmt != AV_PIX_FMT_NONE ? h.video->pix_fmt : vst->codecpar->format;
  has_alpha = FormatHasAlpha(codec_fmt);
  h.dst_format = has_alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;

  if (av_image_get_buffer_size(h.dst_format, out_width, out_height, 1) < 0) {
    Say("[FFmpegDecoder] Error: invalid frame dimensions (" + std::to_string(out_width) + "x" +
        std::to_string(out_height) + ").");
    Close();
    return false;
  }
  // The size was just accepted above, so SizePicture can fail here only by throwing.
  try {
    SizePicture(h.dst_format);
  } catch (const std::bad_alloc&) {
    Say("[FFmpegDecoder] Error: no memory for the decoder's frame and packet.");
    Close();
    fail_code = -12;
    return false;
  }
  ComputeScaleEighths();

  AVRational rate = vst->avg_frame_rate;
  // The average rate is preferred, then the library's guess of the base rate, then 24. The
  // comparison is written as a negation so that NaN fails it too.
  double f = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0.0;
  if (!(f > 0) || std::isnan(f)) {
    rate = vst->r_frame_rate;
    f = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0.0;
  }
  if (!(f > 0) || std::isnan(f) || std::isinf(f)) f = 24.0;
  fps = f;
  planes.packets.fps = fps;

  // Sources are tried from best to roughest, and frame_count_source records the one used: 1 a
  // count from the index or the stream, 2 the stream's duration, 3 the container's duration, 4
  // counted packets.
  counted_by_scan = false;
  const double tbd = av_q2d(h.tb);
  const int64_t shown = ShownPictureCount(vst);
  if (shown >= 1) {
    // The stream's own count includes the pictures the edit list hides.
    frame_count = shown;
    frame_count_source = 1;
  } else if (vst->nb_frames >= 1) {
    frame_count = vst->nb_frames;
    frame_count_source = 1;
  } else if (vst->duration > 0 && vst->duration != AV_NOPTS_VALUE) {
    const double tbx = tbd > 0 ? tbd : 1.0 / fps;
    frame_count = static_cast<int64_t>(std::trunc(tbx * static_cast<double>(vst->duration) * fps));
    frame_count_source = 2;
  } else if (h.fmt->duration > 0 && h.fmt->duration != AV_NOPTS_VALUE) {
    // The container's duration is in microseconds, and a part of a frame is dropped: 10500000 at
    // 25 fps is 262.5, which gives 262.
    frame_count = static_cast<int64_t>(std::trunc(static_cast<double>(h.fmt->duration) / 1000000.0 * fps));
    frame_count_source = 3;
  } else {
    frame_count_source = 4;
    // This flag also tells SeekToFrame not to seek in the container but to decode from the
    // beginning.
    counted_by_scan = true;
    frame_count = 1;
    AVFormatContext* scan = nullptr;
    // Counting uses a second context, so the one for decoding stays at its start. One packet of
    // the video stream counts as one frame.
    if (avformat_open_input(&scan, movie_path.c_str(), nullptr, nullptr) >= 0) {
      if (avformat_find_stream_info(scan, nullptr) >= 0) {
        AVPacket* p = av_packet_alloc();
        int64_t n = 0;
        while (p && n < kPacketScanLimit && av_read_frame(scan, p) >= 0) {
          if (p->stream_index == video_stream) ++n;
          av_packet_unref(p);
        }
        av_packet_free(&p);
        frame_count = n;
      }
      avformat_close_input(&scan);
    }
  }
  // Later code clamps to frame_count - 1, so the count is kept at 1 or more.
  if (frame_count < 1) frame_count = 1;

  deep_color = FormatIsDeep(codec_fmt);
  has_alpha = FormatHasAlpha(codec_fmt);

  metadata.clear();
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(h.fmt->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) metadata[e->key] = e->value;
  // The container's own timecode wins, then the video stream's, then the first one found on any
  // other stream.
  if (!metadata.count("timecode")) {
    const AVDictionaryEntry* tc = av_dict_get(vst->metadata, "timecode", nullptr, 0);
    for (unsigned i = 0; !tc && i < h.fmt->nb_streams; ++i) {
      tc = av_dict_get(h.fmt->streams[i]->metadata, "timecode", nullptr, 0);
    }
    if (tc) metadata["timecode"] = tc->value;
  }
  if (vst->sample_aspect_ratio.num > 0 && vst->sample_aspect_ratio.den > 0) {
    char buf[64];
    // A quarter turn makes wide pixels tall.
    const AVRational sar = quarter ? av_inv_q(vst->sample_aspect_ratio) : vst->sample_aspect_ratio;
    // Written with six decimals: 4:3 gives 1.333333, and the same pixels after a quarter turn give
    // 0.750000.
    std::snprintf(buf, sizeof buf, "%f", av_q2d(sar));
    metadata["PixelAspectRatio"] = buf;
  }
  if (rotation != 0) metadata["rotation"] = std::to_string(rotation);
  AddStreamFacts(metadata, h.fmt, vst, codec_fmt, rate, fps, audio_stream);

  h.first_pts = vst->start_time;
  if (h.first_pts == AV_NOPTS_VALUE) {
    // Looked up on a second opening of the file: a stream that cannot seek
    // back (raw elementary streams) would otherwise be left at its end.
    AVFormatContext* probe = nullptr;
    if (avformat_open_input(&probe, movie_path.c_str(), nullptr, nullptr) >= 0) {
      if (avformat_find_stream_info(probe, nullptr) >= 0) {
        while (av_read_frame(probe, h.packet) >= 0) {
          const bool mine = h.packet->stream_index == video_stream;
          // Both values are copied before the unref below, which resets the packet.
          const int64_t ts = h.packet->pts != AV_NOPTS_VALUE ? h.packet->pts : h.packet->dts;
          av_packet_unref(h.packet);
          if (mine && ts != AV_NOPTS_VALUE) {
            h.first_pts = ts;
            break;
          }
        }
      }
      avformat_close_input(&probe);
    }
  }
  // Zero when no timestamp was found. AudioTimelinePos relies on it being first_pts in seconds, so
  // that sound and pictures share one origin.
  start_seconds = h.first_pts == AV_NOPTS_VALUE ? 0.0 : tbd * static_cast<double>(h.first_pts);
  return true;
}

// Moves the members and nothing more: the other decoder is left with a null h_, and objects still
// open here would not be freed. TakeOver handles both.
FFmpegDecoder& FFmpegDecoder::operator=(FFmpegDecoder&& other) noexcept = default;

// Takes the other decoder's open movie while keeping this one's audio sink. Closing first frees
// what the move would overwrite. Afterwards the other decoder gets fresh Handles, and its Close
// resets the plain fields that the move only copied.
void FFmpegDecoder::TakeOver(FFmpegDecoder&& other) {
  if (&other == this) return;
  Close();
  MovieAudioSink own = std::move(audio_sink);
  *this = std::move(other);
  audio_sink = std::move(own);
  other.h_ = std::make_unique<Handles>();
  other.Close();
}

bool FFmpegDecoder::ReadAhead() {
  // Refused while a picture is already held, which would be overwritten, and while ReadFrameAt
  // skips forward, when a successful read may bring no picture.
  if (!IsOpen() || skip_below >= 0 || held_picture >= 0) return false;
  Handles& h = *h_;
  // Everything the next read would give the sink, in order: the sound a
  // seek kept, then the sound met while reading.
  std::vector<Handles::HeldAudio> kept;
  MovieAudioSink own = std::move(audio_sink);
  // The sink is replaced for this one read. The samples have to be copied, since they lie in a
  // scratch buffer that the next sound frame overwrites; n counts samples per channel, hence the
  // factor 2.
  audio_sink = [&kept](const float* samples, int32_t n, int64_t position) {
    kept.push_back({position, std::vector<float>(samples, samples + 2 * static_cast<size_t>(n))});
  };
  std::vector<uint8_t> out;
  int w = 0, ht = 0, number = -1;
  const auto began = std::chrono::steady_clock::now();
  bool ok = false;
  try {
    ok = ReadImpl(out, w, ht, number, false);
  } catch (...) {
    // The real sink goes back on each way out, because the replacement refers to a local vector.
    audio_sink = std::move(own);
    throw;
  }
  audio_sink = std::move(own);
  if (!ok) return false;
  // Held the way a refused hand-over is: the picture in picture_, which the
  // next conversion would draw into.
  picture_.swap(out);
  // The swap changed the memory behind picture_, so `pic` is laid over it again.
  av_image_fill_arrays(h.pic->data, h.pic->linesize, picture_.data(), h.dst_format, out_width, out_height, 1);
  // A successful read has already passed the older held sound through the collecting sink, so it
  // comes first in `kept` and nothing is lost by the assignment.
  h.held_audio = std::move(kept);
  held_picture = number;
  // Tells this picture from one held after a refused hand-over. DropReadAhead may discard only the
  // former, and ReadImpl reports it through read_ahead_handed.
  held_read_ahead_ = true;
  read_ahead_began = began;
  read_ahead_ended = std::chrono::steady_clock::now();
  return true;
}

// Discards the picture and its sound together. The codec is already past that picture, so reading
// on gives the one after it; getting it back takes a seek.
bool FFmpegDecoder::DropReadAhead() {
  if (!held_read_ahead_ || held_picture < 0) return false;
  held_picture = -1;
  held_read_ahead_ = false;
  h_->held_audio.clear();
  return true;
}

bool FFmpegDecoder::ReopenAtStart() {
  // Copied because Open assigns `path` from its argument.
  const std::string kept_path = path;
  MovieAudioSink sink = audio_sink;
  const bool ok = Open(kept_path, open_threads, open_scale, open_native_hw);
  if (ok) audio_sink = std::move(sink);
  return ok;
}

void FFmpegDecoder::ResetScalers() {
  sws_freeContext(h_->sws);
  h_->sws = nullptr;
  sws_freeContext(h_->sws_rgb);
  h_->sws_rgb = nullptr;
  // No decoded picture has format -1, so the next conversion builds its scalers anew.
  conversion_key[0] = -1;
}

// Frees what the movie used and resets its state. It may run on a decoder that is already closed,
// since the free calls accept null pointers. The path, the opening arguments and the sink stay,
// which ReopenAtStart depends on.
void FFmpegDecoder::Close() {
  Handles& h = *h_;
  planes.gpu.on_card = false;
  planes.gpu.failed_on_card = false;
  planes.gpu.gave_up = false;
  planes.gpu.size_mismatch = false;
  planes.gpu.card_frames_seen = false;
  planes.gpu.last_was_planes = false;
  planes.gpu.holds_slot = false;
  planes.gpu.slot.reset();
  if (h.fmt) avformat_close_input(&h.fmt);
  // Uses frame_threads to decide where to free, so the flag is cleared only afterwards.
  FreeCodecContext(h.video, h.frame_threads);
  h.frame_threads = false;
  avcodec_free_context(&h.audio);
  av_frame_free(&h.frame);
  av_frame_free(&h.audio_frame);
  av_frame_free(&h.pic);
  av_frame_free(&h.fallback);
  av_frame_free(&h.upright);
  // Swapping with an empty vector returns the memory; clear would keep the capacity of a large
  // picture.
  std::vector<uint8_t>().swap(h.stored);
  av_packet_free(&h.packet);
  sws_freeContext(h.sws);
  h.sws = nullptr;
  sws_freeContext(h.sws_rgb);
  h.sws_rgb = nullptr;
  av_frame_free(&h.stage);
  std::vector<uint8_t>().swap(h.stage_buffer);
  swr_free(&h.swr);
  av_buffer_unref(&h.hw_device);
  std::vector<uint8_t>().swap(picture_);
  std::vector<float>().swap(audio_scratch_);

  out_width = out_height = 0;
  source_width = source_height = 0;
  decode_threads = 0;
  display_rotation = 0;
  frame_count = 0;
  frame_count_source = 0;
  fail_kind = 0;
  fail_code = 0;
  fail_frame = -1;
  next_frame = 0;
  after_last_read = 0;
  frame_ready = false;
  held_picture = -1;
  held_read_ahead_ = false;
  read_ahead_handed = false;
  ready_frame = 0;
  audio_position = 0;
  h.last_audio_pts = AV_NOPTS_VALUE;
  h.audio_floor = 0;
  h.held_audio.clear();
  h.last_packet_dts = AV_NOPTS_VALUE;
  h.sent_eof = false;
  h.ForgetEarly();
  av_frame_free(&h.early);
  start_seconds = 0;
  h.first_pts = AV_NOPTS_VALUE;
  has_alpha = false;
  deep_color = false;
  h.hw_pixel_format = AV_PIX_FMT_NONE;
  conversion_key[0] = conversion_key[1] = conversion_key[2] = -1;
  conversion_matrix = -1;
  keyframes.clear();
  keyframes_built = false;
  keyframes_index_count = 0;
  last_index_frame = -1;
  video_stream = audio_stream = -1;
  counted_by_scan = false;
}

// Lists the frame numbers of the indexed keyframes for ReadFrameAt. Reading a file can add index
// entries, so the list is rebuilt whenever the entry count has changed and returned as it is
// otherwise.
void FFmpegDecoder::BuildKeyframeList() const {
  const Handles& h = *h_;
  int c = 0;
  AVStream* st = nullptr;
  if (h.fmt && video_stream >= 0) {
    st = h.fmt->streams[video_stream];
    c = avformat_index_get_entries_count(st);
  }
  if (keyframes_built && c == keyframes_index_count) return;
  keyframes_built = true;
  keyframes_index_count = c;
  keyframes.clear();
  last_index_frame = -1;
  if (!st || c < 1) return;
  // The earliest timestamp is the zero of the numbering, and the entries need not be in time
  // order, so the whole index is searched.
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (int i = 0; i < c; ++i) {
    const AVIndexEntry* ie = avformat_index_get_entry(st, i);
    if (!ie) continue;
    lo = std::min(lo, ie->timestamp);
    hi = std::max(hi, ie->timestamp);
  }
  if (lo > hi) return;
  const double tb = av_q2d(h.tb);
  // Pictures an edit list hides come before the first shown one (a cut's
  // head) and would shift every number: the keyframe they start from serves
  // frame 0.
  const int hidden = ShownIndexEntries(st).hidden;
  auto number = [&](int64_t t) {
    // With 10 hidden pictures, an entry 10 frames after the earliest becomes frame 0, and the
    // hidden keyframe itself would be -10 and is raised to 0.
    return std::max(0, static_cast<int32_t>(std::floor(tb * static_cast<double>(t - lo) * fps + 0.5)) - hidden);
  };
  // The list says nothing about frames beyond this one, and ReadFrameAt does not use it there.
  last_index_frame = number(hi);
  for (int i = 0; i < c; ++i) {
    const AVIndexEntry* ie = avformat_index_get_entry(st, i);
    if (ie && (ie->flags & AVINDEX_KEYFRAME)) keyframes.push_back(number(ie->timestamp));
  }
  // ReadFrameAt stops at the first keyframe past its target, so the order must be ascending.
  std::sort(keyframes.begin(), keyframes.end());
}

// ---------------------------------------------------------------- seeking

namespace {

// Converts one sound frame to interleaved stereo floats and returns the samples per channel, or 0
// on an error or without a resampler. A null frame draws out the tail the resampler still holds.
int ResampleInto(Handles& h, std::vector<float>& scratch, const AVFrame* f) {
  if (!h.swr) return 0;
  int64_t n;
  if (f) {
    const int in_rate =
        h.audio && h.audio->sample_rate > 0 ? h.audio->sample_rate : static_cast<int>(kAudioRate);
    // An upper bound for the output: what the resampler holds back plus the new samples, converted
    // to the output rate and rounded up. Too small a buffer would leave sound waiting inside the
    // resampler.
    n = av_rescale_rnd(swr_get_delay(h.swr, in_rate) + f->nb_samples, kAudioRate, in_rate, AV_ROUND_UP);
  } else {
    n = swr_get_delay(h.swr, kAudioRate) + 1024;
  }
  if (n <= 0) return 0;
  // The scratch only grows, so after a long frame it is larger than the sound in it. Callers must
  // go by the returned count, not by its size.
  if (scratch.size() < static_cast<size_t>(2 * n)) scratch.resize(static_cast<size_t>(2 * n));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(scratch.data())};
  const int got = swr_convert(h.swr, out, static_cast<int>(n), f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                              f ? f->nb_samples : 0);
  return got < 0 ? 0 : got;
}

// a / b rounded to the nearest integer (halves up), b > 0.
int64_t RoundedQuotient(__int128 a, __int128 b) {
  // Adds a half and divides: 5/2 becomes 12/4 = 3. For -7/4 it is -10/8, which C++ cuts to -1 with
  // a negative remainder, so the next line lowers it to -2.
  __int128 q = (2 * a + b) / (2 * b);
  if ((2 * a + b) % (2 * b) < 0) --q;  // floor for negative numerators
  return static_cast<int64_t>(q);
}

// Timeline position of an audio frame's timestamp, or INT64_MIN without one.
// Worked out in integers from both time bases: a time such as 2.304 s is a
// hair short as a double and would truncate to the sample before.
int64_t AudioTimelinePos(const FFmpegDecoder& d, const Handles& h, const AVFrame* f, int64_t* ts_out) {
  int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  *ts_out = ts;
  if (ts == AV_NOPTS_VALUE) return INT64_MIN;
  const AVRational atb = h.fmt->streams[d.audio_stream]->time_base;
  const AVRational vtb = h.tb;
  // An unusable time base would give a zero or negative divisor, so this case makes do with
  // doubles.
  if (atb.num <= 0 || atb.den <= 0 || vtb.num <= 0 || vtb.den <= 0) {
    return static_cast<int64_t>(std::llround((static_cast<double>(ts) * av_q2d(atb) - d.start_seconds) *
                                             static_cast<double>(kAudioRate)));
  }
  // (ts * atb - first_pts * vtb) * rate, start_seconds being first_pts * vtb.
  const __int128 first = h.first_pts == AV_NOPTS_VALUE ? 0 : h.first_pts;
  const __int128 num =
      (static_cast<__int128>(ts) * atb.num * vtb.den - first * vtb.num * atb.den) * kAudioRate;
  const __int128 den = static_cast<__int128>(atb.den) * vtb.den;
  return RoundedQuotient(num, den);
}

}  // namespace

// Exposed to the audio part of this file only.
namespace ffdetail {

// Resamples the decoded sound frame, gives it a timeline position and passes it to the sink.
// Positions normally just count on; timestamps set the start and correct large jumps.
void DeliverAudioFrame(FFmpegDecoder& d, Handles& h, std::vector<float>& scratch, int64_t& audio_position,
                       const MovieAudioSink& sink) {
  AVFrame* f = h.audio_frame;
  if (!h.audio || h.audio->sample_rate < 1) return;
  const int n = ResampleInto(h, scratch, f);
  if (n <= 0 || !sink) return;
  int64_t ts = AV_NOPTS_VALUE;
  const int64_t t = AudioTimelinePos(d, h, f, &ts);
  int64_t p;
  if (ts == AV_NOPTS_VALUE) {
    p = audio_position;
  } else if (h.last_audio_pts == AV_NOPTS_VALUE) {
    h.last_audio_pts = ts;
    // The first timestamp after an open or a seek sets the position, unless it lies before the
    // timeline's start.
    p = t >= 0 ? t : audio_position;
  } else if (ts > h.last_audio_pts) {
    h.last_audio_pts = ts;
    // Small differences are taken as rounding and the count goes on, which avoids tiny gaps and
    // overlaps. At position 48000, a timestamp saying 48010 continues at 48000, while one saying
    // 90000 jumps there.
    p = std::llabs(t - audio_position) < 24001 ? audio_position : t;
  } else {
    // A timestamp that repeats or runs backwards is ignored.
    p = audio_position;
  }
  if (p < 0) p = 0;
  // Moves on even for sound that is dropped below the floor, so the next frame still gets its
  // right position.
  audio_position = p + n;
  if (p + n <= h.audio_floor) return;
  // Cuts the part before the floor: 1024 samples at 1000 with a floor of 1500 lose 500, and the
  // sink gets 524 starting at 1500.
  const int64_t k = p < h.audio_floor ? h.audio_floor - p : 0;
  sink(scratch.data() + 2 * k, static_cast<int32_t>(n - k), p + k);
}

// Gives the sound a seek kept to the sink, in order.
void DeliverHeldAudio(Handles& h, const MovieAudioSink& sink) {
  if (h.held_audio.empty()) return;
  if (sink) {
    for (const Handles::HeldAudio& b : h.held_audio)
      sink(b.samples.data(), static_cast<int32_t>(b.samples.size() / 2), b.position);
  }
  // Cleared without a sink too, so sound from an old position cannot turn up when one is set
  // later.
  h.held_audio.clear();
}

// Sends one packet to the sound codec and takes out each frame it yields. A null packet drains the
// codec at the end of the track. When per_frame is given it replaces delivery to the sink, as
// ExtractAllAudio needs.
void DecodeAudioPacket(FFmpegDecoder& d, Handles& h, std::vector<float>& scratch, int64_t& audio_position,
                       const MovieAudioSink& sink, const AVPacket* pkt,
                       const std::function<void()>& per_frame) {
  auto drain = [&]() {
    while (avcodec_receive_frame(h.audio, h.audio_frame) >= 0) {
      if (per_frame) {
        per_frame();
      } else {
        DeliverAudioFrame(d, h, scratch, audio_position, sink);
      }
      av_frame_unref(h.audio_frame);
    }
  };
  int r = avcodec_send_packet(h.audio, pkt);
  // The codec is full and did not take the packet. Its frames are taken out and the same packet is
  // sent again, or its sound would be lost.
  if (r == AVERROR(EAGAIN)) {
    drain();
    r = avcodec_send_packet(h.audio, pkt);
  }
  if (r >= 0) drain();
}

}  // namespace ffdetail

// Finds a frame and leaves it in h.frame with frame_ready set; the next read converts it. It lands
// on a keyframe at or before the target and decodes forward, starting earlier when the landing was
// too late. An empty outcome means no picture: fail_kind stays 0 when `stop` ended it, is 1 at the
// end of the file and 2 on an error. With first_only, the first picture decoded from the landing
// is taken unless it lies past the target.
SeekOutcome FFmpegDecoder::SeekToFrame(int frame, const std::function<bool()>& stop, bool first_only) {
  Handles& h = *h_;
  after_last_read = -1;
  fail_kind = 0;
  fail_code = 0;
  fail_frame = -1;
  held_picture = -1;
  held_read_ahead_ = false;
  if (!IsOpen()) {
    fail_kind = 2;
    return {};
  }
  // Earlier reading may have run to the end of the file, and the mark it left could make the reads
  // after the seek stop at once.
  if (h.fmt->pb) h.fmt->pb->eof_reached = 0;

  AVStream* vst = h.fmt->streams[video_stream];
  const double tb = av_q2d(h.tb);
  double s = frame / fps;
  const int64_t base = h.first_pts != AV_NOPTS_VALUE ? h.first_pts
                                                     : (vst->start_time != AV_NOPTS_VALUE ? vst->start_time : 0);
  // Frame 48 at 24 fps is 2 seconds, or 32768 ticks of 1/16384 second, counted from the first
  // picture's timestamp.
  const int64_t target_ts = static_cast<int64_t>(std::trunc(s / tb)) + base;

  // Away from the start of the file a decode can only begin at a keyframe:
  // containers without an index (transport streams) land on any packet, and
  // pictures decoded from there are missing their references.
  bool from_start = false;
  bool wait_key = false;
  int D = -1;
  int i = 0;
  int relands = 0;
  bool first_of_attempt = true;
  int64_t audio_start = 0;  // the target frame's first sample

  // Clears what the codecs, the resampler and the counters still hold from the old position. It
  // has to follow each container seek and each reopening, and audio_start must be known before the
  // first call.
  auto begin_attempt = [&]() {
    avcodec_flush_buffers(h.video);
    if (h.audio) avcodec_flush_buffers(h.audio);
    // The resampler would otherwise start with the tail of the sound before
    // the seek.
    if (h.swr && swr_init(h.swr) < 0) swr_free(&h.swr);
    audio_position = audio_start;
    h.last_audio_pts = AV_NOPTS_VALUE;
    // A seek for the first frame after the keyframe (reverse play) reads on
    // from where it lands, sound included.
    h.audio_floor = first_only ? 0 : audio_start;
    h.held_audio.clear();
    h.sent_eof = false;
    h.ForgetEarly();
    av_frame_unref(h.fallback);
    av_frame_unref(h.frame);
    D = -1;
    i = 0;
    first_of_attempt = true;
    wait_key = !from_start && !intra_only;
    // Decoding restarts from frame 0 after a reopen: pictures without
    // timestamps are then counted from 0, not from the target.
    next_frame = from_start ? 0 : frame;
  };

  // Reopens the movie and decodes from its first packet, keeping the count.
  auto restart_from_the_beginning = [&]() -> bool {
    // Reopening works the count out again; the values known to the decoder's users are put back
    // afterwards.
    const int64_t kept_count = frame_count;
    const uint32_t kept_source = frame_count_source;
    const bool kept_scan = counted_by_scan;
    // Reopening frees the old streams, so `vst` must not be used after this. `h` stays valid,
    // because the Handles object itself is kept.
    if (!ReopenAtStart()) return false;
    frame_count = kept_count;
    frame_count_source = kept_source;
    counted_by_scan = kept_scan;
    // Open leaves 0 here, which ReadFrameAt would read as standing at frame 0.
    after_last_read = -1;
    from_start = true;
    return true;
  };

  if (counted_by_scan || av_seek_frame(h.fmt, video_stream, target_ts, AVSEEK_FLAG_BACKWARD) < 0) {
    if (!restart_from_the_beginning()) {
      fail_kind = 2;
      return {};
    }
    // A frame past the end becomes the last one, and a negative one becomes frame 0. The time is
    // worked out again for the sound.
    frame = std::clamp<int>(frame, 0, static_cast<int>(std::max<int64_t>(frame_count - 1, 0)));
    s = frame / fps;
  }
  frame_ready = false;
  audio_start = AudioSampleOfFrame(frame, fps);
  begin_attempt();

  // The landing gave nothing at or before the target (its keyframe lies
  // after it, or no keyframe came before the end): start earlier, doubling
  // the step, and at last from the beginning of the file.
  enum class Earlier { kRetry, kNone, kReopenFailed };
  auto start_earlier = [&]() -> Earlier {
    if (from_start) return Earlier::kNone;
    ++relands;
    // One second back, then two, four, eight.
    const double back_frames = std::ceil(std::max(fps, 8.0)) * static_cast<double>(1 << std::min(relands - 1, 3));
    // At 24 fps the tries go back 24, 48, 96 and 192 frames from the target. Below 8 fps they
    // start with 8 frames, so a step always spans several pictures.
    const int64_t ts = target_ts - static_cast<int64_t>(std::trunc(back_frames / fps / tb));
    // A stream's first keyframe may be decoded before its first shown
    // picture, so a time at or before that picture is only safe as a restart.
    if (relands > 4 || ts <= base || av_seek_frame(h.fmt, video_stream, ts, AVSEEK_FLAG_BACKWARD) < 0) {
      if (!restart_from_the_beginning()) {
        fail_kind = 2;
        return Earlier::kReopenFailed;
      }
    }
    begin_attempt();
    return Earlier::kRetry;
  };

  const MovieAudioSink hold_audio = [&h](const float* samples, int32_t n, int64_t position) {
    if (!h.held_audio.empty()) {
      Handles::HeldAudio& last = h.held_audio.back();
      // Blocks that follow on without a gap are joined, so the sink later gets a few long pieces
      // instead of many short ones. Half the float count is the number of samples per channel.
      if (last.position + static_cast<int64_t>(last.samples.size() / 2) == position) {
        last.samples.insert(last.samples.end(), samples, samples + 2 * n);
        return;
      }
    }
    h.held_audio.push_back({position, std::vector<float>(samples, samples + 2 * n)});
  };

  // Moves the last picture before the target back into h.frame. D is its number, so this may run
  // only when D is at least 0.
  auto accept_fallback = [&]() {
    av_frame_unref(h.frame);
    av_frame_move_ref(h.frame, h.fallback);
    frame_ready = true;
    ready_frame = D;
  };

  // kNone asks for more input, and kLate says the attempt's first picture is already past the
  // target.
  enum { kNone, kAccepted, kError, kLate };
  // Takes frames out of the codec.
  auto receive = [&]() -> int {
    for (;;) {
      const int r = avcodec_receive_frame(h.video, h.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return kNone;
      if (r < 0) {
        if (r == AVERROR(ENOMEM)) {
          fail_kind = 2;
          fail_code = -12;
          fail_frame = frame;
          return kError;
        }
        // Another decoding error costs only its own picture; the seek goes on with the next
        // packet.
        return kNone;
      }
      const int n = NumberDecodedFrame(*this, h, h.frame);
      ++frames_decoded;
      // Only the first picture shows whether the landing was early enough. A late one stays in
      // h.frame, numbered, in case no earlier start is possible.
      if (first_of_attempt) {
        first_of_attempt = false;
        if (n > frame) {
          ready_frame = n;
          return kLate;
        }
      }
      if (first_only) {
        frame_ready = true;
        ready_frame = n;
        return kAccepted;
      }
      ++i;
      D = n;
      // Numbers may have gaps: with pictures 10 and 12, a seek to 11 ends on 12. ReadFrameBytes
      // compares the number for that reason.
      if (n >= frame) {
        frame_ready = true;
        ready_frame = n;
        return kAccepted;
      }
      // Keeps just the latest picture before the target, for the safety limit and for a file that
      // ends early.
      av_frame_unref(h.fallback);
      av_frame_move_ref(h.fallback, h.frame);
    }
  };

  // The first picture there is comes after the target: the frames before it
  // cannot be decoded. It is left for the next read, and the seek says so.
  auto accept_late = [&]() -> SeekOutcome {
    frame_ready = true;
    return {SeekOutcome::kInexact};
  };

  for (;;) {
    // Asked before each packet. Stopping on request is not a failure, so nothing is left for a
    // later read to repeat.
    if (stop && stop()) {
      fail_kind = 0;
      fail_code = 0;
      fail_frame = -1;
      return {};
    }
    if (D >= 0 && i > kSeekFrameLimit - 1) {
      Say("[FFmpegDecoder] SeekToFrame: safety limit reached (300 frames). Returning fallback frame: " +
          std::to_string(D));
      accept_fallback();
      return {SeekOutcome::kInexact};
    }
    const int r = av_read_frame(h.fmt, h.packet);
    if (r == AVERROR_EOF) {
      // The null packet makes the codec give out the pictures it still holds, and the target may
      // be among them.
      avcodec_send_packet(h.video, nullptr);
      h.sent_eof = true;
      const int got = receive();
      if (got == kAccepted) return {SeekOutcome::kExact};
      if (got == kError) return {};
      // Nothing usable came before the end, so the landing was too near it. The retry's flush
      // takes the codec out of draining again.
      if (got == kLate || D < 0) {
        const Earlier e = start_earlier();
        if (e == Earlier::kRetry) continue;
        if (e == Earlier::kReopenFailed) return {};
      }
      if (got == kLate) return accept_late();
      // Set even when a fallback picture is returned, so the owner can see that the file ended
      // before the target.
      fail_kind = 1;
      if (D < 0) return {};
      Say("[FFmpegDecoder] SeekToFrame: EOF reached during seek. Returning fallback frame: " + std::to_string(D));
      accept_fallback();
      return {SeekOutcome::kInexact};
    }
    if (r < 0) {
      fail_kind = 2;
      fail_code = r;
      fail_frame = frame;
      return {};
    }
    if (h.packet->stream_index == audio_stream && audio_sink && h.audio && h.swr) {
      // The sound read on the way to the target is the sound from the
      // target on: kept, or the ring would be silent until the demuxer
      // reaches sound read after the picture.
      ffdetail::DecodeAudioPacket(*this, h, audio_scratch_, audio_position, hold_audio, h.packet, {});
      av_packet_unref(h.packet);
      continue;
    }
    if (h.packet->stream_index != video_stream) {
      av_packet_unref(h.packet);
      continue;
    }
    if (wait_key) {
      if (!(h.packet->flags & AV_PKT_FLAG_KEY)) {
        av_packet_unref(h.packet);
        continue;
      }
      wait_key = false;
    }
    // Kept before the unref as the last resort for numbering a picture without its own timestamp.
    h.last_packet_dts = h.packet->dts;
    const int sr = avcodec_send_packet(h.video, h.packet);
    av_packet_unref(h.packet);
    if (sr == AVERROR(ENOMEM)) {
      fail_kind = 2;
      fail_code = -12;
      fail_frame = frame;
      return {};
    }
    const int got = receive();
    if (got == kAccepted) return {SeekOutcome::kExact};
    if (got == kError) return {};
    if (got == kLate) {
      const Earlier e = start_earlier();
      if (e == Earlier::kRetry) continue;
      if (e == Earlier::kReopenFailed) return {};
      return accept_late();
    }
  }
}

// ---------------------------------------------------------------- reading

bool FFmpegDecoder::ReadNextFrame(std::vector<uint8_t>& out, int& width, int& height, int& number) {
  const bool ok = ReadImpl(out, width, height, number, true);
  if (ok) {
    after_last_read = number + 1;
    ++OutOfMemory::ThreadProgress;
  } else {
    after_last_read = -1;
  }
  return ok;
}

bool FFmpegDecoder::ReadNextPicture(std::vector<uint8_t>& out, int& width, int& height, int& number) {
  return ReadImpl(out, width, height, number, false);
}

// Sources are tried in order: the held picture, a seek back to a frame that failed, the frame a
// seek left ready, then decoding. On failure fail_kind is 1 at the end of the film, 2 for read or
// memory errors, and 3 when a picture could not be converted or the card step refused. A frame
// numbered below skip_below returns true without touching the output.
bool FFmpegDecoder::ReadImpl(std::vector<uint8_t>& out, int& width, int& height, int& number, bool) {
  Handles& h = *h_;
  fail_kind = 0;
  fail_code = 0;
  read_ahead_handed = false;
  if (!IsOpen()) {
    fail_kind = 2;
    return false;
  }
  if (held_picture >= 0) {
    // Sound read with a picture read ahead goes out first, as it would have.
    ffdetail::DeliverHeldAudio(h, audio_sink);
    try {
      // When this throws, held_picture is still set and a later read offers the same picture
      // again.
      HandOverPicture(out, width, height);
    } catch (const std::bad_alloc&) {
      fail_kind = 2;
      fail_code = -12;
      return false;
    }
    number = held_picture;
    held_picture = -1;
    read_ahead_handed = held_read_ahead_;
    held_read_ahead_ = false;
    return true;
  }
  if ((planes.gpu.on_card || planes.gpu.wanted) && !gpu_decode::BeforeRead(*this)) {
    fail_kind = 3;
    return false;
  }
  // An earlier read or seek broke off at this frame. The seek clears the mark, and sets it again
  // if it meets another read or memory error.
  if (fail_frame >= 0) {
    if (!SeekToFrame(fail_frame, {}, false)) return false;
  }
  ffdetail::DeliverHeldAudio(h, audio_sink);
  if (frame_ready) {
    frame_ready = false;
    number = ready_frame;
    // ReadFrameAt is skipping: the picture counts as read, but the cost of converting it is saved.
    if (number < skip_below) {
      av_frame_unref(h.frame);
      return true;
    }
    if (!ProcessDecodedFrame(out, width, height)) return RefusedOrFailed(number);
    return true;
  }
  for (;;) {
    int r;
    // The side step has already done this receive, and its answer is used exactly once. A picture
    // is moved over from `early`.
    if (h.early_result != 1) {
      r = h.early_result;
      h.early_result = 1;
      if (r >= 0) av_frame_move_ref(h.frame, h.early);
    } else {
      r = avcodec_receive_frame(h.video, h.frame);
    }
    if (r >= 0) {
      ++frames_decoded;
      number = NumberDecodedFrame(*this, h, h.frame);
      if (number < skip_below) {
        av_frame_unref(h.frame);
        return true;
      }
      // Only pictures received in this loop may let conversion feed the codec meanwhile. The
      // destructor clears the flag on each exit, exceptions included.
      struct Feeding {
        bool& on;
        ~Feeding() { on = false; }
      } feeding{feed_codec_};
      feed_codec_ = true;
      if (!ProcessDecodedFrame(out, width, height)) return RefusedOrFailed(number);
      return true;
    }
    if (r == AVERROR_EOF) {
      fail_kind = 1;
      return false;
    }
    if (r == AVERROR(ENOMEM)) {
      fail_kind = 2;
      fail_code = -12;
      fail_frame = next_frame;
      return false;
    }
    // While draining, an error other than a plain request for input is taken as the end.
    if (h.sent_eof && r != AVERROR(EAGAIN)) {
      fail_kind = 1;
      return false;
    }
    // Comes after the receive, so pictures the codec had finished before it ran short of memory
    // are handed out first.
    if (h.early_out_of_memory) {
      h.early_out_of_memory = false;
      fail_kind = 2;
      fail_code = -12;
      fail_frame = next_frame;
      return false;
    }
    // An error met early stands for this read, once; the packet after it is not fetched before the
    // error has been reported.
    int rr = h.early_read_error;
    h.early_read_error = 0;
    if (rr == 0) rr = av_read_frame(h.fmt, h.packet);
    if (rr == AVERROR_EOF) {
      // The codec was already told: nothing more will come.
      if (h.sent_eof) {
        fail_kind = 1;
        return false;
      }
      avcodec_send_packet(h.video, nullptr);
      h.sent_eof = true;
      // Back to receiving, since the drained codec may still hold several pictures.
      continue;
    }
    if (rr < 0) {
      fail_code = rr;
      fail_kind = 2;
      // Makes the next read seek to the picture that is missing, rather than carry on behind a
      // gap.
      fail_frame = next_frame;
      return false;
    }
    if (h.packet->stream_index == video_stream) {
      h.last_packet_dts = h.packet->dts;
      const int sr = avcodec_send_packet(h.video, h.packet);
      av_packet_unref(h.packet);
      if (sr == AVERROR(ENOMEM)) {
        fail_kind = 2;
        fail_code = -12;
        fail_frame = next_frame;
        return false;
      }
    } else if (h.packet->stream_index == audio_stream && h.audio && h.swr) {
      ffdetail::DecodeAudioPacket(*this, h, audio_scratch_, audio_position, audio_sink, h.packet, {});
      av_packet_unref(h.packet);
    } else {
      av_packet_unref(h.packet);
    }
  }
}

// Returns the asked frame, or the first one after it, by the cheaper way: reading on when the
// decoder stands close enough before it, otherwise seeking. keep_going is asked between pictures
// and can end the call with false.
bool FFmpegDecoder::ReadFrameAt(int frame, std::vector<uint8_t>& out, int& width, int& height, int& number,
                                const std::function<bool()>& keep_going) {
  // The last known keyframe at or before the target, or -1 when the index does not tell.
  int k = -1;
  if (!intra_only) {
    BuildKeyframeList();
    if (frame <= last_index_frame) {
      for (int32_t kf : keyframes) {
        if (kf <= frame) k = kf; else break;
      }
    }
  }
  // The number the next read is expected to start from, or -1 when the position is unknown, which
  // forces a seek.
  const int p = fail_frame >= 0 ? fail_frame : (frame_ready ? ready_frame : after_last_read);
  bool forward = false;
  // From 100 to 140, a keyframe at 120 makes a seek the shorter way, while one at 96 means a seek
  // would decode more than reading on. Without a known keyframe, up to 48 frames are read through.
  if (p >= 0 && frame >= p) {
    if (intra_only) forward = frame == p;
    else if (k == -1) forward = frame - p < 49;
    else forward = p >= k;
  }
  if (forward) {
    // Frames below the target are decoded but not converted. The mark has to be cleared on each
    // return, or later reads would come back without pictures.
    skip_below = frame;
    for (;;) {
      if (!ReadNextFrame(out, width, height, number)) {
        skip_below = -1;
        return false;
      }
      if (number >= frame) {
        skip_below = -1;
        return true;
      }
      if (keep_going && !keep_going()) {
        skip_below = -1;
        return false;
      }
    }
  }
  std::function<bool()> stop;
  // A seek asks whether to stop, so the answer is turned round. The reference is good only during
  // this call.
  if (keep_going) stop = [&keep_going]() { return !keep_going(); };
  if (!SeekToFrame(frame, stop, false)) return false;
  // The seek left its picture ready, so this normally only converts it.
  if (ReadNextPicture(out, width, height, number)) {
    after_last_read = number + 1;
    ++OutOfMemory::ThreadProgress;
    return true;
  }
  after_last_read = -1;
  return false;
}

// ---------------------------------------------------------------- converting

bool FFmpegDecoder::FitConversionBuffer(size_t size) {
  OutOfMemory::RefuseIfInjected();
  // Memory up to one and a half times the size is reused; beyond that a new buffer is made, so a
  // change to small pictures does not keep a large one.
  if (picture_.capacity() >= size && picture_.capacity() - size <= size / 2) {
    picture_.resize(size, 0);
  } else {
    std::vector<uint8_t>(size, 0).swap(picture_);
  }
  return true;
}

// Gives picture_ to the caller, if possible by swapping buffers instead of copying. What can throw
// comes before the picture leaves picture_ or copies it, so ReadImpl and ProcessDecodedFrame can
// keep the picture for another try.
void FFmpegDecoder::HandOverPicture(std::vector<uint8_t>& out, int& width, int& height) {
  width = out_width;
  height = out_height;
  ++OutOfMemory::ThreadProgress;
  // Counts the spare bytes at the end as well, so `out` is longer than its pixels need.
  const size_t size = picture_.size();
  const size_t cap = out.capacity();
  // The caller's buffer is about the right size: the two change places, and its memory serves the
  // next picture.
  if (cap >= size && cap <= size + size / 2) {
    out.resize(size);
    out.swap(picture_);
  } else if (cap == 0 && picture_.capacity() <= size + size / 2) {
    // A fresh buffer for the next picture: an allocation like any other
    // (refused before anything is handed over, so the picture stays).
    OutOfMemory::RefuseIfInjected();
    out.swap(picture_);
    // The decoder keeps a buffer of the right size for its next picture.
    picture_.resize(size);
  } else {
    if (cap < size || cap > size + size / 2) {
      OutOfMemory::RefuseIfInjected();
      // The unsuitable buffer is freed before the new one is reserved, so both do not take up
      // memory together.
      std::vector<uint8_t>().swap(out);
      out.reserve(size);
    }
    out.assign(picture_.begin(), picture_.end());
  }
  if (picture_.size() != size) picture_.resize(size);
  // The buffer behind picture_ may have changed, and the old pointers would then write into the
  // caller's picture.
  av_image_fill_arrays(h_->pic->data, h_->pic->linesize, picture_.data(), h_->dst_format, out_width, out_height, 1);
}

namespace {

// Builds a scaler and notes which kind it is. Threads can be asked for only through options, and
// such a scaler is run with sws_scale_frame. When any option or the start fails, the plain
// single-thread scaler is tried; null means neither worked.
SwsContext* MakeConversion(FFmpegDecoder& d, int sw, int sh, AVPixelFormat sf, AVPixelFormat df, int flags, int dw,
                           int dh) {
  d.scaler_from_options = false;
  d.scaler_flags = flags;
  if (d.scaler_threads > 1) {
    SwsContext* c = sws_alloc_context();
    bool ok = c != nullptr;
    ok = ok && av_opt_set_int(c, "srcw", sw, 0) >= 0;
    ok = ok && av_opt_set_int(c, "srch", sh, 0) >= 0;
    ok = ok && av_opt_set_int(c, "src_format", sf, 0) >= 0;
    ok = ok && av_opt_set_int(c, "dstw", dw, 0) >= 0;
    ok = ok && av_opt_set_int(c, "dsth", dh, 0) >= 0;
    ok = ok && av_opt_set_int(c, "dst_format", df, 0) >= 0;
    ok = ok && av_opt_set_int(c, "sws_flags", flags, 0) >= 0;
    ok = ok && av_opt_set_int(c, "threads", d.scaler_threads, 0) >= 0;
    ok = ok && sws_init_context(c, nullptr, nullptr) >= 0;
    if (ok) {
      d.scaler_from_options = true;
      return c;
    }
    sws_freeContext(c);
  }
  return sws_getContext(sw, sh, sf, dw, dh, df, flags, nullptr, nullptr, nullptr);
}

// The stream's matrix and range on a scaler whose source is YUV.
void ApplyColour(SwsContext* c, bool yuv_source, const YuvColourChoice& cc) {
  if (!c || !yuv_source) return;
  int* inv = nullptr;
  int* table = nullptr;
  int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
  // The present settings are read first, so that only the source matrix and range change and the
  // output range, brightness, contrast and saturation go back as they were.
  if (sws_getColorspaceDetails(c, &inv, &src_range, &table, &dst_range, &brightness, &contrast, &saturation) < 0) {
    return;
  }
  sws_setColorspaceDetails(c, sws_getCoefficients(cc.sws_matrix), cc.full_range ? 1 : 0, table, dst_range,
                           brightness, contrast, saturation);
}

// Lends `buf` to `f` (no copy, no free) so the frame-level scaler call can
// write into it.
bool LendBuffer(AVFrame* f, uint8_t* buf, size_t size, AVPixelFormat fmt, int w, int hgt) {
  // Drops what the frame referred to before. The caller must unref the frame again after scaling,
  // while the lent buffer still exists.
  av_frame_unref(f);
  f->buf[0] = av_buffer_create(buf, static_cast<int>(size), NoopFree, nullptr, 0);
  if (!f->buf[0]) return false;
  f->format = fmt;
  f->width = w;
  f->height = hgt;
  av_image_fill_arrays(f->data, f->linesize, buf, fmt, w, hgt, 1);
  return true;
}

}  // namespace

namespace {

// The RGB picture `in` (w x h, `px` bytes a pixel, rows packed) turned
// clockwise by `rotation` into `out`.
void TurnPacked(const uint8_t* in, int w, int h, int px, int rotation, uint8_t* out) {
  const int ow = rotation == 180 ? w : h;
  // Rows are packed, so each stride is the width times the pixel size, with the output's width
  // taken after turning.
  TurnPlaneOf(px, in, w * px, w, h, out, ow * px, rotation);
}

}  // namespace

// The processor-side writer of the planes route: the decoded frame's planes,
// copied as they are into a "GYU1" payload in `picture_`. Sets the refusal
// code; false leaves the frame to the RGB conversion.
bool FFmpegDecoder::WritePlanesPayload(const AVFrame* frame) {
  Handles& h = *h_;
  const int fmt = frame->format;
  const gpu_yuv::PlanesFacts facts = gpu_yuv::FactsOf(fmt, static_cast<uint32_t>(frame->width),
                                                      static_cast<uint32_t>(frame->height),
                                                      static_cast<uint32_t>(out_width), static_cast<uint32_t>(out_height));
  const bool quarter = display_rotation == 90 || display_rotation == 270;
  const uint32_t up_w = quarter ? facts.height : facts.width;
  const uint32_t up_h = quarter ? facts.width : facts.height;
  // Accepts little-endian YUV of 8 to 16 bits in three planes, or in two with U first, with chroma
  // at most halved each way. Chroma halved only in height is refused.
  const bool layout_ok = facts.usable && !facts.big_endian &&
                         (facts.plane_count == 3 || (facts.plane_count == 2 && facts.u_first)) &&
                         facts.depth >= 8 && facts.depth <= 16 && facts.shift_x <= 1 && facts.shift_y <= 1 &&
                         !(facts.shift_y == 1 && facts.shift_x == 0);
  const int sample = facts.depth <= 8 ? 1 : 2;
  // Refusal codes: 2 alpha, 3 a size other than the output's, 4 an unsuitable layout, 5 odd sides
  // with halved chroma, 6 a side outside 1 to 16384, 7 more than 4 bytes a pixel. For the last,
  // 10-bit 4:2:0 takes (0.5 + 1) * 2 = 3 and passes, while 10-bit 4:4:4 takes (2 + 1) * 2 = 6 and
  // is refused.
  uint8_t code = 0;
  if (facts.has_alpha) code = 2;
  else if (!layout_ok) code = 4;
  else if (up_w != static_cast<uint32_t>(out_width) || up_h != static_cast<uint32_t>(out_height)) code = 3;
  else if (up_w < 1 || up_w > 16384 || up_h < 1 || up_h > 16384) code = 6;
  else if ((facts.shift_x == 1 && (up_w % 2)) || (facts.shift_y == 1 && (up_h % 2))) code = 5;
  else if ((2.0 / double(1u << (facts.shift_x + facts.shift_y)) + 1.0) * sample > 4.0) code = 7;
  else {
    gpu_yuv::PlanesFacts upright = facts;
    upright.width = upright.expected_width = up_w;
    upright.height = upright.expected_height = up_h;
    if (gpu_yuv::ChoosePlanes(upright) != 0) code = 4;
  }
  planes.refusal = code;
  if (code != 0) return false;

  // A turned stream hands its planes out upright, as its RGB pictures are.
  const AVFrame* src = frame;
  if (display_rotation != 0) {
    if (!TurnPlanes(frame, h.upright, display_rotation)) {
      planes.refusal = 4;
      return false;
    }
    src = h.upright;
  }
  // Zero means none yet. It is made once, and each later payload of this decoder carries the same
  // one.
  if (planes.nonce == 0) planes.nonce = gpu_yuv::NewNonce();
  gpu_yuv::YuvPlanesHeader hd;
  hd.nonce = planes.nonce;
  hd.width = up_w;
  hd.height = up_h;
  hd.pixel_format = fmt;
  hd.plane_count = static_cast<uint8_t>(facts.plane_count);
  hd.shift_x = static_cast<uint8_t>(facts.shift_x);
  hd.shift_y = static_cast<uint8_t>(facts.shift_y);
  hd.depth = static_cast<uint8_t>(facts.depth);
  hd.sample_bytes = static_cast<uint8_t>(sample);
  hd.sample_shift = static_cast<uint8_t>(gpu_yuv::FormatSampleShift(fmt));
  // The same matrix and range the RGB conversion of this frame would use, so
  // both routes show the same colours.
  const YuvColourChoice cc = ChooseYuvColour(frame->colorspace, frame->color_range, fmt, frame->width, frame->height);
  hd.matrix = cc.sws_matrix == SWS_CS_ITU709 ? 1 : (cc.sws_matrix == SWS_CS_BT2020 ? 2 : 0);
  hd.full_range = cc.full_range ? 1 : 0;
  uint64_t total = 0;
  if (!gpu_yuv::FillLayout(hd, total) || !gpu_yuv::LayoutIsValid(hd)) {
    planes.refusal = 4;
    return false;
  }
  const uint32_t cw = (up_w + (1u << hd.shift_x) - 1) >> hd.shift_x;
  const uint32_t ch = (up_h + (1u << hd.shift_y) - 1) >> hd.shift_y;
  const int count = hd.plane_count;
  for (int p = 0; p < count; ++p) {
    // Each plane is checked before anything is written. A stride shorter than a row, or a negative
    // one, is refused, since the copies below step forward through full rows.
    if (!src->data[p] || src->linesize[p] < static_cast<int>(hd.plane_stride[p])) {
      planes.refusal = 4;
      return false;
    }
  }
  if (picture_.size() != total) {
    OutOfMemory::RefuseIfInjected();
    picture_.resize(static_cast<size_t>(total));
  }
  std::memcpy(picture_.data(), &hd, sizeof hd);
  for (int p = 0; p < count; ++p) {
    const uint32_t rows = p == 0 ? up_h : ch;
    const uint32_t row = hd.plane_stride[p];
    uint8_t* to = picture_.data() + hd.plane_offset[p];
    const uint8_t* from = src->data[p];
    // With equal strides the plane is copied in one go. Otherwise it goes row by row, which leaves
    // out the padding the decoder adds at the end of its rows.
    if (src->linesize[p] == static_cast<int>(row)) {
      std::memcpy(to, from, static_cast<size_t>(row) * rows);
    } else {
      for (uint32_t y = 0; y < rows; ++y) std::memcpy(to + size_t(y) * row, from + size_t(y) * src->linesize[p], row);
    }
  }
  (void)cw;
  // A reused buffer still holds old bytes here, so the spare end is cleared for each payload.
  std::memset(picture_.data() + (total - gpu_yuv::kSpareBytes), 0, gpu_yuv::kSpareBytes);
  return true;
}

// Turns h.frame into a finished picture and hands it over; each return leaves h.frame empty. It
// downloads card surfaces, tries the planes payload when that is armed, and otherwise scales to
// RGB. False with handover_refused_ set means the picture is complete and still in picture_; other
// failures lose it. RefusedOrFailed tells the two apart for the caller.
bool FFmpegDecoder::ProcessDecodedFrame(std::vector<uint8_t>& out, int& width, int& height) {
  Handles& h = *h_;
  ++frames_converted;
  AVFrame* src = h.frame;

  if (h.hw_pixel_format != AV_PIX_FMT_NONE && src->format == h.hw_pixel_format) {
    const bool on_card = planes.gpu.on_card;
    if (on_card) {
      planes.gpu.card_frames_seen = true;
      planes.gpu.last_was_planes = false;
      // A picture of another size than the one opened for: it is still shown
      // (the scaler takes its size), and the next read moves the film to the
      // processor.
      if (src->width != out_width || src->height != out_height) planes.gpu.size_mismatch = true;
    }
    int err = 0;
    // The picture replaces the surface in the same frame, so the code below sees an ordinary
    // processor format.
    if (!gpu_decode::DownloadInPlace(src, &err)) {
      if (err == AVERROR(ENOMEM)) {
        fail_code = -12;
        av_frame_unref(h.frame);
        return false;
      }
      Say("[FFmpegDecoder] Warning: Error transferring HW frame to system RAM: " + std::to_string(err) +
          ". Dropping this frame.");
      // On the route's card the next read reopens the film on the processor.
      if (on_card) planes.gpu.failed_on_card = true;
      av_frame_unref(h.frame);
      return false;
    }
    if (on_card) {
      // The card's surfaces carry no "J" format: the stream's declared range
      // must survive the copy, or a full-range film shows washed out.
      if (planes.gpu.full_range) src->color_range = AVCOL_RANGE_JPEG;
      gpu_decode::Engine::The().RecordGpuPicture();
      ++planes.gpu.card_pictures;
    }
  } else if (planes.gpu.on_card) {
    // The card handed this picture back in processor memory (the library
    // fell back): such films stay off the card for a while.
    if (!planes.gpu.gave_up) {
      planes.gpu.gave_up = true;
      gpu_decode::RecordGiveUp(planes.gpu.facts, planes.gpu.facts_valid);
    }
    planes.gpu.card_frames_seen = false;
  }

  const int fmt = src->format;
  // Taken from the real picture, whose format can differ from what the container declared at
  // opening.
  has_alpha = FormatHasAlpha(fmt);
  deep_color = FormatIsDeep(fmt);
  planes.pixel_format = fmt;
  planes.wrote_planes = false;

  // False from the payload writer is no error: the same frame goes on to the RGB conversion below.
  if (planes.armed) {
    bool written = false;
    try {
      written = WritePlanesPayload(src);
    } catch (const std::bad_alloc&) {
      fail_code = -12;
      av_frame_unref(h.frame);
      throw;
    }
    if (written) {
      av_frame_unref(h.frame);
      planes.wrote_planes = true;
      try {
        HandOverPicture(out, width, height);
      } catch (const std::bad_alloc&) {
        // The payload is complete in picture_, so only the hand-over has to be repeated.
        handover_refused_ = true;
        return false;
      }
      return true;
    }
  }

  const AVPixelFormat dst = has_alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  const int isize = av_image_get_buffer_size(dst, out_width, out_height, 1);
  if (isize < 0) {
    av_frame_unref(h.frame);
    return false;
  }
  const size_t want = static_cast<size_t>(isize) + 256;
  // picture_ may hold another size after a planes payload or a swap, so it is checked for each
  // picture.
  if (picture_.size() != want || dst != h.dst_format) {
    try {
      FitConversionBuffer(want);
    } catch (const std::bad_alloc&) {
      fail_code = -12;
      av_frame_unref(h.frame);
      throw;
    }
    h.dst_format = dst;
  }
  av_image_fill_arrays(h.pic->data, h.pic->linesize, picture_.data(), dst, out_width, out_height, 1);

  const bool yuv = FormatIsYuv(fmt);
  // The matrix follows the stored picture's size, whichever way it is shown.
  const YuvColourChoice cc = ChooseYuvColour(src->colorspace, src->color_range, fmt, src->width, src->height);

  // A rotated stream is turned upright before the conversion, in its own
  // pixel format, as ffmpeg's players do; a format that cannot be turned
  // plane by plane is converted as stored and its RGB picture turned after.
  bool turn_rgb = false;
  if (display_rotation != 0) {
    if (TurnPlanes(src, h.upright, display_rotation)) src = h.upright;
    else turn_rgb = true;
  }
  const bool quarter = display_rotation == 90 || display_rotation == 270;
  // When the RGB is turned afterwards, the scaler works in the stored orientation: for a 1080x1920
  // output it writes 1920x1080 into `stored`.
  const int dst_w = turn_rgb && quarter ? out_height : out_width;
  const int dst_h = turn_rgb && quarter ? out_width : out_height;
  uint8_t* dst_base = picture_.data();
  if (turn_rgb) {
    try {
      if (h.stored.size() != static_cast<size_t>(isize)) h.stored.assign(static_cast<size_t>(isize), 0);
    } catch (const std::bad_alloc&) {
      fail_code = -12;
      av_frame_unref(h.frame);
      throw;
    }
    dst_base = h.stored.data();
  }
  uint8_t* dd[4];
  int dl[4];
  av_image_fill_arrays(dd, dl, dst_base, dst, dst_w, dst_h, 1);

  // Scalers are kept while format, source size, output format and, for YUV, the colours stay the
  // same. The output size is not part of the key, so whoever changes it has to call ResetScalers,
  // as SetOutputScale does.
  const bool same_key = conversion_key[0] == fmt && conversion_key[1] == src->width &&
                        conversion_key[2] == src->height && conversion_key[3] == dst && h.sws &&
                        (!yuv || (conversion_matrix == cc.sws_matrix && conversion_full_range == cc.full_range));
  bool use_stage = false;
  if (!same_key) {
    sws_freeContext(h.sws);
    h.sws = nullptr;
    sws_freeContext(h.sws_rgb);
    h.sws_rgb = nullptr;
    // Equal sizes count as enlarging and use bilinear; if either side shrinks, area averaging is
    // used.
    const bool enlarge = dst_w >= src->width && dst_h >= src->height;
    // Full chroma interpolation for YUV sources: without it the scaler's RGB
    // of flat colours misses by up to 3 codes (limited white comes out 253).
    const int flags = (enlarge ? SWS_BILINEAR : SWS_AREA) | SWS_ACCURATE_RND | (yuv ? SWS_FULL_CHR_H_INT : 0);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt));
    // The way through RGBA is only for 8-bit planar 4:4:4 from codecs that decode each picture
    // alone, and only when the owner allows it.
    const bool stage_ok = allow_rgba_stage && intra_only && dst == AV_PIX_FMT_RGB24 && d && yuv &&
                          (d->flags & AV_PIX_FMT_FLAG_PLANAR) && d->nb_components >= 3 &&
                          d->log2_chroma_w == 0 && d->log2_chroma_h == 0 && d->comp[0].depth == 8;
    const AVPixelFormat sf = ScalerSourceFormat(fmt);
    if (stage_ok) {
      h.sws = MakeConversion(*this, src->width, src->height, sf, AV_PIX_FMT_RGBA, flags, dst_w, dst_h);
      if (!h.sws) {
        conversion_key[0] = fmt;
        conversion_key[1] = src->width;
        conversion_key[2] = src->height;
        conversion_key[3] = AV_PIX_FMT_RGB24;
        av_frame_unref(h.frame);
        return false;
      }
      h.sws_rgb = sws_getContext(dst_w, dst_h, AV_PIX_FMT_RGBA, dst_w, dst_h, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                 nullptr, nullptr);
      if (!h.sws_rgb) {
        // Without the second scaler the first is rebuilt to write the final format directly.
        sws_freeContext(h.sws);
        h.sws = MakeConversion(*this, src->width, src->height, sf, dst, flags, dst_w, dst_h);
      }
    } else {
      h.sws = MakeConversion(*this, src->width, src->height, sf, dst, flags, dst_w, dst_h);
    }
    ApplyColour(h.sws, yuv, cc);
    conversion_key[0] = fmt;
    conversion_key[1] = src->width;
    conversion_key[2] = src->height;
    conversion_key[3] = dst;
    conversion_matrix = cc.sws_matrix;
    conversion_full_range = cc.full_range;
    if (!h.sws) {
      av_frame_unref(h.frame);
      return false;
    }
  }
  // The second scaler exists only when the staged way was set up, also for pictures that reuse the
  // scalers.
  use_stage = h.sws_rgb != nullptr;

  // Replaces a threaded scaler that failed with a single-thread one and converts that way for the
  // rest of the movie. The colours are applied again because the new scaler starts with defaults.
  auto remake_single = [&](AVPixelFormat to) -> bool {
    scaler_threads_failed = true;
    scaler_threads = 1;
    const int flags = scaler_flags;
    sws_freeContext(h.sws);
    h.sws = MakeConversion(*this, src->width, src->height, ScalerSourceFormat(fmt), to, flags, dst_w, dst_h);
    ApplyColour(h.sws, yuv, cc);
    if (!h.sws) {
      conversion_key[0] = -1;
      return false;
    }
    return true;
  };

  bool ok = true;
  if (use_stage) {
    const int ssize = av_image_get_buffer_size(AV_PIX_FMT_RGBA, dst_w, dst_h, 1);
    if (h.stage_buffer.size() != static_cast<size_t>(ssize)) h.stage_buffer.assign(static_cast<size_t>(ssize), 0);
    if (!h.stage) h.stage = av_frame_alloc();
    if (!h.stage) {
      fail_code = -12;
      av_frame_unref(h.frame);
      return false;
    }
    bool staged = false;
    if (scaler_from_options) {
      if (LendBuffer(h.stage, h.stage_buffer.data(), h.stage_buffer.size(), AV_PIX_FMT_RGBA, dst_w, dst_h)) {
        staged = sws_scale_frame(h.sws, h.stage, src) >= 0;
      }
      // Ends the loan of stage_buffer; the pixels stay in it for the second scaler.
      av_frame_unref(h.stage);
      if (!staged && !remake_single(AV_PIX_FMT_RGBA)) {
        av_frame_unref(h.frame);
        return false;
      }
    }
    uint8_t* sd[4];
    int sl[4];
    av_image_fill_arrays(sd, sl, h.stage_buffer.data(), AV_PIX_FMT_RGBA, dst_w, dst_h, 1);
    // Runs when no threaded scaling was tried or when it failed and the scaler was rebuilt.
    if (!staged) ok = sws_scale(h.sws, src->data, src->linesize, 0, src->height, sd, sl) > 0;
    if (ok) ok = sws_scale(h.sws_rgb, sd, sl, 0, dst_h, dd, dl) > 0;
  } else if (scaler_from_options) {
    int r = -1;
    if (LendBuffer(h.pic, dst_base, static_cast<size_t>(isize), dst, dst_w, dst_h)) {
      ConvertBesideTheCodec(
          [&] {
            r = sws_scale_frame(h.sws, h.pic, src);
            return r >= 0;
          },
          feed_codec_);
    }
    // The unref clears the pointers in `pic`, so they are laid over picture_ again.
    av_frame_unref(h.pic);
    av_image_fill_arrays(h.pic->data, h.pic->linesize, picture_.data(), dst, out_width, out_height, 1);
    if (r < 0) {
      Say("[FFmpegDecoder] threaded conversion failed (" + std::to_string(r) + "): one thread from now on");
      if (!remake_single(dst)) {
        av_frame_unref(h.frame);
        return false;
      }
      ok = sws_scale(h.sws, src->data, src->linesize, 0, src->height, dd, dl) > 0;
    }
  } else {
    ok = ConvertBesideTheCodec(
        [&] { return sws_scale(h.sws, src->data, src->linesize, 0, src->height, dd, dl) > 0; }, feed_codec_);
  }
  // Released only now, because the conversion read from it until here, perhaps on the other
  // thread.
  av_frame_unref(h.frame);
  if (!ok) return false;
  if (turn_rgb) TurnPacked(h.stored.data(), dst_w, dst_h, has_alpha ? 4 : 3, display_rotation, picture_.data());
  try {
    HandOverPicture(out, width, height);
  } catch (const std::bad_alloc&) {
    handover_refused_ = true;
    return false;
  }
  return true;
}

// Runs the conversion on a side thread while this one gives the codec its next packet, and returns
// the conversion's result. Whenever that is not possible, it simply converts here.
bool FFmpegDecoder::ConvertBesideTheCodec(const std::function<bool()>& convert, bool feed) {
  Handles& h = *h_;
  // Only pictures the codec's receive gave, off the card, with nothing met
  // early still waiting: then the next read would begin by receiving.
  if (!feed || !playback || h.hw_pixel_format != AV_PIX_FMT_NONE || h.early_result != 1 ||
      h.early_read_error != 0 || h.early_out_of_memory) {
    return convert();
  }
  if (!h.early) h.early = av_frame_alloc();
  if (!h.early) return convert();
  if (!h.converter) h.converter = std::make_unique<SideWorker>("vp-convert");
  bool ok = false;
  if (!h.converter->Start([&] { ok = convert(); })) return convert();
  try {
    FeedTheCodecAhead();
  } catch (...) {
    // The side thread uses `ok` and `convert`, which live in this call, so it must have finished
    // before the exception leaves.
    h.converter->Wait();
    throw;
  }
  h.converter->Wait();
  return ok;
}

// What the next read would do first: receive, and when the codec wants
// input, read on to the next video packet and send it (sound met on the way
// goes to the sink). Anything else it meets is left for that read.
void FFmpegDecoder::FeedTheCodecAhead() {
  Handles& h = *h_;
  const int r = avcodec_receive_frame(h.video, h.early);
  if (r != AVERROR(EAGAIN)) {
    // Kept whether it is a picture or an error; the next ReadImpl treats it as its own receive.
    h.early_result = r;
    return;
  }
  // A draining codec takes no more packets.
  if (h.sent_eof) return;
  for (;;) {
    const int rr = av_read_frame(h.fmt, h.packet);
    if (rr == AVERROR_EOF) {
      avcodec_send_packet(h.video, nullptr);
      h.sent_eof = true;
      return;
    }
    if (rr < 0) {
      h.early_read_error = rr;
      return;
    }
    if (h.packet->stream_index == video_stream) {
      h.last_packet_dts = h.packet->dts;
      const int sr = avcodec_send_packet(h.video, h.packet);
      av_packet_unref(h.packet);
      if (sr == AVERROR(ENOMEM)) h.early_out_of_memory = true;
      // One video packet is enough: returning now lets the caller wait for the conversion, and the
      // next read receives as usual.
      return;
    }
    if (h.packet->stream_index == audio_stream && h.audio && h.swr) {
      ffdetail::DecodeAudioPacket(*this, h, audio_scratch_, audio_position, audio_sink, h.packet, {});
    }
    av_packet_unref(h.packet);
  }
}

// Sets the failure for a picture that ProcessDecodedFrame did not deliver. A refused hand-over
// becomes a held picture with the out-of-memory code; the rest is fail_kind 3.
bool FFmpegDecoder::RefusedOrFailed(int number) {
  if (handover_refused_) {
    // The picture is converted and kept: a later read hands it over.
    handover_refused_ = false;
    held_picture = number;
    held_read_ahead_ = false;
    fail_kind = 2;
    fail_code = -12;
    return false;
  }
  fail_kind = 3;
  return false;
}

bool FFmpegDecoder::SetOutputScale(float scale) {
  Handles& h = *h_;
  // Written as a negation so that NaN is refused along with zero and negative scales.
  if (!h.video || !h.pic || !(scale > 0)) return false;
  int ow = 0, oh = 0;
  ComputeOutputSize(h.video->width, h.video->height, scale, ow, oh);
  if (display_rotation == 90 || display_rotation == 270) std::swap(ow, oh);
  const int size = av_image_get_buffer_size(h.dst_format, ow, oh, 1);
  // Nothing has been changed up to this point, so a refused size leaves the decoder as it was.
  if (size < 0) return false;
  out_width = ow;
  out_height = oh;
  open_scale = scale;
  // A held picture has the old size: the owner seeks before reading on.
  held_picture = -1;
  held_read_ahead_ = false;
  picture_.assign(static_cast<size_t>(size) + 256, 0);
  av_image_fill_arrays(h.pic->data, h.pic->linesize, picture_.data(), h.dst_format, out_width, out_height, 1);
  ComputeScaleEighths();
  // Needed because the scalers' key does not include the output size.
  ResetScalers();
  return true;
}

// ---------------------------------------------------------------- whole-track audio

bool FFmpegDecoder::ExtractAllAudio(std::vector<float>& samples, std::vector<float>& peaks, bool keep) {
  Handles& h = *h_;
  samples.clear();
  peaks.clear();
  // Memory is reserved ahead only for durations under four hours, two floats a sample plus a small
  // margin; for others the vector grows as the sound arrives.
  if (keep && h.fmt && h.fmt->duration > 0 && h.fmt->duration < static_cast<int64_t>(14400) * 1000000) {
    samples.reserve(static_cast<size_t>(static_cast<double>(h.fmt->duration) / 1000000.0 * kAudioRate * 2 + kAudioRate));
  }
  if (audio_stream < 0 || !h.audio || !h.swr) return false;
  if (!h.packet || !h.audio_frame) return false;

  av_seek_frame(h.fmt, -1, 0, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(h.audio);
  h.ForgetEarly();
  int64_t q = 0;
  float lmax = 0, rmax = 0;
  int count = 0;

  auto peaks_of = [&](const float* s, int n) {
    // A track of 1000 samples gives three full groups of 256, and the remaining 232 make a fourth
    // pair after the loop.
    for (int k = 0; k < n; ++k) {
      lmax = std::max(lmax, std::fabs(s[2 * k]));
      rmax = std::max(rmax, std::fabs(s[2 * k + 1]));
      if (++count == 256) {
        peaks.push_back(lmax);
        peaks.push_back(rmax);
        lmax = rmax = 0;
        count = 0;
      }
    }
  };
  // Handles one decoded sound frame, or the resampler's tail when it is given null. q is the
  // timeline sample where the next sound goes.
  auto track_step = [&](const AVFrame* f) {
    if (h.audio->sample_rate < 1) return;
    const int n = ResampleInto(h, audio_scratch_, f);
    if (n <= 0) return;
    if (f) {
      int64_t ts = AV_NOPTS_VALUE;
      const int64_t t = AudioTimelinePos(*this, h, f, &ts);
      // Timestamps are followed only when they are off by more than 1000 samples; smaller
      // differences count as rounding and the sound stays joined.
      if (ts != AV_NOPTS_VALUE && t >= 0 && std::llabs(q - t) >= 1001) q = t;
      if (keep) {
        const size_t need = static_cast<size_t>((q + n) * 2);
        // A jump forward leaves zeros, silence, in the gap. A jump back writes over samples
        // already there, without shortening the track.
        if (samples.size() < need) samples.resize(need, 0.0f);
        std::memcpy(samples.data() + 2 * q, audio_scratch_.data(), sizeof(float) * 2 * static_cast<size_t>(n));
      }
      q += n;
    } else if (keep) {
      samples.insert(samples.end(), audio_scratch_.begin(), audio_scratch_.begin() + 2 * n);
    }
    peaks_of(audio_scratch_.data(), n);
  };

  int errors = 0;
  for (;;) {
    const int r = av_read_frame(h.fmt, h.packet);
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      // Only errors in a row count, since a good packet resets the number. The short pause gives a
      // slow or busy file time before the track is given up.
      if (++errors >= 1000) {
        Say("[FFmpegDecoder] ExtractAllAudio: Too many consecutive errors, aborting.");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    errors = 0;
    if (h.packet->stream_index == audio_stream) {
      ffdetail::DecodeAudioPacket(*this, h, audio_scratch_, audio_position, audio_sink, h.packet,
                                  [&]() { track_step(h.audio_frame); });
    }
    av_packet_unref(h.packet);
  }
  // The codec is drained first and the resampler after it, because the codec's last frames still
  // pass through the resampler.
  ffdetail::DecodeAudioPacket(*this, h, audio_scratch_, audio_position, audio_sink, nullptr,
                              [&]() { track_step(h.audio_frame); });
  track_step(nullptr);
  if (count > 0) {
    peaks.push_back(lmax);
    peaks.push_back(rmax);
  }
  // Back to the start for the pictures as well. The video codec is flushed, since it may hold
  // pictures from before the sound was read.
  av_seek_frame(h.fmt, video_stream, 0, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(h.video);
  h.sent_eof = false;
  h.ForgetEarly();
  frame_ready = false;
  held_picture = -1;
  held_read_ahead_ = false;
  next_frame = 0;
  after_last_read = 0;
  // Reading starts again from the first sample.
  audio_position = 0;
  h.last_audio_pts = AV_NOPTS_VALUE;
  h.audio_floor = 0;
  h.held_audio.clear();
  return true;
}

void HoldDecoderLinesOnThisThread(std::vector<std::string>* lines) { t_held_lines = lines; }

// Goes through Say, so a thread that holds its lines gets them held again. `lines` must then not
// be that same vector, which would grow during the loop.
void PrintDecoderLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Say(line);
}

bool ReadFrameBytes(FFmpegDecoder& decoder, int frame, std::vector<uint8_t>& px, int& width, int& height,
                    int& channels) {
  int w = 0, h = 0, number = -1;
  // Demands exactly the asked frame: a neighbour that ReadFrameAt accepted is refused. The sizes
  // and channels are written only on success, though px may have changed.
  if (!decoder.ReadFrameAt(frame, px, w, h, number, {}) || number != frame || w < 1 || h < 1) return false;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  const int c = px.size() < count * 4 ? 3 : 4;
  if (px.size() < count * c) return false;
  width = w;
  height = h;
  channels = c;
  return true;
}

// Expands the bytes to four floats a pixel through a table indexed by the byte value. Pictures
// with three channels get an alpha of 1.
bool ReadFrameAsFloatRgba(FFmpegDecoder& decoder, int frame, std::vector<float>& rgba, int& width, int& height) {
  std::vector<uint8_t> px;
  int w = 0, h = 0, channels = 0;
  if (!ReadFrameBytes(decoder, frame, px, w, h, channels)) return false;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  rgba.resize(count * 4);
  const float* unit = UnitFloatOfByte();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &px[i * channels];
    float* o = &rgba[i * 4];
    o[0] = unit[p[0]];
    o[1] = unit[p[1]];
    o[2] = unit[p[2]];
    o[3] = channels == 4 ? unit[p[3]] : 1.0f;
  }
  width = w;
  height = h;
  return true;
}
