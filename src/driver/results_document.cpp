// The results document, built as a tree with nlohmann/json.  Keys keep the
// order in which they are set (ordered_json), which follows the order of the
// report.
//
// Numbers: the library writes a double as a decimal that reads back as that
// double, but not always the shortest one, and it knows no single-precision
// values.  So the tree holds a float as a binary value of FLOAT_SUBTYPE
// (its four bytes), and the text is written here, each number as
// json_number.h words it; strings and keys are written by the library, with
// invalid UTF-8 in a file name replaced.  Values without a definition (NaN,
// infinities) are null.
#include "driver/results_document.h"


#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/json_number.h"
#include "driver/text.h"
#include "driver/version.h"

namespace {
constexpr char FORMAT[] = "tarnwick-results";
constexpr int FORMAT_VERSION = 1;
// The subtype of the binary values that stand for floats in the tree.
constexpr std::uint8_t FLOAT_SUBTYPE = 0xF4;
constexpr int INDENT = 2;
// Objects of at most this many plain values are written on one line.
constexpr std::size_t SMALL_OBJECT = 4;

bool is_scalar(const Json& j) { return !j.is_array() && !j.is_object(); }

std::string leaf_text(const Json& j) {
  switch (j.type()) {
    case Json::value_t::binary: {
      float x;
      std::memcpy(&x, j.get_binary().data(), sizeof x);
      return float_decimal(x);
    }
    case Json::value_t::number_float:
      return double_decimal(j.get<double>());
    default:
      return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void write_value(const Json& j, int depth, std::string* out) {
  if (is_scalar(j)) {
    *out += leaf_text(j);
    return;
  }
  const bool object = j.is_object();
  const char* brackets = object ? "{}" : "[]";
  if (j.empty()) {
    *out += brackets;
    return;
  }
  // Arrays of plain values (the replicates, a curve point) and small
  // objects of them (a level) on one line.
  if (std::all_of(j.begin(), j.end(), is_scalar) && (!object || j.size() <= SMALL_OBJECT)) {
    *out += brackets[0];
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it != j.begin()) *out += ", ";
      if (object) *out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ": ";
      *out += leaf_text(*it);
    }
    *out += brackets[1];
    return;
  }
  const std::string inner(static_cast<std::size_t>((depth + 1) * INDENT), ' ');
  *out += brackets[0];
  *out += '\n';
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) *out += ",\n";
    first = false;
    *out += inner;
    if (object) {
      *out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
      *out += ": ";
    }
    write_value(*it, depth + 1, out);
  }
  *out += '\n';
  out->append(static_cast<std::size_t>(depth * INDENT), ' ');
  *out += brackets[1];
}

Json summary_of(const Summary& s) {
  return Json{{"sd", float_value(s.sd)},
              {"ci95", Json::array({float_value(s.interval.lower95), float_value(s.interval.upper95)})},
              {"ci90", Json::array({float_value(s.interval.lower90), float_value(s.interval.upper90)})}};
}

Json floats(const float* values, int count) {
  Json array = Json::array();
  for (int i = 0; i < count; ++i) array.push_back(float_value(values[i]));
  return array;
}

Json ml_summary_of(const MlSummary& s) {
  return Json{{"sd", double_value(s.sd)},
              {"ci95", Json::array({double_value(s.lower95), double_value(s.upper95)})},
              {"ci90", Json::array({double_value(s.lower90), double_value(s.upper90)})}};
}

Json doubles(const std::vector<double>& values) {
  Json array = Json::array();
  for (const double v : values) array.push_back(double_value(v));
  return array;
}

// The fit and the curve points of a data set of either method.
void fit_of(const SetRecord& r, int set_number, const RunRecord& run, Json* fit, Json* points) {
  *points = Json::array();
  if (r.ml_analysis) {
    const MlFit& f = r.ml_analysis->fit;
    *fit = Json{{"intercept", double_value(f.intercept)},
                {"slope", double_value(f.slope)},
                {"threshold", double_value(f.threshold)},
                {"gradient", double_value(f.gradient)},
                {"inverse_gradient", double_value(f.inverse_gradient)},
                {"df", f.df},
                {"converged", f.status == MlStatus::converged},
                {"lapse", double_value(f.lapse)},
                {"deviance", double_value(f.deviance)},
                {"p_value", double_value(f.p_value)},
                {"bootstrap_p_value",
                 double_value(run.ml_bootstrap->deviance_p_value[set_number - 1])},
                {"iterations", f.iterations},
                {"log_likelihood", double_value(f.log_likelihood)}};
    for (const PlotPoint& p : r.ml_analysis->curve)
      points->push_back(Json::array({double_value(p.level), double_value(p.proportion)}));
    return;
  }
  const SetAnalysis& a = *r.analysis;
  const FitOutcome& o = a.outcome;
  *fit = Json{{"intercept", float_value(o.line.intercept)},
           {"slope", float_value(o.line.slope)},
           {"threshold", float_value(a.estimates.threshold)},
           {"gradient", float_value(a.estimates.gradient)},
           {"inverse_gradient", float_value(a.estimates.inverse_gradient)},
           {"df", o.df},
           {"converged", o.status == FitStatus::converged},
           {"chi_squared", float_value(o.chi_squared)}};
  for (int i = 0; i < a.curve.count; ++i)
    points->push_back(Json::array(
        {float_value(a.curve.points[i].level), float_value(a.curve.points[i].proportion)}));
}

Json data_set_of(int number, const SetRecord& r, const RunRecord& run) {
  const DataSet& set = *r.set;
  Json levels = Json::array();
  for (int i = 0; i < set.level_count; ++i)
    levels.push_back(Json{{"level", float_value(set.levels[i])},
                          {"trials", set.trials[i]},
                          {"positives", set.positives[i]}});
  Json fit, points;
  fit_of(r, number, run, &fit, &points);
  const Degeneracy degeneracy = r.ml_analysis ? r.ml_analysis->degeneracy : r.analysis->degeneracy;
  return Json{{"number", number},
              {"file", r.file},
              {"criterion_read", float_value(r.criterion_read)},
              {"criterion", float_value(set.criterion)},
              {"levels", std::move(levels)},
              {"degenerate_code", static_cast<int>(degeneracy)},
              {"fit", std::move(fit)},
              {"curve", Json{{"file", r.plot_file},
                             {"written", r.plot == PlotStatus::written},
                             {"points", std::move(points)}}},
              {"cautions", r.cautions}};
}
}  // namespace

Json float_value(float x) {
  if (!std::isfinite(x)) return nullptr;
  std::vector<std::uint8_t> bytes(sizeof x);
  std::memcpy(bytes.data(), &x, sizeof x);
  return Json::binary(std::move(bytes), FLOAT_SUBTYPE);
}

std::string document_text(const Json& document) {
  std::string text;
  write_value(document, 0, &text);
  text += '\n';
  return text;
}

Json double_value(double x) {
  if (!std::isfinite(x)) return nullptr;
  return x;
}

namespace {
Json method_of(const RunRecord& run) {
  if (run.method == Method::classic) return Json{{"name", "classic"}, {"seed", run.seed}};
  const MlModel& m = *run.model;
  const Json lapse = m.fit_lapse ? Json{{"fitted", true},
                                        {"range", Json::array({0, double_value(ML_LAPSE_MAX)})}}
                                 : Json{{"fitted", false}, {"value", double_value(m.lapse)}};
  return Json{{"name", "ml"},
              {"seed", run.seed},
              {"sigmoid", m.sigmoid == Sigmoid::probit ? "probit" : "logit"},
              {"guess", double_value(m.guess)},
              {"lapse", lapse}};
}

Json bootstrap_of(const RunRecord& run) {
  if (run.method == Method::ml) {
    const MlBootstrapResult& b = *run.ml_bootstrap;
    return Json{{"replications", run.replications},
                {"no_estimate", b.no_estimate},
                {"threshold", ml_summary_of(b.threshold)},
                {"gradient", ml_summary_of(b.gradient)},
                {"inverse_gradient", ml_summary_of(b.inverse_gradient)},
                {"replicates", Json{{"threshold", doubles(b.threshold_differences)},
                                    {"gradient", doubles(b.gradient_differences)},
                                    {"inverse_gradient", doubles(b.inverse_gradient_differences)}}}};
  }
  const BootstrapResult& b = *run.bootstrap;
  const ReplicateDifferences& d = b.replicates;
  return Json{{"replications", run.replications},
              {"rejected", b.rejected},
              {"threshold", summary_of(b.summary.threshold)},
              {"gradient", summary_of(b.summary.gradient)},
              {"inverse_gradient", summary_of(b.summary.inverse_gradient)},
              {"replicates", Json{{"threshold", floats(d.threshold.data(), d.count)},
                                  {"gradient", floats(d.gradient.data(), d.count)},
                                  {"inverse_gradient", floats(d.inverse_gradient.data(), d.count)}}}};
}

Json differences_of(const RunRecord& run) {
  if (run.method == Method::ml)
    return Json{{"threshold", double_value(run.ml_differences[0])},
                {"gradient", double_value(run.ml_differences[1])},
                {"inverse_gradient", double_value(run.ml_differences[2])}};
  return Json{{"threshold", float_value(run.differences.threshold)},
              {"gradient", float_value(run.differences.gradient)},
              {"inverse_gradient", float_value(run.differences.inverse_gradient)}};
}
}  // namespace

Json results_document(const RunRecord& run) {
  return Json{
      {"format", FORMAT},
      {"format_version", FORMAT_VERSION},
      {"program", Json{{"name", PROGRAM_NAME}, {"version", PROGRAM_VERSION}}},
      {"method", method_of(run)},
      {"input", Json{{"files", Json::array({run.sets[0].file, run.sets[1].file})},
                     {"replications", run.replications},
                     {"replications_default", run.replications_default}}},
      {"cautions", run.cautions},
      {"data_sets",
       Json::array({data_set_of(1, run.sets[0], run), data_set_of(2, run.sets[1], run)})},
      {"differences", differences_of(run)},
      {"bootstrap", bootstrap_of(run)},
      {"exit_status", run.exit_status}};
}
