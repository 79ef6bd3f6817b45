// Layer samples of any kevo data type to RGBA for display, and per-pixel work on the kevo pool.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kvfx_spread {
// T is float, uint16_t (half bits) or uint8_t.
template <typename T>
void SpreadAs(const uint8_t* samples, uint64_t first, uint64_t end, uint16_t channels, uint16_t dataType,
              bool keepAlpha, T* destination);
}  // namespace kvfx_spread

constexpr unsigned kGlFloat = 5126;
constexpr unsigned kGlHalfFloat = 5131;
constexpr unsigned kGlUnsignedByte = 5121;
constexpr unsigned kGlBptcUnsignedFloat = 36495;

// Bytes per output pixel for a bit width: 16 (32), 8 (16) or 4 (anything else).
int KvfxRgbaPixelBytes(int bits);
unsigned KvfxGlTypeForBits(int bits);

// Runs job(first, end) over [0, count) in ranges of at least 16384 items on the kevo pool.
void KvfxForPixelRanges(uint64_t count, int chunkCap, const std::function<void(uint64_t, uint64_t)>& job);

// Converts into `destination` (pixelCount * KvfxRgbaPixelBytes(bits) bytes, sized by the caller).
bool KvfxAovToRgbaInto(const uint8_t* samples, uint64_t pixelCount, uint16_t channels, uint16_t dataType, int bits,
                       bool keepAlpha, uint8_t* destination, unsigned& glType, bool& hasAlpha, std::string& error,
                       int chunkCap);
// One pixel at a time, through float RGBA; resizes the destination itself.
bool KvfxAovToRgbaReference(const uint8_t* samples, uint64_t pixelCount, uint16_t channels, uint16_t dataType,
                            int bits, bool keepAlpha, std::vector<uint8_t>& destination, unsigned& glType,
                            bool& hasAlpha, std::string& error);

void KvfxPoolRowBands(uint64_t bandCount, const std::function<void(uint64_t)>& band);
bool KvfxReduceTierOnThePool(const uint8_t* source, int width, int height, unsigned glType, float scale,
                             std::vector<uint8_t>& destination, int& widthOut, int& heightOut);

// The worker body of the spawned-thread row-band runner: thread t of n runs bands t, t+n, ...;
// the first exception any worker catches is kept in `first` for the runner to rethrow.
void KvfxSpawnedBandWorker(unsigned t, unsigned n, uint64_t bandCount, const std::function<void(uint64_t)>& band,
                           std::exception_ptr& first, std::mutex& firstMutex);
