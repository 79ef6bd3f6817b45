/*
 * Turns a stored note image into RGBA bytes no larger than its job needs, and those bytes into a
 * GL texture. DecodeNoteImage locates the file, checks its bytes and picks a decoder by content
 * type. PNG, JPEG and WebP are decoded whole and then shrunk by FitAndKeep, while EXR and TIFF go
 * row by row through NoteRows into a BandReducer that averages as it reads. A decoder that fails
 * early leaves `pixels` empty, and together with `found` that tells the receiver what went wrong.
 * NoteImageTexture is a separate, later step that needs the GL context.
 */
#include "app/review/note_image_decode.h"

#include <GL/gl.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "media/ffmpeg_decoder.h"
#include "media/image_library.h"
#include "review/note_attachment.h"

namespace NoteImageDecode {

// A 4000x3000 picture at limit 320 is scaled by 0.08 to 320x240. At 10000x10 the short side would
// round to 0 and is raised to 1. A size below 1 comes back unchanged, so callers check for it
// first.
Size FitInto(int32_t width, int32_t height, int32_t limit) {
  const int32_t longer = std::max(width, height);
  if (width < 1 || height < 1 || longer <= limit) return {width, height};
  const double s = static_cast<double>(limit) / longer;
  return {std::max(1, static_cast<int32_t>(width * s + 0.5)), std::max(1, static_cast<int32_t>(height * s + 0.5))};
}

// Each output pixel averages a block of source pixels whose bounds come from integer division: 10
// columns into 4 gives blocks 0-1, 2-4, 5-6 and 7-9, with no gap or overlap. The max with the
// start plus one keeps a block from being empty, so the division by `n` below is never by zero.
std::vector<unsigned char> BoxDownscale(const unsigned char* rgba, int32_t width, int32_t height, int32_t nw,
                                        int32_t nh) {
  std::vector<unsigned char> out(static_cast<size_t>(nw) * nh * 4);
  for (int32_t y = 0; y < nh; ++y) {
    const int64_t y0 = static_cast<int64_t>(y) * height / nh;
    const int64_t y1 = std::max(y0 + 1, static_cast<int64_t>(y + 1) * height / nh);
    for (int32_t x = 0; x < nw; ++x) {
      const int64_t x0 = static_cast<int64_t>(x) * width / nw;
      const int64_t x1 = std::max(x0 + 1, static_cast<int64_t>(x + 1) * width / nw);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int64_t sy = y0; sy < y1; ++sy)
        for (int64_t sx = x0; sx < x1; ++sx) {
          const unsigned char* p = rgba + (sy * width + sx) * 4;
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      const uint64_t n = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
      unsigned char* o = out.data() + (static_cast<size_t>(y) * nw + x) * 4;
      for (int c = 0; c < 4; ++c) o[c] = static_cast<unsigned char>(sum[c] / n);
    }
  }
  return out;
}

unsigned char SrgbByte(double v) {
  // Written as a negated comparison so that NaN also ends up as 0, which a plain `v <= 0` would
  // let through to the rounding.
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 255;
  // The sRGB curve has a straight part near black and a power part above it. Linear 0.5 becomes
  // about 0.735 and so byte 188, where UnitByte gives 128.
  const double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return static_cast<unsigned char>(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
}

// For values that are already display-encoded, and for alpha. NaN and negatives give 0, and
// anything above 1, infinity included, gives 255.
unsigned char UnitByte(double v) {
  if (!(v > 0.0)) return 0;
  return static_cast<unsigned char>(std::lround(std::min(v, 1.0) * 255.0));
}

// Holds sums for a single output row, so memory grows with the output and not with the source. The
// output starts as zeros, so rows that are never flushed stay transparent.
BandReducer::BandReducer(int32_t width, int32_t height, int32_t ybegin, int32_t channels, bool linear, Size out)
    : width_(width),
      height_(height),
      ybegin_(ybegin),
      channels_(std::clamp(channels, 1, 4)),
      linear_(linear),
      out_(out),
      sums_(static_cast<size_t>(out.width) * 4, 0.0),
      counts_(static_cast<size_t>(out.width), 0),
      pixels_(static_cast<size_t>(out.width) * out.height * 4, 0) {}

// Source rows must arrive from top to bottom. Once an output row is flushed its sums are gone, and
// coming back to it would overwrite the finished pixels with a partial average.
void BandReducer::AddRows(const float* data, int32_t y_first, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    // Counted from the data window's top, so an overscan never lands outside.
    const int64_t sy = static_cast<int64_t>(y_first) + r - ybegin_;
    if (sy < 0 || sy >= height_) continue;
    // Maps a source row to its output row: with 10 rows into 4, rows 0-2 go to 0, 3-4 to 1, 5-7 to
    // 2 and 8-9 to 3. Columns are mapped the same way below.
    const int32_t oy = static_cast<int32_t>(std::min<int64_t>(out_.height - 1, sy * out_.height / height_));
    if (oy != row_) {
      FlushRow();
      row_ = oy;
    }
    const float* src = data + static_cast<size_t>(r) * width_ * channels_;
    for (int32_t x = 0; x < width_; ++x) {
      const int32_t ox = static_cast<int32_t>(std::min<int64_t>(out_.width - 1, static_cast<int64_t>(x) * out_.width / width_));
      const float* p = src + static_cast<size_t>(x) * channels_;
      double* s = sums_.data() + static_cast<size_t>(ox) * 4;
      // One channel is grey and two are grey with alpha, so the grey is spread over red, green and
      // blue. Without an alpha channel each sample adds 1.0, which averages to opaque.
      switch (channels_) {
        case 1:
          s[0] += p[0], s[1] += p[0], s[2] += p[0], s[3] += 1.0;
          break;
        case 2:
          s[0] += p[0], s[1] += p[0], s[2] += p[0], s[3] += p[1];
          break;
        case 3:
          s[0] += p[0], s[1] += p[1], s[2] += p[2], s[3] += 1.0;
          break;
        default:
          s[0] += p[0], s[1] += p[1], s[2] += p[2], s[3] += p[3];
          break;
      }
      ++counts_[static_cast<size_t>(ox)];
    }
    // Done as soon as its last source row is in, so a later failed read
    // keeps every row that was whole.
    if (sy + 1 == height_ || (sy + 1) * out_.height / height_ != oy) FlushRow();
  }
}

void BandReducer::Finish() { FlushRow(); }

void BandReducer::FlushRow() {
  // Nothing is pending after a row was flushed early, which makes Finish harmless when the last
  // row is already done.
  if (row_ < 0) return;
  unsigned char* o = pixels_.data() + static_cast<size_t>(row_) * out_.width * 4;
  for (int32_t x = 0; x < out_.width; ++x) {
    const uint32_t n = counts_[static_cast<size_t>(x)];
    const double* s = sums_.data() + static_cast<size_t>(x) * 4;
    for (int c = 0; c < 4; ++c) {
      const double v = n ? s[c] / n : 0.0;
      // Alpha is coverage, not light, so it never goes through the sRGB curve.
      o[x * 4 + c] = c < 3 && linear_ ? SrgbByte(v) : UnitByte(v);
    }
  }
  std::fill(sums_.begin(), sums_.end(), 0.0);
  std::fill(counts_.begin(), counts_.end(), 0u);
  row_ = -1;
}

}  // namespace NoteImageDecode

namespace {

using NoteImageDecode::Size;

// Takes the buffer by value so that a picture that already fits is moved into the result without a
// copy.
void FitAndKeep(std::vector<unsigned char> rgba, int32_t w, int32_t h, int32_t limit, NoteImageResult& r) {
  const Size fit = NoteImageDecode::FitInto(w, h, limit);
  if (fit.width != w || fit.height != h) rgba = NoteImageDecode::BoxDownscale(rgba.data(), w, h, fit.width, fit.height);
  r.pixels = std::move(rgba);
  r.width = fit.width;
  r.height = fit.height;
}

void DecodeStb(const std::string& bytes, int32_t limit, NoteImageResult& r) {
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, n = 0;
  // The size is checked before anything is allocated for the pixels.
  if (!stbi_info_from_memory(data, len, &w, &h, &n)) return;
  if (w < 1 || h < 1 || w > NoteAttachments::kMaxImageSide || h > NoteAttachments::kMaxImageSide) return;
  // The final 4 makes stb return RGBA whatever the file holds, so the copy below can count on four
  // bytes per pixel.
  stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!px) return;
  std::vector<unsigned char> rgba(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  FitAndKeep(std::move(rgba), w, h, limit, r);
}

void DecodeWebp(const std::string& path, int32_t limit, NoteImageResult& r) {
  FFmpegDecoder dec;
  if (!dec.Open(path, 1, 1.0f, false)) return;
  std::vector<uint8_t> frame;
  int w = 0, h = 0, number = 0;
  // Only the first frame is read, so an animated picture shows as a still. Its size is known only
  // now, hence the limit check after decoding.
  if (!dec.ReadNextFrame(frame, w, h, number) || w < 1 || h < 1) return;
  if (w > NoteAttachments::kMaxImageSide || h > NoteAttachments::kMaxImageSide) return;
  const size_t n = static_cast<size_t>(w) * h;
  // The decoder pads its pictures, so its own alpha flag tells RGBA from RGB.
  const bool rgba_in = frame.size() >= n * 4 && (dec.has_alpha || frame.size() < n * 3);
  std::vector<unsigned char> rgba(n * 4);
  if (rgba_in) {
    std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n * 4), rgba.begin());
  } else if (frame.size() >= n * 3) {
    for (size_t i = 0; i < n; ++i) {
      rgba[i * 4 + 0] = frame[i * 3 + 0];
      rgba[i * 4 + 1] = frame[i * 3 + 1];
      rgba[i * 4 + 2] = frame[i * 3 + 2];
      rgba[i * 4 + 3] = 255;
    }
  } else {
    return;
  }
  FitAndKeep(std::move(rgba), w, h, limit, r);
}

// Rows of the picture reduced band by band to the fitted size.
class NoteRows : public ImageLibrary::FloatRows {
 public:
  NoteRows(NoteAttachments::Kind kind, int32_t limit) : kind_(kind), limit_(limit) {}
  // Must accept the picture before Rows is called, since Rows uses the reducer without checking
  // it. Returning false leaves reducer() null, which DecodeFloat takes as no picture.
  bool Begin(int width, int height, int y, int channels, bool floating) override {
    if (width < 1 || height < 1 || width > NoteAttachments::kMaxImageSide || height > NoteAttachments::kMaxImageSide ||
        channels < 1)
      return false;
    fit_ = NoteImageDecode::FitInto(width, height, limit_);
    // EXR samples are treated as linear light, and so are floating-point TIFF samples. Integer
    // TIFF samples are taken as already encoded and are only clamped.
    const bool linear = kind_ == NoteAttachments::kExr || floating;
    reducer_ = std::make_unique<NoteImageDecode::BandReducer>(width, height, y, channels, linear, fit_);
    return true;
  }
  void Rows(const float* data, int y_first, int rows) override { reducer_->AddRows(data, y_first, rows); }
  NoteImageDecode::Size fit() const { return fit_; }
  NoteImageDecode::BandReducer* reducer() { return reducer_.get(); }

 private:
  NoteAttachments::Kind kind_;
  int32_t limit_;
  NoteImageDecode::Size fit_;
  std::unique_ptr<NoteImageDecode::BandReducer> reducer_;
};

void DecodeFloat(const std::string& path, NoteAttachments::Kind kind, int32_t limit, NoteImageResult& r) {
  const ImageLibrary::Calls* lib = ImageLibrary::Get();
  if (!lib) return;
  NoteRows rows(kind, limit);
  bool whole = false;
  if (!lib->read_float_rows(path, rows, whole) || !rows.reducer()) return;
  r.width = rows.fit().width;
  r.height = rows.fit().height;
  // A failed read keeps the rows finished so far; the rest stays transparent.
  if (whole) rows.reducer()->Finish();
  r.pixels = std::move(rows.reducer()->pixels());
}

}  // namespace

void DecodeNoteImage(const NoteImageJob& job, NoteImageResult& r) {
  // Set before any early return, because the receiver matches even a failed result to its tile or
  // viewer by this record.
  r.image = job.attachment;
  const NoteAttachment& a = r.image;
  const int32_t limit = job.kind == kNoteJobTile ? NoteImageDecode::kTileSide : NoteImageDecode::kViewerSide;
  const std::string path = NoteAttachmentStoreOfProcess().Locate(a);
  // Recorded before the size limits are checked, so a file that exists but is refused is reported
  // as unreadable and not as missing.
  r.found = !path.empty();
  if (!r.found || a.bytes < 1 || a.bytes > NoteAttachments::kMaxImageBytes) return;
  std::string bytes(static_cast<size_t>(a.bytes), '\0');
  {
    std::ifstream f(path, std::ios::binary);
    if (!f || !f.read(bytes.data(), a.bytes) || f.gcount() != a.bytes) return;
  }
  // The same bytes as attached, within the limits, before any decoder sees them.
  if (!NoteAttachments::DecodeAllowed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), a)) return;
  const NoteAttachments::Kind kind = NoteAttachments::KindOfContentType(a.content_type);
  switch (kind) {
    case NoteAttachments::kPng:
    case NoteAttachments::kJpeg:
      DecodeStb(bytes, limit, r);
      break;
    case NoteAttachments::kWebp:
      DecodeWebp(path, limit, r);
      break;
    case NoteAttachments::kExr:
    case NoteAttachments::kTiff:
      DecodeFloat(path, kind, limit, r);
      break;
    default:
      break;
  }
}

// Returns 0 when the size is invalid or the buffer is too short for it, which would make GL read
// past its end. The caller owns the texture and has to delete it.
uint32_t NoteImageTexture(const std::vector<unsigned char>& pixels, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || pixels.size() < static_cast<size_t>(width) * height * 4) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // The default minifying filter expects mipmaps; with none uploaded the texture would be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}
