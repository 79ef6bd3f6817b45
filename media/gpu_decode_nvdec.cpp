/*
 * Asks the NVIDIA driver what its decoder accepts and how much card memory is free, through
 * functions looked up at run time. TheEntry loads them, CudaContextOf takes the CUDA context out
 * of an FFmpeg device, and QueryCaps or QueryMemory makes that context current, asks, and takes it
 * off again. Both queries check that the entry points are present before calling them, so a
 * machine without the driver gets an unknown record or false.
 */
#include "media/gpu_decode_nvdec.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

#include "app/core/log.h"

namespace gpu_decode::nvdec {

namespace {

// The driver's decoder-capability record: what we fill in, then what the
// driver answers. Kept inside a larger zeroed block so a driver that knows
// a longer record never writes past ours.
struct DecodeCaps {
  int codec_type;
  int chroma_format;
  unsigned bit_depth_minus8;
  unsigned reserved1[3];
  unsigned char is_supported;
  unsigned char decoder_count;
  unsigned short output_format_mask;
  unsigned max_width;
  unsigned max_height;
  unsigned max_macroblocks;
  unsigned short min_width;
  unsigned short min_height;
  unsigned char histogram_supported;
  unsigned char counter_bit_depth;
  unsigned short max_histogram_bins;
  unsigned reserved3[10];
};

union CapsBlock {
  DecodeCaps caps;
  unsigned char room[512];
};

template <typename F>
bool Take(void* lib, const char* name, F* out) {
  void* p = dlsym(lib, name);
  if (!p) return false;
  *out = reinterpret_cast<F>(p);
  return true;
}

}  // namespace

Entry LoadEntry(const char* cuvid_library, const char* cuda_library) {
  Entry e;
  void* cuvid = cuvid_library ? dlopen(cuvid_library, RTLD_NOW | RTLD_LOCAL) : nullptr;
  void* cuda = cuda_library ? dlopen(cuda_library, RTLD_NOW | RTLD_LOCAL) : nullptr;
  // The chain stops at the first missing piece and can leave e half filled. The failure path
  // therefore closes what was opened and returns a fresh Entry, since pointers into a closed
  // library must not be called.
  const bool all = cuvid && cuda && Take(cuvid, "cuvidGetDecoderCaps", &e.get_decoder_caps) &&
                   Take(cuda, "cuCtxPushCurrent_v2", &e.ctx_push_current) &&
                   Take(cuda, "cuCtxPopCurrent_v2", &e.ctx_pop_current) &&
                   Take(cuda, "cuMemGetInfo_v2", &e.mem_get_info);
  if (all) {
    e.present = true;  // the libraries stay open for the rest of the run
    return e;
  }
  if (cuvid) dlclose(cuvid);
  if (cuda) dlclose(cuda);
  return Entry{};
}

const Entry& TheEntry() {
  static Entry entry;
  static std::once_flag once;
  // Threads that arrive together wait here until the entry is filled. A failed load also counts as
  // done, so it is not tried again and the message is logged once.
  std::call_once(once, [] {
    entry = LoadEntry("libnvcuvid.so.1", "libcuda.so.1");
    if (!entry.present)
      LogMsg("[GPU decode] NVIDIA driver libraries not found: the card's decoder limits and memory stay unknown");
  });
  return entry;
}

int CodecNumber(std::uint8_t codec) {
  switch (codec) {
    case 1: return 5;
    case 2: return 4;
    case 3: return 8;
    default: return -1;
  }
}

void* CudaContextOf(AVBufferRef* device) {
  if (!device || !device->data) return nullptr;
  const auto* ctx = reinterpret_cast<const AVHWDeviceContext*>(device->data);
  // The type is checked first because hwctx has a different layout for each kind of device.
  if (ctx->type != AV_HWDEVICE_TYPE_CUDA || !ctx->hwctx) return nullptr;
  // The CUDA device record starts with its context; its header needs the
  // CUDA toolkit, which this build does without.
  void* cuda_ctx = nullptr;
  std::memcpy(&cuda_ctx, ctx->hwctx, sizeof cuda_ctx);
  return cuda_ctx;
}

Caps QueryCaps(const Entry& entry, void* cuda_ctx, const StreamKind& kind) {
  const int codec = CodecNumber(kind.codec);
  // The depth range keeps the subtraction below from going negative: 8 bits are asked as 0, 10
  // bits as 2.
  if (!entry.present || !cuda_ctx || codec < 0 || kind.chroma < 1 || kind.chroma > 3 || kind.depth < 8 ||
      kind.depth > 16)
    return Caps{};
  if (entry.ctx_push_current(cuda_ctx) != 0) return Caps{};
  CapsBlock block;
  // Clears the whole union, so the reserved fields and the spare room are zero as well.
  std::memset(&block, 0, sizeof block);
  block.caps.codec_type = codec;
  block.caps.chroma_format = kind.chroma;  // the driver numbers 4:2:0, 4:2:2, 4:4:4 as 1, 2, 3 too
  block.caps.bit_depth_minus8 = kind.depth - 8;
  const int r = entry.get_decoder_caps(&block.caps);
  void* popped = nullptr;
  // Popped before the result is looked at, so a failed query also leaves the thread's context
  // stack as it was.
  entry.ctx_pop_current(&popped);
  if (r != 0) return Caps{};
  Caps c;
  // Separates a card that answered "not supported" from one that gave no answer.
  c.known = true;
  c.supported = block.caps.is_supported != 0;
  c.max_width = static_cast<std::int32_t>(block.caps.max_width);
  c.max_height = static_cast<std::int32_t>(block.caps.max_height);
  c.max_macroblocks = block.caps.max_macroblocks;
  c.min_width = block.caps.min_width;
  c.min_height = block.caps.min_height;
  return c;
}

bool QueryMemory(const Entry& entry, void* cuda_ctx, std::uint64_t* free_bytes, std::uint64_t* total_bytes) {
  if (!entry.present || !cuda_ctx) return false;
  if (entry.ctx_push_current(cuda_ctx) != 0) return false;
  std::size_t f = 0, t = 0;
  const int r = entry.mem_get_info(&f, &t);
  void* popped = nullptr;
  entry.ctx_pop_current(&popped);
  // A total of zero counts as no answer. The outputs are written on success alone, and either
  // pointer may be null.
  if (r != 0 || t == 0) return false;
  if (free_bytes) *free_bytes = f;
  if (total_bytes) *total_bytes = t;
  return true;
}

}  // namespace gpu_decode::nvdec
