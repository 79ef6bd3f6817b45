// The player's own eight input and eight display colour spaces, their names,
// aliases, the names OCIO's built-in configurations give the same inputs and
// the twin table that maps OCIO space names onto built-in inputs.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& InputSpaceNames();
const std::vector<std::string>& DisplaySpaceNames();
const std::vector<const char*>& InputSpaceLabels();
const std::vector<const char*>& DisplaySpaceLabels();

// Index of `name` in `list` (by letters and digits, by number, or by alias);
// -1 when none. A signed number such as "-1" means "none" and gives -1.
int ColorSpaceIndexFromName(const std::string& name, const std::vector<std::string>& list);

namespace ColorSpaceNames {
std::string BuiltinOcioName(int input_index);
int BuiltinTwinOf(const std::string& name, const std::vector<std::string>& aliases);
}  // namespace ColorSpaceNames
