/*
 * Expands two lists of variable-length codewords into 1024-entry tables, so one lookup on seven
 * stream bits finds a codeword.
 */
#include "kevo/gpu/kevo_ht_vlc.h"

namespace kevo::gpu {

namespace {

bool Expand(const VlcSourceEntry* src, size_t n, std::array<uint16_t, 1024>& out) {
    std::array<uint8_t, 1024> written{};
    for (size_t i = 0; i < n; ++i) {
        const VlcSourceEntry& e = src[i];
        if (e.c_q > 7 || e.cwd_len < 1 || e.cwd_len > 7) return false;
        const uint32_t mask = (1u << e.cwd_len) - 1;
        // A codeword fills each index whose low bits match it, whatever follows: one of length 3
        // fills 128 / 8 = 16 entries.
        for (uint32_t d = 0; d < 128; ++d) {
            if ((d & mask) != e.cwd) continue;
            const uint32_t idx = (uint32_t(e.c_q) << 7) | d;
            out[idx] = uint16_t(e.cwd_len | (e.u_off << 3) | (e.rho << 4) | (e.e_1 << 8) | (e.e_k << 12));
            ++written[idx];
        }
    }
    for (uint8_t w : written)
        if (w != 1) return false;
    return true;
}

}  // namespace

const HtVlc& KevoHtVlcTables() {
    // As a function-local static, it is built by the first call while concurrent callers wait.
    static const HtVlc tables = [] {
        HtVlc t;
        const bool a = Expand(htj2k_vlc::kHtVlcTable0, 444, t.table0);
        const bool b = Expand(htj2k_vlc::kHtVlcTable1, 358, t.table1);
        t.complete = a && b;
        return t;
    }();
    return tables;
}

}  // namespace kevo::gpu
