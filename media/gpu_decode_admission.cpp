/*
 * Judges whether a stream may be decoded through a given interface and answers with a number: 0
 * admits, and VerdictText puts the others into words. Admit tests the stream's facts, then fixed
 * limits per codec, then the card's own answer, then the refusal memory, and the first test to
 * fail gives the verdict. Refusals match on codec, chroma, depth and size, not on a path, so one
 * entry covers all films that share them. The caller passes the time in seconds; no clock is read
 * here.
 */
#include "media/gpu_decode_admission.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gpu_decode {

const char* ApiName(Api api) {
  switch (api) {
    case Api::Nvdec: return "nvdec";
    case Api::D3d11va: return "d3d11va";
    case Api::Vaapi: return "vaapi";
    default: return "cpu";
  }
}

int ChromaOf(const StreamFacts& f) {
  if (f.log2_chroma_w == 1 && f.log2_chroma_h == 1) return 1;
  if (f.log2_chroma_w == 1 && f.log2_chroma_h == 0) return 2;
  if (f.log2_chroma_w == 0 && f.log2_chroma_h == 0) return 3;
  return 0;
}

namespace {

bool Matches(const RefusalMemory::Entry& e, const StreamFacts& f) {
  return e.codec == f.codec && e.chroma == ChromaOf(f) && e.depth == f.depth && e.width == f.width &&
         e.height == f.height;
}

constexpr std::uint8_t kMjpeg = 1, kH264 = 2, kHevc = 3;

}  // namespace

void RefusalMemory::Add(const StreamFacts& f, double now) {
  for (Entry& e : entries_) {
    if (!Matches(e, f)) continue;
    if (now < e.until) return;  // still refused: left alone
    // A first repeat waits 120 * 4 = 480 seconds, then 1920, then 7680; from the fourth on it
    // would be 30720 and is cut to 28800. An expired entry stays listed, so its count carries
    // over.
    const int steps = std::min(e.count, 4);
    double seconds = 120.0;
    for (int i = 0; i < steps; ++i) seconds *= 4.0;
    e.count += 1;
    e.until = now + std::min(seconds, 28800.0);
    return;
  }
  // The front entry is the one first added; a repeated refusal does not move an entry back. Its
  // count is lost with it.
  if (entries_.size() >= 32) entries_.erase(entries_.begin());
  entries_.push_back({f.codec, ChromaOf(f), f.depth, f.width, f.height, 1, now + 120.0});
}

int RefusalMemory::Verdict(const StreamFacts& f, double now) const {
  for (const Entry& e : entries_)
    if (Matches(e, f)) return now < e.until ? 10 : 0;
  return 0;
}

int Admit(Api api, const StreamFacts& f, const std::function<Caps(const StreamKind&)>& caps,
          const RefusalMemory& refusals, double now) {
  if (api == Api::None || f.codec == 0) return 1;
  if (!f.has_descriptor || !f.plain_yuv) return 2;
  // Tested ahead of the stream's own limits because BeforeRead and ReopenFor treat 8 as passing:
  // it can change with the output size.
  if (f.out_width != f.width || f.out_height != f.height) return 8;
  const std::uint32_t cw = f.log2_chroma_w, ch = f.log2_chroma_h;
  if (cw == 1 && ch > 1) return 4;
  if ((cw == 1 && (f.width & 1)) || (ch == 1 && (f.height & 1))) return 7;
  if (cw == 0 && ch != 0) return 4;
  if (cw > 1) return 4;
  if (f.width <= 0 || f.height <= 0) return 2;
  // Only 4:2:0, 4:2:2 and 4:4:4 get this far, so chroma is not 0 below.
  const int chroma = ChromaOf(f);
  const bool c420 = chroma == 1;
  switch (f.codec) {
    case kHevc:
      if (api == Api::Nvdec) {
        if (f.depth < 8 || f.depth > 12) return 5;
      } else if (!(c420 && (f.depth == 8 || f.depth == 10))) {
        // Chroma is blamed before depth: 12-bit 4:2:2 gives 4, and 5 means that the chroma was
        // fine.
        return c420 ? 5 : 4;
      }
      break;
    case kMjpeg:
      if (api == Api::D3d11va) return 1;
      if (!(c420 && f.depth == 8)) {
        if (c420) return 5;
        return api == Api::Nvdec ? 3 : 4;
      }
      if (f.width > 16384 || f.height > 16384) return 6;
      break;
    case kH264:
      if (api == Api::Nvdec) {
        if (chroma == 3) return 4;
        if (f.depth != 8 && f.depth != 10) return 5;
      } else if (!(c420 && f.depth == 8)) {
        return c420 ? 5 : 4;
      }
      break;
    default: return 1;
  }
  // MJPEG has its own limit of 16384 above. A side of exactly 8192 still passes.
  if (f.codec != kMjpeg && (f.width > 8192 || f.height > 8192)) return 6;
  if (caps) {
    const Caps c = caps(StreamKind{f.codec, chroma, f.depth});
    // An unknown answer does not refuse the film; the refusal memory then has the last word.
    if (c.known) {
      // Partial blocks count as whole ones: 1920x1080 is 120 * 68 = 8160.
      const std::int64_t mbs = std::int64_t((f.width + 15) / 16) * std::int64_t((f.height + 15) / 16);
      if (!c.supported || (c.max_width > 0 && c.max_width < f.width) || (c.max_height > 0 && c.max_height < f.height) ||
          (c.min_width > f.width) || (c.min_height > f.height) || (c.max_macroblocks > 0 && c.max_macroblocks < mbs))
        return 9;
    }
  }
  return refusals.Verdict(f, now);
}

const char* VerdictText(int verdict) {
  switch (verdict) {
    case 1: return "a codec this graphics card's decoder does not take";
    case 2: return "a pixel format the GPU path does not take";
    case 3: return "a 4:2:2 or 4:4:4 MJPEG: the card's JPEG decoder would halve its color detail";
    case 4: return "a chroma subsampling this graphics card's decoder does not take";
    case 5: return "a bit depth this graphics card's decoder does not take";
    case 6: return "larger than this graphics card's decoder takes";
    case 7: return "a subsampled picture of odd size";
    case 8: return "a reduced picture (proxy tier): the processor decodes and reduces it";
    case 9: return "this graphics card's decoder does not take this film (its own answer)";
    case 10: return "the graphics card refused a film of this kind and size before";
    default: return "";
  }
}

std::vector<Candidate> ApiCandidates(const char* env) {
  // D3d11va is not among the defaults, so it is tried only when the value names it.
  const std::vector<Candidate> fallback = {{Api::Nvdec, -1}, {Api::Vaapi, -1}};
  if (env == nullptr) return fallback;
  const std::string v = env;
  if (v == "nvdec") return {{Api::Nvdec, -1}};
  if (v == "vaapi") return {{Api::Vaapi, -1}};
  if (v == "d3d11va") return {{Api::D3d11va, -1}};
  const std::string prefix = "d3d11va:";
  // At most two digits reach atoi. "d3d11va:7" gives adapter 7, while "d3d11va:16" or a bare colon
  // falls back to the defaults.
  if (v.rfind(prefix, 0) == 0 && v.size() > prefix.size() && v.size() <= prefix.size() + 2) {
    const std::string digits = v.substr(prefix.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const int n = std::atoi(digits.c_str());
      if (n <= 15) return {{Api::D3d11va, n}};
    }
  }
  return fallback;
}

std::uint64_t ReservationBytes(const StreamFacts& f) {
  if (f.width <= 0 || f.height <= 0) return 0;
  // For 1920x1080 4:2:0 at 8 bits this is (2073600 + 2 * 518400) * 16 = 49766400 bytes; above 8
  // bits a sample takes two bytes and the sum doubles.
  const std::uint64_t luma = std::uint64_t(f.width) * std::uint64_t(f.height);
  const std::uint64_t chroma = luma >> (f.log2_chroma_w + f.log2_chroma_h);
  return (luma + chroma * 2) * (f.depth <= 8 ? 1 : 2) * 16;
}

}  // namespace gpu_decode
