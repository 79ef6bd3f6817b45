// The picture decode of the image library's module: every format the
// library reads, with its layers, data windows and deep pictures.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "media/image_library.h"
#include "media/image_module/module_parts.h"
#include "media/image_module/picture_metadata_oiio.h"

namespace {

// Both limits are needed: 65536 x 65536 pixels pass the side limit but take 16 GiB as 8-bit RGBA.
// A size of exactly 4 GiB is still accepted.
constexpr std::uint64_t k4GiB = 1ull << 32;
constexpr int kMaxSide = 65536;
// Used for the size of the picture handed back; kBadData is for the pixels read from the file,
// whose window and channel count can differ.
const char* kBadImage = "Invalid or implausible image dimensions";
const char* kBadData = "Invalid or implausible data-window dimensions";

std::string Upper(std::string s) {
  // The unsigned char parameter matters: toupper on a negative char is undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// One selectable layer: the subimage it lives in and the channel numbers within that subimage, -1
// for a channel it lacks.
struct LayerDesc {
  std::string name;
  int subimage = 0;
  int r = -1, g = -1, b = -1, a = -1;
};

// --- OpenImageIO ------------------------------------------------------------

bool SizeOk(std::int64_t w, std::int64_t h, std::uint64_t bytes) {
  return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && bytes >= 1 && bytes <= k4GiB;
}

// Walks the subimages and sorts their channels into layers by name. The position in the returned
// list is the `layer` number Decode takes, so changing the order changes what callers get: per
// subimage, colour groups first, then single channels. The input is left at the end of the walk,
// so the caller has to seek again before reading.
std::vector<LayerDesc> ListLayers(OIIO::ImageInput& in) {
  std::vector<LayerDesc> out;
  for (int s = 0;; ++s) {
    // The number of subimages is not asked for; the first failed seek ends the walk.
    if (!in.seek_subimage(s, 0)) break;
    const OIIO::ImageSpec& spec = in.spec();
    const std::string part = spec.get_string_attribute("name");
    struct Group {
      std::string prefix;
      int r = -1, g = -1, b = -1, a = -1;
    };
    std::vector<Group> groups;
    std::vector<std::pair<std::string, int>> singles;
    for (int c = 0; c < spec.nchannels; ++c) {
      const std::string& name = spec.channelnames[std::size_t(c)];
      // Split at the last dot, so "light.key.R" is channel R of the layer "light.key", and a bare
      // "R" has an empty prefix.
      const std::size_t dot = name.find_last_of('.');
      const std::string prefix = dot == std::string::npos ? std::string() : name.substr(0, dot);
      const std::string suffix = Upper(dot == std::string::npos ? name : name.substr(dot + 1));
      int role = -1;
      if (suffix == "R" || suffix == "RED") role = 0;
      else if (suffix == "G" || suffix == "GREEN") role = 1;
      else if (suffix == "B" || suffix == "BLUE") role = 2;
      else if (suffix == "A" || suffix == "ALPHA") role = 3;
      // Names without a colour role, such as "Z", wait in `singles` until the groups are complete.
      if (role < 0) {
        singles.emplace_back(name, c);
        continue;
      }
      // Groups keep the order in which their prefixes first appear. If two channels claim one role
      // in a group, the later one wins.
      auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.prefix == prefix; });
      if (g == groups.end()) {
        groups.push_back(Group{prefix});
        g = groups.end() - 1;
      }
      (role == 0 ? g->r : role == 1 ? g->g : role == 2 ? g->b : g->a) = c;
    }
    // Grey and alpha ("Y", "A"): the grey channel is the picture of the
    // alpha's layer, not a layer of its own.
    for (Group& g : groups) {
      // Only a group with alpha and no colour at all looks for a grey channel.
      if (g.r >= 0 || g.g >= 0 || g.b >= 0 || g.a < 0) continue;
      auto grey = std::find_if(singles.begin(), singles.end(), [&](const std::pair<std::string, int>& one) {
        const std::size_t dot = one.first.find_last_of('.');
        return (dot == std::string::npos ? std::string() : one.first.substr(0, dot)) == g.prefix;
      });
      // Without a partner the group remains a layer with alpha alone.
      if (grey == singles.end()) continue;
      // The channel number is read before erase, which invalidates the iterator. Erasing keeps the
      // grey channel from being listed a second time.
      g.r = g.g = g.b = grey->second;
      singles.erase(grey);
    }
    for (const Group& g : groups) {
      LayerDesc d;
      // In a part named "left", the prefix "diffuse" gives "left.diffuse" and an empty prefix just
      // "left"; without a part name the empty prefix becomes "Beauty".
      d.name = g.prefix.empty() ? "Beauty" : g.prefix;
      if (!part.empty()) d.name = g.prefix.empty() ? part : part + "." + g.prefix;
      d.subimage = s;
      d.r = g.r;
      d.g = g.g;
      d.b = g.b;
      d.a = g.a;
      out.push_back(d);
    }
    for (const auto& [name, c] : singles) {
      LayerDesc d;
      d.name = part.empty() ? name : part + "." + name;
      d.subimage = s;
      // A single channel is shown as grey by feeding it to red, green and blue.
      d.r = d.g = d.b = c;
      d.a = -1;
      out.push_back(d);
    }
  }
  return out;
}

// Anything but 16 and 32 means 8-bit output.
OIIO::TypeDesc OutType(int bits) {
  if (bits == 16) return OIIO::TypeDesc::HALF;
  if (bits == 32) return OIIO::TypeDesc::FLOAT;
  return OIIO::TypeDesc::UINT8;
}

// Runs read_band(input, y0, y1) over row bands of the data window on the
// runner, each band through an ImageInput of its own (one input serialises its
// reads). False when the picture is not banded or a band failed.
bool ReadScanlineBandsImpl(const std::string& path, OIIO::ImageInput* in, int subimage, const OIIO::ImageSpec& spec,
                           BandRunner runner, int threads,
                           const std::function<bool(OIIO::ImageInput*, int, int)>& read_band) {
  // Refuses tiled, deep and volume pictures, and work without a runner. The caller then reads the
  // picture in one go, so false here is not yet an error.
  if (!runner || !in || spec.tile_width > 0 || spec.deep || spec.depth > 1) return false;
  const std::string fmt = in->format_name();
  if (fmt != "openexr" && fmt != "dpx") return false;
  const int chunk = StillDecodeDetail::ChunkRows(fmt, spec.get_string_attribute("compression"));
  int bands = 0, rows = 0;
  StillDecodeDetail::ScanlineBands(spec.height, threads, chunk, bands, rows);
  // A single band would gain nothing over the caller's own serial read.
  if (bands <= 1) return false;
  std::atomic<bool> ok{true};
  // The work captures locals by reference, so the runner must return only after its last band has
  // finished.
  runner(std::uint64_t(bands), [&](std::uint64_t b) {
    const int y0 = int(b) * rows;
    const int y1 = std::min(spec.height, y0 + rows);
    // Rounding can leave a trailing band with no rows.
    if (y0 >= y1) return;
    std::unique_ptr<OIIO::ImageInput> own;
    OIIO::ImageInput* use = in;
    // Band 0 borrows the caller's input, already at the right subimage; the others open the file
    // again and must seek there themselves.
    if (b != 0) {
      own = OIIO::ImageInput::open(path);
      if (!own || !own->seek_subimage(subimage, 0)) {
        // The remaining bands still run; the flag only decides the final answer. The error texts
        // are fetched to clear them, as the caller's serial read reports its own.
        ok.store(false);
        if (own) (void)own->geterror();
        (void)OIIO::geterror();
        return;
      }
      use = own.get();
    }
    if (!read_band(use, y0, y1)) ok.store(false);
    (void)use->geterror();
  });
  return ok.load();
}

inline bool BadFloat(float v) { return std::isnan(v) || std::fabs(v) > FLT_MAX; }

// Both return how many pixels had a NaN or infinite red, green or blue: the
// viewer cannot show them, so they become 0, but the technical check of the
// shot must still hear of them.
std::int64_t ConvertRow(const std::uint8_t* row, int nread, int count, const int idx[4], OIIO::TypeDesc out_type,
                        std::uint8_t* target) {
  // Picks output channel k from source channel idx[k] of pixels holding `nread` interleaved
  // values. With nread 3, green (idx 1) of pixel 2 is element 2 * 3 + 1 = 7. An index of -1 or
  // beyond `nread` gives 0, or opaque for alpha. The row must already be in `out_type`.
  std::int64_t bad = 0;
  if (out_type == OIIO::TypeDesc::FLOAT) {
    const float* s = reinterpret_cast<const float*>(row);
    float* d = reinterpret_cast<float*>(target);
    for (int x = 0; x < count; ++x) {
      bool colour_bad = false;
      for (int k = 0; k < 4; ++k) {
        const int c = idx[k];
        float v = (c >= 0 && c < nread) ? s[std::size_t(x) * std::size_t(nread) + std::size_t(c)] : (k == 3 ? 1.0f : 0.0f);
        if (BadFloat(v)) {
          v = 0.0f;
          // A bad alpha is zeroed too but does not count, and a pixel counts once however many of
          // its colours are bad.
          colour_bad |= k < 3;
        }
        d[std::size_t(x) * 4 + std::size_t(k)] = v;
      }
      bad += colour_bad;
    }
  } else if (out_type == OIIO::TypeDesc::HALF) {
    const std::uint16_t* s = reinterpret_cast<const std::uint16_t*>(row);
    std::uint16_t* d = reinterpret_cast<std::uint16_t*>(target);
    for (int x = 0; x < count; ++x) {
      bool colour_bad = false;
      for (int k = 0; k < 4; ++k) {
        const int c = idx[k];
        // 0x3C00 is 1.0 as a half float.
        std::uint16_t v = (c >= 0 && c < nread) ? s[std::size_t(x) * std::size_t(nread) + std::size_t(c)]
                                                : std::uint16_t(k == 3 ? 0x3C00 : 0);
        // A half with all five exponent bits set is an infinity or NaN. The largest finite value,
        // 0x7BFF, leaves 0x7800 under the mask and passes.
        if ((v & 0x7C00) == 0x7C00) {
          v = 0;
          colour_bad |= k < 3;
        }
        d[std::size_t(x) * 4 + std::size_t(k)] = v;
      }
      bad += colour_bad;
    }
  } else {
    // Bytes cannot hold NaN or infinity, so the count stays 0 here.
    const std::uint8_t* s = row;
    std::uint8_t* d = target;
    for (int x = 0; x < count; ++x) {
      for (int k = 0; k < 4; ++k) {
        const int c = idx[k];
        d[std::size_t(x) * 4 + std::size_t(k)] =
            (c >= 0 && c < nread) ? s[std::size_t(x) * std::size_t(nread) + std::size_t(c)] : std::uint8_t(k == 3 ? 255 : 0);
      }
    }
  }
  return bad;
}

// Completes RGBA pixels whose first `nread` channels were read in place:
// missing channels take 0 (alpha 1), and values the viewer cannot show
// (NaN, infinities) become 0, as ConvertRow does.
std::int64_t FinishRgbaInPlace(std::uint8_t* p, std::size_t pixels, int nread, OIIO::TypeDesc type) {
  // Expects pixels already spaced four channels apart, with channels 0 to nread - 1 filled in.
  std::int64_t bad = 0;
  if (type == OIIO::TypeDesc::FLOAT) {
    float* d = reinterpret_cast<float*>(p);
    for (std::size_t x = 0; x < pixels; ++x) {
      bool colour_bad = false;
      for (int k = 0; k < 4; ++k) {
        float& v = d[x * 4 + std::size_t(k)];
        if (k >= nread) {
          v = k == 3 ? 1.0f : 0.0f;
        } else if (BadFloat(v)) {
          v = 0.0f;
          colour_bad |= k < 3;
        }
      }
      bad += colour_bad;
    }
  } else if (type == OIIO::TypeDesc::HALF) {
    std::uint16_t* d = reinterpret_cast<std::uint16_t*>(p);
    for (std::size_t x = 0; x < pixels; ++x) {
      bool colour_bad = false;
      for (int k = 0; k < 4; ++k) {
        std::uint16_t& v = d[x * 4 + std::size_t(k)];
        if (k >= nread) {
          v = std::uint16_t(k == 3 ? 0x3C00 : 0);
        } else if ((v & 0x7C00) == 0x7C00) {
          v = 0;
          colour_bad |= k < 3;
        }
      }
      bad += colour_bad;
    }
  } else if (nread < 4) {
    for (std::size_t x = 0; x < pixels; ++x)
      for (int k = nread; k < 4; ++k) p[x * 4 + std::size_t(k)] = std::uint8_t(k == 3 ? 255 : 0);
  }
  return bad;
}

// Rows y0 .. y1 of the data window into RGBA rows of `width` pixels, a few
// compression chunks at a time, each group finished while it is still in the
// processor's cache. Reads ask for the file's own sample type: asked for any
// named type, OpenImageIO 2.4 allocates (and the kernel maps and unmaps) a
// 64 MiB conversion buffer on every call, which stalls every other worker.
bool ReadRowsInPlace(OIIO::ImageInput* in, int subimage, const OIIO::ImageSpec& spec, int y0, int y1, int chbegin,
                     int nread, OIIO::TypeDesc type, std::uint8_t* dst, int group_rows, std::atomic<std::int64_t>& bad) {
  // Chooses among three ways, cheapest first: read directly into the destination, read the file's
  // type into a small buffer and convert row by row, or let OpenImageIO convert. `dst` is the
  // start of the whole picture, so bands running at once write separate rows; the two buffers
  // belong to this call alone.
  const std::size_t width = std::size_t(spec.width);
  const std::size_t px = type.size() * 4;
  const std::size_t row = px * width;
  // An empty channelformats means that all channels share spec.format.
  const bool one_type = spec.channelformats.empty();
  const bool straight = one_type && spec.format == type && nread == 4;
  const std::size_t native_row = one_type ? spec.format.size() * std::size_t(nread) * width : 0;
  std::vector<std::uint8_t> native, converted;
  // The caller guarantees that the channels read are already in RGBA order, so the map is the
  // identity: three channels give {0, 1, 2, -1}, and the -1 makes alpha opaque.
  int rel[4] = {-1, -1, -1, -1};
  for (int k = 0; k < nread; ++k) rel[k] = k;
  for (int g0 = y0; g0 < y1; g0 += group_rows) {
    const int g1 = std::min(y1, g0 + group_rows);
    const std::size_t rows = std::size_t(g1 - g0);
    std::uint8_t* at = dst + std::size_t(g0) * row;
    if (straight) {
      // Rows here count from the top of the data window; adding spec.y turns them into the file's
      // coordinates.
      if (!in->read_scanlines(subimage, 0, spec.y + g0, spec.y + g1, spec.z, chbegin, chbegin + 4,
                              OIIO::TypeDesc::UNKNOWN, at))
        return false;
      bad += FinishRgbaInPlace(at, rows * width, 4, type);
    } else if (one_type) {
      // The first group is the largest, so later groups reuse its memory.
      native.resize(rows * native_row);
      if (!in->read_scanlines(subimage, 0, spec.y + g0, spec.y + g1, spec.z, chbegin, chbegin + nread,
                              OIIO::TypeDesc::UNKNOWN, native.data()))
        return false;
      for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* src = native.data() + y * native_row;
        // When the types already match, the row goes to ConvertRow without an extra copy.
        if (spec.format != type) {
          converted.resize(width * std::size_t(nread) * type.size());
          OIIO::convert_pixel_values(spec.format, src, type, converted.data(), int(width) * nread);
          src = converted.data();
        }
        bad += ConvertRow(src, nread, int(width), rel, type, at + y * row);
      }
    } else {
      // Channels of several sample types: OpenImageIO converts them.
      if (!in->read_scanlines(subimage, 0, spec.y + g0, spec.y + g1, spec.z, chbegin, chbegin + nread, type, at,
                              OIIO::stride_t(px), OIIO::stride_t(row)))
        return false;
      // The strides above left room for the missing channels, which are filled in now.
      bad += FinishRgbaInPlace(at, rows * width, nread, type);
    }
  }
  return true;
}

// A buffer of the program's scratch pool, given back when done.
struct Lease {
  // Null for a lease that took nothing; the destructor then gives nothing back.
  const ImageLibrary::DecodeServices* services = nullptr;
  std::vector<std::uint8_t> buffer;
  Lease() = default;
  Lease(const ImageLibrary::DecodeServices& s, std::size_t bytes) : services(&s), buffer(s.take_scratch(bytes)) {}
  // A copy would hand a second buffer to the pool that was never taken from it.
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    if (services && services->give_scratch) services->give_scratch(std::move(buffer));
  }
};

DecodeResult DecodeOiioRoute(const std::string& path, std::vector<std::uint8_t>& out, int layer, float scale,
                             int bits, bool load_alpha, BandRunner runner,
                             const ImageLibrary::DecodeServices& services) {
  // Works in stages: describe the file, choose subimage and channels, set up the target in
  // display-window size, then read either straight into it or through a scratch buffer that is
  // converted and placed. With a proxy scale the target is itself scratch, and `out` receives the
  // resampled picture. Early returns leave the reason in metadata["Error"].
  DecodeResult r;
  auto in = OIIO::ImageInput::open(path);
  if (!in) {
    r.metadata["Error"] = OIIO::geterror();
    return r;
  }
  // A copy, because ListLayers moves the input to other subimages, which changes what in->spec()
  // refers to.
  const OIIO::ImageSpec first = in->spec();
  r.width = first.width;
  r.height = first.height;
  r.channels = 4;
  r.has_alpha = first.nchannels > 3 || first.alpha_channel >= 0;
  const OIIO::TypeDesc nat = first.format;
  r.high_precision = nat.aggregate == OIIO::TypeDesc::SCALAR && nat.arraylen == 0 &&
                     (nat.basetype == OIIO::TypeDesc::UINT16 || nat.basetype == OIIO::TypeDesc::INT16 ||
                      nat.basetype == OIIO::TypeDesc::HALF || nat.basetype == OIIO::TypeDesc::FLOAT);
  const OIIO::TypeDesc out_type = OutType(bits);
  const std::size_t ss = out_type.basesize();
  // OpenGL's names for these are GL_HALF_FLOAT, GL_FLOAT and GL_UNSIGNED_BYTE, and GL_RGBA for the
  // format below.
  r.gl_type = bits == 16 ? 0x140B : bits == 32 ? 0x1406 : 0x1401;
  r.gl_format = 0x1908;
  // Clamped before the cast, so a negative side becomes 0 and is refused instead of turning into a
  // huge unsigned number.
  std::uint64_t bytes = std::uint64_t(std::max(0, r.width)) * std::uint64_t(std::max(0, r.height)) * ss * 4;
  if (!SizeOk(r.width, r.height, bytes)) {
    r.byte_count = 0;
    r.metadata["Error"] = kBadImage;
    return r;
  }
  r.byte_count = std::int64_t(bytes);
  ReadImageSpecMetadata(first, r.metadata);

  const std::vector<LayerDesc> descs = ListLayers(*in);
  for (const LayerDesc& d : descs) r.layers.push_back(d.name);
  // A lone layer offers no choice, so its name is not reported; `descs` keeps it, and layer 0
  // still selects it.
  if (r.layers.size() == 1) r.layers.clear();

  int subimage = 0;
  int idx[4] = {-1, -1, -1, -1};
  // A negative or too large layer number falls through to the first channels of the first
  // subimage.
  if (layer >= 0 && std::size_t(layer) < descs.size()) {
    const LayerDesc& d = descs[std::size_t(layer)];
    subimage = d.subimage;
    idx[0] = d.r;
    idx[1] = d.g;
    idx[2] = d.b;
    idx[3] = d.a;
  } else {
    for (int k = 0; k < 4; ++k) idx[k] = k < first.nchannels ? k : -1;
    if (first.nchannels == 2 && first.alpha_channel >= 0) {
      // Grey and alpha: the grey is the picture.
      const int grey = first.alpha_channel == 0 ? 1 : 0;
      // Alpha in channel 1 gives {0, 0, 0, 1}; alpha in channel 0 gives {1, 1, 1, 0}.
      idx[0] = idx[1] = idx[2] = grey;
      idx[3] = 1 - grey;
    }
  }
  // A missing alpha is later written as opaque.
  if (!load_alpha) idx[3] = -1;
  // Needed even for subimage 0, since ListLayers left the input elsewhere.
  if (!in->seek_subimage(subimage, 0)) {
    r.metadata["Error"] = in->geterror();
    return r;
  }
  const OIIO::ImageSpec spec = in->spec();
  // A file without a display window is shown at the size of its data window.
  const int disp_w = spec.full_width >= 1 ? spec.full_width : spec.width;
  const int disp_h = spec.full_height >= 1 ? spec.full_height : spec.height;
  // Where the data window starts inside the display window; negative when it begins to the left of
  // or above it.
  const int off_x = spec.x - spec.full_x, off_y = spec.y - spec.full_y;
  r.width = disp_w;
  r.height = disp_h;
  bytes = std::uint64_t(std::max(0, disp_w)) * std::uint64_t(std::max(0, disp_h)) * ss * 4;
  // Checked again, as the chosen subimage and its display window may differ in size from the first
  // description.
  if (!SizeOk(disp_w, disp_h, bytes)) {
    r.byte_count = 0;
    r.metadata["Error"] = kBadImage;
    return r;
  }
  r.byte_count = std::int64_t(bytes);
  // True when the data window reaches all four display edges. A width of 1940 at offset -10 covers
  // 1920 (1940 - 10 = 1930); a width of 1900 at offset 10 does not.
  const bool covers = !(off_x > 0 || off_y > 0 || spec.width + off_x < disp_w || spec.height + off_y < disp_h);

  // A scale of 0 or less, or of 1 and above, means full size.
  const bool proxy = scale > 0 && scale < 1;
  Lease full;
  std::uint8_t* target;
  if (proxy) {
    full.services = &services;
    full.buffer = services.take_scratch(std::size_t(bytes));
    // Pixels outside the data window are not written later, so they must start as transparent
    // black instead of what the buffer held before.
    if (!covers) std::fill(full.buffer.begin(), full.buffer.end(), std::uint8_t(0));
    target = full.buffer.data();
  } else {
    if (!covers) {
      out.assign(std::size_t(bytes), 0);
    } else {
      out.resize(std::size_t(bytes));
    }
    target = out.data();
  }

  // The full-size picture in `target` resampled into `out` at the proxy scale.
  auto to_proxy = [&] {
    // Fractions are dropped: 1919 at scale 0.5 becomes 959. A side does not shrink below 1.
    const int w2 = std::max(1, int(float(disp_w) * scale)), h2 = std::max(1, int(float(disp_h) * scale));
    out.resize(std::size_t(w2) * std::size_t(h2) * ss * 4);
    const SampleFormat f = bits == 16 ? SampleFormat::Half : bits == 32 ? SampleFormat::Float : SampleFormat::U8;
    services.resample(target, disp_w, disp_h, f, w2, h2, out.data(), runner);
    r.width = w2;
    r.height = h2;
    r.byte_count = std::int64_t(out.size());
  };

  // Deep pictures are flattened first.
  OIIO::ImageBuf flat;
  bool deep_ok = false;
  if (spec.deep) {
    // Flattening reads the file again through ImageBuf, apart from `in`.
    OIIO::ImageBuf deep(path, subimage, 0);
    if (deep.init_spec(path, subimage, 0) && deep.read(subimage, 0, true)) {
      deep_ok = OIIO::ImageBufAlgo::flatten(flat, deep);
    }
    (void)deep.geterror();
  }

  int chbegin = 0, chend = spec.nchannels;
  OIIO::TypeDesc read_type = spec.format;
  if (deep_ok) {
    // The flattened picture is fetched with all its channels, already in the output type.
    read_type = out_type;
    chend = flat.nchannels();
  } else {
    // Narrows the read to the span from the lowest to the highest wanted channel: {4, 5, 6, -1}
    // reads 4 up to but not including 7, three channels. If no wanted channel exists, the full
    // range stays.
    int lo = INT32_MAX, hi = -1;
    for (int k = 0; k < 4; ++k) {
      if (idx[k] >= 0 && idx[k] < spec.nchannels) {
        lo = std::min(lo, idx[k]);
        hi = std::max(hi, idx[k]);
      }
    }
    if (hi >= 0) {
      chbegin = lo;
      chend = hi + 1;
    }
  }
  const int nread = chend - chbegin;
  // Sized by the data window and the channels read, in 64 bits so the limit is tested on the true
  // product.
  const std::uint64_t scratch_bytes = std::uint64_t(read_type.aggregate) * std::uint64_t(std::max(1, read_type.arraylen)) *
                                      read_type.basesize() * std::uint64_t(std::max(0, spec.width)) *
                                      std::uint64_t(std::max(0, spec.height)) * std::uint64_t(std::max(0, nread));
  if (spec.width < 1 || spec.height < 1 || spec.width > kMaxSide || spec.height > kMaxSide || nread < 1 ||
      scratch_bytes < 1 || scratch_bytes > k4GiB) {
    r.metadata["Error"] = kBadData;
    r.ok = false;
    return r;
  }
  // hardware_concurrency may answer 0 when it does not know; the clamp makes that 1.
  const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
  std::atomic<std::int64_t> bad{0};
  // The usual picture (channels in RGBA order, data window = display window)
  // is read straight into its place: no scratch copy, no second pass.
  bool in_place = !spec.deep && spec.tile_width == 0 && spec.depth <= 1 && off_x == 0 && off_y == 0 &&
                  spec.width == disp_w && spec.height == disp_h && nread <= 4;
  // Three channels must map as {chbegin, chbegin + 1, chbegin + 2, -1}. Grey {0, 0, 0, -1} or a
  // reversed order fails here and goes through scratch.
  for (int k = 0; k < 4 && in_place; ++k) in_place = idx[k] == (k < nread ? chbegin + k : -1);
  if (in_place) {
    const std::string fmt = in->format_name();
    const int chunk = StillDecodeDetail::ChunkRows(fmt, spec.get_string_attribute("compression"));
    // Rounds 64 rows up to whole chunks, so a chunk is not split between groups: a chunk of 16
    // gives 64, one of 48 gives 96, one of 256 stays 256.
    const int group = std::max(chunk, (64 + chunk - 1) / chunk * chunk);
    auto read_band = [&](OIIO::ImageInput* use, int y0, int y1) {
      return ReadRowsInPlace(use, subimage, spec, y0, y1, chbegin, nread, out_type, target, group, bad);
    };
    bool done = ReadScanlineBandsImpl(path, in.get(), subimage, spec, runner, threads, read_band);
    // Also the second try after a failed band, over the full height with the first input.
    if (!done) done = read_band(in.get(), 0, spec.height);
    r.ok = done;
    if (!done) r.metadata["Error"] = in->geterror();
    r.nonfinite_pixels = bad.load();
    if (done && proxy) to_proxy();
    in->close();
    return r;
  }
  Lease scratch(services, std::size_t(scratch_bytes));
  if (deep_ok) {
    r.ok = flat.get_pixels(flat.roi(), out_type, scratch.buffer.data());
    if (!r.ok) r.metadata["Error"] = flat.geterror();
  } else {
    // The file's own type, named as such only when its channels differ
    // (see ReadRowsInPlace).
    const OIIO::TypeDesc ask = spec.channelformats.empty() ? OIIO::TypeDesc::UNKNOWN : read_type;
    const std::size_t row_bytes = std::size_t(read_type.size()) * std::size_t(nread) * std::size_t(spec.width);
    // Bands store raw file rows at their final place in scratch; conversion waits until the read
    // has succeeded.
    bool done = ReadScanlineBandsImpl(path, in.get(), subimage, spec, runner, threads,
                                      [&](OIIO::ImageInput* use, int y0, int y1) {
                                        return use->read_scanlines(subimage, 0, spec.y + y0, spec.y + y1, spec.z,
                                                                   chbegin, chend, ask,
                                                                   scratch.buffer.data() + std::size_t(y0) * row_bytes);
                                      });
    if (!done) done = in->read_image(subimage, 0, chbegin, chend, ask, scratch.buffer.data());
    r.ok = done;
    if (!done) r.metadata["Error"] = in->geterror();
  }
  if (r.ok) {
    int rel[4];
    // Channel numbers become relative to the first one read: {6, 5, 4, -1} with chbegin 4 gives
    // {2, 1, 0, -1}.
    for (int k = 0; k < 4; ++k) rel[k] = idx[k] < 0 ? -1 : idx[k] - chbegin;
    if (deep_ok) {
      // The flattened picture was taken from channel 0, so its numbers need no shift.
      for (int k = 0; k < 4; ++k) rel[k] = idx[k];
    }
    const std::size_t in_px = read_type.size() * std::size_t(nread);
    const int dh = spec.height, dw = spec.width;
    // Clips the columns to the display window: offset -10 with 1940 columns keeps 10 to 1929,
    // exactly 1920 pixels.
    const int x_start = std::max(0, -off_x);
    const int x_end = std::min(dw, disp_w - off_x);
    auto convert = [&](int y0, int y1) {
      std::vector<std::uint8_t> row;
      std::int64_t band_bad = 0;
      for (int y = y0; y < y1; ++y) {
        const int ty = y + off_y;
        // Rows of the data window above or below the display window are dropped.
        if (ty < 0 || ty >= disp_h || x_start >= x_end) continue;
        const std::uint8_t* src = scratch.buffer.data() + std::size_t(y) * std::size_t(dw) * in_px;
        if (read_type != out_type) {
          row.resize(std::size_t(dw) * std::size_t(nread) * ss);
          // Converts the full row, including clipped columns and unselected channels; ConvertRow
          // then picks what is wanted.
          OIIO::convert_pixel_values(read_type, src, out_type, row.data(), dw * nread);
          src = row.data();
        }
        const std::size_t out_px_src = std::size_t(nread) * ss;
        band_bad += ConvertRow(src + std::size_t(x_start) * out_px_src, nread, x_end - x_start, rel, out_type,
                               target + (std::size_t(ty) * std::size_t(disp_w) + std::size_t(x_start + off_x)) * ss * 4);
      }
      bad += band_bad;
    };
    int bands = 1;
    // Aims at 64 rows or more per band: 1080 rows allow 16 bands, fewer with fewer threads.
    if (runner) bands = std::max(1, std::min(threads, dh / 64));
    if (bands <= 1) {
      convert(0, dh);
    } else {
      // Rounded up so that no row is left over: 1080 rows in 16 bands give 68 each and 60 for the
      // last. Bands write different target rows, so they need no lock.
      const int per = (dh + bands - 1) / bands;
      runner(std::uint64_t(bands), [&](std::uint64_t b) {
        const int y0 = int(b) * per;
        convert(y0, std::min(dh, y0 + per));
      });
    }
    r.nonfinite_pixels = bad.load();
    // Last, because it reads the finished full-size target and replaces the size in the result.
    if (proxy) to_proxy();
  }
  in->close();
  return r;
}

}  // namespace

namespace ImageModule {

// The name with external linkage that the calls table in module.cpp points to.
DecodeResult Decode(const std::string& path, std::vector<std::uint8_t>& out, int layer, float scale, int bits,
                    bool load_alpha, BandRunner runner, const ImageLibrary::DecodeServices& services) {
  return DecodeOiioRoute(path, out, layer, scale, bits, load_alpha, runner, services);
}

}  // namespace ImageModule
