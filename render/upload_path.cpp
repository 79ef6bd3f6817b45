/*
 * Chooses between the two upload roads by timing them. Configure sets the starting road; then the
 * caller asks Next for a road, uploads, and hands the time to Record. After four timings of each
 * road the lower median decides, until the shape changes. Only the latest shape is remembered, so
 * going back to an earlier one starts the timing again.
 */
#include "render/upload_path.h"

#include <algorithm>

const char* UploadRoadText(UploadRoad r) {
  return r == UploadRoad::ClientMemory ? "client memory" : "pixel buffer";
}

namespace {

double Median(const double* v, int n) {
  n = std::min(n, UploadRoadChooser::kSamples);
  if (n <= 0) return 0.0;
  double s[UploadRoadChooser::kSamples];
  // Sorts a copy, so the record stays as it was. Times of 3, 1, 9 and 5 give 4, the mean of the
  // middle two.
  std::copy(v, v + n, s);
  std::sort(s, s + n);
  return n % 2 ? s[n / 2] : 0.5 * (s[n / 2 - 1] + s[n / 2]);
}

int Index(UploadRoad r) { return r == UploadRoad::ClientMemory ? 1 : 0; }

}  // namespace

void UploadRoadChooser::Configure(bool gpu_shares_system_ram, bool intel_gpu) {
  client_only = intel_gpu;
  first = (intel_gpu || gpu_shares_system_ram) ? UploadRoad::ClientMemory : UploadRoad::PixelBuffer;
  have_shape = false;
  decided = false;
  count[0] = count[1] = 0;
}

UploadRoad UploadRoadChooser::Next(std::uint64_t frame_shape) {
  if (client_only) return UploadRoad::ClientMemory;
  if (!have_shape || frame_shape != shape) {
    shape = frame_shape;
    have_shape = true;
    decided = false;
    count[0] = count[1] = 0;
  }
  if (decided) return chosen;
  // Alternate, the reported road first, so both are timed under the same load.
  const UploadRoad other = first == UploadRoad::PixelBuffer ? UploadRoad::ClientMemory : UploadRoad::PixelBuffer;
  // An upload that is not recorded leaves the counts alone, so the same road comes up again.
  return count[Index(first)] <= count[Index(other)] ? first : other;
}

void UploadRoadChooser::Record(UploadRoad road, double milliseconds) {
  if (client_only || decided || !have_shape) return;
  const int i = Index(road);
  if (count[i] >= kSamples) return;
  ms[i][count[i]++] = milliseconds;
  if (count[0] < kSamples || count[1] < kSamples) return;
  const double buffer = Median(ms[0], kSamples);
  const double client = Median(ms[1], kSamples);
  // The reported road keeps ties.
  if (first == UploadRoad::PixelBuffer)
    chosen = client < buffer ? UploadRoad::ClientMemory : UploadRoad::PixelBuffer;
  else
    chosen = buffer < client ? UploadRoad::PixelBuffer : UploadRoad::ClientMemory;
  decided = true;
  ++decisions;
}

double UploadRoadChooser::MedianMs(UploadRoad road) const {
  const int i = Index(road);
  return Median(ms[i], count[i]);
}

std::uint64_t UploadShapeOf(int width, int height, std::uint32_t gl_type, bool has_alpha) {
  // Width takes bits 40 to 63, height 16 to 39, type 1 to 15 and alpha bit 0; the masks keep a
  // field from spilling into its neighbour.
  return (std::uint64_t(std::uint32_t(width) & 0xffffff) << 40) | (std::uint64_t(std::uint32_t(height) & 0xffffff) << 16) |
         (std::uint64_t(gl_type & 0x7fff) << 1) | (has_alpha ? 1u : 0u);
}
