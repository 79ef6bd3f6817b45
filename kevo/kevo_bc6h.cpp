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
// The same shapes as 16-bit masks (bit i set: pixel i in region 1).
const std::array<uint32_t, 32> kShapeMask = [] {
    std::array<uint32_t, 32> r{};
    for (int p = 0; p < 32; ++p)
        for (int i = 0; i < 16; ++i) r[p] |= uint32_t(kPartition[p][i]) << i;
    return r;
}();
const int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Gathers the block's 128 bits in two words, a run of bits at a time.
struct Bits {
    uint64_t word[2] = {0, 0};
    int pos = 0;
    void put(uint64_t v, int n) {
        const uint64_t x = n >= 64 ? v : v & ((uint64_t(1) << n) - 1);
        if (pos < 64) {
            word[0] |= x << pos;
            if (pos + n > 64) word[1] |= x >> (64 - pos);
        } else {
            word[1] |= x << (pos - 64);
        }
        pos += n;
    }
    void store(uint8_t block[16]) const {
        uint8_t bytes[16];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = uint8_t(word[0] >> (8 * i));
            bytes[8 + i] = uint8_t(word[1] >> (8 * i));
        }
        std::memcpy(block, bytes, 16);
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

// The same samples channel by channel, the layout the quick search's 16-pixel loops want.
struct Planes {
    alignas(64) int h[3][16];
    alignas(64) float u[3][16];
};

void toTarget(const Planes& p, Target& t) {
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            t.half[i][c] = p.h[c][i];
            t.u[i][c] = p.u[c][i];
        }
}

int quantize(float u, int epb) {
    const int maxv = (1 << epb) - 1;
    if (epb >= 16) return std::clamp(int(u + 0.5f), 0, 65535);
    // Inside the range a value x comes back as (x + 1/2) steps, so the floor (a truncation, u is
    // never negative) is the nearest; next to the two ends, whose values are special, the
    // neighbours settle it.
    const int q = std::clamp(int(u * (float(1 << epb) * (1.f / 65536.f))), 0, maxv);
    if (q >= 2 && q <= maxv - 2) return q;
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
    Bits out;
    out.put(m.value, m.modeBits);
    for (const Seg& s : m.layout) {
        if (s.hi >= s.lo) {
            out.put(uint32_t(c.f[s.field] >> s.lo), s.hi - s.lo + 1);
            continue;
        }
        uint32_t turned = 0;
        for (int bit = s.lo; bit >= s.hi; --bit) turned |= ((uint32_t(c.f[s.field]) >> bit) & 1u) << (s.lo - bit);
        out.put(turned, s.lo - s.hi + 1);
    }
    out.pos = m.twoRegion ? 82 : 65;
    // All indices in one word (at most 63 bits), anchors one bit short.
    uint64_t indices = 0;
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || (m.twoRegion && i == kAnchor2[c.part]);
        indices |= uint64_t(c.idx[i]) << at;
        at += anchor ? ib - 1 : ib;
    }
    out.put(indices, at);
    out.store(block);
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

// ---- the quick search ----

// The one-region line fit: mean, main axis and the extent of the projections along it.
struct LineFit {
    float mean[3], axis[3], proj[16];
    float lo = 0, hi = 0;
};

typedef float V8f __attribute__((vector_size(32), may_alias));

inline float laneSum(const V8f& v) {
    return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
}

inline __attribute__((always_inline)) void fitLine(const Planes& p, LineFit& f) {
    // Two vectors of eight pixels a channel.
    V8f u[3][2], d[3][2];
    std::memcpy(u, p.u, sizeof u);
    for (int c = 0; c < 3; ++c) {
        f.mean[c] = laneSum(u[c][0] + u[c][1]) / 16.f;
        d[c][0] = u[c][0] - f.mean[c];
        d[c][1] = u[c][1] - f.mean[c];
    }
    float cov[6];
    {
        const V8f c0 = d[0][0] * d[0][0] + d[0][1] * d[0][1], c1 = d[0][0] * d[1][0] + d[0][1] * d[1][1],
                  c2 = d[0][0] * d[2][0] + d[0][1] * d[2][1], c3 = d[1][0] * d[1][0] + d[1][1] * d[1][1],
                  c4 = d[1][0] * d[2][0] + d[1][1] * d[2][1], c5 = d[2][0] * d[2][0] + d[2][1] * d[2][1];
        cov[0] = laneSum(c0);
        cov[1] = laneSum(c1);
        cov[2] = laneSum(c2);
        cov[3] = laneSum(c3);
        cov[4] = laneSum(c4);
        cov[5] = laneSum(c5);
    }
    const float trace = cov[0] + cov[3] + cov[5];
    // Start from the column of the largest diagonal, which never lies across the main axis;
    // dividing by the trace keeps the power steps in range without a root.
    float v[3] = {cov[0], cov[1], cov[2]};
    if (cov[3] >= cov[0] && cov[3] >= cov[5]) v[0] = cov[1], v[1] = cov[3], v[2] = cov[4];
    else if (cov[5] >= cov[0] && cov[5] >= cov[3]) v[0] = cov[2], v[1] = cov[4], v[2] = cov[5];
    const float inv = trace > 0 ? 1.f / trace : 0.f;
    for (int it = 0; it < 3; ++it) {
        const float x = cov[0] * v[0] + cov[1] * v[1] + cov[2] * v[2],
                    y = cov[1] * v[0] + cov[3] * v[1] + cov[4] * v[2],
                    z = cov[2] * v[0] + cov[4] * v[1] + cov[5] * v[2];
        v[0] = x * inv;
        v[1] = y * inv;
        v[2] = z * inv;
    }
    const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (vv > 1e-30f) {
        const float n = 1.f / std::sqrt(vv);
        for (int c = 0; c < 3; ++c) f.axis[c] = v[c] * n;
    } else {
        f.axis[0] = f.axis[1] = f.axis[2] = 0.57735027f;
    }
    V8f q[2], lo = V8f{}, hi = V8f{};
    for (int j = 0; j < 2; ++j) {
        q[j] = d[0][j] * f.axis[0] + d[1][j] * f.axis[1] + d[2][j] * f.axis[2];
        lo = q[j] < lo ? q[j] : lo;
        hi = q[j] > hi ? q[j] : hi;
    }
    std::memcpy(f.proj, q, sizeof q);
    float mn = 0, mx = 0;
    for (int k = 0; k < 8; ++k) {
        mn = std::min(mn, lo[k]);
        mx = std::max(mx, hi[k]);
    }
    f.lo = mn;
    f.hi = mx;
}

// The finest single-region mode whose deltas hold the pair, judged as deltasFit judges; the
// three channels of these modes have deltas of one width, so the widest channel decides.
inline __attribute__((always_inline)) int finestSingleMode(const float e[2][3]) {
    const float d = std::max({std::fabs(e[1][0] - e[0][0]), std::fabs(e[1][1] - e[0][1]), std::fabs(e[1][2] - e[0][2])});
    for (int mi = 13; mi > 10; --mi) {
        const ModeInfo& m = kModes[mi];
        if (d * (float(1 << m.epb) / 65536.f) <= float(1 << (m.delta[0] - 1)) - 1.f) return mi;
    }
    return 10;
}

// Eight lanes at once, two vectors a block: one lane per pixel.
typedef int V8i __attribute__((vector_size(32), may_alias));
typedef unsigned V8u __attribute__((vector_size(32), may_alias));

// The nearest of the 16 palette entries for every pixel, by trying them all: no lookups per
// pixel, so the compiler keeps it in vector registers.
inline __attribute__((always_inline)) void nearestBody(const int pal[3][16], const int h[3][16], int idx[16],
                                                       uint32_t err[16]) {
    for (int half = 0; half < 2; ++half) {
        V8i h0, h1, h2;
        std::memcpy(&h0, h[0] + 8 * half, 32);
        std::memcpy(&h1, h[1] + 8 * half, 32);
        std::memcpy(&h2, h[2] + 8 * half, 32);
        V8u best = ~V8u{};
        V8i bi = V8i{};
        for (int k = 0; k < 16; ++k) {
            const V8i d0 = h0 - pal[0][k], d1 = h1 - pal[1][k], d2 = h2 - pal[2][k];
            // Each square is below 2^30; their sum needs the unsigned range.
            const V8u e = V8u(d0 * d0) + V8u(d1 * d1) + V8u(d2 * d2);
            const V8u nearer = e < best ? e : best;
            const V8i moved = V8i(nearer != best);
            best = nearer;
            bi = (bi & ~moved) | ((V8i{} + k) & moved);
        }
        std::memcpy(idx + 8 * half, &bi, 32);
        std::memcpy(err + 8 * half, &best, 32);
    }
}

// The 16 entries of one channel between a and b, as the decoder interpolates them. Every
// intermediate is an integer below 2^23, so float arithmetic and truncation are exact here.
inline __attribute__((always_inline)) void paletteOf(int a, int b, int out[16]) {
    static const V8f w0 = {0, 4, 9, 13, 17, 21, 26, 30}, w1 = {34, 38, 43, 47, 51, 55, 60, 64};
    const float fa = float(a), fb = float(b);
    for (int half = 0; half < 2; ++half) {
        const V8f w = half ? w1 : w0;
        const V8f sum = (64.f - w) * fa + w * fb + 32.f;
        const V8f mixed = __builtin_convertvector(__builtin_convertvector(sum * (1.f / 64.f), V8i), V8f);
        const V8i entry = __builtin_convertvector(mixed * (31.f / 64.f), V8i);
        std::memcpy(out + 8 * half, &entry, 32);
    }
}

// One region over the whole block in mode mi (10..13): the block chosen and its error. The
// palette is symmetric, so an anchor that lands in the upper half turns the pair round without
// a second pass.
inline __attribute__((always_inline)) uint64_t encodeSingle(int mi, const float e[2][3], const Planes& p, Coded& out) {
    const ModeInfo& m = kModes[mi];
    int q0[3], q1[3], d[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        q0[c] = quantize(e[0][c], m.epb);
        q1[c] = quantize(e[1][c], m.epb);
        if (m.transformed) {
            const int lim = 1 << (m.delta[c] - 1);
            d[c] = std::clamp(q1[c] - q0[c], -lim, lim - 1);
            q1[c] = q0[c] + d[c];
        }
    }
    alignas(32) int pal[3][16];
    for (int c = 0; c < 3; ++c) paletteOf(unquantize(q0[c], m.epb), unquantize(q1[c], m.epb), pal[c]);
    int* idx = out.idx;
    uint32_t pixErr[16];
    nearestBody(pal, p.h, idx, pixErr);
    uint64_t err = 0;
    for (int i = 0; i < 16; ++i) err += pixErr[i];
    auto dist = [&](int i, int k) {
        const int a = pal[0][k] - p.h[0][i], b = pal[1][k] - p.h[1][i], c = pal[2][k] - p.h[2][i];
        return uint32_t(a * a) + uint32_t(b * b) + uint32_t(c * c);
    };
    bool swap = false;
    if (idx[0] > 7) {
        bool turns = true;
        if (m.transformed)
            for (int c = 0; c < 3; ++c) turns = turns && d[c] > -(1 << (m.delta[c] - 1));
        if (turns) {
            swap = true;
            for (int i = 0; i < 16; ++i) idx[i] = 15 - idx[i];
        } else {
            // The pair cannot turn: the anchor keeps the best of the lower half.
            err -= dist(0, idx[0]);
            idx[0] = 0;
            for (int k = 1; k < 8; ++k)
                if (dist(0, k) < dist(0, idx[0])) idx[0] = k;
            err += dist(0, idx[0]);
        }
    }
    if (swap) std::swap(q0, q1);
    out.mi = mi;
    out.part = 0;
    std::fill(out.f, out.f + FieldCount, 0);
    static const Field fw[3] = {RW, GW, BW}, fx[3] = {RX, GX, BX};
    for (int c = 0; c < 3; ++c) {
        out.f[fw[c]] = q0[c];
        out.f[fx[c]] = m.transformed ? ((q1[c] - q0[c]) & ((1 << m.delta[c]) - 1)) : q1[c];
    }
    return err;
}

// A two-region encode is refitted to its weights unless its error (the sum of squared code
// differences over the 48 samples) is at most this: about two codes per sample.
constexpr uint64_t kTwoRegionRefineFrom = 192;

// Above this one-region error (about thirty codes per sample) a second region is considered.
constexpr uint64_t kTwoRegionFrom = 48000;

// Two regions are fitted only when the best shape's two lines are expected to leave less than
// this share of the one-region error (both in the interpolation domain).
constexpr float kTwoRegionGain = 0.5f;

// A block whose split along its main axis misses every shape by more pixels than this is coded
// as one region: its error is spread, not split.
constexpr int kShapeMisses = 2;

// Without a popcount instruction in the base instruction set the library call would cost more.
inline __attribute__((always_inline)) int bitCount16(uint32_t v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return int((v + (v >> 8)) & 0x1Fu);
}

// The shape whose regions best match the sign of the projections on the main axis, and how many
// pixels disagree.
inline __attribute__((always_inline)) int matchBody(uint32_t mask, int& misses, bool popcnt) {
    int best = 0, bestMiss = 17;
    for (int s = 0; s < 32; ++s) {
        const int d = popcnt ? __builtin_popcount(mask ^ kShapeMask[s]) : bitCount16(mask ^ kShapeMask[s]);
        const int miss = std::min(d, 16 - d);
        if (miss < bestMiss) {
            bestMiss = miss;
            best = s;
        }
    }
    misses = bestMiss;
    return best;
}
template <bool Popcnt>
inline __attribute__((always_inline)) int matchShape(const LineFit& f, int& misses) {
    uint32_t mask = 0;
    // Built from the top bit down: GCC 12 miscompiles the shift by a variable here when the
    // shift check of the undefined-behaviour sanitizer instruments it.
    for (int i = 15; i >= 0; --i) mask = (mask << 1) | uint32_t(f.proj[i] > 0);
    return matchBody(mask, misses, Popcnt);
}

// What two line fits leave on a shape, from the planes directly; sums about the block's mean,
// so bright blocks keep their float precision.
float shapeResidual(const Planes& p, const float mean[3], int part) {
    float r = 0;
    for (int region = 0; region < 2; ++region) {
        float m[10] = {};
        for (int i = 0; i < 16; ++i) {
            if (kPartition[part][i] != region) continue;
            const float d0 = p.u[0][i] - mean[0], d1 = p.u[1][i] - mean[1], d2 = p.u[2][i] - mean[2];
            m[0] += d0;
            m[1] += d1;
            m[2] += d2;
            m[3] += d0 * d0;
            m[4] += d0 * d1;
            m[5] += d0 * d2;
            m[6] += d1 * d1;
            m[7] += d1 * d2;
            m[8] += d2 * d2;
            m[9] += 1;
        }
        r += lineResidual(m);
    }
    return r;
}

// Two-region mode order, finest endpoints first.
const int kTwoRegionByPrecision[10] = {2, 3, 4, 0, 5, 6, 7, 8, 1, 9};

// The quick search: one line through the block in the finest mode that holds it; a second
// region only when a shape matching the block's own split is expected to halve the error.
template <bool Avx2>
inline __attribute__((always_inline)) void searchFastBody(const Planes& p, Trial& best) {
    LineFit f;
    fitLine(p, f);
    float e[2][3];
    for (int c = 0; c < 3; ++c) {
        e[0][c] = std::clamp(f.mean[c] + f.lo * f.axis[c], 0.f, 65535.f);
        e[1][c] = std::clamp(f.mean[c] + f.hi * f.axis[c], 0.f, 65535.f);
    }
    // Pixel 0 is the anchor: start from the end nearer to it.
    if (f.proj[0] - f.lo > f.hi - f.proj[0]) std::swap(e[0], e[1]);
    best.err = encodeSingle(finestSingleMode(e), e, p, best.coded);
    if (best.err <= kTwoRegionFrom) return;
    int misses = 0;
    const int part = matchShape<Avx2>(f, misses);
    if (misses > kShapeMisses) return;
    // Codes to the interpolation domain: (64/31)^2.
    const float oneRegion = float(best.err) * 4.2622268f;
    if (shapeResidual(p, f.mean, part) > kTwoRegionGain * oneRegion) return;
    Target t;
    toTarget(p, t);
    float e2[2][2][3];
    fitRegion(t, kPartition[part], 0, e2[0]);
    fitRegion(t, kPartition[part], 1, e2[1]);
    for (int mi : kTwoRegionByPrecision)
        if (deltasFit(mi, e2, 2)) {
            tryMode(mi, part, e2, t, best, kTwoRegionRefineFrom);
            break;
        }
}

// The same code built twice; the AVX2 build runs where the processor has it (and KEVO_NO_SIMD
// is not set). Both give the same blocks: no fused multiply-adds.
__attribute__((target("avx2,popcnt"))) void searchFastAvx2(const Planes& p, Trial& best) {
    searchFastBody<true>(p, best);
}
void searchFastPlain(const Planes& p, Trial& best) { searchFastBody<false>(p, best); }

bool useAvx2() {
    static const bool on = simdEnabledFlag() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return on;
}

void searchFast(const Planes& p, Trial& best) {
    if (useAvx2()) searchFastAvx2(p, best);
    else searchFastPlain(p, best);
}

}  // namespace

namespace {

inline int cleanHalf(uint16_t h) {
    const bool negative = h & 0x8000, special = (h & 0x7C00) == 0x7C00;
    const int kept = special ? ((h & 0x3FF) ? 0 : 0x7BFF) : h;
    return negative ? 0 : kept;
}

// Samples come in as they are; only a block holding a negative, infinite or NaN one (seen as a
// value at or above 0x7C00) is cleaned afterwards.
template <int C>
void readRows(const uint16_t* pixels, uint64_t rowStride, Planes& p) {
    unsigned seen = 0;
    for (int y = 0; y < 4; ++y) {
        const uint16_t* row = pixels + y * rowStride;
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned h = row[x * C + c];
                p.h[c][y * 4 + x] = int(h);
                seen |= h + 0x400u;
            }
    }
    if (seen >> 15)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i) p.h[c][i] = cleanHalf(uint16_t(p.h[c][i]));
}

void readRowsAny(const uint16_t* pixels, uint16_t channels, uint64_t rowStride, Planes& p) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) p.h[c][y * 4 + x] = cleanHalf(pixels[y * rowStride + size_t(x) * channels + c]);
}

void encodePlanes(Planes& p, uint8_t block[16], KevoBC6HSearch search) {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) p.u[c][i] = float(p.h[c][i]) * (64.f / 31.f);
    Trial best;
    if (search == KevoBC6HSearch::Fast) {
        searchFast(p, best);
        // Blocks the quick search codes badly (worse than about kWideFrom codes per sample) get the wide one.
        if (best.err > kWideFrom * kWideFrom * 48) {
            Target t;
            toTarget(p, t);
            searchWide(t, best);
        }
    } else {
        Target t;
        toTarget(p, t);
        searchWide(t, best);
    }
    pack(best.coded, block);
}

}  // namespace

void encodeUF16(uint8_t block[16], const float colours[16][4], KevoBC6HSearch search) {
    Planes p;
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            float v = colours[i][c];
            if (!(v > 0.f)) v = 0.f;
            if (v > 65504.f) v = 65504.f;
            p.h[c][i] = floatToHalf(v);
        }
    encodePlanes(p, block, search);
}

// Straight from half bits: what the float path keeps, without the round trip (negatives, zero
// and NaN to 0, infinity to the largest finite value).
void encodeHalves(uint8_t block[16], const uint16_t* pixels, uint16_t channels, uint64_t rowStride,
                  KevoBC6HSearch search) {
    Planes p;
    if (channels == 3) readRows<3>(pixels, rowStride, p);
    else if (channels == 4) readRows<4>(pixels, rowStride, p);
    else readRowsAny(pixels, channels, rowStride, p);
    encodePlanes(p, block, search);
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
