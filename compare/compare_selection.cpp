/*
 * Turns the picked paths into a stack of row indices, finds track B's clip in it and computes the
 * row to step to. The stack from CompareSelectionStackOf goes to CompareSelectionPositionIn, and
 * both results go to CompareSelectionStepTarget. The indices mean something just for the rows they
 * were built from. The running selection lives in two globals, which EndCompareSelectionOn clears
 * together.
 */
#include "compare/compare_selection.h"

#include <algorithm>

#include "app/core/log.h"

std::vector<std::string> g_compare_selection_paths;
std::string g_compare_selection_last;

bool SameClip(const ClipIdentity& a, const ClipIdentity& b) {
  for (const std::string* x : {&a.key, &a.first_frame})
    for (const std::string* y : {&b.key, &b.first_frame})
      if (!x->empty() && *x == *y) return true;
  return false;
}

std::vector<std::int32_t> CompareSelectionStackOf(const std::vector<std::string>& paths,
                                                  const CompareSelectionInputs& in) {
  std::vector<std::int32_t> candidates;
  for (std::size_t i = 0; i < in.rows.size(); ++i) {
    const std::string& p = in.rows[i].path;
    if (!p.empty() && std::find(paths.begin(), paths.end(), p) != paths.end())
      candidates.push_back(std::int32_t(i));
  }
  const bool on_screen = in.row_on_screen >= 0 && std::size_t(in.row_on_screen) < in.rows.size();
  std::vector<std::int32_t> kept;
  for (const std::int32_t i : candidates) {
    const ClipIdentity& id = in.rows[std::size_t(i)].id;
    if (id.key.empty()) continue;
    if (on_screen && (i == in.row_on_screen || SameClip(id, in.rows[std::size_t(in.row_on_screen)].id))) continue;
    if (SameClip(id, in.track_a)) continue;
    bool repeat = false;
    // Compared with the kept rows, so the lowest row of a repeated clip stays.
    for (const std::int32_t k : kept) repeat = repeat || SameClip(id, in.rows[std::size_t(k)].id);
    if (!repeat) kept.push_back(i);
  }
  return kept;
}

std::int32_t CompareSelectionPositionIn(const std::vector<std::int32_t>& stack, const CompareSelectionInputs& in,
                                        const ClipIdentity& b) {
  for (std::size_t j = 0; j < stack.size(); ++j) {
    const std::int32_t r = stack[j];
    // An index that no longer fits the rows is skipped, not read.
    if (r < 0 || std::size_t(r) >= in.rows.size()) continue;
    const ClipIdentity& id = in.rows[std::size_t(r)].id;
    if ((!b.key.empty() && id.key == b.key) ||
        (!b.first_frame.empty() && (id.key == b.first_frame || id.first_frame == b.first_frame)))
      return std::int32_t(j);
  }
  return -1;
}

std::int32_t CompareSelectionStepTarget(const std::vector<std::int32_t>& stack, std::int32_t position, bool next) {
  const std::int32_t n = std::int32_t(stack.size());
  if (n < 2 || position < 0 || position >= n) return -1;
  // Adding n keeps the remainder from going negative: with n = 3, next from 0 gives 2 and previous
  // from 2 gives 0.
  const std::int32_t j = next ? (position + n - 1) % n : (position + 1) % n;
  return stack[std::size_t(j)];
}

bool EndCompareSelectionOn(int event) {
  if (g_compare_selection_paths.empty()) return false;
  // Any value but these two ends the selection, even one outside the enum.
  if (event == kSelectionFirst || event == kSelectionStep) return false;
  g_compare_selection_paths.clear();
  g_compare_selection_last.clear();
  LogMsg("[A/B] Compare Selection ends: Up and Down step B's versions again");
  return true;
}
