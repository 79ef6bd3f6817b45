// Real pictures for the codec tests: EXR files made by oiiotool into the build tree, read back
// as half RGB through OpenImageIO.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kevotest {

struct Picture {
    uint32_t width = 0, height = 0, channels = 0;
    std::vector<uint16_t> half;  // interleaved halves
    std::string name;
};

// Generates (once) and reads the named pattern: "gradient", "noise", "checker", "rings".
// Empty picture when oiiotool is not available.
Picture ExrPicture(const std::string& pattern, uint32_t w = 256, uint32_t h = 256);

}  // namespace kevotest
