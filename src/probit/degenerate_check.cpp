// Degenerate-data check: is there a graded region between levels with no
// positive response and levels with all responses positive, and do the
// proportions show a trend rather than a symmetry about the middle level?
#include "probit/degenerate_check.h"

#include <cmath>

#include "probit/probit_fit.h"

namespace {
// Proportions closer than this count as equal (a double-precision value).
constexpr double SAME_PROPORTION = 0.0001;
}

int check_degenerate(int count, const int* trials, const int* positives) {
  int first = 0;
  while (first < count && positives[first] <= 0) ++first;
  const int a = first + 1;
  if (a >= count) return a == count ? DATA_ONE_END_ONLY : DATA_NO_GRADE;

  int last = count - 1;
  while (last >= 0 && positives[last] >= trials[last]) --last;
  const int m = last + 1;
  if (m <= 1) return m == 1 ? DATA_ONE_END_ONLY : DATA_NO_GRADE;
  if (m <= a) return DATA_ONE_GRADED;

  float proportion[NLEVEL];
  for (int i = 0; i < count; ++i)
    proportion[i] = observed_proportion(positives[i], trials[i]);
  const int h = count / 2;
  int j = 0;
  for (;;) {
    const long double difference =
        static_cast<long double>(proportion[j]) - proportion[count - 1 - j];
    if (std::fabs(difference) >= SAME_PROPORTION) break;
    if (j >= h) break;
    ++j;
  }
  return j == h ? DATA_SYMMETRIC : DATA_NOT_DEGENERATE;
}
