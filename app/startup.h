// The pure rules of the player's start-up: which early-ending launch mode a
// command line asks for, the crash-handler switch, the RAM cache's first limit
// and the sizes of the worker pools. main applies them in its fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Startup {

// The allocator tuning of the first step: mmap threshold 4 MiB, trim
// threshold 64 MiB, at most 4 arenas. Returns false when the C library
// refused one of them.
bool TuneAllocator();

// "--singleshot" seen before any "--singleshot-child" (the scan stops at the
// child flag). `args` are the arguments after the program name.
bool SingleShotLaunch(const std::vector<std::string>& args);

// "--export" as any of those arguments.
bool HeadlessExportRequested(const std::vector<std::string>& args);

// The crash handler is installed unless the variable is set to a non-empty
// value other than "0". `value` is null when the variable is unset.
bool CrashHandlerWanted(const char* value);

// The RAM cache's byte limit: the smaller of the hard ceiling and the limit
// in GiB.
std::uint64_t RamCacheLimitBytes(std::uint64_t hard_ceiling, std::int32_t ram_limit_gb);

// Sequence decode workers: hardware threads - 2, kept within 4 .. 24.
int SequenceDecodeWorkers(int hardware_threads);

// Contact-sheet workers from the processors the process may use and the
// machine's RAM (0 when unknown).
int ContactSheetWorkers(int processors, std::uint64_t ram_bytes);

}  // namespace Startup

namespace Startup {

// The one-time layout migration of the profile folder and the choice of the
// first layout: without the marker "layout_migrated_v9.txt", "imgui.ini" and
// "default_layout.txt" are deleted and the marker is written; then an empty
// or missing "imgui.ini" takes the layout file named on the first line of
// "default_layout.txt" when that file exists. True when the factory
// arrangement must be built (the migration ran, or no layout is kept).
bool MigrateLayoutFiles(const std::string& profile_dir);

}  // namespace Startup
