/*
 * Sorts paths into sequences by what surrounds the frame number, then by zero-padding width, then
 * by how closely the numbers follow each other. Names are first collected per pattern, since
 * widths and runs can be settled only when all frames of a pattern are known; each name then gets
 * a label, and equal labels become one group number. The launch variant applies this to paths with
 * accepted extensions and replaces each approved group by a single path, leaving the other entries
 * in place.
 */
#include "media/sequence_group.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "media/frame_numbers.h"

namespace {

// The number and its surroundings are read in the first pass; `width` is filled in later, once all
// padded widths of the pattern are known.
struct Frame {
  uint64_t index = 0;
  uint32_t digit_count = 0;
  bool zero_padded = false;  // more than one digit and a leading "0"
  uint64_t value = 0;
  bool delimited = false;
  uint64_t width = 0;
};

// Folds ASCII letters only; bytes of other characters pass unchanged.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Run numbers of the sorted distinct values of one (key, width), in the same
// order as `v`.
std::vector<uint64_t> RunNumbers(const std::vector<uint64_t>& v, bool delimited) {
  std::vector<uint64_t> run(v.size());
  std::vector<size_t> loose;  // positions in v, ascending
  size_t s = 0;
  while (s < v.size()) {
    // A value joins while the run fills at least half of the span it covers. For 1, 2, 5, 20:
    // adding 5 gives a span of 5 against a limit of 6, adding 20 gives 20 against 8, so the run
    // ends after 5.
    size_t end = s + 1;  // one past the run's last member
    while (end < v.size() && v[end] - v[s] + 1 <= 2 * (end - s) + 2) ++end;
    // Density alone is not enough: 1, 3, 5, 7 passes it, but without one pair of neighbouring
    // numbers the values are treated as loose.
    bool has_step_of_one = false;
    for (size_t k = s + 1; k < end; ++k)
      if (v[k] - v[k - 1] == 1) has_step_of_one = true;
    if (end - s >= 2 && has_step_of_one) {
      // A run is named after its smallest value, which is unique within this key and width.
      for (size_t k = s; k < end; ++k) run[k] = v[s];
    } else {
      for (size_t k = s; k < end; ++k) {
        run[k] = v[k];
        loose.push_back(k);
      }
    }
    s = end;
  }
  // Every-other-frame renders (r.0001, r.0003 ...) join when delimited.
  if (delimited) {
    // Joins three or more loose values with one constant step from 2 to 5. Loose values 10, 14,
    // 18, 30 give run 10 for the first three, and 30 stays alone.
    size_t i = 0;
    while (i < loose.size()) {
      size_t end = i + 1;
      if (i + 1 < loose.size()) {
        uint64_t step = v[loose[i + 1]] - v[loose[i]];
        if (step >= 2 && step <= 5) {
          end = i + 2;
          while (end < loose.size() && v[loose[end]] - v[loose[end - 1]] == step) ++end;
        }
      }
      if (end - i >= 3) {
        for (size_t k = i; k < end; ++k) run[loose[k]] = v[loose[i]];
        i = end;
      } else {
        // Moves on by one value only, so a series can still start at the next one: in 1, 10, 12,
        // 14 the try at 1 fails and the one at 10 succeeds.
        ++i;
      }
    }
  }
  return run;
}

std::string_view ExtensionOf(std::string_view path) {
  std::string_view base = framenumberdetail::BaseNameOf(path, true);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
}

// A group label: the pattern key (or the unnumbered text) with padding width
// and run number; equal labels are one group.
struct Label {
  // Keeps the two kinds of id apart, as key id 0 and text id 0 can both occur.
  bool numbered = false;
  size_t id = 0;  // key id, or text id for unnumbered names
  uint64_t width = 0;
  uint64_t run = 0;
  bool operator==(const Label& o) const {
    return numbered == o.numbered && id == o.id && width == o.width && run == o.run;
  }
};
struct LabelHash {
  size_t operator()(const Label& l) const noexcept {
    uint64_t h = l.id * 0x9E3779B97F4A7C15ull;
    h ^= (l.width + 0x7F4A7C15ull + (h << 6) + (h >> 2));
    h ^= (l.run + 0x9E3779B9ull + (h << 6) + (h >> 2));
    return static_cast<size_t>(h ^ (l.numbered ? 1u : 0u));
  }
};

}  // namespace

std::vector<uint64_t> GroupSequenceFrames(const std::vector<std::string>& inputs, bool fold_case) {
  std::vector<std::string> folded;
  if (fold_case) {
    folded.reserve(inputs.size());
    for (const std::string& t : inputs) folded.push_back(Folded(t));
  }
  const std::vector<std::string>& texts = fold_case ? folded : inputs;

  std::vector<Label> labels(inputs.size());
  std::unordered_map<std::string, size_t> key_ids;
  // The views point into `texts`, which is complete by now and does not change while they are in
  // use.
  std::unordered_map<std::string_view, size_t> text_ids;
  std::vector<std::vector<Frame>> frames_of;  // by key id
  std::string key;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string_view text = texts[i];
    size_t cut = text.rfind('/');
    std::string_view folder = cut == std::string_view::npos ? std::string_view() : text.substr(0, cut + 1);
    std::string_view base = cut == std::string_view::npos ? text : text.substr(cut + 1);
    FrameNumberSpan span;
    if (!FindSequenceFrameNumber(base, &span)) {
      // The map's size before insertion is the next free id; a repeated text finds its old entry
      // and lands in the same group.
      auto [it, fresh] = text_ids.try_emplace(text, text_ids.size());
      labels[i] = Label{false, it->second, 0, 0};
      continue;
    }
    key.clear();
    // "/r/a.0001.exr" becomes "/r/|a.|.exr", so only the digits may differ within a key.
    key.append(folder).push_back('|');
    key.append(base.substr(0, span.start)).push_back('|');
    key.append(base.substr(span.start + span.length));
    auto [it, fresh] = key_ids.try_emplace(key, key_ids.size());
    // Ids are handed out in sequence, so the new list's index equals the new key id.
    if (fresh) frames_of.emplace_back();
    Frame f;
    f.index = i;
    f.digit_count = static_cast<uint32_t>(span.length);
    f.zero_padded = span.length > 1 && base[span.start] == '0';
    for (size_t k = 0; k < span.length; ++k) f.value = f.value * 10 + static_cast<uint64_t>(base[span.start + k] - '0');
    // A number at the start of the name, or after a space, dash, dot or underscore, allows the
    // wider stepping rule in RunNumbers.
    if (span.start == 0) {
      f.delimited = true;
    } else {
      char before = base[span.start - 1];
      f.delimited = before == ' ' || before == '-' || before == '.' || before == '_';
    }
    frames_of[it->second].push_back(f);
  }

  for (size_t key_id = 0; key_id < frames_of.size(); ++key_id) {
    std::vector<Frame>& frames = frames_of[key_id];
    // Unpadded numbers join the padding they could have grown from: with 0998 and 0999 present,
    // 1000 and 10000 both get width 4, while 12 gets 0.
    std::vector<uint64_t> pad_widths;  // sorted, distinct
    for (const Frame& f : frames)
      if (f.zero_padded) pad_widths.push_back(f.digit_count);
    std::sort(pad_widths.begin(), pad_widths.end());
    pad_widths.erase(std::unique(pad_widths.begin(), pad_widths.end()), pad_widths.end());
    std::map<uint64_t, std::vector<uint64_t>> values_of_width;
    for (Frame& f : frames) {
      if (f.zero_padded) {
        f.width = f.digit_count;
      } else {
        // The largest pad width not above the digit count, else unpadded.
        auto it = std::upper_bound(pad_widths.begin(), pad_widths.end(), uint64_t(f.digit_count));
        f.width = it == pad_widths.begin() ? 0 : *(it - 1);
      }
      values_of_width[f.width].push_back(f.value);
    }
    // Frames of one key share the text before the number, so the first one speaks for all.
    const bool delimited = frames.front().delimited;
    std::map<uint64_t, std::vector<uint64_t>> runs_of_width;
    for (auto& [width, values] : values_of_width) {
      std::sort(values.begin(), values.end());
      // RunNumbers expects distinct ascending values. Repeated inputs lose nothing, since each
      // frame looks its value up again below and gets the same label.
      values.erase(std::unique(values.begin(), values.end()), values.end());
      runs_of_width[width] = RunNumbers(values, delimited);
    }
    for (const Frame& f : frames) {
      const std::vector<uint64_t>& values = values_of_width[f.width];
      size_t pos = static_cast<size_t>(std::lower_bound(values.begin(), values.end(), f.value) - values.begin());
      labels[f.index] = Label{true, key_id, f.width, runs_of_width[f.width][pos]};
    }
  }

  std::unordered_map<Label, uint64_t, LabelHash> number_of;
  std::vector<uint64_t> out(inputs.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    // Group numbers count up from 0 in the order in which groups first appear in the input.
    auto [it, fresh] = number_of.try_emplace(labels[i], number_of.size());
    out[i] = it->second;
  }
  return out;
}

std::vector<std::string> GroupLaunchSequenceFrames(const std::vector<std::string>& paths,
                                                   const ExtensionTest& extension_test,
                                                   bool fold_case, bool detection_on,
                                                   const GroupCheck& group_check) {
  if (!detection_on) return paths;
  std::vector<size_t> candidates;
  std::vector<std::string> texts;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string ext(ExtensionOf(paths[i]));
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A path that is not accepted here keeps action -1 and is copied unchanged; with an empty test
    // that holds for every path.
    if (extension_test && extension_test(ext)) {
      candidates.push_back(i);
      texts.push_back(paths[i]);
    }
  }
  std::vector<uint64_t> groups = GroupSequenceFrames(texts, fold_case);

  std::map<uint64_t, std::vector<size_t>> members;  // group -> candidate positions
  for (size_t c = 0; c < groups.size(); ++c) members[groups[c]].push_back(c);

  // For each input index: -1 copy it, -2 skip it, else emit this path.
  std::vector<int> action(paths.size(), -1);
  std::vector<std::string> emitted(paths.size());
  for (auto& [group, list] : members) {
    if (list.size() < 2) continue;
    std::vector<std::string> group_paths;
    bool ok = true;
    for (size_t c : list) {
      const std::string& p = texts[c];
      std::string_view base = framenumberdetail::BaseNameOf(p, fold_case);
      FrameNumberSpan span;
      // One number longer than 8 digits rejects the whole group, and its paths are then copied as
      // they came.
      if (!FindSequenceFrameNumber(base, &span) || span.length > 8) ok = false;
      group_paths.push_back(p);
    }
    // The caller's check runs last and sees the paths in input order, spelled as given even when
    // case was folded for grouping.
    if (ok && group_check) ok = group_check(group_paths);
    if (!ok) continue;
    // Smallest in byte order, which for numbers of equal length is the lowest frame.
    std::string smallest = *std::min_element(group_paths.begin(), group_paths.end());
    // All members are marked as skipped before the first one is switched to emit; the reverse
    // order would drop the group. With .exr accepted, b.mov, s.0002.exr, s.0001.exr gives b.mov,
    // s.0001.exr.
    for (size_t k = 0; k < list.size(); ++k) action[candidates[list[k]]] = -2;
    action[candidates[list.front()]] = 0;
    emitted[candidates[list.front()]] = smallest;
  }
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    if (action[i] == -1) out.push_back(paths[i]);
    else if (action[i] == 0) out.push_back(emitted[i]);
  }
  return out;
}
