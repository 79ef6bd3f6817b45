// The fixed-size character buffers Dear ImGui's text fields edit: copying a
// text into one, and the callback that keeps a field's cursor position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

struct ImGuiInputTextCallbackData;

// Copies `text` into `buf`, always terminated: at most N - 1 bytes, cut by
// bytes (a cut may fall inside a UTF-8 character; the fields repair their
// text when it is read). A null text leaves the buffer as it was.
template <std::size_t N>
void CopyToBuf(char (&buf)[N], const char* text) {
  static_assert(N > 0, "a buffer of at least one byte");
  if (text == nullptr) return;
  const std::size_t n = std::min(std::strlen(text), N - 1);
  std::memmove(buf, text, n);
  buf[n] = '\0';
}

// Pass with ImGuiInputTextFlags_CallbackAlways and a pointer to an int32 of
// the caller's as user data: while the field is active that int32 holds the
// cursor's byte offset into the field's text. Other events change nothing.
int TextEditCallback(ImGuiInputTextCallbackData* data);
