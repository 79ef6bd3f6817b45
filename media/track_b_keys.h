// The RAM-cache clip key of track B's image sequence, and whether track B
// holds a clip at all.
#pragma once

#include <string>

// "seq_b_" followed by the first frame path of track B's sequence (slashes
// only), or `fallback` when track B has no sequence frames.
std::string TrackBSequenceClipKeyOr(const std::string& fallback);

// B holds a movie path or a sequence with frames.
bool TrackBHoldsClip();
