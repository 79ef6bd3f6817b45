// The CPU colour transform of one OCIO view, shared read-only between threads.
#pragma once

class ColorTwin {
 public:
  virtual ~ColorTwin() = default;
  // Whether the twin has an input transform of its own.
  virtual bool HasInput() const = 0;
  // RGBA float32 pixels in place into linear ACEScg.
  virtual void ToWorking(float* rgba, long long count) const = 0;
  // RGBA float32 pixels in place from linear ACEScg to the display.
  virtual void ToDisplay(float* rgba, long long count) const = 0;
};
