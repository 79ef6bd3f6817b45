// Keeps the record of where track B's drawings live in step with B's media
// and the playlist. UI thread, once per frame.
#pragma once

void RefreshTrackBAnnotations();
