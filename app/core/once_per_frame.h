// Small memos for values that are costly to compute. UI thread only.
#pragma once

#include <cstdint>

// A value recomputed at most once per interface frame (every read when
// there is no interface).
template <class T>
struct OncePerFrame {
  T value{};
  std::int64_t frame = -1;
  std::uint64_t computations = 0;

  template <class F>
  const T& Read(bool have_interface, std::int64_t interface_frame, F&& compute) {
    if (!have_interface) {
      value = compute();
      frame = -1;
      ++computations;
    } else if (frame < 0 || frame != interface_frame) {
      value = compute();
      frame = interface_frame;
      ++computations;
    }
    return value;
  }
};

// A value computed on its first read and kept.
template <class T>
struct ComputedOnce {
  T value{};
  bool computed = false;

  template <class F>
  const T& Get(F&& compute) {
    if (!computed) {
      value = compute();
      computed = true;
    }
    return value;
  }
};
