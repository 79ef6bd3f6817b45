/*
 * Counts nested private scopes per thread and, when the outermost one closes, runs the registered
 * wipers on that same thread, so that they reach its thread-local buffers.
 */
#include "kevo/kevo_scratch.h"

#include <string.h>

#include <mutex>

namespace kevo {

namespace {
thread_local int t_private = 0;
std::mutex g_wipersMut;
// Built on first use, so codecs can register during static initialisation in whatever order their
// files are initialised.
std::vector<detail::ScratchWiper>& wipers() {
    static std::vector<detail::ScratchWiper> w;
    return w;
}
}  // namespace

KevoPrivateDecodeScope::KevoPrivateDecodeScope() { ++t_private; }
KevoPrivateDecodeScope::~KevoPrivateDecodeScope() {
    if (--t_private == 0) detail::wipeThreadScratch();
}

namespace detail {
bool privateDecode() { return t_private > 0; }
void wipe(void* p, size_t n) {
    if (p && n) explicit_bzero(p, n);
}
void registerScratchWiper(ScratchWiper w) {
    std::lock_guard<std::mutex> lk(g_wipersMut);
    for (auto x : wipers())
        if (x == w) return;
    wipers().push_back(w);
}
void wipeThreadScratch() {
    // Copied so that the wipers run without the mutex held.
    std::vector<ScratchWiper> copy;
    {
        std::lock_guard<std::mutex> lk(g_wipersMut);
        copy = wipers();
    }
    for (auto w : copy) w();
}
}  // namespace detail

}  // namespace kevo
