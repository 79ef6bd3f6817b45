// The "GYU1" planes payload: a movie frame carried as its Y, U and V planes
// (a 64-byte header, the planes packed without padding, 64 spare bytes) so
// the graphics card can convert it, and the processor conversion of such a
// payload to RGB24 for every reader that needs pixels. Pure functions; safe
// on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gpu_yuv {

// Little-endian on disk and in memory; laid out exactly as the 64 bytes.
#pragma pack(push, 1)
struct YuvPlanesHeader {
  uint32_t magic = 0x47595531;  // the bytes "1UYG"
  uint16_t version = 1;
  uint16_t header_bytes = 64;
  uint64_t nonce = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pixel_format = -1;
  uint8_t plane_count = 3;
  uint8_t shift_x = 0;
  uint8_t shift_y = 0;
  uint8_t depth = 8;
  uint8_t sample_bytes = 1;
  uint8_t sample_shift = 0;
  uint8_t matrix = 0;  // 0 BT.601, 1 BT.709, 2 BT.2020
  uint8_t full_range = 0;
  uint32_t plane_offset[3] = {0, 0, 0};
  uint32_t plane_stride[3] = {0, 0, 0};
  uint8_t alpha_plane = 0;
  uint8_t reserved[3] = {0, 0, 0};
};
#pragma pack(pop)
static_assert(sizeof(YuvPlanesHeader) == 64, "the planes header is 64 bytes");

constexpr uint32_t kPlanesMagic = 0x47595531;
constexpr size_t kHeaderBytes = 64;
constexpr size_t kSpareBytes = 64;

struct PlanesFacts {
  bool usable = false;
  bool has_alpha = false;
  bool big_endian = false;
  uint32_t plane_count = 0;
  bool u_first = false;
  uint32_t shift_x = 0, shift_y = 0;
  int32_t depth = 0;
  uint32_t luma_step = 0;
  uint32_t width = 0, height = 0;
  uint32_t expected_width = 0, expected_height = 0;
};

bool LayoutIsValid(const YuvPlanesHeader& h);
// Fills offsets and strides of `h` from its size, plane count, shifts and
// sample bytes; `total` gets the payload's whole length (planes + 128). False
// when a running sum does not fit in 32 bits.
bool FillLayout(YuvPlanesHeader& h, uint64_t& total);
bool ReadPlanesHeader(const uint8_t* bytes, size_t length, YuvPlanesHeader& h);

PlanesFacts FactsOf(int pixel_format, uint32_t width, uint32_t height, uint32_t expected_width,
                    uint32_t expected_height);
// 0 planes can be made; 2 alpha, 3 reduced picture, 4 format, 5 odd size,
// 6 too large.
int ChoosePlanes(const PlanesFacts& f);
// The sentence of a refusal code (1 to 7), empty otherwise.
const char* RefusalText(int code);

// Never 0.
uint64_t NewNonce();

// The five full-range "J" formats.
bool IsFullRangeJFormat(int pixel_format);
// The component-0 shift of a library pixel format (6 for P010), 0 unknown.
int FormatSampleShift(int pixel_format);

// Converts a payload to packed RGB24 of the payload's size.
bool CpuRgbFromPlanes(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out, int& width, int& height,
                      int threads);

// Half the hardware threads, at least 1 and at most 8.
int HalfTheHardwareThreads();

}  // namespace gpu_yuv
