#include "app/menus_wiring.h"

#include <GLFW/glfw3.h>

// From glfw3native.h, whose X11 part wants the Xrandr headers as well.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

#include "app/main_menu_bar.h"
#include "ui/shell/native_dialogs.h"

void WireMenus(StatusBlockBuilders& blocks, GLFWwindow* window) {
  if (window) g_main_native_window.store(static_cast<std::uint64_t>(glfwGetX11Window(window)));
  InstallNativeDialogs();
  WarnIfNoDialogHelper(InWindowBrowserIsTheDialog());
  blocks.Set("native_dialog", [] { return NativeDialogsStatusJson(); });
  blocks.Set("main_menu", [] { return MainMenuStatusJson(); });
}

void DrawMenusPass(GLFWwindow* window, IpcLoopState& st, std::int64_t frame_count) {
  MainMenuInputs in;
  in.st = &st;
  in.frame_count = frame_count;
  in.fullscreen = window && glfwGetWindowMonitor(window) != nullptr;
  in.quit = [window] {
    if (window) glfwSetWindowShouldClose(window, GLFW_TRUE);
  };
  DrawMainMenuBar(in);
}
