/*
 * Limits how many jobs run at once with a counter guarded by slots.mutex. Each true return of
 * AcquirePreGenSlot needs one ReleasePreGenSlot, which wakes a waiter.
 */
#include "playlist/pregen_slots.h"

#include <chrono>

#include "app/core/log.h"

SequenceLogic::PreGenSlots g_pregen_slots;

namespace SequenceLogic {

bool AcquirePreGenSlot(PreGenSlots& slots, const std::string& key, const std::function<bool()>& wanted,
                       const std::function<void()>& on_slot) {
  if (!wanted()) return false;
  int32_t running = 0, limit = 0;
  {
    std::lock_guard<std::mutex> lk(slots.mutex);
    running = slots.running;
    limit = slots.limit;
  }
  if (running >= limit)
    LogMsg("[Thumbs] pre-generation queued (" + std::to_string(running) + "/" + std::to_string(limit) +
           " running): " + key);
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(slots.mutex);
      if (slots.running < slots.limit) {
        ++slots.running;
        running = slots.running;
        limit = slots.limit;
        break;
      }
    }
    // Asked with the mutex released, so a slow callback does not hold up other jobs taking or
    // releasing slots.
    if (!wanted()) {
      LogMsg("[Thumbs] pre-generation cancelled before starting: " + key);
      return false;
    }
    std::unique_lock<std::mutex> lk(slots.mutex);
    // Nothing signals cv when a job stops being wanted, hence the timeout. Waking grants nothing:
    // the loop checks again, since another thread may have taken the slot.
    slots.cv.wait_for(lk, std::chrono::milliseconds(50), [&] { return slots.running < slots.limit; });
  }
  if (on_slot) on_slot();
  LogMsg("[Thumbs] pre-generation running (" + std::to_string(running) + "/" + std::to_string(limit) + "): " + key);
  return true;
}

void ReleasePreGenSlot(PreGenSlots& slots) {
  {
    std::lock_guard<std::mutex> lk(slots.mutex);
    if (slots.running > 0) --slots.running;
  }
  slots.cv.notify_one();
}

}  // namespace SequenceLogic
