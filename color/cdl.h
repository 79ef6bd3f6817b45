// ASC CDL values, their range check and their application in ACEScct.
#pragma once

#include <string>

namespace CdlLogic {

struct Cdl {
  double slope[3] = {1.0, 1.0, 1.0};
  double offset[3] = {0.0, 0.0, 0.0};
  double power[3] = {1.0, 1.0, 1.0};
  double saturation = 1.0;

  bool operator==(const Cdl& o) const;
  bool operator!=(const Cdl& o) const { return !(*this == o); }
  bool IsIdentity() const;
};

// Empty when valid, else one sentence naming the first value out of range.
std::string CdlProblem(const Cdl& cdl);

// Linear in, linear out; the CDL works on ACEScct values. Single precision.
void ApplyCdlInAcesCct(const Cdl& cdl, float* rgb);
// Same steps with table-assisted log2 and exp2, for whole-frame grading.
void ApplyCdlInAcesCctFast(const Cdl& cdl, float* rgb);

namespace detail {
struct FastTableSet {
  float log2_table[258];
  float pow2_table[258];
};
const FastTableSet& FastTables();
float FastLog2(float x);
float FastExp2(float v);
}  // namespace detail

}  // namespace CdlLogic
