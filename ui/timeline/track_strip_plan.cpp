/*
 * Turns a strip slot into a shape, a frame to ask for and a texture to show. The aspect sets the
 * slot width, the slot index then maps to a timeline frame, and that frame is looked up among the
 * received thumbnails. The functions share no state, so each can be called alone.
 */
#include "ui/timeline/track_strip_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

float ChoicePar(int choice, float metadata_par, float custom_par, int w, int h, bool have_size) {
  switch (choice) {
    case 0:
      if (metadata_par > 0.0f) return metadata_par;
      if (have_size && w == 1440 && h == 1080) return 1.33f;
      if (have_size && w == 2880 && h == 2160) return 2.0f;
      return 1.0f;
    case 2: return 1.33f;
    case 3: return 1.5f;
    case 4: return 2.0f;
    case 5: return custom_par;
    default: return 1.0f;
  }
}

}  // namespace

float StripSlotAspect(float strip_aspect, int native_w, int native_h, int par_choice, float metadata_par,
                      float custom_par) {
  int w = native_w, h = native_h;
  if (strip_aspect > 0.0f) {
    // A measured aspect becomes a width over 1000 lines, so the 1440x1080 and 2880x2160 cases can
    // match native sizes only.
    w = int(std::lround(strip_aspect * 1000.0f));
    h = 1000;
  }
  if (w > 0 && h > 0) {
    const float par = ChoicePar(par_choice, metadata_par, custom_par, w, h, true);
    const float ratio = float(w) / float(h);
    return ratio <= 0.01f ? par * 1.777f : par * ratio;
  }
  constexpr float k169 = 16.0f / 9.0f;
  if (par_choice == 1 || par_choice < 0 || par_choice > 5) return k169;
  return k169 * ChoicePar(par_choice, metadata_par, custom_par, 0, 0, false);
}

int StripSlotFrame(int j, float slot_w, float width, int w_frames, int v_frames, bool movie) {
  if (w_frames < 1 || !(width > 0.0f)) return 0;
  int f = std::min(int(std::trunc(float(j) * slot_w / width * float(w_frames))), w_frames - 1);
  // Tested before snapping, which could otherwise pull a slot past the clip's end back inside it.
  if (f >= v_frames) return -1;
  if (movie) {
    // With 1000 timeline frames the step is 10, so frame 57 asks for 50.
    const int step = w_frames < 400 ? 3 : std::max(1, w_frames / 100);
    f = f / step * step;
  }
  return std::clamp(f, 0, std::max(0, std::min(w_frames, v_frames) - 1));
}

StripPick PickStripThumbnail(const std::map<int32_t, uint32_t>& map, int f, int w_frames) {
  StripPick p;
  if (map.empty()) return p;
  // First key at or after f; the nearest earlier key, if there is one, sits just before it.
  auto it = map.lower_bound(f);
  if (it != map.end() && it->first == f) return {it->second, f, true};
  if (it == map.end()) {
    --it;
  } else if (it != map.begin()) {
    auto before = std::prev(it);
    // Strictly nearer wins; a tie goes to the smaller key.
    if (f - before->first <= it->first - f) it = before;
  }
  p.texture = it->second;
  p.frame = it->first;
  p.good = std::abs(it->first - f) <= std::max(2, w_frames / 200);
  return p;
}
