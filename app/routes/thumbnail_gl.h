// The GL side of thumbnails: textures made, refilled and deleted for the
// playlist's thumbnail code, and the strip-texture guard's delete. UI thread.
#pragma once

#include <cstdint>

// RGBA 8-bit, linear filtering, clamped to the edge; 0 on failure.
uint32_t MakeThumbnailTexture(int32_t w, int32_t h, const uint8_t* rgba);
bool RefillThumbnailTexture(uint32_t texture, int32_t w, int32_t h, const uint8_t* rgba);
void DeleteThumbnailTexture(uint32_t texture);

// Installs the three above as the playlist's thumbnail texture work, the
// strip-texture guard's delete and the thumbnail cache's upload (with the
// thumbnail colour step). After the GL entry points are loaded.
void InstallThumbnailTextureGl();
