// The maximum-likelihood bootstrap of overdispersed data: the replicates of
// the binomial bootstrap (bootstrap/ml_bootstrap.h), each moved away from
// the initial fit's estimate by the square root of a variance factor drawn
// for it,
//
//   t*_r  ->  t + sqrt(phi*_r) (t*_r - t),   phi*_r = X^2 / W_r,
//
// t the estimate of the threshold or the gradient (a refit's 1/gradient is
// formed from its moved gradient), X^2 the Pearson statistic of the run's
// sets together, with df its degrees of freedom together (ml/dispersion.h:
// one variance factor for the whole experiment, as a quasi-binomial model
// of all its data has), and W_r a chi-squared variate with df degrees of
// freedom.  As in quasi-likelihood, the estimates' variance is the binomial
// one times phi (P. McCullagh and J. A. Nelder, 1989, Generalized Linear
// Models, 2nd ed., Chapman and Hall, section 9.2); drawing phi* from
// X^2 / chi-squared(df) (the law of a variance given its estimate, under
// the prior 1 / phi: A. Gelman et al., 2013, Bayesian Data Analysis, 3rd
// ed., section 3.2) carries the uncertainty of the estimate into the
// intervals, which are then, to first order, Student's t intervals with df
// degrees of freedom rather than normal ones: with the 10 degrees of
// freedom of two sets of 7 levels, an interval that took phi as known would
// cover some 92 % in place of 95 %.  Each replicate's phi* is the same for
// every set, so that the replicates of a difference are the binomial ones
// times sqrt(phi*_r): a factor drawn for each set apart would make the
// intervals of a difference too wide (as Fisher's fiducial intervals of the
// Behrens-Fisher problem are), 97-98 % in place of 95 % in simulation.
//
// W_r is drawn from lane 1 of replicate r's stream (bootstrap/philox.h),
// apart from the binomial draws of lane 0, so that the binomial replicates
// are those of the bootstrap without overdispersion and each moved
// replicate is a pure function of the seed, the set and the replicate's
// number.  Chi-squared variates as 2 G(df / 2), the gamma
// variate G by G. Marsaglia and W. W. Tsang (2000), "A simple method for
// generating gamma variables", ACM Transactions on Mathematical Software 26,
// 363-372, with normal variates by inversion.
#ifndef TARNWICK_BOOTSTRAP_DISPERSION_BOOTSTRAP_H
#define TARNWICK_BOOTSTRAP_DISPERSION_BOOTSTRAP_H

#include <cstdint>
#include <span>

#include "bootstrap/ml_bootstrap.h"
#include "bootstrap/philox.h"
#include "ml/dispersion.h"

namespace tarnwick {

// The lane of a replicate's stream that its variance factor is drawn from.
constexpr std::uint64_t DISPERSION_LANE = 1;

// A gamma variate of shape shape > 1/3 (and so a chi-squared variate of
// df > 2/3 degrees of freedom, 2 G(df / 2)), scale 1.
double gamma_variate(double shape, PhiloxStream* stream);
double chi_squared_variate(double df, PhiloxStream* stream);

// The sets' dispersions together: their Pearson statistics and degrees of
// freedom summed over the sets where each is estimated.
MlDispersion pooled_dispersion(std::span<const MlDispersion> sets);

// The variance factor phi*_r of replicate r.
double replicate_dispersion(const MlDispersion& dispersion, std::uint64_t seed,
                            std::uint64_t replicate);

// Moves replicates (from fit, on the sigmoid's scale) as above; nothing
// where the dispersion is not estimated.
void disperse_replicates(MlSetBootstrap* replicates, const MlFit& fit,
                         const MlDispersion& dispersion, std::uint64_t seed);

}  // namespace tarnwick

#endif
