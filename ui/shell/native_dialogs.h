// The system's file dialogs: the desktop's helper program (zenity, matedialog,
// qarma or kdialog) started with an argument vector on a "vp-dialog" thread,
// one at a time, its answer handed back on the UI thread. While it is open a
// modal veil covers the window; a helper that is missing or fails is
// explained in a "File dialog" popup. Without any helper the player's own
// in-window browser stays the dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/native_dialog.h"

enum class DialogHelper { None, Zenity, Matedialog, Qarma, Kdialog };

namespace NativeDialogsDetail {

const char* HelperProgramName(DialogHelper helper);
// The first helper found on PATH, in the order zenity, matedialog, qarma,
// kdialog; the scan is kept until a fresh one is asked for.
DialogHelper FindDialogHelper(bool fresh);

// The helper's arguments for a request (argv[0] included). `folder` is where
// the dialog starts; empty leaves it to the helper.
std::vector<std::string> HelperArgv(DialogHelper helper, const NativeDialogRequest& request,
                                    const std::string& folder);
// The paths in the helper's answer: one a line, trailing slashes and empty
// lines dropped; only the first for a dialog that picks one.
std::vector<std::string> PathsOfAnswer(const std::string& answer, bool several);

struct HelperRun {
  bool started = false;
  int exit_code = -1;  // -1 when it could not start or did not exit normally
  std::string out;
};
// Runs argv (a bare name looked up on PATH) with fork and exec, never a
// shell, reading its standard output to the end. Blocks: dialog thread only.
HelperRun RunHelper(const std::vector<std::string>& argv);

// A dialog that came back empty counts as failed when the helper stopped
// with an error (code above 1; 1 is its cancel) or came back at once.
bool DialogFailed(bool empty_result, int exit_code, double seconds_open);
std::string CouldNotOpenText(const std::string& title, int exit_code);
extern const char* const kNoHelperText;

}  // namespace NativeDialogsDetail

// One dialog at a time, run on a thread of its own; the result waits for
// Deliver() on the UI thread.
class NativeDialogBroker {
 public:
  using Run = std::function<std::vector<std::string>()>;
  using Done = std::function<void(std::vector<std::string>)>;
  ~NativeDialogBroker();
  // False (done never called) when another dialog is open.
  bool Start(const std::string& title, Run run, Done done);
  // Hands a finished result to its done; true when one was delivered.
  bool Deliver();
  bool busy() const;
  std::string title() const;
  int started() const;
  int ended() const;
  // Run first on every dialog thread.
  std::function<void()> thread_start_hook;

 private:
  mutable std::mutex mut_;
  std::thread thread_;
  bool busy_ = false;
  bool finished_ = false;
  std::string title_;
  std::vector<std::string> result_;
  Done done_;
  int started_ = 0;
  int ended_ = 0;
};

extern NativeDialogBroker g_native_dialogs;

// The main window's native handle, recorded as the owner of every dialog.
extern std::atomic<std::uint64_t> g_main_native_window;
std::uint64_t DialogOwnerOfThisThread();

// Starts `run` on the dialog thread, wrapped so that a failing helper is
// explained; false when no helper exists or a dialog is open.
bool StartHelperDialog(const std::string& title, NativeDialogBroker::Run run, NativeDialogBroker::Done done);

// Logs "[Dialog] " + text and shows it in the "File dialog" popup once no
// dialog is open. Any thread.
void SayDialogProblem(const std::string& text);
// Says that no helper is installed and returns true when none is found.
bool SayIfNoDialogHelper();
// Once at start-up: logs and notifies when no helper is found (the log
// line only while the in-window browser stands in).
void WarnIfNoDialogHelper(bool in_window_browser);
// True when the in-window browser is the dialog (no helper found).
bool InWindowBrowserIsTheDialog();
// The newest problem not yet taken by the UI thread ("" when none); takes it.
std::string TakeDialogProblem();

// Makes the helper program the dialog of StartNativeDialog when one is
// found, else the in-window browser.
void InstallNativeDialogs();
// Once per frame inside the interface frame: delivery, problem popup, veil,
// and the in-window browser when it is the dialog.
void PollNativeDialogs();
// "native_dialog": open, title, started, ended, veil, owner, helper.
nlohmann::json NativeDialogsStatusJson();
