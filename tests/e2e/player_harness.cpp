/*
 * Starts player processes on an X display with a profile of their own, drives them with JSON lines
 * over a loopback socket and with X events, and reads back the pixels of their windows. A Player
 * constructor spawns the process, Connect must succeed before requests work, and then each request
 * takes the next non-event line as its reply while events collect for WaitEvent. Input helpers
 * pace themselves by the frame counter in the status reply. Test clips are made once by ffmpeg
 * under a lock between processes, and their colours or binary frame numbers let the pixel readers
 * tell which frame is showing.
 */
#include "player_harness.h"
#include "coded_clip.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened reads as an empty string, so Log() and Output() work before the
// player has written anything.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Wraps a string in single quotes for the shell that system() and popen() run. A quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ctest gives each e2e test one "display" slot ("id:93,slots:1"), whose id
// is the number of the lane's own Xvfb (scripts/run-tests.sh): the test,
// its players and its read-backs use that display.
std::string LaneDisplay() {
  const char* slot = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
  if (slot) {
    const std::string s = slot;
    // With "id:93,slots:1" the id starts at 0 and the comma is at 5, so substr(3, 2) gives "93"
    // and DISPLAY becomes ":93". Without a comma the length is huge and substr stops at the end of
    // the string.
    const size_t at = s.find("id:");
    if (at != std::string::npos) {
      const std::string id = s.substr(at + 3, s.find(',', at) - at - 3);
      if (!id.empty()) setenv("DISPLAY", (":" + id).c_str(), 1);
    }
  }
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}
// Set during static initialisation, so DISPLAY already names the lane when a test opens its first
// connection. XOpenDisplay(nullptr) here and the DISPLAY that Spawn passes on then agree.
const std::string kLaneDisplay = LaneDisplay();

// One display has one pointer and one keyboard focus: a test process that
// starts players holds the display's lock until it ends, so tests started
// side by side without lanes (a plain `ctest -j` on one DISPLAY) take turns
// instead of moving each other's pointer.
void HoldDisplay() {
  // The static runs the lambda once per process, however many players start. The descriptor is
  // kept open on purpose: the kernel drops the lock when the process ends, even after a crash.
  static const int fd = [] {
    // The display name becomes part of a file name, so ":93" turns into "_93" and a slash cannot
    // point into another folder.
    std::string name = kLaneDisplay;
    for (char& c : name)
      if (c == '/' || c == ':') c = '_';
    const std::string path = "/tmp/.vp-e2e-display" + name + ".lock";
    // O_CLOEXEC keeps the descriptor out of the players. A flock lives as long as any copy of its
    // open file, so a player that outlasted the test would otherwise keep the display locked.
    const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (f >= 0) ::flock(f, LOCK_EX);
    // The lane's pointer stays where the test before left it, maybe over
    // what this test reads: it starts in the screen's far corner instead.
    if (Display* d = XOpenDisplay(nullptr)) {
      const int screen = DefaultScreen(d);
      XWarpPointer(d, None, RootWindow(d, screen), 0, 0, 0, 0, DisplayWidth(d, screen) - 1,
                   DisplayHeight(d, screen) - 1);
      // Waits until the server has handled the warp, so the pointer is in the corner before a
      // player starts.
      XSync(d, False);
      XCloseDisplay(d);
    }
    return f;
  }();
  (void)fd;
}

}  // namespace

namespace {
// flock() locks belong to the open file: a second open of the same lock in
// this process would wait on itself, so nested takers share one.
struct HeldLock {
  // Opened by the first taker of a path and closed by the last; count is the number of FixtureLock
  // objects now alive on that path.
  int fd = -1;
  int count = 0;
};
// Keyed by the lock file's path. Being a function's static, the map exists from its first use,
// whichever static initialiser comes first.
std::map<std::string, HeldLock>& HeldLocks() {
  static std::map<std::string, HeldLock> held;
  return held;
}
std::mutex& HeldLocksMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

// Takes the folder's lock, waiting while another process has it. Within this process a second
// taker only raises the count, so the lock keeps processes apart but not threads of the same
// process.
FixtureLock::FixtureLock(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Two spellings of one folder must give one map key, or a nested taker would open the file again
  // and wait on itself. weakly_canonical is used because the lock file may not exist yet; if it
  // fails, the plain path serves as the key.
  path_ = fs::weakly_canonical(fs::path(dir) / ".fixture-lock", ec).string();
  if (path_.empty()) path_ = (fs::path(dir) / ".fixture-lock").string();
  std::lock_guard<std::mutex> g(HeldLocksMutex());
  HeldLock& h = HeldLocks()[path_];
  if (h.count++ == 0) {
    h.fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (h.fd >= 0) ::flock(h.fd, LOCK_EX);
  }
}

FixtureLock::~FixtureLock() {
  std::lock_guard<std::mutex> g(HeldLocksMutex());
  HeldLock& h = HeldLocks()[path_];
  // Closing the last descriptor releases the flock. The entry is erased so the next taker opens
  // the file afresh, while the lock file stays on disk: if it were deleted, two processes could
  // lock two different files of the same name.
  if (--h.count == 0) {
    if (h.fd >= 0) ::close(h.fd);
    HeldLocks().erase(path_);
  }
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname reads back. The
// socket is closed again so that the player can bind the number itself. A failed bind gives 0.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// Makes a 48 frame clip whose halves change colour every 8 frames, and returns its path, or an
// empty string if ffmpeg or the rename fails. For frame 20, floor(20/8) is 2: the top is (90, 210,
// 90) and the bottom (220, 100, 90) before encoding. DecodedHalves gives the colours after
// encoding, which are the ones to compare with.
std::string FixtureClip() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "halves_48f.mp4";
  const FixtureLock lock(dir.string());
  std::error_code ec;
  // A clip that is already there is used as it is, so a change to the filter or the encoder
  // options takes effect only after the old file is deleted or the name is changed. The same holds
  // for the other clip makers.
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  // ffmpeg writes under a name of this process and the finished file is renamed into place in the
  // same folder, so an interrupted run leaves no half clip under the final name. The name still
  // ends in .mp4 because ffmpeg chooses the container by it.
  const fs::path tmp = dir / ("halves.tmp" + std::to_string(getpid()) + ".mp4");
  const std::string filter =
      "color=c=black:s=320x240:r=24:d=2,format=rgb24,"
      "geq=r='if(lt(Y\\,H/2)\\,30+30*floor(N/8)\\,220)':g='if(lt(Y\\,H/2)\\,210\\,40+30*floor(N/8))':b='90'";
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(filter) +
                          " -frames:v 48 -c:v libx264 -pix_fmt yuv420p -g 12 " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// The clip is cached by name alone: a second call with the same name but another colour, size or
// length returns the first clip. Callers need a different name for each variant.
std::string FlatColourClip(const std::string& name, const std::string& colour, int width, int height, int frames) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / (name + ".mp4");
  const FixtureLock lock(dir.string());
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = dir / (name + ".tmp" + std::to_string(getpid()) + ".mp4");
  const std::string src = "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=24";
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(src) + " -frames:v " +
                          std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// FrameCodedClipWith with H.264 and a key frame at least every 48 frames. Here the name carries
// its own extension, unlike in FlatColourClip.
std::string FrameCodedClip(const std::string& name, int width, int height, const std::string& rate, int frames) {
  return FrameCodedClipWith(name, width, height, rate, frames, "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 48");
}

// Draws each frame's number as a row of 12 boxes on blue, lowest bit on the left, white for 1 and
// black for 0. Frame 5 has boxes 0 and 2 white. Twelve bits hold 0 to 4095, so frame 4096 reads as
// 0 again. FrameCodeOnRow is the reader and relies on the same geometry and colours.
std::string FrameCodedClipWith(const std::string& name, int width, int height, const std::string& rate, int frames,
                               const std::string& codec) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / name;
  const FixtureLock lock(dir.string());
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  // ffmpeg picks the container from the extension; a name without one is an MP4.
  const std::string ext = fs::path(name).has_extension() ? fs::path(name).extension().string() : ".mp4";
  const fs::path tmp = dir / (name + ".tmp" + std::to_string(getpid()) + ext);
  // The width is 14 cells: a blue margin of one cell on each side and 12 boxes between. At 1280 x
  // 720 a cell is 91 pixels and a box 82 wide, the first at x 91 and the last at x 1092; the row
  // starts at y 288 and is 144 high.
  const int cell = width / 14;
  std::string boxes = "format=yuv420p";
  for (int i = 0; i < 12; ++i) {
    const std::string box = "drawbox=x=" + std::to_string(cell * (i + 1)) + ":y=" + std::to_string(height * 2 / 5) +
                            ":w=" + std::to_string(cell - cell / 10) + ":h=" + std::to_string(height / 5);
    // The black box is always drawn, and the white one covers it on frames whose bit i is set. For
    // n = 5 and i = 2, floor(5/4) is 1 and odd, so the box is white; for i = 1, floor(5/2) is 2
    // and even, so it stays black.
    boxes += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
             std::to_string(1 << i) + "),2),1)'";
  }
  // This blue is (32, 80, 160). The reader finds the picture's edges by it, so a new background
  // must still pass the blue test in FrameCodeOnRow and must not be as bright as white or as dark
  // as black.
  const std::string src = "color=c=0x2050a0:s=" + std::to_string(width) + "x" + std::to_string(height) +
                          ":r=" + rate;
  // codec goes in unquoted so that the shell splits it into separate ffmpeg arguments.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(src) + " -vf " + Quote(boxes) +
                          " -frames:v " + std::to_string(frames) +
                          " " + codec + " " + Quote(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// Writes a shell script named xdg-open that adds its arguments as one line to opened.txt in its
// own folder. A player reaches it when bin comes first on the PATH given to it; the test then
// reads opened.txt to see what was opened.
std::string FakeXdgOpen(const std::string& bin) {
  fs::create_directories(bin);
  const std::string p = bin + "/xdg-open";
  // The list is replaced whole by rename, so a reader never sees half a line.
  std::ofstream(p) << "#!/bin/sh\n"
                   << "d=\"$(dirname \"$0\")\"\n"
                   << "{ [ -e \"$d/opened.txt\" ] && cat \"$d/opened.txt\"; printf '%s\\n' \"$*\"; } > \"$d/opened.$$\"\n"
                   << "mv \"$d/opened.$$\" \"$d/opened.txt\"\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

// Asks the owner of the CLIPBOARD selection for its text as UTF-8. The text stays with the owning
// program, which has to be running and handling events to answer. No display, no owner, a refusal
// and a timeout all give an empty string, the same as an empty clipboard.
std::string ClipboardText(double seconds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {};
  // This window is never mapped; it only gives the answer a place to land, as a property on it.
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom into = XInternAtom(d, "VP_E2E_CLIPBOARD", False);
  // The owner stores the converted text in the property and a SelectionNotify event says it is
  // done. The flush is needed because nothing else sends the buffered request before the wait
  // begins.
  XConvertSelection(d, clipboard, utf8, into, w, CurrentTime);
  XFlush(d);
  std::string text;
  const auto t0 = std::chrono::steady_clock::now();
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    // XNextEvent would block without limit when no answer comes, so events are taken only while
    // some are pending and the outer loop keeps the time limit.
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != SelectionNotify) continue;
      answered = true;
      // None means that nobody owns the selection or that the owner cannot give UTF-8. It counts
      // as an answer, so the wait ends here with empty text.
      if (e.xselection.property == None) break;
      Atom type = None;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      // The length is counted in 32-bit units, so 1 << 20 allows up to 4 MiB. On return n counts
      // items of the property's format, which are bytes for UTF-8 text.
      if (XGetWindowProperty(d, w, into, 0, 1 << 20, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
              Success &&
          data) {
        text.assign(reinterpret_cast<const char*>(data), n);
        XFree(data);
      }
      break;
    }
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return text;
}

// A strict CSV reader: every record, the last included, ends in CRLF, and quotes may only enclose
// a whole field. The line a,"b ""c""" gives the fields a and b "c", and a line ending in a comma
// has an empty last field. Empty text succeeds with no records. On failure the records read so far
// stay in the list and error names the byte.
bool ReadCsv(const std::string& text, std::vector<std::vector<std::string>>& records, std::string& error) {
  records.clear();
  std::vector<std::string> record;
  std::string field;
  size_t i = 0;
  // i is captured by reference, so the message gives the place where the scan stopped. The false
  // it returns lets each check leave the reader in one statement.
  auto fail = [&](const std::string& why) {
    error = "at byte " + std::to_string(i) + ": " + why;
    return false;
  };
  while (i < text.size()) {
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return fail("a quoted field is not closed");
        if (text[i] == '"') {
          // Two quotes in a row inside a quoted field stand for one; a single quote closes it.
          // Commas and line ends before the closing quote are plain content.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r') return fail("text after a closing quote");
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r') {
        if (text[i] == '"') return fail("a quote inside an unquoted field");
        if (text[i] == '\n') return fail("a line feed without its carriage return");
        field += text[i++];
      }
    }
    // Both kinds of field meet here, with i on a comma, on a carriage return or at the end of the
    // text. The end is an error because a finished record returns to the outer loop's test
    // instead.
    if (i >= text.size()) return fail("the last record has no CRLF");
    if (text[i] == ',') {
      record.push_back(field);
      field.clear();
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || text[i + 1] != '\n') return fail("a carriage return without its line feed");
    record.push_back(field);
    field.clear();
    records.push_back(record);
    record.clear();
    i += 2;
  }
  error.clear();
  return true;
}

// Gives the fourth number of the menu bar's rectangle, cut to a whole number. When the status has
// no menu, the menu is not drawn or the rectangle is malformed, the result is 0.
int MenuBarBottom(const nlohmann::json& status) {
  if (!status.is_object() || !status.contains("main_menu")) return 0;
  const nlohmann::json& m = status["main_menu"];
  if (!m.value("drawn", false) || !m.contains("bar") || !m["bar"].is_array() || m["bar"].size() != 4) return 0;
  return int(m["bar"][3].get<double>());
}

// Tries the middle row first, which is enough when the picture fills the window, and scans the
// other rows only if that fails. Gives -1 when no code can be read.
int FrameCodeOnScreen(const std::vector<unsigned char>& rgb, int width, int height) {
  const int middle = FrameCodeOnRow(rgb, width, height, height / 2);
  if (middle >= 0) return middle;
  // Panels around the viewer move the picture off the window's middle: the
  // code most rows agree on, when enough of them do (the boxes are a fifth
  // of the picture high).
  std::map<int, int> votes;
  // Every second row votes. Eight agreeing votes span at least 15 pixel rows, so with boxes a
  // fifth of the height the picture must be about 75 pixels high to be read this way. A few stray
  // rows that happen to look like a code are not enough.
  for (int y = 0; y < height; y += 2) {
    const int code = FrameCodeOnRow(rgb, width, height, y);
    if (code >= 0) ++votes[code];
  }
  int best = -1, most = 0;
  // The map runs in rising order and only a larger count replaces the best, so in a tie the
  // smaller code wins.
  for (const auto& [code, n] : votes)
    if (n > most) {
      best = code;
      most = n;
    }
  return most >= 8 ? best : -1;
}

// Reads the code from one row: the first and last blue pixels give the picture's left and right
// edges, and 12 samples between them give the bits. Because positions are taken relative to those
// edges, the picture may be scaled or shifted. Gives -1 when the row is outside the picture or
// crosses it above or below the boxes.
int FrameCodeOnRow(const std::vector<unsigned char>& rgb, int width, int height, int y) {
  if (width <= 0 || height <= 0 || y < 0 || y >= height || rgb.size() < size_t(width) * height * 3) return -1;
  auto px = [&](int x) { return &rgb[(size_t(y) * width + x) * 3]; };
  auto blue = [&](int x) {
    const unsigned char* q = px(x);
    // Tests red and blue only, with wide margins, because encoding and scaling shift the colour.
    // The clip's (32, 80, 160) passes: 160 is over 120, 32 is under 90 and 160 is over 92.
    return q[2] > 120 && q[0] < 90 && q[2] > q[0] + 60;
  };
  int left = -1, right = -1;
  for (int x = 0; x < width; ++x)
    if (blue(x)) {
      if (left < 0) left = x;
      right = x;
    }
  // 28 is two pixels for each of the 14 cells; a narrower stretch of blue could not hold readable
  // boxes.
  if (left < 0 || right - left < 28) return -1;
  const double span = right - left + 1;
  int n = 0;
  for (int i = 0; i < 12; ++i) {
    // Box i covers the cells from i + 1 to i + 1.9, so i + 1.45 is its centre, where scaling blurs
    // it least.
    const int x = left + int((i + 1.45) / 14.0 * span);
    const unsigned char* q = px(std::clamp(x, 0, width - 1));
    // White averages near 255 and black near 0, while the blue background averages (32 + 80 + 160)
    // / 3 = 90. A sample that lands on the background therefore falls in the middle range and
    // rejects the row.
    const int lum = (q[0] + q[1] + q[2]) / 3;
    if (lum > 170) {
      n |= 1 << i;
    } else if (lum > 70) {
      return -1;  // neither box colour: not a coded picture
    }
  }
  return n;
}

// Decodes one frame, counted from 0, with ffmpeg and samples the middle of each half, as the
// reference for what the window should show. The clip must be 320 x 240, as FixtureClip makes it,
// because the buffer and the sample points are fixed to that size.
HalfColours DecodedHalves(const std::string& clip, int frame) {
  HalfColours h;
  const std::string cmd = "ffmpeg -nostdin -v error -i " + Quote(clip) + " -vf " +
                          Quote("select=eq(n\\," + std::to_string(frame) + ")") +
                          " -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return h;
  std::vector<unsigned char> bytes(320 * 240 * 3);
  const size_t n = fread(bytes.data(), 1, bytes.size(), p);
  pclose(p);
  // A frame past the end, a failed ffmpeg or a smaller picture gives fewer than 230400 bytes, and
  // the caller gets the default colours.
  if (n != bytes.size()) return h;
  auto at = [&](int x, int y) {
    const unsigned char* q = &bytes[(size_t(y) * 320 + x) * 3];
    return Rgb{q[0], q[1], q[2]};
  };
  h.top = at(160, 60);
  h.bottom = at(160, 180);
  return h;
}

// Compares channel by channel with the limit included: (90, 210, 90) and (94, 206, 90) are near
// for t = 4 but not for t = 3.
bool Near(const Rgb& a, const Rgb& b, int t) {
  return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t;
}

std::string Text(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Uses root as the home too, so the profile is deleted and made anew at this start. The player
// gets its port on the command line, and Connect uses the same number.
Player::Player(const std::string& root, const std::vector<std::string>& args) : root_(root) {
  port_ = FreePort();
  const std::string binary = std::string(VP_BINARY_DIR) + "/vestrelplayer";
  std::vector<std::string> argv_s{binary, "--ipc-port", std::to_string(port_)};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  Spawn(binary, argv_s);
}

// Keeps the profile in home, apart from root. Spawn empties root but not home, so a test can
// prepare settings there or start a second player on what the first one saved; for that, home must
// not lie inside root. Without automation_port the player gets no port option and is driven
// through X events alone.
Player::Player(const std::string& root, const std::string& home, const std::vector<std::string>& env,
               const std::vector<std::string>& args, bool automation_port)
    : root_(root), home_(home), extra_env_(env) {
  const std::string binary = std::string(VP_BINARY_DIR) + "/vestrelplayer";
  std::vector<std::string> argv_s{binary};
  if (automation_port) {
    port_ = FreePort();
    argv_s.push_back("--ipc-port");
    argv_s.push_back(std::to_string(port_));
  }
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  Spawn(binary, argv_s);
}

// Runs another program with the same environment, display lock and output file as the player. No
// port is chosen, so Connect is not meant for it.
Player::Player(const std::string& root, const std::string& program, const std::vector<std::string>& args)
    : root_(root) {
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  Spawn(program, argv_s);
}

ShortRuntimeDir::ShortRuntimeDir() {
  // mkdtemp writes the chosen name over the X's in this array, so it has to be a writable copy and
  // not a string literal. If it fails, path_ stays empty and the destructor removes nothing.
  char tmpl[] = "/tmp/vp-run-XXXXXX";
  if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;  // mkdtemp makes it 0700
}

ShortRuntimeDir::~ShortRuntimeDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

// The programs of /usr/bin and /bin as links in a folder of the build tree,
// leaving out the desktop's dialog helpers: a player started on it has the
// in-window file browser as its dialog, as on a machine without zenity,
// whether or not the machine has one. Tests that want a helper put a
// stand-in first on their own PATH.
std::string PathWithoutDialogHelpers() {
  // Built once per process and shared between processes through the build tree; the lock lets one
  // build it while others wait and then find the marker.
  static const std::string folder = [] {
    const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-path-without-dialogs";
    FixtureLock lock(dir.string());
    const fs::path bin = dir / "bin";
    // The marker is written last, so a folder left half filled by a killed run has none and is
    // built again. Once it is there the links are not refreshed: a program installed later appears
    // only after the folder is deleted.
    if (fs::exists(dir / "complete")) return bin.string();
    std::error_code ec;
    fs::remove_all(bin, ec);
    fs::create_directories(bin, ec);
    const std::set<std::string> helpers = {"zenity", "matedialog", "qarma", "kdialog"};
    for (const char* from : {"/usr/bin", "/bin"}) {
      for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The first folder wins when both have a name. exists() follows links and is false for a
        // dangling one, so is_symlink is asked as well; otherwise creating the same link again
        // would fail.
        if (helpers.count(name) || fs::exists(bin / name, ec) || fs::is_symlink(bin / name, ec)) continue;
        fs::create_symlink(it->path(), bin / name, ec);
      }
      ec.clear();
    }
    std::ofstream(dir / "complete") << "1\n";
    return bin.string();
  }();
  return folder;
}

// Set by StartNextAsFirstStart and cleared by the next Spawn, so it affects exactly one start.
bool& FirstStartNext() {
  static bool next = false;
  return next;
}

void StartNextAsFirstStart() { FirstStartNext() = true; }

// Prepares the folders, the profile and the environment, then starts the program with its output
// going to a file in root_. If the start fails, pid_ is not set and the caller notices through
// Running() or Connect().
void Player::Spawn(const std::string& program, std::vector<std::string> argv_s) {
  HoldDisplay();
  // Clears what an earlier run left, so Output() shows this start alone. This has to come before
  // the profile is written, because without a separate home the profile lies inside root_.
  fs::remove_all(root_);
  const std::string home = home_.empty() ? root_ : home_;
  fs::create_directories(fs::path(home) / "home");
  fs::create_directories(root_);
  {
    // A profile without a configuration is a first start, whose level
    // question would stand over what a test looks at: it gets a chosen
    // level, unless the test asked for the first start itself.
    const fs::path profile = fs::path(home) / "config" / "vestrel-review";
    // Read and cleared even when the profile already has a configuration, so the request cannot
    // carry over to a later player.
    const bool first_start = FirstStartNext();
    FirstStartNext() = false;
    // A configuration that is already there is left alone, which lets a test write its own before
    // the start, as StartWithTallTimeline does.
    if (!first_start && !fs::exists(profile / "session_config.json")) {
      fs::create_directories(profile);
      // Tests look at frame 0 first: launch files would play at once.
      std::ofstream(profile / "session_config.json")
          << R"({"ui_level": "complete", "start_playback_on_open": false})" << "\n";
    }
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_s, so that vector must not change or go away
  // before posix_spawnp returns. The same goes for env_s and envp below.
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The environment is built from nothing instead of inherited, so the user's own settings cannot
  // reach the player. Home, configuration and cache all point under the test's home, and the dummy
  // audio driver needs no sound device.
  std::vector<std::string> env_s = {"HOME=" + home + "/home", "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_CACHE_HOME=" + home + "/cache", "PATH=" + PathWithoutDialogHelpers(),
                                    "SDL_AUDIODRIVER=dummy"};
  // An added variable replaces the default of the same name (the first of
  // two would win).
  for (const std::string& e : extra_env_) {
    // The key keeps its equals sign, so "HOME=" does not match a longer name that starts with
    // HOME. Each added entry must have the form NAME=value: without the sign the key is empty and
    // matches every default.
    const std::string key = e.substr(0, e.find('=') + 1);
    env_s.erase(std::remove_if(env_s.begin(), env_s.end(),
                               [&key](const std::string& have) { return have.compare(0, key.size(), key) == 0; }),
                env_s.end());
  }
  env_s.insert(env_s.end(), extra_env_.begin(), extra_env_.end());
  // These are needed to reach the X display and to choose the OpenGL driver; variables unset in
  // the test process are left out.
  for (const char* keep : {"DISPLAY", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "XAUTHORITY"})
    if (const char* v = std::getenv(keep)) env_s.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = root_ + "/output.txt";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order they were added: standard output is opened first, then standard
  // error is made a copy of it. Sharing one open file keeps the two from overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

Player::~Player() {
  Disconnect();
  Kill();
}

// Also collects the exit status. waitpid can report a child's end only once, so exited_ and
// exit_code_ keep the result for later calls.
bool Player::Running() {
  if (pid_ < 0 || exited_) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exited_ = true;
    // A death by signal is reported the way a shell does it, so signal 11 gives 139.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

// Gives the exit code, or -1 when the process is still running after the time limit or was never
// started.
int Player::WaitExit(double seconds) {
  const auto t0 = Clock::now();
  while (Running() && SecondsSince(t0) < seconds) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return exited_ ? exit_code_ : -1;
}

void Player::Kill() {
  // Running() is asked first so that a process already collected is not signalled: its number may
  // belong to another process by now.
  if (pid_ < 0 || !Running()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Waits without a limit, since SIGKILL cannot be ignored, and leaves no zombie behind. The exit
  // code becomes 128 + 9 = 137.
  waitpid(pid_, &status, 0);
  exited_ = true;
  exit_code_ = 128 + SIGKILL;
}

// Follows the same rule as Spawn for where the profile is: under the separate home if there is
// one, otherwise under root_.
std::string Player::Log() const {
  return ReadFile(fs::path(home_.empty() ? root_ : home_) / "config" / "vestrel-review" / "player_debug.log");
}

std::string Player::Output() const { return ReadFile(fs::path(root_) / "output.txt"); }

// Tries every 50 ms, because connections are refused until the player has opened its port.
bool Player::Connect(double seconds) {
  // A start on a loaded machine (its software renderer building shaders
  // beside other players) can outlast what a test allows; a player that
  // dies ends the wait at once.
  seconds = std::max(seconds, 90.0);
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < seconds) {
    if (!Running()) return false;
    // Each try uses a new socket, since POSIX leaves a socket's state unspecified after a failed
    // connect.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = fd;
      // Bytes left from an earlier connection would otherwise be read as the first reply on this
      // one.
      buffer_.clear();
      return true;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Player::Disconnect() {
  if (fd_ >= 0) close(fd_);
  // With -1 here a second call closes nothing, and the destructor can call this whether or not the
  // test already did.
  fd_ = -1;
}

bool Player::SendLine(const std::string& line) {
  if (fd_ < 0) return false;
  const std::string l = line + "\n";
  size_t sent = 0;
  while (sent < l.size()) {
    // send may take part of the data, so the loop continues from where it stopped. MSG_NOSIGNAL
    // turns writing to a dead player into an error return; without it SIGPIPE would end the test
    // process.
    const ssize_t n = send(fd_, l.data() + sent, l.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Gives the next line without its line feed. A timeout, a closed connection and no connection all
// give an empty string, and an empty line would look the same.
std::string Player::ReadLine(double seconds) {
  const auto t0 = Clock::now();
  for (;;) {
    // The buffer is searched before the socket is polled, because one recv can bring several
    // lines; those after the first wait here for the next call.
    const size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (fd_ < 0) return {};
    const double left = seconds - SecondsSince(t0);
    if (left <= 0) return {};
    pollfd p{fd_, POLLIN, 0};
    // Adding 1 rounds up, so a remainder of 0.4 ms becomes a wait of 1 ms and not a busy loop of
    // zero waits. A timeout or an interrupted poll goes round again, where the time left decides.
    if (poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      Disconnect();
      return {};
    }
    buffer_.append(buf, size_t(n));
  }
}

// Sends one request and takes the next line that is not an event as the reply. Replies are matched
// by order alone, so one request must be finished before the next is sent. Gives null when sending
// fails or no line comes in time.
nlohmann::json Player::Request(const nlohmann::json& request, double seconds) {
  if (!SendLine(request.dump())) return nullptr;
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < seconds) {
    const std::string line = ReadLine(seconds - SecondsSince(t0));
    if (line.empty()) return nullptr;
    // Parsing without exceptions turns a malformed line into a discarded value. It is no object,
    // so callers that check is_object() treat it like a missing reply.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("event")) {
      // An event that arrives between a request and its reply is kept, so a later WaitEvent still
      // finds it.
      events_.push_back(j);
      continue;
    }
    return j;
  }
  return nullptr;
}

// Adds the command name to the given members; anything that is not an object is replaced by an
// empty request.
nlohmann::json Player::DebugMouse(const nlohmann::json& members) {
  nlohmann::json request = members.is_object() ? members : nlohmann::json::object();
  request["cmd"] = "debug-mouse";
  return Request(request);
}

namespace {
bool DebugMouseOk(const nlohmann::json& reply) { return reply.is_object() && reply.value("status", "") == "ok"; }
}  // namespace

// Waits until the frame counter has moved on by changes + 2: with 2 changes from frame 100 it
// returns at 104. It gives up silently after 30 seconds, or as soon as the counter cannot be read.
// The loop needs no sleep because each reading is a full request and reply.
void Player::AwaitInjected(int changes) {
  const long f0 = DrawnFrames();
  if (f0 < 0) return;
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < 30) {
    const long f = DrawnFrames();
    if (f < 0 || f >= f0 + changes + 2) return;
  }
}

bool Player::InjectClick(float x, float y) {
  // The reply says the input is queued, not that the interface took it: a
  // status read at once on a loaded machine would still show the old state.
  const bool ok = DebugMouseOk(DebugMouse({{"x", x}, {"y", y}})) && DebugMouseOk(DebugMouse({{"down", true}})) &&
                  DebugMouseOk(DebugMouse({{"down", false}})) && DebugMouseOk(DebugMouse({{"release", true}}));
  if (ok) AwaitInjected(2);
  return ok;
}

// Moves in equal steps between press and release, and the last step is exactly the end point. From
// x 10 to 50 in 4 steps the moves go to 20, 30, 40 and 50. A step count below 1 counts as 1.
bool Player::InjectDrag(float x0, float y0, float x1, float y1, int steps) {
  if (steps < 1) steps = 1;
  if (!DebugMouseOk(DebugMouse({{"x", x0}, {"y", y0}})) || !DebugMouseOk(DebugMouse({{"down", true}}))) return false;
  for (int i = 1; i <= steps; ++i) {
    const float t = float(i) / float(steps);
    if (!DebugMouseOk(DebugMouse({{"x", x0 + (x1 - x0) * t}, {"y", y0 + (y1 - y0) * t}})))
      return false;
  }
  const bool ok = DebugMouseOk(DebugMouse({{"down", false}})) && DebugMouseOk(DebugMouse({{"release", true}}));
  if (ok) AwaitInjected(2);
  return ok;
}

// Clicks the centre of a rectangle given as two corners: [10, 20, 50, 40] gives (30, 30). Anything
// else than four numbers is refused, so a value taken straight from a status reply can be passed
// in.
bool Player::InjectClickRect(const nlohmann::json& rect) {
  if (!rect.is_array() || rect.size() != 4) return false;
  for (const auto& v : rect)
    if (!v.is_number()) return false;
  return InjectClick(0.5f * (rect[0].get<float>() + rect[2].get<float>()),
                     0.5f * (rect[1].get<float>() + rect[3].get<float>()));
}

// Repeats a request until pred accepts the reply. On a timeout it returns the last reply, not
// null, so a caller that must know whether the condition was met has to test the result again, as
// MoveResize and WheelReady do.
nlohmann::json Player::RequestUntil(const nlohmann::json& request,
                                    const std::function<bool(const nlohmann::json&)>& pred, double seconds) {
  const auto t0 = Clock::now();
  nlohmann::json r;
  while (SecondsSince(t0) < seconds) {
    r = Request(request);
    if (r.is_object() && pred(r)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return r;
}

// Waits until the part chosen by pick is the same in two statuses from different drawn frames. Two
// statuses of one frame prove nothing, as nothing was drawn between them. Value A at frame 10,
// again at frame 10 and then at frame 11 settles on the third; a B at frame 11 would start the
// comparison over.
nlohmann::json Player::StatusSettled(const std::function<nlohmann::json(const nlohmann::json&)>& pick,
                                     double seconds) {
  nlohmann::json last;
  long last_frame = -1;
  return RequestUntil({{"cmd", "status"}}, [&](const nlohmann::json& st) {
    const nlohmann::json now = pick(st);
    const long frame = st.contains("redraw") ? st["redraw"].value("frames", -1L) : -1L;
    const bool settled = !now.is_null() && last_frame >= 0 && frame > last_frame && now == last;
    if (frame != last_frame) {
      last = now;
      last_frame = frame;
    }
    return settled;
  }, seconds);
}

nlohmann::json Player::WaitEvent(const std::function<bool(const nlohmann::json&)>& pred, double seconds) {
  // Events already received are looked at first, and they stay in the list. A second wait for the
  // same kind of event therefore returns the first one again unless pred tells them apart.
  for (const nlohmann::json& e : events_)
    if (pred(e)) return e;
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < seconds) {
    const std::string line = ReadLine(seconds - SecondsSince(t0));
    if (line.empty()) return nullptr;
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    // A line that is no event is dropped here, so this must not be called while a reply is still
    // expected.
    if (!j.is_object() || !j.contains("event")) continue;
    events_.push_back(j);
    if (pred(j)) return j;
  }
  return nullptr;
}

namespace {
// The window of `pid` titled `title` (any title when empty) among the
// children of `parent`, down to `depth` levels (a window manager puts each
// client inside a frame).
unsigned long FindWindowUnder(Display* d, Window parent_window, Atom pid_atom, int pid, const std::string& title,
                              int depth) {
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  unsigned long found = 0;
  if (!XQueryTree(d, parent_window, &root_return, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* prop = nullptr;
    if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &prop) == Success &&
        prop) {
      // Xlib hands out 32-bit properties as an array of longs, even where a long has 64 bits,
      // hence the cast.
      if (items == 1 && *reinterpret_cast<unsigned long*>(prop) == static_cast<unsigned long>(pid)) {
        char* name = nullptr;
        if (title.empty()) {
          found = children[i];
        } else if (XFetchName(d, children[i], &name) && name) {
          if (std::string(name) == title) found = children[i];
          XFree(name);
        }
      }
      XFree(prop);
    }
  }
  // Goes deeper only after this whole level has failed, so a window nearer to the root is
  // preferred.
  for (unsigned i = 0; i < n && !found && depth > 1; ++i)
    found = FindWindowUnder(d, children[i], pid_atom, pid, title, depth - 1);
  if (children) XFree(children);
  return found;
}

unsigned long FindWindowOf(int pid, const std::string& title) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  // True means the atom is not created if missing. None then says that no program on this display
  // has set a process id, so there is nothing to search for.
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  const unsigned long found =
      pid_atom == None ? 0 : FindWindowUnder(d, DefaultRootWindow(d), pid_atom, pid, title, 2);
  XCloseDisplay(d);
  return found;
}

}  // namespace

// Looks at direct children of the root only, with any title. A client that a window manager has
// put inside a frame is not found, and the result is 0.
unsigned long WindowOf(Display* d, int pid) {
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  return pid_atom == None ? 0 : FindWindowUnder(d, DefaultRootWindow(d), pid_atom, pid, "", 1);
}

// True means the request was sent to a window that was found. The player learns of the new size
// later through its own events, which is why Player::MoveResize goes on to wait for its status.
bool MoveResizeWindow(int pid, int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window win = WindowOf(d, pid);
  if (win) XMoveResizeWindow(d, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(d, False);
  XCloseDisplay(d);
  return win != 0;
}

bool Player::ReadWindow(int& width, int& height, std::vector<unsigned char>& rgb) {
  return ReadWindowOf(pid_, "Vestrel Review", width, height, rgb);
}

bool Player::ReadViewer(int& width, int& height, std::vector<unsigned char>& rgb, int* x0, int* y0) {
  return ReadViewerIn(Request({{"cmd", "windows"}}, 5), width, height, rgb, x0, y0);
}

// Cuts the viewport out of the window picture, using the rectangle from a reply to the windows
// command that the caller already has. x0 and y0, when given, receive its corner in the window,
// for turning picture positions back into click positions.
bool Player::ReadViewerIn(const nlohmann::json& w, int& width, int& height, std::vector<unsigned char>& rgb, int* x0,
                          int* y0) {
  nlohmann::json rect;
  if (w.is_object() && w.contains("views"))
    for (const auto& v : w["views"])
      if (v.value("view", "") == "viewport" && v.value("on_screen", false)) rect = v["rect"];
  int ww = 0, wh = 0;
  std::vector<unsigned char> all;
  if (!rect.is_object() || !ReadWindow(ww, wh, all)) return false;
  // The rectangle is cut to the window so that the copy stays inside the pixels. In a window 1280
  // wide, x 1200 with w 200 leaves 80. Nothing left means false.
  const int rx = std::clamp(int(rect.value("x", 0.0)), 0, ww), ry = std::clamp(int(rect.value("y", 0.0)), 0, wh);
  const int rw = std::clamp(int(rect.value("w", 0.0)), 0, ww - rx), rh = std::clamp(int(rect.value("h", 0.0)), 0, wh - ry);
  if (rw <= 0 || rh <= 0) return false;
  rgb.resize(size_t(rw) * rh * 3);
  for (int y = 0; y < rh; ++y)
    std::copy_n(&all[(size_t(ry + y) * ww + rx) * 3], size_t(rw) * 3, &rgb[size_t(y) * rw * 3]);
  width = rw;
  height = rh;
  if (x0) *x0 = rx;
  if (y0) *y0 = ry;
  return true;
}

// Reads the window's pixels from the X server as rows of 3 bytes, red first. The contents of parts
// covered by another window are not defined by X, so the player's window should be uncovered.
bool ReadWindowOf(int pid, const std::string& title, int& width, int& height, std::vector<unsigned char>& rgb) {
  const unsigned long w = FindWindowOf(pid, title);
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XWindowAttributes attr;
  bool ok = false;
  // XGetImage on a window that is not viewable is an X error, and Xlib's default handler ends the
  // process on one.
  if (XGetWindowAttributes(d, w, &attr) && attr.map_state == IsViewable) {
    XImage* img = XGetImage(d, w, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
    if (img) {
      width = attr.width;
      height = attr.height;
      rgb.resize(size_t(width) * height * 3);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const unsigned long p = XGetPixel(img, x, y);
          unsigned char* q = &rgb[(size_t(y) * width + x) * 3];
          // The shifts fit a display with 8 bits per channel and red in the highest of the three
          // bytes.
          q[0] = static_cast<unsigned char>((p & img->red_mask) >> 16);
          q[1] = static_cast<unsigned char>((p & img->green_mask) >> 8);
          q[2] = static_cast<unsigned char>(p & img->blue_mask);
        }
      XDestroyImage(img);
      ok = true;
    }
  }
  XCloseDisplay(d);
  return ok;
}

// Does not check its arguments: x and y must lie inside a picture of this width that ReadWindow or
// ReadViewer has filled.
Rgb Player::WindowPixel(const std::vector<unsigned char>& rgb, int width, int x, int y) const {
  const unsigned char* q = &rgb[(size_t(y) * width + x) * 3];
  return Rgb{q[0], q[1], q[2]};
}

// Asks the status for the number of frames drawn so far. Gives -1 without a connection or without
// a counter, and callers then stop counting frames.
long Player::DrawnFrames() {
  if (fd_ < 0) return -1;
  const nlohmann::json s = Request({{"cmd", "status"}}, 20);
  if (!s.is_object() || !s.contains("redraw") || !s["redraw"].is_object()) return -1;
  return s["redraw"].value("frames", -1L);
}

// Waits for two more drawn frames, for up to 30 seconds, and then sleeps for what is left of
// seconds, which is thus a minimum and not a limit. If Settle(0.2) sees its frames after 0.05 s,
// it sleeps another 0.15 s. Without a connection it is a plain pause.
void Player::Settle(double seconds) {
  // This ImGui takes one mouse and key state a frame: on a loaded machine
  // a fixed pause can put a press and the moves after it into one frame,
  // and the press then lands where the pointer went.
  const auto t0 = Clock::now();
  const long f0 = DrawnFrames();
  if (f0 >= 0) {
    while (SecondsSince(t0) < 30) {
      const long f = DrawnFrames();
      if (f < 0 || f >= f0 + 2) break;
    }
  }
  const double left = seconds - SecondsSince(t0);
  if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

bool Player::MoveResize(int x, int y, int w, int h, double seconds) {
  if (!MoveResizeWindow(pid_, x, y, w, h)) return false;
  const nlohmann::json size = nlohmann::json::array({w, h});
  const nlohmann::json s = RequestUntil({{"cmd", "status"}}, [&](const nlohmann::json& st) {
    return st.contains("window") && st["window"].is_object() && st["window"]["size"] == size;
  }, seconds);
  if (!s.is_object() || !s.contains("window") || s["window"]["size"] != size) return false;
  // The status can report the new size before it has been drawn, so two more frames are awaited
  // before a caller reads pixels.
  Settle(0);
  return true;
}

namespace {

// One button press or release sent to the window at (x, y).
void SendButton(Display* d, unsigned long w, int x, int y, int button, int type) {
  XEvent ev{};
  ev.xbutton.type = type;
  ev.xbutton.window = w;
  ev.xbutton.root = DefaultRootWindow(d);
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  ev.xbutton.same_screen = True;
  ev.xbutton.button = static_cast<unsigned>(button);
  // In X the state field holds the buttons as they were before the event: none for a press, the
  // button itself for a release. Button 3 gives Button1Mask << 2, which is Button3Mask.
  ev.xbutton.state = type == ButtonRelease ? (Button1Mask << (button - 1)) : 0;
  XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
  XSync(d, False);
}

}  // namespace

// Works through X events, so it needs no connection to the player, though with one the pauses
// follow drawn frames. Returns true once the events are sent, which does not say that the
// interface reacted.
bool Player::ClickWindow(int x, int y, int button) {
  const unsigned long w = FindWindowOf(pid_, "Vestrel Review");
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  // The real pointer moves along with the sent events, so the event's position and the display's
  // pointer agree. The pause after it lets the interface see the pointer there before the button
  // goes down.
  XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
  XSync(d, False);
  Settle(0.2);
  SendButton(d, w, x, y, button, ButtonPress);
  Settle(0.2);
  SendButton(d, w, x, y, button, ButtonRelease);
  XCloseDisplay(d);
  return true;
}

bool Player::DoubleClickWindow(int x, int y) {
  const unsigned long w = FindWindowOf(pid_, "Vestrel Review");
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
  XSync(d, False);
  Settle(0.2);
  // A few frames apart, all four well inside the interface's double-click
  // time (waiting on drawn frames would take longer on a loaded machine).
  for (int i = 0; i < 2; ++i) {
    SendButton(d, w, x, y, Button1, ButtonPress);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    SendButton(d, w, x, y, Button1, ButtonRelease);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  XCloseDisplay(d);
  return true;
}

// Moves the pointer without changing the focus and without waiting for the player to draw, so the
// caller decides what to wait for.
bool Player::MovePointer(int x, int y) {
  const unsigned long w = FindWindowOf(pid_, "Vestrel Review");
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

// Presses at the start, moves in 12 steps and releases at the end point, waiting for frames in
// between so that the interface sees each stage separately.
bool Player::DragWindow(int x0, int y0, int x1, int y1) {
  const unsigned long w = FindWindowOf(pid_, "Vestrel Review");
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XWarpPointer(d, None, w, 0, 0, 0, 0, x0, y0);
  XSync(d, False);
  Settle(0.2);
  auto button = [&](int type, int x, int y) {
    XEvent ev{};
    ev.xbutton.type = type;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(d);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.same_screen = True;
    ev.xbutton.button = Button1;
    ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    XSync(d, False);
  };
  button(ButtonPress, x0, y0);
  Settle(0.1);
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing keeps the whole-number steps even and makes the last one land
    // exactly on the end point: from 100 to 160 they are 105, 110 and so on to 160.
    const int x = x0 + (x1 - x0) * i / steps;
    const int y = y0 + (y1 - y0) * i / steps;
    XEvent ev{};
    ev.xmotion.type = MotionNotify;
    ev.xmotion.window = w;
    ev.xmotion.root = DefaultRootWindow(d);
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    ev.xmotion.same_screen = True;
    // The real button is never down, so the motion event itself has to say that button 1 is held.
    ev.xmotion.state = Button1Mask;
    XSendEvent(d, w, True, PointerMotionMask | Button1MotionMask, &ev);
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
    // Each step is its own interface frame, as a hand's drag would be.
    Settle(0.05);
  }
  Settle(0.1);
  button(ButtonRelease, x1, y1);
  XCloseDisplay(d);
  return true;
}

bool Player::PressKey(unsigned long keysym) { return PressKey(keysym, 0); }

namespace {

// Key presses sent to the window, each with its own modifier bits.
bool SendKeys(unsigned long w, const std::vector<std::tuple<unsigned long, unsigned int, int>>& keys,
              const std::function<void(double)>& Settle) {
  // The window is looked up by the caller, and 0 stands for not found. Settle comes in as a
  // function because this helper is not a member of Player.
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  Settle(0.2);
  for (const auto& [keysym, state, type] : keys) {
    XEvent ev{};
    ev.xkey.type = type;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(d);
    ev.xkey.same_screen = True;
    ev.xkey.state = state;
    // Key events carry a key code, not a symbol, so the symbol is looked up in the display's
    // current keymap.
    ev.xkey.keycode = XKeysymToKeycode(d, static_cast<KeySym>(keysym));
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    XSync(d, False);
    Settle(0.1);
  }
  XCloseDisplay(d);
  return true;
}

}  // namespace

// The modifiers in state are only marked on the key's own events; no press of a modifier key is
// sent. PressKeyHolding is for when the interface must see that key go down too.
bool Player::PressKey(unsigned long keysym, unsigned int state) {
  return SendKeys(FindWindowOf(pid_, "Vestrel Review"), {{keysym, state, KeyPress}, {keysym, state, KeyRelease}},
                  [this](double t) { Settle(t); });
}

bool Player::PressKeyHolding(unsigned long held, unsigned long keysym) {
  // Any held key other than the two Shift keys is treated as Control.
  const unsigned int mask = held == XK_Shift_L || held == XK_Shift_R ? ShiftMask : ControlMask;
  // The state bits describe the moment before each event, so the press of the held key carries 0
  // and its release carries the mask.
  return SendKeys(FindWindowOf(pid_, "Vestrel Review"), {{held, 0, KeyPress},
                                                           {keysym, mask, KeyPress},
                                                           {keysym, mask, KeyRelease},
                                                           {held, mask, KeyRelease}},
                  [this](double t) { Settle(t); });
}

// Types printable ASCII. Any other character, such as a line feed or a byte of a UTF-8 sequence,
// is skipped and makes the result false, but the rest is still typed.
bool Player::TypeText(const std::string& text) {
  const unsigned long w = FindWindowOf(pid_, "Vestrel Review");
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  Settle(0.2);
  bool ok = true;
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) {
      ok = false;
      continue;
    }
    // Printable Latin-1 key symbols are the characters' own codes.
    const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
    // The keymap says whether the key gives the character with Shift: on
    // some layouts "<" is a key of its own, on others Shift and comma.
    const KeyCode code = XKeysymToKeycode(d, sym);
    // Index 0, 0 is the symbol the key gives without Shift. On a usual layout the key for "A"
    // gives "a" there, so Shift is marked, while for "a" it matches and Shift is not.
    const bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    auto send = [&](int type) {
      XEvent ev{};
      ev.xkey.type = type;
      ev.xkey.window = w;
      ev.xkey.root = DefaultRootWindow(d);
      ev.xkey.same_screen = True;
      ev.xkey.state = shift ? ShiftMask : 0;
      ev.xkey.keycode = code;
      XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
      XSync(d, False);
    };
    send(KeyPress);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send(KeyRelease);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(d);
  return ok;
}

// Sends the message a window manager sends when its close button is used, so the player goes
// through its normal closing and may ask or refuse. True means only that the message was sent;
// WaitExit tells whether the player ended.
bool Player::AskWindowToClose() {
  const unsigned long w = FindWindowOf(pid_, "Vestrel Review");
  if (!w) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  const bool ok = XSendEvent(d, w, False, NoEventMask, &ev) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return ok;
}

std::unique_ptr<Player> StartWithTallTimeline(const std::string& root, const std::string& clip) {
  namespace fs = std::filesystem;
  // This matches the configuration folder that Spawn derives from the home passed below. The files
  // must be written before the start, and root/run is a sibling of that home, so emptying it
  // leaves them in place.
  const fs::path profile = fs::path(root) / "home" / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false,)"
      << R"( "window": {"x": 0, "y": 0, "w": 1920, "h": 1080, "max_x": 0, "max_y": 0,)"
      << R"( "maximized": false}})" << "\n";
  std::ofstream(profile / "imgui.ini") << "[VestrelDock][Layout]\nSplit=bottom,460\n\n";
  // Without the marker the start treats the profile as an old one and drops the layout.
  std::ofstream(profile / "layout_migrated_v9.txt") << "migrated_v9";
  return std::make_unique<Player>(root + "/run", (fs::path(root) / "home").string(), std::vector<std::string>{},
                                  std::vector<std::string>{clip}, true);
}

bool WheelReady(Player& p, double seconds) {
  const nlohmann::json w = p.RequestUntil({{"cmd", "windows"}}, [](const nlohmann::json& r) {
    return r["hovered"].value("wheel_ready", false);
  }, seconds);
  // RequestUntil also returns its last reply after a timeout, so the answer is read from the reply
  // once more.
  return w["hovered"].value("wheel_ready", false);
}

// Judges by the pixels on the screen, not by what the player reports. A failed reading or another
// code only leads to a new try 50 ms later.
bool ShowsFrameCode(Player& p, int code, double seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadViewer(w, h, rgb) && w > 0 && h > 0 && FrameCodeOnScreen(rgb, w, h) == code) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Saves the window as a binary PPM, whose body is the same order of bytes that ReadWindow gives.
// When the window cannot be read, no file is written.
void SaveWindowPpm(Player& p, const std::string& path) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

// Opens a submenu by resting the pointer on its entry at (mx, my) in a context menu that is
// already open, and returns the status in which the wanted item has come to rest. After a timeout
// it returns the last status, so the caller must check that the item is there.
nlohmann::json OpenContextSubmenu(Player& p, int mx, int my, const std::string& item, double seconds) {
  long rest_from = -1;
  auto rest_since = std::chrono::steady_clock::now();
  nlohmann::json last_rect;
  p.MovePointer(mx, my);
  return p.RequestUntil({{"cmd", "status"}}, [&](const nlohmann::json& s) {
    // A submenu may move on the frames after it first shows (kept inside
    // the window): its item counts once two drawn frames agree.
    if (s["main_menu"]["context"]["items"].contains(item)) {
      const nlohmann::json rect = s["main_menu"]["context"]["items"][item];
      const bool settled = rect == last_rect;
      last_rect = rect;
      if (settled) return true;
      return false;
    }
    const long frame = s["main_menu"]["context"].value("frame", 0L);
    if (rest_from < 0) rest_from = frame;
    // If resting has not opened the submenu after 8 frames or one second, the entry is clicked and
    // the count starts again. With the first status at frame 100, the click comes at 108 or later.
    // The time limit covers a player that draws few frames.
    if (frame - rest_from >= 8 || std::chrono::steady_clock::now() - rest_since > std::chrono::seconds(1)) {
      p.ClickWindow(mx, my, 1);
      rest_from = frame;
      rest_since = std::chrono::steady_clock::now();
    }
    return false;
  }, seconds);
}

// A missing file gives an empty string, as with ReadFile above.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// home is the same folder that is given to the Player constructor with a separate home; for the
// others it is root.
std::filesystem::path ConfigOf(const std::string& home) {
  return std::filesystem::path(home) / "config" / "vestrel-review" / "session_config.json";
}

// Deletes everything in dir before making it again, and returns dir so that the call can stand
// inside an argument list.
std::string FreshDir(const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Clicks the tab with exactly this label in the first panel, waiting up to 20 seconds for it to
// appear with a rectangle. False means that no such tab came or that the click failed.
bool ClickPanelTab(Player& p, const std::string& label) {
  const nlohmann::json st = p.RequestUntil({{"cmd", "status"}}, [&](const nlohmann::json& s) {
    for (const nlohmann::json& t : s["density_ui"]["panels"][0]["tab_bar"].value("tabs", nlohmann::json::array()))
      if (t.value("label", "") == label && t["rect"].is_array()) return true;
    return false;
  }, 20);
  // The predicate could only say that the tab is there, so the same status is searched again for
  // its rectangle. After a timeout the label may be missing, and the loop then ends without a
  // click.
  for (const nlohmann::json& t : st["density_ui"]["panels"][0]["tab_bar"].value("tabs", nlohmann::json::array()))
    if (t.value("label", "") == label) return p.InjectClickRect(t["rect"]);
  return false;
}

}  // namespace e2e
