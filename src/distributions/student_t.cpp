// Student's t quantile by Boost.Math (student_t.h).
#include "distributions/student_t.h"

#include <cmath>
#include <limits>

#include <boost/math/distributions/students_t.hpp>

namespace tarnwick {

double student_t_quantile(double p, double df) {
  if (!(df >= 1) || !(p > 0 && p < 1)) return std::numeric_limits<double>::quiet_NaN();
  // Errors as NaN rather than exceptions: the arguments are checked above.
  using Policy = boost::math::policies::policy<
      boost::math::policies::domain_error<boost::math::policies::ignore_error>,
      boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
      boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;
  const boost::math::students_t_distribution<double, Policy> t(df);
  return boost::math::quantile(t, p);
}

}  // namespace tarnwick
