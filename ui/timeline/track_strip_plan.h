// The pure choices of a track's thumbnail strip: the slot's aspect and
// width, the frame each slot shows, and which received thumbnail serves it.
#pragma once

#include <cstdint>
#include <map>

// Slot aspect (width / height). `strip_aspect` > 0 is what the last received
// thumbnail measured; else `native_w`/`native_h` (0 when unknown). The pixel
// aspect choice: 0 automatic (then `metadata_par`), 1 square, 2 1.33, 3 1.5,
// 4 2.0, 5 `custom_par`.
float StripSlotAspect(float strip_aspect, int native_w, int native_h, int par_choice, float metadata_par,
                      float custom_par);

// The frame slot j asks for, or -1 when the slot lies after the clip's end.
// `slot_w` the slot width, `width` the strip's, `w_frames` the timeline's
// frame count, `v_frames` the clip's. Movie frames snap to a coarse step.
int StripSlotFrame(int j, float slot_w, float width, int w_frames, int v_frames, bool movie);

// The thumbnail serving frame f: the exact one, else the nearest key (the
// smaller on a tie). `good` when it is within max(2, W / 200) frames.
struct StripPick {
  std::uint32_t texture = 0;
  int frame = -1;
  bool good = false;
};
StripPick PickStripThumbnail(const std::map<int32_t, uint32_t>& map, int f, int w_frames);
