// Parses arbitrary bytes as a metadata block; what it keeps must serialize and parse back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "kevo/kevo_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kevo::KevoMetadataStore s;
    (void)s.deserialize(std::span<const uint8_t>(data, size));
    for (auto key : s.getKeys()) {
        (void)s.getString(key);
        (void)s.getDouble(key);
        (void)s.getMat4x4(key);
    }
    (void)kevo::KevoSceneCamera::read(s);
    (void)kevo::KevoOcioMetadata::extractFromStore(s);
    std::vector<uint8_t> once, twice;
    s.serialize(once);
    kevo::KevoMetadataStore t;
    if (t.deserialize(once) != kevo::Success) std::abort();
    t.serialize(twice);
    if (once != twice) std::abort();
    return 0;
}
