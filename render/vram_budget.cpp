/*
 * Works out how many bytes the frame ring may use and publishes the figure for the ring to read.
 * RefreshVRamRingBudget starts from the driver's free memory or a fixed figure, then only lowers
 * it: by the manual limit, the shared-RAM caps and the shares of other routes. Subtractions stop
 * at 0, so the budget can reach 0 but not wrap round.
 */
#include "render/vram_budget.h"

#include "app/core/log.h"
#include "media/gpu_decode_route.h"
#include "render/gl_ext.h"
#include "render/vram_ring.h"

#include <algorithm>
#include <unistd.h>

uint64_t g_vram_ring_auto_bytes = 0;
int32_t g_vram_ring_manual_gb = 0;
std::string g_vram_ring_budget_source;
uint64_t g_vram_process_budget_bytes = 0;
uint64_t g_vram_process_usage_bytes = 0;
VRamBudgetInputs g_vram_budget_inputs;

namespace {

bool g_logged_once = false;
uint64_t g_last_logged = 0;

uint64_t Fig(const std::function<uint64_t()>& f) { return f ? f() : 0; }

uint64_t Minus(uint64_t a, uint64_t b) { return b > a ? 0 : a - b; }

uint64_t SystemRam() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 16ull << 30;
  return uint64_t(pages) * uint64_t(size);
}

}  // namespace

void ResetVRamBudgetLogForTests() {
  g_logged_once = false;
  g_last_logged = 0;
}

void RefreshVRamRingBudget() {
  const uint64_t kevo = Fig(g_vram_budget_inputs.kevo_route_bytes);
  bool measured = false;
  uint64_t P = 0, U = 0, A = 0;
  std::string source = "fixed fallback";
  if (glGetIntegerv_ext) {
    auto clear_errors = [] {
      if (glGetError_ptr)
        for (int i = 0; i < 16 && glGetError_ptr() != GL_NO_ERROR; ++i) {
        }
    };
    auto ok = [] { return !glGetError_ptr || glGetError_ptr() == GL_NO_ERROR; };
    // GL errors stay queued until read, so an old one would make a good query look failed. The
    // loop is bounded because glGetError may keep reporting an error without a usable context.
    clear_errors();
    GLint nv = 0;
    glGetIntegerv_ext(0x9049, &nv);
    if (ok() && nv > 0) {
      measured = true;
      source = "NVIDIA available memory";
      // The driver's figure is in kilobytes.
      P = uint64_t(nv) * 1024;
    } else {
      clear_errors();
      GLint ati[4] = {0, 0, 0, 0};
      glGetIntegerv_ext(0x87FC, ati);
      if (ok() && ati[0] > 0) {
        measured = true;
        source = "AMD free texture memory";
        P = uint64_t(ati[0]) * 1024;
      }
    }
    clear_errors();
  }
  if (measured) {
    U = g_vram_ring_bytes_used;
    // The ring's own textures are missing from the free figure, so they are added back; otherwise
    // the budget would shrink as the ring fills. With 4000 MB free and 1000 MB in the ring, P is
    // 5000 MB and A is 4250 MB. A never goes under 256 MB here.
    P += U;
    A = std::max<uint64_t>(uint64_t(0.85 * double(P)), 268435456ull);
  } else {
    P = U = 0;
    A = Minus(1610612736ull, kevo);
  }
  g_vram_ring_auto_bytes = A;
  uint64_t budget = A;
  if (g_vram_ring_manual_gb > 0) {
    uint64_t manual = uint64_t(g_vram_ring_manual_gb) << 30;
    // The manual figure can only lower the automatic one.
    if (manual < A) budget = manual;
  }
  if (g_gpu_shares_ram.load()) {
    uint64_t total = Fig(g_vram_budget_inputs.total_ram_bytes);
    if (total == 0) total = SystemRam();
    // With shared memory the ring gets at most a tenth of RAM and an eighth of the ceiling, each
    // less the kevo route's bytes: an 8 GB ceiling allows 1 GB before that.
    if (total > 0) budget = std::min(budget, Minus(total / 10, kevo));
    uint64_t ceiling = Fig(g_vram_budget_inputs.ram_ceiling_bytes);
    if (ceiling > 0) budget = std::min(budget, Minus(ceiling / 8, kevo));
  }
  if (measured) {
    if (g_gpu_shares_ram.load()) budget = Minus(budget, Fig(g_vram_budget_inputs.prores_route_bytes));
  } else {
    budget = Minus(budget, Fig(g_vram_budget_inputs.yuv_route_bytes));
    budget = Minus(budget, Fig(g_vram_budget_inputs.prores_route_bytes));
  }
  const auto& decode_share = g_vram_budget_inputs.decode_route_share;
  budget = Minus(budget, decode_share ? decode_share(measured) : GpuDecodeRingBudgetShare(measured));
  g_vram_process_budget_bytes = P;
  g_vram_process_usage_bytes = U;
  g_vram_ring_budget_source = source;
  const uint64_t previous = g_vram_ring_budget_bytes.load();
  g_vram_ring_budget_bytes.store(budget);
  bool log = !g_logged_once ||
             (g_last_logged != 0 && (budget < g_last_logged * 3 / 4 || budget > g_last_logged * 5 / 4));
  (void)previous;
  if (log) {
    LogMsg("[VRAM] ring budget " + std::to_string(budget >> 20) + " MB (" + source + ": budget " +
           std::to_string(P >> 20) + " MB, usage " + std::to_string(U >> 20) + " MB)");
    g_logged_once = true;
  }
  // Updated on each refresh, so the test above compares two refreshes in a row: after 1000 MB, a
  // line is logged below 750 MB or above 1250 MB.
  g_last_logged = budget;
}
