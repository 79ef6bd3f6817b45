/*
 * Rebuilds the id only when row or path changes, else returns the stored string by reference.
 */
#include "playlist/shot_field_id.h"

#include "playlist/playlist_manager.h"

const std::string& ShotFieldIdCache::IdFor(std::int32_t r, const std::string& p) {
  if (r != row || p != path) {
    row = r;
    path = p;
    id = PlaylistManager::MediaKeyOf(p) + "#" + std::to_string(r);
  }
  return id;
}
