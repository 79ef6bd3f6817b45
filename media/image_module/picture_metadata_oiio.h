// A picture description's attributes as texts: built into the image
// library's module (and the tests that check it), never into the player.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>
#include <unordered_map>

// One text entry per attribute of the description, plus "PixelAspectRatio".
void ReadImageSpecMetadata(const OIIO::ImageSpec& spec, std::unordered_map<std::string, std::string>& out);
