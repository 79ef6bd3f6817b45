#include "kevo/kevo_bc6h.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "kevo/kevo_half.h"
#include "kevo/kevo_pool.h"
#include "kevo/kevo_scratch.h"

namespace kevo {

namespace bc6h {

namespace {

enum Field : uint8_t { M, D, RW, RX, RY, RZ, GW, GX, GY, GZ, BW, BX, BY, BZ, FieldCount };

// A run of one field's bits, stored at ascending block positions starting with bit `lo`
// and stepping towards bit `hi` (hi < lo marks the reversed runs of two single-region modes).
struct Seg {
    uint8_t field;
    int8_t hi, lo;
};

struct ModeInfo {
    uint8_t value;      // mode bits as read LSB first
    uint8_t modeBits;   // 2 or 5
    bool twoRegion;
    bool transformed;
    uint8_t epb;        // endpoint precision
    uint8_t delta[3];   // bits of x, y, z per channel
    std::vector<Seg> layout;
};

const ModeInfo kModes[14] = {
    {0, 2, true, true, 10, {5, 5, 5},
     {{GY, 4, 4}, {BY, 4, 4}, {BZ, 4, 4}, {RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 4, 0}, {GZ, 4, 4}, {GY, 3, 0},
      {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 4, 0}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0},
      {BZ, 3, 3}, {D, 4, 0}}},
    {1, 2, true, true, 7, {6, 6, 6},
     {{GY, 5, 5}, {GZ, 4, 4}, {GZ, 5, 5}, {RW, 6, 0}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 6, 0}, {BY, 5, 5},
      {BZ, 2, 2}, {GY, 4, 4}, {BW, 6, 0}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 5, 0}, {GY, 3, 0}, {GX, 5, 0},
      {GZ, 3, 0}, {BX, 5, 0}, {BY, 3, 0}, {RY, 5, 0}, {RZ, 5, 0}, {D, 4, 0}}},
    {2, 5, true, true, 11, {5, 4, 4},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 4, 0}, {RW, 10, 10}, {GY, 3, 0}, {GX, 3, 0}, {GW, 10, 10}, {BZ, 0, 0},
      {GZ, 3, 0}, {BX, 3, 0}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0}, {BZ, 3, 3},
      {D, 4, 0}}},
    {6, 5, true, true, 11, {4, 5, 4},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 3, 0}, {RW, 10, 10}, {GZ, 4, 4}, {GY, 3, 0}, {GX, 4, 0}, {GW, 10, 10},
      {GZ, 3, 0}, {BX, 3, 0}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 3, 0}, {BZ, 0, 0}, {BZ, 2, 2}, {RZ, 3, 0},
      {GY, 4, 4}, {BZ, 3, 3}, {D, 4, 0}}},
    {10, 5, true, true, 11, {4, 4, 5},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 3, 0}, {RW, 10, 10}, {BY, 4, 4}, {GY, 3, 0}, {GX, 3, 0}, {GW, 10, 10},
      {BZ, 0, 0}, {GZ, 3, 0}, {BX, 4, 0}, {BW, 10, 10}, {BY, 3, 0}, {RY, 3, 0}, {BZ, 1, 1}, {BZ, 2, 2}, {RZ, 3, 0},
      {BZ, 4, 4}, {BZ, 3, 3}, {D, 4, 0}}},
    {14, 5, true, true, 9, {5, 5, 5},
     {{RW, 8, 0}, {BY, 4, 4}, {GW, 8, 0}, {GY, 4, 4}, {BW, 8, 0}, {BZ, 4, 4}, {RX, 4, 0}, {GZ, 4, 4}, {GY, 3, 0},
      {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 4, 0}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0},
      {BZ, 3, 3}, {D, 4, 0}}},
    {18, 5, true, true, 8, {6, 5, 5},
     {{RW, 7, 0}, {GZ, 4, 4}, {BY, 4, 4}, {GW, 7, 0}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 7, 0}, {BZ, 3, 3}, {BZ, 4, 4},
      {RX, 5, 0}, {GY, 3, 0}, {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 4, 0}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 5, 0},
      {RZ, 5, 0}, {D, 4, 0}}},
    {22, 5, true, true, 8, {5, 6, 5},
     {{RW, 7, 0}, {BZ, 0, 0}, {BY, 4, 4}, {GW, 7, 0}, {GY, 5, 5}, {GY, 4, 4}, {BW, 7, 0}, {GZ, 5, 5}, {BZ, 4, 4},
      {RX, 4, 0}, {GZ, 4, 4}, {GY, 3, 0}, {GX, 5, 0}, {GZ, 3, 0}, {BX, 4, 0}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 4, 0},
      {BZ, 2, 2}, {RZ, 4, 0}, {BZ, 3, 3}, {D, 4, 0}}},
    {26, 5, true, true, 8, {5, 5, 6},
     {{RW, 7, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 7, 0}, {BY, 5, 5}, {GY, 4, 4}, {BW, 7, 0}, {BZ, 5, 5}, {BZ, 4, 4},
      {RX, 4, 0}, {GZ, 4, 4}, {GY, 3, 0}, {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 5, 0}, {BY, 3, 0}, {RY, 4, 0},
      {BZ, 2, 2}, {RZ, 4, 0}, {BZ, 3, 3}, {D, 4, 0}}},
    {30, 5, true, false, 6, {6, 6, 6},
     {{RW, 5, 0}, {GZ, 4, 4}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 5, 0}, {GY, 5, 5}, {BY, 5, 5}, {BZ, 2, 2},
      {GY, 4, 4}, {BW, 5, 0}, {GZ, 5, 5}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 5, 0}, {GY, 3, 0}, {GX, 5, 0},
      {GZ, 3, 0}, {BX, 5, 0}, {BY, 3, 0}, {RY, 5, 0}, {RZ, 5, 0}, {D, 4, 0}}},
    {3, 5, false, false, 10, {10, 10, 10},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 9, 0}, {GX, 9, 0}, {BX, 9, 0}}},
    {7, 5, false, true, 11, {9, 9, 9},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 8, 0}, {RW, 10, 10}, {GX, 8, 0}, {GW, 10, 10}, {BX, 8, 0},
      {BW, 10, 10}}},
    {11, 5, false, true, 12, {8, 8, 8},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 7, 0}, {RW, 10, 11}, {GX, 7, 0}, {GW, 10, 11}, {BX, 7, 0},
      {BW, 10, 11}}},
    {15, 5, false, true, 16, {4, 4, 4},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 3, 0}, {RW, 10, 15}, {GX, 3, 0}, {GW, 10, 15}, {BX, 3, 0},
      {BW, 10, 15}}},
};

// Two-region partition shapes (bit i = region of pixel i) and the anchor of region 1.
const uint8_t kPartition[32][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
    {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1},
    {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0},
};
const uint8_t kAnchor2[32] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                              15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2};
// The pixels of region 1 of each shape, for sums over that region alone.
struct RegionPixels {
    uint8_t count;
    uint8_t pixels[16];
};
const std::array<RegionPixels, 32> kRegionOne = [] {
    std::array<RegionPixels, 32> r{};
    for (int p = 0; p < 32; ++p)
        for (int i = 0; i < 16; ++i)
            if (kPartition[p][i]) r[p].pixels[r[p].count++] = uint8_t(i);
    return r;
}();
const int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

struct Bits {
    uint8_t* b;
    int pos = 0;
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i, ++pos)
            if ((v >> i) & 1) b[pos >> 3] |= uint8_t(1u << (pos & 7));
    }
};
struct BitsIn {
    const uint8_t* b;
    int pos = 0;
    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos) v |= uint32_t((b[pos >> 3] >> (pos & 7)) & 1) << i;
        return v;
    }
};

int modeIndexOf(const uint8_t block[16]) {
    const int m2 = block[0] & 3;
    if (m2 < 2) return m2;
    const int m5 = block[0] & 31;
    for (int i = 2; i < 14; ++i)
        if (kModes[i].value == m5) return i;
    return -1;
}

int unquantize(int x, int epb) {
    if (epb >= 15) return x;
    if (x == 0) return 0;
    if (x == (1 << epb) - 1) return 0xFFFF;
    return ((x << 16) + 0x8000) >> epb;
}

int signExtend(int v, int bits) {
    const int m = 1 << (bits - 1);
    return (v ^ m) - m;
}

inline int interp(int a, int b, int w) { return ((64 - w) * a + w * b + 32) >> 6; }
inline int finish(int x) { return (x * 31) >> 6; }

// Quantised endpoints in stored form: [endpoint 0..3][channel].
struct Endpoints {
    int q[4][3];
};

// Stored fields -> unquantised endpoints, as the decoder computes them.
void unpackEndpoints(const ModeInfo& m, const int f[FieldCount], int out[4][3]) {
    const int n = m.twoRegion ? 4 : 2;
    static const Field fw[3] = {RW, GW, BW}, fx[3] = {RX, GX, BX}, fy[3] = {RY, GY, BY}, fz[3] = {RZ, GZ, BZ};
    const int mask = (1 << m.epb) - 1;
    for (int c = 0; c < 3; ++c) {
        int e[4] = {f[fw[c]], f[fx[c]], f[fy[c]], f[fz[c]]};
        if (m.transformed)
            for (int k = 1; k < n; ++k) e[k] = (e[0] + signExtend(e[k], m.delta[c])) & mask;
        for (int k = 0; k < n; ++k) out[k][c] = unquantize(e[k], m.epb);
    }
}

}  // namespace

int blockMode(const uint8_t block[16]) {
    const int i = modeIndexOf(block);
    return i < 0 ? 0 : i + 1;
}

void decodeUF16Halves(uint16_t out[16][3], const uint8_t block[16]) {
    const int mi = modeIndexOf(block);
    if (mi < 0) {
        std::memset(out, 0, sizeof(uint16_t) * 48);
        return;
    }
    const ModeInfo& m = kModes[mi];
    BitsIn in{block, m.modeBits};
    int f[FieldCount] = {};
    for (const Seg& s : m.layout) {
        const int step = s.hi >= s.lo ? 1 : -1;
        for (int bit = s.lo;; bit += step) {
            f[s.field] |= int(in.get(1)) << bit;
            if (bit == s.hi) break;
        }
    }
    int ep[4][3];
    unpackEndpoints(m, f, ep);
    const int d = f[D] & 31;
    const int ib = m.twoRegion ? 3 : 4;
    in.pos = m.twoRegion ? 82 : 65;
    for (int i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || (m.twoRegion && i == kAnchor2[d]);
        const int idx = int(in.get(anchor ? ib - 1 : ib));
        const int region = m.twoRegion ? kPartition[d][i] : 0;
        const int w = m.twoRegion ? kWeights3[idx] : kWeights4[idx];
        for (int c = 0; c < 3; ++c) out[i][c] = uint16_t(finish(interp(ep[2 * region][c], ep[2 * region + 1][c], w)));
    }
}

void decodeUF16(float colours[16][4], const uint8_t block[16]) {
    uint16_t h[16][3];
    decodeUF16Halves(h, block);
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) colours[i][c] = halfToFloat(h[i][c]);
        colours[i][3] = 1.f;
    }
}

namespace {

// ---- encoder ----

struct Target {
    int half[16][3];    // wanted half bits
    float u[16][3];     // the same in the interpolation domain (0..65535)
};

int quantize(float u, int epb) {
    const int maxv = (1 << epb) - 1;
    if (epb >= 16) return std::clamp(int(u + 0.5f), 0, 65535);
    // Nearest by the reconstruction formula, settled among its neighbours by the exact one.
    const int q = std::clamp(int(std::floor(u * float(1 << epb) / 65536.f)), 0, maxv);
    int best = q;
    float bestErr = std::fabs(float(unquantize(q, epb)) - u);
    for (int c : {q - 1, q + 1}) {
        if (c < 0 || c > maxv) continue;
        const float e = std::fabs(float(unquantize(c, epb)) - u);
        if (e < bestErr) {
            bestErr = e;
            best = c;
        }
    }
    return best;
}

// Root-mean-square error, in half-float codes, above which the quick search hands a block on.
constexpr uint64_t kWideFrom = 700;

// A block choice before its bits are laid out: only the winner of a search is packed.
struct Coded {
    int mi = 10, part = 0;
    int f[FieldCount] = {};
    int idx[16] = {};
};

struct Trial {
    uint64_t err = std::numeric_limits<uint64_t>::max();
    Coded coded;
};

void pack(const Coded& c, uint8_t block[16]) {
    const ModeInfo& m = kModes[c.mi];
    const int ib = m.twoRegion ? 3 : 4;
    std::memset(block, 0, 16);
    Bits out{block, 0};
    out.put(m.value, m.modeBits);
    for (const Seg& s : m.layout) {
        const int step = s.hi >= s.lo ? 1 : -1;
        for (int bit = s.lo;; bit += step) {
            out.put(uint32_t(c.f[s.field] >> bit) & 1u, 1);
            if (bit == s.hi) break;
        }
    }
    out.pos = m.twoRegion ? 82 : 65;
    for (int i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || (m.twoRegion && i == kAnchor2[c.part]);
        out.put(uint32_t(c.idx[i]), anchor ? ib - 1 : ib);
    }
}

// Endpoints (float, interpolation domain) of each region -> a complete block and its error.
uint64_t encodeWith(int mi, int part, const float endpoints[2][2][3], const Target& t, Coded& out,
                    float weightsOut[16], bool maySwap = true) {
    const ModeInfo& m = kModes[mi];
    const int regions = m.twoRegion ? 2 : 1;
    const int maxv = (1 << m.epb) - 1;
    out.mi = mi;
    out.part = part;
    int* f = out.f;
    std::fill(f, f + FieldCount, 0);
    int q[4][3];
    for (int r = 0; r < regions; ++r)
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 3; ++c) q[2 * r + k][c] = quantize(endpoints[r][k][c], m.epb);
    static const Field fw[3] = {RW, GW, BW}, fx[3] = {RX, GX, BX}, fy[3] = {RY, GY, BY}, fz[3] = {RZ, GZ, BZ};
    for (int c = 0; c < 3; ++c) {
        int stored[4] = {q[0][c], q[1][c], q[2][c], q[3][c]};
        if (m.transformed) {
            const int lim = 1 << (m.delta[c] - 1);
            for (int k = 1; k < 2 * regions; ++k) {
                int dv = std::clamp(q[k][c] - q[0][c], -lim, lim - 1);
                dv = std::clamp(dv, -q[0][c], maxv - q[0][c]);
                stored[k] = dv & ((1 << m.delta[c]) - 1);
            }
        }
        f[fw[c]] = stored[0];
        f[fx[c]] = stored[1];
        if (regions == 2) {
            f[fy[c]] = stored[2];
            f[fz[c]] = stored[3];
        }
    }
    f[D] = part;
    int ep[4][3];
    unpackEndpoints(m, f, ep);

    // Orient each region so its anchor's index has a clear top bit, then pick indices.
    const int ib = m.twoRegion ? 3 : 4;
    const int levels = 1 << ib;
    const int* W = m.twoRegion ? kWeights3 : kWeights4;
    int* idx = out.idx;
    uint64_t err = 0;
    int palette[2][16][3];
    for (int r = 0; r < regions; ++r)
        for (int k = 0; k < levels; ++k)
            for (int c = 0; c < 3; ++c) palette[r][k][c] = finish(interp(ep[2 * r][c], ep[2 * r + 1][c], W[k]));
    // The palette lies on a line and its weights step almost evenly, so the projection rounded to
    // a step is within one of the nearest entry; its neighbours settle the rest.
    float dir[2][3], scale[2] = {0, 0};
    for (int r = 0; r < regions; ++r) {
        float len2 = 0;
        for (int c = 0; c < 3; ++c) {
            dir[r][c] = float(palette[r][levels - 1][c] - palette[r][0][c]);
            len2 += dir[r][c] * dir[r][c];
        }
        if (len2 > 0) scale[r] = float(levels - 1) / len2;
    }
    // 32 bits hold the error of one pixel: three squares of at most 0x7BFF.
    auto best = [&](int i, int region, int maxIdx, int& bi) -> uint32_t {
        const int* px = t.half[i];
        const int* p0 = palette[region][0];
        const float dot = float(px[0] - p0[0]) * dir[region][0] + float(px[1] - p0[1]) * dir[region][1] +
                          float(px[2] - p0[2]) * dir[region][2];
        const int k0 = std::clamp(int(dot * scale[region] + 0.5f), 0, maxIdx);
        uint32_t be = std::numeric_limits<uint32_t>::max();
        const int kEnd = std::min(maxIdx, k0 + 1);
        for (int k = std::max(0, k0 - 1); k <= kEnd; ++k) {
            const int* q = palette[region][k];
            const int d0 = q[0] - px[0], d1 = q[1] - px[1], d2 = q[2] - px[2];
            const uint32_t e = uint32_t(d0 * d0) + uint32_t(d1 * d1) + uint32_t(d2 * d2);
            if (e < be) {
                be = e;
                bi = k;
            }
        }
        return be;
    };
    for (int r = 0; r < regions; ++r) {
        const int anchor = r == 0 ? 0 : kAnchor2[part];
        int bi = 0;
        best(anchor, r, levels - 1, bi);
        if (bi >= levels / 2 && maySwap) {
            // Swap the region's endpoints (weights are symmetric) and re-derive its stored fields.
            float sw[2][2][3];
            std::memcpy(sw, endpoints, sizeof sw);
            for (int c = 0; c < 3; ++c) std::swap(sw[r][0][c], sw[r][1][c]);
            return encodeWith(mi, part, sw, t, out, weightsOut, false);
        }
    }
    for (int i = 0; i < 16; ++i) {
        const int region = m.twoRegion ? kPartition[part][i] : 0;
        const bool anchor = i == 0 || (m.twoRegion && i == kAnchor2[part]);
        err += best(i, region, anchor ? levels / 2 - 1 : levels - 1, idx[i]);
        weightsOut[i] = float(W[idx[i]]) / 64.f;
    }
    return err;
}

// Each region is first turned so its anchor lies in the endpoints' first half, which spares
// most blocks the re-encode of a late swap; after that swap an anchor that still wants a high
// index is held to the low half.
uint64_t encodeClean(int mi, int part, const float e[2][2][3], const Target& t, Coded& out, float w[16]) {
    float o[2][2][3];
    std::memcpy(o, e, sizeof o);
    const int regions = kModes[mi].twoRegion ? 2 : 1;
    for (int r = 0; r < regions; ++r) {
        const int anchor = r == 0 ? 0 : kAnchor2[part];
        float dot = 0, len = 0;
        for (int c = 0; c < 3; ++c) {
            const float d = o[r][1][c] - o[r][0][c];
            dot += (t.u[anchor][c] - o[r][0][c]) * d;
            len += d * d;
        }
        if (2 * dot > len)
            for (int c = 0; c < 3; ++c) std::swap(o[r][0][c], o[r][1][c]);
    }
    return encodeWith(mi, part, o, t, out, w);
}

// Line fit of one region: endpoints along the principal axis.
float fitRegion(const Target& t, const uint8_t* part, int region, float e[2][3]) {
    float mean[3] = {0, 0, 0};
    int n = 0;
    for (int i = 0; i < 16; ++i)
        if (!part || part[i] == region) {
            for (int c = 0; c < 3; ++c) mean[c] += t.u[i][c];
            ++n;
        }
    for (float& v : mean) v /= float(n);
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        if (!part || part[i] == region) {
            const float d0 = t.u[i][0] - mean[0], d1 = t.u[i][1] - mean[1], d2 = t.u[i][2] - mean[2];
            cov[0] += d0 * d0;
            cov[1] += d0 * d1;
            cov[2] += d0 * d2;
            cov[3] += d1 * d1;
            cov[4] += d1 * d2;
            cov[5] += d2 * d2;
        }
    float axis[3] = {1, 1, 1};
    for (int it = 0; it < 4; ++it) {
        const float a0 = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float a1 = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float a2 = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float len = std::sqrt(a0 * a0 + a1 * a1 + a2 * a2);
        if (len < 1e-12f) break;
        axis[0] = a0 / len;
        axis[1] = a1 / len;
        axis[2] = a2 / len;
    }
    const float alen = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (float& v : axis) v /= alen;
    float lo = 0, hi = 0, resid = 0;
    for (int i = 0; i < 16; ++i)
        if (!part || part[i] == region) {
            float d[3], p = 0;
            for (int c = 0; c < 3; ++c) {
                d[c] = t.u[i][c] - mean[c];
                p += d[c] * axis[c];
            }
            lo = std::min(lo, p);
            hi = std::max(hi, p);
            for (int c = 0; c < 3; ++c) {
                const float r = d[c] - p * axis[c];
                resid += r * r;
            }
        }
    for (int c = 0; c < 3; ++c) {
        e[0][c] = std::clamp(mean[c] + lo * axis[c], 0.f, 65535.f);
        e[1][c] = std::clamp(mean[c] + hi * axis[c], 0.f, 65535.f);
    }
    return resid;
}

// Least-squares endpoints for given interpolation weights.
void refine(const Target& t, const uint8_t* part, int region, const float w[16], float e[2][3]) {
    double a = 0, b = 0, c = 0, x0[3] = {0, 0, 0}, x1[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        if (!part || part[i] == region) {
            const double wi = w[i], vi = 1.0 - wi;
            a += vi * vi;
            b += vi * wi;
            c += wi * wi;
            for (int k = 0; k < 3; ++k) {
                x0[k] += vi * t.u[i][k];
                x1[k] += wi * t.u[i][k];
            }
        }
    const double det = a * c - b * b;
    if (std::fabs(det) < 1e-9) return;
    for (int k = 0; k < 3; ++k) {
        e[0][k] = float(std::clamp((c * x0[k] - b * x1[k]) / det, 0.0, 65535.0));
        e[1][k] = float(std::clamp((a * x1[k] - b * x0[k]) / det, 0.0, 65535.0));
    }
}

// An encode, then one refit of the endpoints to its weights unless its error (the sum of squared
// code differences) is already at most refineFrom.
void tryMode(int mi, int part, float e[2][2][3], const Target& t, Trial& best, uint64_t refineFrom = 0) {
    Coded c;
    float w[16];
    uint64_t err = encodeClean(mi, part, e, t, c, w);
    if (err < best.err) {
        best.err = err;
        best.coded = c;
    }
    if (err <= refineFrom) return;
    const uint8_t* pp = kModes[mi].twoRegion ? kPartition[part] : nullptr;
    float r[2][2][3];
    std::memcpy(r, e, sizeof r);
    for (int reg = 0; reg < (pp ? 2 : 1); ++reg) refine(t, pp, reg, w, r[reg]);
    err = encodeClean(mi, part, r, t, c, w);
    if (err < best.err) {
        best.err = err;
        best.coded = c;
    }
}

}  // namespace

namespace {

// The wide search: every mode of one region, then every two-region mode on the three shapes
// whose two line fits leave the least residual.
void searchWide(const Target& t, Trial& best) {
    {
        float e[2][2][3] = {};
        fitRegion(t, nullptr, 0, e[0]);
        for (int mi = 10; mi < 14 && best.err != 0; ++mi) tryMode(mi, 0, e, t, best);
    }
    if (best.err == 0) return;
    std::pair<float, int> rank[32];
    for (int p = 0; p < 32; ++p) {
        float e[2][3];
        rank[p] = {fitRegion(t, kPartition[p], 0, e) + fitRegion(t, kPartition[p], 1, e), p};
    }
    std::partial_sort(rank, rank + 3, rank + 32);
    for (int k = 0; k < 3 && best.err != 0; ++k) {
        const int p = rank[k].second;
        float e[2][2][3];
        fitRegion(t, kPartition[p], 0, e[0]);
        fitRegion(t, kPartition[p], 1, e[1]);
        for (int mi = 0; mi < 10 && best.err != 0; ++mi) tryMode(mi, p, e, t, best);
    }
}

// Whether a mode's deltas hold the endpoints, judged on the unrounded quantised values with a
// step to spare for the rounding.
bool deltasFit(int mi, const float e[2][2][3], int regions) {
    const ModeInfo& m = kModes[mi];
    if (!m.transformed) return true;
    const float scale = float(1 << m.epb) / 65536.f;
    for (int c = 0; c < 3; ++c) {
        const float base = e[0][0][c] * scale, lim = float(1 << (m.delta[c] - 1)) - 1.f;
        for (int k = 1; k < 2 * regions; ++k)
            if (std::fabs(e[k / 2][k % 2][c] * scale - base) > lim) return false;
    }
    return true;
}

// One-region error (sum of squared code differences) above which two regions are tried.
constexpr uint64_t kTwoRegionFrom = 4800;

// Within about one code per sample a refit of the endpoints cannot gain much.
constexpr uint64_t kQuickRefineFrom = 48;

// What the best line through a region leaves: its scatter's trace less the largest eigenvalue.
// m holds the region's sums of d, of the six products d_a d_b (about the block mean) and its count.
float lineResidual(const float m[10]) {
    const float n = m[9];
    if (n < 1) return 0;
    const float a = m[3] - m[0] * m[0] / n, b = m[4] - m[0] * m[1] / n, c = m[5] - m[0] * m[2] / n,
                d = m[6] - m[1] * m[1] / n, e = m[7] - m[1] * m[2] / n, f = m[8] - m[2] * m[2] / n;
    const float trace = a + d + f;
    if (!(trace > 0)) return 0;
    // Start from the column of the largest diagonal, which never lies across the main axis.
    float v[3] = {a, b, c};
    if (d >= a && d >= f) v[0] = b, v[1] = d, v[2] = e;
    else if (f >= a && f >= d) v[0] = c, v[1] = e, v[2] = f;
    // Dividing by the trace (at least the eigenvalue) keeps the steps in range without a root.
    const float inv = 1.f / trace;
    for (int it = 0; it < 3; ++it) {
        const float x = a * v[0] + b * v[1] + c * v[2], y = b * v[0] + d * v[1] + e * v[2],
                    z = c * v[0] + e * v[1] + f * v[2];
        v[0] = x * inv;
        v[1] = y * inv;
        v[2] = z * inv;
    }
    const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(vv > 0)) return trace;
    const float x = a * v[0] + b * v[1] + c * v[2], y = b * v[0] + d * v[1] + e * v[2],
                z = c * v[0] + e * v[1] + f * v[2];
    return std::max(0.f, trace - (v[0] * x + v[1] * y + v[2] * z) / vv);
}

// Shapes the coarse ranking hands to the line-fit ranking.
constexpr int kCoarseShapes = 6;

// Two-region mode order, finest endpoints first.
const int kTwoRegionByPrecision[10] = {2, 3, 4, 0, 5, 6, 7, 8, 1, 9};

// The quick search: one line fit per region, the finest mode whose deltas hold it, and the one
// shape that a cheap estimate ranks best.
void searchFast(const Target& t, Trial& best) {
    {
        float e[2][2][3] = {};
        fitRegion(t, nullptr, 0, e[0]);
        for (int mi = 13; mi >= 10; --mi)
            if (deltasFit(mi, e, 1)) {
                tryMode(mi, 0, e, t, best, kQuickRefineFrom);
                break;
            }
    }
    // Within about ten codes per sample a second region seldom pays for its coarser endpoints.
    if (best.err <= kTwoRegionFrom) return;
    // Shapes ranked by what two line fits leave: each region's scatter comes from masked sums
    // of per-pixel moments, its line from a few power steps on the 3x3 matrix.
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) mean[c] += t.u[i][c] / 16.f;
    float mom[16][9];
    for (int i = 0; i < 16; ++i) {
        const float d0 = t.u[i][0] - mean[0], d1 = t.u[i][1] - mean[1], d2 = t.u[i][2] - mean[2];
        mom[i][0] = d0;
        mom[i][1] = d1;
        mom[i][2] = d2;
        mom[i][3] = d0 * d0;
        mom[i][4] = d0 * d1;
        mom[i][5] = d0 * d2;
        mom[i][6] = d1 * d1;
        mom[i][7] = d1 * d2;
        mom[i][8] = d2 * d2;
    }
    float total[9];
    for (int k = 0; k < 9; ++k) {
        float sum = 0;
        for (int i = 0; i < 16; ++i) sum += mom[i][k];
        total[k] = sum;
    }
    // First a coarse pass: how tightly each region gathers along the block's main axis.
    float cov[6] = {total[3], total[4], total[5], total[6], total[7], total[8]};
    float axis[3] = {1, 1, 1};
    for (int it = 0; it < 3; ++it) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                    y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                    z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float len = std::sqrt(x * x + y * y + z * z);
        if (!(len > 1e-20f)) break;
        axis[0] = x / len;
        axis[1] = y / len;
        axis[2] = z / len;
    }
    float proj[16], sq[16], sumP = 0, sumQ = 0;
    for (int i = 0; i < 16; ++i) {
        proj[i] = mom[i][0] * axis[0] + mom[i][1] * axis[1] + mom[i][2] * axis[2];
        sq[i] = proj[i] * proj[i];
        sumP += proj[i];
        sumQ += sq[i];
    }
    std::pair<float, int> coarse[32];
    for (int p = 0; p < 32; ++p) {
        float n1 = 0, s1 = 0, q1 = 0;
        for (int i = 0; i < 16; ++i) {
            const float m = kPartition[p][i];
            n1 += m;
            s1 += m * proj[i];
            q1 += m * sq[i];
        }
        const float n0 = 16 - n1, s0 = sumP - s1, q0 = sumQ - q1;
        coarse[p] = {(q0 - s0 * s0 / n0) + (q1 - s1 * s1 / n1), p};
    }
    std::partial_sort(coarse, coarse + kCoarseShapes, coarse + 32);
    // Then the few best by their two line fits.
    std::pair<float, int> rank[kCoarseShapes];
    for (int k = 0; k < kCoarseShapes; ++k) {
        const int p = coarse[k].second;
        float r1[10] = {};
        for (int j = 0; j < kRegionOne[p].count; ++j) {
            const int i = kRegionOne[p].pixels[j];
            for (int q = 0; q < 9; ++q) r1[q] += mom[i][q];
        }
        r1[9] = float(kRegionOne[p].count);
        float r0[10];
        for (int q = 0; q < 9; ++q) r0[q] = total[q] - r1[q];
        r0[9] = 16.f - r1[9];
        rank[k] = {lineResidual(r0) + lineResidual(r1), p};
    }
    const int p = std::min_element(rank, rank + kCoarseShapes)->second;
    float e[2][2][3];
    fitRegion(t, kPartition[p], 0, e[0]);
    fitRegion(t, kPartition[p], 1, e[1]);
    for (int mi : kTwoRegionByPrecision)
        if (deltasFit(mi, e, 2)) {
            tryMode(mi, p, e, t, best, kQuickRefineFrom);
            break;
        }
}

}  // namespace

namespace {

void encodeTarget(Target& t, uint8_t block[16], KevoBC6HSearch search) {
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) t.u[i][c] = float(t.half[i][c]) * 64.f / 31.f;
    Trial best;
    if (search == KevoBC6HSearch::Fast) {
        searchFast(t, best);
        // Blocks the quick search codes badly (worse than about kWideFrom codes per sample) get the wide one.
        if (best.err > kWideFrom * kWideFrom * 48) searchWide(t, best);
    } else {
        searchWide(t, best);
    }
    pack(best.coded, block);
}

}  // namespace

void encodeUF16(uint8_t block[16], const float colours[16][4], KevoBC6HSearch search) {
    Target t;
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            float v = colours[i][c];
            if (!(v > 0.f)) v = 0.f;
            if (v > 65504.f) v = 65504.f;
            t.half[i][c] = floatToHalf(v);
        }
    encodeTarget(t, block, search);
}

// Straight from half bits: what the float path keeps, without the round trip (negatives, zero
// and NaN to 0, infinity to the largest finite value).
void encodeHalves(uint8_t block[16], const uint16_t* pixels, uint16_t channels, uint64_t rowStride,
                  KevoBC6HSearch search) {
    Target t;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint16_t* p = pixels + y * rowStride + size_t(x) * channels;
            for (int c = 0; c < 3; ++c) {
                const uint16_t h = p[c];
                int v = h;
                if (h & 0x8000) v = 0;
                else if ((h & 0x7C00) == 0x7C00) v = (h & 0x3FF) ? 0 : 0x7BFF;
                t.half[y * 4 + x][c] = v;
            }
        }
    encodeTarget(t, block, search);
}

}  // namespace bc6h

void encodeBC6HBlock(const uint16_t* pixels, uint16_t channels, uint64_t rowStride, KevoBC6HBlock& block,
                     KevoBC6HSearch search) {
    std::memset(block.bytes, 0, 16);
    if (!pixels || (channels != 3 && channels != 4)) return;
    bc6h::encodeHalves(block.bytes, pixels, channels, rowStride, search);
}

void decodeBC6HBlock(const KevoBC6HBlock& block, uint16_t* pixels, uint16_t channels, uint64_t rowStride) {
    if (!pixels || (channels != 3 && channels != 4)) return;
    float col[16][4];
    bc6h::decodeUF16(col, block.bytes);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint16_t* p = pixels + y * rowStride + size_t(x) * channels;
            for (int c = 0; c < 3; ++c) p[c] = floatToHalf(col[y * 4 + x][c]);
            if (channels == 4) p[3] = 0x3C00;
        }
}

KevoResult compressTileBC6H(std::span<const uint8_t> src, std::vector<uint8_t>& out, uint32_t width,
                            uint32_t height, uint16_t channels) {
    if (!width || !height || width % 4 || height % 4 || (channels != 3 && channels != 4) ||
        src.size() < uint64_t(width) * height * channels * 2)
        return InvalidArgument;
    const uint32_t bx = width / 4, by = height / 4;
    out.resize(size_t(bx) * by * 16);
    std::vector<uint16_t> px(size_t(width) * height * channels);
    std::memcpy(px.data(), src.data(), px.size() * 2);
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            KevoBC6HBlock b;
            encodeBC6HBlock(px.data() + (size_t(4 * y) * width + 4 * x) * channels, channels,
                            uint64_t(width) * channels, b);
            std::memcpy(out.data() + 16 * (size_t(y) * bx + x), b.bytes, 16);
        }
    return Success;
}

KevoResult decompressTileBC6H(std::span<const uint8_t> src, std::span<uint8_t> dst, uint32_t width,
                              uint32_t height, uint16_t channels) {
    if (!width || !height || width % 4 || height % 4 || (channels != 3 && channels != 4)) return InvalidArgument;
    const uint32_t bx = width / 4, by = height / 4;
    if (src.size() < size_t(bx) * by * 16) return DecompressionError;
    if (dst.size() < size_t(width) * height * channels * 2) return BufferTooSmall;
    std::vector<uint16_t> px(size_t(width) * height * channels);
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            KevoBC6HBlock b;
            std::memcpy(b.bytes, src.data() + 16 * (size_t(y) * bx + x), 16);
            decodeBC6HBlock(b, px.data() + (size_t(4 * y) * width + 4 * x) * channels, channels,
                            uint64_t(width) * channels);
        }
    std::memcpy(dst.data(), px.data(), px.size() * 2);
    if (detail::privateDecode()) detail::wipe(px);
    return Success;
}

void compressImageToBC6H(const uint16_t* pixels, uint32_t width, uint32_t height, uint16_t channels,
                         std::vector<KevoBC6HBlock>& blocks, KevoBC6HSearch search) {
    blocks.clear();
    if (!pixels || !width || !height || (channels != 3 && channels != 4)) return;
    const uint32_t bx = (width + 3) / 4, by = (height + 3) / 4;
    blocks.resize(size_t(bx) * by);
    kevoParallelFor(by, [&](uint64_t y) {
        uint16_t scratch[16 * 4];
        for (uint32_t x = 0; x < bx; ++x) {
            KevoBC6HBlock& b = blocks[size_t(y) * bx + x];
            if (4 * x + 4 <= width && 4 * y + 4 <= height) {
                encodeBC6HBlock(pixels + (size_t(4 * y) * width + 4 * x) * channels, channels,
                                uint64_t(width) * channels, b, search);
                continue;
            }
            for (uint32_t yy = 0; yy < 4; ++yy)
                for (uint32_t xx = 0; xx < 4; ++xx) {
                    const uint32_t sx = std::min(4 * x + xx, width - 1), sy = std::min(uint32_t(4 * y) + yy, height - 1);
                    std::memcpy(&scratch[(yy * 4 + xx) * channels], pixels + (size_t(sy) * width + sx) * channels,
                                channels * 2);
                }
            encodeBC6HBlock(scratch, channels, 4u * channels, b, search);
        }
    });
}

void decompressBC6HToImage(std::span<const KevoBC6HBlock> blocks, uint32_t width, uint32_t height,
                           uint16_t channels, uint16_t* pixels) {
    if (!pixels || !width || !height || (channels != 3 && channels != 4)) return;
    const uint32_t bx = (width + 3) / 4, by = (height + 3) / 4;
    if (blocks.size() < size_t(bx) * by) return;
    kevoParallelFor(by, [&](uint64_t y) {
        uint16_t scratch[16 * 4];
        for (uint32_t x = 0; x < bx; ++x) {
            const KevoBC6HBlock& b = blocks[size_t(y) * bx + x];
            if (4 * x + 4 <= width && 4 * y + 4 <= height) {
                decodeBC6HBlock(b, pixels + (size_t(4 * y) * width + 4 * x) * channels, channels,
                                uint64_t(width) * channels);
                continue;
            }
            decodeBC6HBlock(b, scratch, channels, 4u * channels);
            for (uint32_t yy = 0; yy < 4 && 4 * y + yy < height; ++yy)
                for (uint32_t xx = 0; xx < 4 && 4 * x + xx < width; ++xx)
                    std::memcpy(pixels + (size_t(4 * y + yy) * width + 4 * x + xx) * channels,
                                &scratch[(yy * 4 + xx) * channels], channels * 2);
        }
    });
}

}  // namespace kevo
