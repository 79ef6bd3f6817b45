// The byte budget of the VRAM frame ring: measured from the driver's memory
// queries (NVIDIA, AMD) or a fixed fallback, then the user's limit, the caps
// of a GPU that shares system RAM and the other GPU routes' memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

extern uint64_t g_vram_ring_auto_bytes;
extern int32_t g_vram_ring_manual_gb;
extern std::string g_vram_ring_budget_source;
extern uint64_t g_vram_process_budget_bytes;
extern uint64_t g_vram_process_usage_bytes;

// What other subsystems hold or know; each figure defaults to 0.
struct VRamBudgetInputs {
  std::function<uint64_t()> kevo_route_bytes;
  std::function<uint64_t()> yuv_route_bytes;
  std::function<uint64_t()> prores_route_bytes;
  // The hardware decoders' share, given whether the budget was measured;
  // unset, the decode route's own figure.
  std::function<uint64_t(bool measured)> decode_route_share;
  std::function<uint64_t()> total_ram_bytes;    // the frame-memory figure; 0 to ask the system
  std::function<uint64_t()> ram_ceiling_bytes;  // 0 when no ceiling is set
};
extern VRamBudgetInputs g_vram_budget_inputs;

void RefreshVRamRingBudget();

// For tests: forget the last logged budget.
void ResetVRamBudgetLogForTests();
