// Grouping file names into numbered sequences, from the names alone. Pure,
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One group number per input, in input order; numbers 0, 1, 2 ... in the order
// of each group's first member. With `fold_case` every text is lowered and its
// "\" turned into "/" first.
std::vector<uint64_t> GroupSequenceFrames(const std::vector<std::string>& inputs, bool fold_case);

using ExtensionTest = std::function<bool(const std::string& lower_extension)>;
using GroupCheck = std::function<bool(const std::vector<std::string>& paths)>;

// The launch or drop list with each recognised sequence collapsed into one
// entry (its byte-smallest member, at the place of its first member).
std::vector<std::string> GroupLaunchSequenceFrames(const std::vector<std::string>& paths,
                                                   const ExtensionTest& extension_test,
                                                   bool fold_case, bool detection_on,
                                                   const GroupCheck& group_check);
