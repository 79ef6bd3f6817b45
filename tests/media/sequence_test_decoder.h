// A plain OpenImageIO reader with the still decoder's contract, for driving the
// sequence workers in tests and the benchmark: the whole picture as RGBA of the
// cache depth's sample type, at full size.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>

#include "media/decode_workers.h"

namespace seqfixtures {

inline SequenceFrameDecode ReadRgbaWithOiio(const std::string& file, PixelBuffer& pixels, int32_t, float,
                                            int32_t depth, bool, bool spread_rows) {
  SequenceFrameDecode out;
  auto in = OIIO::ImageInput::open(file);
  if (!in) {
    out.error = OIIO::geterror();
    return out;
  }
  // The workers already decode many frames at once; only a viewer request
  // spreads one picture over threads.
  if (!spread_rows) in->threads(1);
  const OIIO::ImageSpec spec = in->spec();
  OIIO::TypeDesc type = depth == 32 ? OIIO::TypeDesc::FLOAT : depth == 16 ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::UINT8;
  out.gl_type = depth == 32 ? GlType::kFloat : depth == 16 ? GlType::kHalfFloat : GlType::kUnsignedByte;
  size_t sample = type.size();
  out.width = spec.width;
  out.height = spec.height;
  out.byte_count = static_cast<uint64_t>(spec.width) * spec.height * 4 * sample;
  if (pixels.size() < out.byte_count) pixels.resize(out.byte_count);
  int nch = std::min(spec.nchannels, 4);
  // Unwritten channels (alpha of an RGB file) stay as the buffer had them.
  bool ok = in->read_image(0, 0, 0, nch, type, pixels.data(), 4 * sample);
  in->close();
  if (!ok) {
    out.error = in->geterror();
    return out;
  }
  out.ok = true;
  out.has_alpha = spec.nchannels >= 4;
  out.high_bit_depth = spec.format.size() > 1;
  out.layer_names = {"rgba"};
  for (const auto& p : spec.extra_attribs) out.metadata.emplace_back(p.name().string(), p.get_string());
  return out;
}

}  // namespace seqfixtures
