/*
 * Defines the thumbnail sender's counters and queue, and reports them without taking a lock,
 * giving the queue only by its length.
 */
#include "app/status/status_playlist_thumbs.h"

int g_thumbs_sent = 0;
int g_thumbs_skipped = 0;
int g_thumbs_unready = 0;
std::deque<std::int32_t> g_thumbs_queue;

nlohmann::json PlaylistThumbsStatusJson() {
  return nlohmann::json{{"sent", g_thumbs_sent},
                        {"skipped", g_thumbs_skipped},
                        {"unready", g_thumbs_unready},
                        {"queued", static_cast<std::uint64_t>(g_thumbs_queue.size())}};
}
