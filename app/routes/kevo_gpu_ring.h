// The kevo GPU route's side of the VRAM ring: packed frames enter the ring as textures the card
// decoded, and the on-screen upload copies a frame from there when the ring holds it.
#pragma once

#include "media/frame_data.h"

// Once per render turn: tells the ring whether "KVG1" frames can be taken (`ready`) and installs
// the ring's uploader of them.
void KevoGpuRingTurn(bool ready);
// The ring's texture of this "KVG1" frame (layer 0, the ring's clip, same size and scale), or 0.
unsigned KevoGpuRingTextureOf(const FrameData& f);
void KevoGpuRingClear();
// "KVG1" frames the ring holds now.
int KevoGpuRingFrames();
