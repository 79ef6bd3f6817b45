// Movie decode speed of the playback decoder (FFmpegDecoder as the movie
// threads open it) beside the FFmpeg libraries doing the same work in the
// same process: decode every frame and convert it with libswscale to the
// same pixel format (RGB24, or RGBA for a source with alpha), with the same
// decoder thread count and the same scaler thread count, the library's
// default threading type. The peer runs twice: with the scaler flags ours
// uses (full chroma interpolation, accurate rounding: the same conversion,
// which the goal judges) and with the scaler's default flags (printed
// beside it, no goal).
//
// The clips carry real content (a moving test picture under temporal grain)
// at review bit rates and are made once with ffmpeg into the build tree. The
// two sides run in alternating pairs after one warm-up each; each pair gives
// a speed ratio (ffmpeg's time over ours, above 1 when ours is faster), and
// the median and spread of those ratios is printed with the machine's load.
//
//   bench_decoder [--pairs N] [--only SUBSTRING]
//   bench_decoder --side ours|ffmpeg|ffmpeg-default CLIP   one timed pass of one side, for
//                                           profilers and whole-process timers
#include <malloc.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_figures.h"
#include "media/ffmpeg_decoder.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 0.9;

std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

fs::path Clip(const std::string& name, const std::string& args) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "decoder";
  fs::create_directories(dir);
  const fs::path out = dir / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out;
  std::printf("making %s (once) ...\n", name.c_str());
  std::fflush(stdout);
  const fs::path tmp = dir / ("tmp_" + std::to_string(getpid()) + "_" + name);
  const std::string cmd = "ffmpeg -nostdin -v error -y " + args + " " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) {
    fs::remove(tmp, ec);
    return {};
  }
  fs::rename(tmp, out, ec);
  return ec ? fs::path() : out;
}

struct Run {
  int frames = 0;
  double seconds = 0;
  int decode_threads = 0;
  int scaler_threads = 0;
  int scaler_flags = 0;  // ours: the flags its conversion was made with
  std::string error;
};

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Run DecodeWithOurs(const fs::path& clip) {
  Run r;
  FFmpegDecoder d;
  d.playback = true;
  if (!d.Open(clip.string(), 0, 1.0f, false)) {
    r.error = "our decoder did not open the clip";
    return r;
  }
  r.decode_threads = d.decode_threads;
  r.scaler_threads = d.scaler_threads;
  std::vector<uint8_t> pic;
  int w, h, n;
  const auto t0 = std::chrono::steady_clock::now();
  while (d.ReadNextFrame(pic, w, h, n)) ++r.frames;
  r.seconds = Since(t0);
  if (d.fail_kind != 1) r.error = "our decoder failed with kind " + std::to_string(d.fail_kind);
  r.scaler_threads = d.scaler_threads;
  r.scaler_flags = d.scaler_flags;
  return r;
}

// The libraries with their defaults: the codec's default threading type;
// the two thread counts are set to ours, and the scaler's flags to
// `scaler_flags` (0: the scaler's default).
Run DecodeWithFfmpeg(const fs::path& clip, int decode_threads, int scaler_threads, int scaler_flags) {
  Run r;
  r.decode_threads = decode_threads;
  r.scaler_threads = scaler_threads;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* rgb = av_frame_alloc();
  auto finish = [&](const char* error) {
    if (error) r.error = error;
    sws_freeContext(sws);
    av_frame_free(&rgb);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
    return r;
  };
  if (!pkt || !frame || !rgb) return finish("out of memory");
  if (avformat_open_input(&fmt, clip.c_str(), nullptr, nullptr) < 0)
    return finish("ffmpeg did not open the clip");
  if (avformat_find_stream_info(fmt, nullptr) < 0) return finish("ffmpeg found no stream info");
  const AVCodec* dec = nullptr;
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
  if (stream < 0 || !dec) return finish("ffmpeg found no video stream");
  codec = avcodec_alloc_context3(dec);
  if (!codec || avcodec_parameters_to_context(codec, fmt->streams[stream]->codecpar) < 0) {
    return finish("ffmpeg could not set up the codec");
  }
  codec->thread_count = decode_threads;
  if (avcodec_open2(codec, dec, nullptr) < 0) return finish("ffmpeg could not open the codec");

  const auto t0 = std::chrono::steady_clock::now();
  bool failed = false;
  auto convert = [&]() -> bool {
    if (!sws) {
      const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
      const AVPixelFormat to = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
      sws = sws_alloc_context();
      if (!sws) return false;
      av_opt_set_int(sws, "srcw", frame->width, 0);
      av_opt_set_int(sws, "srch", frame->height, 0);
      av_opt_set_int(sws, "src_format", frame->format, 0);
      av_opt_set_int(sws, "dstw", frame->width, 0);
      av_opt_set_int(sws, "dsth", frame->height, 0);
      av_opt_set_int(sws, "dst_format", to, 0);
      av_opt_set_int(sws, "threads", scaler_threads, 0);
      if (scaler_flags) av_opt_set_int(sws, "sws_flags", scaler_flags, 0);
      if (sws_init_context(sws, nullptr, nullptr) < 0) return false;
      rgb->format = to;
      rgb->width = frame->width;
      rgb->height = frame->height;
      if (av_frame_get_buffer(rgb, 0) < 0) return false;
    }
    return sws_scale_frame(sws, rgb, frame) >= 0;
  };
  auto drain = [&]() {
    while (!failed && avcodec_receive_frame(codec, frame) >= 0) {
      if (!convert()) failed = true;
      ++r.frames;
      av_frame_unref(frame);
    }
  };
  while (!failed && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream && avcodec_send_packet(codec, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  avcodec_send_packet(codec, nullptr);
  drain();
  r.seconds = Since(t0);
  return finish(failed ? "ffmpeg's conversion failed" : nullptr);
}

struct Case {
  std::string name, args, label;
};

std::vector<Case> Cases() {
  // Temporal grain over a moving picture: every frame differs everywhere, as
  // scanned or shot footage does, so the codecs spend real bits. Rates as
  // delivered: H.264 45 Mb/s, ProRes 422 HQ about 180 Mb/s at 1080p, 4444
  // with alpha about 330 Mb/s at 1080p (1.3 Gb/s at 4K), HEVC 40 Mb/s.
  auto src = [](const char* size, int frames) {
    return std::string("-f lavfi -i testsrc2=size=") + size + ":rate=24,noise=alls=16:allf=t+u -frames:v " +
           std::to_string(frames);
  };
  return {
      {"h264_45M_1080p.mp4",
       src("1920x1080", 120) +
           " -c:v libx264 -preset fast -b:v 45M -maxrate 45M -bufsize 45M -g 24 -pix_fmt yuv420p",
       "H.264 45 Mb/s 1080p 4:2:0 -> RGB24"},
      {"prores422hq_grain_1080p.mov",
       src("1920x1080", 120) + " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le",
       "ProRes 422 HQ 1080p -> RGB24"},
      {"prores4444_grain_1080p.mov",
       src("1920x1080", 120) + " -c:v prores_ks -profile:v 4 -bits_per_mb 1700 -pix_fmt yuva444p10le",
       "ProRes 4444 alpha 1080p -> RGBA"},
      {"prores4444_grain_2160p.mov",
       src("3840x2160", 48) + " -c:v prores_ks -profile:v 4 -bits_per_mb 1700 -pix_fmt yuva444p10le",
       "ProRes 4444 alpha 4K -> RGBA"},
      {"hevc10_40M_2160p.mp4",
       src("3840x2160", 48) + " -c:v libx265 -preset veryfast -b:v 40M -pix_fmt yuv420p10le -x265-params "
                              "log-level=error -tag:v hvc1",
       "HEVC 10-bit 40 Mb/s 4K -> RGB24"},
  };
}

int OneSide(const std::string& side, const fs::path& clip) {
  Run r;
  if (side == "ours") {
    r = DecodeWithOurs(clip);
  } else {
    FFmpegDecoder probe;
    probe.playback = true;
    if (!probe.Open(clip.string(), 0, 1.0f, false)) {
      std::printf("our decoder did not open %s\n", clip.c_str());
      return 1;
    }
    // One frame through ours tells the scaler flags it converts with.
    std::vector<uint8_t> pic;
    int w = 0, h = 0, n = 0;
    if (side != "ffmpeg-default" && !probe.ReadNextFrame(pic, w, h, n)) {
      std::printf("our decoder read no frame of %s\n", clip.c_str());
      return 1;
    }
    r = DecodeWithFfmpeg(clip, probe.decode_threads, probe.scaler_threads,
                         side == "ffmpeg-default" ? 0 : probe.scaler_flags);
  }
  std::printf("%s: %d frames in %.3f s (%.1f fps), %d decoder threads, %d scaler threads%s%s\n", side.c_str(),
              r.frames, r.seconds, r.seconds > 0 ? r.frames / r.seconds : 0.0, r.decode_threads,
              r.scaler_threads, r.error.empty() ? "" : ", ", r.error.c_str());
  return r.error.empty() && r.frames > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The player tunes the allocator this way before anything else.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, 4);
  av_log_set_level(AV_LOG_ERROR);

  int pairs = 6;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--side" && i + 2 < argc) return OneSide(argv[i + 1], argv[i + 2]);
    if (a == "--pairs" && i + 1 < argc) {
      pairs = std::clamp(std::atoi(argv[++i]), 1, 50);
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--pairs N] [--only SUBSTRING] | --side ours|ffmpeg|ffmpeg-default CLIP\n", argv[0]);
      return 2;
    }
  }

  std::printf(
      "movie decode to RGB(A): playback decoder beside the FFmpeg libraries (decode + sws_scale with our\n"
      "flags, and with the default flags; same thread counts), %d rotating triples after a warm-up, %u processors, "
      "load %.1f\n",
      pairs, std::max(1u, std::thread::hardware_concurrency()), benchpairs::LoadAverage());
  int status = 0;
  for (const Case& c : Cases()) {
    if (!only.empty() && c.name.find(only) == std::string::npos && c.label.find(only) == std::string::npos)
      continue;
    const fs::path clip = Clip(c.name, c.args);
    if (clip.empty()) {
      std::printf("%-34s could not make the clip\n", c.label.c_str());
      status = 1;
      continue;
    }
    const Run warm = DecodeWithOurs(clip);
    if (!warm.error.empty() || warm.frames == 0) {
      std::printf("%-34s %s\n", c.label.c_str(), warm.error.empty() ? "no frames" : warm.error.c_str());
      status = 1;
      continue;
    }
    const Run warm_peer = DecodeWithFfmpeg(clip, warm.decode_threads, warm.scaler_threads, warm.scaler_flags);
    const Run warm_default = DecodeWithFfmpeg(clip, warm.decode_threads, warm.scaler_threads, 0);
    if (!warm_peer.error.empty() || warm_peer.frames != warm.frames || !warm_default.error.empty() ||
        warm_default.frames != warm.frames) {
      const Run& bad = warm_peer.error.empty() && warm_peer.frames == warm.frames ? warm_default : warm_peer;
      std::printf("%-34s ffmpeg: %s (%d frames, ours %d)\n", c.label.c_str(),
                  bad.error.empty() ? "another frame count" : bad.error.c_str(), bad.frames, warm.frames);
      status = 1;
      continue;
    }
    // Each pair runs the three in turn, the order rotating.
    benchpairs::Pairs same, plain;
    bool ok = true;
    for (int p = 0; p < pairs && ok; ++p) {
      Run o, f, d;
      for (int k = 0; k < 3; ++k) {
        const int which = (p + k) % 3;
        if (which == 0) o = DecodeWithOurs(clip);
        if (which == 1) f = DecodeWithFfmpeg(clip, warm.decode_threads, warm.scaler_threads, warm.scaler_flags);
        if (which == 2) d = DecodeWithFfmpeg(clip, warm.decode_threads, warm.scaler_threads, 0);
      }
      for (const Run* r : {&o, &f, &d}) ok = ok && r->error.empty() && r->frames == warm.frames && r->seconds > 0;
      if (!ok) break;
      same.Add(o.frames / o.seconds, f.frames / f.seconds);
      plain.Add(o.frames / o.seconds, d.frames / d.seconds);
    }
    if (!ok) {
      std::printf("%-34s a timed pass failed\n", c.label.c_str());
      status = 1;
      continue;
    }
    char flags[32];
    std::snprintf(flags, sizeof flags, "0x%x", unsigned(warm.scaler_flags));
    char threads[80];
    std::snprintf(threads, sizeof threads, " [%d frames, %d decoder + %d scaler threads]", warm.frames,
                  warm.decode_threads, warm.scaler_threads);
    benchpairs::PrintFigure(c.label + ", the same conversion (swscale flags " + flags + ")" + threads, "fps", same,
                            kGoal, "ffmpeg with the same swscale flags");
    benchpairs::PrintFigure(c.label + ", beside ffmpeg's default conversion" + threads, "fps", plain, std::nullopt,
                            "ffmpeg with swscale's default flags");
  }
  return status;
}
