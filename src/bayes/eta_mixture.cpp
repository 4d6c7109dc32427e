// The weights and the masses of the mixture of the binomial and the
// beta-binomial model (described in eta_mixture.h).
#include "bayes/eta_mixture.h"

#include <algorithm>
#include <cmath>

#include "bayes/marginal.h"
#include "numerics/percentile.h"

namespace tarnwick {

EtaWeights eta_weights(double log_evidence_binomial, double log_evidence_beta_binomial) {
  // From the log of the posterior odds of the binomial model, the smaller
  // weight by the exponential of the negative odds (no overflow).
  const double log_odds = std::log(BINOMIAL_PRIOR / (1.0 - BINOMIAL_PRIOR)) +
                          (log_evidence_binomial - log_evidence_beta_binomial);
  const double small = std::exp(-std::fabs(log_odds)) / (1.0 + std::exp(-std::fabs(log_odds)));
  return log_odds >= 0 ? EtaWeights{1.0 - small, small} : EtaWeights{small, 1.0 - small};
}

double mixed_log_evidence(double log_evidence_binomial, double log_evidence_beta_binomial) {
  const double top = std::max(log_evidence_binomial, log_evidence_beta_binomial);
  return top + std::log(BINOMIAL_PRIOR * std::exp(log_evidence_binomial - top) +
                        (1.0 - BINOMIAL_PRIOR) * std::exp(log_evidence_beta_binomial - top));
}

void mix_masses(const GridMasses& binomial, GridMasses& beta_binomial,
                const EtaWeights& weights) {
  double total0 = 0.0, total1 = 0.0;
  for (double v : binomial.four) total0 += v;
  for (double v : beta_binomial.four) total1 += v;
  const double scale0 = weights.binomial / total0, scale1 = weights.beta_binomial / total1;
  GridMasses& m = beta_binomial;
  for (std::size_t i = 0; i < m.four.size(); ++i)
    m.four[i] = scale0 * binomial.four[i] + scale1 * m.four[i];
  for (int k = 0; k < 4; ++k)
    for (std::size_t j = 0; j < m.axis[k].size(); ++j)
      m.axis[k][j] = scale0 * binomial.axis[k][j] + scale1 * m.axis[k][j];
  // Eta's cells are the beta-binomial model's alone.
}

double atom_quantile(const Marginal& slab, double atom, double p) {
  if (p <= atom || slab.mass.empty()) return 0.0;
  return marginal_quantile(slab, std::min(1.0, (p - atom) / (1.0 - atom)));
}

CredibleSummary atom_summary(const Marginal& slab, double atom) {
  auto quantile = [&](double p) { return atom_quantile(slab, atom, p); };
  return {quantile(0.5), quantile(LOWER_95), quantile(UPPER_95), quantile(LOWER_90),
          quantile(UPPER_90)};
}

}  // namespace tarnwick
