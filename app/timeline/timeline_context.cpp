/*
 * Both records are function-local statics: each context call recopies the frame record into one
 * shared object, overwriting what earlier callers were handed.
 */
#include "app/timeline/timeline_context.h"

#include "app/player_context.h"

TimelineFrame& TimelineFrameNow() {
  static TimelineFrame f;
  return f;
}

PlayerContext& TimelinePlayerContext() {
  static PlayerContext ctx;
  const TimelineFrame& f = TimelineFrameNow();
  ctx.current_frame = f.playhead;
  ctx.playing = f.playing;
  ctx.timeline_frames = f.frames;
  ctx.frames_a = f.frames;
  ctx.load_row = f.load_row;
  return ctx;
}
