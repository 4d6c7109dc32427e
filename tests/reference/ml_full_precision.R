# Reference values for the maximum-likelihood fit of levels that single
# precision does not hold, from R's glm and psyphy's links for m-alternative
# forced choice.
#
# Run from this directory with  Rscript ml_full_precision.R  (R 4.2 with the
# package psyphy).  It writes
#   data/ecc2.csv             the data, a table of counts, one row per level
#   ml_full_precision.csv     the estimates of each condition and sigmoid
# The tests read these files; they never run R.
#
# The data are psyphy's ecc2 (Yssaad-Fesselier and Knoblauch 2006): 4AFC
# detection (DET) and identification (ID) of letters at four sizes, the
# proportion correct against contrast.  Its levels (0.059, 0.088, ...) are
# decimals that no float holds: a fit to the levels rounded to single
# precision gives thresholds about 1e-8 and deviances about 1e-6 away from
# these.  Each of the 8 conditions (task and size) is fitted alone with the
# guess rate 1/4 and no lapse, with the probit and logit links on the
# contrast and the complementary log-log link on its logarithm (the Weibull
# function of contrast).  The threshold is the contrast at the proportion
# 0.625, halfway from the guess rate to 1.

library(psyphy)

data(ecc2, package = "psyphy")
num <- function(x) sprintf("%.17g", x)
control <- glm.control(epsilon = 1e-13, maxit = 100)
criterion <- 0.625
guess <- 0.25

ecc2$condition <- paste(ecc2$task, format(ecc2$Size, nsmall = 1), sep = "_")
table <- data.frame(condition = ecc2$condition, contrast = format(ecc2$Contr, trim = TRUE),
                    trials = ecc2$Correct + ecc2$Incorrect, correct = ecc2$Correct,
                    stringsAsFactors = FALSE)
dir.create("data", showWarnings = FALSE)
write.csv(table, file.path("data", "ecc2.csv"), row.names = FALSE, quote = FALSE)

# Each sigmoid F: psyphy's link, F's quantile, density and upper tail
# 1 - F (formed without subtracting from 1).
links <- list(
  probit = list(link = mafc.probit(4), on_log = FALSE, quantile = qnorm, density = dnorm,
                upper = function(z) pnorm(z, lower.tail = FALSE)),
  logit = list(link = mafc.logit(4), on_log = FALSE, quantile = qlogis, density = dlogis,
               upper = function(z) plogis(z, lower.tail = FALSE)),
  weibull = list(link = mafc.cloglog(4), on_log = TRUE, quantile = function(p) log(-log(1 - p)),
                 density = function(z) exp(z - exp(z)), upper = function(z) exp(-exp(z))))

# glm stops where the deviance changes by less than 1e-13 relative (at
# 1e-15 it meets the deviance's rounding and cycles); its estimates are then
# up to 4e-8 from the maximum, where the log-likelihood is flat to 1e-13.
# From glm's estimates, Fisher scoring with 1 - P from the upper tail,
# P = g + (1 - g) F(z), 1 - P = (1 - g) (1 - F(z)) (not by subtraction,
# which loses digits where a fitted proportion is near 1: the DET conditions
# reach 160 of 160), until a step moves the estimates by less than 1e-15
# relative.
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

deviance_at <- function(l, x, n, y, beta) {
  z <- beta[1] + beta[2] * x
  p <- guess + (1 - guess) * (1 - l$upper(z))
  q <- (1 - guess) * l$upper(z)
  term <- function(k, expected) ifelse(k > 0, k * log(k / expected), 0)
  2 * sum(term(y, n * p) + term(n - y, n * q))
}

rows <- list()
for (condition in unique(table$condition)) {
  d <- ecc2[ecc2$condition == condition, ]
  # The contrast as written in the table, read back as a double.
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
    # glm's estimates and deviance agree with the polished ones to 1e-8.
    # glm's estimates agree with the polished ones to 1e-7 (glm's own test
    # of convergence leaves them up to 4e-8 apart) and its deviance to 1e-9.
    stopifnot(all(abs(beta - coef(fit)) <= 1e-7 * abs(beta)))
    dev <- deviance_at(l, x, n, d$Correct, beta)
    stopifnot(abs(dev - deviance(fit)) <= 1e-9)
    a <- beta[1]
    b <- beta[2]
    z <- l$quantile((criterion - guess) / (1 - guess))
    threshold <- (z - a) / b
    if (l$on_log) threshold <- exp(threshold)
    rows[[length(rows) + 1]] <- data.frame(
      condition = condition, sigmoid = sigmoid, intercept = num(a), slope = num(b),
      threshold = num(threshold), deviance = num(dev), df = df.residual(fit),
      stringsAsFactors = FALSE)
  }
}
write.csv(do.call(rbind, rows), "ml_full_precision.csv", row.names = FALSE, quote = FALSE)
