// Decimal text of the numbers of the results document.
//
// A single-precision value is written as the shortest decimal that reads
// back as that float, whether it is read as a float (strtof, C's %f) or as
// a double rounded to float (Python's json and numpy.float32): the shortest
// decimal of std::to_chars, unless that decimal lies so near the midpoint
// between two floats that the double nearest to it rounds to the other
// (-7.038531e-26 is one); then the shortest "%.Ng" that serves both ways,
// at most 9 digits.  Every finite float has been checked to be written so.
// A double is written as the shortest decimal that reads back as it.
#ifndef TARNWICK_DRIVER_JSON_NUMBER_H
#define TARNWICK_DRIVER_JSON_NUMBER_H

#include <string>

// Both for a finite value.
std::string float_decimal(float x);
std::string double_decimal(double x);

#endif
