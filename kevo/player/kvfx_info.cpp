/*
 * Answers questions about .kvfx files: which layers to show, the basic header facts, which layers
 * are equal at each mip level, and the first visible layer as float RGBA from memory. Companion
 * layers are filtered in one place, KvfxVisibleAovIndices, and both the equivalence lists and the
 * memory decoder build on its order. Equivalence results and already reported complaints are
 * shared between threads, each behind its own mutex.
 */
#include "kevo/player/kvfx_info.h"

#include <string.h>  // explicit_bzero
#include <sys/stat.h>

#include <cmath>
#include <list>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kevo/kevo_scratch.h"
#include "kevo/player/kvfx_bounds.h"
#include "kevo/player/kvfx_rgba.h"

// Returns positions in r.aovs, not AOV ids, in file order. A file holding nothing but companions
// returns them all, so the result is empty just when the file has no AOV.
std::vector<uint32_t> KvfxVisibleAovIndices(const kevo::KevoReader& r) {
    std::vector<uint32_t> v;
    // The views point into r.aovs, so the set is valid while the reader's list stays unchanged.
    std::unordered_set<std::string_view> names;
    for (const auto& d : r.aovs) names.insert(d.nameView());
    // Files written before long names kept their companion cut "name.bc6h" to
    // the 31 bytes a layer name holds: such a BC6H layer is a companion too.
    auto cutCompanion = [&](std::string_view n, uint32_t id) {
        if (n.size() != 31) return false;
        // Tries each cut that leaves one to four characters of the suffix: a 27-character name
        // ends in ".bc6", a 30-character one in ".". The uncut name must exist as a layer and the
        // AOV must really be BC6H, so an ordinary 31-character name ending in a dot stays visible.
        for (size_t k = 27; k <= 30; ++k)
            if (n.substr(k) == std::string_view(".bc6h").substr(0, 31 - k) && names.count(n.substr(0, k)))
                return r.isBc6h(id);
        return false;
    };
    for (uint32_t i = 0; i < r.aovs.size(); ++i) {
        const auto n = r.aovs[i].nameView();
        const bool companion = (n.size() > 5 && n.substr(n.size() - 5) == ".bc6h") || cutCompanion(n, r.aovs[i].id);
        if (!companion) v.push_back(i);
    }
    if (v.empty())
        for (uint32_t i = 0; i < r.aovs.size(); ++i) v.push_back(i);
    return v;
}

// Fills info from the file header; layerNames includes the companions. If the file does not open,
// info is left untouched, and without colour metadata colorSpace keeps its earlier value.
bool ReadKvfxInfo(const std::string& path, KvfxInfo& info) {
    kevo::KevoReader r;
    if (r.open(path) != kevo::Success) return false;
    info.width = r.width;
    info.height = r.height;
    info.mipLevels = r.mipCount;
    info.layerNames.clear();
    for (const auto& d : r.aovs) info.layerNames.emplace_back(d.nameView());
    if (auto o = kevo::KevoOcioMetadata::extractFromStore(r.metadata)) info.colorSpace = o->colorspace;
    return true;
}

namespace {
std::mutex g_equivMut;
std::list<std::pair<std::string, KvfxEquivalence>> g_memo;
std::mutex g_complainMut;
std::set<std::string> g_seen;
}  // namespace

// For each mip level, lists for every visible layer the position of the layer it equals, or its
// own position. With ids 5, 7 and 9 where 9 equals 5, the list is 0, 1, 0. A file that does not
// open gives no lists, and that result is remembered too.
KvfxEquivalence KvfxEquivalenceFor(const std::string& path) {
    struct stat st;
    // Size and modification time in nanoseconds are part of the key, so a rewritten file is read
    // again instead of being answered from the memo.
    std::string key = path + "|";
    if (::stat(path.c_str(), &st) == 0)
        key += std::to_string(st.st_size) + "|" +
               std::to_string(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    else
        key += "0|0";
    {
        std::lock_guard<std::mutex> lk(g_equivMut);
        for (auto it = g_memo.begin(); it != g_memo.end(); ++it)
            if (it->first == key) {
                // Moving the hit to the front keeps the list in order of last use, so the trimming
                // below drops the entry unused for longest.
                g_memo.splice(g_memo.begin(), g_memo, it);
                return g_memo.front().second;
            }
    }
    // The file is read without the lock, so a slow one does not hold up other callers. Two threads
    // may then compute the same key; the lookup simply takes the first entry.
    KvfxEquivalence e;
    kevo::KevoReader r;
    if (r.open(path) == kevo::Success) {
        const auto visible = KvfxVisibleAovIndices(r);
        std::unordered_map<uint32_t, int32_t> posOfId;
        for (size_t j = 0; j < visible.size(); ++j) posOfId.emplace(r.aovs[visible[j]].id, int32_t(j));
        e.levels = std::max<int>(r.mipCount, 1);
        for (int level = 0; level < e.levels; ++level) {
            std::vector<int32_t> list;
            for (size_t j = 0; j < visible.size(); ++j) {
                const auto& d = r.aovs[visible[j]];
                int32_t entry = int32_t(j);
                if (auto eq = r.findEquivalentAov(d.id, uint32_t(level)); eq && *eq != d.id) {
                    auto it = posOfId.find(*eq);
                    // An equal layer that is hidden, or that differs in channels or type, is not
                    // used, and the layer keeps its own position.
                    if (it != posOfId.end()) {
                        const auto& o = r.aovs[visible[size_t(it->second)]];
                        if (o.channels == d.channels && o.dataType == d.dataType) entry = it->second;
                    }
                }
                list.push_back(entry);
            }
            e.lists.push_back(std::move(list));
        }
    }
    std::lock_guard<std::mutex> lk(g_equivMut);
    g_memo.emplace_front(key, e);
    while (g_memo.size() > 64) g_memo.pop_back();
    return e;
}

// True the first time a key is seen. The set is emptied once it holds more than 4096 keys, which
// bounds its memory but lets old complaints appear again.
bool KvfxComplainOnce(const std::string& key) {
    std::lock_guard<std::mutex> lk(g_complainMut);
    if (g_seen.size() > 4096) g_seen.clear();
    return g_seen.insert(key).second;
}

namespace {
// Decoded review copies leave no picture behind in freed memory, on every way out.
struct WipeOnExit {
    // References, so the destructor sees the buffers at their final size. explicit_bzero is used
    // because a plain memset before a free may be optimised away.
    std::vector<uint8_t>& a;
    std::vector<uint8_t>& b;
    ~WipeOnExit() {
        if (!a.empty()) explicit_bzero(a.data(), a.size());
        if (!b.empty()) explicit_bzero(b.data(), b.size());
    }
};
}  // namespace

// Decodes level 0 of the first visible layer to four floats per pixel. Failures return false with
// a text in error; width, height and frameRate may already be set by then.
bool DecodeKvfxMemory(const uint8_t* bytes, size_t count, std::vector<float>& rgba, int& width, int& height,
                      std::string& error, float* frameRate) {
    // Decoded on this thread only, and every buffer and codec scratch wiped on the way out.
    kevo::KevoPrivateDecodeScope privateDecode;
    std::vector<uint8_t> layer, converted;
    // Declared after the two vectors, so it is destroyed first and wipes them while their memory
    // is still theirs.
    WipeOnExit wipe{layer, converted};
    kevo::KevoReader r;
    if (const int res = r.openMemory(bytes, count); res != kevo::Success) {
        error = std::string(kevo::kevoResultToString(res));
        return false;
    }
    if (frameRate) {
        // A missing, non-finite or non-positive rate is reported as 0.
        const auto f = r.metadata.getFloat("frame.rate");
        *frameRate = (f && std::isfinite(*f) && *f > 0) ? *f : 0.f;
    }
    const auto visible = KvfxVisibleAovIndices(r);
    if (visible.empty()) {
        error = "no AOV in the file";
        return false;
    }
    const auto& d = r.aovs[visible[0]];
    if (d.channels == 0) {
        error = "a pass without channel";
        return false;
    }
    // A single file in memory has no previous frame to add the residual to.
    if (r.isTemporalResidual(d.id)) {
        error = "a predicted frame: it needs the frame before it";
        return false;
    }
    const uint64_t need = r.getAovRequiredBufferSize(d);
    if (need == 0) {
        error = "unsupported AOV data type";
        return false;
    }
    // The size comes from the file's own header, so it is capped at 16 GiB and checked by
    // KvfxClaimIsBacked before anything is allocated.
    if (need > (uint64_t(1) << 34)) {
        error = "implausible size";
        return false;
    }
    if (!KvfxClaimIsBacked(r, d, 0, error)) return false;
    // A size under the cap can still exceed the available memory; the failed allocation becomes an
    // ordinary error.
    try {
        layer.assign(static_cast<size_t>(need), 0);
        if (const int res = r.readAovMip(d.id, 0, layer, true); res != kevo::Success) {
            error = std::string(kevo::kevoResultToString(res));
            return false;
        }
        width = int(r.width);
        height = int(r.height);
        const uint64_t px = uint64_t(r.width) * r.height;
        // Four floats are 16 bytes per pixel, so 1920 by 1080 takes 33,177,600 bytes. The product
        // is formed in 64 bits to avoid overflowing 32.
        converted.resize(static_cast<size_t>(px * 16));
        unsigned gl = 0;
        bool hasAlpha = false;
        if (!KvfxAovToRgbaInto(layer.data(), px, d.channels, d.dataType, 32, true, converted.data(), gl, hasAlpha,
                               error, 0)) {
            if (error.empty()) error = "the pass did not convert";
            return false;
        }
        rgba.resize(static_cast<size_t>(px * 4));
        std::memcpy(rgba.data(), converted.data(), converted.size());
    } catch (const std::bad_alloc&) {
        error = "implausible size";
        return false;
    }
    return true;
}
