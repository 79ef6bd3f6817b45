// The player end to end under the display, beside ffplay in the same run, on
// clips with real content (a moving test picture under temporal grain,
// H.264 at a review bit rate) whose every frame carries its number as a
// 12-cell bar code along the bottom of the picture. The bar code is read
// where the picture is: in the player, the picture rectangle its status
// reports ("viewport"."picture_rect"); in ffplay, the clip fitted into its
// window. Every figure is printed beside ffplay's with the machine's load.
//  - start to first frame on screen: from starting the process to its window
//    showing a picture of the clip (read back through X11), with no credit
//    for the frame number shown; each launch on a fresh profile (cold
//    caches) and again on a profile used before (warm), and on the two
//    halves of a fresh profile (new settings over the used shader cache, the
//    used settings over an empty one) to tell which half the fresh profile's
//    extra time is; "--start N" runs only this, N pairs; "--start-sequence N"
//    the same for a 2K PIZ EXR sequence; "--start-busy N" the 1080p clip
//    beside `stress --cpu N` on every processor;
//  - steady playback of a 1080p, a UHD and a 720p59.94 clip ("--only play59"
//    for the last alone): distinct pictures presented
//    per second, counted on both sides the same way, by reading the bar code
//    on the picture every few milliseconds; frames never shown; each side's
//    own counts (the player's status, ffplay's dropped frames); processor
//    use of the process, pair by pair against ffplay's (at most twice
//    ffplay's for the 1080p clip);
//  - paused: processor use over 5 s with nothing happening, taken once the
//    background fills have settled (the process under 3 % of a core for two
//    seconds running), and which of the player's threads spend it;
//  - after a pause ("--only yield"): processor use in each second after
//    pausing 5 s of playback, while the background fills wind down;
//  - under load ("--only stress"): a UHD ProRes 4444 clip and a 2K PIZ EXR
//    sequence played beside `stress --cpu N` on every processor.
// The two sides run in alternating pairs; each figure is the median with its
// spread (lowest and highest). Both windows are 1280 x 720.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_figures.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCells = 12;            // bits of the frame number
// Cells read back: the clips are shorter than 512 frames, and the band's
// right end may sit under the player's badges ("Reduced 1/2").
constexpr int kReadCells = 9;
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
  std::vector<std::string> ffplay_input;  // how ffplay opens it (a sequence: its pattern at the rate); empty: path
  std::string label;
  int width = 0, height = 0;
  double fps = 24;
  int seconds = 12;
};

// A moving test picture with temporal grain, the frame number in binary as
// white and black cells across the bottom band (cell i is bit i), its
// complement in the band's lower half.
// The encoder options of H.264 at a review bit rate.
std::string H264Options(int mbps) {
  const std::string rate = std::to_string(mbps) + "M";
  return "-c:v libx264 -preset veryfast -b:v " + rate + " -maxrate " + rate + " -bufsize " + rate + " -g 48";
}

Clip MakeClip(const std::string& label, int w, int h, int mbps, int seconds, const std::string& rate_text = "24",
              double fps = 24, const std::string& codec = {}, const std::string& tag = {}) {
  Clip c;
  c.label = label;
  c.width = w;
  c.height = h;
  c.fps = fps;
  c.seconds = seconds;
  const std::string rate_tag = rate_text == "24" ? "24" : std::to_string(int(std::lround(fps * 100)));
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop";
  fs::create_directories(dir);
  const bool h264 = codec.empty();
  const fs::path out = dir / ("coded_grain_" + std::to_string(h) + "p" + rate_tag + "_" + std::to_string(seconds) + "s" +
                              (h264 ? std::string(".mp4") : "_" + tag));
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) {
    c.path = out.string();
    return c;
  }
  const int band = int(h * kBandHeight) / 2 * 2;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  // Two rows of cells: the number, and below it its complement, so that a
  // dark window (all cells black) never reads as frame 0.
  const std::string bit = "bitand(N\\,pow(2\\,floor(X*" + std::to_string(kCells) + "/W)))";
  const std::string bars = "color=black:size=" + std::to_string(w) + "x" + std::to_string(band) +
                           ":rate=" + rate_text + ":duration=" + std::to_string(seconds) + ",format=gray,geq=lum='if(lt(Y\\,H/2)\\,if(" +
                           bit + "\\,235\\,16)\\,if(" + bit + "\\,16\\,235))'";
  const std::string filter = "[0:v][1:v]overlay=0:main_h-overlay_h,noise=alls=14:allf=t+u" +
                             std::string(h264 ? ",format=yuv420p" : "");
  const fs::path tmp = dir / ("clip.tmp" + std::to_string(getpid()) + out.extension().string());
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " +
                          Quote("testsrc2=size=" + size + ":rate=" + rate_text + ":duration=" + std::to_string(seconds)) +
                          " -f lavfi -i " + Quote(bars) + " -filter_complex " + Quote(filter) + " " +
                          (h264 ? H264Options(mbps) : codec) + " " + Quote(tmp.string());
  std::printf("making the %s clip (once) ...\n", label.c_str());
  std::fflush(stdout);
  if (std::system(cmd.c_str()) != 0) return c;
  fs::rename(tmp, out, ec);
  if (!ec) c.path = out.string();
  return c;
}

// The same pictures as a sequence of half-float PIZ EXR files, one per frame
// ("grain.0000.exr" on), made from a lossless movie of them; scene-linear, so
// that the player's display transform shows the movie's codes again (ffplay
// shows the linear values as they are: the cells still read).
Clip MakeExrSequence(const std::string& label, int w, int h, int seconds) {
  Clip c;
  c.label = label;
  c.width = w;
  c.height = h;
  c.seconds = seconds;
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / ("exr_piz_" + std::to_string(h) + "p");
  const int frames = seconds * 24;
  char last[32];
  std::snprintf(last, sizeof last, "grain.%04d.exr", frames - 1);
  std::error_code ec;
  if (!fs::exists(dir / last, ec)) {
    const Clip source = MakeClip(label + " source", w, h, 0, seconds, "24", 24, "-c:v ffv1", "ffv1.mkv");
    if (source.path.empty()) return c;
    const fs::path tmp = dir.string() + ".tmp";
    fs::remove_all(tmp, ec);
    fs::create_directories(tmp);
    std::printf("making the %s sequence (once) ...\n", label.c_str());
    std::fflush(stdout);
    const std::string png = "ffmpeg -nostdin -v error -y -i " + Quote(source.path) + " -start_number 0 " +
                            Quote((tmp / "grain.%04d.png").string());
    const std::string exr = "oiiotool --frames 0-" + std::to_string(frames - 1) + " " +
                            Quote((tmp / "grain.%04d.png").string()) + " --colorconvert sRGB linear -d half --compression piz -o " +
                            Quote((tmp / "grain.%04d.exr").string());
    if (std::system(png.c_str()) != 0 || std::system(exr.c_str()) != 0) return c;
    for (int i = 0; i < frames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "grain.%04d.png", i);
      fs::remove(tmp / name, ec);
    }
    fs::remove_all(dir, ec);
    fs::rename(tmp, dir, ec);
    if (ec) return c;
  }
  c.path = (dir / "grain.0000.exr").string();
  c.ffplay_input = {"-framerate", "24", "-start_number", "0", "-i", (dir / "grain.%04d.exr").string()};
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

 // Presses and releases one key in the window (given the focus first).
  bool PressKey(unsigned long keysym) {
    if (!w_) return false;
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
      XEvent ev{};
      ev.xkey.type = type;
      ev.xkey.window = w_;
      ev.xkey.root = DefaultRootWindow(d_);
      ev.xkey.same_screen = True;
      ev.xkey.keycode = XKeysymToKeycode(d_, static_cast<KeySym>(keysym));
      XSendEvent(d_, w_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
      XSync(d_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

bool PressKeyIn(int pid, const std::string& title, unsigned long keysym) {
  WindowReader r;
  return r.Find(pid, title) && r.PressKey(keysym);
}

int Luma(const unsigned char* p) { return (54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8; }

// Where the picture sits in the window.
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
  bool found = false;
  bool Same(const Placement& o) const {
    return found && o.found && std::abs(left - o.left) <= 1 && std::abs(top - o.top) <= 1 &&
           std::abs(width - o.width) <= 1 && std::abs(height - o.height) <= 1;
  }
  std::string Text() const {
    if (!found) return "none";
    char b[80];
    std::snprintf(b, sizeof b, "%d,%d %dx%d", left, top, width, height);
    return b;
  }
};

// The picture rectangle a player's status reports ("viewport"."picture_rect",
// x, y, width, height in window pixels).
Placement PlacementFromStatus(const nlohmann::json& s) {
  Placement pl;
  if (!s.is_object() || !s.contains("viewport") || !s["viewport"].is_object()) return pl;
  const nlohmann::json& r = s["viewport"].value("picture_rect", nlohmann::json());
  if (!r.is_array() || r.size() != 4 || !r[0].is_number()) return pl;
  pl.left = int(std::lround(r[0].get<double>()));
  pl.top = int(std::lround(r[1].get<double>()));
  pl.width = int(std::lround(r[2].get<double>()));
  pl.height = int(std::lround(r[3].get<double>()));
  pl.found = pl.width >= 32 && pl.height >= 8;
  return pl;
}

// ffplay shows the clip fitted into its window, centred.
Placement FittedInWindow(WindowReader& r, const Clip& clip) {
  Placement pl;
  int ww = 0, wh = 0;
  if (!r.Size(ww, wh) || ww < 32 || wh < 32) return pl;
  const double s = std::min(double(ww) / clip.width, double(wh) / clip.height);
  pl.width = int(clip.width * s + 0.5);
  pl.height = int(clip.height * s + 0.5);
  pl.left = (ww - pl.width) / 2;
  pl.top = (wh - pl.height) / 2;
  pl.found = true;
  return pl;
}

// One automation connection to a player started by this bench.
class Ipc {
 public:
  ~Ipc() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect(int port, double seconds, const std::function<bool()>& alive) {
    const auto t0 = Clock::now();
    while (SecondsSince(t0) < seconds && alive()) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        fd_ = fd;
        return true;
      }
      close(fd);
      SleepMs(20);
    }
    return false;
  }
  nlohmann::json Request(const nlohmann::json& request, double seconds = 10) {
    if (fd_ < 0) return nullptr;
    const std::string line = request.dump() + "\n";
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return nullptr;
    const auto t0 = Clock::now();
    while (SecondsSince(t0) < seconds) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        nlohmann::json j = nlohmann::json::parse(buffer_.substr(0, nl), nullptr, false);
        buffer_.erase(0, nl + 1);
        if (j.is_object() && j.contains("event")) continue;
        return j;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char b[65536];
      const ssize_t n = recv(fd_, b, sizeof b, 0);
      if (n <= 0) return nullptr;
      buffer_.append(b, size_t(n));
    }
    return nullptr;
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

// The frame number on screen, or -1 when the bar code cannot be read (no
// picture, a picture half drawn, anything but the picture under the cells).
int ReadNumber(WindowReader& r, const Placement& pl) {
  if (!pl.found) return -1;
  const int y0 = pl.top + int(pl.height * (1.0 - kBandHeight * 0.75));
  const int y1 = pl.top + int(pl.height * (1.0 - kBandHeight * 0.25));
  std::vector<unsigned char> bits, flipped;
  if (!r.Read(pl.left, y0, pl.width, 1, bits) || !r.Read(pl.left, y1, pl.width, 1, flipped)) return -1;
  int n = 0;
  for (int i = 0; i < kReadCells; ++i) {
    const int x = int((i + 0.5) * pl.width / kCells);
    const int a = Luma(&bits[size_t(x) * 3]), b = Luma(&flipped[size_t(x) * 3]);
    if ((a > 80 && a < 170) || (b > 80 && b < 170)) return -1;  // neither cell colour
    if ((a >= 170) == (b >= 170)) return -1;                   // not the complement
    if (a >= 170) n |= 1 << i;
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
  // Waits up to `seconds` for the process to end by itself.
  bool WaitExit(double seconds) {
    const auto t0 = Clock::now();
    while (Running() && SecondsSince(t0) < seconds) SleepMs(20);
    return !Running();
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

std::vector<std::string> FfplayArgs(const Clip& clip) {
  std::vector<std::string> a = {"-an", "-x", "1280", "-y", "720", "-window_title", kFfplayTitle, "-loglevel", "error",
                                "-stats"};
  if (clip.ffplay_input.empty()) a.push_back(clip.path);
  else a.insert(a.end(), clip.ffplay_input.begin(), clip.ffplay_input.end());
  return a;
}

// The load beside a figure: the 1-minute average, read when it is printed.
std::string LoadText() {
  char b[48];
  std::snprintf(b, sizeof b, "load %.1f", benchpairs::LoadAverage());
  return b;
}

struct FirstPicture {
  double ms = -1;
  int frame = -1;
};

// The time from `t0` until the window first shows a picture of the clip at
// `placement` (ffplay's: the clip fitted into its window), and the number of
// that picture; ms -1 when none shows within a minute. No credit is given
// for the frame shown: a side that starts its clock early pays for it.
FirstPicture TimeToFirstPicture(Proc& p, const std::string& title, const Clip& clip, Clock::time_point t0,
                                const Placement* placement) {
  WindowReader r;
  while (SecondsSince(t0) < 60) {
    if (!p.Running()) return {};
    if (r.Find(p.pid(), title)) {
      const Placement pl = placement ? *placement : FittedInWindow(r, clip);
      const int n = ReadNumber(r, pl);
      if (n >= 0 && n < int(clip.fps * clip.seconds)) return {SecondsSince(t0) * 1000.0, n};
    }
    SleepMs(2);
  }
  return {};
}

std::string PlayerBinary() { return std::string(VP_BINARY_DIR) + "/vestrelplayer"; }

// One launch of the player on `home`, timed to its first picture at the
// rectangle `learned`. Its status then tells where the picture really is:
// when that is not `learned` (or nothing was learned yet) the rectangle is
// learned and the launch does not count. The player is asked to quit, so a
// used profile keeps what it saves at exit.
FirstPicture PlayerLaunch(const Clip& clip, const std::string& home, Placement& learned) {
  const int port = e2e::FreePort();
  const auto t0 = Clock::now();
  Proc p(PlayerBinary(), {"--ipc-port", std::to_string(port), clip.path}, home);
  FirstPicture f;
  if (learned.found) {
    f = TimeToFirstPicture(p, kPlayerTitle, clip, t0, &learned);
    if (f.ms < 0)
      std::printf("  (no picture at %s within a minute, the player %s)\n", learned.Text().c_str(),
                  p.Running() ? "still running" : "gone");
  }
  Ipc ipc;
  Placement reported;
  if (ipc.Connect(port, 60, [&] { return p.Running(); })) {
    const auto t1 = Clock::now();
    while (SecondsSince(t1) < 60) {
      const nlohmann::json s = ipc.Request({{"cmd", "status"}});
      reported = PlacementFromStatus(s);
      if (reported.found && ShownFrame(s) >= 0) break;
      SleepMs(20);
    }
    ipc.Request({{"cmd", "quit"}}, 5);
  }
  p.WaitExit(15);
  if (!reported.Same(learned)) {
    if (learned.found)
      std::printf("  (the picture moved from %s to %s: launch not counted)\n", learned.Text().c_str(),
                  reported.Text().c_str());
    learned = reported;
    return {};
  }
  return f;
}

FirstPicture FfplayLaunch(const Clip& clip, const std::string& home) {
  const auto t0 = Clock::now();
  Proc p("ffplay", FfplayArgs(clip), home);
  return TimeToFirstPicture(p, kFfplayTitle, clip, t0, nullptr);
}

void StartToFirstFrame(const Clip& clip, int pairs) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run";
  Spread cold[2], warm[2], first_cold[2], first_warm[2];
  // A fresh profile in two halves, for both sides: new settings over the
  // used shader cache (XDG_CACHE_HOME, where Mesa keeps its compiled
  // shaders), and the used settings over an empty cache.
  Spread settings_only[2], cache_only[2];
  const std::string used[2] = {(root / "used-player").string(), (root / "used-ffplay").string()};
  for (const std::string& h : used) fs::remove_all(h);
  // Where the player puts its picture with new settings and with used ones.
  Placement new_settings, used_settings;
  auto launch = [&](int side, const std::string& home, Placement& pl) {
    return side == 0 ? PlayerLaunch(clip, home, pl) : FfplayLaunch(clip, home);
  };
  const std::string fresh_player = (root / "fresh-player").string();
  fs::remove_all(fresh_player);
  launch(0, fresh_player, new_settings);  // learns where the picture is
  for (int side = 0; side < 2; ++side) launch(side, used[side], used_settings);  // fills the used profiles
  launch(0, used[0], used_settings);
  for (int pair = 0; pair < pairs; ++pair) {
    for (int k = 0; k < 2; ++k) {
      const int side = (pair + k) % 2;  // which side goes first alternates
      const std::string fresh = (root / (side == 0 ? "fresh-player" : "fresh-ffplay")).string();
      fs::remove_all(fresh);
      const FirstPicture c = launch(side, fresh, new_settings);
      if (c.ms >= 0) {
        cold[side].Add(c.ms);
        first_cold[side].Add(c.frame);
      }
      const FirstPicture w = launch(side, used[side], used_settings);
      if (w.ms >= 0) {
        warm[side].Add(w.ms);
        first_warm[side].Add(w.frame);
      }
      // The two halves, each made from the used profile.
      for (int half = 0; half < 2; ++half) {
        fs::remove_all(fresh);
        fs::create_directories(fresh);
        for (const char* part : {"home", "config", "cache"}) {
          const bool keep = half == 0 ? std::string(part) == "cache" : std::string(part) != "cache";
          std::error_code ec;
          if (keep) fs::copy(fs::path(used[side]) / part, fs::path(fresh) / part, fs::copy_options::recursive, ec);
        }
        const FirstPicture h = launch(side, fresh, half == 0 ? new_settings : used_settings);
        if (h.ms >= 0) (half == 0 ? settings_only : cache_only)[side].Add(h.ms);
      }
    }
  }
  std::printf("start to first frame on screen, %s, from the launch, no credit for the frame shown, median "
              "(lowest .. highest) of %d pairs, %s:\n",
              clip.label.c_str(), pairs, LoadText().c_str());
  std::printf("  picture read at %s (fresh settings), %s (used settings); ffplay: the clip fitted to its window\n",
              new_settings.Text().c_str(), used_settings.Text().c_str());
  std::printf("  fresh profile  vestrelplayer %s ms   ffplay %s ms   ratio %s\n", cold[0].Text().c_str(),
              cold[1].Text().c_str(), Ratio(cold[0], cold[1]).c_str());
  std::printf("  used profile   vestrelplayer %s ms   ffplay %s ms   ratio %s\n", warm[0].Text().c_str(),
              warm[1].Text().c_str(), Ratio(warm[0], warm[1]).c_str());
  std::printf("  first frame number seen, fresh profile  vestrelplayer %s   ffplay %s\n",
              first_cold[0].Text("%.0f").c_str(), first_cold[1].Text("%.0f").c_str());
  std::printf("  first frame number seen, used profile   vestrelplayer %s   ffplay %s\n",
              first_warm[0].Text("%.0f").c_str(), first_warm[1].Text("%.0f").c_str());
  std::printf("  fresh settings, used shader cache  vestrelplayer %s ms   ffplay %s ms\n",
              settings_only[0].Text().c_str(), settings_only[1].Text().c_str());
  std::printf("  used settings, empty shader cache  vestrelplayer %s ms   ffplay %s ms\n",
              cache_only[0].Text().c_str(), cache_only[1].Text().c_str());
  // Lower is better here: the goal is ffplay's time or less.
  for (int used_profile = 0; used_profile < 2; ++used_profile) {
    const Spread& o = used_profile ? warm[0] : cold[0];
    const Spread& f = used_profile ? warm[1] : cold[1];
    const char* which = used_profile ? "used" : "fresh";
    if (o.v.empty() || f.v.empty()) {
      std::printf("start to first frame, %s profile, %s: no pair measured, %s, goal <= 1.00 x ffplay: missed\n",
                  which, clip.label.c_str(), LoadText().c_str());
      continue;
    }
    const double ratio = o.Median() / f.Median();
    std::printf("start to first frame, %s profile, %s: ours %.0f ms, peer (ffplay) %.0f ms, ratio %.2f, %s, "
                "goal <= 1.00 x ffplay: %s\n",
                which, clip.label.c_str(), o.Median(), f.Median(), ratio, LoadText().c_str(),
                ratio <= 1.0 ? "met" : "missed");
  }
}

int LastDropped(const std::string& output) {
  const size_t at = output.rfind("fd=");
  if (at == std::string::npos) return -1;
  return std::atoi(output.c_str() + at + 3);
}

struct PlayFigures {
  double distinct_per_s = 0;
  double missed_per_s = 0;  // frames due at the clip's rate that never showed
  double own_late_per_s = 0;
  double own_lost_per_s = 0;     // the player's "lost_frames" (ffplay: none)
  double own_dropped_per_s = 0;  // the player's "dropped_frames" (ffplay: none)
  double own_not_shown_per_s = 0;  // the player's "frames_not_shown"
  double own_brief_per_s = 0;      // the player's "frames_shown_briefly"
  double cpu_percent = 0;
  bool ok = false;
};

// Samples the bar code on the picture for `seconds`.
bool Sample(WindowReader& r, const Placement& pl, double seconds, std::set<int>& seen) {
  const auto t0 = Clock::now();
  int reads = 0, readable = 0;
  std::vector<int> order;
  while (SecondsSince(t0) < seconds) {
    const int n = ReadNumber(r, pl);
    if (n >= 0) ++readable;
    if (n >= 0 && seen.insert(n).second) order.push_back(n);
    ++reads;
    SleepMs(3);
  }
  if (std::getenv("VP_BENCH_DEBUG")) {
    std::fprintf(stderr, "picture at %s, %d reads (%d readable), first numbers:", pl.Text().c_str(), reads,
                 readable);
    for (size_t i = 0; i < order.size() && i < 16; ++i) std::fprintf(stderr, " %d", order[i]);
    std::fprintf(stderr, "\n");
  }
  return reads > 0;
}

// Frames never shown: those due at the clip's rate over the time read, less
// the distinct pictures seen (a player that stalls shows few pictures over a
// short span: counting only the gaps between the first and the last seen
// would miss what it never reached).
PlayFigures Figures(const std::set<int>& seen, double seconds, double fps, double cpu, double late) {
  PlayFigures f;
  if (seen.empty()) return f;
  f.distinct_per_s = double(seen.size()) / seconds;
  f.missed_per_s = std::max(0.0, fps - f.distinct_per_s);
  f.cpu_percent = 100.0 * cpu / seconds;
  f.own_late_per_s = late / seconds;
  f.ok = true;
  return f;
}

double PlaybackCount(const nlohmann::json& s, const char* key) {
  if (!s.is_object() || !s.contains("playback") || !s["playback"].is_object()) return 0;
  const nlohmann::json& v = s["playback"].value(key, nlohmann::json());
  return v.is_number() ? v.get<double>() : 0.0;
}

PlayFigures PlayerPlayback(const Clip& clip, double seconds) {
  PlayFigures none;
  const std::string dir = (fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run" / "play").string();
  e2e::Player p(dir, {clip.path});
  if (!p.Connect(60)) {
    std::printf("  (the player did not answer on its automation port)\n");
    return none;
  }
  const auto t0 = Clock::now();
  bool shown = false;
  while (!shown && SecondsSince(t0) < 90) {
    const nlohmann::json s = p.Request({{"cmd", "status"}});
    shown = ShownFrame(s) == 0 && PlacementFromStatus(s).found;
    if (!shown) SleepMs(20);
  }
  WindowReader r;
  if (!shown || !r.Find(p.pid(), kPlayerTitle)) {
    std::printf("  (the player showed no first frame within 90 s)\n");
    return none;
  }
  p.Request({{"cmd", "play"}});
  SleepMs(1000);
  const nlohmann::json a = p.Request({{"cmd", "status"}});
  const Placement pl = PlacementFromStatus(a);
  if (!pl.found) {
    std::printf("  (no picture rectangle in the player's status)\n");
    return none;
  }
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
  if (!PlacementFromStatus(b).Same(pl)) std::printf("  (the picture moved while it was read: %s)\n",
                                                    PlacementFromStatus(b).Text().c_str());
  const double late = PlaybackCount(b, "late_frames") - PlaybackCount(a, "late_frames");
  PlayFigures f = Figures(seen, dt, clip.fps, c1.cpu - c0.cpu, late);
  f.own_lost_per_s = (PlaybackCount(b, "lost_frames") - PlaybackCount(a, "lost_frames")) / dt;
  f.own_dropped_per_s = (PlaybackCount(b, "dropped_frames") - PlaybackCount(a, "dropped_frames")) / dt;
  f.own_not_shown_per_s = (PlaybackCount(b, "frames_not_shown") - PlaybackCount(a, "frames_not_shown")) / dt;
  f.own_brief_per_s = (PlaybackCount(b, "frames_shown_briefly") - PlaybackCount(a, "frames_shown_briefly")) / dt;
  return f;
}

// Waits up to 30 s until ffplay's window shows a picture of the clip, whose
// place in the window it leaves in `pl`.
bool FfplayShowsTheClip(Proc& f, const Clip& clip, WindowReader& r, Placement& pl) {
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < 30) {
    if (r.Find(f.pid(), kFfplayTitle) && (pl = FittedInWindow(r, clip)).found && ReadNumber(r, pl) >= 0) return true;
    SleepMs(5);
  }
  pl.found = false;
  return false;
}

// ffplay started on the clip in a fresh home "run/`leaf`", once its window
// shows the clip; none when it did not within 30 s.
std::unique_ptr<Proc> FfplayShowing(const Clip& clip, const std::string& leaf, WindowReader& r, Placement& pl) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run" / leaf;
  fs::remove_all(dir);
  auto f = std::make_unique<Proc>("ffplay", FfplayArgs(clip), dir.string());
  if (!FfplayShowsTheClip(*f, clip, r, pl)) return nullptr;
  return f;
}

PlayFigures FfplayPlayback(const Clip& clip, double seconds) {
  PlayFigures none;
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run" / "ffplay-play";
  fs::remove_all(dir);
  Proc f("ffplay", FfplayArgs(clip), dir.string());
  WindowReader r;
  Placement pl;
  if (!FfplayShowsTheClip(f, clip, r, pl)) return none;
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
  return Figures(seen, dt, clip.fps, c1.cpu - c0.cpu, fd0 >= 0 && fd1 >= 0 ? double(fd1 - fd0) : 0.0);
}

void SteadyPlayback(const Clip& clip, int pairs, double seconds) {
  Spread distinct[2], missed[2], late[2], cpu[2], lost, dropped, not_shown, brief;
  benchpairs::Pairs shown;
  std::vector<double> cpu_ratios;  // ours over ffplay's, pair by pair
  for (int pair = 0; pair < pairs; ++pair) {
    PlayFigures got[2];
    for (int k = 0; k < 2; ++k) {
      const int side = (pair + k) % 2;
      got[side] = side == 0 ? PlayerPlayback(clip, seconds) : FfplayPlayback(clip, seconds);
      const PlayFigures& f = got[side];
      if (!f.ok) continue;
      distinct[side].Add(f.distinct_per_s);
      missed[side].Add(f.missed_per_s);
      late[side].Add(f.own_late_per_s);
      cpu[side].Add(f.cpu_percent);
      if (side == 0) {
        lost.Add(f.own_lost_per_s);
        dropped.Add(f.own_dropped_per_s);
        not_shown.Add(f.own_not_shown_per_s);
        brief.Add(f.own_brief_per_s);
      }
    }
    if (got[0].ok && got[1].ok) shown.Add(got[0].distinct_per_s, got[1].distinct_per_s);
    if (got[0].ok && got[1].ok && got[1].cpu_percent > 0) cpu_ratios.push_back(got[0].cpu_percent / got[1].cpu_percent);
  }
  std::printf("steady playback, %s at %.0f fps, %.0f s measured, median (lowest .. highest) of %d pairs, %s:\n",
              clip.label.c_str(), clip.fps, seconds, pairs, LoadText().c_str());
  std::printf("  distinct pictures presented per second  vestrelplayer %s   ffplay %s   ratio %s\n",
              distinct[0].Text("%.2f").c_str(), distinct[1].Text("%.2f").c_str(),
              Ratio(distinct[0], distinct[1]).c_str());
  std::printf("  frames due but never shown per second   vestrelplayer %s   ffplay %s\n",
              missed[0].Text("%.2f").c_str(), missed[1].Text("%.2f").c_str());
  std::printf("  own late count per second               vestrelplayer %s (judge)   ffplay %s (dropped)\n",
              late[0].Text("%.2f").c_str(), late[1].Text("%.2f").c_str());
  std::printf("  own status per second                   vestrelplayer \"frames_not_shown\" %s, \"frames_shown_briefly\" %s, "
              "\"lost_frames\" %s, \"dropped_frames\" %s\n",
              not_shown.Text("%.2f").c_str(), brief.Text("%.2f").c_str(), lost.Text("%.2f").c_str(),
              dropped.Text("%.2f").c_str());
  std::printf("  processor use, %% of a core              vestrelplayer %s   ffplay %s\n", cpu[0].Text().c_str(),
              cpu[1].Text().c_str());
  // At least as many pictures as ffplay shows beside it.
  benchpairs::PrintFigure("steady playback, " + clip.label + ", distinct pictures per second", "pictures/s", shown,
                          1.0, "ffplay");
  // At most twice ffplay's processor time for 1080p H.264 (lower is better).
  const bool goal = clip.label.find("1080p") != std::string::npos;
  if (cpu_ratios.empty()) {
    std::printf("steady playback, %s, processor use: no pair measured, %s%s\n", clip.label.c_str(),
                LoadText().c_str(), goal ? ", goal <= 2.00 x ffplay: missed" : "");
    return;
  }
  std::vector<double> r = cpu_ratios;
  std::sort(r.begin(), r.end());
  const double median = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
  std::printf("steady playback, %s, processor use: ratio %.2f x ffplay (median of %zu pairs, spread %.2f-%.2f), %s",
              clip.label.c_str(), median, r.size(), r.front(), r.back(), LoadText().c_str());
  if (goal) std::printf(", goal <= 2.00 x ffplay: %s", median <= 2.0 ? "met" : "missed");
  std::printf("\n");
}

// Processor use of `pid` over one second.
double CpuPercentOverASecond(int pid) {
  const ProcTimes a = CpuOf(pid);
  const auto t0 = Clock::now();
  SleepMs(1000);
  const ProcTimes b = CpuOf(pid);
  return a.ok && b.ok ? 100.0 * (b.cpu - a.cpu) / SecondsSince(t0) : -1.0;
}

// Waits until the process spends under 3 % of a core for two seconds
// running (the background fills are over); the seconds waited, or -1 when
// it did not settle within `limit`.
double WaitForQuiet(int pid, double limit) {
  const auto t0 = Clock::now();
  int quiet = 0;
  while (SecondsSince(t0) < limit) {
    const double pct = CpuPercentOverASecond(pid);
    if (pct < 0) return -1;
    quiet = pct < 3.0 ? quiet + 1 : 0;
    if (quiet >= 2) return SecondsSince(t0);
  }
  return -1;
}

constexpr double kPausedGoal = 2.0;  // % of a core: one interface redraw a second, nothing else

void PausedCpu(const Clip& clip, int runs) {
  Spread cpu[2], settle[2];
  int unsettled[2] = {0, 0};
  std::map<std::string, double> by_thread;
  const double kSettleLimit = 60;
  for (int run = 0; run < runs; ++run) {
    for (int k = 0; k < 2; ++k) {
      const int side = (run + k) % 2;
      if (side == 0) {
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
        // Nothing is asked from here on; the thumbnails and the timeline's
        // fills run until they are done.
        const double waited = WaitForQuiet(p.pid(), kSettleLimit);
        if (waited < 0) ++unsettled[0];
        else settle[0].Add(waited);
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
        cpu[0].Add(100.0 * (c1.cpu - c0.cpu) / dt);
        for (const auto& [tid, t] : threads1) {
          const auto it = threads0.find(tid);
          const double before = it == threads0.end() ? 0.0 : it->second.second;
          // llvmpipe's rasteriser threads are one role.
          std::string role = t.first.rfind("llvmpipe", 0) == 0 ? "llvmpipe-*" : t.first;
          by_thread[role] += 100.0 * (t.second - before) / dt / runs;
        }
      } else {
        WindowReader r;
        Placement pl;
        const std::unique_ptr<Proc> ff = FfplayShowing(clip, "ffplay-paused", r, pl);
        if (!ff) continue;
        Proc& f = *ff;
        // ffplay pauses on the "p" key; it is paused once its picture stays.
        bool paused = false;
        for (int attempt = 0; attempt < 3 && !paused; ++attempt) {
          PressKeyIn(f.pid(), kFfplayTitle, XK_p);
          SleepMs(300);
          const int a = ReadNumber(r, pl);
          SleepMs(500);
          paused = a >= 0 && a == ReadNumber(r, pl);
        }
        if (!paused) continue;
        const double waited = WaitForQuiet(f.pid(), kSettleLimit);
        if (waited < 0) ++unsettled[1];
        else settle[1].Add(waited);
        const ProcTimes c0 = CpuOf(f.pid());
        const auto t_a = Clock::now();
        SleepMs(5000);
        const ProcTimes c1 = CpuOf(f.pid());
        if (c0.ok && c1.ok) cpu[1].Add(100.0 * (c1.cpu - c0.cpu) / SecondsSince(t_a));
      }
    }
  }
  std::printf("paused with nothing changing, %s, 5 s measured once the process stayed under 3 %% of a core for 2 s, "
              "median (lowest .. highest) of %d runs, %s:\n",
              clip.label.c_str(), runs, LoadText().c_str());
  std::printf("  seconds until the fills settled  vestrelplayer %s   ffplay %s", settle[0].Text().c_str(),
              settle[1].Text().c_str());
  if (unsettled[0] || unsettled[1])
    std::printf("   (not settled within %.0f s: vestrelplayer %d, ffplay %d runs)", kSettleLimit, unsettled[0],
                unsettled[1]);
  std::printf("\n  processor use, %% of a core   vestrelplayer %s   ffplay %s\n", cpu[0].Text("%.2f").c_str(),
              cpu[1].Text("%.2f").c_str());
  std::vector<std::pair<double, std::string>> top;
  for (const auto& [role, pct] : by_thread) top.emplace_back(pct, role);
  std::sort(top.rbegin(), top.rend());
  std::printf("  by thread (mean):");
  for (size_t i = 0; i < top.size() && i < 5; ++i) std::printf(" %s %.2f%%", top[i].second.c_str(), top[i].first);
  std::printf("\n");
  if (cpu[0].v.empty()) {
    std::printf("paused processor use, %s: no run measured, %s, goal <= %.2f %% of a core: missed\n",
                clip.label.c_str(), LoadText().c_str(), kPausedGoal);
  } else {
    std::printf("paused processor use, %s, after the fills settled: ours %.2f %% of a core, peer (ffplay paused) %s %%, "
                "%s, goal <= %.2f %% of a core: %s\n",
                clip.label.c_str(), cpu[0].Median(), cpu[1].v.empty() ? "n/a" : cpu[1].Text("%.2f").c_str(),
                LoadText().c_str(), kPausedGoal, cpu[0].Median() <= kPausedGoal ? "met" : "missed");
  }
}

// `stress --cpu N` in a process group of its own, ended with it (its
// workers too) by the group's id.
class Stress {
 public:
  explicit Stress(int workers) {
    const std::string n = std::to_string(workers);
    std::vector<std::string> args = {"stress", "--cpu", n, "--quiet"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "stress", nullptr, &attr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawnattr_destroy(&attr);
    if (pid_ > 0) SleepMs(2000);  // the load to build up
  }
  ~Stress() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Processor use, % of a core, in each second after a pause that follows
// `play_s` of playback; for the player and for ffplay (paused with its "p" key).
std::vector<double> CpuAfterPause(int pid, double seconds) {
  std::vector<double> per_second;
  ProcTimes prev = CpuOf(pid);
  auto t_prev = Clock::now();
  while (int(per_second.size()) < int(seconds)) {
    SleepMs(1000);
    const ProcTimes now = CpuOf(pid);
    if (!now.ok || !prev.ok) break;
    per_second.push_back(100.0 * (now.cpu - prev.cpu) / SecondsSince(t_prev));
    prev = now;
    t_prev = Clock::now();
  }
  return per_second;
}

constexpr double kYieldGoal = 10.0;  // % of a core from 2 s after the pause

void PauseYield(const Clip& clip, int runs) {
  const double kPlay = 5, kAfter = 6;
  std::vector<Spread> after[2];
  after[0].resize(size_t(kAfter));
  after[1].resize(size_t(kAfter));
  for (int run = 0; run < runs; ++run) {
    for (int k = 0; k < 2; ++k) {
      const int side = (run + k) % 2;
      std::vector<double> got;
      if (side == 0) {
        const std::string dir = (fs::path(VP_BINARY_DIR) / "bench_fixtures" / "mainloop" / "run" / "yield").string();
        e2e::Player p(dir, {clip.path});
        if (!p.Connect(30)) continue;
        const nlohmann::json shown = p.RequestUntil({{"cmd", "status"}}, [](const nlohmann::json& s) {
          return ShownFrame(s) == 0;
        }, 30);
        if (ShownFrame(shown) != 0) continue;
        p.Request({{"cmd", "play"}});
        SleepMs(int(kPlay * 1000));
        p.Request({{"cmd", "pause"}});
        got = CpuAfterPause(p.pid(), kAfter);
        p.Request({{"cmd", "quit"}});
        p.WaitExit(10);
      } else {
        WindowReader r;
        Placement pl;
        const std::unique_ptr<Proc> ff = FfplayShowing(clip, "ffplay-yield", r, pl);
        if (!ff) continue;
        Proc& f = *ff;
        SleepMs(int(kPlay * 1000));
        PressKeyIn(f.pid(), kFfplayTitle, XK_p);
        got = CpuAfterPause(f.pid(), kAfter);
      }
      for (size_t i = 0; i < got.size() && i < after[side].size(); ++i) after[side][i].Add(got[i]);
    }
  }
  std::printf("after a pause that follows %.0f s of playback, %s, processor use in each second, %% of a core, median "
              "(lowest .. highest) of %d runs, %s:\n",
              kPlay, clip.label.c_str(), runs, LoadText().c_str());
  for (size_t i = 0; i < after[0].size(); ++i)
    std::printf("  %zu-%zu s  vestrelplayer %s   ffplay %s\n", i, i + 1, after[0][i].Text().c_str(),
                after[1][i].Text().c_str());
  double worst = -1;
  for (size_t i = 2; i < after[0].size(); ++i)
    if (!after[0][i].v.empty()) worst = std::max(worst, after[0][i].Median());
  if (worst < 0) {
    std::printf("background work after a pause, %s: no run measured, %s: missed\n", clip.label.c_str(),
                LoadText().c_str());
  } else {
    std::printf("background work after a pause, %s: ours at most %.1f %% of a core from 2 s after the pause, peer "
                "(ffplay paused) %s %% in its third second, %s, goal <= %.0f %% of a core: %s\n",
                clip.label.c_str(), worst, after[1].size() > 2 ? after[1][2].Text().c_str() : "n/a",
                LoadText().c_str(), kYieldGoal, worst <= kYieldGoal ? "met" : "missed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 3, start_pairs = 5;
  double seconds = 8;
  bool quick = false;
  int start_only = 0;  // --start N: only start to first frame, N pairs
  int start_sequence = 0;  // --start-sequence N: the same with the EXR sequence
  int start_busy = 0;      // --start-busy N: the 1080p clip on a busy machine
  std::string only;    // --only play|play59|paused|yield|stress: only that part
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--quick") quick = true;
    if (std::string(argv[i]) == "--start" && i + 1 < argc) start_only = std::max(1, std::atoi(argv[++i]));
    if (std::string(argv[i]) == "--only" && i + 1 < argc) only = argv[++i];
    if (std::string(argv[i]) == "--start-sequence" && i + 1 < argc)
      start_sequence = std::max(1, std::atoi(argv[++i]));
    if (std::string(argv[i]) == "--start-busy" && i + 1 < argc) start_busy = std::max(1, std::atoi(argv[++i]));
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
  if (start_busy > 0) {
    const int n = int(std::max(1u, std::thread::hardware_concurrency()));
    const Stress stress(n);
    if (!stress.ok()) {
      std::printf("bench_mainloop: stress could not start: no busy figures\n");
      return 1;
    }
    Clip busy = hd;
    busy.label += " beside stress --cpu " + std::to_string(n);
    StartToFirstFrame(busy, start_busy);
    return 0;
  }
  if (start_sequence > 0) {
    const Clip exr = MakeExrSequence("2K 2048x1080 PIZ EXR half", 2048, 1080, 10);
    if (exr.path.empty()) {
      std::printf("bench_mainloop: could not make the EXR sequence with ffmpeg and oiiotool\n");
      return 1;
    }
    StartToFirstFrame(exr, start_sequence);
    return 0;
  }
  if (only.empty()) StartToFirstFrame(hd, start_pairs);
  if (only.empty() || only == "play") {
    SteadyPlayback(hd, pairs, seconds);
    SteadyPlayback(uhd, pairs, seconds);
  }
  if (only.empty() || only == "play" || only == "play59") {
    // 59.94 fps: 8 s stays under the 512 frames the bar code is read to;
    // the measure ends before the clip does.
    const Clip hfr = MakeClip("720p59.94 H.264 8 Mbit/s", 1280, 720, 8, 8, "60000/1001", 60000.0 / 1001.0);
    if (!hfr.path.empty()) SteadyPlayback(hfr, pairs, std::min<double>(seconds, hfr.seconds - 2.5));
  }
  if (only.empty() || only == "paused") PausedCpu(hd, quick ? 1 : 3);
  if (only.empty() || only == "paused" || only == "yield") PauseYield(hd, quick ? 1 : 3);
  if (only.empty() || only == "stress") {
    // Heavy clips beside `stress --cpu N` on every processor: what each side
    // still shows of what is due.
    const Clip prores = MakeClip("UHD 2160p24 ProRes 4444", 3840, 2160, 0, 12, "24", 24,
                                 "-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le", "prores4444.mov");
    const Clip exr = MakeExrSequence("2K 2048x1080 PIZ EXR half", 2048, 1080, 10);
    const int n = std::max(1, int(std::thread::hardware_concurrency()));
    for (Clip c : {prores, exr}) {
      if (c.path.empty()) {
        std::printf("bench_mainloop: could not make the %s clip\n", c.label.c_str());
        continue;
      }
      const Stress stress(n);
      if (!stress.ok()) {
        std::printf("bench_mainloop: stress could not start: no loaded figures\n");
        break;
      }
      c.label += " beside stress --cpu " + std::to_string(n);
      SteadyPlayback(c, pairs, seconds);
    }
  }
  return 0;
}
