// Reads a whole file only when what opens is a regular file: the open never
// waits (a FIFO without a writer, even one swapped in after a look at the
// name, cannot block the reader), and a device or folder is never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class RegularFileRead { kRead, kNotReadable, kTooLarge };

RegularFileRead ReadRegularFile(const std::string& path, std::uint64_t max_bytes, std::vector<unsigned char>& bytes);
