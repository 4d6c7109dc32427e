// The program's name and version, as the banner, --version and the results
// document give them.
#ifndef TARNWICK_DRIVER_VERSION_H
#define TARNWICK_DRIVER_VERSION_H

constexpr char PROGRAM_NAME[] = "tarnwick";
constexpr char PROGRAM_VERSION[] = "1.0";

#endif
