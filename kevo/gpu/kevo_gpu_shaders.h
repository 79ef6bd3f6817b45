/*
 * Declares four constant pointers to constant C strings that other code defines.
 */
#pragma once

namespace kevo::gpu {

extern const char* const kHtDecodeSource;
extern const char* const kInverseWaveletSource;
extern const char* const kReconstructionSource;
extern const char* const kProxyTierSource;

}  // namespace kevo::gpu
