#include "ui/shell/wrapped_text_view.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <imgui_internal.h>

std::string SoftWrapText(const std::string& text, float width, ImFont* font, float font_size) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const char* p = text.data() + start;
    const char* line_end = text.data() + end;
    while (p < line_end) {
      const char* brk = width > 0 && font ? font->CalcWordWrapPositionA(font_size / font->FontSize, p, line_end, width)
                                          : line_end;
      if (brk <= p) {
        // One character wider than the line: it goes on a line of its own.
        brk = p + 1;
        while (brk < line_end && (static_cast<unsigned char>(*brk) & 0xC0) == 0x80) ++brk;
      }
      for (const char* c = p; c < brk; ++c)
        if (*c != '\r') out += *c;
      if (brk < line_end) out += "\r\n";
      p = brk;
    }
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string SoftUnwrapText(const std::string& shown) {
  std::string out;
  out.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r') {
      if (i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
      continue;
    }
    out += shown[i];
  }
  return out;
}

int SoftWrapRealOffset(const std::string& shown, int pos) {
  int real = 0;
  const int n = std::min<int>(pos, static_cast<int>(shown.size()));
  for (int i = 0; i < n; ++i) {
    if (shown[i] == '\r') {
      if (i + 1 < n && shown[i + 1] == '\n') ++i;
      continue;
    }
    ++real;
  }
  return real;
}

int SoftWrapShownOffset(const std::string& shown, int real) {
  int seen = 0;
  int i = 0;
  const int n = static_cast<int>(shown.size());
  while (i < n && seen < real) {
    if (shown[i] == '\r') {
      i += (i + 1 < n && shown[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    ++seen;
    ++i;
  }
  // A cursor never rests inside a soft break.
  while (i < n && shown[i] == '\r') i += (i + 1 < n && shown[i + 1] == '\n') ? 2 : 1;
  return i;
}

namespace {

struct ReadOnlyCache {
  std::string from, shown;
  float width = -1;
};

struct EditContext {
  ImGuiInputTextCallback edit = nullptr;
  float width = 0;
  ImFont* font = nullptr;
  float font_size = 0;
  std::string* shown = nullptr;  // the buffer, grown as the text grows
};

// A soft break's bytes: every "\r", and a "\n" right after one.
bool SoftByte(const std::string& shown, std::size_t i) {
  return shown[i] == '\r' || (shown[i] == '\n' && i > 0 && shown[i - 1] == '\r');
}

std::string RealBytes(const std::string& shown, std::size_t from, std::size_t to) {
  std::string out;
  out.reserve(to - from);
  for (std::size_t i = from; i < to; ++i)
    if (!SoftByte(shown, i)) out += shown[i];
  return out;
}

void DropLastChar(std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && (static_cast<unsigned char>(s[n - 1]) & 0xC0) == 0x80) --n;
  s.resize(n > 0 ? n - 1 : 0);
}

void DropFirstChar(std::string& s) {
  std::size_t n = s.empty() ? 0 : 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  s.erase(0, n);
}

}  // namespace

std::string SoftWrapEditedText(const std::string& before, const std::string& after, int* real_cursor) {
  // The edit is what lies between the common start and the common end;
  // the real text is the old text's real bytes around it and what came in.
  std::size_t a = 0;
  const std::size_t n = std::min(before.size(), after.size());
  while (a < n && before[a] == after[a]) ++a;
  std::size_t b = 0;
  while (b < n - a && before[before.size() - 1 - b] == after[after.size() - 1 - b]) ++b;
  std::string prefix = RealBytes(before, 0, a), suffix = RealBytes(before, before.size() - b, before.size());
  std::string typed;
  for (std::size_t i = a; i < after.size() - b; ++i)
    if (after[i] != '\r') typed += after[i];
  // Deleting a soft break deletes the character beside it, as a line end would.
  // Backspace takes the break's "\n" (the end of the line above goes), the
  // delete key its "\r" (the start of the line below goes).
  if (typed.empty() && before.size() - b > a && RealBytes(before, a, before.size() - b).empty()) {
    if (before[a] == '\n')
      DropLastChar(prefix);
    else
      DropFirstChar(suffix);
  }
  if (real_cursor) *real_cursor = static_cast<int>(prefix.size() + typed.size());
  return prefix + typed + suffix;
}

namespace {

int Rewrap(ImGuiInputTextCallbackData* data) {
  const EditContext* ctx = static_cast<const EditContext*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    ctx->shown->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = ctx->shown->data();
    return 0;
  }
  if (ctx->edit) ctx->edit(data);
  // The buffer still holds the text as shown before this edit.
  const std::string after(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  int real_cursor = 0;
  const std::string real = SoftWrapEditedText(ctx->shown->c_str(), after, &real_cursor);
  const std::string shown = SoftWrapText(real, ctx->width, ctx->font, ctx->font_size);
  if (shown != after) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown.c_str(), shown.c_str() + shown.size());
  }
  data->CursorPos = SoftWrapShownOffset(shown, real_cursor);
  data->SelectionStart = data->SelectionEnd = data->CursorPos;
  return 0;
}

// A copy out of one of these fields takes the soft breaks out: the
// clipboard function is wrapped once, and strips them only while one of
// these fields runs.
bool g_copying_from_wrapped = false;
void (*g_clipboard_set)(void*, const char*) = nullptr;

void SetClipboardWithoutSoftBreaks(void* user, const char* text) {
  if (!g_clipboard_set) return;
  if (g_copying_from_wrapped && text) {
    const std::string plain = SoftUnwrapText(text);
    g_clipboard_set(user, plain.c_str());
  } else {
    g_clipboard_set(user, text);
  }
}

struct CopyScope {
  CopyScope() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.SetClipboardTextFn && io.SetClipboardTextFn != SetClipboardWithoutSoftBreaks) {
      g_clipboard_set = io.SetClipboardTextFn;
      io.SetClipboardTextFn = SetClipboardWithoutSoftBreaks;
    }
    g_copying_from_wrapped = true;
  }
  ~CopyScope() { g_copying_from_wrapped = false; }
};

float WrapWidth(float field_width) {
  const ImGuiStyle& st = ImGui::GetStyle();
  // Room for the frame padding and a vertical scroll bar.
  return std::max(1.0f, field_width - 2 * st.FramePadding.x - st.ScrollbarSize - 2.0f);
}

}  // namespace

void DrawWrappedSelectableText(const char* id, const std::string& text) {
  static std::unordered_map<ImGuiID, ReadOnlyCache> caches;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ReadOnlyCache& c = caches[ImGui::GetID(id)];
  const float width = WrapWidth(avail.x);
  if (c.from != text || c.width != width) {
    c.from = text;
    c.width = width;
    c.shown = SoftWrapText(text, width, ImGui::GetFont(), ImGui::GetFontSize());
  }
  CopyScope copy;
  ImGui::InputTextMultiline(id, c.shown.data(), c.shown.size() + 1, ImVec2(-1.0f, std::max(1.0f, avail.y)),
                            ImGuiInputTextFlags_ReadOnly);
}

bool WrappedInputMultiline(const char* id, std::string& text, WrappedInputState& state, ImVec2 size,
                           ImGuiInputTextCallback edit, bool disabled, ImGuiInputTextFlags extra_flags) {
  const float field_w = size.x > 0 ? size.x : ImGui::GetContentRegionAvail().x;
  const float width = WrapWidth(field_w);
  const ImGuiID wid = ImGui::GetID(id);
  const bool active = ImGui::GetActiveID() == wid;
  if (!active && (state.built_from != text || state.built_width != width)) {
    state.shown = SoftWrapText(text, width, ImGui::GetFont(), ImGui::GetFontSize());
    state.built_from = text;
    state.built_width = width;
  }
  // The shown text is the field's own buffer and grows with it: no length limit.
  EditContext ctx{edit, width, ImGui::GetFont(), ImGui::GetFontSize(), &state.shown};
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackResize | extra_flags;
  if (disabled) flags |= ImGuiInputTextFlags_ReadOnly;
  if (disabled) ImGui::BeginDisabled();
  CopyScope copy;
  const bool changed =
      ImGui::InputTextMultiline(id, state.shown.data(), state.shown.capacity() + 1, size, flags, Rewrap, &ctx);
  if (disabled) ImGui::EndDisabled();
  if (changed) {
    // A shorter text leaves old bytes after its end.
    state.shown.resize(std::strlen(state.shown.c_str()));
    text = SoftUnwrapText(state.shown);
    state.built_from = text;
    state.built_width = width;
  }
  return changed;
}
