#include "media/picture_header.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "app/core/path_checks.h"
#include "media/kvfx_hooks.h"
#include "media/picture_metadata_oiio.h"

namespace {

std::mutex g_kvfx_mutex;
KvfxHooks g_kvfx;

std::mutex g_memo_mutex;
std::unordered_map<std::string, PictureHeader> g_memo;
std::atomic<std::int32_t> g_reads{0};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string Printf(const char* fmt, double v) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

}  // namespace

void SetKvfxHooks(const KvfxHooks& hooks) {
  std::lock_guard<std::mutex> lock(g_kvfx_mutex);
  g_kvfx = hooks;
}

KvfxHooks GetKvfxHooks() {
  std::lock_guard<std::mutex> lock(g_kvfx_mutex);
  return g_kvfx;
}

void ReadImageSpecMetadata(const OIIO::ImageSpec& spec, std::unordered_map<std::string, std::string>& out) {
  for (const OIIO::ParamValue& p : spec.extra_attribs) {
    const OIIO::TypeDesc t = p.type();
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
            text = "<complex_type>";
            i = n;
            break;
        }
      }
    }
    out[p.name().string()] = text;
  }
  const float par = spec.get_float_attribute("PixelAspectRatio", 1.0f);
  if (par > 0 && par != 1.0f) out["PixelAspectRatio"] = Printf("%f", par);
  // The picture's own layout, which OpenImageIO keeps outside the attribute
  // list: its channels with their sample types, and its windows.
  std::string channels;
  for (int c = 0; c < spec.nchannels; ++c) {
    if (c) channels += ", ";
    channels += c < int(spec.channelnames.size()) ? spec.channelnames[size_t(c)] : "?";
    if (!spec.channelformats.empty() && c < int(spec.channelformats.size()))
      channels += std::string(" (") + spec.channelformats[size_t(c)].c_str() + ")";
  }
  out.emplace("channels", channels);
  out.emplace("format", spec.channelformats.empty() ? std::string(spec.format.c_str()) : std::string("per channel"));
  out.emplace("width", std::to_string(spec.width));
  out.emplace("height", std::to_string(spec.height));
  auto window = [](int x, int y, int w, int h) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") - (" + std::to_string(x + w - 1) + ", " +
           std::to_string(y + h - 1) + ")";
  };
  out.emplace("dataWindow", window(spec.x, spec.y, spec.width, spec.height));
  out.emplace("displayWindow", window(spec.full_x, spec.full_y, spec.full_width, spec.full_height));
}

bool GetImageResolution(const std::string& path, int& width, int& height) {
  if (!IsRegularMediaFile(path)) return false;
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  std::string ext;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = Lower(path.substr(dot));
  if (ext == ".kvfx") {
    const KvfxHooks h = GetKvfxHooks();
    return h.read_info && h.read_info(path, width, height);
  }
  auto in = OIIO::ImageInput::open(path);
  if (!in) {
    (void)OIIO::geterror();
    return false;
  }
  width = in->spec().width;
  height = in->spec().height;
  in->close();
  return true;
}

int QuarterTurnsOfOrientation(int o) {
  switch (o) {
    case 3:
      return 2;
    case 6:
      return 1;
    case 8:
      return 3;
    default:
      return 0;
  }
}

PictureHeader PictureHeaderOfFile(const std::string& path) {
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  const std::string key = path + "|" + (ec ? std::string("?") : std::to_string(mtime.time_since_epoch().count()));
  {
    std::lock_guard<std::mutex> lock(g_memo_mutex);
    auto it = g_memo.find(key);
    if (it != g_memo.end()) return it->second;
  }
  PictureHeader h;
  const bool kvfx = path.size() >= 5 && Lower(path.substr(path.size() - 5)) == ".kvfx";
  if (!ec && !kvfx && IsRegularMediaFile(path)) {
    g_reads.fetch_add(1);
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
      (void)OIIO::geterror();
    } else {
      const OIIO::ImageSpec& s = in->spec();
      h.width = s.full_width >= 1 ? s.full_width : s.width;
      h.height = s.full_height >= 1 ? s.full_height : s.height;
      h.orientation = s.get_int_attribute("Orientation", 1);
      if (h.orientation >= 5 && h.orientation <= 8) std::swap(h.width, h.height);
      in->close();
    }
  }
  std::lock_guard<std::mutex> lock(g_memo_mutex);
  if (g_memo.size() > 4095) g_memo.clear();
  g_memo[key] = h;
  return h;
}

std::pair<int, int> PictureSizeOfFile(const std::string& path) {
  const PictureHeader h = PictureHeaderOfFile(path);
  return {h.width, h.height};
}

int PictureOrientationOfFile(const std::string& path) { return PictureHeaderOfFile(path).orientation; }

int StillQuarterTurnsOfFile(const std::string& path) {
  return QuarterTurnsOfOrientation(PictureHeaderOfFile(path).orientation);
}

std::int32_t PictureHeaderReads() { return g_reads.load(); }
