// The RAM-cache clip key of track B's image sequence.
#pragma once

#include <string>

// "seq_b_" followed by the first frame path of track B's sequence (slashes
// only), or `fallback` when track B has no sequence frames.
std::string TrackBSequenceClipKeyOr(const std::string& fallback);
