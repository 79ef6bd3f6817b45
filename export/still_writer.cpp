/*
 * Writes one float RGBA frame as a still image, in a format and with settings taken from the
 * export job. WriteStill hands KVFX to its own writer and returns; for the other formats it has
 * the image library encode into memory, then WriteBytes stores the result in a ".part" file and
 * CommitPart renames it. For those formats the final path therefore keeps its old content until
 * the new file is whole. Failures return false with the reason in `error`.
 */
#include "export/still_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "export/kvfx_export.h"
#include "media/image_library.h"

namespace exportdetail {

namespace {

namespace fs = std::filesystem;
using ImageLibrary::Sample;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The library's text, with the system's reason when it gave none of its own.
std::string Reason(const std::string& library, int saved_errno) {
  if (!library.empty()) return library;
  return saved_errno ? std::strerror(saved_errno) : std::string("unknown error");
}

// On failure the file may be left half written; the caller removes it.
bool WriteBytes(const std::string& file, const std::vector<unsigned char>& bytes, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // A write may take fewer bytes than asked: if 4,096 of 10,000 go out, the next call starts at
  // offset 4,096. A signal that interrupts the call before any byte moved just repeats it.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so it is reported as a full disk.
      error = std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Whole on disk before it takes the final name; a device has nothing to sync.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Some file systems report a failed write only on close, so this result counts as well.
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

// Both names share a folder, so the rename replaces an older file in one step. The error text is
// built before the removal, which could change errno.
bool CommitPart(const std::string& part, const std::string& path, std::string& error) {
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

// `tag` reaches only the KVFX writer; the other formats do not use it.
bool WriteStill(const std::string& path, const FloatFrame& frame, const ExportJob& job, std::string& error,
                const std::optional<ColorSpaceNames::KevoColorTag>& tag) {
  {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
  }
  if (job.format == ExportFormat::Kvfx) {
    KvfxLayer layer;
    layer.name = job.layer.empty() ? "beauty" : job.layer;
    // Points into the frame without copying, so the frame must stay alive until the writer
    // returns.
    layer.pixels = frame.pixels.data();
    layer.width = frame.width;
    layer.height = frame.height;
    return WriteKvfxFrameFromJob(path, {layer}, job, error, tag);
  }
  ImageLibrary::StillEncoding enc;
  switch (job.format) {
    case ExportFormat::Exr:
      enc.writer = "openexr";
      // Any depth other than 32 is written as half float.
      enc.sample = job.bit_depth == 32 ? Sample::Float : Sample::Half;
      break;
    case ExportFormat::Dpx:
      enc.writer = "dpx";
      enc.channels = 3;
      // Samples are handed over as 16-bit whatever the job asks; the depth stored in the file is
      // set by the attribute further down.
      enc.sample = Sample::UInt16;
      break;
    case ExportFormat::Tiff:
      enc.writer = "tiff";
      // 8 gives bytes, 32 gives floats, and any other depth gives 16-bit integers.
      enc.sample = job.bit_depth == 8 ? Sample::UInt8 : job.bit_depth == 32 ? Sample::Float : Sample::UInt16;
      break;
    case ExportFormat::Jpg:
      enc.writer = "jpeg";
      enc.channels = 3;
      break;
    case ExportFormat::Png:
      enc.writer = "png";
      break;
    default:
      error = "not a still format";
      return false;
  }
  // Four floats per pixel: 1920x1080 needs 8,294,400. The sides are tested first, since a negative
  // one would turn into a huge unsigned number, and the product is taken in size_t so that it does
  // not overflow an int.
  if (frame.width < 1 || frame.height < 1 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4) {
    error = "cannot write " + path + ": the frame holds no picture";
    return false;
  }
  const std::string comp = Lower(job.compression);
  switch (job.format) {
    case ExportFormat::Exr:
    case ExportFormat::Tiff:
      enc.text_attributes.emplace_back("compression", comp.empty() ? "zip" : comp);
      break;
    case ExportFormat::Dpx:
      // Only 12 and 16 pass through; any other depth, such as 8 or 32, becomes 10.
      enc.int_attributes.emplace_back("oiio:BitsPerSample", job.bit_depth == 12 || job.bit_depth == 16 ? job.bit_depth : 10);
      break;
    case ExportFormat::Jpg: {
      // A quality of 0 becomes 1, and 250 becomes 100.
      enc.int_attributes.emplace_back("CompressionQuality", std::clamp(job.quality, 1, 100));
      const std::string c = NormalizeChroma(job.chroma);
      // Anything other than 420 or 422 keeps full colour resolution.
      enc.text_attributes.emplace_back("jpeg:subsampling", c == "420" ? "4:2:0" : c == "422" ? "4:2:2" : "4:4:4");
      break;
    }
    default:
      break;
  }
  enc.text_attributes.emplace_back("Software", "Vestrel Review");

  // Chosen by format name: the ".part" name has no extension to go by. The
  // library encodes into memory and the bytes are written here, so a full
  // disk or a failed write is always seen (the library does not check every
  // write of every format).
  const std::string part = path + ".part";
  enc.name = part;
  const ImageLibrary::Calls* lib = ImageLibrary::Get();
  if (!lib) {
    error = "cannot write " + path + ": " + ImageLibrary::LoadError();
    return false;
  }
  std::vector<unsigned char> encoded;
  std::string why;
  // The failing stages return before the ".part" file exists, so they have nothing to remove.
  switch (lib->encode_still(enc, frame.pixels.data(), frame.width, frame.height, encoded, why)) {
    case ImageLibrary::EncodeStage::kDone:
      break;
    case ImageLibrary::EncodeStage::kNoWriter:
      error = "no writer for " + path + ": " + why;
      return false;
    case ImageLibrary::EncodeStage::kOpen:
      error = "cannot open " + path + ": " + Reason(why, 0);
      return false;
    case ImageLibrary::EncodeStage::kWrite:
      error = "cannot write " + path + ": " + Reason(why, 0);
      return false;
  }
  if (!WriteBytes(part, encoded, error)) {
    error = "cannot write " + path + ": " + error;
    std::remove(part.c_str());
    return false;
  }
  return CommitPart(part, path, error);
}

}  // namespace exportdetail
