/*
 * Turns an OpenImageIO picture description into a map of texts. The attribute list goes in first
 * and overwrites entries of the same name; the layout entries follow through emplace, so an
 * attribute already called "width" or "channels" keeps its own text. Numbers are formatted by
 * their base type, with the elements of vectors and arrays joined by commas.
 */
#include "media/image_module/picture_metadata_oiio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The buffer holds 63 characters; snprintf cuts off anything longer.
std::string Printf(const char* fmt, double v) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

}  // namespace

void ReadImageSpecMetadata(const OIIO::ImageSpec& spec, std::unordered_map<std::string, std::string>& out) {
  for (const OIIO::ParamValue& p : spec.extra_attribs) {
    const OIIO::TypeDesc t = p.type();
    // Counts scalar elements: a 3-vector gives 3, an array of two such vectors 6. An arraylen of 0
    // means no array and counts as one.
    const int n = int(t.aggregate) * std::max(1, t.arraylen);
    std::string text;
    if (t.basetype == OIIO::TypeDesc::STRING) {
      text = p.get_string(0);
    } else {
      const void* data = p.data();
      for (int i = 0; i < n; ++i) {
        if (i) text += ", ";
        switch (t.basetype) {
          case OIIO::TypeDesc::INT32:
            text += std::to_string(static_cast<const std::int32_t*>(data)[i]);
            break;
          case OIIO::TypeDesc::UINT32:
            text += std::to_string(static_cast<const std::uint32_t*>(data)[i]);
            break;
          case OIIO::TypeDesc::HALF: {
            float f = 0;
            OIIO::convert_pixel_values(OIIO::TypeDesc::HALF, static_cast<const std::uint16_t*>(data) + i,
                                       OIIO::TypeDesc::FLOAT, &f, 1);
            // Nine significant digits bring a float back exactly when parsed; a double needs the
            // 17 used below.
            text += Printf("%.9g", f);
            break;
          }
          case OIIO::TypeDesc::FLOAT:
            text += Printf("%.9g", static_cast<const float*>(data)[i]);
            break;
          case OIIO::TypeDesc::DOUBLE:
            text += Printf("%.17g", static_cast<const double*>(data)[i]);
            break;
          default:
            // Replaces whatever was gathered, and setting i to n ends the loop.
            text = "<complex_type>";
            i = n;
            break;
        }
      }
    }
    out[p.name().string()] = text;
  }
  const float par = spec.get_float_attribute("PixelAspectRatio", 1.0f);
  // Square pixels get no entry from here.
  if (par > 0 && par != 1.0f) out["PixelAspectRatio"] = Printf("%f", par);
  // The picture's own layout, which OpenImageIO keeps outside the attribute
  // list: its channels with their sample types, and its windows.
  std::string channels;
  for (int c = 0; c < spec.nchannels; ++c) {
    if (c) channels += ", ";
    // A description with fewer names than channels shows "?" for the rest.
    channels += c < int(spec.channelnames.size()) ? spec.channelnames[size_t(c)] : "?";
    if (!spec.channelformats.empty() && c < int(spec.channelformats.size()))
      channels += std::string(" (") + spec.channelformats[size_t(c)].c_str() + ")";
  }
  out.emplace("channels", channels);
  out.emplace("format", spec.channelformats.empty() ? std::string(spec.format.c_str()) : std::string("per channel"));
  out.emplace("width", std::to_string(spec.width));
  out.emplace("height", std::to_string(spec.height));
  // Both corners are inclusive: 1920 x 1080 at the origin reads "(0, 0) - (1919, 1079)".
  auto window = [](int x, int y, int w, int h) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") - (" + std::to_string(x + w - 1) + ", " +
           std::to_string(y + h - 1) + ")";
  };
  out.emplace("dataWindow", window(spec.x, spec.y, spec.width, spec.height));
  out.emplace("displayWindow", window(spec.full_x, spec.full_y, spec.full_width, spec.full_height));
}
