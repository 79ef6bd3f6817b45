// The image library's module: the one place the player calls OpenImageIO.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "media/image_library.h"
#include "media/image_module/module_parts.h"

namespace {

using ImageLibrary::EncodeStage;
using ImageLibrary::Sample;

int Version() { return OIIO::openimageio_version(); }

// Opens the picture just long enough to copy out its first description. A picture that cannot be
// opened gives the default Header, whose `opened` stays false.
ImageLibrary::Header ReadHeader(const std::string& path) {
  ImageLibrary::Header h;
  auto in = OIIO::ImageInput::open(path);
  if (!in) {
    (void)OIIO::geterror();
    return h;
  }
  // A reference into the input, so the fields are copied out before close.
  const OIIO::ImageSpec& s = in->spec();
  h.opened = true;
  h.width = s.width;
  h.height = s.height;
  h.full_width = s.full_width;
  h.full_height = s.full_height;
  // The second argument is the answer for files that lack the attribute: upright, square pixels,
  // no resolution given.
  h.orientation = s.get_int_attribute("Orientation", 1);
  h.pixel_aspect = s.get_float_attribute("PixelAspectRatio", 1.0f);
  h.x_resolution = s.get_float_attribute("XResolution", 0.0f);
  h.y_resolution = s.get_float_attribute("YResolution", 0.0f);
  in->close();
  return h;
}

// UInt8 and any value outside the enum share the default branch.
OIIO::TypeDesc TypeOf(Sample s) {
  switch (s) {
    case Sample::UInt16:
      return OIIO::TypeDesc::UINT16;
    case Sample::Half:
      return OIIO::TypeDesc::HALF;
    case Sample::Float:
      return OIIO::TypeDesc::FLOAT;
    default:
      return OIIO::TypeDesc::UINT8;
  }
}

// Describes the still in a spec, then lets the named writer work into `bytes` through an in-memory
// proxy instead of a file. The returned stage tells the caller how far it came, and `why` carries
// the text that belongs to that stage.
EncodeStage EncodeStill(const ImageLibrary::StillEncoding& e, const float* rgba, int width, int height,
                        std::vector<unsigned char>& bytes, std::string& why) {
  OIIO::ImageSpec spec(width, height, e.channels, TypeOf(e.sample));
  for (const auto& [name, value] : e.text_attributes) spec.attribute(name, value);
  for (const auto& [name, value] : e.int_attributes) spec.attribute(name, value);
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(e.writer);
  if (!out) {
    why = OIIO::geterror();
    return EncodeStage::kNoWriter;
  }
  OIIO::Filesystem::IOVecOutput proxy(bytes);
  // Must precede open(), which would otherwise go to the disk under e.name.
  out->set_ioproxy(&proxy);
  if (!out->open(e.name, spec)) {
    why = out->geterror();
    return EncodeStage::kOpen;
  }
  // The source stays RGBA floats whatever e.channels says: the pixel stride of 4 floats (16 bytes)
  // makes a 3-channel writer take R, G and B and step over alpha.
  bool ok = out->write_image(OIIO::TypeDesc::FLOAT, rgba, 4 * sizeof(float));
  why = ok ? std::string() : out->geterror();
  // Closing can still write data, so its failure counts as a write failure. close() runs even
  // after a failed write, but then the first error text is kept.
  if (!out->close() && ok) {
    ok = false;
    why = out->geterror();
  }
  return ok ? EncodeStage::kDone : EncodeStage::kWrite;
}

// The ImageBuf wraps the caller's pixels rather than copying them, so the text is drawn directly
// into `rgba`.
bool RenderText(float* rgba, int width, int height, int x, int y, const std::string& text, int size,
                const float colour[4]) {
  OIIO::ImageBuf view(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT), rgba);
  return OIIO::ImageBufAlgo::render_text(view, x, y, text, size, "", OIIO::cspan<float>(colour, 4));
}

// The const_cast is needed because ImageBuf wraps only mutable memory; `from` is const and just
// read. The result is built in a buffer of its own and copied to `dst` only when the resize
// succeeded.
bool ResizeFloat(const float* src, int width, int height, float* dst, int dw, int dh, int threads) {
  const OIIO::ImageBuf from(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT), const_cast<float*>(src));
  OIIO::ImageBuf to(OIIO::ImageSpec(dw, dh, 4, OIIO::TypeDesc::FLOAT));
  if (!OIIO::ImageBufAlgo::resize(to, from, "", 0.0f, OIIO::ROI(), threads)) return false;
  return to.get_pixels(OIIO::ROI(0, dw, 0, dh, 0, 1, 0, 4), OIIO::TypeDesc::FLOAT, dst);
}

// Both buffers wrap the caller's memory. `dst` must be the start of the whole dw x dh picture, not
// of the band: the region limits writing to rows y0 up to but not including y1, so bands can fill
// one destination separately.
bool ResampleU16(const void* src, int sw, int sh, void* dst, int dw, int dh, int y0, int y1, int threads) {
  OIIO::ImageBuf in(OIIO::ImageSpec(sw, sh, 4, OIIO::TypeDesc::UINT16), const_cast<void*>(src));
  OIIO::ImageBuf out(OIIO::ImageSpec(dw, dh, 4, OIIO::TypeDesc::UINT16), dst);
  return OIIO::ImageBufAlgo::resample(out, in, true, OIIO::ROI(0, dw, y0, y1, 0, 1, 0, 4), threads);
}

// Returns true once the sink has accepted the picture, even if reading then fails; `whole` is what
// tells a complete picture from a partial one.
bool ReadFloatRows(const std::string& path, ImageLibrary::FloatRows& sink, bool& whole) {
  whole = false;
  auto in = OIIO::ImageInput::open(path);
  if (!in) {
    (void)OIIO::geterror();
    return false;
  }
  const OIIO::ImageSpec& head = in->spec();
  const int channels = std::min(head.nchannels, 4);
  if (!sink.Begin(head.width, head.height, head.y, channels, head.format.is_floating_point())) {
    in->close();
    return false;
  }
  whole = true;
  // Tiled files are not read by scanline ranges here, so the whole picture is held in memory and
  // handed over in one call.
  if (head.tile_width > 0) {
    std::vector<float> all(static_cast<size_t>(head.width) * head.height * channels);
    whole = in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, all.data());
    if (whole) sink.Rows(all.data(), head.y, head.height);
  } else {
    constexpr int kBand = 64;
    std::vector<float> band(static_cast<size_t>(kBand) * head.width * channels);
    // Rows are counted in the file's coordinates, which may start at a nonzero head.y. With 1080
    // rows from 0 there are 17 bands, the last covering 1024 to 1079, 56 rows.
    for (int y = head.y; y < head.y + head.height; y += kBand) {
      const int end = std::min(y + kBand, head.y + head.height);
      if (!in->read_scanlines(0, 0, y, end, 0, 0, channels, OIIO::TypeDesc::FLOAT, band.data())) {
        // Bands already handed to the sink stay with it.
        whole = false;
        break;
      }
      sink.Rows(band.data(), y, end - y);
    }
  }
  (void)in->geterror();
  in->close();
  return true;
}

}  // namespace

// C linkage keeps the name plain, so that LoadNow can find it with dlsym. A different ABI number
// is turned away before anything is set up.
extern "C" __attribute__((visibility("default"))) const ImageLibrary::Calls* vestrel_image_library_calls(int abi) {
  if (abi != ImageLibrary::kAbi) return nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    // The decode workers run one picture per core: the library spreads no
    // work of its own, and OpenEXR gets no worker threads at all (-1; 0
    // would mean one per core).
    OIIO::attribute("threads", 1);
    OIIO::attribute("exr_threads", -1);
  });
  // Built once, on the first accepted call, and kept in static storage, so the returned pointer
  // stays valid while the module is loaded.
  static const ImageLibrary::Calls calls = [] {
    ImageLibrary::Calls c;
    c.abi = ImageLibrary::kAbi;
    c.version = &Version;
    c.read_header = &ReadHeader;
    c.decode = &ImageModule::Decode;
    c.encode_still = &EncodeStill;
    c.render_text = &RenderText;
    c.resize_float = &ResizeFloat;
    c.resample_u16 = &ResampleU16;
    c.read_float_rows = &ReadFloatRows;
    return c;
  }();
  return &calls;
}
