// Private decodes: a thread that decodes data it must not leave behind (review copies held only
// in memory) decodes on itself, and its codec scratch is wiped when the scope ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kevo {

class KevoPrivateDecodeScope {
public:
    KevoPrivateDecodeScope();
    ~KevoPrivateDecodeScope();
    KevoPrivateDecodeScope(const KevoPrivateDecodeScope&) = delete;
    KevoPrivateDecodeScope& operator=(const KevoPrivateDecodeScope&) = delete;
};

namespace detail {
bool privateDecode();
// Overwrites a buffer with zeros in a way the compiler keeps.
void wipe(void* p, size_t n);
template <typename T>
void wipe(std::vector<T>& v) {
    if (!v.empty()) wipe(v.data(), v.size() * sizeof(T));
}
// Each codec registers the wiping of its own per-thread scratch.
using ScratchWiper = void (*)();
void registerScratchWiper(ScratchWiper w);
void wipeThreadScratch();
}  // namespace detail

}  // namespace kevo
