// Movie decode speed through FFmpegDecoder (the playback decoder the movie
// threads use: frame threads and the threaded scaler) beside the ffmpeg
// program decoding the same clip to null in the same pixel format with the
// same scaler flags, in the same run. Prints frames per second and the ratio
// of our time to ffmpeg's (the goal is at most 1.10). Our pictures are RGB24
// for opaque sources and RGBA with alpha, so ffmpeg converts to the same.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/ffmpeg_decoder.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

fs::path Clip(const std::string& name, const std::string& args) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "decoder";
  fs::create_directories(dir);
  const fs::path out = dir / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out;
  const fs::path tmp = dir / ("tmp_" + std::to_string(getpid()) + "_" + name);
  const std::string cmd = "ffmpeg -nostdin -v error -y " + args + " " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? fs::path() : out;
}

struct Run {
  int frames = 0;
  double seconds = 0;
};

Run DecodeWithOurs(const fs::path& clip) {
  Run r;
  FFmpegDecoder d;
  d.playback = true;
  if (!d.Open(clip.string(), 0, 1.0f, false)) return r;
  std::vector<uint8_t> pic;
  int w, h, n;
  const auto t0 = std::chrono::steady_clock::now();
  while (d.ReadNextFrame(pic, w, h, n)) ++r.frames;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return r;
}

// ffmpeg's own wall-clock time ("rtime=" of -benchmark) for the decode and
// conversion to `pix_fmt`.
double DecodeWithFfmpeg(const fs::path& clip, const std::string& pix_fmt, const std::string& matrix) {
  const std::string cmd = "ffmpeg -nostdin -hide_banner -benchmark -i " + Quote(clip.string()) +
                          " -an -vf scale=flags=bilinear+accurate_rnd:in_color_matrix=" + matrix +
                          ",format=" + pix_fmt + " -f null - 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char line[512];
  double rtime = 0;
  while (std::fgets(line, sizeof line, p)) {
    const char* at = std::strstr(line, "rtime=");
    if (at) rtime = std::atof(at + 6);
  }
  pclose(p);
  return rtime;
}

}  // namespace

int main() {
  // The player tunes the allocator this way before anything else.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, 4);
  struct Case {
    std::string name, args, pix_fmt, label;
  };
  const std::string src = "-f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 240";
  const std::vector<Case> cases = {
      {"h264_1080p.mp4", src + " -c:v libx264 -preset veryfast -g 48 -pix_fmt yuv420p", "rgb24",
       "H.264 1080p 4:2:0 -> RGB24"},
      {"prores422hq_1080p.mov", src + " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", "rgb24",
       "ProRes 422 HQ 1080p -> RGB24"},
      {"prores4444_alpha_1080p.mov", src + " -vf format=yuva444p10le -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le",
       "rgba", "ProRes 4444 with alpha 1080p -> RGBA"},
  };
  int status = 0;
  for (const Case& c : cases) {
    const fs::path clip = Clip(c.name, c.args);
    if (clip.empty()) {
      std::printf("%-36s could not make the clip\n", c.label.c_str());
      status = 1;
      continue;
    }
    // Best of three turns each, taken in turn, so a busy moment of the machine
    // weighs on both sides alike.
    Run ours;
    double theirs = 0;
    for (int turn = 0; turn < 3; ++turn) {
      const Run o = DecodeWithOurs(clip);
      if (o.frames > 0 && (ours.frames == 0 || o.seconds < ours.seconds)) ours = o;
      const double t = DecodeWithFfmpeg(clip, c.pix_fmt, "bt709");
      if (t > 0 && (theirs <= 0 || t < theirs)) theirs = t;
    }
    if (ours.frames == 0 || theirs <= 0) {
      std::printf("%-36s no measurement (ours %d frames, ffmpeg %.3f s)\n", c.label.c_str(), ours.frames, theirs);
      status = 1;
      continue;
    }
    const double fps_ours = ours.frames / ours.seconds;
    const double fps_theirs = ours.frames / theirs;
    std::printf("%-36s decoder %7.1f fps   ffmpeg %7.1f fps   time ratio %.2f (goal <= 1.10)\n", c.label.c_str(),
                fps_ours, fps_theirs, ours.seconds / theirs);
  }
  return status;
}
