# Reference values for the maximum-likelihood fit of data with one level far
# from the others, from R's glm (base R only).
#
# Run from this directory with  Rscript ml_far_levels.R  (R 4.2).  It writes
# ml_far_levels.csv, the estimates for each case.  The tests read it and
# never run R; they build the same data sets themselves.
#
# Two data sets, each with a level of all positive responses far above the
# others, at 1e4, 1e5, 1e6 and 1e9 (each exact in single precision, as the
# program stores levels):
#   five_levels   levels 1 to 5 with 3, 11, 19, 31, 35 of 40; far level 40 of 40
#   two_levels    levels 1 and 2 with 10 and 500 of 1000; far level 1000 of 1000
# and for each, the probit and the logit fit.
#
# At the maximum the far level's F is 1 in double precision (a + b x is
# above 6000 there), so that its factor of the likelihood is 1 and its
# derivatives vanish: the maximum of the whole data set is the maximum of the
# near levels alone, which glm finds without difficulty.  That is the
# reference (for the two near levels, the line through their proportions in
# closed form).  glm on the whole data set is no reference: it holds the
# fitted probabilities a little inside (0, 1) and the weights above 0
# (binomial()$linkinv and mu.eta), which gives the far level a weight of
# about 2e-16 that its distance multiplies; from its own start glm ends
# 4e-12 (far level at 1e4) to 2e-7 (at 1e9, probit, after 899 iterations)
# from the maximum, and the logit fit at 1e9 does not converge in 1000
# iterations.  The script checks that the near levels' estimate is a
# maximum of the whole data set's log-likelihood: at each far level the
# log-likelihood of the whole data set equals that of the near levels.

num <- function(x) sprintf("%.17g", x)
control <- glm.control(epsilon = 1e-15, maxit = 1000)

data_sets <- list(
  five_levels = list(x = c(1, 2, 3, 4, 5), n = c(40, 40, 40, 40, 40), y = c(3, 11, 19, 31, 35),
                     far_n = 40, criterion = 0.5),
  two_levels = list(x = c(1, 2), n = c(1000, 1000), y = c(10, 500), far_n = 1000,
                    criterion = 0.5))

rows <- list()
for (name in names(data_sets)) {
  d <- data_sets[[name]]
  for (sigmoid in c("probit", "logit")) {
    family <- binomial(link = sigmoid)
    if (length(d$x) == 2) {
      # Two near levels: the line through both proportions, in closed form
      # (glm's deviance, 0 at the maximum, is too small for its relative
      # test of convergence).
      z <- if (sigmoid == "probit") qnorm(d$y / d$n) else qlogis(d$y / d$n)
      b <- (z[2] - z[1]) / (d$x[2] - d$x[1])
      a <- z[1] - b * d$x[1]
    } else {
      near <- glm(cbind(d$y, d$n - d$y) ~ d$x, family = family, control = control)
      stopifnot(near$converged)
      a <- unname(coef(near)[1])
      b <- unname(coef(near)[2])
    }
    q <- if (sigmoid == "probit") qnorm(d$criterion) else qlogis(d$criterion)
    for (far in c(1e4, 1e5, 1e6, 1e9)) {
      x <- c(d$x, far)
      n <- c(d$n, d$far_n)
      y <- c(d$y, d$far_n)
      eta <- a + b * x
      p <- if (sigmoid == "probit") pnorm(eta) else plogis(eta)
      # The far level adds nothing to the log-likelihood at the estimate.
      stopifnot(p[length(p)] == 1, eta[length(eta)] > 6000)
      log_likelihood <- sum(dbinom(y, n, p, log = TRUE))
      stopifnot(log_likelihood == sum(dbinom(d$y, d$n, p[seq_along(d$x)], log = TRUE)))
      deviance <- sum(2 * ifelse(y > 0, y * log(y / (n * p)), 0) +
                      2 * ifelse(n - y > 0, (n - y) * log((n - y) / (n * (1 - p))), 0))
      rows[[length(rows) + 1]] <- data.frame(
        data = name, far = num(far), sigmoid = sigmoid,
        intercept = num(a), slope = num(b), threshold = num((q - a) / b),
        log_likelihood = num(log_likelihood), deviance = num(deviance),
        stringsAsFactors = FALSE)
    }
  }
}
write.csv(do.call(rbind, rows), "ml_far_levels.csv", row.names = FALSE, quote = FALSE)
