// At most four sequence strip jobs run at once; the others wait their turn
// and give up while waiting when their clip is no longer wanted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace SequenceLogic {

struct PreGenSlots {
  std::mutex mutex;
  std::condition_variable cv;
  int32_t limit = 4;
  int32_t running = 0;
};

// Waits for a free slot (rechecking `wanted` every 50 ms). True with the slot
// held; false, holding nothing, once the job is no longer wanted. `on_slot`
// runs once the slot is held, before the "running" line is logged.
bool AcquirePreGenSlot(PreGenSlots& slots, const std::string& key, const std::function<bool()>& wanted,
                       const std::function<void()>& on_slot = nullptr);
void ReleasePreGenSlot(PreGenSlots& slots);

}  // namespace SequenceLogic

extern SequenceLogic::PreGenSlots g_pregen_slots;
