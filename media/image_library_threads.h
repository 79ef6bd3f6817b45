// OpenImageIO and OpenEXR keep thread pools of their own. The decode workers
// already run one picture per core, so those pools would only fight them:
// every picture is decoded on the thread that asks for it, and a picture that
// wants more cores (the viewer's) gets our own row bands.
#pragma once

// Process-wide; call once before any picture is opened (safe to repeat).
void ConfigureImageLibraryThreads();
