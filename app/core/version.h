// The player's version texts.
#pragma once

namespace VestrelVersion {
inline constexpr const char* kBuild = "1.0.0630";
inline constexpr const char* kPublic = "1.0";
}  // namespace VestrelVersion
