// The automation commands of panel copies, windows and the layout:
// "new-window", "close-window", "windows" and "reset-layout". The handlers read the interface through
// WindowCommandServices, so that they can be driven without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_dispatch.h"
#include "ui/shell/view_copies.h"
#include "ui/shell/view_copy_windows.h"

struct WindowCommandServices {
  ViewCopySet* copies = nullptr;
  std::function<int(DockView view)> open_copy;
  std::function<bool(DockView view, WindowRect& rect)> original_on_screen;
  std::function<std::vector<ViewCopyFacts>()> copies_now;
  std::function<std::vector<UiPopupFacts>()> popups;
  std::function<UiHovered()> hovered;
  std::function<std::int64_t()> frame;
  std::function<WindowRect()> monitor;
  std::function<float()> dpi_scale;
  std::function<nlohmann::json()> notices;
  std::function<nlohmann::json()> dock;  // the dock space's regions and panels
  std::function<void()> reset_layout;
};

// The services bound to the running interface and g_view_copies.
WindowCommandServices InterfaceWindowServices();

// {"x","y","w","h"}.
nlohmann::json WindowRectJson(const WindowRect& r);
// "view must be one of: media-session, inspector, ..." in table order.
std::string ViewKeysRefusal();

// The "notices" member of "windows": the licence notices window's state.
nlohmann::json NoticesWindowJson();

// Registers "new-window", "close-window", "windows" and "reset-layout".
void RegisterWindowCommands(IpcCommandHandlers& handlers, const WindowCommandServices& services);
