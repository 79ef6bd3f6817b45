// The OpenEXR block cache as the sequence decode workers use it: emptying it
// when they fall idle, and pointing OpenImageIO's EXR reads at OpenEXR's core
// library so that they allocate through the recycling routines at all.
// The cache itself, ExrAllocate and ExrFree live in media/scratch_pool.h.
#pragma once

#include "media/scratch_pool.h"

// Frees every idle block and sets the idle bytes to 0; the counters go on.
void EmptyExrBlockCache();

// OpenImageIO 2.4 reads EXR through OpenEXR's C++ library, which never calls
// the core library's memory routines; its "openexr:core" switch makes it read
// through the core library. Returns whether the switch took.
bool SwitchOiioExrReaderToCore();

// Installs ExrAllocate/ExrFree as OpenEXR's default routines and switches
// OpenImageIO's EXR reader to the core library. Call once at start, before
// any EXR file is read. Returns whether the reader switch took: without it the
// block cache's counters stay at zero.
bool InstallExrBlockRecycling();
