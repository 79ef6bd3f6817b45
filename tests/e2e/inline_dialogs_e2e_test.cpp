// The main loop's own small dialogs in the real player: media dropped over a
// playlist asks "Media Detected" (add, replace with its warning page, cancel),
// a folder without media says so, and files dropped from the desktop that
// the player cannot read are named before the question is asked. Answers are clicked where the "dialogs"
// status block says the buttons are.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test passes its own leaf, so the two players get separate directories.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-inline-dialogs" / leaf).string();
}

// A status without a playlist array gives an empty list instead of an exception. A row without a
// path still adds an empty string, so the number and order of the rows are kept for comparison.
std::vector<std::string> RowPaths(const json& status) {
  std::vector<std::string> out;
  if (status.is_object() && status.contains("playlist") && status["playlist"].is_array())
    for (const json& r : status["playlist"]) out.push_back(r.value("path", std::string()));
  return out;
}

// Compares whole lines, not parts of them: "notes.txt" is found only where it stands on a line of
// its own.
bool HasLine(const json& dialogs, const std::string& line) {
  if (!dialogs.contains("lines")) return false;
  for (const json& l : dialogs["lines"])
    if (l == line) return true;
  return false;
}

// The status once the dialog `name` shows `line` ("" for no dialog at all).
json DialogShowing(e2e::Player& p, const std::string& name, const std::string& line = "") {
  // Hands back the status itself, because the tests take the button rectangles for their next
  // click from it and repeat the important checks on it.
  return p.RequestUntil(
      {{"cmd", "status"}},
      [&](const json& s) {
        if (!s.contains("dialogs")) return false;
        const json& d = s["dialogs"];
        // The "?" default keeps a missing "open" apart from "", which means that no dialog is
        // open. A named dialog must also be drawn, since its buttons are clicked and its pixels
        // read next.
        if (d.value("open", "?") != name || (!name.empty() && !d.value("drawn", false))) return false;
        // Both pages of "Media Detected" report the same name, so a line of text is what tells the
        // question from its warning page.
        return line.empty() || HasLine(d, line);
      },
      15);
}

// Waits for exactly these rows in this order and for the dialog to be gone. The second condition
// matters after Cancel, where the rows are the same before and after the click.
json RowsBecome(e2e::Player& p, const std::vector<std::string>& rows) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    return RowPaths(s) == rows && s.contains("dialogs") && s["dialogs"].value("open", "?").empty();
  },
                        15);
}

// The rectangle comes from the status passed in, not from a fresh one, so callers must pass the
// status of the page now on screen, with its "dialogs" and "buttons" present.
bool Click(e2e::Player& p, const json& status, const std::string& button) {
  const json& b = status["dialogs"]["buttons"];
  if (!b.contains(button)) {
    // Records which buttons there were; the false result then lets the caller's ASSERT_TRUE end
    // the test.
    ADD_FAILURE() << "no button '" << button << "' in " << status["dialogs"].dump();
    return false;
  }
  return p.InjectClickRect(b[button]);
}

// The window's pixels inside [x0, y0, x1, y1].
std::vector<unsigned char> Region(e2e::Player& p, const json& r) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb, out;
  // A window that cannot be read gives an empty result, which the caller has to check for.
  if (!p.ReadWindow(w, h, rgb)) return out;
  // The rectangle is clipped to the window, and its right and bottom edges are excluded: [10, 20,
  // 12, 21] gives two pixels of one row, six bytes.
  for (int y = std::max(0, r[1].get<int>()); y < std::min(h, r[3].get<int>()); ++y)
    for (int x = std::max(0, r[0].get<int>()); x < std::min(w, r[2].get<int>()); ++x)
      for (int c = 0; c < 3; ++c) out.push_back(rgb[(size_t(y) * w + x) * 3 + c]);
  return out;
}

// The steps build on each other. The rows go from {a, b} to {c} by Replace, stay {c} on Cancel,
// become {c, b} by Add, {c} by removal and {a} by the last Replace, so a changed step alters the
// start of those after it.
TEST(InlineDialogsE2E, DropOverAPlaylistAsksAndTheReplaceWarns) {
  const std::string a = e2e::FrameCodedClip("dialog_a.mp4", 320, 240, "24", 12);
  const std::string b = e2e::FrameCodedClip("dialog_b.mp4", 320, 240, "24", 12);
  const std::string c = e2e::FrameCodedClip("dialog_c.mp4", 320, 240, "24", 12);
  e2e::Player p(Root("drop"), {a, b});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // The rows must be in place before the drop, because the later warning depends on there being
  // more than one.
  json s = RowsBecome(p, {a, b});
  ASSERT_EQ(RowPaths(s), (std::vector<std::string>{a, b})) << s.dump();

  // Over two rows the drop asks first.
  const json dropped = p.Request({{"cmd", "drop"}, {"paths", {c}}});
  ASSERT_EQ(dropped.value("status", ""), "ok") << dropped.dump();
  s = DialogShowing(p, "Media Detected", "Do you want to replace current playback or add it to the Playlist?");
  ASSERT_EQ(s["dialogs"].value("open", ""), "Media Detected") << s["dialogs"].dump();
  EXPECT_TRUE(HasLine(s["dialogs"], "New media detected.")) << s["dialogs"].dump();
  for (const char* button : {"Add to Playlist", "Replace", "Cancel"})
    EXPECT_TRUE(s["dialogs"]["buttons"].contains(button)) << button;
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{a, b})) << "nothing changes before the answer";
  // The question is on screen: centred in the window.
  const json rect = s["dialogs"]["rect"];
  const json win = s["window"]["size"];
  // The rectangle holds two corners, so its middle is half their sum: edges at 440 and 840 give
  // 640, the middle of a window 1280 wide. Two pixels are allowed for rounding.
  EXPECT_NEAR((rect[0].get<double>() + rect[2].get<double>()) / 2, win[0].get<double>() / 2, 2.0) << rect.dump();
  EXPECT_NEAR((rect[1].get<double>() + rect[3].get<double>()) / 2, win[1].get<double>() / 2, 2.0) << rect.dump();
  const std::vector<unsigned char> first_page = Region(p, rect);
  // An empty capture would differ from any successful one, and the comparison with the warning
  // page would then prove nothing.
  ASSERT_FALSE(first_page.empty());

  // Replace over more than one row shows the warning page; Back returns.
  ASSERT_TRUE(Click(p, s, "Replace"));
  s = DialogShowing(p, "Media Detected", "Warning: Replacing will clear your entire current Playlist!");
  EXPECT_TRUE(HasLine(s["dialogs"], "Are you sure you want to continue?")) << s["dialogs"].dump();
  EXPECT_TRUE(s["dialogs"]["buttons"].contains("Yes, Clear Playlist")) << s["dialogs"].dump();
  EXPECT_FALSE(s["dialogs"]["buttons"].contains("Add to Playlist")) << s["dialogs"].dump();
  EXPECT_NE(Region(p, s["dialogs"]["rect"]), first_page) << "the window shows the warning page";
  ASSERT_TRUE(Click(p, s, "Back"));
  // Waiting for the first page's own line also renews the status, so the next click uses this
  // page's buttons.
  s = DialogShowing(p, "Media Detected", "New media detected.");
  ASSERT_TRUE(Click(p, s, "Replace"));
  s = DialogShowing(p, "Media Detected", "Are you sure you want to continue?");
  ASSERT_TRUE(Click(p, s, "Yes, Clear Playlist"));
  s = RowsBecome(p, {c});
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{c})) << s.dump();
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);

  // Cancel leaves the playlist as it was.
  ASSERT_EQ(p.Request({{"cmd", "drop"}, {"paths", {a}}}).value("status", ""), "ok");
  s = DialogShowing(p, "Media Detected", "New media detected.");
  ASSERT_TRUE(Click(p, s, "Cancel"));
  // The rows were {c} already, so it is the closing of the dialog that ends this wait.
  s = RowsBecome(p, {c});
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{c})) << s.dump();

  // Add to Playlist appends and keeps the row on screen.
  ASSERT_EQ(p.Request({{"cmd", "drop"}, {"paths", {b}}}).value("status", ""), "ok");
  s = DialogShowing(p, "Media Detected", "New media detected.");
  ASSERT_TRUE(Click(p, s, "Add to Playlist"));
  s = RowsBecome(p, {c, b});
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{c, b})) << s.dump();
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);

  // Over a single row Replace needs no warning.
  ASSERT_EQ(p.Request({{"cmd", "playlist-remove"}, {"index", 1}}).value("status", ""), "ok");
  s = RowsBecome(p, {c});
  ASSERT_EQ(RowPaths(s), (std::vector<std::string>{c})) << s.dump();
  ASSERT_EQ(p.Request({{"cmd", "drop"}, {"paths", {a}}}).value("status", ""), "ok");
  s = DialogShowing(p, "Media Detected", "New media detected.");
  ASSERT_TRUE(Click(p, s, "Replace"));
  // A warning page would keep the dialog open and the row at c, so reaching {a} shows that one
  // click was enough.
  s = RowsBecome(p, {a});
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{a})) << s.dump();

  // A folder holding no media says so; OK closes the notice.
  const fs::path empty = fs::path(Root("drop")) / "no_media";
  fs::create_directories(empty);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // folder is dropped.
  std::ofstream(empty / "readme.txt") << "not media";
  p.Request({{"cmd", "drop"}, {"paths", {empty.string()}}});
  s = DialogShowing(p, "No Media Found", "No compatible media files were found in the selected folder.");
  EXPECT_TRUE(HasLine(s["dialogs"], "Supported formats include common video extensions and image sequences."))
      << s["dialogs"].dump();
  ASSERT_TRUE(Click(p, s, "OK"));
  s = RowsBecome(p, {a});
  EXPECT_EQ(s["dialogs"].value("open", "?"), "");

  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}

// The first data field names the source window; the other four depend on the message. Format 32
// data is passed as longs in Xlib, whatever their size. The flush is needed because XSendEvent
// only queues the request.
void SendXdnd(Display* d, Window target, Window source, const char* message, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = d;
  ev.xclient.window = target;
  ev.xclient.message_type = XInternAtom(d, message, False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(source);
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &ev);
  XFlush(d);
}

// Drops `paths` on the player's window as a desktop file manager does (the
// X drag-and-drop protocol, offering a text/uri-list), at window point (x, y).
::testing::AssertionResult DesktopDrop(int pid, const std::vector<std::string>& paths, int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return ::testing::AssertionFailure() << "no display";
  const Window target = e2e::WindowOf(d, pid);
  if (!target) {
    XCloseDisplay(d);
    return ::testing::AssertionFailure() << "no player window";
  }
  // Never mapped, so nothing appears on screen. It owns the selection and is the address for the
  // player's replies.
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = XInternAtom(d, "XdndSelection", False);
  const Atom uri_list = XInternAtom(d, "text/uri-list", False);
  // Ownership comes before the messages, because the player asks the selection's owner for the
  // file list.
  XSetSelectionOwner(d, selection, source, CurrentTime);
  int root_x = 0, root_y = 0;
  Window child = 0;
  // XdndPosition carries root window coordinates, so the window point is converted first.
  XTranslateCoordinates(d, target, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
  // The top byte gives protocol version 5. The lowest bit stays clear, meaning that the offered
  // types fit in the message itself; here there is one.
  SendXdnd(d, target, source, "XdndEnter", 5L << 24, static_cast<long>(uri_list), 0, 0);
  // x goes into the upper 16 bits and y into the lower: (300, 250) becomes 300 * 65536 + 250 =
  // 19661050.
  SendXdnd(d, target, source, "XdndPosition", 0, (long(root_x) << 16) | root_y, CurrentTime,
           static_cast<long>(XInternAtom(d, "XdndActionCopy", False)));
  SendXdnd(d, target, source, "XdndDrop", 0, CurrentTime, 0, 0);
  std::string list;
  for (const std::string& p : paths) list += "file://" + p + "\r\n";
  bool served = false, finished = false;
  const auto t0 = std::chrono::steady_clock::now();
  while (!finished && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
    // XNextEvent blocks on an empty queue, so it is called only when an event is pending;
    // otherwise the ten-second limit could not take effect.
    if (!XPending(d)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent& rq = ev.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = rq.requestor;
      reply.xselection.selection = rq.selection;
      reply.xselection.target = rq.target;
      reply.xselection.time = rq.time;
      // None tells the requestor that the conversion was refused. It stays so for targets other
      // than the URI list, and the requestor still gets its answer.
      reply.xselection.property = None;
      if (rq.target == uri_list) {
        // The data must be on the requestor's property before the notification announces it.
        XChangeProperty(d, rq.requestor, rq.property, uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.xselection.property = rq.property;
        served = true;
      }
      XSendEvent(d, rq.requestor, False, NoEventMask, &reply);
      XFlush(d);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == XInternAtom(d, "XdndFinished", False)) {
      finished = true;
    }
  }
  XDestroyWindow(d, source);
  XCloseDisplay(d);
  // Success means that the list was handed over; XdndFinished only ends the wait early.
  if (!served) return ::testing::AssertionFailure() << "the player never asked for the dropped files";
  return ::testing::AssertionSuccess();
}

TEST(InlineDialogsE2E, DesktopDropNamesUnreadableFilesBeforeAsking) {
  const std::string a = e2e::FrameCodedClip("dialog_a.mp4", 320, 240, "24", 12);
  const std::string b = e2e::FrameCodedClip("dialog_b.mp4", 320, 240, "24", 12);
  // Kept beside the player's own directory, not inside it.
  const fs::path notes = fs::path(Root("desktop")).parent_path() / "desktop-files" / "notes.txt";
  fs::create_directories(notes.parent_path());
  std::ofstream(notes) << "not a picture";
  e2e::Player p(Root("desktop"), {a});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = RowsBecome(p, {a});
  ASSERT_EQ(RowPaths(s), (std::vector<std::string>{a})) << s.dump();

  ASSERT_TRUE(DesktopDrop(p.pid(), {notes.string(), b}, 200, 200));
  s = DialogShowing(p, "Unsupported Format", "This format is not supported in this build.");
  ASSERT_EQ(s["dialogs"].value("open", ""), "Unsupported Format") << s["dialogs"].dump();
  EXPECT_TRUE(HasLine(s["dialogs"], "notes.txt")) << s["dialogs"].dump();
  EXPECT_FALSE(HasLine(s["dialogs"], "dialog_b.mp4")) << "the readable file is not named";
  // The question about the readable file waits behind the notice.
  const std::int64_t frame = s["main_menu"].value("frame", std::int64_t(0));
  // Lets at least five more frames pass, from 120 to 125 for example, so that a question able to
  // push the notice aside has had time to do so.
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("frame", std::int64_t(0)) >= frame + 5;
  }, 10);
  EXPECT_EQ(s["dialogs"].value("open", ""), "Unsupported Format") << s["dialogs"].dump();
  ASSERT_TRUE(Click(p, s, "OK"));
  s = DialogShowing(p, "Media Detected", "New media detected.");
  ASSERT_EQ(s["dialogs"].value("open", ""), "Media Detected") << s["dialogs"].dump();
  ASSERT_TRUE(Click(p, s, "Add to Playlist"));
  // Only the readable file joins the playlist; notes.txt adds no row.
  s = RowsBecome(p, {a, b});
  EXPECT_EQ(RowPaths(s), (std::vector<std::string>{a, b})) << s.dump();

  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}

}  // namespace
