# Reference values for the maximum-likelihood fit, from R's glm and psyphy.
#
# Run from this directory with  Rscript ml_reference.R  (R 4.2 with the
# packages psyphy and MASS).  It writes
#   data/*.txt               the data sets, in the program's data-file format
#   ml_expected.csv          the expected estimates for each case
#   chi_squared_upper.csv    upper tails of the chi-squared distribution
# The tests read these files; they never run R.
#
# Levels: every fit here uses the levels rounded to single precision, as the
# tests pass them to the fit (the data as the classic method reads them).
# The program reads them in double precision for the maximum-likelihood
# method, which moves these estimates by some 1e-8 relative, far below the
# four decimals of its report that the tests of whole runs compare;
# ml_full_precision.R gives the reference for levels as written.

library(MASS)
library(psyphy)

dir.create("data", showWarnings = FALSE)
as_float <- function(x) readBin(writeBin(x, raw(), size = 4), "double", size = 4, n = length(x))
num <- function(x) sprintf("%.17g", x)

# A data set: name, criterion, comment, levels (as written), trials, positives.
data_set <- function(name, criterion, comment, level, trials, positives) {
  lines <- c(sprintf("%d %s   %s", length(level), format(criterion), comment),
             sprintf("%s %d %d", format(level, scientific = FALSE, trim = TRUE),
                     as.integer(trials), as.integer(positives)))
  writeLines(lines, file.path("data", paste0(name, ".txt")))
  list(name = name, criterion = criterion, x = as_float(as.numeric(level)), n = trials, y = positives)
}

sets <- list()
add <- function(s) sets[[s$name]] <<- s

# Bliss (1935): beetles exposed to gaseous carbon disulphide for five hours;
# log10 dose (mg/l), beetles exposed, beetles killed.
add(data_set("bliss_beetles", 0.5, "Bliss (1935): beetle mortality, log10 dose of carbon disulphide",
             c("1.6907", "1.7242", "1.7552", "1.7842", "1.8113", "1.8369", "1.8610", "1.8839"),
             c(59, 60, 62, 56, 63, 59, 62, 60), c(6, 13, 18, 28, 52, 53, 61, 60)))

# Collett (1991): tobacco budworms exposed to cypermethrin for three days;
# log2 dose (micrograms), 20 moths of each sex per dose, moths killed.
add(data_set("budworm_male", 0.5, "Collett (1991): budworm males, log2 dose of cypermethrin",
             as.character(0:5), rep(20, 6), c(1, 4, 9, 13, 18, 20)))
add(data_set("budworm_female", 0.5, "Collett (1991): budworm females, log2 dose of cypermethrin",
             as.character(0:5), rep(20, 6), c(0, 2, 6, 10, 12, 16)))

# Milicer and Szczotka (1966): Warsaw girls, mean age of each age group,
# girls, girls who had reached menarche.
add(data_set("menarche", 0.5, "Milicer and Szczotka (1966): menarche of Warsaw girls by age",
             format(menarche$Age, nsmall = 2, trim = TRUE), menarche$Total, menarche$Menarche))

# Two 2AFC contrast-detection runs (log10 contrast, proportion correct).
add(data_set("afc2_observer_a", 0.75, "2AFC contrast detection, observer A (log10 contrast)",
             c("-2.6", "-2.4", "-2.2", "-2.0", "-1.8", "-1.6", "-1.4"),
             rep(60, 7), c(31, 35, 38, 47, 52, 58, 60)))
add(data_set("afc2_observer_b", 0.75, "2AFC contrast detection, observer B (log10 contrast)",
             c("-2.4", "-2.2", "-2.0", "-1.8", "-1.6", "-1.4", "-1.2", "-1.0"),
             c(80, 80, 80, 80, 80, 80, 80, 40), c(42, 45, 49, 58, 67, 75, 78, 40)))

# Data with lapses at the top: a 2AFC run and a yes/no run whose upper
# levels fall short of 100 %, a yes/no run without lapses, and one whose
# upper asymptote is far below 1.
add(data_set("afc2_lapse", 0.75, "2AFC with lapses at the top (log10 contrast)",
             c("-2.6", "-2.4", "-2.2", "-2.0", "-1.8", "-1.6", "-1.4", "-1.2", "-1.0"),
             rep(100, 9), c(52, 55, 63, 75, 87, 93, 96, 95, 96)))
add(data_set("yesno_lapse", 0.5, "yes/no detection with lapses at the top",
             as.character(1:8), rep(50, 8), c(1, 4, 12, 26, 38, 46, 48, 49)))
add(data_set("yesno_clean", 0.5, "yes/no detection without lapses",
             as.character(1:8), rep(50, 8), c(0, 3, 10, 24, 38, 47, 50, 50)))
add(data_set("yesno_low_top", 0.5, "yes/no detection levelling off near 85 %",
             as.character(1:8), rep(60, 8), c(2, 7, 20, 36, 46, 51, 51, 50)))

# The classic iteration's failure case: levels 0, 0.5, ..., 2.5.
add(data_set("classic_failure", 0.5, "20 trials per level, probit fit oscillates without step control",
             c("0", "0.5", "1", "1.5", "2", "2.5"), rep(20, 6), c(0, 0, 13, 13, 19, 19)))

# The model's probability and log-likelihood, for the checks and optim.
model_p <- function(eta, sigmoid, g, l) {
  f <- if (sigmoid == "probit") pnorm(eta) else plogis(eta)
  g + (1 - g - l) * f
}
log_lik <- function(s, a, b, sigmoid, g, l) {
  p <- model_p(a + b * s$x, sigmoid, g, l)
  sum(dbinom(s$y, s$n, p, log = TRUE))
}
deviance_of <- function(s, a, b, sigmoid, g, l) {
  p <- model_p(a + b * s$x, sigmoid, g, l)
  sum(binomial()$dev.resids(s$y / s$n, p, s$n))
}
quantile_of <- function(q, sigmoid) if (sigmoid == "probit") qnorm(q) else qlogis(q)

control <- glm.control(epsilon = 1e-15, maxit = 1000)

glm_fit <- function(s, family) {
  response <- cbind(s$y, s$n - s$y)
  fit <- suppressWarnings(glm(response ~ s$x, family = family, control = control))
  coef(fit)
}

rows <- list()
record <- function(case, s, sigmoid, g, l, fit_lapse, a, b, source) {
  q <- (s$criterion - g) / (1 - g - l)
  rows[[length(rows) + 1]] <<- data.frame(
    case = case, data = s$name, sigmoid = sigmoid, guess = num(g),
    lapse = if (fit_lapse) "fit" else num(l), criterion = num(s$criterion),
    intercept = num(a), slope = num(b), lapse_estimate = num(l),
    threshold = num((quantile_of(q, sigmoid) - a) / b),
    log_likelihood = num(log_lik(s, a, b, sigmoid, g, l)),
    deviance = num(deviance_of(s, a, b, sigmoid, g, l)),
    df = length(s$x) - if (fit_lapse) 3 else 2,
    p_value = num(pchisq(deviance_of(s, a, b, sigmoid, g, l),
                         length(s$x) - if (fit_lapse) 3 else 2, lower.tail = FALSE)),
    source = source, stringsAsFactors = FALSE)
}

# Guess and lapse rates 0: glm's probit and logit links.
for (name in c("bliss_beetles", "budworm_male", "budworm_female", "menarche",
               "classic_failure", "yesno_clean")) {
  for (sigmoid in c("probit", "logit")) {
    co <- glm_fit(sets[[name]], binomial(link = sigmoid))
    record(paste(name, sigmoid), sets[[name]], sigmoid, 0, 0, FALSE, co[1], co[2],
           sprintf("glm binomial(link = \"%s\")", sigmoid))
  }
}

# Guess rate 1/2: psyphy's 2AFC links.
for (name in c("afc2_observer_a", "afc2_observer_b", "afc2_lapse")) {
  for (sigmoid in c("probit", "logit")) {
    link <- if (sigmoid == "probit") mafc.probit(2) else mafc.logit(2)
    co <- glm_fit(sets[[name]], binomial(link))
    record(paste(name, sigmoid), sets[[name]], sigmoid, 0.5, 0, FALSE, co[1], co[2],
           sprintf("glm binomial(mafc.%s(2))", sigmoid))
  }
}

# Guess rate 1/2 and a fixed lapse rate of 0.03: psyphy's two-asymptote links.
for (sigmoid in c("probit", "logit")) {
  link <- if (sigmoid == "probit") probit.2asym(0.5, 0.03) else logit.2asym(0.5, 0.03)
  co <- glm_fit(sets$afc2_lapse, binomial(link))
  record(paste("afc2_lapse", sigmoid, "lapse 0.03"), sets$afc2_lapse, sigmoid, 0.5, 0.03,
         FALSE, co[1], co[2], sprintf("glm binomial(%s.2asym(0.5; 0.03))", sigmoid))
}

# A fitted lapse rate in [0, 0.06]: the maximum of the likelihood over
# (a, b, l) by optim's L-BFGS-B from several starts, each polished from the
# best point found so far until the log-likelihood stops rising.
fit_with_lapse <- function(s, sigmoid, g) {
  negative <- function(p) {
    eta <- p[1] + p[2] * s$x
    f <- if (sigmoid == "probit") pnorm(eta) else plogis(eta)
    q <- if (sigmoid == "probit") pnorm(eta, lower.tail = FALSE) else plogis(eta, lower.tail = FALSE)
    sc <- 1 - g - p[3]
    -sum(s$y * log(g + sc * f) + (s$n - s$y) * log(p[3] + sc * q))
  }
  start_glm <- glm_fit(s, if (g == 0) binomial(link = sigmoid)
                          else binomial(if (sigmoid == "probit") mafc.probit(2) else mafc.logit(2)))
  starts <- list(c(start_glm, 0.0), c(start_glm, 0.03), c(start_glm, 0.06),
                 c(start_glm * 0.5, 0.01), c(start_glm * 2, 0.05))
  run <- function(start) optim(start, negative, method = "L-BFGS-B", lower = c(-Inf, -Inf, 0),
                               upper = c(Inf, Inf, 0.06),
                               control = list(factr = 1, pgtol = 0, maxit = 10000,
                                              parscale = c(1, 1, 0.01)))
  best <- NULL
  for (st in starts) {
    r <- run(st)
    if (is.null(best) || r$value < best$value) best <- r
  }
  repeat {
    r <- run(best$par)
    if (r$value >= best$value) break
    best <- r
  }
  best$par
}

# The maximum over (a, b) at a fixed lapse rate, by glm with psyphy's
# two-asymptote links started from (a, b), and the derivative of the
# log-likelihood with respect to the lapse rate there: by the envelope
# theorem, the derivative of the profile log-likelihood.
profile_at <- function(s, sigmoid, g, l, start) {
  link <- if (sigmoid == "probit") probit.2asym(g, l) else logit.2asym(g, l)
  response <- cbind(s$y, s$n - s$y)
  co <- coef(suppressWarnings(glm(response ~ s$x, family = binomial(link), start = start,
                                  control = control)))
  eta <- co[1] + co[2] * s$x
  f <- if (sigmoid == "probit") pnorm(eta) else plogis(eta)
  p <- g + (1 - g - l) * f
  list(coef = co, score = sum(-f * (s$y / p - (s$n - s$y) / (1 - p))))
}

# optim's point, made exact: at a bound, the glm fit there once the sign of
# the profile score confirms the bound; inside, the root of the profile
# score found by uniroot, which optim's point must not beat.
fit_lapse_exactly <- function(s, sigmoid, g) {
  p <- fit_with_lapse(s, sigmoid, g)
  at <- function(l) profile_at(s, sigmoid, g, l, p[1:2])
  lower <- at(0)
  upper <- at(0.06)
  if (p[3] < 1e-6 && lower$score <= 0) return(c(lower$coef, 0))
  if (p[3] > 0.06 - 1e-6 && upper$score >= 0) return(c(upper$coef, 0.06))
  root <- uniroot(function(l) at(l)$score, c(max(0, p[3] - 1e-3), min(0.06, p[3] + 1e-3)),
                  tol = 1e-15, maxiter = 1000)$root
  exact <- at(root)
  # The root is a maximum at least as high as optim's point, and near it.
  stopifnot(abs(root - p[3]) < 1e-4,
            log_lik(s, exact$coef[1], exact$coef[2], sigmoid, g, root) >=
              log_lik(s, p[1], p[2], sigmoid, g, p[3]) - 1e-12)
  c(exact$coef, root)
}

for (case in list(list("afc2_lapse", 0.5), list("yesno_lapse", 0), list("yesno_clean", 0),
                  list("yesno_low_top", 0))) {
  for (sigmoid in c("probit", "logit")) {
    s <- sets[[case[[1]]]]
    p <- fit_lapse_exactly(s, sigmoid, case[[2]])
    record(paste(case[[1]], sigmoid, "fitted lapse"), s, sigmoid, case[[2]], p[3], TRUE,
           p[1], p[2], "optim L-BFGS-B then the root of the profile score in [0; 0.06]")
  }
}

expected <- do.call(rbind, rows)
write.csv(expected, "ml_expected.csv", row.names = FALSE, quote = FALSE)

# Upper tails of the chi-squared distribution: small and large degrees of
# freedom, from far below to far above the mean.
tails <- expand.grid(x_over_df = c(0.01, 0.3, 0.9, 1, 1.1, 2, 5, 20), df = c(1, 2, 3, 4, 5, 7, 10, 30, 101, 498, 997))
tails$x <- tails$x_over_df * tails$df
tails$upper <- pchisq(tails$x, tails$df, lower.tail = FALSE)
write.csv(data.frame(df = tails$df, x = num(tails$x), upper = num(tails$upper)),
          "chi_squared_upper.csv", row.names = FALSE, quote = FALSE)
