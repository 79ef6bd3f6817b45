/*
 * Asks the shot numbering for the first number under TrackANumbering().
 */
#include "app/timeline/track_a_first_number.h"

#include "playlist/shot_numbering.h"

std::int32_t TrackAFirstNumber() { return ShotFirstNumber(TrackANumbering()); }
