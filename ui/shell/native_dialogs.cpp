/*
 * Runs the desktop's file dialog program as a child process on a worker thread, so that drawing
 * goes on while the user chooses. InstallNativeDialogs comes first and picks either this route or
 * the in-window browser. A request then passes through StartHelperDialog to the broker, whose
 * thread runs the helper and turns its output into paths. PollNativeDialogs, meant to be called
 * each frame, hands the result to the caller's callback and draws the waiting veil and the problem
 * popup. Results cross threads under the broker's mutex, problem texts under a separate mutex and
 * flag.
 */
#include "ui/shell/native_dialogs.h"

#include <imgui.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/thread_names.h"
#include "media/redraw.h"
#include "ui/shell/file_browser.h"
#include "ui/shell/notifications.h"
#include "ui/shell/host_popups.h"

namespace fs = std::filesystem;

NativeDialogBroker g_native_dialogs;
std::atomic<std::uint64_t> g_main_native_window{0};

namespace {

// Set by the broker's start hook on the dialog thread, and 0 on a thread where that hook has not
// run.
thread_local std::uint64_t t_dialog_owner = 0;
// The exit code of the last helper run on this thread (-1: none ran).
thread_local int t_last_helper_exit = -1;

// Guards the text below. The atomic flag beside it lets the UI thread ask every frame without
// taking the lock.
std::mutex g_dialog_problem_mut;
std::string g_dialog_problem_said;
std::atomic<bool> g_dialog_problem_waiting{false};
std::string g_dialog_problem_shown;  // UI thread only
// The last frame that drew the veil's text, -1 before the first; the status compares it with the
// current frame.
int g_native_dialog_veil_frame = -1;
float g_problem_ok_rect[4] = {0, 0, 0, 0};  // the popup's "OK", for tests
int g_problem_popup_since = -1;             // frame it appeared on
std::atomic<bool> g_helper_dialogs{false};
// Guards the folder of the last successful choice, which dialog threads write and later requests
// without a folder start from.
std::mutex g_last_folder_mut;
std::string g_last_folder;

// Seconds on the steady clock, for differences only; a change of the system time does not disturb
// them.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The regular-file test matters because a directory with search permission also passes the X_OK
// check.
bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name with a slash bypasses PATH, as in a shell. An empty PATH element means the current
// directory: "/usr/bin::/bin" tries "/usr/bin", "." and "/bin".
std::string OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/bin:/bin";
  size_t start = 0;
  // `<=` lets a trailing colon count as one last empty element: for "a:" the second round has
  // start 2 equal to the size and tries ".".
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
    const std::string candidate = dir + "/" + name;
    if (IsExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

// Only async-signal-safe calls: this runs in the forked child.
void CloseFromThree() {
#ifdef SYS_close_range
  // Closes everything from 3 up in one call; if the kernel refuses it, the loop below does the
  // work.
  if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
  // The loop needs a bound: 4096 when the limit is unknown or infinite, and at most 65536, since a
  // huge limit would mean a very long run of close calls.
  rlimit lim{};
  long max_fd = 4096;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) max_fd = long(lim.rlim_cur);
  if (max_fd > 65536) max_fd = 65536;
  for (long fd = 3; fd < max_fd; ++fd) ::close(int(fd));
}

std::string JoinPatterns(const NativeDialogFilter& f) { return f.patterns.empty() ? "*" : f.patterns; }

}  // namespace

namespace NativeDialogsDetail {

const char* const kNoHelperText =
    "This window needs the system's file dialog program, and none is installed.\n"
    "Install zenity (sudo dnf install zenity, or sudo apt install zenity) and try again.\n"
    "Meanwhile, media can be dragged onto the player.";

const char* HelperProgramName(DialogHelper helper) {
  switch (helper) {
    case DialogHelper::Zenity: return "zenity";
    case DialogHelper::Matedialog: return "matedialog";
    case DialogHelper::Qarma: return "qarma";
    case DialogHelper::Kdialog: return "kdialog";
    case DialogHelper::None: break;
  }
  return "";
}

// Returns the first installed program in the order of the list below. The answer is cached, "none"
// included, until a call with `fresh` searches PATH again. The lock is needed because both the UI
// thread and dialog threads ask.
DialogHelper FindDialogHelper(bool fresh) {
  static std::mutex mut;
  static bool scanned = false;
  static DialogHelper found = DialogHelper::None;
  std::lock_guard<std::mutex> lock(mut);
  if (scanned && !fresh) return found;
  found = DialogHelper::None;
  for (DialogHelper h : {DialogHelper::Zenity, DialogHelper::Matedialog, DialogHelper::Qarma, DialogHelper::Kdialog}) {
    if (!OnPath(HelperProgramName(h)).empty()) {
      found = h;
      break;
    }
  }
  scanned = true;
  return found;
}

// Builds one string per argument for execv. No shell is involved, so titles and paths need no
// quoting. Kdialog takes positional arguments; the other helpers share zenity's options.
std::vector<std::string> HelperArgv(DialogHelper helper, const NativeDialogRequest& request,
                                    const std::string& folder) {
  std::vector<std::string> a;
  if (helper == DialogHelper::None) return a;
  a.push_back(HelperProgramName(helper));
  if (helper == DialogHelper::Kdialog) {
    a.push_back("--title");
    a.push_back(request.name);
    // Kdialog wants one filter per line with the patterns first: patterns "*.mov" and label
    // "Video" give "*.mov|Video".
    std::string filter;
    for (const NativeDialogFilter& f : request.filters) {
      if (!filter.empty()) filter += "\n";
      filter += JoinPatterns(f) + "|" + f.label;
    }
    // The start location is positional and stands before the filter, so it must be present even
    // without a folder; "." fills the place.
    std::string start = folder.empty() ? std::string(".") : folder;
    if (request.kind == NativeDialogKind::Save && !request.default_name.empty()) start += "/" + request.default_name;
    switch (request.kind) {
      case NativeDialogKind::Open:
        a.push_back("--getopenfilename");
        a.push_back(start);
        if (!filter.empty()) a.push_back(filter);
        // Separate output puts each path on its own line, the form PathsOfAnswer splits.
        if (request.several) {
          a.push_back("--multiple");
          a.push_back("--separate-output");
        }
        break;
      case NativeDialogKind::Save:
        a.push_back("--getsavefilename");
        a.push_back(start);
        if (!filter.empty()) a.push_back(filter);
        break;
      case NativeDialogKind::Folder:
        a.push_back("--getexistingdirectory");
        a.push_back(start);
        break;
    }
    return a;
  }
  // zenity and the programs that share its options.
  a.push_back("--file-selection");
  a.push_back("--title=" + request.name);
  if (request.kind == NativeDialogKind::Folder) a.push_back("--directory");
  if (request.kind == NativeDialogKind::Save) {
    a.push_back("--save");
    a.push_back("--confirm-overwrite");
  }
  if (request.kind == NativeDialogKind::Open && request.several) {
    a.push_back("--multiple");
    // A line feed cannot be part of a path a user picks; "|" can.
    a.push_back("--separator=\n");
  }
  // The trailing slash marks a folder to open in rather than an entry to select. Folder "/shots"
  // with default name "a.json" gives "/shots/a.json"; without a default name it gives "/shots/".
  if (request.kind == NativeDialogKind::Save && !request.default_name.empty())
    a.push_back("--filename=" + (folder.empty() ? std::string() : folder + "/") + request.default_name);
  else if (!folder.empty())
    a.push_back("--filename=" + folder + "/");
  if (request.kind != NativeDialogKind::Folder)
    for (const NativeDialogFilter& f : request.filters) a.push_back("--file-filter=" + f.label + " | " + JoinPatterns(f));
  return a;
}

// Splits the helper's output into paths, dropping empty lines, carriage returns at line ends and
// trailing slashes. "/a/\n\n/b\n" gives "/a" and "/b", while a lone "/" stays because the slash
// loop stops at one character. Unless `several` is set, only the first path is kept.
std::vector<std::string> PathsOfAnswer(const std::string& answer, bool several) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < answer.size()) {
    size_t end = answer.find('\n', start);
    if (end == std::string::npos) end = answer.size();
    std::string line = answer.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    while (line.size() > 1 && line.back() == '/') line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  if (!several && out.size() > 1) out.resize(1);
  return out;
}

// Runs a program and collects its standard output, blocking until the output ends and the process
// exits, so it belongs on a dialog thread. `started` becomes true only after a successful fork; it
// does not prove that the exec worked.
HelperRun RunHelper(const std::vector<std::string>& argv) {
  HelperRun r;
  if (argv.empty()) return r;
  t_last_helper_exit = -1;
  const std::string program = OnPath(argv[0]);
  if (program.empty()) return r;
  // These pointers borrow from `argv`, which must outlive the exec. The array is built before the
  // fork because allocating in the child of a threaded process could hang on a lock another thread
  // held.
  std::vector<char*> cargv;
  for (const std::string& s : argv) cargv.push_back(const_cast<char*>(s.c_str()));
  cargv.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a stray copy
  // of the write end would hold back the end of output.
  if (::pipe2(fds, O_CLOEXEC) != 0) return r;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return r;
  }
  if (pid == 0) {
    // If standard output was closed, the pipe itself may have got descriptor 1. Then dup2 onto
    // itself would leave close-on-exec set and the helper would lose its output, so the flag is
    // cleared instead. In the usual case dup2 makes a copy without the flag.
    if (fds[1] == STDOUT_FILENO)
      ::fcntl(STDOUT_FILENO, F_SETFD, 0);
    else if (::dup2(fds[1], STDOUT_FILENO) < 0)
      ::_exit(127);
    // Must follow the dup2, since it closes the pipe's original descriptors from 3 up.
    CloseFromThree();
    // A blocked signal mask and an ignored SIGPIPE both survive exec, so the helper gets the
    // defaults back first.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(program.c_str(), cargv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  r.started = true;
  char buf[8192];
  // Reads until every write end is closed, which is why the parent closed its own copy above. An
  // interrupted read is retried; any other error ends the loop with what has arrived.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  // Reaps the child so that no zombie remains. Waiting comes after reading because a helper with
  // more output than the pipe holds would block and not exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal gives -1; a failed exec gives the child's own 127.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  t_last_helper_exit = r.exit_code;
  return r;
}

// Tells a failure from a cancel, which zenity reports as exit code 1. An empty result with code 1
// after 5 seconds is a cancel; with code 1 after 0.1 seconds, or with code 127 at any time, it is
// a failure. A result with paths does not count as failed.
bool DialogFailed(bool empty_result, int exit_code, double seconds_open) {
  return empty_result && (exit_code > 1 || exit_code < 0 || seconds_open < 0.25);
}

std::string CouldNotOpenText(const std::string& title, int exit_code) {
  return "\"" + title + "\" could not open: the system's file dialog program stopped with an error (code " +
         std::to_string(exit_code) + ").\nMeanwhile, media can be dragged onto the player.";
}

}  // namespace NativeDialogsDetail

using namespace NativeDialogsDetail;

NativeDialogBroker::~NativeDialogBroker() {
  // A helper still open must not hold the exit.
  if (thread_.joinable()) thread_.detach();
}

// Allows one dialog at a time. A refused call returns false and drops both `run` and `done`
// uncalled. `busy_` is set under the lock before the thread exists and stays set until Deliver,
// not merely until `run` returns.
bool NativeDialogBroker::Start(const std::string& title, Run run, Done done) {
  {
    std::lock_guard<std::mutex> lock(mut_);
    if (busy_) {
      LogMsg("[Dialog] \"" + title + "\" not opened: \"" + title_ + "\" is open, brought to the front");
      return false;
    }
    busy_ = true;
    finished_ = false;
    title_ = title;
    done_ = std::move(done);
    result_.clear();
    ++started_;
  }
  // An earlier thread must be joined before its handle is replaced. `busy_` was false, so that
  // thread has already published its result.
  if (thread_.joinable()) thread_.join();
  // Copied so that the new thread does not read the member while another thread might assign it.
  std::function<void()> hook = thread_start_hook;
  thread_ = ThreadNames::StartNamedThread("vp-dialog", [this, hook, run = std::move(run)]() {
    if (hook) hook();
    std::vector<std::string> result;
    // An exception leaving a thread function would end the process; here it becomes an empty
    // result, the same as a cancel.
    try {
      result = run();
    } catch (...) {
      result.clear();
    }
    {
      // Result and flag change under one lock, so Deliver cannot see `finished_` without the
      // matching paths.
      std::lock_guard<std::mutex> lock(mut_);
      result_ = std::move(result);
      finished_ = true;
    }
    // Asks for a frame once the result is ready, so that PollNativeDialogs gets to deliver it even
    // if nothing else is being redrawn.
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  });
  LogMsg("[Dialog] \"" + title + "\" opened off the render thread");
  return true;
}

// Hands a finished result to `done` on the calling thread, and returns false while there is none.
// Everything is moved out and `busy_` cleared before the callback runs without the lock, so `done`
// may itself start another dialog.
bool NativeDialogBroker::Deliver() {
  Done done;
  std::vector<std::string> result;
  {
    std::lock_guard<std::mutex> lock(mut_);
    if (!busy_ || !finished_) return false;
    done = std::move(done_);
    done_ = nullptr;
    result = std::move(result_);
    result_.clear();
    ++ended_;
    busy_ = false;
    finished_ = false;
  }
  // The worker has nothing left but its redraw request, so this wait is short.
  if (thread_.joinable()) thread_.join();
  if (done) done(std::move(result));
  return true;
}

bool NativeDialogBroker::busy() const {
  std::lock_guard<std::mutex> lock(mut_);
  return busy_;
}
std::string NativeDialogBroker::title() const {
  std::lock_guard<std::mutex> lock(mut_);
  return title_;
}
int NativeDialogBroker::started() const {
  std::lock_guard<std::mutex> lock(mut_);
  return started_;
}
int NativeDialogBroker::ended() const {
  std::lock_guard<std::mutex> lock(mut_);
  return ended_;
}

std::uint64_t DialogOwnerOfThisThread() { return t_dialog_owner; }

// Callable from any thread. The text is stored before the flag is raised, so whoever sees the flag
// finds the text. A second problem before the first is taken replaces it.
void SayDialogProblem(const std::string& text) {
  LogMsg("[Dialog] " + text);
  {
    std::lock_guard<std::mutex> lock(g_dialog_problem_mut);
    g_dialog_problem_said = text;
  }
  g_dialog_problem_waiting.store(true);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

std::string TakeDialogProblem() {
  // The exchange claims the message, so one call of SayDialogProblem is not shown twice.
  if (!g_dialog_problem_waiting.exchange(false)) return {};
  std::lock_guard<std::mutex> lock(g_dialog_problem_mut);
  return g_dialog_problem_said;
}

bool SayIfNoDialogHelper() {
  if (FindDialogHelper(false) != DialogHelper::None) return false;
  // The cached "none" may be out of date; a second look at PATH finds a helper installed since the
  // last search.
  if (FindDialogHelper(true) != DialogHelper::None) return false;
  SayDialogProblem(kNoHelperText);
  return true;
}

void WarnIfNoDialogHelper(bool in_window_browser) {
  if (FindDialogHelper(false) != DialogHelper::None) return;
  LogMsg(
      "[Startup] No dialog helper found (zenity, kdialog or qarma): the Open File/Folder dialogs will not work until "
      "one is installed.");
  // The in-window browser stands in for the helper: file dialogs still work,
  // so the user is not told otherwise.
  if (in_window_browser) return;
  AddLocalNotification("File dialogs need zenity or kdialog (e.g. sudo dnf install zenity / sudo apt install zenity)",
                       NotificationRoleColour("notify_warning"));
}

// Wraps `run` so that a failed helper is reported as well as returned as empty. False means
// nothing was started, either for want of a helper or because a dialog is already open, and `done`
// is not called.
bool StartHelperDialog(const std::string& title, NativeDialogBroker::Run run, NativeDialogBroker::Done done) {
  if (SayIfNoDialogHelper()) return false;
  NativeDialogBroker::Run wrapped = [title, run = std::move(run)]() {
    const double t0 = Now();
    // Reset first, so that a `run` which starts no helper and returns nothing counts as failed
    // with code -1.
    t_last_helper_exit = -1;
    std::vector<std::string> result = run();
    // The exit code is thread-local and this runs on the thread that ran the helper, so it belongs
    // to this dialog. The problem is said before the broker publishes the result.
    if (DialogFailed(result.empty(), t_last_helper_exit, Now() - t0))
      SayDialogProblem(CouldNotOpenText(title, t_last_helper_exit));
    return result;
  };
  return g_native_dialogs.Start(title, std::move(wrapped), std::move(done));
}

namespace {

// The helper's run for one request: its answer as paths, a failure said.
std::vector<std::string> RunRequest(const NativeDialogRequest& request) {
  const DialogHelper helper = FindDialogHelper(false);
  std::string folder = request.folder;
  // A folder in the request wins; otherwise the dialog opens where the last choice was made.
  if (folder.empty()) {
    std::lock_guard<std::mutex> lock(g_last_folder_mut);
    folder = g_last_folder;
  }
  const HelperRun run = RunHelper(HelperArgv(helper, request, folder));
  // Output counts only with exit code 0; whatever a cancelled or failed helper printed is dropped.
  std::vector<std::string> paths = PathsOfAnswer(run.exit_code == 0 ? run.out : std::string(), request.several);
  if (!paths.empty()) {
    std::error_code ec;
    const fs::path first(paths.front());
    const std::string dir =
        request.kind == NativeDialogKind::Folder ? first.string() : first.parent_path().string();
    // Remembers the chosen folder itself, or a file's parent: "/shots/a.mov" leaves "/shots". The
    // error_code form reports a failed lookup as false instead of throwing.
    if (!dir.empty() && fs::is_directory(dir, ec)) {
      std::lock_guard<std::mutex> lock(g_last_folder_mut);
      g_last_folder = dir;
    }
  }
  return paths;
}

void DrawProblemPopup() {
  // A problem waits while a dialog is open, so its popup does not compete with the veil.
  if (!g_native_dialogs.busy()) {
    std::string said = TakeDialogProblem();
    if (!said.empty()) {
      g_dialog_problem_shown = said;
      g_problem_popup_since = ImGui::GetFrameCount();
      ImGui::OpenPopup("File dialog##DialogProblem");
    }
  }
  if (g_dialog_problem_shown.empty()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (BeginModalPopup("File dialog##DialogProblem", nullptr, flags)) {
    ImGui::TextUnformatted(g_dialog_problem_shown.c_str());
    ImGui::Spacing();
    const bool ok = ImGui::Button("OK", ImVec2(6.0f * ImGui::GetFontSize(), 0.0f));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // Screen coordinates of the button, refreshed on each frame the popup is drawn and read by
    // NativeDialogsStatusJson.
    g_problem_ok_rect[0] = a.x;
    g_problem_ok_rect[1] = a.y;
    g_problem_ok_rect[2] = b.x;
    g_problem_ok_rect[3] = b.y;
    if (ok) {
      g_dialog_problem_shown.clear();
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  } else {
    // Once the popup is no longer showing, its text goes too, so the status stops reporting a
    // problem.
    g_dialog_problem_shown.clear();
  }
}

// Shows a modal popup over the player while a dialog is open, which keeps input from the windows
// behind it.
void DrawVeil() {
  const bool busy = g_native_dialogs.busy();
  // Opened only when not already open, since OpenPopup is not meant to be repeated each frame.
  if (busy && !ImGui::IsPopupOpen("##ChoosingAFile")) ImGui::OpenPopup("##ChoosingAFile");
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (BeginModalPopup("##ChoosingAFile", nullptr, flags)) {
    if (busy) {
      ImGui::TextUnformatted("Choosing a file...");
      ImGui::TextDisabled("%s", g_native_dialogs.title().c_str());
      g_native_dialog_veil_frame = ImGui::GetFrameCount();
    } else {
      // A popup can close itself only between its begin and end calls, so it is begun once more
      // after the dialog has ended.
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

}  // namespace

// Chooses the route once: a helper installed later does not replace the in-window browser until
// this runs again.
void InstallNativeDialogs() {
  // Runs on the dialog thread and reads the window when a dialog opens, so g_main_native_window
  // may be set after this call.
  g_native_dialogs.thread_start_hook = [] { t_dialog_owner = g_main_native_window.load(); };
  if (FindDialogHelper(false) == DialogHelper::None) {
    g_helper_dialogs.store(false);
    InstallFileBrowserDialogs(GetUserDataDir() + "/file_browser_folder.txt");
    return;
  }
  g_helper_dialogs.store(true);
  InstallNativeDialogStarter([](const NativeDialogRequest& request, NativeDialogResult result) {
    // The request is captured by copy because the dialog thread uses it after this starter has
    // returned.
    return StartHelperDialog(request.name, [request] { return RunRequest(request); }, std::move(result));
  });
}

// Also true before InstallNativeDialogs has run, as the flag starts false.
bool InWindowBrowserIsTheDialog() { return !g_helper_dialogs.load(); }

void PollNativeDialogs() {
  if (!g_helper_dialogs.load()) {
    DrawFileBrowserDialogs();
    return;
  }
  // Delivery comes first because it clears `busy`: the problem popup can then open and the veil
  // close in the same frame.
  g_native_dialogs.Deliver();
  DrawProblemPopup();
  DrawVeil();
}

nlohmann::json NativeDialogsStatusJson() {
  if (!g_helper_dialogs.load()) {
    nlohmann::json j = NativeDialogStatusJson();
    j["helper"] = "";
    return j;
  }
  const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -10;
  // The veil counts as showing on the frame it was drawn and the next one: drawn on 100, it is
  // reported on 100 and 101. The "OK" rectangle is given from the third frame after the popup
  // appeared, so 50 gives 53; until then it is null.
  return {{"open", g_native_dialogs.busy()},
          {"title", g_native_dialogs.title()},
          {"started", g_native_dialogs.started()},
          {"ended", g_native_dialogs.ended()},
          {"veil", g_native_dialog_veil_frame >= 0 && frame - g_native_dialog_veil_frame <= 1},
          {"owner", g_main_native_window.load()},
          {"helper", HelperProgramName(FindDialogHelper(false))},
          {"problem", g_dialog_problem_shown},
          // A popup that sizes itself settles on its second frame.
          {"problem_ok", !g_dialog_problem_shown.empty() && frame > g_problem_popup_since + 2
                             ? nlohmann::json{g_problem_ok_rect[0], g_problem_ok_rect[1], g_problem_ok_rect[2],
                                              g_problem_ok_rect[3]}
                             : nlohmann::json(nullptr)}};
}
