// Philox4x64-10 against known answers: the authors' published vector for
// counter 0 and key 0, and draws and uniforms from numpy's Philox
// (reference/philox_expected.csv, written by philox_reference.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "process_generator.h"
#include "bootstrap/philox.h"

using namespace tarnwick;

namespace {

// The known-answer vector of Salmon et al. for Philox4x64-10 with a zero
// counter and key; checked when the test is compiled as well.
constexpr PhiloxCounter ZERO_ANSWER = {0x16554d9eca36314cu, 0xdb20fe9d672d0fdcu,
                                       0xd7e772cee186176bu, 0x7e68b68aec7ba23bu};
static_assert(philox4x64_10({0, 0, 0, 0}, {0, 0}) == ZERO_ANSWER);

TEST(Philox, PublishedAnswerForZeroCounterAndKey) {
  // At run time too, for a build whose constant evaluation differed.
  volatile std::uint64_t zero = 0;
  EXPECT_EQ(philox4x64_10({zero, zero, zero, zero}, {zero, zero}), ZERO_ANSWER);
}

struct Expected {
  std::uint64_t value;
  double uniform;
};

TEST(Philox, StreamsAgreeWithNumpy) {
  std::ifstream in(TARNWICK_REFERENCE_DIR "/philox_expected.csv");
  ASSERT_TRUE(in) << "reference/philox_expected.csv";
  std::string line;
  std::getline(in, line);  // header
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<Expected>> streams;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string seed, stream, draw, value, uniform;
    std::getline(fields, seed, ',');
    std::getline(fields, stream, ',');
    std::getline(fields, draw, ',');
    std::getline(fields, value, ',');
    std::getline(fields, uniform, ',');
    auto& draws = streams[{std::stoull(seed), std::stoull(stream)}];
    ASSERT_EQ(std::stoull(draw), draws.size());
    draws.push_back({std::stoull(value, nullptr, 16), std::stod(uniform)});
  }
  ASSERT_EQ(streams.size(), 15u);
  for (const auto& [id, draws] : streams) {
    const auto [seed, stream] = id;
    PhiloxStream sequence(seed, stream);
    for (std::size_t d = 0; d < draws.size(); ++d) {
      const std::uint64_t value = sequence.next();
      EXPECT_EQ(value, draws[d].value)
          << "seed " << seed << " stream " << stream << " draw " << d;
      EXPECT_EQ(philox_draw(seed, stream, d), draws[d].value);
      EXPECT_EQ(philox_uniform(value), draws[d].uniform);
    }
  }
}

TEST(Philox, UniformsFillTheHalfOpenInterval) {
  EXPECT_EQ(philox_uniform(0), 0.0);
  EXPECT_EQ(philox_uniform(~std::uint64_t{0}), 1.0 - 0x1.0p-53);
  EXPECT_EQ(philox_uniform(std::uint64_t{1} << 63), 0.5);
  EXPECT_EQ(philox_uniform((std::uint64_t{1} << 11) - 1), 0.0);  // the 11 low bits are dropped
  PhiloxStream stream(19961996, 7);
  for (int k = 0; k < 1000; ++k)
    EXPECT_EQ(stream.next_uniform(), philox_uniform(philox_draw(19961996, 7, k)));
}

}  // namespace
