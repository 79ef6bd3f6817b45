// Movie export speed: a 1080p, 10-second clip exported by `vestrelplayer
// --export` (no display, no sound) to ProRes 422 HQ and DNxHR SQ beside
// ffmpeg's own command line for the same movie, both timed as whole
// processes in alternating pairs. H.264 is paired only where a hardware
// encoder opens; otherwise the line says that none does.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/paired_figures.h"

namespace {

namespace fs = std::filesystem;

// Builds one test clip with ffmpeg, then times shell commands that convert it and reports frames
// per second for the player and for ffmpeg. Each command goes through Timed, which turns wall time
// into a rate using this frame count, or into 0 on failure, and a pair counts only if both sides
// gave a rate. The two mezzanine codecs run first from a table. H.264 comes last because one trial
// export must first show whether an encoder opens, and its log then picks the encoder ffmpeg uses.
constexpr int kFrames = 240;

// Wraps a path in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Frames per second of one whole command, or 0 when it failed.
double Timed(const std::string& cmd) {
  // The clock covers the shell, process start and file writing as well as the encoding; 240 frames
  // in 4 s give 60.
  const double t0 = Now();
  const int status = std::system(cmd.c_str());
  const double s = Now() - t0;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0 && s > 0) ? kFrames / s : 0.0;
}

// A file that cannot be opened gives an empty string, which the searches below treat as no match.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench" / "movie_export";
  fs::create_directories(dir);
  const std::string clip = (dir / "clip.mov").string();
  // The clip is kept between runs, so delete it after changing kFrames: Timed would otherwise
  // divide the new count by the time for the old length.
  if (!fs::exists(clip)) {
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v " +
                             std::to_string(kFrames) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p " + Q(clip);
    if (std::system(make.c_str()) != 0) {
      std::printf("movie export: cannot make the 1080p clip with ffmpeg\n");
      return 1;
    }
  }
  const std::string player = std::string(VP_BINARY_DIR) + "/vestrelplayer";
  const std::string home = (dir / "home").string();
  fs::create_directories(home);
  // HOME and the config folder point into the bench folder, so settings found through them are not
  // the user's own.
  const std::string ours_head = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + Q(home) + " XDG_CONFIG_HOME=" +
                                Q(home + "/config") + " " + Q(player) + " --export --source " + Q(clip) +
                                " --format mov --audio none";
  const std::string log = (dir / "ours.log").string();
  const struct {
    const char* figure;
    const char* codec;
    const char* peer_video;
  } rows[] = {
      {"movie export ProRes 422 HQ 1080p (frames/s)", "prores_hq",
       "-c:v prores_ks -profile:v hq -vendor apl0 -pix_fmt yuv422p10le"},
      {"movie export DNxHR SQ 1080p (frames/s)", "dnxhr_sq", "-c:v dnxhd -profile:v dnxhr_sq -pix_fmt yuv422p"},
  };
  constexpr int kPairs = 3;
  for (const auto& r : rows) {
    const std::string ours_out = (dir / (std::string("ours_") + r.codec + ".mov")).string();
    const std::string peer_out = (dir / (std::string("peer_") + r.codec + ".mov")).string();
    // The redirection truncates the log, so it holds the latest player run only.
    const std::string ours = ours_head + " --codec " + r.codec + " --output " + Q(ours_out) + " > " + Q(log) + " 2>&1";
    const std::string peer = "ffmpeg -nostdin -v error -y -i " + Q(clip) + " -an " + r.peer_video + " " + Q(peer_out);
    benchpairs::Pairs p;
    for (int i = 0; i < kPairs; ++i) {
      double o = 0, e = 0;
      // Three pairs run as ours-peer, peer-ours, ours-peer.
      if (i % 2 == 0) {
        o = Timed(ours);
        e = Timed(peer);
      } else {
        e = Timed(peer);
        o = Timed(ours);
      }
      if (o > 0 && e > 0) p.Add(o, e);
    }
    benchpairs::PrintFigure(r.figure, "frames/s", p, 0.9, "ffmpeg");
  }

  // H.264: only a hardware encoder writes it.
  const std::string h264_out = (dir / "ours_h264.mp4").string();
  const std::string h264 = ours_head + " --codec h264 --output " + Q(h264_out) + " > " + Q(log) + " 2>&1";
  // The shared head asks for mov, so its 12 characters are swapped for mp4 on a copy; h264 itself
  // stays unchanged for the loop below.
  const double first = Timed(std::string(h264).replace(h264.find("--format mov"), 12, "--format mp4"));
  const std::string said = Slurp(log);
  if (first <= 0) {
    const size_t at = said.find("No H.264 encoder available");
    std::printf("movie export H.264 1080p: no hardware H.264 encoder on this machine, nothing to pair%s%s\n",
                at == std::string::npos ? "" : ": ",
                at == std::string::npos ? "" : said.substr(at, said.find('\n', at) - at).c_str());
    // Having nothing to pair is a normal outcome, so the exit code stays 0.
    return 0;
  }
  // The encoder that opened, as the console names it.
  std::string encoder = "h264_nvenc";
  // A name counts only in brackets or after the word encoder; with no match the default above
  // stands.
  for (const char* name : {"h264_nvenc", "h264_vaapi", "h264_qsv"})
    if (said.find(std::string("(") + name + ")") != std::string::npos ||
        said.find(std::string("encoder ") + name) != std::string::npos)
      encoder = name;
  const std::string peer_out = (dir / "peer_h264.mp4").string();
  const std::string peer = "ffmpeg -nostdin -v error -y -i " + Q(clip) + " -an -c:v " + encoder + " " + Q(peer_out);
  benchpairs::Pairs p;
  for (int i = 0; i < kPairs; ++i) {
    const std::string ours = std::string(h264).replace(h264.find("--format mov"), 12, "--format mp4");
    const double o = Timed(ours), e = Timed(peer);
    if (o > 0 && e > 0) p.Add(o, e);
  }
  // No goal is passed here, unlike the 0.9 for the table's codecs.
  benchpairs::PrintFigure("movie export H.264 1080p through " + encoder + " (frames/s)", "frames/s", p, std::nullopt,
                          "ffmpeg");
  return 0;
}
