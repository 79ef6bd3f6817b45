/*
 * Widens float corners to doubles and packs them into one JSON array, which the two public
 * functions return either behind a drawn test or paired with a flag.
 */
#include "app/core/rect_json.h"

using nlohmann::json;

namespace {

json Rect(float x0, float y0, float x1, float y1) {
  return json::array({static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                      static_cast<double>(y1)});
}

}  // namespace

json SessionUiRectJson(bool drawn, float x0, float y0, float x1, float y1) {
  return drawn ? Rect(x0, y0, x1, y1) : json(nullptr);
}

json DropRowRectJson(bool offered, float x0, float y0, float x1, float y1) {
  return json{{"offered", offered}, {"rect", Rect(x0, y0, x1, y1)}};
}
