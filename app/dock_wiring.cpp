/*
 * Sets up three dock panels, runs the dock pass of a frame and reports the layout as JSON. A reset
 * travels through the shared flag g_trigger_dock_rebuild: the request sets it and the next pass
 * consumes it. The JSON report is put together from what the dock host answers at the time of the
 * call.
 */
#include "app/dock_wiring.h"

#include <imgui.h>

#include "app/globals.h"

void InstallDockPanels() {
  DockPanelSpec media;
  media.id = "Media & Session";
  media.region = DockRegion::Left;
  media.body = [](const std::string&) {};
  RegisterDockPanel(media);

  DockPanelSpec inspector;
  inspector.id = "Inspector & Tools";
  inspector.region = DockRegion::Right;
  inspector.body = [](const std::string&) {};
  RegisterDockPanel(inspector);

  DockPanelSpec timeline;
  timeline.id = "Timeline & Version Board";
  timeline.region = DockRegion::Bottom;
  timeline.body = [](const std::string&) {};
  RegisterDockPanel(timeline);
}

DockArea DockFrameBegin(bool fullscreen) {
  // The reset runs before DockHostBegin, so this same frame is laid out from the factory
  // arrangement. Clearing the flag makes one request cause one reset; left set, it would undo the
  // user's changes at every frame.
  if (g_trigger_dock_rebuild) {
    ResetDockLayout();
    g_trigger_dock_rebuild = false;
  }
  DockHostBegin(fullscreen);
  return DockViewerRect();
}

void ResetLayoutToFactoryDefault() { g_trigger_dock_rebuild = true; }

namespace {

nlohmann::json AreaJson(const DockArea& a) {
  // An area without width or height becomes JSON null: 0 by 300 gives null, not an empty
  // rectangle.
  if (a.w <= 0.0f || a.h <= 0.0f) return nullptr;
  return nlohmann::json{{"x", a.x}, {"y", a.y}, {"w", a.w}, {"h", a.h}};
}

}  // namespace

nlohmann::json DockStatusJson() {
  using nlohmann::json;
  json regions = json::object();
  for (DockRegion r : {DockRegion::Top, DockRegion::Left, DockRegion::Right, DockRegion::Bottom, DockRegion::Centre})
    regions[DockRegionName(r)] = AreaJson(DockRegionRect(r));
  json panels = json::array();
  // An off-screen panel gets a null rectangle, whatever its facts carry.
  for (const DockPanelFacts& f : DockPanelsNow()) {
    panels.push_back(json{{"id", f.id},
                          {"title", f.title},
                          {"region", DockRegionName(f.region)},
                          {"open", f.open},
                          {"floating", f.floating},
                          {"enlarged", f.enlarged},
                          {"on_screen", f.on_screen},
                          {"rect", f.on_screen ? AreaJson(f.rect) : json(nullptr)}});
  }
  const DockChipFacts chip = DockChipNow();
  json items = json::array();
  for (const DockChipFacts::Item& i : chip.items) items.push_back(json{{"label", i.label}, {"rect", AreaJson(i.rect)}});
  // An empty panel name stands for no chip, and then the items collected above are left out too.
  json chip_json = chip.panel.empty() ? json(nullptr)
                                      : json{{"panel", chip.panel},
                                             {"rect", AreaJson(chip.rect)},
                                             {"frame", chip.frame},
                                             {"menu_open", chip.menu_open},
                                             {"enlarged", chip.enlarged},
                                             {"items", items}};
  const std::string enlarged = EnlargedDockPanel();
  return json{{"space", AreaJson(DockSpaceRect())},
              {"chip", chip_json},
              {"regions", regions},
              {"panels", panels},
              {"enlarged", enlarged.empty() ? json(nullptr) : json(enlarged)}};
}
