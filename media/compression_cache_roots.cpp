/*
 * Works out where the compression cache lives from the environment and hands the old and the new
 * root to the directory migration. Both roots come from the same builder and differ only in the
 * folder name, so for one environment they share a parent folder. The path functions only put
 * names together and touch no disk.
 */
#include "media/compression_cache_roots.h"

namespace fs = std::filesystem;

namespace CompressionCacheDetail {

bool IsLinkOrReparsePoint(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  return !ec && fs::is_symlink(st);
}

}  // namespace CompressionCacheDetail

fs::path CompressionCacheRootNamed(const ProfileMigration::EnvLookup& env, const char* folder_name) {
  const char* xdg = ProfileMigration::LookupEnv(env, "XDG_CACHE_HOME");
  // An empty variable counts as unset: with XDG_CACHE_HOME="" and HOME=/home/u the root is under
  // /home/u/.cache.
  if (xdg && *xdg) return fs::path(xdg) / folder_name / "compression-cache";
  const char* home = ProfileMigration::LookupEnv(env, "HOME");
  if (home && *home) return fs::path(home) / ".cache" / folder_name / "compression-cache";
  return {};
}

fs::path DefaultCompressionCacheRoot(const ProfileMigration::EnvLookup& env) {
  return CompressionCacheRootNamed(env, "vestrel-review");
}

fs::path LegacyCompressionCacheRoot(const ProfileMigration::EnvLookup& env) {
  return CompressionCacheRootNamed(env, "vestrelplayer");
}

namespace ProfileMigration {

Options CompressionCacheOptions() {
  Options o;
  o.skip = {"tmp", "quarantine"};
  o.tag = "[CompressionCache]";
  return o;
}

Result MigrateCompressionCacheFolder(const EnvLookup& env) {
  return MigrateDir(LegacyCompressionCacheRoot(env).string(), DefaultCompressionCacheRoot(env).string(),
                    CompressionCacheOptions());
}

}  // namespace ProfileMigration
