// The program's name and version, as the banner, --version and the results
// document give them.  The version is the project's (CMakeLists.txt), passed
// in by the build.
#ifndef TARNWICK_MESSAGES_VERSION_H
#define TARNWICK_MESSAGES_VERSION_H

namespace tarnwick {

#ifndef TARNWICK_VERSION
#error "the build passes the project's version as TARNWICK_VERSION"
#endif

constexpr char PROGRAM_NAME[] = "tarnwick";
constexpr char PROGRAM_VERSION[] = TARNWICK_VERSION;

}  // namespace tarnwick

#endif
