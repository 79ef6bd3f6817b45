/*
 * Turns a one-shot load request into a native file dialog whose first chosen path is installed as
 * the view LUT.
 */
#include "render/lut_dialog.h"

#include "render/view_lut.h"

std::function<bool(const NativeOpenDialog&, std::function<void(const std::vector<std::string>&)>)>
    g_native_open_dialog;

void LoadCubeLutIfAsked() {
  if (!g_trigger_load_lut) return;
  g_trigger_load_lut = false;  // not remembered when a dialog is already open
  if (!g_native_open_dialog) return;
  NativeOpenDialog d;
  d.title = "Load LUT";
  d.filters = {{"LUT Files", "*.cube"}, {"All Files", "*"}};
  g_native_open_dialog(d, [](const std::vector<std::string>& paths) {
    // A cancelled dialog gives no paths and installs nothing.
    if (!paths.empty()) InstallCubeLutFile(paths.front());
  });
}
