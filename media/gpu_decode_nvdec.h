// The NVIDIA driver's decoder limits and free memory, asked only when the
// driver libraries are on the machine: they are opened at run time, never
// linked, so a machine without them simply has no answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/gpu_decode_admission.h"

struct AVBufferRef;

namespace gpu_decode::nvdec {

// The four entry points the route uses; all or none are present.
struct Entry {
  bool present = false;
  int (*get_decoder_caps)(void* caps) = nullptr;
  int (*ctx_push_current)(void* ctx) = nullptr;
  int (*ctx_pop_current)(void** ctx) = nullptr;
  int (*mem_get_info)(std::size_t* free_bytes, std::size_t* total_bytes) = nullptr;
};

// Opens the two libraries with immediate binding and takes the entry points;
// when either library or any entry point is missing, none is taken.
Entry LoadEntry(const char* cuvid_library, const char* cuda_library);
// "libnvcuvid.so.1" and "libcuda.so.1", loaded once for the process.
const Entry& TheEntry();

// The driver's codec number: 5 MJPEG, 4 H.264, 8 HEVC; -1 for any other.
int CodecNumber(std::uint8_t codec);
// The CUDA context of a CUDA device context, null for any other device.
void* CudaContextOf(AVBufferRef* device);

// The card's limits for one kind; unknown (all zero) on any failure.
Caps QueryCaps(const Entry& entry, void* cuda_ctx, const StreamKind& kind);
// The card's free and total memory; false when it cannot be asked.
bool QueryMemory(const Entry& entry, void* cuda_ctx, std::uint64_t* free_bytes, std::uint64_t* total_bytes);

}  // namespace gpu_decode::nvdec
