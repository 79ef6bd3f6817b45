// What the player opens from its command line and from the launches that
// new players hand over: sequence frames grouped into one row each, folders
// and playlist files opened as if dropped, media added as rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The command line's files, in order, sequence frames grouped (when the
// detection setting is on). Returns the entries it handled.
std::vector<std::string> LaunchEntries(const std::vector<std::string>& files);

// Opens the launch files as a new playlist: folders and playlist files go to
// the drop intake, the rest become rows; row 0 is loaded through `load_row`
// when the playlist has rows. Logs what it did. Returns the row loaded (-1
// none: folders and playlist files load theirs through the drop intake).
std::int32_t OpenLaunchFiles(const std::vector<std::string>& files, const std::function<void(std::int32_t)>& load_row);

// Opens one batch handed over by a new launch: the row of each file is found
// (a frame of a sequence already listed selects that row) or added; the first
// one is loaded through `load_row`. Returns that row (-1 none).
std::int32_t OpenInstanceBatch(const std::vector<std::string>& batch, const std::function<void(std::int32_t)>& load_row);
