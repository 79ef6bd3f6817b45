/*
 * Turns one tile chunk into a list of code-block jobs by reading headers alone, leaving the coded
 * coefficients undecoded. KevoHtParseTile checks the chunk header and the codestream's main
 * header, lays out the bands, then walks the packets by resolution and component. PacketBits feeds
 * header bits to each band's two TagTrees, which tell whether a block is present and how many of
 * its bit-planes are missing. The trees carry state from block to block, so blocks must be read in
 * raster order. Jobs gather in a local list and reach the caller only once the whole tile is
 * accepted.
 */
#include "kevo/gpu/kevo_ht_parse.h"

#include <algorithm>
#include <cstring>

namespace kevo::gpu {

namespace {

// Codestream fields are big-endian, chunk header fields little-endian. None of these helpers
// checks bounds, so callers test the length first.
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

struct Band {
    uint32_t x0 = 0, y0 = 0, side = 0, blocks = 0, kmax = 0, firstBlock = 0;
    TagTree incl, zero;
};

// A packet's header describes all its blocks before the first body byte, so their lengths wait
// here until the header ends.
struct Pending {
    uint32_t band, x, y, length, missing;
};

}  // namespace

// Hands out bits from the top of each byte. A byte after 0xFF carries only seven, so FF 7F yields
// 15 bits. Past the end it returns 0 and sets overrun, which stays set, so callers may read a
// group of bits and check once.
uint32_t PacketBits::Bit() {
    if (left == 0) {
        if (pos >= end) {
            overrun = true;
            return 0;
        }
        byte = cs[pos++];
        // lastFF still describes the previous byte here, so it must be used before the next line
        // updates it.
        left = lastFF ? 7 : 8;
        lastFF = byte == 0xFF;
    }
    --left;
    return (byte >> left) & 1u;
}

// Builds the levels from leaves to root, halving each side and rounding up: 3 by 3 gives 9 + 4 + 1
// = 14 nodes, with levels starting at 0, 9 and 13.
void TagTree::Init(uint32_t w, uint32_t h) {
    levels.clear();
    uint32_t total = 0;
    for (;;) {
        levels.push_back({w, h, total});
        total += w * h;
        // The cap matches idx in Decode and ends the loop for a zero side, which halving would not
        // bring to 1.
        if ((w == 1 && h == 1) || levels.size() >= 32) break;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    nodes.assign(total, Node{});
}

// Tells whether the leaf's value is below threshold, walking from root to leaf. Nodes keep their
// bounds between calls, so a later call with a higher threshold resumes where this one stopped. A
// false result may also mean overrun, so callers must check that.
bool TagTree::Decode(PacketBits& bits, uint32_t x, uint32_t y, uint32_t threshold) {
    uint32_t idx[32];
    const size_t n = levels.size();
    for (size_t k = 0; k < n; ++k) idx[k] = (y >> k) * levels[k].w + (x >> k) + levels[k].first;
    uint32_t low0 = 0;
    for (size_t k = n; k-- > 0;) {
        Node& node = nodes[idx[k]];
        // A child's value is at least its parent's, so it starts from the parent's bound; reading
        // bits for those steps would put the stream position out of step.
        uint32_t low = std::max(node.low, low0);
        while (low < threshold && low < node.value) {
            const uint32_t b = bits.Bit();
            if (bits.overrun) return false;
            if (b)
                node.value = low;
            else
                ++low;
        }
        node.low = low;
        low0 = low;
    }
    return nodes[idx[0]].value < threshold;
}

// Returns 0 or a refusal code. On refusal out is untouched, but params may already be filled, so
// it is meaningful only after a 0.
uint8_t KevoHtParseTile(const uint8_t* chunk, size_t chunkLength, uint32_t tw, uint32_t th, uint32_t channels,
                        uint32_t chunkPosition, uint32_t coefBase, std::vector<HtCodeblockJob>& out,
                        HtTileParams& params) {
    if (!chunk || chunkLength < 120) return 1;
    const uint8_t* h = chunk;
    float eps, step;
    std::memcpy(&eps, h + 14, 4);
    std::memcpy(&step, h + 18, 4);
    const uint32_t levels = h[8];
    const bool pow2 = tw != 0 && (tw & (tw - 1)) == 0;
    // The float tests are negated ranges so that NaN is refused too. The limits on tw and levels
    // bound the array sizes and shifts below.
    if (le32(h) != 0x4A54484Bu || (h[4] != 1 && h[4] != 2) || (channels != 3 && channels != 4) || h[5] != channels ||
        h[6] != 1 || levels < 1 || levels > 6 || h[9] != 1 || le16(h + 10) != tw || le16(h + 12) != th ||
        (h[26] & 1) != 0 || !(eps > 0.f && eps < 1.f) || !(step > 0.f && step < 1.f) || tw < 64 || tw > 1024 ||
        tw != th || !pow2)
        return 2;
    if (h[4] == 2 && !(eps > 0.002f && h[27] > (h[26] >> 1))) return 2;
    // Held in 64 bits, so adding 56 cannot wrap for a length near 2^32.
    const uint64_t N = le32(h + 22);
    if (N + 56 > chunkLength) return 7;
    params.channels = channels;
    params.levels = levels;
    params.step = step;
    params.epsilon = eps;
    params.version = h[4];
    params.residualAndLo = h[26];
    params.hi = h[27];
    const uint8_t* cs = chunk + 56;
    if (N < 6 || be16(cs) != 0xFF4F) return 3;

    // Main header.
    size_t p = 2;
    bool siz = false, cod = false, qcd = false, sop = false, eph = false;
    uint32_t guard = 0;
    // One exponent for LL and three for each of up to six levels.
    uint32_t exps[3 * 6 + 1] = {};
    for (;;) {
        if (p + 4 > N) return 3;
        const uint32_t m = be16(cs + p);
        if (m == 0xFF90) break;
        const uint32_t L = be16(cs + p + 2);
        if (L < 2 || p + 2 + L > N) return 3;
        const uint8_t* s = cs + p + 4;
        const uint32_t len = L - 2;
        switch (m) {
        case 0xFF51:
            if (len < 36 + 3 * channels || be32(s + 2) != tw || be32(s + 6) != th || be32(s + 10) != 0 ||
                be32(s + 14) != 0 || be32(s + 18) != tw || be32(s + 22) != th || be32(s + 26) != 0 ||
                be32(s + 30) != 0 || be16(s + 34) != channels)
                return 3;
            for (uint32_t k = 0; k < channels; ++k)
                if (s[36 + 3 * k] != 0x8F || s[37 + 3 * k] != 1 || s[38 + 3 * k] != 1) return 3;
            siz = true;
            break;
        case 0xFF52:
            // Demands one layer, 64 by 64 blocks and, with the check below, one precinct per
            // resolution, so each resolution of each component has exactly one packet.
            if (len < 10 || s[0] > 7 || s[1] != 2 || be16(s + 2) != 1 || s[4] != 0 || s[5] != levels || s[6] != 4 ||
                s[7] != 4 || s[8] != 0x40 || s[9] != 1)
                return 3;
            if (s[0] & 1) {
                if (len < 10 + levels + 1) return 3;
                for (uint32_t i = 0; i <= levels; ++i)
                    if (s[10 + i] != 0xFF) return 3;
            }
            sop = (s[0] & 2) != 0;
            eph = (s[0] & 4) != 0;
            cod = true;
            break;
        case 0xFF5C:
            if (len < 1 || (s[0] & 0x1F) != 0 || !cod || len < 3 * levels + 2) return 3;
            guard = s[0] >> 5;
            for (uint32_t b = 0; b < 3 * levels + 1; ++b) exps[b] = s[1 + b] >> 3;
            qcd = true;
            break;
        case 0xFF50:
        case 0xFF55:
        case 0xFF57:
        case 0xFF64: break;
        default: return 3;
        }
        p += 2 + L;
    }
    if (!siz || !cod || !qcd) return 3;

    // Bands in the dyadic layout, LL first, then HL, LH, HH of each resolution.
    std::vector<Band> proto;
    {
        Band ll;
        ll.side = tw >> levels;
        proto.push_back(ll);
        for (uint32_t r = 1; r <= levels; ++r) {
            // With tw 512 and 5 levels, LL and resolution 1 have side 16 and resolution 5 has side
            // 256.
            const uint32_t s = tw >> (levels + 1 - r);
            Band b;
            b.side = s;
            b.x0 = s, b.y0 = 0;
            proto.push_back(b);
            b.x0 = 0, b.y0 = s;
            proto.push_back(b);
            b.x0 = s, b.y0 = s;
            proto.push_back(b);
        }
        uint32_t first = 0;
        for (size_t b = 0; b < proto.size(); ++b) {
            Band& band = proto[b];
            // A tile of 64 with 6 levels stops here, as its LL side is 1.
            if (band.side < 2 || (band.side & 1)) return 6;
            const uint32_t K = exps[b] + guard;
            if (K < 1 || K - 1 > 30) return 3;
            band.kmax = K - 1;
            band.blocks = (band.side + 63) >> 6;
            band.firstBlock = first;
            first += band.blocks * band.blocks;
        }
    }
    const uint32_t blocksPerComp = proto.back().firstBlock + proto.back().blocks * proto.back().blocks;
    std::vector<std::vector<Band>> comps(channels, proto);
    for (auto& c : comps)
        for (auto& b : c) {
            b.incl.Init(b.blocks, b.blocks);
            b.zero.Init(b.blocks, b.blocks);
        }
    std::vector<uint8_t> lblock(size_t(channels) * blocksPerComp, 3), included(size_t(channels) * blocksPerComp, 0);
    std::vector<HtCodeblockJob> jobs;
    const uint32_t totalPackets = (levels + 1) * channels;
    uint32_t packet = 0;

    auto bandsOf = [&](uint32_t r, uint32_t& first, uint32_t& count) {
        first = r == 0 ? 0 : 1 + 3 * (r - 1);
        count = r == 0 ? 1 : 3;
    };

    std::vector<Pending> pend;
    while (p + 12 <= N && packet < totalPackets) {
        if (be16(cs + p) != 0xFF90 || be16(cs + p + 2) != 10 || be16(cs + p + 4) != 0) return 3;
        const uint32_t psot = be32(cs + p + 6);
        size_t partEnd;
        // A zero length means the tile-part runs to the end of the data; otherwise it must hold at
        // least its 12-byte header and the 2-byte start-of-data marker.
        if (psot == 0) {
            partEnd = N;
        } else {
            if (psot < 14 || uint64_t(p) + psot > N) return 7;
            partEnd = p + psot;
        }
        size_t q = p + 12;
        for (;;) {
            if (q + 2 > partEnd) return 3;
            const uint32_t m = be16(cs + q);
            if (m == 0xFF93) {
                q += 2;
                break;
            }
            if (m != 0xFF58 && m != 0xFF64) return 3;
            if (q + 4 > partEnd) return 3;
            const uint32_t L = be16(cs + q + 2);
            if (L < 2 || q + 2 + L > partEnd) return 3;
            q += 2 + L;
        }
        while (q < partEnd && packet < totalPackets) {
            // Packets run through the components of one resolution before the next: with 3
            // channels, packet 7 is resolution 2, component 1.
            const uint32_t r = packet / channels, comp = packet % channels;
            if (sop) {
                if (q + 6 > partEnd || be16(cs + q) != 0xFF91) return 4;
                q += 6;
            }
            PacketBits bits;
            bits.cs = cs;
            bits.pos = q;
            bits.end = partEnd;
            pend.clear();
            const uint32_t nonEmpty = bits.Bit();
            if (bits.overrun) return 4;
            uint32_t bFirst, bCount;
            bandsOf(r, bFirst, bCount);
            if (nonEmpty) {
                for (uint32_t b = bFirst; b < bFirst + bCount; ++b) {
                    Band& band = comps[comp][b];
                    for (uint32_t y = 0; y < band.blocks; ++y)
                        for (uint32_t x = 0; x < band.blocks; ++x) {
                            const bool in = band.incl.Decode(bits, x, y, 1);
                            if (bits.overrun) return 4;
                            if (!in) continue;
                            // Raises the threshold until the leaf's value is known: value 3 fails
                            // at 1, 2 and 3, passes at 4, and gives missing = 3.
                            uint32_t t = 1;
                            while (!band.zero.Decode(bits, x, y, t)) {
                                if (bits.overrun) return 4;
                                if (++t >= 41) return 4;
                            }
                            if (bits.overrun) return 4;
                            const uint32_t missing = t - 1;
                            uint32_t passes;
                            if (!bits.Bit()) {
                                passes = 1;
                            } else if (!bits.Bit()) {
                                passes = 2;
                            } else {
                                uint32_t v = (bits.Bit() << 1) | bits.Bit();
                                if (v < 3) {
                                    passes = 3 + v;
                                } else {
                                    v = 0;
                                    for (int i = 0; i < 5; ++i) v = (v << 1) | bits.Bit();
                                    if (v < 31) {
                                        passes = 6 + v;
                                    } else {
                                        v = 0;
                                        for (int i = 0; i < 7; ++i) v = (v << 1) | bits.Bit();
                                        passes = 37 + v;
                                    }
                                }
                            }
                            if (bits.overrun) return 4;
                            uint8_t& lb = lblock[size_t(comp) * blocksPerComp + band.firstBlock + y * band.blocks + x];
                            // Each 1 bit widens the length field, which starts at three bits: 110
                            // makes it five. The cap at 32 keeps the length within its type.
                            while (bits.Bit()) {
                                if (++lb > 32) return 4;
                            }
                            if (bits.overrun) return 4;
                            if (passes > 1) return 5;
                            uint32_t length = 0;
                            for (uint32_t i = 0; i < lb; ++i) length = (length << 1) | bits.Bit();
                            if (bits.overrun || pend.size() >= 1024) return 4;
                            pend.push_back({b, x, y, length, missing});
                        }
                }
            }
            // A header ending on 0xFF is followed by a stuffed byte.
            q = bits.pos;
            if (bits.lastFF) {
                if (q >= partEnd) return 4;
                ++q;
            }
            if (eph) {
                if (q + 2 > partEnd || be16(cs + q) != 0xFF92) return 4;
                q += 2;
            }
            // Bodies follow in the order of their headers, so q must advance by each length in
            // turn.
            for (const Pending& pd : pend) {
                const Band& band = comps[comp][pd.band];
                if (uint64_t(q) + pd.length > partEnd) return 7;
                const uint32_t w = std::min(64u, band.side - 64 * pd.x), hh = std::min(64u, band.side - 64 * pd.y);
                if ((w & 1) || (hh & 1)) return 6;
                uint8_t& inc = included[size_t(comp) * blocksPerComp + band.firstBlock + pd.y * band.blocks + pd.x];
                if (inc) return 5;
                inc = 1;
                const uint32_t lcup = pd.length;
                if (lcup < 2) return 7;
                // The last byte and the low four bits before it give the length of the segment's
                // tail: final bytes 35 02 (hex) give 16 * 2 + 5 = 37. That cannot exceed the
                // segment itself.
                const uint32_t scup = 16u * cs[q + lcup - 1] + (cs[q + lcup - 2] & 0xF);
                if (scup < 2 || scup > 4079 || scup > lcup) return 7;
                if (pd.missing > 29) return 6;
                HtCodeblockJob j;
                j.data_offset = uint32_t(chunkPosition + 56 + q);
                j.length = lcup;
                j.size = w | (hh << 16);
                j.tile = 0;
                // Component planes are stacked vertically. For tw = th = 512, component 1, a band
                // at (0, 256) and block (1, 0), this is 768 * 512 + 64 = 393280, plus coefBase.
                j.out_offset = ((comp * th + 64 * pd.y + band.y0) * tw + 64 * pd.x + band.x0) + coefBase;
                j.out_stride = tw;
                j.missing_msbs = pd.missing;
                j.kmax = band.kmax;
                jobs.push_back(j);
                q += lcup;
            }
            ++packet;
        }
        p = partEnd;
    }
    if (packet < totalPackets) return 7;

    // Blocks that no packet carried get a job too, so each block of the tile has exactly one;
    // length, data_offset and missing_msbs are not set here.
    for (uint32_t comp = 0; comp < channels; ++comp)
        for (const Band& band : comps[comp])
            for (uint32_t y = 0; y < band.blocks; ++y)
                for (uint32_t x = 0; x < band.blocks; ++x) {
                    if (included[size_t(comp) * blocksPerComp + band.firstBlock + y * band.blocks + x]) continue;
                    HtCodeblockJob j;
                    const uint32_t w = std::min(64u, band.side - 64 * x), hh = std::min(64u, band.side - 64 * y);
                    j.size = w | (hh << 16);
                    j.out_offset = ((comp * th + 64 * y + band.y0) * tw + 64 * x + band.x0) + coefBase;
                    j.out_stride = tw;
                    j.kmax = band.kmax;
                    jobs.push_back(j);
                }
    out.insert(out.end(), jobs.begin(), jobs.end());
    return 0;
}

}  // namespace kevo::gpu
