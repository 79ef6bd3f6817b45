// The OpenEXR block cache as the sequence decode workers use it: emptying it
// when they fall idle. The cache itself, ExrAllocate, ExrFree and
// InstallExrMemoryRoutines (called once at start) live in media/scratch_pool.h.
//
// OpenImageIO 2.4 reads EXR through OpenEXR's C++ library, which does not
// allocate through those routines, so the cache sees no blocks of its reads
// and its counters stay at zero. OpenImageIO's "openexr:core" switch would
// read through the core library instead, but with OpenEXR 3.1 that reader
// fails on every DWAA and DWAB file ("Some scanline chunks were missing or
// corrupted"), and the switch is one process-wide setting: it stays off.
#pragma once

#include "media/scratch_pool.h"

// Frees every idle block and sets the idle bytes to 0; the counters go on.
void EmptyExrBlockCache();
