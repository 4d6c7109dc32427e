// Single-precision results of extended-precision expressions, computed in
// double where that is certain to give the same float: the arithmetic of the
// fit's inner loop without the cost of the x87 unit.  Where certainty is
// lacking (rarely: near a midpoint between two floats), the long double
// expression itself is evaluated.
#ifndef TARNWICK_PROBIT_EXACT_SUM_H
#define TARNWICK_PROBIT_EXACT_SUM_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarnwick {

// Relative bound on the rounding errors of a few double operations (each at
// most 2^-53) together with those of the same operations in long double
// (each at most 2^-64): generous by a factor of at least 2.
constexpr double DOUBLE_ERRORS = 0x1p-50;

// Let s be the value of an expression computed in double and bound a bound
// on its distance both from the exact value and from the value that long
// double arithmetic gives.  Rounding to float is monotonic, so when
// s - bound and s + bound round to the same float, so does every value
// between them, and that float is the one that the long double expression
// rounds to.
inline bool certain_within(double s, double bound) {
  return static_cast<float>(s - bound) == static_cast<float>(s + bound);
}

// True when s lies at a midpoint between two normal floats (or has that
// bit pattern where floats are subnormal).
inline bool at_float_midpoint(double s) {
  std::uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  // The 29 bits of a double below the 24-bit significand of a float: at a
  // midpoint the highest of them is set and all others are clear.
  constexpr std::uint64_t BELOW_FLOAT = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t MIDPOINT = std::uint64_t{1} << 28;
  return (bits & BELOW_FLOAT) == MIDPOINT;
}

// A cheaper test than certain_within serves a value that double and long
// double arithmetic both form exactly and round once.  With S the exact
// value and s its double: every midpoint between two adjacent floats is a
// double, so s lies on the same side of every such midpoint as S unless s
// is that midpoint; and S rounded to long double can reach a midpoint only
// if s does.  So unless s is a midpoint, or lies where floats are subnormal
// (their last bit lies higher), rounding s to float gives the float of the
// long double value.  True where that is not certain.
inline bool doubtful_rounded_once(double s) {
  // Biased double exponent of the smallest normal float, 2^-126.
  constexpr std::uint64_t SMALLEST_NORMAL_EXPONENT = 1023 - 126;
  std::uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  const bool subnormal = ((bits >> 52) & 0x7FF) < SMALLEST_NORMAL_EXPONENT;
  return subnormal || at_float_midpoint(s);
}

// The float of s, or of extended() where certain_within fails.
template <class Extended>
inline float float_within(double s, double bound, Extended extended) {
  if (__builtin_expect(!certain_within(s, bound), 0)) return static_cast<float>(extended());
  return static_cast<float>(s);
}

// The float of a once-rounded s, or of extended() where s is doubtful.
template <class Extended>
inline float float_of_rounded_once(double s, Extended extended) {
  if (__builtin_expect(doubtful_rounded_once(s), 0)) return static_cast<float>(extended());
  return static_cast<float>(s);
}

// a + b*c in extended precision, rounded to float.  The product of two
// floats is exact in double, so the double sum is rounded once.
inline float sum_of_product(float a, float b, float c) {
  const double s = static_cast<double>(a) + static_cast<double>(b) * static_cast<double>(c);
  return float_of_rounded_once(
      s, [=] { return static_cast<long double>(a) + static_cast<long double>(b) * c; });
}

// a * b in extended precision for a float a and a double b, rounded to
// float: the double product is rounded once.
inline float product(float a, double b) {
  return float_of_rounded_once(static_cast<double>(a) * b, [=] {
    return static_cast<long double>(a) * static_cast<long double>(b);
  });
}

}  // namespace tarnwick

#endif
