// The compiled part of the Python package: one call, run(), that runs the
// command line's pipeline in this process (program/in_process.h) on a
// worker thread with the interpreter's lock released, while the calling
// thread watches for a signal (Ctrl-C) and, on one, asks the run to stop.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messages/version.h"
#include "program/in_process.h"

namespace py = pybind11;

namespace {

// How often the calling thread looks for a signal while the run goes on.
constexpr std::chrono::milliseconds SIGNAL_POLL{50};

py::dict run(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& tables, bool single_set) {
  tarnwick::InProcessRun request{arguments, tables, single_set, nullptr};
  std::atomic<bool> cancel{false};
  request.cancel = &cancel;
  tarnwick::InProcessResult result;
  std::exception_ptr failure;
  bool signalled = false;
  {
    const py::gil_scoped_release release;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker([&] {
      try {
        result = tarnwick::run_in_process(request);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      finished.notify_all();
    });
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      if (finished.wait_for(lock, SIGNAL_POLL, [&] { return done; })) break;
      lock.unlock();
      if (signalled) continue;
      // The handlers of Python run here, on the main thread (elsewhere this
      // finds nothing); KeyboardInterrupt, or whatever a handler raised,
      // stays set until the run has stopped.
      const py::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() != 0) {
        signalled = true;
        cancel.store(true);
      }
    }
    worker.join();
  }
  if (signalled) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  py::dict out;
  out["exit_status"] = result.exit_status;
  out["report"] = py::bytes(result.report);
  out["messages"] = py::bytes(result.messages);
  out["document"] = py::bytes(result.document);
  out["fatal"] = result.fatal ? py::object(py::bytes(*result.fatal)) : py::object(py::none());
  out["interrupted"] = result.interrupted;
  return out;
}

}  // namespace

PYBIND11_MODULE(_tarnwick, m) {
  m.doc() = "The tarnwick library's run, in this process (see the package tarnwick).";
  m.def("run", &run, py::arg("arguments"), py::arg("tables"), py::arg("single_set") = false,
        "Runs the command line's pipeline on tables given as text; returns the exit status, "
        "the report, the messages and the results document (as bytes), and the fatal "
        "message, if any.");
  m.attr("version") = tarnwick::PROGRAM_VERSION;
}
