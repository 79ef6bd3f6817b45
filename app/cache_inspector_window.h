// The cache inspector drawn as a plain window of the player, "Cache
// Inspector", until the Inspector & Tools panel with its cards exists: it
// starts folded to its title bar in the top-right corner, and while it is
// open it builds the model every frame and shows its values.
#pragma once

class RAMCache;
class MemoryPool;
struct PictureUploader;

// Publishes the textures on screen (g_current_gpu_texture and _b) and draws
// the window; while it is open, the model is built from a context made of
// what the loop holds this frame.
void DrawCacheInspectorWindow(RAMCache* cache, MemoryPool* pool, const PictureUploader& pictures);
