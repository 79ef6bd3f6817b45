// Picture scalers for proxy tiers, icons and thumbnails, and the row-band
// runner the decode workers use to parallelise them. Pictures are tightly
// packed RGBA rows, top to bottom.
#pragma once

#include "app/core/half_float.h"

#include <cstdint>
#include <functional>
#include <vector>

// Runs fn(0) .. fn(n - 1), possibly on several threads, returning when all
// are done. Null means everything runs on the calling thread.
using BandRunner = void (*)(std::uint64_t n, const std::function<void(std::uint64_t)>& fn);

enum class SampleFormat : int { U8 = 0, Half = 1, Float = 2, U16 = 3 };
int SampleBytes(SampleFormat f);

// Bilinear resample of sw x sh into dw x dh (edge samples repeat, alpha
// filtered like colour). Bands of 16 destination rows go to the runner when
// dh > 16. Source and destination must not overlap.
bool ProxyResampleRGBA(const void* src, int sw, int sh, SampleFormat format, int dw, int dh, void* dst,
                       BandRunner runner);

// Stripes n tasks over at most 16 threads (the caller takes one stripe);
// rethrows the first failure after every task ran.
void SpawnedRowBands(std::uint64_t n, const std::function<void(std::uint64_t)>& fn);
// The number of threads SpawnedRowBands uses for n tasks with `hw` hardware
// threads, the caller included.
std::uint64_t SpawnedRowBandWorkers(std::uint64_t n, unsigned hw);

// Alpha-weighted box filter of 8-bit RGBA; empty for unusable arguments.
std::vector<std::uint8_t> AreaDownscaleRGBA(const std::uint8_t* src, int sw, int sh, int dw, int dh);

// Nearest-neighbour resize of float RGBA; empty for unusable arguments.
std::vector<float> ResizeFloatNN(const std::vector<float>& src, int sw, int sh, int dw, int dh);

