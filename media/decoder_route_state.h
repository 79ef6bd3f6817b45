// Per-decoder state of the GPU hand-off routes (card decode, YUV planes,
// ProRes packets). Every route starts off; until a route is switched on the
// decoder takes the processor path for every frame and tags frames 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/gpu_decode_admission.h"

namespace gpu_decode {

// The card decode route of one decoder.
struct DecoderGpu {
  bool on_card = false;       // the codec decodes on the graphics card
  bool wanted = false;        // the route would like this decoder on the card
  bool failed_on_card = false;
  bool gave_up = false;
  bool size_mismatch = false;   // a card picture's size differed from the output size
  bool card_frames_seen = false;  // a picture came from the card's memory
  bool full_range = false;      // the stream declares a full-range "J" format
  bool holds_slot = false;
  bool last_was_planes = false;  // the last card picture became "GYU1" planes
  bool settled = false;          // on the card, or refused, for this file
  bool playback = false;
  bool facts_valid = false;
  bool no_room = false;          // refused for lack of video memory or of a decoder
  std::uint8_t verdict = 0;      // the last admission verdict
  Api api = Api::None;
  std::string path;              // file of the last open
  std::string failed_path;       // the card failed on it: the processor decodes it
  StreamFacts facts;
  std::uint64_t reserved = 0;
  std::shared_ptr<void> slot;    // held while on the card; released gives the room back
  std::int32_t resume_frame = -1;
  std::int32_t card_pictures = 0;
};
}  // namespace gpu_decode

namespace gpu_prores {

// The ProRes packet route of one decoder.
struct DecoderPackets {
  bool armed = false;  // hand ProRes packets out undecoded
  double fps = 24.0;   // frame rate stored at Open
};

}  // namespace gpu_prores

namespace gpu_yuv {

// Route tags of decoded frames: four characters from the most significant byte.
constexpr uint32_t kTagPlain = 0;
constexpr uint32_t kTagYuvPlanes = 0x47595531;    // "GYU1"
constexpr uint32_t kTagProResPacket = 0x47505231; // "GPR1"

struct DecoderPlanes {
  bool armed = false;       // write "GYU1" planes instead of RGB
  uint64_t nonce = 0;       // made once, the first time it is needed
  uint8_t refusal = 1;      // why the last frame did not travel as planes (0 it did)
  int pixel_format = -1;    // library pixel format of the last frame
  bool wrote_planes = false;  // the last processor picture handed over is a payload
  gpu_decode::DecoderGpu gpu;
  gpu_prores::DecoderPackets packets;
};

}  // namespace gpu_yuv
