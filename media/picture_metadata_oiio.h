// OpenImageIO-facing part of the picture header code: included by .cpp files
// of media/ only, so other headers stay free of the library.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>
#include <unordered_map>

// One text entry per attribute of the description, plus "PixelAspectRatio".
void ReadImageSpecMetadata(const OIIO::ImageSpec& spec, std::unordered_map<std::string, std::string>& out);
