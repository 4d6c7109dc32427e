// Decimal text of the numbers of the results document.
//
// A single-precision value is written as the shortest decimal that reads
// back as that float, whether it is read as a float (strtof, C's %f) or as
// a double rounded to float (Python's json and numpy.float32): the shortest
// decimal of std::to_chars, unless that decimal lies so near the midpoint
// between two floats that the double nearest to it rounds to the other
// (-7.038531e-26 is one); then the shortest "%.Ng" that serves both ways,
// at most 9 digits.  An exhaustive run over all 2^32 bit patterns, made when
// this writer was written, found exactly one pair of floats (+-7.038531e-26)
// that needs the longer form; the tests check a sweep of every 4099th
// pattern and that pair.
// A double is written as the shortest decimal that reads back as it.
#ifndef TARNWICK_OUTPUT_JSON_NUMBER_H
#define TARNWICK_OUTPUT_JSON_NUMBER_H

#include <string>

namespace tarnwick {

// Both for a finite value.
std::string float_decimal(float x);
std::string double_decimal(double x);

}  // namespace tarnwick

#endif
