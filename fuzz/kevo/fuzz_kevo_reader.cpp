// Opens arbitrary bytes as a .kvfx container and reads every layer every way the player does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kevo/kevo_reader.h"

// A refused input ends the run quietly, and the results of the reads are ignored: bad data may
// fail, and only a crash or a sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kevo::KevoReader r;
    if (r.openMemory(data, size) != kevo::Success) return 0;
    constexpr uint64_t kCap = 16u << 20;  // the harness's own buffer limit, as a caller's would be
    (void)r.isDisguisedResidual();
    for (const auto& d : r.aovs) {
        (void)r.isBc6h(d.id);
        (void)r.isTemporalResidual(d.id);
        (void)r.getMaxReduction(d.id);
        for (uint32_t m = 0; m < r.mipCount; ++m) {
            (void)r.findEquivalentAov(d.id, m);
            // The required size depends on the input, so it is compared with the 16 MiB cap before
            // anything is allocated.
            const uint64_t need = r.getAovMipRequiredBufferSize(d, m);
            if (need <= kCap) {
                std::vector<uint8_t> out(static_cast<size_t>(need));
                (void)r.readAovMip(d.id, m, out, true);
                (void)r.readAovMip(d.id, m, out, false);
                if (m == 0) {
                    // Stands in for the previous frame: zeroed pixels in a buffer as large as
                    // level 0 needs, kept alive by this scope while ref points at them.
                    std::vector<uint8_t> prev(out.size(), 0);
                    kevo::KevoTemporalRef ref;
                    ref.width = r.width;
                    ref.height = r.height;
                    ref.channels = d.channels;
                    ref.dataType = d.dataType;
                    ref.previousPixels = prev.data();
                    (void)r.readAovMip(d.id, 0, out, true, &ref);
                }
                (void)r.readAovRegion(d.id, m, 0, 0, 1, 1, out);
            }
            // Stored blocks have their own size and so their own cap check; a level too large to
            // decode here may still be read as blocks.
            const uint64_t blocks = r.getAovMipBlocksSize(m);
            if (blocks <= kCap) {
                std::vector<uint8_t> b(static_cast<size_t>(blocks));
                (void)r.readAovMipBlocks(d.id, m, b);
            }
        }
        const uint64_t reduced = r.getAovMipRequiredBufferSize(d, 1);
        if (r.getAovRequiredBufferSize(d) <= kCap) {
            std::vector<uint8_t> out(static_cast<size_t>(reduced));
            (void)r.readAovReduced(d.id, 1, out);
        }
    }
    return 0;
}
