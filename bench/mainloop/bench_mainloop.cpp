// The player end to end under the display, beside ffplay in the same run, on
// clips with real content (a moving test picture under temporal grain,
// H.264 at a review bit rate) whose every frame carries its number as a
// 12-cell bar code along the bottom:
//  - start to first frame on screen: from starting the process to its window
//    showing the clip's first frame (read back through X11), each launch on
//    a fresh profile (cold caches) and again on a profile used before (warm),
//    and on the two halves of a fresh profile (new settings over the used
//    shader cache, the used settings over an empty one) to tell which half
//    the fresh profile's extra time is; "--start N" runs only this, N pairs;
//  - steady playback of a 1080p and a UHD clip: distinct pictures presented
//    per second, counted on both sides the same way, by reading the bar code
//    back from the window every few milliseconds; frames never shown; each
//    side's own late count (the player's presentation judge, ffplay's dropped
//    frames); processor use of the process;
//  - paused: the player's processor use over 5 s with nothing happening, and
//    which of its threads spend it.
// The two sides run in alternating pairs; each figure is the median with its
// spread (lowest and highest). Both windows are 1280 x 720.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCells = 12;            // bits of the frame number
constexpr double kBandHeight = 0.12;  // the bar code's share of the picture height

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Clip {
  std::string path;
  std::string label;
  int width = 0, height = 0;
  double fps = 24;
};

// A moving test picture with temporal grain, the frame number in binary as
// white and black cells across the bottom band (cell i is bit i).
Clip MakeClip(const std::string& label, int w, int h, int mbps, int seconds) {
  Clip c;
  c.label = label;
  c.width = w;
  c.height = h;
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop";
  fs::create_directories(dir);
  const fs::path out = dir / ("grain_" + std::to_string(h) + "p24_" + std::to_string(seconds) + "s.mp4");
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) {
    c.path = out.string();
    return c;
  }
  const int band = int(h * kBandHeight) / 2 * 2;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string bars = "color=black:size=" + std::to_string(w) + "x" + std::to_string(band) +
                           ":rate=24:duration=" + std::to_string(seconds) +
                           ",format=gray,geq=lum='if(bitand(N\\,pow(2\\,floor(X*" + std::to_string(kCells) + "/W)))\\,235\\,16)'";
  const std::string filter = "[0:v][1:v]overlay=0:main_h-overlay_h,noise=alls=14:allf=t+u,format=yuv420p";
  const fs::path tmp = dir / ("clip.tmp" + std::to_string(getpid()) + ".mp4");
  const std::string rate = std::to_string(mbps) + "M";
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " +
                          Quote("testsrc2=size=" + size + ":rate=24:duration=" + std::to_string(seconds)) +
                          " -f lavfi -i " + Quote(bars) + " -filter_complex " + Quote(filter) +
                          " -c:v libx264 -preset veryfast -b:v " + rate + " -maxrate " + rate + " -bufsize " + rate +
                          " -g 48 " + Quote(tmp.string());
  std::printf("making the %s clip (once) ...\n", label.c_str());
  std::fflush(stdout);
  if (std::system(cmd.c_str()) != 0) return c;
  fs::rename(tmp, out, ec);
  if (!ec) c.path = out.string();
  return c;
}

// Reads parts of one top-level window of a process back from the X server.
class WindowReader {
 public:
  // Windows come and go while they are read (a player starting or ending):
  // errors about them are ignored, the read just fails.
  WindowReader() : d_(XOpenDisplay(nullptr)) { XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); }
  ~WindowReader() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  bool Find(int pid, const std::string& title) {
    w_ = 0;
    if (!d_) return false;
    const Atom pid_atom = XInternAtom(d_, "_NET_WM_PID", True);
    if (pid_atom == None) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &n)) return false;
    for (unsigned i = 0; i < n && !w_; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* prop = nullptr;
      if (XGetWindowProperty(d_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &prop) == Success && prop) {
        if (items == 1 && *reinterpret_cast<unsigned long*>(prop) == static_cast<unsigned long>(pid)) {
          char* name = nullptr;
          if (XFetchName(d_, children[i], &name) && name) {
            if (title == name) w_ = children[i];
            XFree(name);
          }
        }
        XFree(prop);
      }
    }
    if (children) XFree(children);
    return w_ != 0;
  }

  bool Size(int& w, int& h) {
    XWindowAttributes a;
    if (!w_ || !XGetWindowAttributes(d_, w_, &a) || a.map_state != IsViewable) return false;
    w = a.width;
    h = a.height;
    return true;
  }

  // RGB bytes of a rectangle of the window.
  bool Read(int x, int y, int w, int h, std::vector<unsigned char>& rgb) {
    if (!w_ || w <= 0 || h <= 0) return false;
    XImage* img = XGetImage(d_, w_, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return false;
    rgb.resize(size_t(w) * h * 3);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        unsigned long p;
        if (img->bits_per_pixel == 32) {
          p = reinterpret_cast<const uint32_t*>(img->data + size_t(j) * img->bytes_per_line)[i];
        } else {
          p = XGetPixel(img, i, j);
        }
        unsigned char* q = &rgb[(size_t(j) * w + i) * 3];
        q[0] = static_cast<unsigned char>((p & img->red_mask) >> 16);
        q[1] = static_cast<unsigned char>((p & img->green_mask) >> 8);
        q[2] = static_cast<unsigned char>(p & img->blue_mask);
      }
    XDestroyImage(img);
    return true;
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

int Luma(const unsigned char* p) { return (54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8; }

// Where the picture sits in the window: its width from the middle row, its
// top from a column through the picture, its height from the clip's aspect.
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
  bool found = false;
};

Placement Locate(WindowReader& r, const Clip& clip) {
  Placement pl;
  int ww = 0, wh = 0;
  std::vector<unsigned char> row, col;
  if (!r.Size(ww, wh) || ww < 64 || wh < 64) return pl;
  if (!r.Read(0, wh / 2, ww, 1, row)) return pl;
  // The middle row crosses the picture's colour bars, bright in every frame;
  // the window around the picture is dark (the interface, or black).
  auto bright = [](const unsigned char* p) { return std::max({p[0], p[1], p[2]}) > 60; };
  int left = -1, right = -1;
  for (int x = 0; x < ww && left < 0; ++x)
    if (bright(&row[size_t(x) * 3])) left = x;
  for (int x = ww - 1; x >= 0 && right < 0; --x)
    if (bright(&row[size_t(x) * 3])) right = x;
  if (left < 0 || right - left < 32) return pl;
  pl.left = left;
  pl.width = right - left + 1;
  pl.height = int(double(pl.width) * clip.height / clip.width + 0.5);
  // The bars reach the picture's top edge.
  const int cx = left + pl.width * 3 / 12;
  if (!r.Read(cx, 0, 1, wh, col)) return pl;
  for (int y = 0; y < wh && !pl.found; ++y)
    if (bright(&col[size_t(y) * 3])) {
      pl.top = y;
      pl.found = pl.top + pl.height <= wh + 2;
    }
  return pl;
}

// The frame number on screen, or -1 when the bar code cannot be read (no
// picture, a picture half drawn).
int ReadNumber(WindowReader& r, const Placement& pl) {
  if (!pl.found) return -1;
  const int y = pl.top + int(pl.height * (1.0 - kBandHeight / 2));
  std::vector<unsigned char> row;
  if (!r.Read(pl.left, y, pl.width, 1, row)) return -1;
  int n = 0;
  for (int i = 0; i < kCells; ++i) {
    const int x = int((i + 0.5) * pl.width / kCells);
    const int l = Luma(&row[size_t(x) * 3]);
    if (l > 80 && l < 170) return -1;  // neither cell colour
    if (l >= 170) n |= 1 << i;
  }
  return n;
}

struct ProcTimes {
  double cpu = 0;  // seconds of processor
  bool ok = false;
};

ProcTimes CpuOf(int pid, const std::string& task = {}) {
  ProcTimes t;
  const std::string path = "/proc/" + std::to_string(pid) + (task.empty() ? "" : "/task/" + task) + "/stat";
  std::ifstream in(path);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return t;
  std::istringstream f(s.substr(close + 2));
  std::string field;
  std::vector<std::string> v;
  while (f >> field) v.push_back(field);
  if (v.size() < 13) return t;
  t.cpu = double(std::stoull(v[11]) + std::stoull(v[12])) / double(sysconf(_SC_CLK_TCK));
  t.ok = true;
  return t;
}

// Processor seconds per thread, by thread id, with the thread names.
std::map<std::string, std::pair<std::string, double>> ThreadTimes(int pid) {
  std::map<std::string, std::pair<std::string, double>> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/comm");
    std::string name;
    std::getline(in, name);
    out[e->d_name] = {name, CpuOf(pid, e->d_name).cpu};
  }
  closedir(d);
  return out;
}

struct Spread {
  std::vector<double> v;
  void Add(double x) { v.push_back(x); }
  double Median() const {
    if (v.empty()) return -1;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : 0.5 * (s[s.size() / 2 - 1] + s[s.size() / 2]);
  }
  std::string Text(const char* fmt = "%.1f") const {
    if (v.empty()) return "n/a";
    char b[160], lo[40], hi[40], med[40];
    std::snprintf(med, sizeof med, fmt, Median());
    std::snprintf(lo, sizeof lo, fmt, *std::min_element(v.begin(), v.end()));
    std::snprintf(hi, sizeof hi, fmt, *std::max_element(v.begin(), v.end()));
    std::snprintf(b, sizeof b, "%s (%s .. %s)", med, lo, hi);
    return b;
  }
};

// A program started with its own home (HOME and the XDG folders under it)
// and the display's environment, its output in a file.
class Proc {
 public:
  Proc(const std::string& program, const std::vector<std::string>& args, const std::string& home) : home_(home) {
    fs::create_directories(fs::path(home) / "home");
    fs::create_directories(fs::path(home) / "run");
    fs::permissions(fs::path(home) / "run", fs::perms::owner_all);
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = {"HOME=" + home + "/home", "XDG_CONFIG_HOME=" + home + "/config",
                                      "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home + "/run",
                                      "PATH=/usr/bin:/bin", "SDL_AUDIODRIVER=dummy"};
    for (const char* keep : {"DISPLAY", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "XAUTHORITY"})
      if (const char* v = std::getenv(keep)) env_s.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = home + "/output.txt";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Proc() { Kill(); }
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;
  int pid() const { return pid_; }
  bool Running() {
    if (pid_ < 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ >= 0;
  }
  void Kill() {
    if (!Running()) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  std::string Output() const {
    std::ifstream in(home_ + "/output.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string home_;
  int pid_ = -1;
};

// The ratio of the medians, "n/a" when a side has none.
std::string Ratio(const Spread& a, const Spread& b) {
  if (a.v.empty() || b.v.empty() || b.Median() <= 0) return "n/a";
  char t[32];
  std::snprintf(t, sizeof t, "%.2f", a.Median() / b.Median());
  return t;
}

// The frame of track A on screen in a status reply (its viewport block, or
// the playback block of older replies), -1 when none.
int ShownFrame(const nlohmann::json& s) {
  if (!s.is_object()) return -1;
  if (s.contains("viewport") && s["viewport"].is_object() && s["viewport"].contains("frame_a"))
    return s["viewport"].value("frame_a", -1);
  if (s.contains("playback") && s["playback"].is_object()) return s["playback"].value("shownFrame", -1);
  return -1;
}

const char* const kPlayerTitle = "Vestrel Review";
const char* const kFfplayTitle = "vp-bench-ffplay";

std::vector<std::string> FfplayArgs(const std::string& clip) {
  return {"-an", "-x", "1280", "-y", "720", "-window_title", kFfplayTitle, "-loglevel", "error", "-stats", clip};
}

// Seconds from `t0` until the window first shows a picture of the clip, or
// -1. ffplay plays on at once, so its first read-back may already show frame
// n > 0: that launch is credited with the n frame times since frame 0.
double TimeToFirstPicture(Proc& p, const std::string& title, const Clip& clip, Clock::time_point t0) {
  WindowReader r;
  while (SecondsSince(t0) < 60) {
    if (!p.Running()) return -1;
    if (r.Find(p.pid(), title)) {
      // Found again until the picture is up: the window may still be blank.
      const Placement pl = Locate(r, clip);
      const int n = ReadNumber(r, pl);
      if (n >= 0 && n < 48) return SecondsSince(t0) - n / clip.fps;
    }
    SleepMs(2);
  }
  return -1;
}

std::string PlayerBinary() { return std::string(VP_BINARY_DIR) + "/vestrelplayer"; }

void StartToFirstFrame(const Clip& clip, int pairs) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run";
  Spread cold[2], warm[2];
  // A fresh profile in two halves, for both sides: new settings over the
  // used shader cache (XDG_CACHE_HOME, where Mesa keeps its compiled
  // shaders), and the used settings over an empty cache.
  Spread settings_only[2], cache_only[2];
  const std::string used[2] = {(root / "used-player").string(), (root / "used-ffplay").string()};
  for (const std::string& h : used) fs::remove_all(h);
  auto launch = [&](int side, const std::string& home) {
    const auto t0 = Clock::now();
    double s;
    if (side == 0) {
      Proc p(PlayerBinary(), {"--ipc-port", std::to_string(e2e::FreePort()), clip.path}, home);
      s = TimeToFirstPicture(p, kPlayerTitle, clip, t0);
    } else {
      Proc p("ffplay", FfplayArgs(clip.path), home);
      s = TimeToFirstPicture(p, kFfplayTitle, clip, t0);
    }
    return s < 0 ? -1.0 : s * 1000.0;
  };
  for (int side = 0; side < 2; ++side) launch(side, used[side]);  // fills the used profiles
  for (int pair = 0; pair < pairs; ++pair) {
    for (int k = 0; k < 2; ++k) {
      const int side = (pair + k) % 2;  // which side goes first alternates
      const std::string fresh = (root / (side == 0 ? "fresh-player" : "fresh-ffplay")).string();
      fs::remove_all(fresh);
      const double c = launch(side, fresh);
      if (c >= 0) cold[side].Add(c);
      const double w = launch(side, used[side]);
      if (w >= 0) warm[side].Add(w);
      // The two halves, each made from the used profile.
      for (int half = 0; half < 2; ++half) {
        fs::remove_all(fresh);
        fs::create_directories(fresh);
        for (const char* part : {"home", "config", "cache"}) {
          const bool keep = half == 0 ? std::string(part) == "cache" : std::string(part) != "cache";
          std::error_code ec;
          if (keep) fs::copy(fs::path(used[side]) / part, fs::path(fresh) / part, fs::copy_options::recursive, ec);
        }
        const double h = launch(side, fresh);
        if (h >= 0) (half == 0 ? settings_only : cache_only)[side].Add(h);
      }
    }
  }
  std::printf("start to first frame on screen, %s, median (lowest .. highest) of %d pairs:\n", clip.label.c_str(),
              pairs);
  std::printf("  fresh profile  vestrelplayer %s ms   ffplay %s ms   ratio %s\n", cold[0].Text().c_str(),
              cold[1].Text().c_str(), Ratio(cold[0], cold[1]).c_str());
  std::printf("  used profile   vestrelplayer %s ms   ffplay %s ms   ratio %s\n", warm[0].Text().c_str(),
              warm[1].Text().c_str(), Ratio(warm[0], warm[1]).c_str());
  std::printf("  fresh settings, used shader cache  vestrelplayer %s ms   ffplay %s ms\n",
              settings_only[0].Text().c_str(), settings_only[1].Text().c_str());
  std::printf("  used settings, empty shader cache  vestrelplayer %s ms   ffplay %s ms\n",
              cache_only[0].Text().c_str(), cache_only[1].Text().c_str());
}

int LastDropped(const std::string& output) {
  const size_t at = output.rfind("fd=");
  if (at == std::string::npos) return -1;
  return std::atoi(output.c_str() + at + 3);
}

struct PlayFigures {
  double distinct_per_s = 0;
  double missed_per_s = 0;  // frames between the first and the last seen that never showed
  double own_late_per_s = 0;
  double cpu_percent = 0;
  bool ok = false;
};

// Samples the window's bar code for `seconds`.
bool Sample(WindowReader& r, const Placement& pl, double seconds, std::set<int>& seen) {
  const auto t0 = Clock::now();
  int reads = 0;
  std::vector<int> order;
  while (SecondsSince(t0) < seconds) {
    const int n = ReadNumber(r, pl);
    if (n >= 0 && seen.insert(n).second) order.push_back(n);
    ++reads;
    SleepMs(3);
  }
  if (std::getenv("VP_BENCH_DEBUG")) {
    std::fprintf(stderr, "picture at %d,%d %dx%d, %d reads, first numbers:", pl.left, pl.top, pl.width, pl.height,
                 reads);
    for (size_t i = 0; i < order.size() && i < 16; ++i) std::fprintf(stderr, " %d", order[i]);
    std::fprintf(stderr, "\n");
  }
  return reads > 0;
}

PlayFigures Figures(const std::set<int>& seen, double seconds, double cpu, double late) {
  PlayFigures f;
  if (seen.empty()) return f;
  f.distinct_per_s = double(seen.size()) / seconds;
  const int span = *seen.rbegin() - *seen.begin() + 1;
  f.missed_per_s = double(span - int(seen.size())) / seconds;
  f.cpu_percent = 100.0 * cpu / seconds;
  f.own_late_per_s = late / seconds;
  f.ok = true;
  return f;
}

PlayFigures PlayerPlayback(const Clip& clip, double seconds) {
  PlayFigures none;
  const std::string dir = (fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run" / "play").string();
  e2e::Player p(dir, {clip.path});
  if (!p.Connect(30)) return none;
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < 30) {
    const nlohmann::json s = p.Request({{"cmd", "status"}});
    if (ShownFrame(s) == 0) break;
    SleepMs(20);
  }
  WindowReader r;
  if (!r.Find(p.pid(), kPlayerTitle)) return none;
  const Placement pl = Locate(r, clip);
  p.Request({{"cmd", "play"}});
  SleepMs(1000);
  const nlohmann::json a = p.Request({{"cmd", "status"}});
  const ProcTimes c0 = CpuOf(p.pid());
  const auto t_a = Clock::now();
  std::set<int> seen;
  Sample(r, pl, seconds, seen);
  const ProcTimes c1 = CpuOf(p.pid());
  const double dt = SecondsSince(t_a);
  const nlohmann::json b = p.Request({{"cmd", "status"}});
  p.Request({{"cmd", "quit"}});
  p.WaitExit(10);
  if (!a.is_object() || !b.is_object()) return none;
  const double late = double(b["playback"].value("late_frames", 0ull)) - double(a["playback"].value("late_frames", 0ull));
  return Figures(seen, dt, c1.cpu - c0.cpu, late);
}

PlayFigures FfplayPlayback(const Clip& clip, double seconds) {
  PlayFigures none;
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run" / "ffplay-play";
  fs::remove_all(dir);
  Proc f("ffplay", FfplayArgs(clip.path), dir.string());
  WindowReader r;
  Placement pl;
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < 30 && !(r.Find(f.pid(), kFfplayTitle) && (pl = Locate(r, clip)).found &&
                                    ReadNumber(r, pl) >= 0))
    SleepMs(5);
  if (!pl.found) return none;
  SleepMs(1000);
  const int fd0 = LastDropped(f.Output());
  const ProcTimes c0 = CpuOf(f.pid());
  const auto t_a = Clock::now();
  std::set<int> seen;
  Sample(r, pl, seconds, seen);
  const ProcTimes c1 = CpuOf(f.pid());
  const double dt = SecondsSince(t_a);
  const int fd1 = LastDropped(f.Output());
  f.Kill();
  return Figures(seen, dt, c1.cpu - c0.cpu, fd0 >= 0 && fd1 >= 0 ? double(fd1 - fd0) : 0.0);
}

void SteadyPlayback(const Clip& clip, int pairs, double seconds) {
  Spread distinct[2], missed[2], late[2], cpu[2];
  for (int pair = 0; pair < pairs; ++pair) {
    for (int k = 0; k < 2; ++k) {
      const int side = (pair + k) % 2;
      const PlayFigures f = side == 0 ? PlayerPlayback(clip, seconds) : FfplayPlayback(clip, seconds);
      if (!f.ok) continue;
      distinct[side].Add(f.distinct_per_s);
      missed[side].Add(f.missed_per_s);
      late[side].Add(f.own_late_per_s);
      cpu[side].Add(f.cpu_percent);
    }
  }
  std::printf("steady playback, %s at %.0f fps, %.0f s measured, median (lowest .. highest) of %d pairs:\n",
              clip.label.c_str(), clip.fps, seconds, pairs);
  std::printf("  distinct pictures presented per second  vestrelplayer %s   ffplay %s   ratio %s\n",
              distinct[0].Text("%.2f").c_str(), distinct[1].Text("%.2f").c_str(),
              Ratio(distinct[0], distinct[1]).c_str());
  std::printf("  frames never shown per second           vestrelplayer %s   ffplay %s\n",
              missed[0].Text("%.2f").c_str(), missed[1].Text("%.2f").c_str());
  std::printf("  own late count per second               vestrelplayer %s (judge)   ffplay %s (dropped)\n",
              late[0].Text("%.2f").c_str(), late[1].Text("%.2f").c_str());
  std::printf("  processor use, %% of a core              vestrelplayer %s   ffplay %s\n", cpu[0].Text().c_str(),
              cpu[1].Text().c_str());
}

void PausedCpu(const Clip& clip, int runs) {
  Spread cpu;
  std::map<std::string, double> by_thread;
  for (int run = 0; run < runs; ++run) {
    const std::string dir = (fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run" / "paused").string();
    e2e::Player p(dir, {clip.path});
    if (!p.Connect(30)) continue;
    const auto t0 = Clock::now();
    bool shown = false;
    while (!shown && SecondsSince(t0) < 30) {
      const nlohmann::json s = p.Request({{"cmd", "status"}});
      shown = ShownFrame(s) == 0;
      if (!shown) SleepMs(50);
    }
    // Nothing is asked from here on: the last request and the interface's
    // second after it are over before the measurement starts.
    SleepMs(2500);
    const auto threads0 = ThreadTimes(p.pid());
    const ProcTimes c0 = CpuOf(p.pid());
    const auto t_a = Clock::now();
    SleepMs(5000);
    const ProcTimes c1 = CpuOf(p.pid());
    const double dt = SecondsSince(t_a);
    const auto threads1 = ThreadTimes(p.pid());
    p.Request({{"cmd", "quit"}});
    p.WaitExit(10);
    if (!shown || !c0.ok || !c1.ok) continue;
    cpu.Add(100.0 * (c1.cpu - c0.cpu) / dt);
    for (const auto& [tid, t] : threads1) {
      const auto it = threads0.find(tid);
      const double before = it == threads0.end() ? 0.0 : it->second.second;
      // llvmpipe's rasteriser threads are one role.
      std::string role = t.first.rfind("llvmpipe", 0) == 0 ? "llvmpipe-*" : t.first;
      by_thread[role] += 100.0 * (t.second - before) / dt / runs;
    }
  }
  std::printf("paused with nothing changing, %s, 5 s measured, median (lowest .. highest) of %d runs:\n",
              clip.label.c_str(), runs);
  std::printf("  processor use, %% of a core   vestrelplayer %s\n", cpu.Text("%.2f").c_str());
  std::vector<std::pair<double, std::string>> top;
  for (const auto& [role, pct] : by_thread) top.emplace_back(pct, role);
  std::sort(top.rbegin(), top.rend());
  std::printf("  by thread (mean):");
  for (size_t i = 0; i < top.size() && i < 5; ++i) std::printf(" %s %.2f%%", top[i].second.c_str(), top[i].first);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 3, start_pairs = 5;
  double seconds = 8;
  bool quick = false;
  int start_only = 0;  // --start N: only start to first frame, N pairs
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--quick") quick = true;
    if (std::string(argv[i]) == "--start" && i + 1 < argc) start_only = std::max(1, std::atoi(argv[++i]));
  }
  if (quick) {
    pairs = 1;
    start_pairs = 2;
    seconds = 4;
  }
  if (!WindowReader().ok()) {
    std::printf("bench_mainloop: no display (run under scripts/with-display.sh)\n");
    return 0;
  }
  const Clip hd = MakeClip("1080p24 H.264 15 Mbit/s", 1920, 1080, 15, 12);
  const Clip uhd = MakeClip("UHD 2160p24 H.264 40 Mbit/s", 3840, 2160, 40, 12);
  if (hd.path.empty() || uhd.path.empty()) {
    std::printf("bench_mainloop: could not make the clips with ffmpeg\n");
    return 1;
  }
  if (start_only > 0) {
    StartToFirstFrame(hd, start_only);
    return 0;
  }
  StartToFirstFrame(hd, start_pairs);
  SteadyPlayback(hd, pairs, seconds);
  SteadyPlayback(uhd, pairs, seconds);
  PausedCpu(hd, quick ? 1 : 3);
  return 0;
}
