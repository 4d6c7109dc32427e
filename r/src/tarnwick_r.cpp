// The compiled part of the R package: the table's columns written as the
// CSV text the command line reads (each real as the shortest decimal that
// reads back as the same double), and the command line's pipeline run in
// this process (program/in_process.h) on a worker thread, while R's thread
// watches for an interrupt and, on one, asks the run to stop.
#include <Rcpp.h>
#include <R_ext/Rdynload.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program/in_process.h"

namespace {

// How often R's thread looks for an interrupt while the run goes on.
constexpr std::chrono::milliseconds INTERRUPT_POLL{50};

// A field of the CSV text, quoted where it holds a separator, a quote, a
// line end or surrounding spaces.
void append_field(std::string* out, const std::string& field) {
  const bool quoted = field.find_first_of(",\"\r\n") != std::string::npos ||
                      (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quoted) {
    *out += field;
    return;
  }
  *out += '"';
  for (const char c : field) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

std::string real_text(double x) {
  if (std::isnan(x)) return "";
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, x).ptr;
  return std::string(text, end);
}

// The text of row i of a column: a number, a logical, a factor's level or
// a string; a missing value as an empty field.
std::string value_text(SEXP column, R_xlen_t i) {
  switch (TYPEOF(column)) {
    case REALSXP:
      return real_text(REAL(column)[i]);
    case INTSXP: {
      const int v = INTEGER(column)[i];
      if (v == NA_INTEGER) return "";
      if (Rf_isFactor(column)) {
        SEXP levels = Rf_getAttrib(column, R_LevelsSymbol);
        return CHAR(STRING_ELT(levels, v - 1));
      }
      return std::to_string(v);
    }
    case LGLSXP: {
      const int v = LOGICAL(column)[i];
      return v == NA_LOGICAL ? "" : v ? "true" : "false";
    }
    case STRSXP: {
      SEXP s = STRING_ELT(column, i);
      return s == NA_STRING ? "" : Rf_translateCharUTF8(s);
    }
    default:
      Rcpp::stop("a table's column must be numeric, integer, logical, character or a factor");
  }
}

// Did R get an interrupt?  (R_CheckUserInterrupt would jump out of this
// function; at the top level it cannot.)
void check_interrupt(void*) { R_CheckUserInterrupt(); }
bool interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

}  // namespace

// The CSV text of a list of equally long columns.
extern "C" SEXP tarnwick_table_text(SEXP columns) {
  BEGIN_RCPP
  Rcpp::List list(columns);
  Rcpp::CharacterVector names = list.names();
  std::string out;
  for (R_xlen_t c = 0; c < list.size(); ++c) {
    if (c > 0) out += ',';
    append_field(&out, std::string(names[c]));
  }
  out += '\n';
  const R_xlen_t rows = list.size() > 0 ? Rf_xlength(list[0]) : 0;
  for (R_xlen_t i = 0; i < rows; ++i) {
    for (R_xlen_t c = 0; c < list.size(); ++c) {
      if (c > 0) out += ',';
      append_field(&out, value_text(list[c], i));
    }
    out += '\n';
  }
  return Rcpp::wrap(out);
  END_RCPP
}

// The run: the command line's arguments, the tables' names and texts, and
// whether a table of one condition is fitted alone.
extern "C" SEXP tarnwick_run(SEXP arguments, SEXP names, SEXP texts, SEXP single_set) {
  BEGIN_RCPP
  tarnwick::InProcessRun request;
  request.arguments = Rcpp::as<std::vector<std::string>>(arguments);
  const auto table_names = Rcpp::as<std::vector<std::string>>(names);
  const auto table_texts = Rcpp::as<std::vector<std::string>>(texts);
  for (std::size_t k = 0; k < table_names.size() && k < table_texts.size(); ++k)
    request.tables[table_names[k]] = table_texts[k];
  request.single_set = Rcpp::as<bool>(single_set);
  std::atomic<bool> cancel{false};
  request.cancel = &cancel;
  tarnwick::InProcessResult result;
  std::exception_ptr failure;
  bool interrupted = false;
  {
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
      if (finished.wait_for(lock, INTERRUPT_POLL, [&] { return done; })) break;
      lock.unlock();
      if (!interrupted && interrupt_pending()) {
        interrupted = true;
        cancel.store(true);
      }
    }
    worker.join();
  }
  if (interrupted) throw Rcpp::internal::InterruptedException();
  if (failure) std::rethrow_exception(failure);
  return Rcpp::List::create(
      Rcpp::Named("exit_status") = result.exit_status, Rcpp::Named("report") = result.report,
      Rcpp::Named("messages") = result.messages, Rcpp::Named("document") = result.document,
      Rcpp::Named("fatal") = result.fatal ? Rcpp::wrap(*result.fatal) : R_NilValue);
  END_RCPP
}

extern "C" void R_init_tarnwick(DllInfo* info) {
  static const R_CallMethodDef calls[] = {
      {"tarnwick_run", reinterpret_cast<DL_FUNC>(&tarnwick_run), 4},
      {"tarnwick_table_text", reinterpret_cast<DL_FUNC>(&tarnwick_table_text), 1},
      {nullptr, nullptr, 0}};
  R_registerRoutines(info, nullptr, calls, nullptr, nullptr);
  R_useDynamicSymbols(info, FALSE);
}
