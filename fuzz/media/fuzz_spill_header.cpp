// Arbitrary bytes as a spill file: the header parser must refuse or describe
// pixels that lie inside the file, and a file naming its own key must read
// back through the disk cache exactly as stored.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/disk_cache.h"
#include "media/memory_pool.h"

namespace {

std::string g_folder;

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return ::close(fd) == 0 && done == size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = std::filesystem::temp_directory_path().string() + "/vp-fuzz-spill-" + std::to_string(::getpid());
  std::filesystem::remove_all(g_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), std::min(size, SpillFormat::kMaxHeadBytes));
  const auto h = SpillFormat::ParseHeader(head, size);
  if (!h) return 0;
  if (SpillFormat::PixelChannels(h->width, h->height, h->gl_type, h->byte_count) == 0) std::abort();
  if (h->pixel_offset > size || size - h->pixel_offset < h->byte_count) std::abort();
  if (!h->has_key) return 0;

  // A keyed header written again from what was parsed parses to the same facts.
  FrameData facts;
  facts.width = h->width;
  facts.height = h->height;
  facts.gl_type = h->gl_type;
  facts.scale = h->scale;
  facts.byte_count = h->byte_count;
  facts.source_signature = h->source_signature;
  facts.decode_ms = h->decode_ms;
  const std::string again = SpillFormat::BuildHeader(h->key, facts);
  if (again.size() != h->pixel_offset || std::memcmp(again.data(), data, again.size()) != 0) std::abort();

  // The real reader: the file under its key's name comes back byte for byte.
  static DiskCache* disk = new DiskCache(g_folder);
  static MemoryPool pool;
  if (!disk->enabled()) return 0;
  const std::string path = disk->get_path(h->key);
  if (!WriteFile(path, data, size)) return 0;
  SharedFrame frame = MakeFrame();
  if (!disk->read_frame(h->key, frame, 0.0f, 0, &pool)) std::abort();
  if (frame->byte_count != h->byte_count || frame->width != h->width || frame->height != h->height) std::abort();
  if (!frame->pixels || frame->pixels->size() < h->byte_count) std::abort();
  if (h->byte_count && std::memcmp(frame->pixels->data(), data + h->pixel_offset, h->byte_count) != 0) std::abort();
  pool.release(frame->pixels);
  ::unlink(path.c_str());
  return 0;
}
