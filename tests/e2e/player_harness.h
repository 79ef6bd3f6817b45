// The end-to-end harness: starts the built player on a private profile with
// an automation port, talks to it one JSON line at a time, reads its window
// back through X11, and never leaves a player behind (the destructor kills
// one that is still running).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct _XDisplay;  // Xlib's Display, so tests need not include Xlib here

namespace e2e {

// A TCP port of 127.0.0.1 that was free a moment ago.
int FreePort();

// Holds an exclusive lock on `dir`/.fixture-lock (the folder made) while it
// lives: tests running side by side make a shared fixture once, and none
// reads one that another is still writing. Take it before looking whether
// the fixture is there. Nested locks of one folder in one process are fine.
class FixtureLock {
 public:
  explicit FixtureLock(const std::string& dir);
  ~FixtureLock();
  FixtureLock(const FixtureLock&) = delete;
  FixtureLock& operator=(const FixtureLock&) = delete;

 private:
  std::string path_;
};

// Makes (once) the fixture clip: 48 frames at 24 fps, 320 x 240, whose top
// and bottom halves are flat colours that change every 8 frames.
std::string FixtureClip();
// The colour of the top and bottom halves of frame n, as ffmpeg decodes it
// (read from the middle of each half).
struct Rgb {
  int r = 0, g = 0, b = 0;
};
struct HalfColours {
  Rgb top, bottom;
};
HalfColours DecodedHalves(const std::string& clip, int frame);
bool Near(const Rgb& a, const Rgb& b, int tolerance);
std::string Text(const Rgb& c);

// Makes (once) a clip whose every frame shows its own number as twelve
// black or white boxes across the middle of a flat blue picture (bit 0 on
// the left), at `rate` (an ffmpeg rate such as "24000/1001").
std::string FrameCodedClip(const std::string& name, int width, int height, const std::string& rate, int frames);
// Makes (once) a 24 fps clip <name>.mp4 of one flat `colour` (an ffmpeg
// colour: a name or 0xRRGGBB).
std::string FlatColourClip(const std::string& name, const std::string& colour, int width, int height, int frames);

// A fresh private runtime folder (mode 0700) with a short path under /tmp,
// removed again with the object: players meeting on the single-instance
// channel keep its socket path short whatever the depth of the clone.
class ShortRuntimeDir {
 public:
  ShortRuntimeDir();
  ~ShortRuntimeDir();
  ShortRuntimeDir(const ShortRuntimeDir&) = delete;
  ShortRuntimeDir& operator=(const ShortRuntimeDir&) = delete;
  const std::string& path() const { return path_; }
  // "XDG_RUNTIME_DIR=" and the path, for a player's environment.
  std::string Env() const { return "XDG_RUNTIME_DIR=" + path_; }

 private:
  std::string path_;
};

// A PATH (one folder) holding every program of /usr/bin and /bin but the
// desktop's dialog helpers; the default PATH of every player started here.
std::string PathWithoutDialogHelpers();

class Player;
// Waits up to `seconds` until the viewer shows the picture coded `code`.
bool ShowsFrameCode(Player& p, int code, double seconds);
// Waits up to `seconds` until the pointer has rested on a control long
// enough that a wheel turn edits it ("windows" "hovered" "wheel_ready").
bool WheelReady(Player& p, double seconds = 10);
// The window read back as a binary PPM at `path` (its folder made), for
// people to look at after a failure; nothing when the window is not found.
void SaveWindowPpm(Player& p, const std::string& path);
// A player on `clip` (automation on) whose kept window fills a 1920x1080
// screen at the Complete level, with a 460 px timeline band: room for the
// toolbar, the ruler and two track rows with their audio rows. The profile
// lives under `root`/home.
std::unique_ptr<Player> StartWithTallTimeline(const std::string& root, const std::string& clip);
// The frame number a window read-back shows, or -1 when no coded picture is
// on screen (the picture is found by its blue edges on the middle row, else
// on the rows most of which agree).
int FrameCodeOnScreen(const std::vector<unsigned char>& rgb, int width, int height);
// The same along row `y` (the picture's middle when it is not the window's).
int FrameCodeOnRow(const std::vector<unsigned char>& rgb, int width, int height, int y);

// Opens the submenu of the context-menu item at (mx, my) of the window: the
// pointer rests there for some drawn frames, and when the submenu has not
// opened by then the item is clicked (a click never closes it again). The
// last status, whose "main_menu" context lists `item` when it opened.
nlohmann::json OpenContextSubmenu(Player& p, int mx, int my, const std::string& item, double seconds);

// A stand-in "xdg-open" made in `bin` (put it first on the player's PATH):
// appends each call's arguments, one call a line, to opened.txt.
std::string FakeXdgOpen(const std::string& bin);

// The text the display's CLIPBOARD holds (as UTF-8), asked of its owner;
// "" when none answers within `seconds`.
std::string ClipboardText(double seconds = 10);

// A CSV text read strictly as RFC 4180 says: records ending in CRLF, fields
// split at commas, a quoted field with its inner quotes doubled and holding
// any byte. False, with the offset and the fault in `error`, on anything
// else (a bare CR or LF, a quote inside an unquoted field, text after a
// closing quote, a last record without its CRLF).
bool ReadCsv(const std::string& text, std::vector<std::vector<std::string>>& records, std::string& error);

// The bottom of the main menu bar in a "status" reply (0 when none is
// drawn): windows placed at the top of the work area sit below it.
int MenuBarBottom(const nlohmann::json& status);

// The window of process `pid` among the root's children of display `d`
// (an open Xlib Display), whatever its title; 0 when none. With no window
// manager on the shared display, no frame sits in between.
unsigned long WindowOf(_XDisplay* d, int pid);
// Moves and resizes the player's window as a user dragging its frame would.
bool MoveResizeWindow(int pid, int x, int y, int w, int h);

// The top-level window of process `pid` titled `title`, read back as RGB.
// A file's bytes; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& p);

// The session configuration file of a test's home folder.
std::filesystem::path ConfigOf(const std::string& home);

// Empties (or makes) the folder and returns it.
std::string FreshDir(const std::string& dir);

bool ReadWindowOf(int pid, const std::string& title, int& width, int& height, std::vector<unsigned char>& rgb);

// Every player starts on a profile that has chosen its interface level; the
// next one started after this call gets a first start instead (no
// configuration file: the level question is asked).
void StartNextAsFirstStart();
bool& FirstStartNext();

class Player {
 public:
  // `root` is a fresh folder for HOME and the configuration.
  Player(const std::string& root, const std::vector<std::string>& args);
  // Any program with these arguments and the display's environment (no
  // automation port is added).
  Player(const std::string& root, const std::string& program, const std::vector<std::string>& args);
  // The player with an automation port, sharing `home` (HOME and the
  // configuration under it, kept as it is) with other players, with `env`
  // added to its environment: launches that meet on one single-instance
  // channel.
  Player(const std::string& root, const std::string& home, const std::vector<std::string>& env,
         const std::vector<std::string>& args, bool automation_port);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int pid() const { return pid_; }
  int port() const { return port_; }
  // Waits up to `seconds` for the process to end; its exit code, or -1.
  int WaitExit(double seconds);
  bool Running();
  void Kill();
  std::string Log() const;     // player_debug.log of its profile
  std::string Output() const;  // its standard output and error

  // Connects to the automation port (retrying until the deadline).
  bool Connect(double seconds);
  void Disconnect();
  bool SendLine(const std::string& line);
  // The next line within the time, "" when none.
  std::string ReadLine(double seconds);
  // Sends a request and returns the first reply line (events read meanwhile
  // go to events()); null on time-out.
  nlohmann::json Request(const nlohmann::json& request, double seconds = 10);
  // Sends `request` every 50 ms until `pred` accepts the reply; the last
  // reply when `seconds` ran out first.
  nlohmann::json RequestUntil(const nlohmann::json& request, const std::function<bool(const nlohmann::json&)>& pred,
                              double seconds);
  // Polls "status" until `pick` gives a value other than null that two
  // drawn frames agree on (a popup places itself over its first frames);
  // the last status when `seconds` ran out first.
  nlohmann::json StatusSettled(const std::function<nlohmann::json(const nlohmann::json&)>& pick, double seconds = 20);
  // Waits for an event that `pred` accepts (earlier events are kept too).
  nlohmann::json WaitEvent(const std::function<bool(const nlohmann::json&)>& pred, double seconds);
  std::vector<nlohmann::json>& events() { return events_; }

  // The player's window, read back: width, height and RGB bytes. False when
  // the window is not found.
  bool ReadWindow(int& width, int& height, std::vector<unsigned char>& rgb);
  // Moves the pointer to (x, y) of the window, gives it the focus and
  // presses and releases the button there (1 left, 2 middle, 3 right).
  bool ClickWindow(int x, int y, int button);
  // Two left clicks at (x, y) close enough in time to make a double-click.
  bool DoubleClickWindow(int x, int y);
  // Moves the pointer to (x, y) of the window without pressing a button.
  bool MovePointer(int x, int y);
  // The viewer's part of the window read back: the "Viewport" rectangle
  // that "windows" reports, cropped out of the window. `x0`, `y0` (when
  // given) receive its top-left corner in window coordinates, for clicks.
  bool ReadViewer(int& width, int& height, std::vector<unsigned char>& rgb, int* x0 = nullptr, int* y0 = nullptr);
  // The same with a "windows" reply the caller already has (a test driving
  // the player through a connection of its own).
  bool ReadViewerIn(const nlohmann::json& windows, int& width, int& height, std::vector<unsigned char>& rgb,
                    int* x0 = nullptr, int* y0 = nullptr);
  // Presses the left button at (x0, y0), moves in small steps to (x1, y1)
  // with the button held and releases it there.
  bool DragWindow(int x0, int y0, int x1, int y1);
  // Gives the window the focus and presses and releases one key there
  // (an X key symbol, such as XK_Return).
  bool PressKey(unsigned long keysym);
  // The same with X modifier bits held (ShiftMask, ControlMask, Mod1Mask).
  bool PressKey(unsigned long keysym, unsigned int state);
  // Presses `keysym` while the key `held` (such as XK_Control_L) is down,
  // for the interface, which reads modifiers from their own keys.
  bool PressKeyHolding(unsigned long held, unsigned long keysym);
  // Types printable ASCII text into the window, one key at a time, with
  // Shift held for the characters that need it.
  bool TypeText(const std::string& text);
  // Input injected through "debug-mouse", in interface pixels of the main
  // window. DebugMouse sends one request with these members and returns the
  // reply. InjectClick moves the synthetic pointer to (x, y), presses and
  // releases the left button there (the player spreads them over two frames)
  // and lets the pointer go; InjectDrag presses at the first point, moves in
  // `steps` steps to the second and releases there. False when a reply was
  // not "ok".
  nlohmann::json DebugMouse(const nlohmann::json& members);
  bool InjectClick(float x, float y);
  bool InjectDrag(float x0, float y0, float x1, float y1, int steps = 4);
  // Clicks the middle of a rectangle [x0, y0, x1, y1] as the status reports
  // them; false for anything else.
  bool InjectClickRect(const nlohmann::json& rect);
  // MoveResizeWindow, then waits until the player reports the new size and
  // has laid out a frame at it (the X server answers before the player has
  // seen the change). False when it does not within `seconds`.
  bool MoveResize(int x, int y, int w, int h, double seconds = 20);
  // Sends the window manager's close request to the window.
  bool AskWindowToClose();
  Rgb WindowPixel(const std::vector<unsigned char>& rgb, int width, int x, int y) const;

 private:
  void Spawn(const std::string& program, std::vector<std::string> argv_s);
  // The player's drawn frames ("redraw"."frames"), -1 without a connection.
  long DrawnFrames();
  // Waits until the player has fed the input queued by "debug-mouse" to the
  // interface: it gives one button change a frame, so `changes` of them
  // and two more frames.
  void AwaitInjected(int changes);
  // Lets the player take the X events just sent: `seconds` at least (a
  // hand's pace) and, with the automation connection open, until it has
  // drawn two frames more, the second begun after the events arrived.
  void Settle(double seconds);
  std::string root_;
  std::string home_;  // empty: root_/home and root_/config, made fresh
  std::vector<std::string> extra_env_;
  int pid_ = -1;
  int port_ = 0;
  int fd_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  std::string buffer_;
  std::vector<nlohmann::json> events_;
};

// Clicks the tab `label` of the bottom panel's tab bar once the status lists
// it; false when it never does.
bool ClickPanelTab(Player& p, const std::string& label);

}  // namespace e2e
