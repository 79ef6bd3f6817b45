// The launch's command line as a record, and the small path rules used to
// compare, shorten and classify launch paths. Parsing only: what the options
// do is decided by the start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LaunchArgs {
  std::vector<std::string> files;  // "--video" values and plain arguments, in order
  std::vector<std::string> links;  // "vestrelreview:" arguments, unchanged
  int32_t frame = -1;              // -1: none
  int32_t ipc_port = 5556;
  bool ipc_port_given = false;  // "--ipc-port" had a value, valid or not
  bool export_mode = false;
  bool fullscreen_test = false;
  bool self_crash = false;
  bool singleshot_child = false;
  std::string review_dir;
};

// Every argument after the program name, in order; a null entry is an empty text.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// Never fails and never prints usage: malformed numbers keep their defaults,
// unknown options are dropped. A launch with a link opens only its links.
LaunchArgs ParseLaunchArgs(const std::vector<std::string>& args);

// The list without repeats by LaunchPathKey; the first occurrence and the
// order are kept.
std::vector<std::string> UniqueLaunchFiles(const std::vector<std::string>& paths, bool windows_rules);

// Each entry made absolute (relative ones joined under `base`) and lexically
// normal. Does not touch the disk.
std::vector<std::string> AbsoluteLaunchFiles(const std::vector<std::string>& paths, const std::string& base);

// Comparison key: lexically normal, "/" separators; with Windows rules "\" is
// a separator too and ASCII letters are lowered.
std::string LaunchPathKey(const std::string& path, bool windows_rules);

// File name without folder and extension (a leading dot is not an extension).
std::string LaunchPathStem(const std::string& path, bool windows_rules);

// Lower-case extension of the file name without its dot; empty when there is
// none, when the only dot leads the name, or when the name ends in a dot.
std::string LaunchFileExtension(const std::string& path);

// The file names of a "\n"-separated list of refused paths (empty lines skipped).
std::vector<std::string> RefusedFileNames(const std::string& text);
