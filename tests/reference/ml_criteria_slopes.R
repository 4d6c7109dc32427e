# Reference values for the thresholds at several criteria and the slope
# of the psychometric function at each, from R's glm and psyphy's links for
# m-alternative forced choice on psyphy's ecc2 (data/ecc2.csv, written by
# ml_full_precision.R).
#
# Run from this directory with  Rscript ml_criteria_slopes.R  (R 4.2 with
# the package psyphy).  It writes ml_criteria_slopes.csv; the tests read it
# and never run R.
#
# Each of the 8 conditions is fitted alone with the guess rate 1/4 and no
# lapse (probit and logit on the contrast, the complementary log-log on its
# logarithm: the Weibull function of contrast), the estimates polished by
# Fisher scoring as in ml_full_precision.R.  With the line z = a + b x and
# P = g + (1 - g) F(z), at a criterion p the threshold is
# x = (F^-1(q) - a) / b, q = (p - g) / (1 - g) (exp(x) for the Weibull), and
# the slope is dP/dx = (1 - g) b F'(F^-1(q)), in closed form; for the
# Weibull dP/dc = dP/dx / c on the contrast c itself.

library(psyphy)

data(ecc2, package = "psyphy")
num <- function(x) sprintf("%.17g", x)
control <- glm.control(epsilon = 1e-13, maxit = 100)
guess <- 0.25
criteria <- c(0.4, 0.625, 0.85)
ecc2$condition <- paste(ecc2$task, format(ecc2$Size, nsmall = 1), sep = "_")

links <- list(
  probit = list(link = mafc.probit(4), on_log = FALSE, quantile = qnorm, density = dnorm,
                upper = function(z) pnorm(z, lower.tail = FALSE)),
  logit = list(link = mafc.logit(4), on_log = FALSE, quantile = qlogis, density = dlogis,
               upper = function(z) plogis(z, lower.tail = FALSE)),
  weibull = list(link = mafc.cloglog(4), on_log = TRUE, quantile = function(p) log(-log(1 - p)),
                 density = function(z) exp(z - exp(z)), upper = function(z) exp(-exp(z))))

polish <- function(l, x, n, y, start) {
  beta <- start
  for (iteration in 1:50) {
    z <- beta[1] + beta[2] * x
    p <- guess + (1 - guess) * (1 - l$upper(z))
    q <- (1 - guess) * l$upper(z)
    dp <- (1 - guess) * l$density(z)
    u <- (y - n * p) / (p * q) * dp
    w <- n * dp^2 / (p * q)
    score <- c(sum(u), sum(u * x))
    information <- matrix(c(sum(w), sum(w * x), sum(w * x), sum(w * x * x)), 2)
    step <- solve(information, score)
    beta <- beta + step
    if (all(abs(step) <= 1e-15 * abs(beta))) break
  }
  stopifnot(iteration < 50)
  beta
}

rows <- list()
for (condition in unique(ecc2$condition)) {
  d <- ecc2[ecc2$condition == condition, ]
  contrast <- as.numeric(format(d$Contr, trim = TRUE))
  stopifnot(contrast == d$Contr)
  for (sigmoid in names(links)) {
    l <- links[[sigmoid]]
    x <- if (l$on_log) log(contrast) else contrast
    fit <- suppressWarnings(glm(cbind(d$Correct, d$Incorrect) ~ x, family = binomial(l$link),
                                control = control))
    stopifnot(fit$converged)
    n <- d$Correct + d$Incorrect
    beta <- polish(l, x, n, d$Correct, unname(coef(fit)))
    for (p in criteria) {
      z <- l$quantile((p - guess) / (1 - guess))
      threshold <- (z - beta[1]) / beta[2]
      slope <- (1 - guess) * beta[2] * l$density(z)
      if (l$on_log) {
        threshold <- exp(threshold)
        slope <- slope / threshold
      }
      rows[[length(rows) + 1]] <- data.frame(condition = condition, sigmoid = sigmoid,
                                             criterion = num(p), threshold = num(threshold),
                                             slope = num(slope))
    }
  }
}
write.csv(do.call(rbind, rows), "ml_criteria_slopes.csv", row.names = FALSE, quote = FALSE)
