// The JSON text of a document value.  Strings are escaped by nlohmann/json;
// numbers are written by json_number.h, which nlohmann/json cannot do for
// floats.  The text goes to its sink in pieces: the long arrays of a
// bootstrap's replicates are formatted in chunks by a few worker threads,
// a bounded number of chunks in flight, and each chunk's text is given to
// the sink in the array's order once it is done.
#include "output/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/json_number.h"
#include "parallel/cancellation.h"
#include "parallel/thread_team.h"

namespace tarnwick {

namespace {
constexpr int INDENT = 2;
// Objects of at most this many plain values are written on one line.
constexpr std::size_t SMALL_OBJECT = 4;

std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string real_text(double value, Precision precision) {
  if (!std::isfinite(value)) return "null";
  return precision == Precision::single ? float_decimal(static_cast<float>(value))
                                        : double_decimal(value);
}

bool is_plain(const DocumentValue& v) {
  return !std::holds_alternative<std::vector<DocumentValue>>(v.value) &&
         !std::holds_alternative<DocumentFields>(v.value) &&
         !std::holds_alternative<DocumentReals>(v.value);
}

// The text formed so far, given to the sink whenever it reaches the piece
// size.  Once the sink has failed, the rest of the text is dropped.
class Out {
 public:
  Out(const TextSink& sink, const JsonWriting& how) : sink_(sink), how_(how) {
    text_.reserve(how.piece + 256);
  }
  Out& operator+=(std::string_view s) {
    text_ += s;
    check();
    return *this;
  }
  Out& operator+=(char c) {
    text_ += c;
    check();
    return *this;
  }
  void spaces(std::size_t n) {
    text_.append(n, ' ');
    check();
  }
  // The text itself, for a formatter that appends to it and then checks.
  std::string& text() { return text_; }
  void check() {
    if (text_.size() >= how_.piece) flush();
  }
  // What is held, then a long text of its own, straight to the sink.
  void put(std::string_view s) {
    flush();
    if (ok_ && !s.empty()) ok_ = sink_(s);
  }
  bool ok() const { return ok_; }
  const JsonWriting& how() const { return how_; }
  bool finish() {
    flush();
    return ok_;
  }

 private:
  void flush() {
    if (ok_ && !text_.empty()) ok_ = sink_(text_);
    text_.clear();
  }

  const TextSink& sink_;
  const JsonWriting& how_;
  std::string text_;
  bool ok_ = true;
};

void append_json(const DocumentValue& value, int depth, Out* out);

void append_plain(const DocumentValue& v, Out* out) {
  struct Visit {
    Out* out;
    void operator()(std::monostate) const { *out += std::string_view("null"); }
    void operator()(bool b) const { *out += std::string_view(b ? "true" : "false"); }
    void operator()(long long n) const { *out += std::string_view(std::to_string(n)); }
    void operator()(Real x) const { *out += std::string_view(real_text(x.value(), x.precision())); }
    void operator()(const std::string& s) const { *out += std::string_view(quoted(s)); }
    void operator()(const std::vector<DocumentValue>&) const {}
    void operator()(const DocumentFields&) const {}
    void operator()(const DocumentReals&) const {}
  };
  std::visit(Visit{out}, v.value);
}

// The decimals of values, each after ", " unless it is the array's first
// (leading false), into *text: a double's shortest decimal straight into the
// text, as double_decimal gives it, without a string for each.
void format_reals(std::span<const double> values, Precision precision, bool leading,
                  std::string* text) {
  // Room for the longest decimal of a double (24 characters) and its ", ".
  constexpr std::size_t MOST = 26;
  const std::size_t start = text->size();
  text->resize(start + values.size() * MOST);
  char* at = text->data() + start;
  char* const end = text->data() + text->size();
  for (const double x : values) {
    if (leading) {
      *at++ = ',';
      *at++ = ' ';
    }
    leading = true;
    if (precision == Precision::double_precision && std::isfinite(x)) {
      at = std::to_chars(at, end, x).ptr;
    } else {
      const std::string decimal = real_text(x, precision);
      at = std::copy(decimal.begin(), decimal.end(), at);
    }
  }
  text->resize(static_cast<std::size_t>(at - text->data()));
}

// Values that a chunk of a long array holds, and arrays shorter than a few
// chunks are formatted on the calling thread.
constexpr std::size_t CHUNK = 8192;
constexpr std::size_t PARALLEL_LEAST = 4 * CHUNK;
// Formatting threads at most, beside the calling thread: enough that the
// writing of the text, not its formatting, sets the pace.
constexpr int MOST_FORMATTERS = 8;

// The chunks of one long array: the calling thread fills a chunk's values
// (add) and queues it, workers format queued chunks, and the calling thread
// gives done chunks' texts to the sink in order, waiting for the oldest
// before it refills its slot; at most 2 chunks per worker, and one being
// filled, are held at a time.  The workers are a ThreadTeam: as many as
// the system starts, and a worker that fails stops the others, its
// failure raised on the calling thread as it waits for the chunk.
class ChunkFormatter {
 public:
  ChunkFormatter(int workers, Precision precision, Out* out)
      : precision_(precision), out_(out) {
    slots_.resize(static_cast<std::size_t>(2 * workers + 1));
    team_.emplace(workers, [this](int) { work(); }, [this]() noexcept { halt(); });
  }
  // The team, destroyed first, stops and joins the workers before the
  // members they use are gone.
  ~ChunkFormatter() = default;
  ChunkFormatter(const ChunkFormatter&) = delete;
  ChunkFormatter& operator=(const ChunkFormatter&) = delete;

  bool started() const { return team_->started() > 0; }

  void add(std::span<const double> values) {
    while (!values.empty() && out_->ok()) {
      Slot& slot = filling();
      const std::size_t take = std::min(values.size(), CHUNK - slot.values.size());
      slot.values.insert(slot.values.end(), values.begin(), values.begin() + take);
      values = values.subspan(take);
      if (slot.values.size() == CHUNK) queue();
    }
  }

  // Queues the last chunk and gives every text to the sink in order.
  void finish() {
    if (filling_) queue();
    while (written_ < submitted_ && out_->ok()) write_oldest();
  }

 private:
  struct Slot {
    std::vector<double> values;
    std::string text;
    bool done = false;
  };

  Slot& slot_of(std::size_t chunk) { return slots_[chunk % slots_.size()]; }

  // The slot of the chunk being filled, its earlier chunk written first.
  Slot& filling() {
    if (!filling_) {
      if (submitted_ >= slots_.size() && written_ + slots_.size() <= submitted_) write_oldest();
      Slot& slot = slot_of(submitted_);
      slot.values.clear();
      filling_ = true;
    }
    return slot_of(submitted_);
  }

  void queue() {
    filling_ = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++submitted_;
    }
    queued_.notify_one();
  }

  void write_oldest() {
    Slot& slot = slot_of(written_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      formed_.wait(lock, [&] { return slot.done || stop_; });
      if (!slot.done) {
        // Stopped by a worker's failure, which joining raises.
        lock.unlock();
        team_->join();
        throw std::logic_error("the formatting of a document's chunk stopped");
      }
      slot.done = false;
    }
    out_->put(slot.text);
    ++written_;
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queued_.wait(lock, [&] { return stop_ || taken_ < submitted_; });
      if (stop_) return;
      const std::size_t chunk = taken_++;
      Slot& slot = slot_of(chunk);
      lock.unlock();
      slot.text.clear();
      format_reals(slot.values, precision_, chunk > 0, &slot.text);
      lock.lock();
      slot.done = true;
      formed_.notify_all();
    }
  }

  // Tells the workers to stop, and the calling thread if it waits.
  void halt() noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    queued_.notify_all();
    formed_.notify_all();
  }

  const Precision precision_;
  Out* const out_;
  std::vector<Slot> slots_;
  bool filling_ = false;       // the slot of chunk submitted_ is being filled
  std::size_t written_ = 0;    // chunks given to the sink (the calling thread's)
  std::mutex mutex_;
  std::condition_variable queued_, formed_;
  std::size_t submitted_ = 0;  // chunks queued
  std::size_t taken_ = 0;      // chunks taken by a worker
  bool stop_ = false;
  std::optional<ThreadTeam> team_;  // last: stopped and joined before the rest goes
};

void append_reals(const DocumentReals& reals, Out* out) {
  *out += '[';
  // The calling thread fills and writes the chunks: the workers are the
  // other threads of how.threads.
  const int workers = std::min(out->how().threads - 1, MOST_FORMATTERS);
  std::optional<ChunkFormatter> formatter;
  if (workers >= 1 && reals.values->size() >= PARALLEL_LEAST) {
    formatter.emplace(workers, reals.precision, out);
    if (!formatter->started()) formatter.reset();
  }
  if (formatter) {
    reals.values->visit([&](std::span<const double> values) {
      throw_if_cancelled();
      formatter->add(values);
    });
    formatter->finish();
  } else {
    bool leading = false;
    reals.values->visit([&](std::span<const double> values) {
      while (!values.empty() && out->ok()) {
        // A stop asked for during a long document ends its writing too.
        throw_if_cancelled();
        const std::span<const double> part = values.first(std::min(values.size(), CHUNK));
        format_reals(part, reals.precision, leading, &out->text());
        leading = true;
        out->check();
        values = values.subspan(part.size());
      }
    });
  }
  *out += ']';
}

template <class Items, class Key, class Item>
void append_container(const Items& items, char open, char close, int depth, Key key, Item item,
                      Out* out) {
  if (items.empty()) {
    *out += open;
    *out += close;
    return;
  }
  const bool one_line =
      std::all_of(items.begin(), items.end(), [&](const auto& e) { return is_plain(item(e)); }) &&
      (open == '[' || items.size() <= SMALL_OBJECT);
  const std::size_t inner = static_cast<std::size_t>((depth + 1) * INDENT);
  *out += open;
  if (!one_line) *out += '\n';
  bool first = true;
  for (const auto& e : items) {
    if (!first) *out += std::string_view(one_line ? ", " : ",\n");
    first = false;
    if (!one_line) out->spaces(inner);
    key(e, out);
    append_json(item(e), depth + 1, out);
  }
  if (!one_line) {
    *out += '\n';
    out->spaces(static_cast<std::size_t>(depth * INDENT));
  }
  *out += close;
}
void append_json(const DocumentValue& value, int depth, Out* out) {
  if (const auto* array = std::get_if<std::vector<DocumentValue>>(&value.value)) {
    append_container(
        *array, '[', ']', depth, [](const DocumentValue&, Out*) {},
        [](const DocumentValue& e) -> const DocumentValue& { return e; }, out);
  } else if (const auto* object = std::get_if<DocumentFields>(&value.value)) {
    append_container(
        *object, '{', '}', depth,
        [](const std::pair<std::string, DocumentValue>& e, Out* o) {
          *o += std::string_view(quoted(e.first));
          *o += std::string_view(": ");
        },
        [](const std::pair<std::string, DocumentValue>& e) -> const DocumentValue& {
          return e.second;
        },
        out);
  } else if (const auto* reals = std::get_if<DocumentReals>(&value.value)) {
    append_reals(*reals, out);
  } else {
    append_plain(value, out);
  }
}

}  // namespace

bool write_json(const DocumentValue& document, const TextSink& sink, const JsonWriting& how) {
  Out out(sink, how);
  append_json(document, 0, &out);
  out += '\n';
  return out.finish();
}

std::string json_text(const DocumentValue& document) {
  std::string text;
  write_json(document, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace tarnwick
