// The results document written in pieces: the same text for any number of
// formatting threads and any piece size, every number reading back to its
// bits, no piece holding a long array whole, and a sink that fails ending
// the writing; and a file written in pieces, whole or not at all.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/json_text.h"
#include "output/output_file.h"

using namespace tarnwick;

namespace fs = std::filesystem;

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Values given in pieces of 1, 2, ..., 300, 1, ... values, as a sequence
// formed while it is read gives them.
class UnevenPieces final : public RealSequence {
 public:
  explicit UnevenPieces(std::vector<double> values) : values_(std::move(values)) {}
  std::size_t size() const override { return values_.size(); }
  void visit(const std::function<void(std::span<const double>)>& piece) const override {
    std::size_t at = 0, length = 1;
    while (at < values_.size()) {
      const std::size_t n = std::min(length, values_.size() - at);
      std::vector<double> copy(values_.begin() + static_cast<std::ptrdiff_t>(at),
                               values_.begin() + static_cast<std::ptrdiff_t>(at + n));
      piece(copy);
      at += n;
      length = length % 300 + 1;
    }
  }

 private:
  std::vector<double> values_;
};

std::vector<double> doubles(std::size_t n, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::normal_distribution<double> normal(0.0, 0.3);
  std::vector<double> v(n);
  for (double& x : v) x = normal(generator);
  const double special[] = {NaN, INF, -INF, 0.0, 5e-324, 1.7976931348623157e308, 0.1, -2.5e-17};
  for (std::size_t i = 0; i < std::size(special); ++i) v[i * 997 % n] = special[i];
  return v;
}

struct Document {
  std::vector<double> values = doubles(40000, 1);
  std::vector<double> floats;
  DocumentValue tree;
  Document() {
    for (const double x : doubles(40000, 2)) floats.push_back(static_cast<float>(x));
    tree = DocumentFields{
        {"name", "x"},
        {"lazy", DocumentReals{std::make_shared<const UnevenPieces>(values),
                               Precision::double_precision}},
        {"array", reals_of(values, Precision::double_precision)},
        {"floats", reals_of(floats, Precision::single)},
        {"small", reals_of({1.5, NaN}, Precision::double_precision)},
        {"empty", reals_of({}, Precision::double_precision)},
        {"nested", DocumentFields{{"more", DocumentReals{std::make_shared<const UnevenPieces>(
                                                             doubles(1000, 3)),
                                                         Precision::double_precision}}}}};
  }
};

std::string written(const DocumentValue& tree, int threads, std::size_t piece,
                    std::size_t* largest = nullptr) {
  std::string text;
  const bool ok = write_json(
      tree,
      [&](std::string_view s) {
        if (largest) *largest = std::max(*largest, s.size());
        text += s;
        return true;
      },
      JsonWriting{threads, piece});
  EXPECT_TRUE(ok);
  return text;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DocumentStream, SameTextForAnyThreadsAndPieces) {
  const Document d;
  const std::string reference = written(d.tree, 1, std::size_t{1} << 20);
  EXPECT_EQ(json_text(d.tree), reference);
  for (const int threads : {1, 2, 3, 8})
    for (const std::size_t piece : {std::size_t{7}, std::size_t{1} << 20}) {
      std::size_t largest = 0;
      EXPECT_EQ(written(d.tree, threads, piece, &largest), reference)
          << threads << " threads, pieces of " << piece;
      // No piece holds a long array whole.
      if (piece < 1000) {
        EXPECT_LT(largest, reference.size() / 8) << threads;
      }
    }

  // Every number reads back as the value it was written from (-0 reads as
  // the integer 0), a value that is not finite as null.
  const nlohmann::json parsed = nlohmann::json::parse(reference);
  for (const char* key : {"lazy", "array"}) {
    const nlohmann::json& a = parsed[key];
    ASSERT_EQ(a.size(), d.values.size()) << key;
    for (std::size_t i = 0; i < d.values.size(); ++i) {
      const double x = d.values[i];
      if (!std::isfinite(x)) {
        ASSERT_TRUE(a[i].is_null()) << key << " " << i;
      } else {
        ASSERT_TRUE(x == 0 ? a[i].get<double>() == 0 : same_bits(a[i].get<double>(), x))
            << key << " " << i;
      }
    }
  }
  EXPECT_EQ(parsed["nested"]["more"].size(), 1000u);
  const nlohmann::json& f = parsed["floats"];
  ASSERT_EQ(f.size(), d.floats.size());
  for (std::size_t i = 0; i < d.floats.size(); ++i) {
    const float x = static_cast<float>(d.floats[i]);
    if (!std::isfinite(x)) {
      ASSERT_TRUE(f[i].is_null()) << i;
    } else {
      const float back = static_cast<float>(f[i].get<double>());
      ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << i;
    }
  }
  EXPECT_EQ(parsed["small"], nlohmann::json::parse("[1.5, null]"));
  EXPECT_EQ(parsed["empty"], nlohmann::json::array());
}

// A sink that fails is given nothing more, and the writing says so.
TEST(DocumentStream, StopsWhereTheSinkFails) {
  const Document d;
  for (const int threads : {1, 4}) {
    int calls = 0;
    const bool ok = write_json(
        d.tree, [&](std::string_view) { return ++calls < 3; }, JsonWriting{threads, 4096});
    EXPECT_FALSE(ok) << threads;
    EXPECT_EQ(calls, 3) << threads;
  }
}

class PiecedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarnwick-pieces-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "out.json") << "old\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string content() const {
    std::ifstream in(dir_ / "out.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }
  OutputFile prepared() const {
    OutputFile file;
    EXPECT_EQ(OutputFile::prepare((dir_ / "out.json").string(), AtLink::follow, &file),
              std::nullopt);
    return file;
  }

  fs::path dir_;
};

TEST_F(PiecedFile, WholeFromItsPieces) {
  OutputFile file = prepared();
  EXPECT_EQ(file.write_pieces([](const TextSink& sink) {
    return sink("{") && sink(std::string(100000, ' ')) && sink("}\n");
  }),
            std::nullopt);
  EXPECT_EQ(content(), "{" + std::string(100000, ' ') + "}\n");
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
}

// A writing that fails after some pieces leaves the old file and nothing
// else: a producer that gives up, one that throws (as when memory runs
// out), and a write refused by a file-size limit.
TEST_F(PiecedFile, FailureMidwayLeavesTheOldFile) {
  {
    OutputFile file = prepared();
    EXPECT_NE(file.write_pieces([](const TextSink& sink) { return sink("new") && false; }),
              std::nullopt);
  }
  EXPECT_EQ(content(), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
  {
    OutputFile file = prepared();
    EXPECT_THROW(file.write_pieces([](const TextSink& sink) -> bool {
      sink(std::string(50000, 'x'));
      throw std::bad_alloc();
    }),
                 std::bad_alloc);
  }
  EXPECT_EQ(content(), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
  {
    OutputFile file = prepared();
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int pieces = 0;
    const std::optional<std::string> reason = file.write_pieces([&](const TextSink& sink) {
      for (int i = 0; i < 10; ++i) {
        ++pieces;
        if (!sink(std::string(4000, 'x'))) return false;
      }
      return true;
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(reason, std::optional<std::string>(std::strerror(EFBIG)));
    EXPECT_EQ(pieces, 3);  // the third piece passes the limit, and the writing stops
  }
  EXPECT_EQ(content(), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
}
}  // namespace
