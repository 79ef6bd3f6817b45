// The HT cleanup pass's context-VLC decode tables: indexed by (c_q << 7) | the next 7 stream bits,
// each entry codeword length | u_off << 3 | rho << 4 | e_1 << 8 | e_k << 12.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kevo::gpu {

struct VlcSourceEntry {
    uint8_t c_q, rho, u_off, e_k, e_1, cwd, cwd_len;
};

namespace htj2k_vlc {
extern const VlcSourceEntry kHtVlcTable0[444];
extern const VlcSourceEntry kHtVlcTable1[358];
}  // namespace htj2k_vlc

struct HtVlc {
    std::array<uint16_t, 1024> table0{};
    std::array<uint16_t, 1024> table1{};
    bool complete = false;
};

// Built once per process; `complete` is false when an index was left unwritten or written twice.
const HtVlc& KevoHtVlcTables();

}  // namespace kevo::gpu
