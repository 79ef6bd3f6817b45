// app/inspector holds the cache inspector and the metadata tab. It may use
// app/prefs, app/routes, app/keymap, the loop's state, app/core and the
// libraries below app; no other panel folder.
//
// The cache inspector, drawn in the Inspector & Tools panel until that
// panel has its cards: folded under its header at first, and while it is
// open the model is built every frame and its values shown.
#pragma once

#include <functional>

struct PlayerContext;
struct CacheInspectorOut;

// Makes the loop's context for a panel drawn later in the frame from `base`:
// the RAM cache, the pool, the frames on screen and their upload marks.
using LoopContextMaker = std::function<PlayerContext(const PlayerContext& base)>;
// Publishes the textures on screen (g_current_gpu_texture and _b) and what
// the loop holds this frame, before the panels are drawn.
void PublishCacheInspectorFrame(unsigned texture_a, unsigned texture_b, LoopContextMaker loop_context);
// The panel body: the header, and while it is open the model built from
// what was published this frame.
void DrawCacheInspectorBody();
// The skinned cards from what was published this frame, with the
// reviewer's requests applied; false when nothing was published yet.
bool DrawCacheInspectorCards(CacheInspectorOut& out);
