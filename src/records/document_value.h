// A value of the results document as a method gives it: the fields of its
// model, of a fit or of a comparison that only the document holds, in the
// order they are written.  The driver writes these as JSON without knowing
// which method made them.
#ifndef TARNWICK_RECORDS_DOCUMENT_VALUE_H
#define TARNWICK_RECORDS_DOCUMENT_VALUE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "records/real.h"

namespace tarnwick {

struct DocumentValue;

// Named values in order: a JSON object.
using DocumentFields = std::vector<std::pair<std::string, DocumentValue>>;

// Many reals in order, read in pieces: an array held as it is, or values
// formed as they are read (the differences of two bootstraps' replicates),
// so that a long sequence never needs a copy of its own.
class RealSequence {
 public:
  virtual ~RealSequence() = default;
  // The number of values.
  virtual std::size_t size() const = 0;
  // Calls piece with the values in order, in consecutive pieces of any
  // length that together hold every value once; a piece is valid only
  // during the call.
  virtual void visit(const std::function<void(std::span<const double>)>& piece) const = 0;
};

// The values of an array, read as one piece.
class RealArray final : public RealSequence {
 public:
  explicit RealArray(std::vector<double> values) : values_(std::move(values)) {}
  std::size_t size() const override { return values_.size(); }
  void visit(const std::function<void(std::span<const double>)>& piece) const override {
    if (!values_.empty()) piece(std::span<const double>(values_));
  }

 private:
  std::vector<double> values_;
};

// Many reals of one precision (the replicates of a bootstrap, a density on
// its grid), shared rather than copied: a JSON array of numbers.
struct DocumentReals {
  std::shared_ptr<const RealSequence> values;
  Precision precision;
};

// The reals of an array.
inline DocumentReals reals_of(std::vector<double> values, Precision precision) {
  return DocumentReals{std::make_shared<const RealArray>(std::move(values)), precision};
}

struct DocumentValue {
  // null, a truth value, a whole number, a real (null when not finite), a
  // string, an array, an object, an array of reals.
  std::variant<std::monostate, bool, long long, Real, std::string, std::vector<DocumentValue>,
               DocumentFields, DocumentReals>
      value;

  DocumentValue() = default;
  DocumentValue(bool b) : value(b) {}
  DocumentValue(int n) : value(static_cast<long long>(n)) {}
  DocumentValue(long long n) : value(n) {}
  DocumentValue(Real x) : value(x) {}
  DocumentValue(std::string s) : value(std::move(s)) {}
  DocumentValue(const char* s) : value(std::string(s)) {}
  DocumentValue(std::vector<DocumentValue> a) : value(std::move(a)) {}
  DocumentValue(DocumentFields o) : value(std::move(o)) {}
  DocumentValue(DocumentReals r) : value(std::move(r)) {}
};

}  // namespace tarnwick

#endif
