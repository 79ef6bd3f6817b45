/*
 * Ties the native dialogs, the main menu and the window modes into the status reply, and draws the
 * menu bar for a pass. The bar gets a fresh input record on each draw, and its callbacks capture
 * the window by value.
 */
#include "app/menus_wiring.h"

#include <GLFW/glfw3.h>

// From glfw3native.h, whose X11 part wants the Xrandr headers as well.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

#include "app/main_menu_bar.h"
#include "app/window_modes.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/native_dialogs.h"

void WireMenus(StatusBlockBuilders& blocks, GLFWwindow* window) {
  if (window) g_main_native_window.store(static_cast<std::uint64_t>(glfwGetX11Window(window)));
  InstallNativeDialogs();
  WarnIfNoDialogHelper(InWindowBrowserIsTheDialog());
  blocks.Set("native_dialog", [] { return NativeDialogsStatusJson(); });
  blocks.Set("main_menu", [] { return MainMenuStatusJson(); });
  blocks.SetInto("viewport", [window](nlohmann::json& reply) {
    // The window modes join an existing "viewport" object, so the block that creates it has to run
    // earlier; without one nothing is added.
    if (reply.contains("viewport") && reply["viewport"].is_object()) AddWindowModesStatus(reply["viewport"], window);
  });
}

void DrawMenusPass(GLFWwindow* window, IpcLoopState& st, std::int64_t frame_count) {
  // Runs before the fullscreen test below, so the bar describes the window as this step leaves it.
  WindowModesStep(window, st);
  MainMenuInputs in;
  in.st = &st;
  in.frame_count = frame_count;
  in.fullscreen = window && glfwGetWindowMonitor(window) != nullptr;
  in.presentation = PresentationOn();
  in.right_group = [window](float menus_end_x) {
    DrawMenuBarRightGroup(window, WindowCaption(g_current_playlist_path, CurrentRowPath(), "", ""), menus_end_x);
  };
  in.quit = [window] {
    // Just raises GLFW's close flag; the window stays until the loop reads the flag.
    if (window) glfwSetWindowShouldClose(window, GLFW_TRUE);
  };
  DrawMainMenuBar(in);
}
