/*
 * Turns layer samples into four-component RGBA as float, half or 8-bit, and spreads pixel and row
 * work over the kevo pool. SpreadAs does the conversion: KvfxAovToRgbaInto runs it on ranges of
 * pixels straight into the output type, while KvfxAovToRgbaReference takes one pixel at a time
 * through float and narrows afterwards. Ranges write separate pixels of one destination, so they
 * need no lock. KvfxReduceTierOnThePool then works on RGBA that is already converted.
 */
#include "kevo/player/kvfx_rgba.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include "kevo/kevo_format.h"
#include "kevo/kevo_half.h"
#include "kevo/kevo_pool.h"
#include "media/proxy_resample.h"

namespace kvfx_spread {

namespace {

// Converts one component to the output type. NaN and infinity become zero in each specialisation;
// only the 8-bit one clamps to 0..1.
template <typename T>
T FromFloat(float v);
template <>
float FromFloat<float>(float v) {
    return std::isfinite(v) ? v : 0.f;
}
template <>
uint16_t FromFloat<uint16_t>(float v) {
    return kevo::floatToHalf(std::isfinite(v) ? v : 0.f);
}
template <>
uint8_t FromFloat<uint8_t>(float v) {
    if (!std::isfinite(v)) return 0;
    const float c = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
    // Adding a half before the floor rounds to nearest: 0.5 gives 127.5, then 128.
    return uint8_t(std::floor(c * 255.f + 0.5f));
}

template <typename T>
T One();
template <>
float One<float>() {
    return 1.f;
}
template <>
uint16_t One<uint16_t>() {
    // The bit pattern of 1.0 as a half.
    return 0x3C00;
}
template <>
uint8_t One<uint8_t>() {
    return 255;
}

// Six 65536-entry tables: (half, unorm16) inputs for each output type, built once.
template <typename T>
struct Table16 {
    // Indexed by the raw 16 bits of a sample, so a lookup replaces the conversion per component.
    std::vector<T> fromHalf, fromUnorm;
    Table16() : fromHalf(65536), fromUnorm(65536) {
        for (uint32_t i = 0; i < 65536; ++i) {
            const float h = kevo::halfToFloat(uint16_t(i));
            // Half to half keeps the bits as they are, except that NaN and infinity become zero.
            if constexpr (std::is_same_v<T, uint16_t>)
                fromHalf[i] = std::isfinite(h) ? uint16_t(i) : 0;
            else
                fromHalf[i] = FromFloat<T>(h);
            fromUnorm[i] = FromFloat<T>(float(i) / 65535.f);
        }
    }
    static const Table16& Get() {
        // A function-local static is initialised once even when several pool threads arrive
        // together; afterwards the tables are only read.
        static const Table16 t;
        return t;
    }
};

// Scrambles an id so that neighbouring ids get unlike colours, while the same id gets the same
// colour in any frame.
uint32_t Mix(uint32_t h) {
    h *= 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    return h;
}

}  // namespace

template <typename T>
void SpreadAs(const uint8_t* samples, uint64_t first, uint64_t end, uint16_t channels, uint16_t dataType,
              bool keepAlpha, T* dst) {
    // A type with no known size is stepped as four bytes per sample, the width the id branch below
    // reads.
    const uint32_t es = kevo::kevoBytesPerSample(dataType) ? kevo::kevoBytesPerSample(dataType) : 4;
    const size_t stride = size_t(channels) * es;
    const Table16<T>* tab = (dataType == kevo::Half || dataType == kevo::UNorm16) ? &Table16<T>::Get() : nullptr;
    for (uint64_t i = first; i < end; ++i) {
        const uint8_t* p = samples + i * stride;
        T* o = dst + i * 4;
        // Missing colour channels stay zero and missing alpha stays opaque.
        T c[4] = {0, 0, 0, One<T>()};
        if (dataType == kevo::Half || dataType == kevo::UNorm16) {
            const auto& t = dataType == kevo::Half ? tab->fromHalf : tab->fromUnorm;
            // Channels past the fourth are not read, but the stride still steps over them.
            for (uint32_t k = 0; k < std::min<uint32_t>(channels, 4); ++k) {
                uint16_t v;
                std::memcpy(&v, p + 2 * k, 2);
                c[k] = t[v];
            }
        } else if (dataType == kevo::Float) {
            for (uint32_t k = 0; k < std::min<uint32_t>(channels, 4); ++k) {
                float v;
                std::memcpy(&v, p + 4 * k, 4);
                c[k] = FromFloat<T>(v);
            }
        } else {
            // What remains is treated as ids: the first channel alone is read, and id 0 becomes
            // opaque black.
            uint32_t id;
            std::memcpy(&id, p, 4);
            if (id == 0) {
                o[0] = o[1] = o[2] = 0;
                o[3] = One<T>();
                continue;
            }
            const uint32_t h = Mix(id);
            // Scales a hash byte to 0.25..1, so no id other than 0 comes out black.
            o[0] = FromFloat<T>(float(h & 255) / 255.f * 0.75f + 0.25f);
            o[1] = FromFloat<T>(float((h >> 8) & 255) / 255.f * 0.75f + 0.25f);
            o[2] = FromFloat<T>(float((h >> 16) & 255) / 255.f * 0.75f + 0.25f);
            o[3] = One<T>();
            continue;
        }
        switch (channels) {
        // One channel is repeated as grey; two fill red and green and leave blue at zero.
        case 1: o[0] = o[1] = o[2] = c[0], o[3] = One<T>(); break;
        case 2: o[0] = c[0], o[1] = c[1], o[2] = 0, o[3] = One<T>(); break;
        case 3: o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = One<T>(); break;
        default: o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = keepAlpha ? c[3] : One<T>(); break;
        }
    }
}

// The header only declares the template, so other files can link to just these three
// instantiations.
template void SpreadAs<float>(const uint8_t*, uint64_t, uint64_t, uint16_t, uint16_t, bool, float*);
template void SpreadAs<uint16_t>(const uint8_t*, uint64_t, uint64_t, uint16_t, uint16_t, bool, uint16_t*);
template void SpreadAs<uint8_t>(const uint8_t*, uint64_t, uint64_t, uint16_t, uint16_t, bool, uint8_t*);

}  // namespace kvfx_spread

int KvfxRgbaPixelBytes(int bits) { return bits == 32 ? 16 : (bits == 16 ? 8 : 4); }
unsigned KvfxGlTypeForBits(int bits) { return bits == 32 ? kGlFloat : (bits == 16 ? kGlHalfFloat : kGlUnsignedByte); }

// Splits the count into chunks and returns once the job has covered them. A cap of 1 runs it in
// one piece on the calling thread; zero or a negative cap sets no limit.
void KvfxForPixelRanges(uint64_t count, int cap, const std::function<void(uint64_t, uint64_t)>& job) {
    // Rounds up: 40000 items make three chunks, or two of 20000 with a cap of 2.
    uint64_t chunks = (count + 16383) / 16384;
    if (cap > 1)
        chunks = std::min<uint64_t>(chunks, uint64_t(cap));
    else if (cap == 1)
        chunks = 1;
    if (chunks > 1) {
        const uint64_t per = (count + chunks - 1) / chunks;
        kevo::kevoParallelFor(chunks, [&](uint64_t i) {
            const uint64_t a = i * per, b = std::min(a + per, count);
            // As `per` is rounded up, earlier chunks can use up the count and leave a last one
            // empty.
            if (a < b) job(a, b);
        });
    } else if (count > 0) {
        job(0, count);
    }
}

bool KvfxAovToRgbaInto(const uint8_t* samples, uint64_t pixelCount, uint16_t channels, uint16_t dataType, int bits,
                       bool keepAlpha, uint8_t* destination, unsigned& glType, bool& hasAlpha, std::string& error,
                       int chunkCap) {
    glType = KvfxGlTypeForBits(bits);
    // Integer layers are shown as id colours, so a fourth channel of theirs is not alpha.
    hasAlpha = channels > 3 && dataType != kevo::UInt32 && dataType != kevo::Int32;
    // With no channels there is nothing to spread; the reference path fills the picture with
    // opaque black.
    if (channels == 0) {
        std::vector<uint8_t> ref;
        if (!KvfxAovToRgbaReference(samples, pixelCount, channels, dataType, bits, keepAlpha, ref, glType, hasAlpha,
                                    error))
            return false;
        std::memcpy(destination, ref.data(), ref.size());
        return true;
    }
    KvfxForPixelRanges(pixelCount, chunkCap, [&](uint64_t a, uint64_t b) {
        if (glType == kGlFloat)
            kvfx_spread::SpreadAs(samples, a, b, channels, dataType, keepAlpha, reinterpret_cast<float*>(destination));
        else if (glType == kGlHalfFloat)
            kvfx_spread::SpreadAs(samples, a, b, channels, dataType, keepAlpha,
                                  reinterpret_cast<uint16_t*>(destination));
        else
            kvfx_spread::SpreadAs(samples, a, b, channels, dataType, keepAlpha, destination);
    });
    return true;
}

bool KvfxAovToRgbaReference(const uint8_t* samples, uint64_t pixelCount, uint16_t channels, uint16_t dataType,
                            int bits, bool keepAlpha, std::vector<uint8_t>& destination, unsigned& glType,
                            bool& hasAlpha, std::string& error) {
    glType = KvfxGlTypeForBits(bits);
    hasAlpha = channels > 3 && dataType != kevo::UInt32 && dataType != kevo::Int32;
    if (dataType < 1 || dataType > 5) {
        error = "unsupported AOV data type";
        return false;
    }
    destination.resize(size_t(pixelCount) * size_t(KvfxRgbaPixelBytes(bits)));
    const size_t stride = size_t(channels) * kevo::kevoBytesPerSample(dataType);
    for (uint64_t i = 0; i < pixelCount; ++i) {
        float px[4] = {0, 0, 0, 1};
        // The pointer is already moved to the pixel, hence the range 0 to 1 and the four-float
        // local as destination.
        if (channels > 0) kvfx_spread::SpreadAs<float>(samples + i * stride, 0, 1, channels, dataType, keepAlpha, px);
        for (int k = 0; k < 4; ++k) {
            const float v = px[k];
            if (glType == kGlFloat) {
                std::memcpy(&destination[(i * 4 + k) * 4], &v, 4);
            } else if (glType == kGlHalfFloat) {
                const uint16_t h = kevo::floatToHalf(v);
                std::memcpy(&destination[(i * 4 + k) * 2], &h, 2);
            } else {
                const float c = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
                destination[i * 4 + k] = uint8_t(std::floor(c * 255.f + 0.5f));
            }
        }
    }
    return true;
}

void KvfxPoolRowBands(uint64_t bandCount, const std::function<void(uint64_t)>& band) {
    kevo::kevoParallelFor(bandCount, band);
}

namespace {
void PoolBandRunner(std::uint64_t n, const std::function<void(std::uint64_t)>& fn) { KvfxPoolRowBands(n, fn); }
}  // namespace

bool KvfxReduceTierOnThePool(const uint8_t* source, int width, int height, unsigned glType, float scale,
                             std::vector<uint8_t>& destination, int& widthOut, int& heightOut) {
    // Written as a negation so that a NaN scale is refused too; 1 and above are refused because
    // this only shrinks.
    if (!(scale > 0.f && scale < 1.f) || width <= 0 || height <= 0) return false;
    // Sizes are cut down to whole pixels but kept at 1 or more: 1921 at 0.5 becomes 960.
    const int nw = std::max(1, int(float(width) * scale)), nh = std::max(1, int(float(height) * scale));
    const int pb = glType == kGlFloat ? 16 : (glType == kGlHalfFloat ? 8 : 4);
    destination.resize(size_t(nw) * size_t(nh) * size_t(pb));
    const SampleFormat f =
        glType == kGlFloat ? SampleFormat::Float : (glType == kGlHalfFloat ? SampleFormat::Half : SampleFormat::U8);
    if (!ProxyResampleRGBA(source, width, height, f, nw, nh, destination.data(), &PoolBandRunner)) return false;
    widthOut = nw;
    heightOut = nh;
    return true;
}

void KvfxSpawnedBandWorker(unsigned t, unsigned n, uint64_t bandCount, const std::function<void(uint64_t)>& band,
                           std::exception_ptr& first, std::mutex& firstMutex) {
    // Worker 1 of 4 with 10 bands runs 1, 5 and 9.
    for (uint64_t b = t; b < bandCount; b += n) {
        try {
            band(b);
        } catch (...) {
            // An exception leaving a thread's function would end the program. The worker stores
            // the first one and goes on with its remaining bands.
            std::lock_guard<std::mutex> lk(firstMutex);
            if (!first) first = std::current_exception();
        }
    }
}
