// Packet-header check of the HTJ2K codestreams this codec writes, run before OpenJPH sees them:
// OpenJPH 0.9 trusts code-block counts and lengths from packet headers and overruns its buffers
// on damaged ones.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kevo/kevo_htj2k.h"

namespace kevo::detail {

namespace {

class BitReader {
public:
    // Holds a bare pointer, so the buffer must outlive the reader.
    BitReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    // Returns -1 past the end or on a broken stuffing bit.
    int bit() {
        if (left_ == 0) {
            if (pos_ >= n_) return -1;
            cur_ = p_[pos_++];
            // Uses prevFF_ for the byte before this one, so it must run before the flag is
            // updated. After 0xFF only 7 bits carry data and the top bit must be 0.
            left_ = prevFF_ ? 7 : 8;
            if (prevFF_ && (cur_ & 0x80)) return -1;
            prevFF_ = cur_ == 0xFF;
        }
        --left_;
        return (cur_ >> left_) & 1;
    }
    // Most significant bit first: the bits 1, 0, 1 give 5. A failed read in the middle returns -1
    // and drops the partial value.
    int bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const int b = bit();
            if (b < 0) return -1;
            v = (v << 1) | b;
        }
        return v;
    }
    // Header end: the rest of the byte is padding; after 0xFF one more (stuffed) byte belongs to it.
    bool align() {
        left_ = 0;
        if (prevFF_) {
            if (pos_ >= n_) return false;
            if (p_[pos_] & 0x80) return false;
            ++pos_;
            prevFF_ = false;
        }
        return true;
    }
    size_t pos() const { return pos_; }

private:
    const uint8_t* p_;
    size_t n_, pos_ = 0;
    uint8_t cur_ = 0;
    int left_ = 0;
    bool prevFF_ = false;
};

// Quadtree of minima, decoded lazily: nodes keep what earlier queries learned, so blocks must be
// queried in stream order and bits already spent on a shared parent are not read again.
class TagTree {
public:
    TagTree(uint32_t w, uint32_t h) {
        // Halves with rounding up until one root remains: 5x3 gives 3x2, 2x1, 1x1. A 1x1 grid has
        // a single level that is both leaf and root.
        do {
            sizes_.push_back({w, h});
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        } while (sizes_.back()[0] > 1 || sizes_.back()[1] > 1);
        for (auto& s : sizes_) {
            value_.emplace_back(size_t(s[0]) * s[1], 0);
            low_.emplace_back(size_t(s[0]) * s[1], 0);
            known_.emplace_back(size_t(s[0]) * s[1], 0);
        }
    }
    // True when the leaf's value is below the threshold; -1 on a read failure.
    int below(BitReader& br, uint32_t x, uint32_t y, int threshold) {
        int parentLow = 0;
        // Walks from the root down to the leaf; shifting x and y by L gives the ancestor at that
        // level.
        for (size_t L = sizes_.size(); L-- > 0;) {
            const size_t i = size_t(y >> L) * sizes_[L][0] + (x >> L);
            int& low = low_[L][i];
            // A child is never smaller than its parent, so its search starts at the parent's bound
            // and those steps cost no bits.
            low = std::max(low, parentLow);
            while (!known_[L][i] && low < threshold) {
                const int b = br.bit();
                if (b < 0) return -1;
                if (b)
                    known_[L][i] = 1, value_[L][i] = low;
                else
                    ++low;
                if (low > 64) return -1;
            }
            parentLow = known_[L][i] ? value_[L][i] : low;
            // An ancestor that has reached the threshold already settles the answer, and the
            // stream holds no bits for the levels below it yet.
            if (!known_[L][i] && low >= threshold) return 0;
        }
        return value_[0][size_t(y) * sizes_[0][0] + x] < threshold ? 1 : 0;
    }
    // Raises the threshold until the leaf drops below it. For a leaf of 2, thresholds 1 and 2
    // answer 0 and 3 answers 1, so 2 is returned.
    int value(BitReader& br, uint32_t x, uint32_t y) {
        for (int t = 1; t <= 64; ++t) {
            const int r = below(br, x, y, t);
            if (r < 0) return -1;
            if (r == 1) return value_[0][size_t(y) * sizes_[0][0] + x];
        }
        return -1;
    }

private:
    std::vector<std::array<uint32_t, 2>> sizes_;
    // low_ is the lower bound proven so far; value_ means something only where known_ is set.
    std::vector<std::vector<int>> value_, low_;
    std::vector<std::vector<char>> known_;
};

// The sum is taken in 64 bits so it cannot wrap for 32-bit sizes; 130 over 64 gives 3.
uint32_t ceilDiv(uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); }

int floorLog2(uint32_t v) {
    int r = -1;
    while (v) {
        v >>= 1;
        ++r;
    }
    return r;
}

}  // namespace

// Walks packets by resolution, then component, with `at` moving over each header and body.
// qcdExponents must hold 3 * R + 1 entries, one per subband.
bool htj2kPacketsOk(const uint8_t* data, size_t len, uint32_t w, uint32_t h, uint32_t c, uint32_t R,
                    const uint8_t* qcdExponents, uint32_t guardBits) {
    size_t at = 0;
    for (uint32_t r = 0; r <= R; ++r) {
        // Subband sizes of this resolution (tile at the origin, one precinct per resolution).
        struct Band {
            uint32_t w, h, index;
        };
        std::vector<Band> bands;
        if (r == 0) {
            bands.push_back({ceilDiv(w, 1ull << R), ceilDiv(h, 1ull << R), 0});
        } else {
            const uint32_t d = R - r + 1;
            const uint64_t s = 1ull << d, half = s / 2;
            const uint32_t lw = ceilDiv(w, s), lh = ceilDiv(h, s);
            // High-pass samples sit at odd positions, hence the half-step offset: w = 5 with s = 2
            // gives lw = 3 and hw = 2. A side too short for any yields 0, and that band is skipped
            // below.
            const uint32_t hw = w > half ? ceilDiv(w - half, s) : 0, hh = h > half ? ceilDiv(h - half, s) : 0;
            const uint32_t base = 1 + 3 * (r - 1);
            bands.push_back({hw, lh, base});
            bands.push_back({lw, hh, base + 1});
            bands.push_back({hw, hh, base + 2});
        }
        for (uint32_t comp = 0; comp < c; ++comp) {
            // A new reader per packet, because bit stuffing restarts at each header.
            BitReader br(data + at, len - at);
            const int nonEmpty = br.bit();
            if (nonEmpty < 0) return false;
            uint64_t body = 0;
            std::vector<std::pair<uint32_t, uint32_t>> segments;  // (cleanup length, second length)
            if (nonEmpty) {
                for (const Band& b : bands) {
                    if (b.w == 0 || b.h == 0) continue;
                    const uint32_t nbx = ceilDiv(b.w, 64), nby = ceilDiv(b.h, 64);
                    // Both trees serve all blocks of the band, so they are built outside the block
                    // loops.
                    TagTree incl(nbx, nby), zero(nbx, nby);
                    // The exponent is in the upper five bits: byte 0x48 gives 9, and with one
                    // guard bit Kb is 9, so at most 8 missing bit planes pass.
                    const int Kb = int(guardBits) + int(qcdExponents[b.index] >> 3) - 1;
                    for (uint32_t y = 0; y < nby; ++y)
                        for (uint32_t x = 0; x < nbx; ++x) {
                            const int in = incl.below(br, x, y, 1);
                            if (in < 0) return false;
                            if (!in) continue;
                            const int zbp = zero.value(br, x, y);
                            if (zbp < 0 || zbp >= Kb) return false;
                            int passes = 1;
                            // Pass count code: 0 is 1 pass, 10 is 2, and 11 followed by two bits
                            // is 3 to 5.
                            int bit = br.bit();
                            if (bit < 0) return false;
                            if (bit) {
                                passes = 2;
                                if ((bit = br.bit()) < 0) return false;
                                if (bit) {
                                    const int two = br.bits(2);
                                    if (two < 0) return false;
                                    passes = 3 + two;
                                    if (two == 3) return false;  // beyond what this codec writes
                                }
                            }
                            // Length fields start at 3 bits and grow by one for each 1 bit, up to
                            // the closing 0.
                            int lblock = 3;
                            while ((bit = br.bit()) == 1)
                                if (++lblock > 31) return false;
                            if (bit < 0) return false;
                            const int l1 = br.bits(lblock);
                            if (l1 < 0) return false;
                            int l2 = 0;
                            if (passes > 1) {
                                // The second length is widened by the passes it covers: 3 passes
                                // with lblock 3 read 4 bits.
                                l2 = br.bits(lblock + floorLog2(uint32_t(passes - 1)));
                                if (l2 < 0) return false;
                            }
                            segments.push_back({uint32_t(l1), uint32_t(l2)});
                            body += uint64_t(l1) + uint64_t(l2);
                        }
                }
            }
            if (!br.align()) return false;
            at += br.pos();
            // Must precede the segment loop, which reads through p without bounds checks of its
            // own.
            if (body > len - at) return false;
            // Each cleanup segment ends with its MEL/VLC suffix length, which must fit inside it.
            const uint8_t* p = data + at;
            for (const auto& s : segments) {
                if (s.first < 2) return false;
                // The last byte holds the upper eight bits and the low nibble of the byte before
                // it the rest: 0x01 after 0x02 gives 18.
                const uint32_t scup = (uint32_t(p[s.first - 1]) << 4) | (p[s.first - 2] & 0xF);
                if (scup < 2 || scup > s.first || scup > 4079) return false;
                p += s.first + s.second;
            }
            at += size_t(body);
        }
    }
    return true;
}

}  // namespace kevo::detail
