// A real result together with the precision it was computed in.  The
// classic method computes in single precision and the newer methods in
// double; a float widened to double is exact, so one type carries both, and
// the results document writes each as the shortest decimal of its own
// precision (0.1f as 0.1, not as 0.100000001).  No other view of the value
// exists: it cannot be written as raw bytes or in the wrong precision.
#ifndef TARNWICK_RECORDS_REAL_H
#define TARNWICK_RECORDS_REAL_H

#include <cmath>
#include <limits>

namespace tarnwick {

enum class Precision : unsigned char { single, double_precision };

class Real {
 public:
  // Not a number: a value the method could not give.
  constexpr Real() = default;
  static constexpr Real of_float(float x) { return Real(static_cast<double>(x), Precision::single); }
  static constexpr Real of_double(double x) { return Real(x, Precision::double_precision); }

  constexpr double value() const { return value_; }
  constexpr Precision precision() const { return precision_; }
  bool finite() const { return std::isfinite(value_); }
  // The float the value was computed as (only for Precision::single, where
  // it is exact).
  constexpr float single_value() const { return static_cast<float>(value_); }

 private:
  constexpr Real(double x, Precision p) : value_(x), precision_(p) {}
  double value_ = std::numeric_limits<double>::quiet_NaN();
  Precision precision_ = Precision::double_precision;
};

}  // namespace tarnwick

#endif
