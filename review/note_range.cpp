// Note ranges on strips, their labels and keys, and the frames that carry
// drawings with the stepping between them.
#include "review/note_range.h"

#include <algorithm>

// Maps the range to pixels on a strip that starts at x0. The last frame is included, so its right
// edge counts: frames 10 to 19 of 100 on a 200 pixel strip at 0 give 20 to 40. An out point past
// the media ends at the strip's end; an unusable range or one starting past the media gives an
// invalid band.
NoteRange::Band NoteRange::BandFor(const NoteRange& range, int64_t frames, float x0, float width, float min_width) {
  Band b;
  if (!range.Usable() || frames < 1 || width <= 0.0f || range.note_in >= frames) return b;
  const int64_t end = range.note_out < frames ? int64_t(range.note_out) + 1 : frames;
  const double w = width;
  double left = x0 + double(range.note_in) * w / double(frames);
  double right = x0 + double(end) * w / double(frames);
  // A band that is too narrow grows around its middle and is then pushed back inside. Frame 0 of
  // 1000 on 200 pixels with a minimum of 6 becomes -2.9 to 3.1, then 0 to 6.
  if (right - left < min_width) {
    const double mid = 0.5 * (left + right);
    left = mid - 0.5 * min_width;
    right = mid + 0.5 * min_width;
  }
  if (left < x0) {
    right += x0 - left;
    left = x0;
  }
  if (right > x0 + w) {
    const double cut = right - (x0 + w);
    right = x0 + w;
    // A minimum wider than the strip ends up filling it exactly.
    left = std::max<double>(x0, left - cut);
  }
  b.valid = true;
  b.left = float(left);
  b.right = float(right);
  return b;
}

std::string NoteRange::Label(int64_t first, int64_t last) {
  return first < last ? std::to_string(first) + "-" + std::to_string(last) : std::to_string(first);
}

// Without a usable range the key is the plain text; the control character keeps the range part
// apart from typed text.
std::string NoteRange::ContentKey(const std::string& text, const NoteRange& range) {
  if (!range.Usable()) return text;
  return text + '\x1f' + "range " + std::to_string(range.note_in) + "-" + std::to_string(range.note_out);
}

void AppendAnnotatedFrames(const FrameAnnotationMap& annotations, int64_t frames, std::vector<int64_t>& out) {
  for (const auto& [frame, fa] : annotations)
    if (!fa.strokes.empty() && frame >= 0 && frame < frames) out.push_back(frame);
}

std::vector<int64_t> MediaNoteFrames(const FrameAnnotationMap& annotations) {
  std::vector<int64_t> out;
  for (const auto& [frame, fa] : annotations)
    if (!fa.strokes.empty()) out.push_back(frame);
  std::sort(out.begin(), out.end());
  return out;
}

// With in -1, out 50, 100 frames and the list 50, 10, 120 the answer is 10, 50.
std::vector<int64_t> BuildNoteTargetFrames(int64_t in_point, int64_t out_point, int64_t frames,
                                           const std::vector<int64_t>& list) {
  std::vector<int64_t> out;
  auto inside = [frames](int64_t f) { return f >= 0 && f < frames; };
  if (inside(in_point)) out.push_back(in_point);
  if (inside(out_point)) out.push_back(out_point);
  for (int64_t f : list)
    if (inside(f)) out.push_back(f);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// `sorted` must be ascending, as both searches are binary. At either end the step stays on the
// last or first frame.
int64_t NavigateNoteFrame(int64_t current, bool forward, const std::vector<int64_t>& sorted) {
  if (sorted.empty()) return current;
  if (forward) {
    const auto it = std::upper_bound(sorted.begin(), sorted.end(), current);
    return it == sorted.end() ? sorted.back() : *it;
  }
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), current);
  return it == sorted.begin() ? sorted.front() : *(it - 1);
}
