// The replicates of the overdispersed bootstrap (bootstrap/
// dispersion_bootstrap.h).
#include "bootstrap/dispersion_bootstrap.h"

#include <cmath>

#include "distributions/sigmoid.h"

namespace tarnwick {

namespace {
// A uniform in (0, 1): the stream's uniforms are in [0, 1).
double open_uniform(PhiloxStream* stream) {
  for (;;) {
    const double u = stream->next_uniform();
    // Zero is drawn again because the callers take a normal quantile and a logarithm of the
    // result.
    if (u > 0) return u;
  }
}
}  // namespace

double gamma_variate(double shape, PhiloxStream* stream) {
  // Marsaglia and Tsang's squeeze-free form: x normal, v = (1 + c x)^3,
  // accepted where log u < x^2 / 2 + d - d v + d log v.
  const double d = shape - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
  for (;;) {
    const double x = sigmoid_quantile(Sigmoid::probit, open_uniform(stream));
    double v = 1.0 + c * x;
    // Tested before cubing, so that log(v) below has a positive argument. At shape 5, d = 4.667
    // and c = 0.154, so only x at or below about -6.48 fails here, and that pass takes no second
    // uniform.
    if (v <= 0.0) continue;
    v = v * v * v;
    const double u = open_uniform(stream);
    if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return d * v;
  }
}

double chi_squared_variate(double df, PhiloxStream* stream) {
  return 2.0 * gamma_variate(0.5 * df, stream);
}

MlDispersion pooled_dispersion(std::span<const MlDispersion> sets) {
  MlDispersion pooled;
  for (const MlDispersion& d : sets) {
    if (!d.estimated) continue;
    pooled.estimated = true;
    pooled.pearson += d.pearson;
    pooled.df += d.df;
    pooled.levels += d.levels;
  }
  // At least 1 degree of freedom keeps the gamma shape df / 2 at 0.5 or more, above the 1/3 that
  // gamma_variate needs, and the division below away from zero.
  pooled.estimated = pooled.estimated && pooled.df >= 1.0;
  if (pooled.estimated) pooled.phi = pooled.pearson / pooled.df;
  return pooled;
}

double replicate_dispersion(const MlDispersion& dispersion, std::uint64_t seed,
                            std::uint64_t replicate) {
  PhiloxStream stream(seed, replicate, 0, DISPERSION_LANE);
  return dispersion.pearson / chi_squared_variate(dispersion.df, &stream);
}

void disperse_replicates(MlSetBootstrap* replicates, const MlFit& fit,
                         const MlDispersion& dispersion, std::uint64_t seed) {
  if (!dispersion.estimated) return;
  // The index r picks the factor, so replicates must still be in their drawn order. The move is in
  // place, and a second call would scale again. With X^2 = 20 and W = 5, phi is 4 and the factor
  // 2: a threshold of 1.3 around a fit of 1.0 becomes 1.6.
  for (std::size_t r = 0; r < replicates->size(); ++r) {
    const double factor = std::sqrt(replicate_dispersion(dispersion, seed, r));
    double& threshold = replicates->threshold[r];
    double& gradient = replicates->gradient[r];
    threshold = fit.threshold + factor * (threshold - fit.threshold);
    gradient = fit.gradient + factor * (gradient - fit.gradient);
  }
}

}  // namespace tarnwick
