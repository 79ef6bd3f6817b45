// The file dialogs of the player as requests: a name (also the title), a
// kind, filters; and the one starter the interface installs. Lower folders
// ask for a dialog through StartNativeDialog without knowing who draws it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class NativeDialogKind { Open, Save, Folder };

struct NativeDialogFilter {
  std::string label;
  std::string patterns;  // space-separated, such as "*.vpl *.otio"
};

struct NativeDialogRequest {
  std::string name;
  NativeDialogKind kind = NativeDialogKind::Open;
  bool several = false;
  std::vector<NativeDialogFilter> filters;
  std::string default_name;  // a save dialog's proposed file name ("" none)
  std::string folder;        // where it opens; "" the folder used last
};

using NativeDialogResult = std::function<void(std::vector<std::string> paths)>;
using NativeDialogStarter = std::function<bool(const NativeDialogRequest& request, NativeDialogResult result)>;

// Installed once by the interface. Without one, nothing starts.
void InstallNativeDialogStarter(NativeDialogStarter starter);
// True when the dialog was started; `result` then runs later on the UI
// thread with the picked paths (empty when cancelled). False: it never runs.
bool StartNativeDialog(const NativeDialogRequest& request, NativeDialogResult result);

// A folder or save dialog's answer: trailing line feeds and slashes removed,
// then one path, or none when nothing is left.
std::vector<std::string> DialogPathsOf(std::string answer);
