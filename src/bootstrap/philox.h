// Philox4x64-10, the counter-based generator of J. K. Salmon, M. A. Moraes,
// R. O. Dror and D. E. Shaw (2011), "Parallel random numbers: as easy as
// 1, 2, 3", Proceedings of the International Conference for High
// Performance Computing, Networking, Storage and Analysis (SC11).
//
// A block of four 64-bit outputs is a pure function of a 256-bit counter and
// a 128-bit key: ten rounds of two 64 x 64 -> 128-bit multiplications, the
// key advanced by the Weyl constants between rounds.  No state is carried
// between blocks, so any stream can be entered at any draw and no two
// threads share anything.
//
// Streams: the key is (seed, 0) and the counter of block j of stream s is
// (j, s, 0, 0); draw d of a stream is output d mod 4 of block d / 4.  The
// counter's last two words name a substream and a lane of a stream, each 0
// for the stream itself.  Each
// stream thus has 2^66 draws and the streams of one seed never overlap: a
// bootstrap gives replicate r the stream r.
//
// Uniforms: the upper 53 bits of a draw times 2^-53, a double in [0, 1)
// taking each multiple of 2^-53 with equal probability (the construction of
// numpy's random(), against whose Philox the tests check these outputs).
#ifndef TARNWICK_BOOTSTRAP_PHILOX_H
#define TARNWICK_BOOTSTRAP_PHILOX_H

#include <array>
#include <cstdint>

namespace tarnwick {

using PhiloxCounter = std::array<std::uint64_t, 4>;
using PhiloxKey = std::array<std::uint64_t, 2>;

// The four outputs for one counter and key.
constexpr PhiloxCounter philox4x64_10(PhiloxCounter counter, PhiloxKey key) {
  constexpr std::uint64_t MULTIPLIER_0 = 0xD2E7470EE14C6C93u;
  constexpr std::uint64_t MULTIPLIER_1 = 0xCA5A826395121157u;
  constexpr std::uint64_t WEYL_0 = 0x9E3779B97F4A7C15u;  // golden ratio
  constexpr std::uint64_t WEYL_1 = 0xBB67AE8584CAA73Bu;  // sqrt(3) - 1
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      key[0] += WEYL_0;
      key[1] += WEYL_1;
    }
    const unsigned __int128 product_0 =
        static_cast<unsigned __int128>(MULTIPLIER_0) * counter[0];
    const unsigned __int128 product_1 =
        static_cast<unsigned __int128>(MULTIPLIER_1) * counter[2];
    const auto high_0 = static_cast<std::uint64_t>(product_0 >> 64);
    const auto low_0 = static_cast<std::uint64_t>(product_0);
    const auto high_1 = static_cast<std::uint64_t>(product_1 >> 64);
    const auto low_1 = static_cast<std::uint64_t>(product_1);
    counter = {high_1 ^ counter[1] ^ key[0], low_1, high_0 ^ counter[3] ^ key[1], low_0};
  }
  return counter;
}

// A double in [0, 1) from the upper 53 bits of a draw.
constexpr double philox_uniform(std::uint64_t draw) {
  return static_cast<double>(draw >> 11) * 0x1.0p-53;
}

// Draw d of stream s of a seed, without the stream object.
constexpr std::uint64_t philox_draw(std::uint64_t seed, std::uint64_t stream,
                                    std::uint64_t draw) {
  return philox4x64_10({draw >> 2, stream, 0, 0}, {seed, 0})[draw & 3];
}

// The draws of one stream in order, one block at a time.
class PhiloxStream {
 public:
  // Stream stream of a seed, or its substream substream (the counter's
  // third word) and lane lane (its fourth), so that substream 0 lane 0 is
  // the stream itself.
  constexpr PhiloxStream(std::uint64_t seed, std::uint64_t stream, std::uint64_t substream = 0,
                         std::uint64_t lane = 0)
      : key_{seed, 0}, stream_(stream), substream_(substream), lane_(lane) {}

  constexpr std::uint64_t next() {
    if (position_ == 4) {
      buffer_ = philox4x64_10({block_, stream_, substream_, lane_}, key_);
      ++block_;
      position_ = 0;
    }
    return buffer_[position_++];
  }

  constexpr double next_uniform() { return philox_uniform(next()); }

 private:
  PhiloxKey key_;
  std::uint64_t stream_;
  std::uint64_t substream_;
  std::uint64_t lane_;
  std::uint64_t block_ = 0;
  PhiloxCounter buffer_{};
  int position_ = 4;
};

// The next uniform, under the name that the binomial generator calls.
constexpr double next_uniform(PhiloxStream* stream) { return stream->next_uniform(); }

}  // namespace tarnwick

#endif
