// Typed key/value store carried in a .kvfx metadata block, and readers of well-known keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kevo/kevo_format.h"

namespace kevo {

// These numbers are written into each serialized record, so existing ones must keep their meaning;
// a new kind takes an unused number.
enum KevoMetaType : uint16_t {
    MetaInt32 = 1,
    MetaInt64 = 2,
    MetaFloat = 3,
    MetaDouble = 4,
    MetaString = 5,
    MetaVec2 = 6,
    MetaVec3 = 7,
    MetaVec4 = 8,
    MetaMat4x4 = 9,
    MetaBox3D = 10,
    MetaDistortion = 11,
    MetaSphericalHarmonics = 12,
};

// Stored byte for byte as 24 bytes, min before max, so reordering the fields changes the stored
// form.
struct KevoBox3D {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};
// Copied as one 20-byte value in declaration order; inserting a field would shift those after it
// and break the size used by the getter and setter.
struct KevoDistortionModel {
    float k1 = 0, k2 = 0, k3 = 0, p1 = 0, p2 = 0;
};
// 27 floats of 4 bytes give the 108 bytes that the getter, the setter and kevoMetaTypeSize must
// agree on.
struct KevoSphericalHarmonics9 {
    float coeffs[27] = {};
};
using KevoVec2 = std::array<float, 2>;
using KevoVec3 = std::array<float, 3>;
using KevoVec4 = std::array<float, 4>;
using KevoMat4x4 = std::array<float, 16>;

// Byte size of a kind's value; 0 for strings and unknown kinds.
uint32_t kevoMetaTypeSize(uint16_t type);

// Entries sit in a vector in insertion order and lookups scan it. There is no locking, so a thread
// that changes the store must not overlap with others using it.
class KevoMetadataStore {
public:
    struct InternalEntry {
        std::string key;
        uint16_t type = 0;
        // Raw bytes in the machine's own representation; setString includes the terminating zero
        // here.
        std::vector<uint8_t> value;
    };

    // Null when the key is absent. The pointer is into the vector, so don't hold it across a
    // setter, clear or deserialize.
    const InternalEntry* findEntry(std::string_view key) const;

    std::optional<int32_t> getInt32(std::string_view key) const;
    std::optional<int64_t> getInt64(std::string_view key) const;
    std::optional<float> getFloat(std::string_view key) const;
    std::optional<double> getDouble(std::string_view key) const;
    std::optional<std::string_view> getString(std::string_view key) const;
    std::optional<KevoVec2> getVec2(std::string_view key) const;
    std::optional<KevoVec3> getVec3(std::string_view key) const;
    std::optional<KevoVec4> getVec4(std::string_view key) const;
    std::optional<KevoMat4x4> getMat4x4(std::string_view key) const;
    std::optional<KevoBox3D> getBox3D(std::string_view key) const;
    std::optional<KevoDistortionModel> getDistortion(std::string_view key) const;
    std::optional<KevoSphericalHarmonics9> getSphericalHarmonics(std::string_view key) const;

    void setInt32(std::string_view key, int32_t v);
    void setInt64(std::string_view key, int64_t v);
    void setFloat(std::string_view key, float v);
    void setDouble(std::string_view key, double v);
    void setString(std::string_view key, std::string_view v);
    void setVec2(std::string_view key, float x, float y);
    void setVec3(std::string_view key, float x, float y, float z);
    // v must point to at least 4 floats and the matrix below to 16, as no length is passed that
    // could be checked.
    void setVec4(std::string_view key, const float* v);
    void setMat4x4(std::string_view key, const float* m);
    void setBox3D(std::string_view key, const KevoBox3D& b);
    void setDistortion(std::string_view key, const KevoDistortionModel& d);
    void setSphericalHarmonics(std::string_view key, const KevoSphericalHarmonics9& s);
    // type and count are not compared: MetaVec3 with a count of 2 stores 8 bytes, and getVec3,
    // which needs 12, then finds nothing.
    void setFloatsRaw(std::string_view key, uint16_t type, const float* v, size_t count);

    std::vector<std::string_view> getKeys() const;
    const std::vector<InternalEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // Replaces what out held; an empty store produces an empty buffer, not a header with a zero
    // count.
    void serialize(std::vector<uint8_t>& out) const;
    // Replaces the current entries. Success doesn't mean that every record was kept, since some
    // malformed ones are skipped.
    KevoResult deserialize(std::span<const uint8_t> bytes);

private:
    void setRaw(std::string_view key, uint16_t type, const void* data, size_t size);
    const InternalEntry* typed(std::string_view key, uint16_t type, size_t size) const;
    std::vector<InternalEntry> entries_;
};

struct KevoOcioMetadata {
    std::string colorspace;
    std::string display;
    std::string view;
    std::string config;
    int32_t configHash = 0;

    static std::optional<KevoOcioMetadata> extractFromStore(const KevoMetadataStore& store);
};

// Fields whose keys are absent keep these defaults. hasWorldToCamera tells a stored identity
// matrix from the default one.
struct KevoSceneCamera {
    bool hasWorldToCamera = false;
    KevoMat4x4 worldToCamera = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float focal = 0;
    KevoVec2 aperture = {0, 0};
    KevoVec2 filmOffset = {0, 0};
    float fNumber = 0;
    float focusDistance = 0;
    KevoVec2 nearFar = {0, 0};
    float pixelAspect = 1;
    int32_t frameNumber = 0;
    double frameTime = 0;
    float frameRate = 0;
    std::string cameraName;
    std::string units = "m";

    static std::optional<KevoSceneCamera> read(const KevoMetadataStore& store);
};

uint32_t kevoFnv1a32(std::string_view bytes);

}  // namespace kevo
