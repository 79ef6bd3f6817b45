// Which movies the graphics card's video decoder may take (the admission
// verdicts), what the card refused before (the refusal memory), which
// interfaces to try, and the reservation a decoder makes on the card. Pure
// rules: the engine in gpu_decode_route.* applies them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gpu_decode {

enum class Api : std::uint8_t { None = 0, Nvdec = 1, D3d11va = 2, Vaapi = 3 };
// "nvdec", "d3d11va", "vaapi"; "cpu" for none.
const char* ApiName(Api api);

struct StreamFacts {
  std::uint8_t codec = 0;  // 1 MJPEG, 2 H.264, 3 HEVC, 0 other
  bool has_descriptor = false;
  bool plain_yuv = false;
  std::uint32_t log2_chroma_w = 0, log2_chroma_h = 0;
  std::uint32_t depth = 8;
  std::int32_t width = 0, height = 0;
  std::int32_t out_width = 0, out_height = 0;
};

// 1 4:2:0, 2 4:2:2, 3 4:4:4, 0 other.
int ChromaOf(const StreamFacts& f);

struct StreamKind {
  std::uint8_t codec = 0;
  int chroma = 0;
  std::uint32_t depth = 0;
  bool operator==(const StreamKind& o) const { return codec == o.codec && chroma == o.chroma && depth == o.depth; }
};

// What the card says of one kind; 0 is no limit.
struct Caps {
  bool known = false;
  bool supported = false;
  std::int32_t max_width = 0, max_height = 0, min_width = 0, min_height = 0;
  std::int64_t max_macroblocks = 0;
};

// Films the card gave back: kept off the card for 2 minutes, then 8, 32,
// 128 minutes, then 8 hours per repeat. At most 32, the oldest dropped.
class RefusalMemory {
 public:
  struct Entry {
    std::uint8_t codec;
    int chroma;
    std::uint32_t depth;
    std::int32_t width, height;
    int count;
    double until;
  };
  void Add(const StreamFacts& f, double now);
  // 10 while a matching entry's time runs, 0 otherwise.
  int Verdict(const StreamFacts& f, double now) const;
  void Clear() { entries_.clear(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// The verdict of the card for `facts` on `api` (0 admitted); `caps` answers
// for the kind, `refusals` with the time `now`.
int Admit(Api api, const StreamFacts& facts, const std::function<Caps(const StreamKind&)>& caps,
          const RefusalMemory& refusals, double now);
// The sentence of a verdict ("" for 0).
const char* VerdictText(int verdict);

// The interfaces to try, from VP_GPU_DECODE_API's value (null when unset):
// each with its D3D11VA adapter (-1 for none).
struct Candidate {
  Api api;
  int adapter;
};
std::vector<Candidate> ApiCandidates(const char* env);

// Bytes a decoder reserves on the card: 16 pictures of its planes.
std::uint64_t ReservationBytes(const StreamFacts& f);

}  // namespace gpu_decode
