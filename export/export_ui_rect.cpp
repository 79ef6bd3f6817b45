/*
 * Serialises a rectangle's corners, with JSON null standing for not drawn.
 */
#include "export/export_ui_rect.h"

nlohmann::json ExportUiRectJson(const ExportUiRect& rect) {
  if (!rect.drawn) return nullptr;
  return nlohmann::json::array({rect.min.x, rect.min.y, rect.max.x, rect.max.y});
}
