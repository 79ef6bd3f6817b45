// The profile's store of note images: each picture kept once, named by the
// SHA-256 of its bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/core/profile.h"
#include "review/note_attachment.h"
#include "review/review_notes.h"

// Gives 64 lowercase hex digits, high half of each byte first: 0xAF becomes "af". A failed digest
// gives an empty string, which AddBytes treats as a refusal and Locate can never match, since it
// has already checked the record's hash text.
std::string Sha256OfBytes(const void* data, size_t size) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data, size, md, &len, EVP_sha256(), nullptr) != 1) return std::string();
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

std::string NoteAttachRefusalWord(int32_t code) {
  switch (code) {
    case kAttachUnreadable: return "unreadable";
    case kAttachEmpty: return "empty";
    case kAttachTooLarge: return "too_large";
    case kAttachUnsupportedType: return "unsupported_type";
    case kAttachBadDimensions: return "bad_dimensions";
    case kAttachTooMany: return "too_many";
    case kAttachAlreadyThere: return "already_there";
    case kAttachNoShot: return "no_shot";
    case kAttachAnimated: return "animated";
    default: return std::string();
  }
}

// The limits are written out in the sentences: 16 MB is kMaxImageBytes (16 * 1024 * 1024), 8192 is
// kMaxImageSide and 8 is kMaxImagesPerNote. Changing a constant means changing its sentence too.
// Codes that are not refusals give an empty text.
std::string NoteAttachRefusalText(int32_t code) {
  switch (code) {
    case kAttachUnreadable: return "The file could not be read.";
    case kAttachEmpty: return "The file is empty.";
    case kAttachTooLarge: return "Images up to 16 MB only.";
    case kAttachUnsupportedType: return "Only PNG, JPEG, WebP, EXR and TIFF images can be attached.";
    case kAttachBadDimensions: return "Images up to 8192 pixels a side only.";
    case kAttachTooMany: return "8 images per note at most.";
    case kAttachAlreadyThere: return "This image is already on this note.";
    case kAttachNoShot: return "The shot of this note is no longer in the playlist.";
    case kAttachAnimated: return "Animated pictures are not supported; attach a still image.";
    default: return std::string();
  }
}

std::string NoteAttachmentStoreDirOfProfile() {
  try {
    return NoteAttachments::JoinPath(GetUserDataDir(), "note_attachments");
  } catch (...) {
    return std::string();  // no profile folder: nothing can be kept
  }
}

// Leading digits count and the rest is ignored: "250ms" gives 250, "abc" and "-5" give 0, "9000"
// gives 5000. A number too large for long saturates in strtol and also ends at 5000.
int32_t NoteCopyDelayMsFromText(const char* text) {
  if (!text || !*text) return 0;
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  if (v <= 0) return 0;
  return v > 5000 ? 5000 : static_cast<int32_t>(v);
}

namespace {

// This FFmpeg decodes still WebP only: VP8X with its animation flag is refused.
bool IsAnimatedWebp(const std::string& b) {
  // The flag byte follows "RIFF", a size, "WEBP", "VP8X" and the chunk size, at offset 20, hence
  // the minimum of 21 bytes. A flag byte of 0x12 has the animation bit set; 0x10 does not.
  return b.size() >= 21 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0 &&
         b.compare(12, 4, "VP8X") == 0 && (static_cast<unsigned char>(b[20]) & 0x02) != 0;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of
// zero ends it as a failure instead of looping for ever.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void NoteAttachmentStore::SetFolderProvider(FolderProvider provider) {
  std::lock_guard<std::mutex> lk(mutex_);
  folder_provider_ = std::move(provider);
}

void NoteAttachmentStore::SetCopyDelayMs(int32_t ms) {
  std::lock_guard<std::mutex> lk(mutex_);
  copy_delay_ms_ = ms < 0 ? 0 : (ms > 5000 ? 5000 : ms);
}

int32_t NoteAttachmentStore::CopyDelayMs() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return copy_delay_ms_;
}

// The first non-empty answer is kept for good, so a provider set later has no effect; an empty
// answer is asked for again next time. The provider runs under mutex_ and must not call store
// methods that lock it.
std::string NoteAttachmentStore::Folder() {
  std::lock_guard<std::mutex> lk(mutex_);
  if (folder_.empty() && folder_provider_) folder_ = folder_provider_();
  return folder_;
}

// Empty when the hash text is malformed or there is no folder. The extension comes from the
// content type, so the same hash under another type names another file.
std::string NoteAttachmentStore::StoreFileOf(const NoteAttachment& image) {
  if (!NoteAttachments::IsSha256Text(image.sha256)) return std::string();
  const std::string folder = Folder();
  if (folder.empty()) return std::string();
  return NoteAttachments::JoinPath(
      folder, image.sha256 + NoteAttachments::ExtensionOfKind(NoteAttachments::KindOfContentType(image.content_type)));
}

bool NoteAttachmentStore::Keep(const NoteAttachment& image, const std::string& bytes) {
  const std::string target = StoreFileOf(image);
  if (target.empty()) return false;
  const int64_t size = static_cast<int64_t>(bytes.size());
  // Equal size counts as already kept; the content is not compared here, which is why Locate reads
  // the file again when it needs proof.
  if (SizeIs(target, size)) return true;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  std::random_device rd;
  // The random suffix makes it unlikely that two writers of the same picture share one temporary
  // file.
  const std::string part = target + ".part" + std::to_string(std::uniform_int_distribution<int>(0, 999999)(rd));
  // Private to this user like the rest of the profile; a link is never followed.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Synced before the rename, so the final name never holds a torn picture.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // The descriptor is closed whether or not the write succeeded, and a failed close counts as a
  // failed write.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(part.c_str());
    return false;
  }
  if (::rename(part.c_str(), target.c_str()) != 0) {
    ::unlink(part.c_str());
  } else {
    // Raised after a successful rename, not when the file was already there.
    write_generation_.fetch_add(1);
  }
  // Judged by the final file, so a failed rename still answers true if another writer has put a
  // file of the right size there.
  return SizeIs(target, size);
}

// The checks run from the plainest reason to the most specific, and the first that fails sets the
// code. The caller must look at the code before using the image, because the record is also filled
// in when storing fails.
NoteAttachmentStore::Added NoteAttachmentStore::AddBytes(const std::string& bytes, const std::string& given_name) {
  using namespace NoteAttachments;
  Added out;
  ImageHeader h;
  // The answer is ignored because an unrecognised header leaves the kind at kNone, which is tested
  // below.
  ReadImageHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &h);
  if (bytes.empty()) {
    out.code = kAttachEmpty;
    return out;
  }
  if (static_cast<int64_t>(bytes.size()) > kMaxImageBytes) {
    out.code = kAttachTooLarge;
    return out;
  }
  if (h.kind == kNone) {
    out.code = kAttachUnsupportedType;
    return out;
  }
  if (h.width < 1 || h.width > kMaxImageSide || h.height < 1 || h.height > kMaxImageSide) {
    out.code = kAttachBadDimensions;
    return out;
  }
  if (h.kind == kWebp && IsAnimatedWebp(bytes)) {
    out.code = kAttachAnimated;
    return out;
  }
  NoteAttachment& a = out.image;
  a.sha256 = Sha256OfBytes(bytes.data(), bytes.size());
  a.name = DisplayName(given_name, h.kind);
  a.content_type = ContentTypeOfKind(h.kind);
  a.bytes = static_cast<int64_t>(bytes.size());
  a.width = h.width;
  a.height = h.height;
  // A failed hash or a failed store write is reported as unreadable too.
  out.code = (a.sha256.empty() || !Keep(a, bytes)) ? kAttachUnreadable : kAttachStored;
  return out;
}
