/*
 * Edits the stack of steps, compares its steps line by line, fills it from steps found by name and
 * sends rows into it with an undo. A line is a row index shared by all steps, so an empty row
 * keeps its place to hold the later ones in line. The stack's `current` and `clock` are indices
 * into its steps, and the edits that reorder or remove steps must move both along. Successful
 * edits end in Touch, whose counters let holders of derived data see that it is out of date. A
 * send writes a SendUndo, and UndoSend uses it only if the stack still matches it.
 */
#include "compare/steps/steps_stack.h"

#include <algorithm>
#include <map>
#include <set>

namespace StepsStack {

namespace {

// Align copies content_generation into its result, so an alignment made before this call can be
// told from a fresh one.
void Touch(Stack& s) {
  ++s.generation;
  ++s.content_generation;
}

std::string TrimSpaces(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

// Cut to at most `bytes`, never inside a UTF-8 sequence.
std::string CutUtf8(const std::string& s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  // Bytes of the form 10xxxxxx continue a character, so the cut steps back to where one starts. An
  // "a" followed by a two-byte letter, cut to 2 bytes, keeps just the "a".
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

// Control bytes go first, so spaces hidden behind them are trimmed too. The cut can leave a new
// space at the end, hence the second trim: "ab cd" cut to 3 bytes is "ab " and ends as "ab".
std::string CleanTo(const std::string& name, std::size_t bytes) {
  std::string kept;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) continue;
    kept += c;
  }
  std::string out = CutUtf8(TrimSpaces(kept), bytes);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// `fold` must already be folded. `skip` leaves out one step, and -1 leaves out none.
bool NameTaken(const Stack& stack, const std::string& fold, int skip) {
  for (std::size_t i = 0; i < stack.steps.size(); ++i)
    if (static_cast<int>(i) != skip && ShotSteps::Fold(stack.steps[i].name) == fold) return true;
  return false;
}

bool IsSep(char c) { return c == ' ' || c == '-' || c == '.' || c == '_'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Expects a token from ShotToken: "sh" and at least one digit. Leading zeros go but the last digit
// stays, so "sh0010" becomes "sh10" and "sh000" becomes "sh0".
std::string CompareForm(const std::string& token) {
  std::string digits = token.substr(2);
  std::size_t z = 0;
  while (z + 1 < digits.size() && digits[z] == '0') ++z;
  return "sh" + digits.substr(z);
}

std::string RowWord(const Row& r, const std::vector<ShotSteps::Synonyms>& synonyms) {
  const std::string text = FileName(r.name.empty() ? r.path : r.name);
  std::vector<std::string> tokens;
  std::string cur;
  for (char c : text) {
    if (IsSep(c)) {
      if (!cur.empty()) tokens.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) tokens.push_back(cur);
  // Words are tried in the order they stand in the name, so the earliest word with a synonym wins,
  // not the first group in the list. The group's canonical spelling is returned, which lets rows
  // using different aliases agree.
  for (const std::string& t : tokens) {
    const std::string f = ShotSteps::Fold(t);
    for (const ShotSteps::Synonyms& g : synonyms) {
      bool hit = ShotSteps::Fold(g.canonical) == f;
      for (std::size_t a = 0; !hit && a < g.aliases.size(); ++a) hit = ShotSteps::Fold(g.aliases[a]) == f;
      if (hit) return g.canonical;
    }
  }
  return std::string();
}

}  // namespace

std::string CleanName(const std::string& name) { return CleanTo(name, kMaxNameBytes); }

std::string UniqueName(const Stack& stack, const std::string& name, int skip) {
  if (!NameTaken(stack, ShotSteps::Fold(name), skip)) return name;
  // The name is shortened to make room for the number, so the result stays within kMaxNameBytes.
  // With "comp" and "comp 2" taken, a further "comp" becomes "comp 3". The search ends because the
  // stack holds finitely many names.
  for (int n = 2;; ++n) {
    const std::string suffix = " " + std::to_string(n);
    const std::string candidate = CleanTo(name, kMaxNameBytes - suffix.size()) + suffix;
    if (!NameTaken(stack, ShotSteps::Fold(candidate), skip)) return candidate;
  }
}

// All refusals come before the first change, so a false result leaves the stack as it was. A
// source of "current" marks the step as the playlist on screen, and only one such step may exist.
bool AddStep(Stack& stack, Step step, std::string& error) {
  if (stack.steps.size() >= static_cast<std::size_t>(kMaxSteps)) {
    error = "a stack holds " + std::to_string(kMaxSteps) + " steps at most";
    return false;
  }
  if (step.rows.empty()) {
    error = "the playlist of step \"" + step.name + "\" has no row";
    return false;
  }
  if (step.rows.size() > static_cast<std::size_t>(kMaxRows)) {
    error = "a step holds " + std::to_string(kMaxRows) + " rows at most (" + std::to_string(step.rows.size()) +
            " given)";
    return false;
  }
  if (step.source == "current" && stack.clock >= 0 && stack.clock < static_cast<int>(stack.steps.size())) {
    error = "the playlist on screen is already step \"" + stack.steps[static_cast<std::size_t>(stack.clock)].name +
            "\"";
    return false;
  }
  std::string name = CleanName(step.name);
  // The number is the place the step will take: an unnamed step added to a stack of two becomes
  // "Step 3".
  if (name.empty()) name = "Step " + std::to_string(stack.steps.size() + 1);
  step.name = UniqueName(stack, name, -1);
  // Read before the push, since `step` is moved from on the next line.
  const bool clock = step.source == "current";
  stack.steps.push_back(std::move(step));
  if (clock) stack.clock = static_cast<int>(stack.steps.size()) - 1;
  Touch(stack);
  return true;
}

bool MoveStep(Stack& stack, int index, int delta) {
  if (delta != -1 && delta != 1) return false;
  const int n = static_cast<int>(stack.steps.size());
  if (index < 0 || index >= n || index + delta < 0 || index + delta >= n) return false;
  const int other = index + delta;
  std::swap(stack.steps[static_cast<std::size_t>(index)], stack.steps[static_cast<std::size_t>(other)]);
  // The indices follow their steps, not their positions. Moving step 1 by 1 turns an index of 1
  // into 2 and an index of 2 into 1.
  auto follow = [index, other](int& v) {
    if (v == index) v = other;
    else if (v == other) v = index;
  };
  follow(stack.current);
  follow(stack.clock);
  Touch(stack);
  return true;
}

bool RemoveStep(Stack& stack, int index) {
  const int n = static_cast<int>(stack.steps.size());
  if (index < 0 || index >= n) return false;
  stack.steps.erase(stack.steps.begin() + index);
  if (stack.clock == index) stack.clock = -1;
  else if (stack.clock > index) --stack.clock;
  // When the current step itself is removed, the index stays and so points at the step that moved
  // up. The clamp below handles the last place: with three steps and current 2, removing step 2
  // gives 1. An empty stack gives 0, so an index of 0 does not prove that a step exists.
  if (stack.current > index) --stack.current;
  stack.current = std::max(0, std::min(stack.current, static_cast<int>(stack.steps.size()) - 1));
  Touch(stack);
  return true;
}

bool RenameStep(Stack& stack, int index, const std::string& name, std::string& reason) {
  if (index < 0 || index >= static_cast<int>(stack.steps.size())) {
    reason = "no step " + std::to_string(index);
    return false;
  }
  const std::string clean = CleanName(name);
  if (clean.empty()) {
    reason = "a step's name cannot be empty";
    return false;
  }
  // Passing `index` as the step to skip lets a step keep its own name, or a variant that folds the
  // same, without gaining a number.
  stack.steps[static_cast<std::size_t>(index)].name = UniqueName(stack, clean, index);
  Touch(stack);
  return true;
}

std::string FileName(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Rows without a known word have no say, but two rows with different words leave the result empty.
std::string SharedStepWord(const std::vector<Row>& rows, const std::vector<ShotSteps::Synonyms>& synonyms) {
  std::string word;
  for (const Row& r : rows) {
    const std::string w = RowWord(r, synonyms);
    if (w.empty()) continue;
    if (word.empty()) word = w;
    else if (word != w) return std::string();
  }
  return word;
}

std::string DefaultStepName(const std::vector<Row>& rows, const std::string& path,
                            const std::vector<ShotSteps::Synonyms>& synonyms, int number) {
  const std::string shared = CleanName(SharedStepWord(rows, synonyms));
  if (!shared.empty()) return shared;
  std::string file = FileName(path);
  const std::size_t dot = file.rfind('.');
  // A dot in first place is part of the name, not the start of an extension. "plates.v2.m3u" gives
  // "plates.v2", and ".plates" stays whole.
  if (dot != std::string::npos && dot != 0) file = file.substr(0, dot);
  file = CleanName(file);
  if (!file.empty()) return file;
  return "Step " + std::to_string(number);
}

std::string ShotToken(const std::string& text) {
  for (std::size_t p = 0; p + 3 <= text.size(); ++p) {
    if ((text[p] != 's' && text[p] != 'S') || (text[p + 1] != 'h' && text[p + 1] != 'H')) continue;
    // A letter in front means the "sh" is inside a longer word, so "flash01" gives no token while
    // "ep1_SH010" gives "sh010". The digits are kept as written; CompareForm drops the zeros
    // later.
    if (p != 0 && IsLetter(text[p - 1])) continue;
    std::size_t e = p + 2;
    while (e < text.size() && IsDigit(text[e])) ++e;
    if (e == p + 2) continue;
    return "sh" + text.substr(p + 2, e - p - 2);
  }
  return std::string();
}

Alignment Align(const Stack& stack) {
  Alignment a;
  a.generation = stack.content_generation;
  // The longest step sets the line count, so lines past the end of a shorter step count as missing
  // from it.
  for (const Step& s : stack.steps) a.lines = std::max(a.lines, static_cast<int>(s.rows.size()));
  for (int line = 0; line < a.lines; ++line) {
    LineMark m;
    m.line = line;
    std::string first_form;
    for (const Step& s : stack.steps) {
      std::string token;
      if (line >= static_cast<int>(s.rows.size()) || s.rows[static_cast<std::size_t>(line)].path.empty()) {
        m.missing = true;
      } else {
        const Row& r = s.rows[static_cast<std::size_t>(line)];
        token = ShotToken(r.name);
        if (token.empty()) token = ShotToken(FileName(r.path));
        if (!token.empty()) {
          const std::string form = CompareForm(token);
          // The first token found on the line is the measure for the others. Rows without a token
          // are not counted as different, and "sh010" agrees with "sh10".
          if (first_form.empty()) first_form = form;
          else if (form != first_form) m.token_differs = true;
        }
      }
      // Pushed even when empty, so tokens[i] belongs to step i.
      m.tokens.push_back(token);
    }
    // Only lines with something to report are kept. They are added in rising order, which the
    // binary search in LineMarkText relies on.
    if (!m.token_differs && !m.missing) continue;
    if (m.token_differs) ++a.differing;
    if (m.missing) ++a.missing;
    a.marks.push_back(std::move(m));
  }
  return a;
}

std::string LineMarkText(const Stack& stack, const Alignment& alignment, int line) {
  const auto it = std::lower_bound(alignment.marks.begin(), alignment.marks.end(), line,
                                   [](const LineMark& m, int l) { return m.line < l; });
  if (it == alignment.marks.end() || it->line != line) return std::string();
  std::string text = "Line " + std::to_string(line + 1) + ":";
  if (it->token_differs) {
    std::vector<std::string> distinct;
    for (const std::string& t : it->tokens)
      if (!t.empty() && std::find(distinct.begin(), distinct.end(), t) == distinct.end()) distinct.push_back(t);
    text += " ";
    for (std::size_t i = 0; i < distinct.size(); ++i) text += (i ? " / " : "") + distinct[i];
    text += " differ";
  }
  if (it->missing) {
    text += it->token_differs ? "; missing in" : " missing in";
    std::string names;
    for (const Step& s : stack.steps)
      if (line >= static_cast<int>(s.rows.size()) || s.rows[static_cast<std::size_t>(line)].path.empty())
        names += (names.empty() ? "" : ", ") + s.name;
    text += " " + names;
  }
  return text;
}

// Builds a whole new stack from the playlist and the steps found for each of its rows. The three
// lists run in parallel, one entry per playlist row. The result is good only with at least two
// steps; otherwise the stack is empty and the error says why.
FillResult FillFromShotSteps(const std::vector<Row>& playlist_rows, const std::vector<std::string>& row_steps,
                             const std::vector<std::vector<FoundStep>>& found_steps) {
  FillResult out;
  if (found_steps.size() != playlist_rows.size() || row_steps.size() != playlist_rows.size()) {
    out.error = "the steps found are for " + std::to_string(found_steps.size()) + " rows, the playlist has " +
                std::to_string(playlist_rows.size());
    return out;
  }
  if (playlist_rows.empty()) {
    out.error = "the playlist is empty";
    return out;
  }
  if (playlist_rows.size() > static_cast<std::size_t>(kMaxRows)) {
    out.error = "a step holds " + std::to_string(kMaxRows) + " rows at most";
    return out;
  }
  // Merges the rows' step orders into one. A step not yet known goes right after the one before it
  // in its own row, or to the front if it comes first. After a row with A, C, a row with A, B, C
  // puts B at place 1 and gives A, B, C.
  std::vector<std::string> collected;
  for (const auto& row : found_steps) {
    std::size_t insert_at = 0;
    bool seen_any = false;
    for (const FoundStep& f : row) {
      const auto it = std::find(collected.begin(), collected.end(), f.step);
      if (it != collected.end()) {
        insert_at = static_cast<std::size_t>(it - collected.begin()) + 1;
        seen_any = true;
        continue;
      }
      const std::size_t at = seen_any ? insert_at : 0;
      collected.insert(collected.begin() + static_cast<std::ptrdiff_t>(at), f.step);
      insert_at = at + 1;
      seen_any = true;
    }
  }
  // Picks the step that the most playlist rows belong to. On a tie the earlier one in the merged
  // order stays, and if no row names a collected step `best` remains -1.
  int best = -1, best_count = 0;
  for (std::size_t i = 0; i < collected.size(); ++i) {
    const int count = static_cast<int>(std::count(row_steps.begin(), row_steps.end(), collected[i]));
    if (count > best_count) {
      best = static_cast<int>(i);
      best_count = count;
    }
  }
  std::vector<std::string> names;
  bool playlist_is_empty_name = best < 0;
  // The playlist then takes first place without a name, and AddStep calls it "Step 1".
  if (playlist_is_empty_name) names.push_back(std::string());
  for (const std::string& c : collected) {
    if (names.size() >= static_cast<std::size_t>(kMaxSteps)) break;
    names.push_back(c);
  }
  if (!playlist_is_empty_name) {
    const std::string& own = collected[static_cast<std::size_t>(best)];
    // The limit may have cut off the playlist's own step, which must be in the stack, so it takes
    // the last place. It came after all the names kept, so the order still holds.
    if (std::find(names.begin(), names.end(), own) == names.end()) names.back() = own;
  }
  // The unnamed entry is not one of the collected steps, so it is added back. Four collected steps
  // that all fit beside it give 4 - 5 + 1 = 0.
  out.left_out = static_cast<int>(collected.size()) - static_cast<int>(names.size()) + (playlist_is_empty_name ? 1 : 0);
  const std::string own_name = playlist_is_empty_name ? std::string() : collected[static_cast<std::size_t>(best)];
  for (const std::string& name : names) {
    Step step;
    step.name = name;
    if (name == own_name) {
      step.source = "current";
      step.rows = playlist_rows;
    } else {
      step.source = "found by name";
      // Starts at the playlist's full length so that row i stays on line i where the step was not
      // found. Within a row the first match wins, and empty rows at the end are dropped
      // afterwards.
      step.rows.resize(playlist_rows.size());
      for (std::size_t i = 0; i < found_steps.size(); ++i)
        for (const FoundStep& f : found_steps[i])
          if (f.step == name) {
            step.rows[i] = Row{f.path, f.name, f.frames, f.start};
            break;
          }
      while (!step.rows.empty() && step.rows.back().path.empty()) step.rows.pop_back();
      if (step.rows.empty()) continue;
    }
    std::string error;
    if (!AddStep(out.stack, std::move(step), error)) {
      out.error = error;
      out.stack = Stack{};
      return out;
    }
  }
  if (out.stack.steps.size() > 1) {
    out.ok = true;
    out.stack.current = std::max(0, out.stack.clock);
    return out;
  }
  out.stack = Stack{};
  if (collected.empty()) out.error = "no shot of the playlist has steps found by name";
  else if (collected.size() == 1) out.error = "only one step (" + collected.front() + ") was found by name";
  else out.error = "fewer than two steps have media";
  return out;
}

namespace {

// Runs over the whole list before a row is written, so a refused send changes nothing. Rows
// without a path are skipped later, so their line numbers are not tested.
bool CheckSentRows(const std::vector<SentRow>& rows, std::string& error) {
  bool any = false;
  for (const SentRow& r : rows) any = any || !r.path.empty();
  if (!any) {
    error = "no row with media to send";
    return false;
  }
  for (const SentRow& r : rows)
    if (!r.path.empty() && (r.line < 0 || r.line >= kMaxRows)) {
      error = "line " + std::to_string(r.line + 1) + " is out of range";
      return false;
    }
  return true;
}

void PlaceRows(Step& step, const std::vector<SentRow>& rows, SendResult& res, SendUndo* undo) {
  std::set<int> written;
  for (const SentRow& r : rows) {
    // The first row with media for a line wins and later ones are ignored. Each line is thus
    // recorded once, with the row it held before the send.
    if (r.path.empty() || !written.insert(r.line).second) continue;
    if (r.line >= static_cast<int>(step.rows.size())) step.rows.resize(static_cast<std::size_t>(r.line) + 1);
    Row& at = step.rows[static_cast<std::size_t>(r.line)];
    if (at.path.empty()) ++res.filled;
    else ++res.replaced;
    if (undo) {
      undo->lines.push_back(r.line);
      undo->old_rows.push_back(at);
      undo->sent_paths.push_back(r.path);
    }
    at = Row{r.path, r.name, r.frames, r.start};
  }
}

}  // namespace

SendResult SendRowsToStep(Stack& stack, int step, const std::vector<SentRow>& rows, SendUndo* undo) {
  SendResult res;
  if (step < 0 || step >= static_cast<int>(stack.steps.size())) {
    res.error = "no step " + std::to_string(step);
    return res;
  }
  Step& target = stack.steps[static_cast<std::size_t>(step)];
  if (step == stack.clock) {
    res.error = "\"" + target.name + "\" is the playlist on screen";
    return res;
  }
  if (!CheckSentRows(rows, res.error)) return res;
  SendUndo record;
  // Taken before PlaceRows can lengthen the step, so that UndoSend knows where to cut.
  record.rows_before = target.rows.size();
  PlaceRows(target, rows, res, &record);
  Touch(stack);
  res.ok = true;
  res.step = step;
  // The caller's record is replaced only after a successful send, so a refused one leaves the
  // earlier undo in place.
  if (undo) {
    record.valid = true;
    record.new_step = false;
    record.step = step;
    record.step_name = target.name;
    *undo = std::move(record);
  }
  return res;
}

SendResult SendRowsToNewStep(Stack& stack, const std::vector<SentRow>& rows, const std::string& name,
                             SendUndo* undo) {
  SendResult res;
  if (stack.steps.size() >= static_cast<std::size_t>(kMaxSteps)) {
    res.error = "the stack is full: a stack holds " + std::to_string(kMaxSteps) + " steps at most";
    return res;
  }
  if (!CheckSentRows(rows, res.error)) return res;
  Step step{name, "sent", {}};
  // No lines are recorded, because undoing this send removes the whole step. The rows go into a
  // local step first, so the stack is not touched unless AddStep accepts it.
  PlaceRows(step, rows, res, nullptr);
  if (!AddStep(stack, std::move(step), res.error)) {
    res.filled = 0;
    return res;
  }
  res.ok = true;
  res.step = static_cast<int>(stack.steps.size()) - 1;
  res.replaced = 0;
  if (undo) {
    *undo = SendUndo{};
    undo->valid = true;
    undo->new_step = true;
    undo->step = res.step;
    // Taken from the stack and not from `name`, since AddStep may have cleaned or numbered it.
    undo->step_name = stack.steps.back().name;
  }
  return res;
}

// Holds only while the step has the same index and name and each sent line still has the path that
// was sent. Moving or renaming the step, or sending other media to one of those lines, makes the
// undo lapse. For a new step there are no lines, so index and name decide.
bool SendUndoApplies(const Stack& stack, const SendUndo& undo) {
  if (!undo.valid || undo.step < 0 || undo.step >= static_cast<int>(stack.steps.size())) return false;
  const Step& s = stack.steps[static_cast<std::size_t>(undo.step)];
  if (s.name != undo.step_name) return false;
  for (std::size_t i = 0; i < undo.lines.size(); ++i) {
    const int line = undo.lines[i];
    if (line < 0 || line >= static_cast<int>(s.rows.size())) return false;
    if (s.rows[static_cast<std::size_t>(line)].path != undo.sent_paths[i]) return false;
  }
  return true;
}

bool UndoSend(Stack& stack, const SendUndo& undo) {
  if (!SendUndoApplies(stack, undo)) return false;
  if (undo.new_step) return RemoveStep(stack, undo.step);
  Step& s = stack.steps[static_cast<std::size_t>(undo.step)];
  for (std::size_t i = 0; i < undo.lines.size(); ++i)
    s.rows[static_cast<std::size_t>(undo.lines[i])] = undo.old_rows[i];
  if (s.rows.size() > undo.rows_before) s.rows.resize(static_cast<std::size_t>(undo.rows_before));
  Touch(stack);
  return true;
}

}  // namespace StepsStack
