/*
 * Reports the current viewer layout, whether each menu layout could be chosen now, and where the
 * View control was drawn. ViewLayoutStatusBlockFor takes the context and frame number from its
 * caller but reads the control's drawing record and the current layout from globals.
 * ViewLayoutStatusBlock supplies the live inputs and adds one value.
 */
#include "app/status/status_view_layout.h"

#include <imgui.h>

#include "ui/shell/view_control.h"

using nlohmann::json;

namespace {

json RectJson(const ScreenRect& r) {
  return json::array({static_cast<double>(r.x0), static_cast<double>(r.y0), static_cast<double>(r.x1),
                      static_cast<double>(r.y1)});
}

}  // namespace

json ViewLayoutStatusBlockFor(const ViewerLayoutContext& ctx, int ui_frame) {
  json layouts = json::array();
  for (ViewLayout::ViewerLayout l : ViewLayout::kMenuOrder) {
    const std::optional<std::string> refusal = ViewerLayoutRefusal(l, ctx);
    // Only the edit layout can be withheld. A refusal is worked out separately, so a layout can be
    // offered and still carry a reason.
    layouts.push_back({{"layout", ViewLayout::IpcName(l)},
                       {"offered", l == ViewLayout::kEdit ? ctx.edit_offered : true},
                       {"refusal", refusal ? json(*refusal) : json(nullptr)}});
  }
  // Drawn in this frame or the one before.
  const bool drawn = g_view_control_frame >= 0 && ui_frame - g_view_control_frame <= 1;
  json rows = json::array();
  if (drawn && g_view_control_out.menu_open) {
    // The second bound keeps the index within 0 to 3 even if row_count is larger.
    for (std::int32_t i = 0; i < g_view_control_out.row_count && i < 4; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      rows.push_back({{"layout", ViewLayout::IpcName(g_view_control_out.row_layouts[k])},
                      {"rect", RectJson(g_view_control_out.row_rects[k])}});
    }
  }
  // When the control wasn't drawn recently, its last rectangle is withheld and the menu reads as
  // closed.
  json control = {{"drawn", drawn},
                  {"rect", drawn ? RectJson(g_view_control_drawn_rect) : json(nullptr)},
                  {"menu_open", drawn && g_view_control_out.menu_open},
                  {"menu_rows", rows}};
  return {{"layout", ViewLayout::IpcName(g_viewer_layout)}, {"layouts", layouts}, {"control", control}};
}

json ViewLayoutStatusBlock() {
  const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  json block = ViewLayoutStatusBlockFor(ViewerLayoutContextNow(), frame);
  // Written into the "control" object that the call above has already created.
  block["control"]["window_compacted"] = ViewSwitchView::WindowCompacted();
  return block;
}
