// Movie fixtures for the decoder tests: short clips made with the ffmpeg
// program into the build tree once and reused between runs, and the reference
// pictures ffmpeg itself decodes for a frame number.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace moviefix {

namespace fs = std::filesystem;

inline fs::path Root() { return fs::path(VP_BINARY_DIR) / "test_fixtures" / "movies"; }

inline bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Makes `name` with `ffmpeg_args` (everything between "ffmpeg -y" and the
// output path) unless it is already there. Written under a temporary name and
// renamed, so tests running side by side never read half a file.
inline fs::path Clip(const std::string& name, const std::string& ffmpeg_args) {
  fs::create_directories(Root());
  const fs::path out = Root() / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out;
  const std::string ext = out.extension().string();
  const fs::path tmp = Root() / (out.stem().string() + ".tmp" + std::to_string(getpid()) + ext);
  const std::string cmd = "ffmpeg -nostdin -v error -y " + ffmpeg_args + " " + Quote(tmp.string());
  if (!Run(cmd)) {
    fs::remove(tmp, ec);
    return {};
  }
  fs::rename(tmp, out, ec);
  return ec ? fs::path() : out;
}

// testsrc2 pictures change every frame and carry a moving pattern, so a frame
// taken for its neighbour shows.
// The frame count goes with the output options (after every input).
struct Src {
  int w, h;
  std::string rate;
  int frames;
  // Clips with sound end by time, so the sound is written to its end.
  double seconds = 0;
  std::string input() const {
    // testsrc2 makes even sizes only: odd ones are cut out of a larger picture.
    const int sw = w + (w & 1), sh = h + (h & 1);
    return "-f lavfi -i testsrc2=size=" + std::to_string(sw) + "x" + std::to_string(sh) + ":rate=" + rate;
  }
  std::string output() const {
    std::string o = seconds > 0 ? " -t " + std::to_string(seconds) : " -frames:v " + std::to_string(frames);
    if ((w & 1) || (h & 1)) o += " -vf format=rgb24,crop=" + std::to_string(w) + ":" + std::to_string(h) + ":0:0";
    return o;
  }
};
inline std::string operator+(const Src& s, const std::string& rest) { return s.input() + rest + s.output(); }

struct Fixture {
  std::string name;  // file name in Root()
  std::string args;  // ffmpeg arguments; "{from}" stands for the clip below
  // A clip made first and read by `args` (a stream copy of it, say).
  std::string from_name = {};
  std::string from_args = {};
};

inline std::string RotationSource() {
  return Src{320, 240, "25", 30} + " -vf setsar=2 -c:v libx264 -preset veryfast -g 10 -pix_fmt yuv420p";
}

// The clips of the frame-accuracy table.
inline const std::vector<Fixture>& Table() {
  static const std::vector<Fixture> t = {
      {"h264_gop24_aac.mp4", Src{352, 288, "25", 75, 3.0} +
                                 " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3"
                                 " -c:v libx264 -preset veryfast -g 24 -keyint_min 24 -sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac"},
      {"h264_720p_untagged.mp4", Src{1280, 720, "24", 40} + " -c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p"},
      {"hevc_gop20.mp4", Src{320, 240, "25", 50} +
                             " -c:v libx265 -preset ultrafast -x265-params keyint=20:min-keyint=20:log-level=error"
                             " -pix_fmt yuv420p -tag:v hvc1"},
      {"prores422.mov", Src{640, 360, "24", 20} + " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le"},
      {"prores4444_alpha_odd.mov",
       Src{1917, 1079, "24", 6} + " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le"},
      {"dnxhr_lb.mov", Src{640, 360, "25", 20} + " -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p"},
      {"mjpeg420.avi", Src{320, 240, "25", 25} + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
      {"mjpeg444_odd.mov", Src{331, 203, "25", 12} + " -c:v mjpeg -q:v 3 -pix_fmt yuvj444p"},
      {"h264_23976.mov", Src{320, 240, "24000/1001", 60} + " -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p"},
      {"h264_2997df.mov", Src{320, 240, "30000/1001", 70} +
                              " -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p -timecode '00:00:59;28'"},
      {"h264_51_44k.mov", Src{320, 240, "25", 50, 2.0} +
                              " -f lavfi -i sine=frequency=300:sample_rate=44100:duration=2"
                              " -filter_complex '[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]' -map 0:v -map '[a]'"
                              " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -ar 44100"},
      // Cut between keyframes with a stream copy: the file still holds the
      // pictures from the keyframe before the cut, and the edit list hides them.
      {"h264_editlist_cut.mov", "-ss 1.3 -i {from} -c copy", "h264_bf2_for_cut.mov",
       Src{320, 240, "25", 100} + " -c:v libx264 -preset veryfast -bf 2 -g 25 -keyint_min 25 -sc_threshold 0"
                                  " -pix_fmt yuv420p"},
      // Transport streams have no index: the container seeks by time to any
      // packet, keyframe or not.
      {"mpeg2_gop12.ts", Src{320, 240, "25", 60} + " -c:v mpeg2video -g 12 -bf 2 -q:v 4"},
      {"h264_gop12.ts", Src{320, 240, "25", 60} +
                            " -c:v libx264 -preset veryfast -bf 2 -g 12 -keyint_min 12 -sc_threshold 0 -pix_fmt yuv420p"},
      // Phone footage: the pictures are stored sideways and a display matrix
      // says how to turn them. Wide pixels, so a turn must also turn them.
      {"h264_rotate_tag90.mp4", "-i {from} -c copy -metadata:s:v:0 rotate=90", "h264_sar2_for_rotation.mp4",
       RotationSource()},
      {"h264_rotate_tag180.mp4", "-i {from} -c copy -metadata:s:v:0 rotate=180", "h264_sar2_for_rotation.mp4",
       RotationSource()},
      {"h264_rotate_tag270.mp4", "-i {from} -c copy -metadata:s:v:0 rotate=270", "h264_sar2_for_rotation.mp4",
       RotationSource()},
      // 4:2:2 cannot be turned a quarter plane by plane.
      {"prores422_rotate_tag90.mov", "-i {from} -c copy -metadata:s:v:0 rotate=90", "prores422_for_rotation.mov",
       Src{320, 240, "24", 8} + " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le"},
  };
  return t;
}

inline fs::path Make(const Fixture& f) {
  if (f.from_name.empty()) return Clip(f.name, f.args);
  const fs::path from = Clip(f.from_name, f.from_args);
  if (from.empty()) return {};
  std::string args = f.args;
  const auto at = args.find("{from}");
  if (at != std::string::npos) args.replace(at, 6, Quote(from.string()));
  return Clip(f.name, args);
}

inline fs::path ByName(const std::string& name) {
  for (const auto& f : Table()) {
    if (f.name == name) return Make(f);
  }
  return {};
}

// A variable-frame-rate clip: frames 0..14 at 25 fps, then 15..29 at 10 fps.
inline fs::path Vfr() {
  return Clip("h264_vfr.mkv", Src{320, 240, "25", 30} +
                                  " -vf setpts='if(lt(N\\,15)\\,N/25\\,15/25+(N-15)/10)/TB' -fps_mode passthrough"
                                  " -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p");
}

// An H.264 elementary stream: no durations, the count comes from a packet scan.
inline fs::path Elementary() {
  return Clip("h264_raw.h264", Src{160, 120, "25", 40} + " -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -f h264");
}

// A long GOP (keyframes 500 apart) to meet the 300-frame seek limit.
inline fs::path LongGop() {
  return Clip("h264_gop500.mp4", Src{96, 64, "25", 420} +
                                     " -c:v libx264 -preset ultrafast -g 500 -keyint_min 500 -sc_threshold 0 -bf 0"
                                     " -pix_fmt yuv420p");
}

// A clip whose header announces 100 frames but whose last GOP is cut off.
inline fs::path Truncated() {
  const fs::path out = Root() / "h264_cut_last_gop.mp4";
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out;
  const fs::path full = Clip("h264_full_for_cut.mp4", Src{320, 240, "25", 100} +
                                                         " -c:v libx264 -preset ultrafast -g 10 -bf 0 -pix_fmt yuv420p"
                                                         " -movflags +faststart");
  if (full.empty()) return {};
  std::ifstream in(full, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path tmp = Root() / ("cut.tmp" + std::to_string(getpid()));
  {
    std::ofstream o(tmp, std::ios::binary);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 85 / 100));
  }
  fs::rename(tmp, out, ec);
  return out;
}

inline fs::path ZeroBytes() {
  fs::create_directories(Root());
  const fs::path out = Root() / "empty.mov";
  std::ofstream(out, std::ios::binary | std::ios::trunc);
  return out;
}

inline fs::path TextAsMov() {
  fs::create_directories(Root());
  const fs::path out = Root() / "notes_renamed.mov";
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  o << "These are review notes, not a movie.\nShot 010: fix the flicker.\n";
  return out;
}

// What ffmpeg itself decodes as the n-th picture of `clip` (select=eq(n,N)),
// converted by libswscale with the same flags, matrix and range as the
// decoder. Empty on failure.
struct Reference {
  int width = 0, height = 0;
  bool rgba = false;
  std::string matrix = "bt709";  // scale filter's in_color_matrix
  bool full_range = false;
  std::string flags = "bilinear+accurate_rnd+full_chroma_int";
  // Read the stored pictures as they are, not turned by their display matrix.
  bool noautorotate = false;
  std::string before;  // filters ahead of the frame choice ("transpose=clock,")
  std::string after;   // filters on the RGB picture (",transpose=clock")
};

inline std::vector<uint8_t> FfmpegFrame(const fs::path& clip, int n, const Reference& r) {
  const fs::path out = Root() / ("ref_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".raw");
  const std::string fmt = r.rgba ? "rgba" : "rgb24";
  std::ostringstream vf;
  vf << r.before << "select=eq(n\\," << n << "),scale=" << r.width << ":" << r.height << ":flags=" << r.flags
     << ":in_color_matrix=" << r.matrix << ":in_range=" << (r.full_range ? "pc" : "tv") << ":out_range=pc,format=" << fmt
     << r.after;
  const std::string cmd = "ffmpeg -nostdin -v error -y " + std::string(r.noautorotate ? "-noautorotate " : "") + "-i " +
                          Quote(clip.string()) + " -vf " + Quote(vf.str()) +
                          " -frames:v 1 -f rawvideo -pix_fmt " + fmt + " " + Quote(out.string());
  std::vector<uint8_t> bytes;
  if (!Run(cmd)) return bytes;
  std::ifstream in(out, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code ec;
  fs::remove(out, ec);
  return bytes;
}

// Duration in seconds of the first audio stream, as ffprobe reads it.
inline double AudioSeconds(const fs::path& clip) {
  const std::string cmd = "ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 " +
                          Quote(clip.string());
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char line[128] = {0};
  const bool ok = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return ok ? std::atof(line) : 0;
}

// Lines ffprobe prints for the first video stream with `entries`.
inline std::vector<std::string> ProbeLines(const fs::path& clip, const std::string& entries,
                                           const std::string& extra = "") {
  const std::string cmd = "ffprobe -v error " + extra + " -select_streams v:0 -show_entries " + entries +
                          " -of csv=p=0 " + Quote(clip.string());
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r' || l.back() == ',')) l.pop_back();
    if (!l.empty()) lines.push_back(l);
  }
  pclose(p);
  return lines;
}

// Pictures ffmpeg decodes from the clip (what a player shows).
inline int DecodedFrameCount(const fs::path& clip) {
  const auto l = ProbeLines(clip, "stream=nb_read_frames", "-count_frames");
  return l.empty() ? -1 : std::atoi(l[0].c_str());
}

// The frame count the video stream's header announces.
inline int AnnouncedFrameCount(const fs::path& clip) {
  const auto l = ProbeLines(clip, "stream=nb_frames");
  return l.empty() ? -1 : std::atoi(l[0].c_str());
}

// Output indices of the decoded pictures that are keyframes.
inline std::vector<int> KeyPictures(const fs::path& clip) {
  std::vector<int> keys;
  const auto l = ProbeLines(clip, "frame=key_frame");
  for (size_t i = 0; i < l.size(); ++i) {
    if (l[i] == "1") keys.push_back(static_cast<int>(i));
  }
  return keys;
}

// Presentation timestamps (seconds) of the video frames in decode-output order,
// as ffprobe lists them.
inline std::vector<double> FramePts(const fs::path& clip) {
  const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " +
                          Quote(clip.string());
  std::vector<double> pts;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return pts;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    if (line[0] >= '0' && line[0] <= '9') pts.push_back(std::atof(line));
  }
  pclose(p);
  return pts;
}

}  // namespace moviefix
