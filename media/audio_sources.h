// Connects the playback device to the movie threads' audio: the rings and
// written-sample counts of tracks A and B, the media rate of track A and the
// whole-clip audio of track A's clip.
#pragma once

#include <memory>
#include <vector>

// Fills g_audio_sources' buffer part (the main loop adds its play-clock
// pointers).
void ConnectAudioToMovieThreads();

// The whole-clip samples of track A, or none.
std::shared_ptr<const std::vector<float>> FullAudioOfTrackA();

// Forgets the whole-clip audio of the previous clip (track A's clip changed).
void ClearCurrentFullAudio();
