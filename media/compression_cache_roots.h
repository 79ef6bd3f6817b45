// Where the compression cache keeps its root folder, and the one-time move of
// an older version's root to the current name.
#pragma once

#include <filesystem>

#include "app/core/profile.h"

namespace CompressionCacheDetail {

// True when the path's own entry (not followed) is a symbolic link; false
// when it is anything else or cannot be examined.
bool IsLinkOrReparsePoint(const std::filesystem::path& p);

}  // namespace CompressionCacheDetail

// XDG_CACHE_HOME/<name>/compression-cache (set, not empty), else
// HOME/.cache/<name>/compression-cache, else an empty path. An empty lookup
// reads the process environment.
std::filesystem::path CompressionCacheRootNamed(const ProfileMigration::EnvLookup& env, const char* folder_name);

// The root of this version ("vestrel-review") and of the older one ("vestrelplayer").
std::filesystem::path DefaultCompressionCacheRoot(const ProfileMigration::EnvLookup& env = {});
std::filesystem::path LegacyCompressionCacheRoot(const ProfileMigration::EnvLookup& env = {});

namespace ProfileMigration {

// The options of the compression cache migration: "tmp" and "quarantine" are
// not copied, messages begin "[CompressionCache]".
Options CompressionCacheOptions();

// Copies the older root into the current one once (MigrateDir). main calls it
// after this process stays the user's player and logs a non-empty message.
Result MigrateCompressionCacheFolder(const EnvLookup& env = {});

}  // namespace ProfileMigration
