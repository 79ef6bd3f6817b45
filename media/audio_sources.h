// Connects the playback device to the movie threads' audio: the rings and
// written-sample counts of tracks A and B, the media rate of track A and the
// whole-clip audio of track A's clip.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Fills g_audio_sources' buffer part (the main loop adds its play-clock
// pointers).
void ConnectAudioToMovieThreads();

// The whole-clip samples of track A, or none.
std::shared_ptr<const std::vector<float>> FullAudioOfTrackA();

// Forgets the whole-clip audio of the previous clip (track A's clip changed).
void ClearCurrentFullAudio();

// The main loop's call when track A's movie changes (an empty path: no movie
// any more): forgets the previous clip's whole audio, then takes the new
// clip's from the cache or starts reading it on "vp-audio-xtract" (also when
// `row_has_waveform` is false, so that the row gets one). The new path must
// already be track A's (g_video_path), so the reading can make it current.
void OnTrackAMovieChanged(const std::string& path, int row, bool row_has_waveform);
