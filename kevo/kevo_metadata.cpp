/*
 * Keeps typed metadata values as raw bytes under string keys and converts the whole set to and
 * from one packed block. The setters funnel into setRaw, which replaces or appends an entry, while
 * the fixed-size getters pass through typed and valueOf, which check kind and length before
 * copying bytes out. serialize writes a header, a table of 16-byte records, a key pool and a value
 * pool, and deserialize rebuilds the entries from that layout. The two readers at the end gather
 * well-known keys into plain structs, so the store must be filled before they run.
 */
#include "kevo/kevo_metadata.h"

#include <cstring>

namespace kevo {

using namespace detail;

// deserialize relies on this to know how many pool bytes a value takes, so a new fixed-size kind
// needs a case here; without one its entries load with an empty value.
uint32_t kevoMetaTypeSize(uint16_t type) {
    switch (type) {
    case MetaInt32:
    case MetaFloat: return 4;
    case MetaInt64:
    case MetaDouble:
    case MetaVec2: return 8;
    case MetaVec3: return 12;
    case MetaVec4: return 16;
    case MetaMat4x4: return 64;
    case MetaBox3D: return 24;
    case MetaDistortion: return 20;
    case MetaSphericalHarmonics: return 108;
    default: return 0;
    }
}

// FNV-1a: each byte is XORed in before the multiply, and the product wraps modulo 2^32. The loop
// variable is unsigned because a sign-extended byte such as 0xE9 would also flip the upper 24 bits
// and change the hash.
uint32_t kevoFnv1a32(std::string_view bytes) {
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Linear search in insertion order, so if a loaded block repeats a key, the first entry wins.
const KevoMetadataStore::InternalEntry* KevoMetadataStore::findEntry(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.key == key) return &e;
    return nullptr;
}

// Gate for the fixed-size getters: a missing key, another kind and too few bytes all give null.
// The length test is what lets valueOf copy sizeof(T) bytes without reading past the value;
// surplus bytes are ignored.
const KevoMetadataStore::InternalEntry* KevoMetadataStore::typed(std::string_view key, uint16_t type,
                                                                 size_t size) const {
    const InternalEntry* e = findEntry(key);
    if (!e || e->type != type || e->value.size() < size) return nullptr;
    return e;
}

template <typename T>
static std::optional<T> valueOf(const KevoMetadataStore::InternalEntry* e) {
    if (!e) return std::nullopt;
    T v;
    // Copies rather than casting the pointer, because the vector holds plain bytes and no T object
    // to refer to.
    std::memcpy(&v, e->value.data(), sizeof(T));
    return v;
}

std::optional<int32_t> KevoMetadataStore::getInt32(std::string_view key) const {
    return valueOf<int32_t>(typed(key, MetaInt32, 4));
}
std::optional<int64_t> KevoMetadataStore::getInt64(std::string_view key) const {
    return valueOf<int64_t>(typed(key, MetaInt64, 8));
}
std::optional<float> KevoMetadataStore::getFloat(std::string_view key) const {
    return valueOf<float>(typed(key, MetaFloat, 4));
}
// Also accepts a float entry and widens it. The other numeric getters want the exact kind, so
// getInt64 on an int32 entry returns nothing.
std::optional<double> KevoMetadataStore::getDouble(std::string_view key) const {
    if (auto d = valueOf<double>(typed(key, MetaDouble, 8))) return d;
    if (auto f = valueOf<float>(typed(key, MetaFloat, 4))) return double(*f);
    return std::nullopt;
}
std::optional<std::string_view> KevoMetadataStore::getString(std::string_view key) const {
    const InternalEntry* e = findEntry(key);
    if (!e || e->type != MetaString || e->value.empty()) return std::nullopt;
    const char* p = reinterpret_cast<const char*>(e->value.data());
    // The view stops at the first zero or at the end of the value, whichever comes first. It
    // points into the entry, so a caller that keeps the text must copy it, as the readers below
    // do.
    return std::string_view(p, strnlen(p, e->value.size()));
}
std::optional<KevoVec2> KevoMetadataStore::getVec2(std::string_view key) const {
    return valueOf<KevoVec2>(typed(key, MetaVec2, 8));
}
std::optional<KevoVec3> KevoMetadataStore::getVec3(std::string_view key) const {
    return valueOf<KevoVec3>(typed(key, MetaVec3, 12));
}
std::optional<KevoVec4> KevoMetadataStore::getVec4(std::string_view key) const {
    return valueOf<KevoVec4>(typed(key, MetaVec4, 16));
}
std::optional<KevoMat4x4> KevoMetadataStore::getMat4x4(std::string_view key) const {
    return valueOf<KevoMat4x4>(typed(key, MetaMat4x4, 64));
}
std::optional<KevoBox3D> KevoMetadataStore::getBox3D(std::string_view key) const {
    return valueOf<KevoBox3D>(typed(key, MetaBox3D, 24));
}
std::optional<KevoDistortionModel> KevoMetadataStore::getDistortion(std::string_view key) const {
    return valueOf<KevoDistortionModel>(typed(key, MetaDistortion, 20));
}
std::optional<KevoSphericalHarmonics9> KevoMetadataStore::getSphericalHarmonics(std::string_view key) const {
    return valueOf<KevoSphericalHarmonics9>(typed(key, MetaSphericalHarmonics, 108));
}

// An existing key is overwritten in place, kind included, so setters never create a duplicate and
// an entry keeps its position in getKeys and serialize.
void KevoMetadataStore::setRaw(std::string_view key, uint16_t type, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (auto& e : entries_) {
        if (e.key == key) {
            e.type = type;
            e.value.assign(bytes, bytes + size);
            return;
        }
    }
    InternalEntry e;
    e.key = std::string(key);
    e.type = type;
    e.value.assign(bytes, bytes + size);
    entries_.push_back(std::move(e));
}

void KevoMetadataStore::setInt32(std::string_view key, int32_t v) { setRaw(key, MetaInt32, &v, 4); }
void KevoMetadataStore::setInt64(std::string_view key, int64_t v) { setRaw(key, MetaInt64, &v, 8); }
void KevoMetadataStore::setFloat(std::string_view key, float v) { setRaw(key, MetaFloat, &v, 4); }
void KevoMetadataStore::setDouble(std::string_view key, double v) { setRaw(key, MetaDouble, &v, 8); }
void KevoMetadataStore::setString(std::string_view key, std::string_view v) {
    std::vector<uint8_t> b(v.begin(), v.end());
    // The terminator is stored as part of the value because deserialize finds the end of a string
    // by searching for it: "hi" takes 3 bytes. Text with a zero inside reads back cut at that
    // zero.
    b.push_back(0);
    setRaw(key, MetaString, b.data(), b.size());
}
void KevoMetadataStore::setFloatsRaw(std::string_view key, uint16_t type, const float* v, size_t count) {
    setRaw(key, type, v, count * sizeof(float));
}
void KevoMetadataStore::setVec2(std::string_view key, float x, float y) {
    float v[2] = {x, y};
    setFloatsRaw(key, MetaVec2, v, 2);
}
void KevoMetadataStore::setVec3(std::string_view key, float x, float y, float z) {
    float v[3] = {x, y, z};
    setRaw(key, MetaVec3, v, 12);
}
void KevoMetadataStore::setVec4(std::string_view key, const float* v) { setFloatsRaw(key, MetaVec4, v, 4); }
void KevoMetadataStore::setMat4x4(std::string_view key, const float* m) { setFloatsRaw(key, MetaMat4x4, m, 16); }
void KevoMetadataStore::setBox3D(std::string_view key, const KevoBox3D& b) { setRaw(key, MetaBox3D, &b, 24); }
void KevoMetadataStore::setDistortion(std::string_view key, const KevoDistortionModel& d) {
    setRaw(key, MetaDistortion, &d, 20);
}
void KevoMetadataStore::setSphericalHarmonics(std::string_view key, const KevoSphericalHarmonics9& s) {
    setRaw(key, MetaSphericalHarmonics, &s, 108);
}

// The views point into the stored keys, so adding or clearing entries can leave them dangling.
std::vector<std::string_view> KevoMetadataStore::getKeys() const {
    std::vector<std::string_view> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_) keys.emplace_back(e.key);
    return keys;
}

void KevoMetadataStore::serialize(std::vector<uint8_t>& out) const {
    out.clear();
    if (entries_.empty()) return;
    // With int32 "a" and string "bc" = "hi", the key pool becomes 2 + 3 = 5 bytes with key offsets
    // 0 and 2, the value pool 3 bytes, and the block 16 + 2 * 16 + 5 + 3 = 56 bytes.
    std::vector<uint8_t> keys, values, table(16 * entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto& e = entries_[i];
        uint8_t* t = table.data() + 16 * i;
        wr32(t, kevoFnv1a32(e.key));
        wr32(t + 4, uint32_t(keys.size()));
        wr16(t + 8, e.type);
        wr16(t + 10, 0);
        keys.insert(keys.end(), e.key.begin(), e.key.end());
        keys.push_back(0);
        // Small non-string values sit in the record itself, zero-padded to 4 bytes. Strings go to
        // the pool even when short, since deserialize looks for them only there.
        if (e.type != MetaString && e.value.size() <= 4) {
            uint8_t inl[4] = {0, 0, 0, 0};
            detail::copyBytes(inl, e.value.data(), e.value.size());
            std::memcpy(t + 12, inl, 4);
        } else {
            wr32(t + 12, uint32_t(values.size()));
            values.insert(values.end(), e.value.begin(), e.value.end());
        }
    }
    out.resize(16);
    wr32(out.data(), uint32_t(entries_.size()));
    wr32(out.data() + 4, uint32_t(keys.size()));
    wr32(out.data() + 8, uint32_t(values.size()));
    wr32(out.data() + 12, 0);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), keys.begin(), keys.end());
    out.insert(out.end(), values.begin(), values.end());
}

KevoResult KevoMetadataStore::deserialize(std::span<const uint8_t> bytes) {
    // Cleared before any check, so a rejected block doesn't leave the previous contents behind.
    entries_.clear();
    if (bytes.empty()) return Success;
    if (bytes.size() < 16) return CorruptHeader;
    const uint64_t n = rd32(bytes.data()), K = rd32(bytes.data() + 4), V = rd32(bytes.data() + 8);
    // 64-bit sums: a hostile count cannot wrap past the real length.
    if (uint64_t(bytes.size()) < 16 + 16 * n + K + V) return CorruptHeader;
    if (n == 0) return Success;
    const uint8_t* table = bytes.data() + 16;
    const uint8_t* keyPool = table + 16 * n;
    const uint8_t* valuePool = keyPool + K;
    entries_.reserve(size_t(n));
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* t = table + 16 * i;
        const uint32_t keyOff = rd32(t + 4);
        const uint16_t type = rd16(t + 8);
        const uint32_t field = rd32(t + 12);
        // A key offset outside the pool rejects the block, whereas the faults tested below only
        // drop the one entry and the loop goes on.
        if (keyOff >= K) return CorruptHeader;
        // The key ends at the next 0 inside the key pool; a key without one is dropped.
        const void* keyEnd = std::memchr(keyPool + keyOff, 0, size_t(K - keyOff));
        if (!keyEnd) continue;
        InternalEntry e;
        e.key.assign(reinterpret_cast<const char*>(keyPool + keyOff),
                     static_cast<const uint8_t*>(keyEnd) - (keyPool + keyOff));
        e.type = type;
        // These two kinds are held in the record's last 4 bytes; for the others the same field is
        // an offset into the value pool.
        if (type == MetaInt32 || type == MetaFloat) {
            e.value.assign(t + 12, t + 16);
        } else if (type == MetaString) {
            if (field >= V) continue;
            const void* end = std::memchr(valuePool + field, 0, size_t(V - field));
            if (!end) continue;
            // Keeps the terminating zero, so a loaded string has the same bytes as one stored by
            // setString.
            e.value.assign(valuePool + field, static_cast<const uint8_t*>(end) + 1);
        } else if (uint32_t sz = kevoMetaTypeSize(type); sz != 0) {
            // A value that would run past the pool is dropped: with V = 20, a 12-byte vector at
            // offset 10 would need 22 bytes.
            if (!fitsInside(field, sz, V)) continue;
            e.value.assign(valuePool + field, valuePool + field + sz);
        }
        entries_.push_back(std::move(e));
    }
    return Success;
}

std::optional<KevoOcioMetadata> KevoOcioMetadata::extractFromStore(const KevoMetadataStore& store) {
    auto cs = store.getString("ocio.colorspace");
    const auto* e = store.findEntry("ocio.colorspace");
    // Presence is judged by the entry and its kind, not by cs, so a string entry without any bytes
    // still yields a result with an empty colorspace.
    if (!e || e->type != MetaString) return std::nullopt;
    KevoOcioMetadata m;
    if (cs) m.colorspace = std::string(*cs);
    if (auto v = store.getString("ocio.display")) m.display = std::string(*v);
    if (auto v = store.getString("ocio.view")) m.view = std::string(*v);
    if (auto v = store.getString("ocio.config")) m.config = std::string(*v);
    if (auto v = store.getInt32("ocio.config_hash")) m.configHash = *v;
    return m;
}

std::optional<KevoSceneCamera> KevoSceneCamera::read(const KevoMetadataStore& store) {
    KevoSceneCamera c;
    bool found = false;
    if (auto m = store.getMat4x4("cam.world_to_camera")) {
        c.worldToCamera = *m;
        c.hasWorldToCamera = true;
        found = true;
    }
    if (auto v = store.getFloat("cam.focal")) {
        c.focal = *v;
        found = true;
    }
    if (auto v = store.getVec2("cam.aperture")) {
        c.aperture = *v;
        found = true;
    }
    if (auto v = store.getVec2("cam.film_offset")) c.filmOffset = *v;
    if (auto v = store.getFloat("cam.fnumber")) c.fNumber = *v;
    if (auto v = store.getFloat("cam.focus_distance")) c.focusDistance = *v;
    if (auto v = store.getVec2("cam.near_far")) c.nearFar = *v;
    if (auto v = store.getFloat("cam.pixel_aspect")) c.pixelAspect = *v;
    if (auto v = store.getInt32("frame.number")) c.frameNumber = *v;
    if (auto v = store.getDouble("frame.time")) c.frameTime = *v;
    if (auto v = store.getFloat("frame.rate")) c.frameRate = *v;
    if (auto v = store.getString("cam.name")) c.cameraName = std::string(*v);
    if (auto v = store.getString("cam.units")) c.units = std::string(*v);
    // Only the matrix, the focal value or the aperture counts as evidence of a camera. A store
    // holding just cam.near_far and frame.number gives nothing, although both were read.
    if (!found) return std::nullopt;
    return c;
}

}  // namespace kevo
