/*
 * Opens and closes extra copies of dock views, lists the windows, and resets the layout. The
 * handlers keep a copy of WindowCommandServices and reach the interface through it;
 * InterfaceWindowServices fills it from the running one. Open copies live in the ViewCopySet that
 * `copies` points to, which "new-window" reads back after opening and "close-window" edits. A copy
 * is addressed by its window name, which "close-window" parses back into view and number.
 */
#include "app/ipc/ipc_window_commands.h"

#include "ui/shell/third_party_notices.h"

#include <string>

#include "app/shell/dock_wiring.h"
#include "app/ipc/ipc_commands.h"

using nlohmann::json;

namespace {

json Refusal(const char* cmd, const std::string& reason) {
  return json{{"status", "error"}, {"cmd", cmd}, {"reason", reason}};
}

// A member read as a string when it is one, else empty.
std::string StringOrEmpty(const json& req, const char* key) {
  if (!req.is_object()) return std::string();
  const auto it = req.find(key);
  return it != req.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

json WindowRectJson(const WindowRect& r) { return json{{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }

// Walks the view table by index and puts a comma before each key but the first, so keys a, b and c
// give "view must be one of: a, b, c". It relies on the DockView values running from 0 to
// kDockViewCount - 1.
std::string ViewKeysRefusal() {
  std::string text = "view must be one of: ";
  for (int i = 0; i < kDockViewCount; ++i) {
    if (i > 0) text += ", ";
    text += DockViewRowOf(static_cast<DockView>(i)).key;
  }
  return text;
}

json NoticesWindowJson() { return NoticesWindowStatusJson(g_notices_window); }

WindowCommandServices InterfaceWindowServices() {
  WindowCommandServices s;
  s.copies = &g_view_copies;
  s.open_copy = [](DockView view) { return OpenViewCopy(view); };
  s.original_on_screen = [](DockView view, WindowRect& rect) { return ViewOriginalOnScreen(view, rect); };
  s.copies_now = [] { return ViewCopiesNow(); };
  s.popups = [] { return UiOpenPopups(); };
  s.hovered = [] { return UiHoveredNow(); };
  s.frame = [] { return UiFrameCount(); };
  s.monitor = [] { return MainMonitorWorkRect(); };
  s.dpi_scale = [] { return g_dpi_scale.load(); };
  s.notices = [] { return NoticesWindowJson(); };
  s.dock = [] { return DockStatusJson(); };
  s.reset_layout = [] { ResetLayoutCommand(); };
  return s;
}

void RegisterWindowCommands(IpcCommandHandlers& h, const WindowCommandServices& sv) {
  h.Set("new-window", [sv](IpcCall& c) {
    const std::string key = StringOrEmpty(c.request(), "view");
    DockView view = DockView::MediaSession;
    if (!DockViewFromKey(key, view)) {
      c.Reply(Refusal("new-window", ViewKeysRefusal()));
      return;
    }
    if (!DockViewRowOf(view).copyable) {
      c.Reply(Refusal("new-window",
                      "the viewer has no copy: it is the one picture the player renders, with its own pan, zoom, "
                      "paint tools and drop target"));
      return;
    }
    // Checked before opening, so that a full view is refused without calling open_copy.
    if (sv.copies->CountOf(view) >= kMaxCopiesPerView) {
      c.Reply(Refusal("new-window", "this view already has " + std::to_string(kMaxCopiesPerView) + " copies open"));
      return;
    }
    const int number = sv.open_copy(view);
    // A number of 0 or less is taken as no copy opened. The null test below also guards the read
    // of copy->rect, since the reply needs the stored copy and not just its number.
    const ViewCopy* copy = number > 0 ? sv.copies->Find(view, number) : nullptr;
    if (copy == nullptr) {
      c.Reply(Refusal("new-window", "this view already has " + std::to_string(kMaxCopiesPerView) + " copies open"));
      return;
    }
    c.Reply(json{{"status", "ok"},
                 {"cmd", "new-window"},
                 {"view", key},
                 {"number", number},
                 {"name", ViewCopyWindowName(view, number)},
                 {"rect", WindowRectJson(copy->rect)}});
  });

  h.Set("close-window", [sv](IpcCall& c) {
    const json& req = c.request();
    if (req.is_object()) {
      const auto all = req.find("all");
      // Only a real true closes everything; false, or an "all" of another type, falls through to
      // the name.
      if (all != req.end() && all->is_boolean() && all->get<bool>()) {
        const int closed = sv.copies->CloseAll();
        c.Reply(json{{"status", "ok"}, {"cmd", "close-window"}, {"closed", closed}});
        return;
      }
    }
    const std::string name = StringOrEmpty(req, "name");
    DockView view = DockView::MediaSession;
    int number = 0;
    // The || skips Close when the name does not parse, so the starting view and number 0 are not
    // used to close anything.
    if (!ParseViewCopyWindowName(name, view, number) || !sv.copies->Close(view, number)) {
      c.Reply(Refusal("close-window", "no copy open by that name (windows lists them)"));
      return;
    }
    c.Reply(json{{"status", "ok"}, {"cmd", "close-window"}, {"name", name}});
  });

  h.Set("windows", [sv](IpcCall& c) {
    // Read once, so that each copy is measured against the same rectangle.
    const WindowRect monitor = sv.monitor();
    json views = json::array();
    for (int i = 0; i < kDockViewCount; ++i) {
      const DockView view = static_cast<DockView>(i);
      const DockViewRow& row = DockViewRowOf(view);
      WindowRect rect;
      // `rect` is used only when this is true; otherwise the reply has null, not an empty
      // rectangle.
      const bool on_screen = sv.original_on_screen(view, rect);
      views.push_back(json{{"view", row.key},
                           {"title", row.title},
                           {"duplicable", row.copyable},
                           {"on_screen", on_screen},
                           {"rect", on_screen ? WindowRectJson(rect) : json(nullptr)},
                           {"copies", sv.copies->CountOf(view)}});
    }
    json copies = json::array();
    for (const ViewCopyFacts& f : sv.copies_now()) {
      copies.push_back(json{{"view", DockViewRowOf(f.copy.view).key},
                            {"name", f.name},
                            {"number", f.copy.number},
                            {"drawn", f.drawn},
                            {"rect", WindowRectJson(f.rect)},
                            {"inside_monitor", WindowRectInside(f.rect, monitor)}});
    }
    json popups = json::array();
    for (const UiPopupFacts& p : sv.popups())
      popups.push_back(json{{"name", p.name}, {"drawn", p.drawn}, {"rect", WindowRectJson(p.rect)}});
    const UiHovered hovered = sv.hovered();
    // `dock` may be unset and then gives null. The other services used here are called without a
    // test, and an empty std::function throws when called.
    c.Reply(json{{"status", "ok"},
                 {"cmd", "windows"},
                 {"dpi_scale", sv.dpi_scale()},
                 {"monitor", WindowRectJson(monitor)},
                 {"max_copies_per_view", kMaxCopiesPerView},
                 {"views", views},
                 {"copies", copies},
                 {"popups", popups},
                 {"notices", sv.notices()},
                 {"hovered", json{{"window", hovered.window}, {"id", hovered.id}, {"wheel_ready", hovered.wheel_ready}}},
                 {"frame", sv.frame()},
                 {"dock", sv.dock ? sv.dock() : json(nullptr)}});
  });

  // Decided once, at registration: without the service the command name is not set at all.
  if (sv.reset_layout) {
    h.Set("reset-layout", [sv](IpcCall& c) {
      sv.reset_layout();
      c.Reply(json{{"status", "ok"}, {"cmd", "reset-layout"}});
    });
  }
}
