// The player end to end under the display, on a 1080p clip:
//  - start to first frame on screen: from starting the process to the window
//    showing the clip's first frame (read back through X11), beside
//    `ffplay -autoexit` showing the same first frame in the same run;
//  - steady playback: frames presented per second while playing, with the
//    late frames as the presentation judge counts them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Clip1080() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop";
  fs::create_directories(dir);
  const fs::path out = dir / "testsrc2_1080p24_10s.mp4";
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = dir / "clip.tmp.mp4";
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24:duration=10 "
                          "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 24 " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

std::vector<unsigned char> FirstFrame(const std::string& clip) {
  std::vector<unsigned char> rgb(size_t(kW) * kH * 3);
  const std::string cmd = "ffmpeg -nostdin -v error -i " + Quote(clip) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  const size_t n = fread(rgb.data(), 1, rgb.size(), p);
  pclose(p);
  if (n != rgb.size()) return {};
  return rgb;
}

// The window shows the clip when most of a 7 x 7 grid over the middle of the
// picture (which fills the window: both are 16:9) matches the first frame.
// ffplay plays on at once, so its first frame may already be replaced when
// it is read back: the next frames of the clip still match over half the
// grid, while a window without the picture matches none.
int MatchingPoints(const std::vector<unsigned char>& win, int w, int h, const std::vector<unsigned char>& ref);
bool ShowsFirstFrame(const std::vector<unsigned char>& win, int w, int h, const std::vector<unsigned char>& ref) {
  return MatchingPoints(win, w, h, ref) * 2 >= 49;
}
int MatchingPoints(const std::vector<unsigned char>& win, int w, int h, const std::vector<unsigned char>& ref) {
  int good = 0, total = 0;
  for (int gy = 0; gy < 7; ++gy)
    for (int gx = 0; gx < 7; ++gx) {
      const double fx = 0.2 + 0.6 * gx / 6.0, fy = 0.2 + 0.6 * gy / 6.0;
      const unsigned char* a = &win[(size_t(int(fy * h)) * w + int(fx * w)) * 3];
      const unsigned char* b = &ref[(size_t(int(fy * kH)) * kW + int(fx * kW)) * 3];
      ++total;
      if (std::abs(a[0] - b[0]) <= 40 && std::abs(a[1] - b[1]) <= 40 && std::abs(a[2] - b[2]) <= 40) ++good;
    }
  (void)total;
  return good;
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Seconds from the start until `title`'s window of the process shows the
// first frame, or -1 within the bound.
double TimeToFirstFrame(e2e::Player& p, const std::string& title, const std::vector<unsigned char>& ref,
                        Clock::time_point t0) {
  while (SecondsSince(t0) < 60) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (e2e::ReadWindowOf(p.pid(), title, w, h, rgb) && w > 0 && h > 0 && ShowsFirstFrame(rgb, w, h, ref))
      return SecondsSince(t0);
    if (std::getenv("VP_BENCH_DEBUG") && w > 0)
      std::fprintf(stderr, "%s %dx%d: %d of 49 points match\n", title.c_str(), w, h, MatchingPoints(rgb, w, h, ref));
    if (!p.Running()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string clip = Clip1080();
  const std::vector<unsigned char> ref = clip.empty() ? std::vector<unsigned char>() : FirstFrame(clip);
  if (ref.empty()) {
    std::printf("bench_mainloop: could not make the 1080p clip with ffmpeg\n");
    return 1;
  }
  const std::string root = (fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run").string();

  // Start to first frame, three runs each, alternating.
  std::vector<double> player_s, ffplay_s;
  for (int run = 0; run < 3; ++run) {
    {
      const auto t0 = Clock::now();
      e2e::Player p(root + "/player", {clip});
      const double s = TimeToFirstFrame(p, "Vestrel Review", ref, t0);
      if (s >= 0) player_s.push_back(s);
      p.Kill();
    }
    {
      const auto t0 = Clock::now();
      e2e::Player f(root + "/ffplay", "ffplay",
                    {"-autoexit", "-an", "-loglevel", "quiet", "-window_title", "vp-bench-ffplay", clip});
      const double s = TimeToFirstFrame(f, "vp-bench-ffplay", ref, t0);
      if (s >= 0) ffplay_s.push_back(s);
      f.Kill();
    }
  }
  const double mp = Median(player_s), mf = Median(ffplay_s);
  std::printf("start to first frame on screen, 1080p h264 (median of %zu / %zu runs):\n", player_s.size(),
              ffplay_s.size());
  std::printf("  vestrelplayer   %8.1f ms\n", mp * 1000.0);
  std::printf("  ffplay -autoexit%8.1f ms\n", mf * 1000.0);
  if (mp > 0 && mf > 0) std::printf("  ratio player / ffplay: %.2f\n", mp / mf);

  // Steady playback.
  e2e::Player p(root + "/play", {clip});
  if (!p.Connect(30)) {
    std::printf("steady playback: the player's automation port did not answer\n");
    return 1;
  }
  const auto t_wait = Clock::now();
  nlohmann::json s;
  while (SecondsSince(t_wait) < 30) {
    s = p.Request({{"cmd", "status"}});
    if (s.is_object() && s.contains("playback") && s.contains("viewport") && s["viewport"].value("frame_a", -1) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  p.Request({{"cmd", "play"}});
  // One second to settle, then six seconds measured.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const nlohmann::json a = p.Request({{"cmd", "status"}});
  const auto t_a = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const nlohmann::json b = p.Request({{"cmd", "status"}});
  const double dt = SecondsSince(t_a);
  p.Request({{"cmd", "quit"}});
  p.WaitExit(20);
  if (!a.is_object() || !b.is_object()) {
    std::printf("steady playback: no status reply\n");
    return 1;
  }
  const auto& pa = a["playback"];
  const auto& pb = b["playback"];
  const double due = double(pb.value("frames_due", 0ull)) - double(pa.value("frames_due", 0ull));
  const double on_time = double(pb.value("frames_on_time", 0ull)) - double(pa.value("frames_on_time", 0ull));
  const double late = double(pb.value("late_frames", 0ull)) - double(pa.value("late_frames", 0ull));
  const double moved = double(pb.value("currentFrame", 0)) - double(pa.value("currentFrame", 0));
  std::printf("steady playback, 1080p h264 at %.3f fps, %.1f s measured:\n", double(pb.value("fps", 24.0)), dt);
  std::printf("  frames presented on time per second %8.2f\n", on_time / dt);
  std::printf("  playhead frames per second          %8.2f\n", moved / dt);
  std::printf("  frames due %.0f, on time %.0f, late %.0f (%.1f %%)\n", due, on_time, late,
              due > 0 ? 100.0 * late / due : 0.0);
  std::printf("  presented in the last second (judge) %d, display %d Hz\n", pb.value("presented_fps", 0),
              pb.value("display_hz", 0));
  return 0;
}
