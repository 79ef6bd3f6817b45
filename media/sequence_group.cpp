#include "media/sequence_group.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "media/frame_numbers.h"

namespace {

struct Frame {
  uint64_t index = 0;
  std::string digits;
  uint64_t value = 0;
  bool delimited = false;
  uint64_t width = 0;
};

std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsZeroPadded(const std::string& digits) { return digits.size() > 1 && digits[0] == '0'; }

// Run numbers of the sorted distinct values of one (key, width).
std::map<uint64_t, uint64_t> RunNumbers(const std::vector<uint64_t>& v, bool delimited) {
  std::map<uint64_t, uint64_t> run_of;
  std::vector<uint64_t> loose;
  size_t s = 0;
  while (s < v.size()) {
    size_t end = s + 1;  // one past the run's last member
    while (end < v.size() && v[end] - v[s] + 1 <= 2 * (end - s) + 2) ++end;
    bool has_step_of_one = false;
    for (size_t k = s + 1; k < end; ++k)
      if (v[k] - v[k - 1] == 1) has_step_of_one = true;
    if (end - s >= 2 && has_step_of_one) {
      for (size_t k = s; k < end; ++k) run_of[v[k]] = v[s];
    } else {
      for (size_t k = s; k < end; ++k) {
        run_of[v[k]] = v[k];
        loose.push_back(v[k]);
      }
    }
    s = end;
  }
  // Every-other-frame renders (r.0001, r.0003 ...) join when delimited.
  if (delimited) {
    size_t i = 0;
    while (i < loose.size()) {
      size_t end = i + 1;
      if (i + 1 < loose.size()) {
        uint64_t step = loose[i + 1] - loose[i];
        if (step >= 2 && step <= 5) {
          end = i + 2;
          while (end < loose.size() && loose[end] - loose[end - 1] == step) ++end;
        }
      }
      if (end - i >= 3) {
        for (size_t k = i; k < end; ++k) run_of[loose[k]] = loose[i];
        i = end;
      } else {
        ++i;
      }
    }
  }
  return run_of;
}

std::string_view ExtensionOf(std::string_view path) {
  std::string_view base = framenumberdetail::BaseNameOf(path, true);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
}

}  // namespace

std::vector<uint64_t> GroupSequenceFrames(const std::vector<std::string>& inputs, bool fold_case) {
  std::vector<std::string> labels(inputs.size());
  // Keys in first-seen order keep the work deterministic.
  std::vector<std::string> key_order;
  std::unordered_map<std::string, std::vector<Frame>> frames_of;

  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string text = fold_case ? Folded(inputs[i]) : inputs[i];
    size_t cut = text.rfind('/');
    std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? text : text.substr(cut + 1);
    FrameNumberSpan span;
    if (!FindSequenceFrameNumber(base, &span)) {
      labels[i] = "s|" + text;
      continue;
    }
    std::string key = "f|" + folder + "|" + base.substr(0, span.start) + "|" +
                      base.substr(span.start + span.length);
    Frame f;
    f.index = i;
    f.digits = base.substr(span.start, span.length);
    for (char c : f.digits) f.value = f.value * 10 + static_cast<uint64_t>(c - '0');
    if (span.start == 0) {
      f.delimited = true;
    } else {
      char before = base[span.start - 1];
      f.delimited = before == ' ' || before == '-' || before == '.' || before == '_';
    }
    auto [it, fresh] = frames_of.try_emplace(key);
    if (fresh) key_order.push_back(key);
    it->second.push_back(std::move(f));
  }

  for (const std::string& key : key_order) {
    std::vector<Frame>& frames = frames_of[key];
    std::set<uint64_t> pad_widths;
    for (const Frame& f : frames)
      if (IsZeroPadded(f.digits)) pad_widths.insert(f.digits.size());
    std::map<uint64_t, std::vector<uint64_t>> values_of_width;
    for (Frame& f : frames) {
      if (IsZeroPadded(f.digits)) {
        f.width = f.digits.size();
      } else {
        f.width = 0;
        for (uint64_t w : pad_widths)
          if (w <= f.digits.size()) f.width = w;
      }
      values_of_width[f.width].push_back(f.value);
    }
    bool delimited = frames.front().delimited;
    std::map<uint64_t, std::map<uint64_t, uint64_t>> runs_of_width;
    for (auto& [width, values] : values_of_width) {
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      runs_of_width[width] = RunNumbers(values, delimited);
    }
    for (const Frame& f : frames) {
      labels[f.index] = key + "|" + std::to_string(f.width) + "|" +
                        std::to_string(runs_of_width[f.width][f.value]);
    }
  }

  std::unordered_map<std::string, uint64_t> number_of;
  std::vector<uint64_t> out(inputs.size());
  for (size_t i = 0; i < labels.size(); ++i) {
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
      if (!FindSequenceFrameNumber(base, &span) || span.length > 8) ok = false;
      group_paths.push_back(p);
    }
    if (ok && group_check) ok = group_check(group_paths);
    if (!ok) continue;
    std::string smallest = *std::min_element(group_paths.begin(), group_paths.end());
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
