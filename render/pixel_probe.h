// The pixel probe: the source values of a picture position read out of a
// decoded frame, the readout text, and the colour of a position as the viewer
// shows it (graded) for the scopes' pixel marker. UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct FrameData;

// The probe's last raw reading, for the status reply.
extern std::atomic<float> g_pipette_read_rgb[3];
extern std::atomic<float> g_pipette_read_scale;

// Reads the pixel at (x, y), the position normalised to 0..1 (left to right,
// top to bottom), of a frame of plain pixels with 3 or 4 channels. False when
// the frame holds no such pixels.
bool ReadFramePixel(const FrameData* frame, float x, float y, float out_rgb[3], int reader_kind);

// "R: %.4f\nG: %.4f\nB: %.4f\n" and "Black (0.0)" or "White (1.0)", then a
// "preview (1/n)" line when read from a reduced frame; "" when not valid.
std::string PipetteReadout(float r, float g, float b, float read_scale, bool valid);

// "1/1" for full size, else "1/" and the rounded reciprocal.
std::string ProbeTierLabel(float scale);

// What the viewer shows at a position: the track under it (A unless the
// compare view puts B there), its pixel graded by that track's grade and
// shown through its channel view.
struct PipetteCompare {
  bool ab_on = false;
  int view = 1;        // 0 A alone, 1 wipe, 2 B alone
  float wipe = 0.5f;   // the split position
  float angle = 0.0f;  // degrees
};
// Which track a position lies on: 0 A, 1 B.
int PipetteTrackAt(const PipetteCompare& compare, float x, float y);

bool PipetteColorAt(const FrameData* frame_a, const FrameData* frame_b, float x, float y, float out_rgb[3],
                    int reader_kind, const PipetteCompare& compare);
