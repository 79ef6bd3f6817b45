#include "app/startup_wiring.h"

#include <mutex>

#include "media/file_sniff.h"
#include "media/memory_ceiling.h"
#include "media/memory_facts.h"
#include "media/movie_track_reader.h"
#include "media/ram_cache.h"
#include "media/video_read_retry.h"
#include "ui/shell/notifications.h"

namespace Startup {

void ConnectMediaServices(RAMCache* cache) {
  SetMediaNoticeSink(&ShowMediaNotice);

  VideoReadHooks read;
  read.post_warning_notice = [](const std::string& text) {
    AddLocalNotification(text, NotificationRoleColour("notify_warning"));
    ShowMediaNotice(text);
  };
  SetVideoReadHooks(read);

  MovieThreadHooks movie = GetMovieThreadHooks();
  movie.refresh_system_cap = [] { RefreshSystemCap(false); };
  movie.memory_line = [cache] {
    SystemMemory::LineInput in;
    in.cache_bytes = cache->used_bytes();
    in.cache_ceiling_bytes = cache->get_max_bytes();
    const std::uint64_t cap = cache->system_cap();
    in.system_cap_bytes = cap < in.cache_ceiling_bytes ? cap : ~0ull;
    std::uint64_t anon = 0, resident = 0;
    if (ProcessMemoryNow(anon, resident)) in.process_bytes = anon;
    {
      std::lock_guard<std::mutex> lock(g_system_memory_mut);
      in.system = g_system_memory;
      in.margin_bytes = g_system_margin_bytes;
    }
    in.refused_allocations = g_out_of_memory_refusals.load();
    return SystemMemory::MemoryLine(in);
  };
  SetMovieThreadHooks(movie);
}

}  // namespace Startup
