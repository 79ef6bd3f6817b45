// Asking the user for a view LUT file through the native dialog layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct NativeOpenDialog {
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // label, pattern
  bool multiple = false;
};

// The interface's dialog runner: runs the dialog off the UI thread and hands
// the chosen paths (empty when cancelled) to `done` on the UI thread; returns
// false when another dialog is open (that one is brought to the front).
extern std::function<bool(const NativeOpenDialog&, std::function<void(const std::vector<std::string>&)> done)>
    g_native_open_dialog;

// Called once per frame by the colour panel and the inspector: when a LUT was
// asked for, clears the request and opens "Load LUT".
void LoadCubeLutIfAsked();
