/*
 * Rebuilds one layer of a frame at full resolution, following temporal references recursively
 * until it reaches a frame that is no residual or a cached one, then decoding back up the chain.
 * Finished frames sit in a list shared by the threads under g_mut, most recently used first. Each
 * entry carries the stamps of the files it was built from, so a change to any of them invalidates
 * it. t_chain hands those stamps from a nested call to its caller, and t_open holds the files in
 * progress on this thread.
 */
#include "kevo/player/kvfx_reconstruct.h"

#include <sys/stat.h>

#include <filesystem>
#include <list>
#include <mutex>

#include "kevo/kevo_half.h"
#include "kevo/player/kvfx_bounds.h"
#include "kevo/player/kvfx_names.h"

namespace {

struct FileStamp {
    std::string path;
    // A file that cannot be queried keeps -1 here, so a cached frame whose file has vanished no
    // longer matches its stored stamp.
    int64_t size = -1;
    int64_t mtimeNs = -1;
    // A re-export renames a new file over the old one: the file's identity
    // tells them apart even when size and time come out equal (coarse clocks).
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    s.path = path;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        s.size = int64_t(st.st_size);
        s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s.device = uint64_t(st.st_dev);
        s.inode = uint64_t(st.st_ino);
    }
    return s;
}

struct Entry {
    std::string key;
    std::vector<FileStamp> chain;  // this frame, then each reference down to the I-frame
    std::shared_ptr<const KvfxRecon> frame;
};

std::mutex g_mut;
std::list<Entry> g_lru;
// The limit counts frames, not bytes.
constexpr size_t kCapacity = 24;

// Chain stamps of a finished reconstruction, kept beside it so a re-export is noticed.
thread_local std::vector<FileStamp> t_chain;

// The files being reconstructed on this thread, outermost first: a reference
// back to one of them is a loop, refused before any frame is allocated.
thread_local std::vector<std::pair<dev_t, ino_t>> t_open;

// Pops on each way out of KvfxReconstruct, but only after a push, which keeps t_open balanced when
// the file could not be queried.
struct OpenGuard {
    bool pushed = false;
    ~OpenGuard() {
        if (pushed) t_open.pop_back();
    }
};

}  // namespace

namespace kvfxdetail {
size_t ReconstructCacheSize() {
    std::lock_guard<std::mutex> lk(g_mut);
    return g_lru.size();
}
void ClearReconstructCache() {
    std::lock_guard<std::mutex> lk(g_mut);
    g_lru.clear();
}
}  // namespace kvfxdetail

bool KvfxIsBareReferenceName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Backslash and colon are refused as well, which covers Windows separators and drive prefixes.
    return name.find_first_of("/\\:") == std::string::npos;
}

// Returns the first one-channel half or float depth layer as floats, recognised by its semantic or
// by its name. The result is empty when there is none, and also when the one found cannot be read;
// later layers are not tried then.
std::vector<float> KvfxReadDepth(kevo::KevoReader& r) {
    for (const auto& d : r.aovs) {
        if (d.channels != 1) continue;
        const bool depthish = d.semantic == kevo::Depth || KvfxSemanticFor(std::string(d.nameView())) == kevo::Depth;
        if (!depthish || (d.dataType != kevo::Half && d.dataType != kevo::Float)) continue;
        std::string unbacked;
        if (!KvfxClaimIsBacked(r, d, 0, unbacked)) return {};
        std::vector<uint8_t> raw(static_cast<size_t>(r.getAovRequiredBufferSize(d)));
        if (r.readAovMip(d.id, 0, raw, true) != kevo::Success) return {};
        std::vector<float> out(size_t(r.width) * r.height);
        for (size_t i = 0; i < out.size(); ++i) {
            if (d.dataType == kevo::Float) {
                std::memcpy(&out[i], &raw[i * 4], 4);
            } else {
                uint16_t h;
                std::memcpy(&h, &raw[i * 2], 2);
                out[i] = kevo::halfToFloat(h);
            }
        }
        return out;
    }
    return {};
}

std::shared_ptr<const KvfxRecon> KvfxReconstruct(const std::string& path, const std::string& layer,
                                                 std::string& error, int depth) {
    const std::string key = path + "|" + layer;
    {
        // The lock covers just the lookup. It must be released before the recursion below, which
        // takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lk(g_mut);
        for (auto it = g_lru.begin(); it != g_lru.end(); ++it) {
            if (it->key != key) continue;
            bool fresh = true;
            // The whole chain is compared: a new export of the I-frame also outdates the P-frames
            // built on it.
            for (const auto& s : it->chain) fresh = fresh && StampOf(s.path) == s;
            if (!fresh) {
                g_lru.erase(it);
                break;
            }
            // Splicing moves the entry to the front without copying it. An evicted frame stays
            // alive for as long as a caller holds its pointer.
            g_lru.splice(g_lru.begin(), g_lru, it);
            // A nested call must leave its chain for the caller to append, on a cache hit just as
            // after a rebuild.
            if (depth > 0) t_chain = g_lru.front().chain;
            return g_lru.front().frame;
        }
    }
    if (depth > 64) {
        error = "temporal reference chain too long";
        return {};
    }
    // Taken before the file is read: if the file is replaced during the decode, the stored stamp
    // is the old one and the next lookup rebuilds the frame.
    const FileStamp stamp = StampOf(path);
    OpenGuard guard;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // Device and inode are compared rather than paths, so a loop through links or other
        // spellings is found too.
        for (const auto& [dev, ino] : t_open)
            if (dev == st.st_dev && ino == st.st_ino) {
                error = path + ": temporal reference loop";
                return {};
            }
        t_open.emplace_back(st.st_dev, st.st_ino);
        guard.pushed = true;
    }
    kevo::KevoReader r;
    if (const int res = r.open(path); res != kevo::Success) {
        error = path + ": " + std::string(kevo::kevoResultToString(res));
        return {};
    }
    const auto d = r.findAovByName(layer);
    if (!d) {
        error = path + ": no pass '" + layer + "'";
        return {};
    }
    // Checked before the chain is walked and before anything frame-sized is allocated.
    if (std::string why; !KvfxClaimIsBacked(r, *d, 0, why)) {
        error = path + ": " + why;
        return {};
    }
    auto rec = std::make_shared<KvfxRecon>();
    rec->channels = d->channels;
    rec->dataType = d->dataType;
    rec->width = r.width;
    rec->height = r.height;
    if (auto cam = kevo::KevoSceneCamera::read(r.metadata)) {
        rec->camera = *cam;
        rec->hasCamera = cam->hasWorldToCamera;
    }
    // The frame is allocated only once its references are rebuilt, so a long
    // or looping chain costs no memory before it is refused.
    const size_t frameBytes = static_cast<size_t>(r.getAovMipRequiredBufferSize(*d, 0));
    std::vector<FileStamp> chain{stamp};
    int res;
    if (!r.isTemporalResidual(d->id)) {
        rec->pixels.resize(frameBytes);
        res = r.readAovMip(d->id, 0, rec->pixels, true);
        rec->depth = KvfxReadDepth(r);
    } else {
        const auto name = r.metadata.getString("temporal.reference");
        // Only a bare file name beside the frame: a shared file must not make the player open others.
        if (!name || !KvfxIsBareReferenceName(std::string(*name))) {
            error = path + ": P-frame without a reference name";
            return {};
        }
        const std::string refPath = (std::filesystem::path(path).parent_path() / std::string(*name)).string();
        auto ref = KvfxReconstruct(refPath, layer, error, depth + 1);
        if (!ref) return {};
        // Valid only right after the successful nested call, which has just set t_chain to the
        // reference's stamps.
        chain.insert(chain.end(), t_chain.begin(), t_chain.end());
        // The decoder gets the reference as a bare pointer with this frame's dimensions, so a
        // smaller reference would be read past its end.
        if (ref->width != rec->width || ref->height != rec->height || ref->channels != rec->channels ||
            ref->dataType != rec->dataType) {
            error = path + ": the reference does not match the frame";
            return {};
        }
        rec->pixels.resize(frameBytes);
        rec->depth = KvfxReadDepth(r);
        kevo::KevoTemporalRef t;
        t.width = rec->width;
        t.height = rec->height;
        t.channels = rec->channels;
        t.dataType = rec->dataType;
        // These pointers borrow from ref and rec, which both outlive the read below.
        t.previousPixels = ref->pixels.data();
        t.tolerance = 0.02f;
        // Depth and cameras are passed together or not at all; without them the reference is given
        // as pixels alone.
        if (rec->hasCamera && ref->hasCamera && !rec->depth.empty() && !ref->depth.empty()) {
            t.previousDepth = ref->depth.data();
            t.currentDepth = rec->depth.data();
            t.previousCamera = &ref->camera;
            t.currentCamera = &rec->camera;
        }
        res = r.readAovMip(d->id, 0, rec->pixels, true, &t);
    }
    if (res != kevo::Success) {
        error = path + ": " + std::string(kevo::kevoResultToString(res));
        return {};
    }
    // Set on success only, for a caller one level up that is rebuilding a P-frame.
    t_chain = chain;
    std::lock_guard<std::mutex> lk(g_mut);
    g_lru.push_front(Entry{key, chain, rec});
    while (g_lru.size() > kCapacity) g_lru.pop_back();
    return rec;
}
