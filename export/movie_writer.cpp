/*
 * Encodes pictures and stereo sound into an MP4 or MOV through FFmpeg. Open chooses an encoder,
 * adds the streams, writes the header and prepares one reusable frame. The three picture calls end
 * in WriteFrom, which fills that frame, in parallel bands for RGB sources, and passes it to
 * Encode, where packets of both streams are muxed. QueueAudio collects samples that DrainAudio
 * cuts into encoder frames. Close flushes both encoders and writes the trailer before FreeAll
 * releases everything. Band threads share the frame and staging_ without a lock, so their rows
 * must not overlap.
 */
#include "export/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/core/thread_names.h"
#include "app/core/unit_bytes.h"
#include "export/movie_planes.h"

namespace exportdetail {

namespace {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Sets the listed options the encoder knows on its private options; the
// accepted ones go to `recorded` as name=value.
void SetPrivateOptions(AVCodecContext* ctx, const std::vector<EncoderOption>& options,
                       std::vector<std::string>& recorded) {
  // An encoder without private options has nothing to search.
  if (!ctx->priv_data) return;
  for (const EncoderOption& o : options) {
    // Looking the name up first lets one list serve encoders that know different options. Unknown
    // names and refused values are passed over, so `recorded` holds just what took effect.
    if (!av_opt_find(ctx->priv_data, o.name.c_str(), nullptr, 0, 0)) continue;
    if (av_opt_set(ctx->priv_data, o.name.c_str(), o.value.c_str(), 0) >= 0) recorded.push_back(o.name + "=" + o.value);
  }
}

}  // namespace

// open_ is set once the header is written. From then on the file needs flushing and a trailer,
// which Close does; before that there is only memory and perhaps a file handle to release.
MovieWriter::~MovieWriter() {
  if (open_) Close(nullptr);
  else FreeAll();
}

// Can run more than once, as after Close and again from the destructor: FFmpeg's double-pointer
// free calls null their pointer, and the rest is cleared by hand.
void MovieWriter::FreeAll() {
  for (SwsContext* c : pixel_converters_) sws_freeContext(c);
  pixel_converters_.clear();
  band_rows_.clear();
  swr_free(&audio_converter_);
  av_frame_free(&video_frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&video_encoder_);
  avcodec_free_context(&audio_encoder_);
  av_buffer_unref(&hw_frames_);
  av_buffer_unref(&hw_device_);
  if (output_) {
    // The file is closed first because avformat_free_context does not close it. After a normal
    // Close pb is already null here.
    if (output_->pb && !(output_->oformat->flags & AVFMT_NOFILE)) avio_closep(&output_->pb);
    avformat_free_context(output_);
    output_ = nullptr;
  }
  open_ = false;
  // The streams belong to output_ and went with it, so they are only forgotten.
  video_stream_ = nullptr;
  audio_stream_ = nullptr;
}

// Tries one encoder by name. The size, the rate and output_ must be set before, since the context
// is built from them. Members are assigned only after a successful open, so a refused name leaves
// nothing behind for another attempt; `error` then says why.
bool MovieWriter::OpenVideoEncoder(const std::string& name, const ExportJob& job, const std::string& chroma,
                                   bool bt709, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) {
    error = "encoder " + name + " is not in this FFmpeg build";
    return false;
  }
  const bool h26x = IsH26x(job.codec);
  const CodecVideoSettings settings = VideoSettingsFor(job.codec, chroma);
  AVPixelFormat sw_format = AV_PIX_FMT_NONE;
  bool vaapi = false;
  // For H.264 and H.265 the format is picked from those the encoder lists, and the pick also
  // decides whether frames go through VA-API. Other codecs have their format fixed by the
  // settings.
  if (h26x) {
    std::vector<std::string> accepted;
    if (codec->pix_fmts)
      for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (const char* n = av_get_pix_fmt_name(*f)) accepted.push_back(n);
    const H26xPixelChoice pick = PickH26xPixelFormat(accepted, chroma);
    if (pick.format.empty()) {
      error = pick.error;
      return false;
    }
    sw_format = av_get_pix_fmt(pick.format.c_str());
    vaapi = pick.vaapi;
  } else {
    sw_format = av_get_pix_fmt(settings.pixel_format.c_str());
  }

  AVBufferRef* device = nullptr;
  AVBufferRef* frames = nullptr;
  // Until the end of the method both references are local, so each early return has to drop them.
  // Unreferencing a null buffer does nothing.
  auto drop_hw = [&] {
    av_buffer_unref(&frames);
    av_buffer_unref(&device);
  };
  if (vaapi) {
    const int r = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
    if (r < 0) {
      error = "no VA-API device (" + AvError(r) + ")";
      drop_hw();
      return false;
    }
    frames = av_hwframe_ctx_alloc(device);
    if (!frames) {
      error = "cannot allocate VA-API surfaces";
      drop_hw();
      return false;
    }
    // These fields must be filled between the allocation and av_hwframe_ctx_init, which builds the
    // pool from them. `format` is what the encoder is given, sw_format the pixel layout inside the
    // surfaces.
    auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
    fc->format = AV_PIX_FMT_VAAPI;
    fc->sw_format = AV_PIX_FMT_NV12;
    fc->width = width_;
    fc->height = height_;
    fc->initial_pool_size = 20;
    const int ri = av_hwframe_ctx_init(frames);
    if (ri < 0) {
      error = "cannot set up VA-API surfaces (" + AvError(ri) + ")";
      drop_hw();
      return false;
    }
  }

  const AVRational rate{rate_num_, rate_den_};
  // Containers with this flag keep the codec headers in the file header instead of in the packets,
  // and the encoder has to know that before it is opened.
  const bool global_header = output_ && (output_->oformat->flags & AVFMT_GLOBALHEADER);
  AVCodecContext* kept = nullptr;
  std::vector<std::string> kept_recorded;
  int last_code = 0;
  // Each attempt starts from a new context, because options set for a failed one would otherwise
  // carry over. A failure leaves its code in last_code for the message; a success replaces `kept`.
  auto try_open = [&](const std::vector<EncoderOption>& extras) {
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
      last_code = AVERROR(ENOMEM);
      return false;
    }
    ctx->codec_id = codec->id;
    ctx->width = width_;
    ctx->height = height_;
    if (vaapi) {
      ctx->pix_fmt = AV_PIX_FMT_VAAPI;
      // The context gets a reference of its own, so hw_frames_ and the encoder can be released
      // independently.
      ctx->hw_frames_ctx = av_buffer_ref(frames);
    } else {
      ctx->pix_fmt = sw_format;
    }
    // One tick is one frame, which is why WriteFrom can use a plain counter as the timestamp. At
    // 24000/1001 frames a second a tick lasts 1001/24000 s.
    ctx->time_base = av_inv_q(rate);
    ctx->framerate = rate;
    ctx->gop_size = settings.gop;
    // 0: the encoder takes as many threads as it can use.
    ctx->thread_count = 0;
    if (bt709) {
      ctx->color_primaries = AVCOL_PRI_BT709;
      ctx->color_trc = AVCOL_TRC_BT709;
    }
    // The matrix is the one the pixels were converted with, graded or not:
    // an untagged small movie would be read with another.
    ctx->colorspace = job.codec == ExportCodec::Mjpeg ? AVCOL_SPC_BT470BG : AVCOL_SPC_BT709;
    ctx->color_range = settings.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    std::vector<std::string> recorded;
    if (job.codec == ExportCodec::Mjpeg) {
      const int qscale = MjpegQscale(job.quality);
      ctx->flags |= AV_CODEC_FLAG_QSCALE;
      // Fixed-quality encoding expects lambda units: FF_QP2LAMBDA is 118, so a qscale of 3 is
      // passed as 354.
      ctx->global_quality = qscale * FF_QP2LAMBDA;
      recorded.push_back("qscale=" + std::to_string(qscale));
    } else if (!h26x) {
      std::vector<EncoderOption> fixed = {{"profile", settings.profile}};
      if (name == "prores_ks") fixed.push_back({"vendor", "apl0"});
      SetPrivateOptions(ctx, fixed, recorded);
    } else {
      const H26xRate r = H26xRateFor(name, job.codec, job.crf, job.bitrate_kbps);
      // A negative value means the rate choice does not set that field, and FFmpeg's default
      // stays.
      if (r.bit_rate >= 0) ctx->bit_rate = r.bit_rate;
      if (r.global_quality >= 0) ctx->global_quality = r.global_quality;
      if (r.compression_level >= 0) ctx->compression_level = r.compression_level;
      if (r.high_profile) ctx->profile = FF_PROFILE_H264_HIGH;
      SetPrivateOptions(ctx, r.options, recorded);
    }
    // The extras come last so that they win over an earlier option of the same name. All private
    // options have to be in place before avcodec_open2 reads them.
    SetPrivateOptions(ctx, extras, recorded);
    const int code = avcodec_open2(ctx, codec, nullptr);
    if (code < 0) {
      last_code = code;
      avcodec_free_context(&ctx);
      return false;
    }
    avcodec_free_context(&kept);
    kept = ctx;
    kept_recorded = std::move(recorded);
    return true;
  };
  std::vector<EncoderOption> kept_extras;
  if (!OpenWithOptions(ExtraOptionsFor(name), try_open, kept_extras)) {
    error = h26x ? "cannot open (" + AvError(last_code) + ")"
                 : "cannot open encoder " + name + ": " + AvError(last_code);
    avcodec_free_context(&kept);
    drop_hw();
    return false;
  }
  // Ownership passes to the members from here on, and FreeAll releases them.
  video_encoder_ = kept;
  encoder_options_ = kept_recorded;
  pixel_format_ = sw_format;
  pixel_format_name_ = av_get_pix_fmt_name(sw_format) ? av_get_pix_fmt_name(sw_format) : "";
  hw_device_ = device;
  hw_frames_ = frames;
  return true;
}

// Sets up sound at 48 kHz stereo. Open ignores a false result and goes on without sound:
// audio_encoder_ then stays null, which QueueAudio and DrainAudio take as nothing to do.
bool MovieWriter::OpenAudio(const ExportJob& job) {
  const bool aac = job.audio == ExportAudio::Aac;
  const AVCodec* codec = avcodec_find_encoder_by_name(aac ? "aac" : "pcm_s24le");
  if (!codec) return false;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  if (!enc) return false;
  enc->sample_rate = 48000;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&enc->ch_layout, &stereo);
  enc->time_base = AVRational{1, 48000};
  if (aac) {
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->bit_rate = 256000;
  } else {
    // The 24-bit PCM encoder takes 32-bit samples and stores their upper 24 bits.
    enc->sample_fmt = AV_SAMPLE_FMT_S32;
    enc->bits_per_raw_sample = 24;
  }
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  SwrContext* swr = nullptr;
  // The converter only changes the sample format, from interleaved float to planar float for AAC
  // or 32-bit integers for PCM. Both rates are 48000, so as many samples come out as go in.
  if (avcodec_open2(enc, codec, nullptr) < 0 ||
      swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, 48000, &stereo, AV_SAMPLE_FMT_FLT, 48000, 0,
                          nullptr) < 0 ||
      !swr || swr_init(swr) < 0) {
    swr_free(&swr);
    avcodec_free_context(&enc);
    return false;
  }
  // The stream is added only after encoder and converter work, since an added stream stays in
  // output_ and would end up in the header.
  AVStream* st = avformat_new_stream(output_, nullptr);
  if (!st || avcodec_parameters_from_context(st->codecpar, enc) < 0) {
    // A stream that cannot be described would spoil the file: no sound.
    swr_free(&swr);
    avcodec_free_context(&enc);
    return false;
  }
  st->time_base = AVRational{1, 48000};
  audio_stream_ = st;
  audio_encoder_ = enc;
  audio_converter_ = swr;
  // PCM reports a frame size of 0, meaning any length will do, so blocks of 1024 pairs are used.
  audio_frame_size_ = enc->frame_size > 0 ? enc->frame_size : 1024;
  return true;
}

// The steps depend on each other: encoder, streams, file, header, then the frame and the
// converters. A failure returns with what was made so far still held by the members, for Close or
// the destructor to release.
bool MovieWriter::Open(const std::string& path, const ExportJob& job, int width, int height, double fps,
                       bool audio_wanted, bool bt709, std::string& error, const std::vector<std::string>* allowed,
                       EncoderPlatform platform) {
  mp4_ = job.format == ExportFormat::Mp4;
  const char* container = mp4_ ? "mp4" : "mov";
  if (avformat_alloc_output_context2(&output_, nullptr, container, path.c_str()) < 0 || !output_) {
    error = std::string("cannot create ") + container;
    return false;
  }
  // Zero, negative and NaN rates fail the comparison and become 24. The limit of 100000 keeps the
  // usual fractions intact: 24000 / 1001 as a double comes back as 24000/1001.
  AVRational rate = av_d2q(fps > 0 ? fps : 24.0, 100000);
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{24, 1};
  // These members must be set before the encoder is chosen, because OpenVideoEncoder reads them.
  rate_num_ = rate.num;
  rate_den_ = rate.den;
  width_ = width;
  height_ = height;
  // Besides the range, this flag selects the BT.601 matrix further down, so the two change
  // together.
  full_range_ = job.codec == ExportCodec::Mjpeg;

  const std::string chroma = ChromaForJob(job);
  // The first callback only asks whether FFmpeg knows the name; the second really opens the
  // encoder. Once the choice is ok, video_encoder_ and the pixel format are set.
  EncoderChoice choice = ChooseMovieEncoder(
      job.codec, chroma, platform, allowed,
      [](const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; },
      [&](const std::string& name, std::string& why) { return OpenVideoEncoder(name, job, chroma, bt709, why); });
  if (!choice.ok) {
    error = choice.error;
    return false;
  }
  encoder_name_ = choice.encoder;

  video_stream_ = avformat_new_stream(output_, nullptr);
  if (!video_stream_) {
    error = "cannot allocate the video stream";
    return false;
  }
  // Copied after the encoder is open, because its codec headers exist only then.
  if (avcodec_parameters_from_context(video_stream_->codecpar, video_encoder_) < 0) {
    error = "cannot copy the video parameters";
    return false;
  }
  // This is a wish: avformat_write_header may replace the time base, so Encode rescales to
  // whatever the stream has by then.
  video_stream_->time_base = video_encoder_->time_base;
  video_stream_->avg_frame_rate = rate;

  if (audio_wanted && job.audio != ExportAudio::None) OpenAudio(job);

  // The folders are made only once an encoder opened: a refused job leaves
  // nothing behind.
  {
    // The error code is not looked at: if a folder could not be made, avio_open fails and reports
    // it.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }
  if (!(output_->oformat->flags & AVFMT_NOFILE)) {
    const int r = avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
      error = "cannot create " + path + ": " + AvError(r);
      return false;
    }
  }
  // The muxer fixes its set of streams here, so the audio stream must have been added before.
  const int hr = avformat_write_header(output_, nullptr);
  if (hr < 0) {
    error = "cannot write the header: " + AvError(hr);
    return false;
  }
  // From here a failure further down still leads Close to write a trailer, which FFmpeg allows
  // only after a written header.
  open_ = true;

  video_frame_ = av_frame_alloc();
  if (!video_frame_) {
    error = "cannot allocate a frame";
    return false;
  }
  video_frame_->format = pixel_format_;
  video_frame_->width = width;
  video_frame_->height = height;
  video_frame_->color_range = full_range_ ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  if (bt709) {
    video_frame_->color_primaries = AVCOL_PRI_BT709;
    video_frame_->color_trc = AVCOL_TRC_BT709;
  }
  video_frame_->colorspace = full_range_ ? AVCOL_SPC_BT470BG : AVCOL_SPC_BT709;
  // Alignment 0 lets FFmpeg choose the padding, so a row can be longer than its pixels and code
  // that fills the frame has to step by linesize.
  if (av_frame_get_buffer(video_frame_, 0) < 0) {
    error = "cannot allocate a frame";
    return false;
  }
  // Four 16-bit values a pixel for the swscale path. Its size also serves WritePicture as the
  // number of floats to expect.
  staging_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);

  // JPEG readers (FFmpeg's own among them) decode with the BT.601 matrix
  // whatever a tag says, so Motion JPEG is written with it; every other
  // codec with BT.709.
  const int* in_coefficients = sws_getCoefficients(SWS_CS_ITU709);
  const int* out_coefficients = sws_getCoefficients(full_range_ ? SWS_CS_ITU601 : SWS_CS_ITU709);
  {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixel_format_));
    const std::string& f = pixel_format_name_;
    // Direct frames are computed by the code below straight into the three planes. Other formats,
    // and frames uploaded to the GPU, go through staging_ and swscale.
    direct_ = !hw_frames_ && d &&
              (f == "yuv422p10le" || f == "yuv444p10le" || f == "yuv422p" || f == "yuv420p" || f == "yuv444p" ||
               f == "yuvj422p" || f == "yuvj420p" || f == "yuvj444p");
    direct_bits_ = f.find("10le") != std::string::npos ? 10 : 8;
    chroma_w_shift_ = d ? d->log2_chroma_w : 0;
    chroma_h_shift_ = d ? d->log2_chroma_h : 0;
  }
  // Bands of an even number of rows (4:2:0 pairs rows), at least 16 high.
  const int hw = static_cast<int>(std::thread::hardware_concurrency());
  // With 8 threads and 1080 rows, 8 bands are wanted: 135 rows each, made even to 136, which gives
  // seven of 136 and a last one of 128. An unknown thread count is reported as 0 and becomes one
  // band.
  const int bands = std::clamp(std::min(hw, height / 16), 1, 16);
  const int band_h = ((height + bands - 1) / bands + 1) & ~1;
  for (int y = 0; y < height; y += band_h) {
    const int rows = std::min(band_h, height - y);
    // Each band has its own context, as a swscale context must not be used by two threads at once.
    // It treats its band as a whole picture.
    SwsContext* c = sws_getContext(width, rows, AV_PIX_FMT_RGBA64LE, width, rows,
                                   static_cast<AVPixelFormat>(pixel_format_),
                                   SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!c) {
      error = "cannot set up the pixel conversion";
      return false;
    }
    // Stored before the colour setup, so that FreeAll also releases it if that setup fails.
    pixel_converters_.push_back(c);
    band_rows_.push_back(y);
    // The RGB side is full range (1). Brightness is 0, and contrast and saturation are 1.0 in
    // 16.16 fixed point.
    if (sws_setColorspaceDetails(c, in_coefficients, 1, out_coefficients, full_range_ ? 1 : 0, 0, 1 << 16,
                                 1 << 16) < 0) {
      error = "cannot set up the pixel conversion";
      return false;
    }
  }
  // The closing entry lets band b run from band_rows_[b] to band_rows_[b + 1], the last one
  // included.
  band_rows_.push_back(height);
  packet_ = av_packet_alloc();
  if (!packet_) {
    error = "cannot allocate a frame";
    return false;
  }
  return true;
}

// Sends one frame and writes out the packets that are ready, which may be none or several. A null
// frame starts the flush. Both streams share packet_ and output_, so calls must not overlap.
bool MovieWriter::Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, std::string& error) {
  int r = avcodec_send_frame(encoder, frame);
  // End of file here means the encoder was flushed before; the loop below then finds nothing more
  // and returns true.
  if (r < 0 && r != AVERROR_EOF) {
    error = "encode failed: " + AvError(r);
    return false;
  }
  for (;;) {
    r = avcodec_receive_packet(encoder, packet_);
    // EAGAIN means the encoder wants another frame first, EOF that a flush is complete.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      error = "encode failed: " + AvError(r);
      return false;
    }
    // Timestamps count in encoder ticks and the file in its own: from 1/24 to 1/12288, tick 3
    // becomes 1536.
    av_packet_rescale_ts(packet_, encoder->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    // The muxer may hold packets back to order picture and sound by time, so a packet is not
    // necessarily on disk after this.
    r = av_interleaved_write_frame(output_, packet_);
    av_packet_unref(packet_);
    if (r < 0) {
      error = "write failed: " + AvError(r);
      return false;
    }
  }
}

// Encodes queued sound in whole frames. With a frame size of 1024 and 2500 pairs queued, two
// frames go out and 452 pairs wait. `final` sends that short rest too and then flushes the
// encoder, so it belongs at the very end.
bool MovieWriter::DrainAudio(bool final, std::string& error) {
  if (!audio_encoder_ || !audio_stream_) return true;
  // The queue and pending_front_ count single floats, while the result is in stereo pairs.
  auto pending = [&] { return (pending_audio_.size() - pending_front_) / 2; };
  while (pending() >= static_cast<size_t>(audio_frame_size_) || (final && pending() > 0)) {
    const int n = static_cast<int>(std::min(pending(), static_cast<size_t>(audio_frame_size_)));
    AVFrame* f = av_frame_alloc();
    if (!f) {
      error = "cannot allocate an audio frame";
      return false;
    }
    f->format = audio_encoder_->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &audio_encoder_->ch_layout);
    f->sample_rate = 48000;
    f->nb_samples = n;
    if (av_frame_get_buffer(f, 0) < 0) {
      av_frame_free(&f);
      error = "cannot allocate an audio frame";
      return false;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pending_audio_.data() + pending_front_)};
    const int got = swr_convert(audio_converter_, f->data, n, in, n);
    if (got < 0) {
      av_frame_free(&f);
      error = "audio conversion failed";
      return false;
    }
    f->nb_samples = got;
    // The time base is 1/48000, so the running number of samples is the timestamp.
    f->pts = audio_time_;
    audio_time_ += got;
    // The front moves before encoding, so these pairs are not sent again even if Encode fails.
    pending_front_ += static_cast<size_t>(n) * 2;
    const bool ok = got == 0 || Encode(audio_encoder_, audio_stream_, f, error);
    av_frame_free(&f);
    if (!ok) return false;
  }
  // The used front is dropped now and then, not per frame.
  if (pending_front_ > 0 && pending_front_ * 2 >= pending_audio_.size()) {
    // By the condition above at least half the queue is used, so no more floats are moved than are
    // dropped and the cost per sample stays bounded.
    pending_audio_.erase(pending_audio_.begin(), pending_audio_.begin() + static_cast<std::ptrdiff_t>(pending_front_));
    pending_front_ = 0;
  }
  if (final) return Encode(audio_encoder_, audio_stream_, nullptr, error);
  return true;
}

// Copies the samples into the queue, so the caller's buffer is free again on return. Without an
// audio encoder they are dropped and the call succeeds.
bool MovieWriter::QueueAudio(const float* stereo, std::size_t pairs, std::string& error) {
  if (!audio_encoder_) return true;
  if (pairs > 0) pending_audio_.insert(pending_audio_.end(), stereo, stereo + pairs * 2);
  return DrainAudio(false, error);
}

namespace {

inline float Unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

// Adding 0.5 and truncating rounds to the nearest code. The clamp comes before the cast, so values
// below black or above the top cannot wrap in a narrow T.
template <typename T>
inline T Sample(float v, float top) {
  return static_cast<T>(static_cast<int>(std::clamp(v + 0.5f, 0.0f, top)));
}

struct YuvScale {
  float kr, kb;           // luma weights of red and blue
  float y_off, y_range;   // Y' = y_off + y_range x Y
  float c_mid, c_range;   // C' = c_mid + c_range x (B - Y) / (2 (1 - kb)), likewise for red
  float top;
};

// For 10-bit limited range the unit is 4: black is 64, luma spans 876 up to 940, chroma centres on
// 512 and spans 896. Full range uses every code up to the top, with the same centre.
YuvScale ScaleFor(int bits, bool full, bool bt601) {
  YuvScale s{};
  s.kr = bt601 ? 0.299f : 0.2126f;
  s.kb = bt601 ? 0.114f : 0.0722f;
  const float unit = static_cast<float>(1 << (bits - 8));
  s.top = static_cast<float>((1 << bits) - 1);
  if (full) {
    s.y_off = 0.0f;
    s.y_range = s.top;
    s.c_mid = 128.0f * unit;
    s.c_range = s.top;
  } else {
    s.y_off = 16.0f * unit;
    s.y_range = 219.0f * unit;
    s.c_mid = 128.0f * unit;
    s.c_range = 224.0f * unit;
  }
  return s;
}

// The road's float RGBA, each value held to 0..1 (NaN gives 0).
struct FloatPixels {
  const float* rgba;
  void Rgb(size_t i, float& r, float& g, float& b) const {
    const float* q = rgba + i * 4;
    r = Unit(q[0]);
    g = Unit(q[1]);
    b = Unit(q[2]);
  }
  // Unlike Rgb this does not hold the values to 0..1; the staging step in ConvertBand does that.
  void Rgba(size_t i, float* out) const {
    for (int c = 0; c < 4; ++c) out[c] = rgba[i * 4 + static_cast<size_t>(c)];
  }
};

// The decoder's 8-bit pixels read as the road reads them (v / 255), so a
// picture that nothing changed converts to the same codes as its floats.
struct BytePixels {
  // The bytes are borrowed and must outlive the write. Pixels are indexed without a stride, so
  // rows have to follow each other with no padding.
  const std::uint8_t* bytes;
  int bpp;
  const float* unit;  // v / 255 for every code
  void Rgb(size_t i, float& r, float& g, float& b) const {
    const std::uint8_t* q = bytes + i * static_cast<size_t>(bpp);
    r = unit[q[0]];
    g = unit[q[1]];
    b = unit[q[2]];
  }
  void Rgba(size_t i, float* out) const {
    const std::uint8_t* q = bytes + i * static_cast<size_t>(bpp);
    for (int c = 0; c < 3; ++c) out[c] = unit[q[c]];
    // Three-byte pixels have no alpha and count as opaque.
    out[3] = bpp == 4 ? unit[q[3]] : 1.0f;
  }
};

// The decoder's planes payload of a picture nothing changed.
struct PlanesPixels {
  // Only borrowed, as the other sources are. There is no Rgb here, which is why ConvertBand has a
  // specialisation for this type.
  const std::uint8_t* payload;
  gpu_yuv::YuvPlanesHeader header;
};

#if defined(__SSE2__)
// Four samples to codes, as Sample does: + 0.5, held to 0..top, truncated.
inline __m128i Codes4(__m128 v, __m128 top) {
  // The conversion truncates as the scalar cast does, so the clamp must come before it here too.
  return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(_mm_add_ps(v, _mm_set1_ps(0.5f)), top), _mm_setzero_ps()));
}

inline void Store4(std::uint8_t* out, __m128i c) {
  // Codes for bytes are already at most 255, so neither pack saturates and just the width changes.
  const __m128i p = _mm_packus_epi16(_mm_packs_epi32(c, c), _mm_setzero_si128());
  const int v = _mm_cvtsi128_si32(p);
  std::memcpy(out, &v, 4);
}
// The signed pack saturates at 32767, so codes may have up to 15 bits.
inline void Store4(std::uint16_t* out, __m128i c) { _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(c, c)); }
inline void Store8(std::uint8_t* out, __m128i a, __m128i b) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128()));
}
inline void Store8(std::uint16_t* out, __m128i a, __m128i b) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(a, b));
}
#endif

// One row of 4:4:4 (sw 0) or 4:2:2 (sw 1) from its R, G, B values. The
// vector steps do the scalar steps' operations in the same order, so every
// code is the one the scalar tail would give.
template <typename T>
void RowToYuv(const float* rr, const float* gg, const float* bb, int width, int sw, T* y_row, T* cb_row, T* cr_row,
              const YuvScale& s) {
  // Green takes the rest, so the weights add up to 1 and greys land on the chroma centre. In 8-bit
  // limited BT.709 cb_scale is 224 / 1.8556, about 120.7; pure blue has b - l = 0.9278, which adds
  // 112 and gives 240.
  const float kg = 1.0f - s.kr - s.kb;
  const float cb_scale = s.c_range / (2.0f * (1.0f - s.kb));
  const float cr_scale = s.c_range / (2.0f * (1.0f - s.kr));
  int x = 0;
#if defined(__SSE2__)
  const __m128 kr4 = _mm_set1_ps(s.kr), kg4 = _mm_set1_ps(kg), kb4 = _mm_set1_ps(s.kb);
  const __m128 yo4 = _mm_set1_ps(s.y_off), yr4 = _mm_set1_ps(s.y_range), cm4 = _mm_set1_ps(s.c_mid);
  const __m128 cbs4 = _mm_set1_ps(cb_scale), crs4 = _mm_set1_ps(cr_scale), top4 = _mm_set1_ps(s.top);
  // Red, green and blue are added in the scalar order, since float sums depend on it.
  auto luma = [&](__m128 r, __m128 g, __m128 b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(kr4, r), _mm_mul_ps(kg4, g)), _mm_mul_ps(kb4, b));
  };
  if (sw == 0) {
    for (; x + 4 <= width; x += 4) {
      const __m128 r = _mm_loadu_ps(rr + x), g = _mm_loadu_ps(gg + x), b = _mm_loadu_ps(bb + x);
      const __m128 l = luma(r, g, b);
      Store4(y_row + x, Codes4(_mm_add_ps(yo4, _mm_mul_ps(yr4, l)), top4));
      Store4(cb_row + x, Codes4(_mm_add_ps(cm4, _mm_mul_ps(cbs4, _mm_sub_ps(b, l))), top4));
      Store4(cr_row + x, Codes4(_mm_add_ps(cm4, _mm_mul_ps(crs4, _mm_sub_ps(r, l))), top4));
    }
  } else {
    const __m128 half = _mm_set1_ps(0.5f);
    // Eight pixels give eight luma codes and four of each chroma, so x stays even for the pair
    // loop that follows.
    for (; x + 8 <= width; x += 8) {
      const __m128 ra = _mm_loadu_ps(rr + x), ga = _mm_loadu_ps(gg + x), ba = _mm_loadu_ps(bb + x);
      const __m128 rb = _mm_loadu_ps(rr + x + 4), gb = _mm_loadu_ps(gg + x + 4), bb4 = _mm_loadu_ps(bb + x + 4);
      const __m128 la = luma(ra, ga, ba), lb = luma(rb, gb, bb4);
      Store8(y_row + x, Codes4(_mm_add_ps(yo4, _mm_mul_ps(yr4, la)), top4),
             Codes4(_mm_add_ps(yo4, _mm_mul_ps(yr4, lb)), top4));
      // Pairs: even pixels beside odd ones.
      const __m128 ls = _mm_add_ps(_mm_shuffle_ps(la, lb, _MM_SHUFFLE(2, 0, 2, 0)),
                                   _mm_shuffle_ps(la, lb, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128 bs = _mm_add_ps(_mm_shuffle_ps(ba, bb4, _MM_SHUFFLE(2, 0, 2, 0)),
                                   _mm_shuffle_ps(ba, bb4, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128 rs = _mm_add_ps(_mm_shuffle_ps(ra, rb, _MM_SHUFFLE(2, 0, 2, 0)),
                                   _mm_shuffle_ps(ra, rb, _MM_SHUFFLE(3, 1, 3, 1)));
      // The scale is applied first and the half last, as in the scalar pairs; another order could
      // round differently.
      Store4(cb_row + (x >> 1), Codes4(_mm_add_ps(cm4, _mm_mul_ps(_mm_mul_ps(cbs4, _mm_sub_ps(bs, ls)), half)), top4));
      Store4(cr_row + (x >> 1), Codes4(_mm_add_ps(cm4, _mm_mul_ps(_mm_mul_ps(crs4, _mm_sub_ps(rs, ls)), half)), top4));
    }
  }
#endif
  if (sw == 0) {
    for (; x < width; ++x) {
      const float r = rr[x], g = gg[x], b = bb[x];
      const float l = s.kr * r + kg * g + s.kb * b;
      y_row[x] = Sample<T>(s.y_off + s.y_range * l, s.top);
      cb_row[x] = Sample<T>(s.c_mid + cb_scale * (b - l), s.top);
      cr_row[x] = Sample<T>(s.c_mid + cr_scale * (r - l), s.top);
    }
    return;
  }
  // Chroma comes from the sums of both pixels times 0.5, which is their mean, and is rounded once.
  for (; x + 1 < width; x += 2) {
    const float r0 = rr[x], g0 = gg[x], b0 = bb[x], r1 = rr[x + 1], g1 = gg[x + 1], b1 = bb[x + 1];
    const float l0 = s.kr * r0 + kg * g0 + s.kb * b0;
    const float l1 = s.kr * r1 + kg * g1 + s.kb * b1;
    y_row[x] = Sample<T>(s.y_off + s.y_range * l0, s.top);
    y_row[x + 1] = Sample<T>(s.y_off + s.y_range * l1, s.top);
    cb_row[x >> 1] = Sample<T>(s.c_mid + cb_scale * ((b0 + b1) - (l0 + l1)) * 0.5f, s.top);
    cr_row[x >> 1] = Sample<T>(s.c_mid + cr_scale * ((r0 + r1) - (l0 + l1)) * 0.5f, s.top);
  }
  // An odd width leaves one pixel with a chroma sample to itself: at width 5, pixel 4 writes
  // chroma column 2.
  if (x < width) {
    const float r = rr[x], g = gg[x], b = bb[x];
    const float l = s.kr * r + kg * g + s.kb * b;
    y_row[x] = Sample<T>(s.y_off + s.y_range * l, s.top);
    cb_row[x >> 1] = Sample<T>(s.c_mid + cb_scale * (b - l), s.top);
    cr_row[x >> 1] = Sample<T>(s.c_mid + cr_scale * (r - l), s.top);
  }
}

}  // namespace

// Gives the codes of one row through the same RowToYuv that the frames use, always as 16-bit
// values. `full` also selects the BT.601 matrix, as it does in ConvertBand.
void RowToYuvCodes(const float* r, const float* g, const float* b, int width, int chroma_shift, int bits, bool full,
                   std::uint16_t* y, std::uint16_t* cb, std::uint16_t* cr) {
  const YuvScale s = ScaleFor(bits, full, full);
  if (bits > 8) {
    RowToYuv<std::uint16_t>(r, g, b, width, chroma_shift, y, cb, cr, s);
    return;
  }
  // Rounded up for halved chroma: (5 + 1) >> 1 = 3. The caller's cb and cr need this many entries.
  const size_t cw = static_cast<size_t>((width + chroma_shift) >> chroma_shift);
  std::vector<std::uint8_t> y8(static_cast<size_t>(width)), cb8(cw), cr8(cw);
  RowToYuv<std::uint8_t>(r, g, b, width, chroma_shift, y8.data(), cb8.data(), cr8.data(), s);
  std::copy(y8.begin(), y8.end(), y);
  std::copy(cb8.begin(), cb8.end(), cb);
  std::copy(cr8.begin(), cr8.end(), cr);
}

namespace {

// Rows y0..y1 (y0 even) of RGB into the planes of a planar YUV frame;
// chroma is the mean of the pixels it covers.
template <typename T, typename Src>
void PixelsToPlanarYuv(const Src& src, int width, int y0, int y1, AVFrame* f, int sw, int sh, const YuvScale& s) {
  const float kg = 1.0f - s.kr - s.kb;
  const float cb_scale = s.c_range / (2.0f * (1.0f - s.kb));
  const float cr_scale = s.c_range / (2.0f * (1.0f - s.kr));
  const int ch = 1 << sh;
  if (sh == 0) {
    // 4:4:4 and 4:2:2: each row on its own, no sums kept.
    std::vector<float> rgb(static_cast<size_t>(width) * 3);
    // One allocation holds the three colour rows one after another.
    float* rr = rgb.data();
    float* gg = rr + width;
    float* bb = gg + width;
    for (int y = y0; y < y1; ++y) {
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) src.Rgb(row + static_cast<size_t>(x), rr[x], gg[x], bb[x]);
      RowToYuv<T>(rr, gg, bb, width, sw,
                  reinterpret_cast<T*>(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0]),
                  reinterpret_cast<T*>(f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1]),
                  reinterpret_cast<T*>(f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2]), s);
    }
    return;
  }
  // Halved rows need running sums for each column: luma is written at once, while chroma waits
  // until its rows have been added up.
  std::vector<float> luma_sum(static_cast<size_t>(width)), blue(static_cast<size_t>(width)),
      red(static_cast<size_t>(width));
  // An odd y0 would make two bands write the same chroma row, since y >> sh would be equal for
  // both.
  for (int y = y0; y < y1; y += ch) {
    // An odd height leaves a single row in the last step, and the divisor below follows.
    const int rows = std::min(ch, y1 - y);
    std::fill(blue.begin(), blue.end(), 0.0f);
    std::fill(red.begin(), red.end(), 0.0f);
    std::fill(luma_sum.begin(), luma_sum.end(), 0.0f);
    for (int dy = 0; dy < rows; ++dy) {
      const size_t row = static_cast<size_t>(y + dy) * static_cast<size_t>(width);
      T* y_row = reinterpret_cast<T*>(f->data[0] + static_cast<std::ptrdiff_t>(y + dy) * f->linesize[0]);
      for (int x = 0; x < width; ++x) {
        float r, g, b;
        src.Rgb(row + static_cast<size_t>(x), r, g, b);
        const float l = s.kr * r + kg * g + s.kb * b;
        y_row[x] = Sample<T>(s.y_off + s.y_range * l, s.top);
        luma_sum[static_cast<size_t>(x)] += l;
        blue[static_cast<size_t>(x)] += b;
        red[static_cast<size_t>(x)] += r;
      }
    }
    T* cb_row = reinterpret_cast<T*>(f->data[1] + static_cast<std::ptrdiff_t>(y >> sh) * f->linesize[1]);
    T* cr_row = reinterpret_cast<T*>(f->data[2] + static_cast<std::ptrdiff_t>(y >> sh) * f->linesize[2]);
    if (sw == 0) {
      const float k = 1.0f / static_cast<float>(rows);
      for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(x);
        cb_row[x] = Sample<T>(s.c_mid + cb_scale * (blue[i] - luma_sum[i]) * k, s.top);
        cr_row[x] = Sample<T>(s.c_mid + cr_scale * (red[i] - luma_sum[i]) * k, s.top);
      }
    } else {
      for (int x = 0; x < width; x += 2) {
        const size_t i = static_cast<size_t>(x);
        const bool pair = x + 1 < width;
        // The mean is over the pixels really there: 1/4 for a full 2 x 2 block, 1/2 for an odd
        // last column or row, 1 for the corner where both are odd.
        const float k = 1.0f / static_cast<float>(rows * (pair ? 2 : 1));
        const float bs = blue[i] + (pair ? blue[i + 1] : 0.0f);
        const float rs = red[i] + (pair ? red[i + 1] : 0.0f);
        const float ls = luma_sum[i] + (pair ? luma_sum[i + 1] : 0.0f);
        cb_row[x >> 1] = Sample<T>(s.c_mid + cb_scale * (bs - ls) * k, s.top);
        cr_row[x >> 1] = Sample<T>(s.c_mid + cr_scale * (rs - ls) * k, s.top);
      }
    }
  }
}

}  // namespace

// Must be declared ahead of WriteFrom, whose use would otherwise instantiate the general template
// for this type.
template <>
void MovieWriter::ConvertBand<PlanesPixels>(const PlanesPixels& src, size_t band) {
  YuvTarget t;
  for (int p = 0; p < 3; ++p) {
    t.planes[p] = video_frame_->data[p];
    t.linesize[p] = video_frame_->linesize[p];
  }
  t.chroma_w_shift = chroma_w_shift_;
  t.bits = direct_bits_;
  // One band: the whole picture (see WriteFrom).
  (void)band;
  PlanesRowsToYuv(src.payload, src.header, 0, height_, t);
}

// Fills one band of the frame. It only reads members apart from its own rows of video_frame_ and
// staging_, which is what allows several bands to run at once.
template <typename Src>
void MovieWriter::ConvertBand(const Src& src, size_t band) {
  const int y0 = band_rows_[band], y1 = band_rows_[band + 1];
  if (direct_) {
    const YuvScale s = ScaleFor(direct_bits_, full_range_, full_range_);
    if (direct_bits_ > 8)
      PixelsToPlanarYuv<std::uint16_t>(src, width_, y0, y1, video_frame_, chroma_w_shift_, chroma_h_shift_, s);
    else
      PixelsToPlanarYuv<std::uint8_t>(src, width_, y0, y1, video_frame_, chroma_w_shift_, chroma_h_shift_, s);
    return;
  }
  const size_t first = static_cast<size_t>(y0) * static_cast<size_t>(width_);
  const size_t end = static_cast<size_t>(y1) * static_cast<size_t>(width_);
  auto to16 = [](float v) -> std::uint16_t {
    // The test is written negated so that NaN falls to 0. Half intensity gives 32767.5 + 0.5 =
    // 32768.
    return !(v > 0.0f) ? 0 : v >= 1.0f ? 65535 : static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
  };
  for (size_t i = first; i < end; ++i) {
    float rgba[4];
    src.Rgba(i, rgba);
    for (int c = 0; c < 4; ++c) staging_[i * 4 + static_cast<size_t>(c)] = to16(rgba[c]);
  }
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixel_format_));
  uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
  // Each plane starts at the band's first row; the chroma planes use half that row number when the
  // format halves rows, which is exact because bands start on even rows.
  for (int p = 0; p < 4 && video_frame_->data[p]; ++p) {
    const int shift = (p == 1 || p == 2) && d ? d->log2_chroma_h : 0;
    dst[p] = video_frame_->data[p] + static_cast<std::ptrdiff_t>(y0 >> shift) * video_frame_->linesize[p];
  }
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(staging_.data() + first * 4)};
  const int strides[1] = {width_ * 8};
  // The slice starts at 0, not y0, because the band's context knows just its own rows. The source
  // stride is 8 bytes a pixel.
  sws_scale(pixel_converters_[band], planes, strides, 0, y1 - y0, dst, video_frame_->linesize);
}

// The pixel count is checked as well as the size, since FloatPixels reads four floats a pixel
// without a bounds test.
bool MovieWriter::WritePicture(const FloatFrame& frame, std::string& error) {
  if (frame.width != width_ || frame.height != height_ || frame.pixels.size() < staging_.size()) {
    error = "frame size changed mid-export";
    return false;
  }
  return WriteFrom(FloatPixels{frame.pixels.data()}, error);
}

// Takes 3 or 4 bytes a pixel in rows without padding. The bytes are read during the call and not
// kept.
bool MovieWriter::WritePackedPicture(const std::uint8_t* bytes, int bpp, int width, int height, std::string& error) {
  if (width != width_ || height != height_ || !bytes || (bpp != 3 && bpp != 4)) {
    error = "frame size changed mid-export";
    return false;
  }
  return WriteFrom(BytePixels{bytes, bpp, UnitFloatOfByte()}, error);
}

// Tells whether a payload can skip RGB. The planes are carried over with their limited-range codes
// into a planar frame in memory, so full-range, GPU and swscale formats are refused, as is a
// writer that is not open.
bool MovieWriter::TakesPlanes(const std::uint8_t* payload, std::size_t length) const {
  gpu_yuv::YuvPlanesHeader h;
  if (!open_ || !direct_ || full_range_ || hw_frames_ || !payload || !gpu_yuv::ReadPlanesHeader(payload, length, h))
    return false;
  return PlanesFitYuvTarget(h, length, width_, height_, chroma_w_shift_, chroma_h_shift_, direct_bits_);
}

// Asks TakesPlanes again instead of relying on the caller, because the conversion itself checks no
// bounds. The header is then read once more, into the source object.
bool MovieWriter::WritePlanesPicture(const std::uint8_t* payload, std::size_t length, std::string& error) {
  PlanesPixels src{payload, {}};
  if (!TakesPlanes(payload, length) || !gpu_yuv::ReadPlanesHeader(payload, length, src.header)) {
    error = "frame size changed mid-export";
    return false;
  }
  return WriteFrom(src, error);
}

// Common end of the picture calls: make the frame writable, convert, stamp, encode. The source
// needs to live only for the call, as the workers are joined before it returns.
template <typename Src>
bool MovieWriter::WriteFrom(const Src& src, std::string& error) {
  // The encoder may still hold the last picture: take fresh buffers rather
  // than copying pixels that are overwritten anyway.
  if (!av_frame_is_writable(video_frame_)) {
    AVFrame* fresh = av_frame_alloc();
    if (fresh) {
      fresh->format = video_frame_->format;
      fresh->width = video_frame_->width;
      fresh->height = video_frame_->height;
      fresh->color_range = video_frame_->color_range;
      fresh->color_primaries = video_frame_->color_primaries;
      fresh->color_trc = video_frame_->color_trc;
      fresh->colorspace = video_frame_->colorspace;
    }
    if (!fresh || av_frame_get_buffer(fresh, 0) < 0) {
      av_frame_free(&fresh);
      error = "frame not writable";
      return false;
    }
    // This drops only the writer's reference; the encoder keeps the old buffers alive for as long
    // as it needs them.
    av_frame_free(&video_frame_);
    video_frame_ = fresh;
  }
  std::vector<std::thread> workers;
  // Planes carried over cost little more than a copy: threads for them
  // would cost more than they save on a busy machine.
  const size_t bands = std::is_same_v<Src, PlanesPixels> ? 1 : band_rows_.size() - 1;
  // Band 0 runs on the calling thread, so one worker fewer than bands is started.
  for (size_t b = 1; b < bands; ++b)
    workers.push_back(ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-export-yuv", static_cast<int>(b)),
                                                    [this, &src](size_t band) { ConvertBand(src, band); }, b));
  ConvertBand(src, 0);
  // The frame is complete only after the joins, so nothing may be sent to the encoder earlier.
  for (std::thread& t : workers) t.join();
  video_frame_->pts = video_time_++;
  if (hw_frames_) {
    AVFrame* surface = av_frame_alloc();
    // The pixels are converted in ordinary memory first and then copied into a surface from the
    // pool.
    int r = surface ? av_hwframe_get_buffer(hw_frames_, surface, 0) : AVERROR(ENOMEM);
    if (r >= 0) r = av_hwframe_transfer_data(surface, video_frame_, 0);
    if (r < 0) {
      av_frame_free(&surface);
      error = "cannot upload the frame to the GPU: " + AvError(r);
      return false;
    }
    // The transfer copies pixels but not the timestamp, so it is carried over by hand.
    surface->pts = video_frame_->pts;
    const bool ok = Encode(video_encoder_, video_stream_, surface, error);
    av_frame_free(&surface);
    return ok;
  }
  return Encode(video_encoder_, video_stream_, video_frame_, error);
}

// Finishes the file and releases everything. A failed step does not stop the later ones, and the
// first message is the one kept. Calling it again finds open_ false and returns true.
bool MovieWriter::Close(std::string* error) {
  bool ok = true;
  std::string text;
  if (open_) {
    std::string why;
    // The null frame brings out pictures the encoder still holds for reordering; without it the
    // end of the movie would be lost.
    if (video_encoder_ && !Encode(video_encoder_, video_stream_, nullptr, why)) {
      ok = false;
      if (text.empty()) text = why;
    }
    why.clear();
    if (!DrainAudio(true, why)) {
      ok = false;
      if (text.empty()) text = why;
    }
    // Both encoders must be flushed by now, because the trailer writes the index of the packets
    // and none can follow it.
    const int tr = av_write_trailer(output_);
    if (tr < 0) {
      ok = false;
      if (text.empty()) text = "write failed: " + AvError(tr);
    }
    if (output_->pb && !(output_->oformat->flags & AVFMT_NOFILE)) {
      // The last bytes reach the file only here.
      const int cr = avio_closep(&output_->pb);
      if (cr < 0) {
        ok = false;
        if (text.empty()) text = "write failed: " + AvError(cr);
      }
    }
  }
  FreeAll();
  // The caller's string is left as it was when nothing failed.
  if (error && !text.empty()) *error = text;
  return ok;
}

}  // namespace exportdetail
