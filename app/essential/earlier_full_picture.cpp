#include "app/essential/earlier_full_picture.h"

using nlohmann::json;

// Nothing opens an earlier note's picture in this build yet (the earlier
// notes of a shot are not read), so the state stays "none open".
EarlierFullPicture g_earlier_full;
EarlierFullPictureLast g_earlier_full_last;

namespace {
json Rect(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return json::array({double(r.x0), double(r.y0), double(r.x1), double(r.y1)});
}
}  // namespace

json EarlierFullPictureStatus(const EarlierFullPicture& picture, const EarlierFullPictureLast& last) {
  if (picture.state == 0) return nullptr;
  const char* state = picture.state == 2 ? "ready" : picture.state == 3 ? "failed" : "loading";
  return {{"state", state},
          {"width", picture.width},
          {"height", picture.height},
          {"picture", Rect(last.picture)},
          {"close", Rect(last.close)}};
}

json EarlierFullPictureStatusJson() { return EarlierFullPictureStatus(g_earlier_full, g_earlier_full_last); }
