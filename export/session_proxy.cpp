/*
 * Re-encodes a movie as a small MP4 in one loop: each picture is decoded, scaled to YUV 4:2:0,
 * encoded and muxed before the next is read. MakeSessionProxy drives it, and Writer owns the
 * FFmpeg objects, which are set up when the first picture reveals its size. The output grows under
 * a ".part" name and takes its final name only after the encoder is drained, the trailer written
 * and the file closed. The shared progress record supplies the cancel request and receives the
 * frame counts.
 */
#include "export/session_proxy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "media/ffmpeg_decoder.h"

namespace fs = std::filesystem;

namespace {

// Web guests watch these in a browser tile: 720p is plenty and keeps the
// upload short.
constexpr int kMaxWidth = 1280, kMaxHeight = 720;

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Every pointer starts null and the FFmpeg free calls accept null, so the destructor works however
// far the setup got. Only `oc` needs a test, because its `pb` is read; that file is closed before
// the context holding it is freed.
struct Writer {
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* st = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  bool header_written = false;
  ~Writer() {
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }
  // Sends `f` (null drains) and writes every packet that comes out.
  int Send(const AVFrame* f) {
    // One frame in may give no packet or several. EAGAIN means the encoder wants more input and
    // EOF that it is drained, so both count as success.
    int r = avcodec_send_frame(enc, f);
    if (r < 0) return r;
    while ((r = avcodec_receive_packet(enc, pkt)) >= 0) {
      // The encoder stamps packets in its own time base, and the muxer may have chosen another for
      // the stream when the header was written; unscaled stamps would play at the wrong speed.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      r = av_interleaved_write_frame(oc, pkt);
      if (r < 0) return r;
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
  }
};

// H.264 where the library has it, else MPEG-4 part 2, which every FFmpeg
// build writes.
AVCodecContext* OpenEncoder(int w, int h, AVRational rate, bool global_header, std::string* name) {
  // Tried in order of preference: a codec that is present but does not open is freed and the next
  // one gets its turn. The caller owns the returned context.
  for (const char* candidate : {"libx264", "mpeg4"}) {
    const AVCodec* codec = avcodec_find_encoder_by_name(candidate);
    if (!codec) continue;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    if (!enc) return nullptr;
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick lasts one frame, so a plain frame counter serves as the timestamp: at 24 fps, frame
    // 48 falls at two seconds.
    enc->time_base = av_inv_q(rate);
    enc->framerate = rate;
    enc->gop_size = 48;
    // A background job beside playback: two threads are enough.
    enc->thread_count = 2;
    // MP4 stores the codec's setup data in the file header, not in the stream, and the encoder
    // must know this before it opens.
    if (global_header) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Preset and CRF are private options of libx264; the fallback gets a fixed bit rate instead.
    if (std::string(candidate) == "libx264") {
      av_opt_set(enc->priv_data, "preset", "veryfast", 0);
      av_opt_set(enc->priv_data, "crf", "23", 0);
    } else {
      enc->bit_rate = 4'000'000;
    }
    if (avcodec_open2(enc, codec, nullptr) >= 0) {
      *name = candidate;
      return enc;
    }
    avcodec_free_context(&enc);
  }
  return nullptr;
}

}  // namespace

namespace {

// Letters, digits, "-" and "." stay; anything else (a "/" above all: the
// session id comes from the relay) becomes "_".
std::string SafeNamePart(std::string text) {
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool keep = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' || u == '.';
    if (!keep) c = '_';
  }
  return text;
}

}  // namespace

// Session "a/b" with media "/m/sh 010.mov" gives "a_b_sh_010.mp4".
std::string SessionProxyFileName(const std::string& session_id, const std::string& media_path) {
  std::string stem = SafeNamePart(fs::path(media_path).stem().string());
  if (stem.empty()) stem = "clip";
  std::string session = SafeNamePart(session_id);
  // ".." alone would still name the folder above.
  if (session.find_first_not_of('.') == std::string::npos) session = std::string(session.size(), '_');
  return session + "_" + stem + ".mp4";
}

// Each failure after setup begins returns through `fail`, and leaving the scope then removes the
// partial file.
SessionProxyResult MakeSessionProxy(const std::string& media_path, const std::string& out_folder,
                                    const std::string& session_id, ExportProgress& progress) {
  SessionProxyResult res;
  const std::string file_name = fs::path(media_path).filename().string();
  auto fail = [&](const std::string& why) {
    res.ok = false;
    res.error = "no proxy for " + file_name + ": " + why;
    return res;
  };
  std::error_code ec;
  fs::create_directories(out_folder, ec);
  if (ec || !fs::is_directory(out_folder)) {
    return fail("cannot create " + out_folder + " (" + (ec ? ec.message() : std::string("not a folder")) + ")");
  }
  if (progress.CancelRequested()) return fail("cancelled");

  FFmpegDecoder dec;
  if (!dec.Open(media_path, 0, 1.0f, false)) return fail("the file does not open as a movie");
  // Only for showing progress; the loop ends on what the decoder reports, not on this count.
  progress.frames_total.store(dec.frame_count);

  const fs::path final_path = fs::path(out_folder) / SessionProxyFileName(session_id, media_path);
  const fs::path part_path = fs::path(final_path.string() + ".part");
  Writer w;
  bool done = false;
  // Runs before Writer's destructor, as `on_exit` is declared after `w`. Closing here also nulls
  // `pb`, so the destructor does not close it again.
  auto cleanup = [&] {
    if (done) return;
    if (w.oc && w.oc->pb) avio_closep(&w.oc->pb);
    fs::remove(part_path, ec);
  };
  struct OnExit {
    std::function<void()> f;
    ~OnExit() { f(); }
  } on_exit{cleanup};

  std::vector<uint8_t> rgb;
  int src_w = 0, src_h = 0, number = 0;
  int64_t index = 0;
  while (true) {
    if (progress.CancelRequested()) return fail("cancelled");
    if (!dec.ReadNextFrame(rgb, src_w, src_h, number)) {
      // Kind 1 counts as the normal end only once a picture has been written; before that, the
      // same result is an error.
      if (dec.fail_kind == 1 && index > 0) break;
      return fail(index == 0 ? "no picture could be decoded" : "a read failed at frame " + std::to_string(index));
    }
    if (!w.enc) {
      // The 1.0 keeps small media from being enlarged. Clearing the lowest bit makes both sides
      // even, as 4:2:0 needs: 2048x1080 scales by 0.625 to 1280x675 and is written as 1280x674.
      const double s = std::min({1.0, double(kMaxWidth) / src_w, double(kMaxHeight) / src_h});
      const int ow = std::max(2, int(std::lround(src_w * s)) & ~1);
      const int oh = std::max(2, int(std::lround(src_h * s)) & ~1);
      // The format is named outright because the ".part" ending says nothing about it.
      if (avformat_alloc_output_context2(&w.oc, nullptr, "mp4", part_path.string().c_str()) < 0 || !w.oc)
        return fail("the MP4 writer is missing");
      // A missing rate falls back to 24. The bound is large enough to hold fractions such as
      // 24000/1001 exactly.
      const AVRational rate = av_d2q(dec.fps > 0 ? dec.fps : 24.0, 1'001'000);
      std::string name;
      w.enc = OpenEncoder(ow, oh, rate, (w.oc->oformat->flags & AVFMT_GLOBALHEADER) != 0, &name);
      if (!w.enc) return fail("no video encoder could be opened");
      w.st = avformat_new_stream(w.oc, nullptr);
      w.frame = av_frame_alloc();
      w.pkt = av_packet_alloc();
      if (!w.st || !w.frame || !w.pkt) return fail("out of memory");
      // Has to follow the opening of the encoder, which fills in the setup data copied here.
      avcodec_parameters_from_context(w.st->codecpar, w.enc);
      w.st->time_base = w.enc->time_base;
      w.frame->format = AV_PIX_FMT_YUV420P;
      w.frame->width = ow;
      w.frame->height = oh;
      if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
      const AVPixelFormat src_fmt = dec.has_alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
      w.sws = sws_getContext(src_w, src_h, src_fmt, ow, oh, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                             nullptr);
      if (!w.sws) return fail("the picture cannot be scaled");
      int r = avio_open(&w.oc->pb, part_path.string().c_str(), AVIO_FLAG_WRITE);
      if (r < 0) return fail("cannot write " + part_path.string() + " (" + AvError(r) + ")");
      r = avformat_write_header(w.oc, nullptr);
      if (r < 0) return fail("cannot write " + part_path.string() + " (" + AvError(r) + ")");
      w.header_written = true;
      res.written_by = name;
    }
    // The encoder may still hold a reference to the last picture's buffer; scaling into it
    // directly would alter a frame waiting to be encoded.
    if (av_frame_make_writable(w.frame) < 0) return fail("out of memory");
    const uint8_t* src[1] = {rgb.data()};
    // The decoded rows are packed without padding: 1920 RGB pixels take 5760 bytes.
    const int stride[1] = {src_w * (dec.has_alpha ? 4 : 3)};
    sws_scale(w.sws, src, stride, 0, src_h, w.frame->data, w.frame->linesize);
    // Stamps come from this counter, not the decoder's `number`, so they start at 0 and have no
    // gaps.
    w.frame->pts = index++;
    const int r = w.Send(w.frame);
    if (r < 0) return fail("encoding failed (" + AvError(r) + ")");
    progress.frames_done.store(index);
  }
  // Frames the encoder held back come out here, and they must be in the file before the trailer is
  // written.
  int r = w.Send(nullptr);
  if (r < 0) return fail("encoding failed (" + AvError(r) + ")");
  r = av_write_trailer(w.oc);
  if (r < 0) return fail("cannot finish " + part_path.string() + " (" + AvError(r) + ")");
  // Closed by hand, not left to the destructor, so that an error in flushing the last bytes is
  // seen before the rename.
  r = avio_closep(&w.oc->pb);
  if (r < 0) return fail("cannot finish " + part_path.string() + " (" + AvError(r) + ")");
  fs::rename(part_path, final_path, ec);
  if (ec) return fail("cannot rename " + part_path.string() + " (" + ec.message() + ")");
  // Set only after the rename, so a failed rename still has its partial file removed.
  done = true;
  res.ok = true;
  res.proxy_path = final_path.string();
  return res;
}
