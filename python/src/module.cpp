// The compiled part of the Python package: one call, run(), that runs the
// command line's pipeline in this process (program/in_process.h) on a
// worker thread with the interpreter's lock released, while the calling
// thread watches for a signal (Ctrl-C) and, on one, asks the run to stop.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "messages/version.h"
#include "program/in_process.h"

namespace py = pybind11;

namespace {

// How often the calling thread looks for a signal while the run goes on.
constexpr std::chrono::milliseconds SIGNAL_POLL{50};

py::dict run(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& tables, bool single_set,
             const py::object& should_stop) {
  const tarnwick::InProcessRun request{arguments, tables, single_set, nullptr};
  bool signalled = false, asked = false;
  tarnwick::InProcessResult result;
  {
    const py::gil_scoped_release release;
    // The handlers of Python run in the check, on the main thread (elsewhere
    // it finds nothing, so a run on another thread is stopped by the
    // caller's should_stop); KeyboardInterrupt, or whatever a handler or
    // should_stop raised, stays set until the run has stopped.
    result = tarnwick::run_in_process_watching(
        request, SIGNAL_POLL,
        [&] {
          const py::gil_scoped_acquire acquire;
          if (PyErr_CheckSignals() != 0) return true;
          if (should_stop.is_none()) return false;
          try {
            asked = should_stop().cast<bool>();
          } catch (py::error_already_set& raised) {
            raised.restore();  // raised again once the run has stopped
            return true;
          } catch (const py::cast_error&) {
            PyErr_SetString(PyExc_TypeError, "should_stop must return a truth value");
            return true;
          }
          return asked;
        },
        &signalled);
  }
  if (signalled && !asked) throw py::error_already_set();
  py::dict out;
  out["exit_status"] = result.exit_status;
  out["report"] = py::bytes(result.report);
  out["messages"] = py::bytes(result.messages);
  out["document"] = py::bytes(result.document);
  out["fatal"] = result.fatal ? py::object(py::bytes(*result.fatal)) : py::object(py::none());
  out["interrupted"] = result.interrupted;
  out["stopped"] = asked;
  return out;
}

}  // namespace

PYBIND11_MODULE(_tarnwick, m) {
  m.doc() = "The tarnwick library's run, in this process (see the package tarnwick).";
  m.def("run", &run, py::arg("arguments"), py::arg("tables"), py::arg("single_set") = false,
        py::arg("should_stop") = py::none(),
        "Runs the command line's pipeline on tables given as text; returns the exit status, "
        "the report, the messages and the results document (as bytes), the fatal message, "
        "if any, and whether should_stop (a callable asked every 50 ms, if given) stopped it.");
  m.attr("version") = tarnwick::PROGRAM_VERSION;
}
