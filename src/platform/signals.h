// The signals that would end the program while a file is half written: a
// temporary file that exists under a name is registered here, and the
// handler of every signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time
// signals, ...) removes it before the program ends by the signal.  SIGPIPE
// and SIGXFSZ are ignored, so that a closed pipe or a file-size limit shows
// as a failed write, which the program reports.
#ifndef TARNWICK_PLATFORM_SIGNALS_H
#define TARNWICK_PLATFORM_SIGNALS_H

namespace tarnwick {

// Installs the handlers; called once, at the start of the program.
void install_signal_handlers();

// Registers the temporary file name (at most TEMPORARY_NAME_LIMIT - 1
// characters) in the directory open as directory, to be removed if the
// program is ended by one of the signals; returns the registration, or -1
// when all places are taken (the file is then not removed).
constexpr int TEMPORARY_NAME_LIMIT = 64;
int register_temporary(int directory, const char* name);

// Ends a registration (the file has been renamed or removed).
void unregister_temporary(int registration);

}  // namespace tarnwick

#endif
