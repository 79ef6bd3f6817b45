// Bilinear scaling of a decoded movie picture (RGB24 or RGBA) to an RGBA
// strip thumbnail, through the same software scaler as the decoders.
#pragma once

#include <cstdint>
#include <vector>

// Scales `w` x `h` packed pixels of `bytes_per_pixel` (3 or 4) into `out`,
// dw x dh RGBA rows of dw * 4 bytes. False when the scaler cannot be set up
// or the arguments are unusable; `out` is then left zero-filled.
bool ScalePictureToRgba(const std::uint8_t* src, int w, int h, int bytes_per_pixel, int dw, int dh,
                        std::vector<std::uint8_t>& out);

// Averages k x k boxes of a packed picture of bytes_per_pixel channels into
// `out`, ow x oh pixels (the boxes of the right and bottom edges may be
// smaller).
void ReduceByBoxes(const std::uint8_t* src, int w, int h, int bytes_per_pixel, int k, std::vector<std::uint8_t>& out,
                   int& ow, int& oh);
