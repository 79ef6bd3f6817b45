// The parts of the image library's module, each in its own source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/image_library.h"

namespace ImageModule {

DecodeResult Decode(const std::string& path, std::vector<std::uint8_t>& out, int layer, float scale, int bits,
                    bool load_alpha, BandRunner runner, const ImageLibrary::DecodeServices& services);

}  // namespace ImageModule
