# Reference values for the maximum-likelihood fits of the model choices:
# a fitted lapse rate within bounds of the user's choice, a fitted guess rate
# (yes/no), both rates fitted, the equal-asymptote model (guess = lapse),
# and falling functions (a negative slope).
#
# Run from this directory with  Rscript ml_model_choices.R  (R 4.2 with the
# package psyphy).  It writes
#   data/mc_*.txt            the new data sets, in the program's data-file format
#   ml_model_choices.csv     the expected estimates for each case
# The tests read these files; they never run R.
#
# Method, independent of the program's searches: at given rates (g, l) the
# maximum over (a, b) is glm's Fisher scoring with psyphy's two-asymptote
# links probit.2asym(g, l) and logit.2asym(g, l) (the plain links where both
# rates are 0); the rates are found by R's optimize on that profile
# log-likelihood (nested for two rates), to 1e-12, and a bound is checked by
# the profile's values on either side of it.
#
# Levels: the program stores each level as a float, so every fit here uses
# the levels rounded to single precision, as the program sees them.

library(psyphy)

as_float <- function(x) readBin(writeBin(x, raw(), size = 4), "double", size = 4, n = length(x))
num <- function(x) sprintf("%.17g", x)

read_set <- function(name) {
  lines <- readLines(file.path("data", paste0(name, ".txt")))
  header <- strsplit(trimws(lines[1]), "[[:space:]]+")[[1]]
  count <- as.integer(header[1])
  body <- read.table(text = lines[2:(count + 1)])
  list(name = name, criterion = as.numeric(header[2]), x = as_float(as.numeric(body[[1]])), n = body[[2]],
       y = body[[3]])
}

new_set <- function(name, criterion, comment, level, trials, positives) {
  lines <- c(sprintf("%d %s   %s", length(level), format(criterion), comment),
             sprintf("%s %d %d", level, as.integer(trials), as.integer(positives)))
  writeLines(lines, file.path("data", paste0(name, ".txt")))
  read_set(name)
}

# Yes/no detection with false alarms: about 18 % "yes" at the lowest level.
invisible(new_set("mc_yesno_false_alarms", 0.5, "yes/no detection with false alarms near 18 %",
        as.character(1:8), rep(50, 8), c(9, 11, 16, 26, 37, 45, 48, 50)))
# Both asymptotes away from 0 and 1 by about the same: 10 % and 90 %.
invisible(new_set("mc_yesno_two_asymptotes", 0.5, "yes/no detection between about 10 % and 90 %",
        as.character(1:9), rep(80, 9), c(7, 9, 12, 22, 40, 58, 68, 71, 73)))
# Falling functions: a yes/no task whose "yes" falls with the level, and a
# 2AFC one whose proportion correct falls from the top to chance.
invisible(new_set("mc_yesno_falling", 0.5, "yes/no, the proportion falling with the level",
        as.character(1:8), rep(50, 8), c(49, 48, 46, 38, 26, 12, 4, 1)))
invisible(new_set("mc_afc2_falling", 0.75, "2AFC, proportion correct falling with the level (log10 dose)",
        c("-1.4", "-1.6", "-1.8", "-2.0", "-2.2", "-2.4", "-2.6"), rep(60, 7),
        c(31, 35, 38, 47, 52, 58, 60)))

control <- glm.control(epsilon = 1e-15, maxit = 1000)
quantile_of <- function(q, sigmoid) if (sigmoid == "probit") qnorm(q) else qlogis(q)
cdf_of <- function(z, sigmoid) if (sigmoid == "probit") pnorm(z) else plogis(z)

log_lik <- function(s, a, b, sigmoid, g, l) {
  p <- g + (1 - g - l) * cdf_of(a + b * s$x, sigmoid)
  sum(dbinom(s$y, s$n, p, log = TRUE))
}
deviance_of <- function(s, a, b, sigmoid, g, l) {
  p <- g + (1 - g - l) * cdf_of(a + b * s$x, sigmoid)
  sum(binomial()$dev.resids(s$y / s$n, p, s$n))
}

# The maximum over (a, b) at rates (g, l), by glm.
line_at <- function(s, sigmoid, g, l, must_converge = FALSE) {
  link <- if (g == 0 && l == 0) sigmoid
          else if (sigmoid == "probit") probit.2asym(g, l) else logit.2asym(g, l)
  response <- cbind(s$y, s$n - s$y)
  fit <- suppressWarnings(glm(response ~ s$x, family = binomial(link), control = control))
  # Far from the maximum, at a guess rate well above the lowest proportions,
  # Fisher scoring may wander without converging; its log-likelihood is then
  # a lower bound of the profile there, which the searches only compare with
  # the maximum, far above it.
  # At the estimates the fit must converge, or stall a few ulps above the
  # criterion: restarted from its own estimates it must not move the
  # deviance.
  if (must_converge && !fit$converged) {
    again <- suppressWarnings(glm(response ~ s$x, family = binomial(link), control = control,
                                  start = coef(fit)))
    stopifnot(abs(again$deviance - fit$deviance) <= 1e-13 * (1 + fit$deviance))
  }
  co <- unname(coef(fit))
  list(a = co[1], b = co[2], value = log_lik(s, co[1], co[2], sigmoid, g, l))
}

# The maximum of f over [low, high] by optimize, or a bound where the
# profile there is at least as high as just inside it.
best_of <- function(f, low, high) {
  inner <- optimize(f, c(low, high), maximum = TRUE, tol = 1e-12)
  candidates <- c(low, inner$maximum, high)
  values <- sapply(candidates, f)
  candidates[which.max(values)]
}

rows <- list()
record <- function(case, s, sigmoid, guess_option, lapse_option, g, l, parameters, source) {
  fit <- line_at(s, sigmoid, g, l, must_converge = TRUE)
  q <- (s$criterion - g) / (1 - g - l)
  df <- length(s$x) - parameters
  deviance <- deviance_of(s, fit$a, fit$b, sigmoid, g, l)
  rows[[length(rows) + 1]] <<- data.frame(
    case = case, data = s$name, sigmoid = sigmoid, guess = guess_option, lapse = lapse_option,
    criterion = num(s$criterion), intercept = num(fit$a), slope = num(fit$b),
    guess_estimate = num(g), lapse_estimate = num(l),
    threshold = num((quantile_of(q, sigmoid) - fit$a) / fit$b),
    log_likelihood = num(fit$value), deviance = num(deviance), df = df,
    p_value = num(pchisq(deviance, df, lower.tail = FALSE)), source = source,
    stringsAsFactors = FALSE)
}

# The lapse rate fitted within [low, high] at a fixed guess rate.
for (case in list(list("yesno_low_top", 0, 0, 0.25), list("yesno_clean", 0, 0.01, 0.1),
                  list("afc2_lapse", 0.5, 0.02, 0.1), list("yesno_lapse", 0, 0.03, 0.2))) {
  s <- read_set(case[[1]])
  for (sigmoid in c("probit", "logit")) {
    low <- case[[3]]
    high <- case[[4]]
    l <- best_of(function(l) line_at(s, sigmoid, case[[2]], l)$value, low, high)
    record(sprintf("%s %s lapse in [%g; %g]", case[[1]], sigmoid, low, high), s, sigmoid,
           num(case[[2]]), sprintf("%s;%s", num(low), num(high)), case[[2]], l, 3,
           "glm psyphy 2asym links; optimize over the lapse rate")
  }
}

# The guess rate fitted within [0, 0.5]: at a fixed lapse rate 0, and with
# the lapse rate fitted within [0, 0.06] too (nested optimize).
for (name in c("mc_yesno_false_alarms", "mc_yesno_two_asymptotes")) {
  s <- read_set(name)
  for (sigmoid in c("probit", "logit")) {
    g <- best_of(function(g) line_at(s, sigmoid, g, 0)$value, 0, 0.5)
    record(paste(name, sigmoid, "guess fitted"), s, sigmoid, "fit", "0", g, 0, 3,
           "glm psyphy 2asym links; optimize over the guess rate")
    lapse_of <- function(g) best_of(function(l) line_at(s, sigmoid, g, l)$value, 0, 0.06)
    g2 <- best_of(function(g) line_at(s, sigmoid, g, lapse_of(g))$value, 0, 0.5)
    record(paste(name, sigmoid, "guess and lapse fitted"), s, sigmoid, "fit", "0;0.06", g2,
           lapse_of(g2), 4, "glm psyphy 2asym links; nested optimize over both rates")
  }
}

# Equal asymptotes, g = l = r, within [0, 0.06] and [0, 0.2].
for (case in list(list("mc_yesno_two_asymptotes", 0.2), list("mc_yesno_false_alarms", 0.06),
                  list("yesno_lapse", 0.06))) {
  s <- read_set(case[[1]])
  for (sigmoid in c("probit", "logit")) {
    r <- best_of(function(r) line_at(s, sigmoid, r, r)$value, 0, case[[2]])
    record(sprintf("%s %s equal asymptotes in [0; %g]", case[[1]], sigmoid, case[[2]]), s,
           sigmoid, "equal", sprintf("0;%s", num(case[[2]])), r, r, 3,
           "glm psyphy 2asym links; optimize over the common rate")
  }
}

# Falling functions: the plain links (yes/no) and the 2AFC links, whose
# slopes come out negative.
for (case in list(list("mc_yesno_falling", 0), list("mc_afc2_falling", 0.5))) {
  s <- read_set(case[[1]])
  for (sigmoid in c("probit", "logit")) {
    record(paste(case[[1]], sigmoid, "falling"), s, sigmoid, num(case[[2]]), "0", case[[2]], 0,
           2, "glm binomial: plain or psyphy 2asym links")
  }
}

expected <- do.call(rbind, rows)
write.csv(expected, "ml_model_choices.csv", row.names = FALSE, quote = FALSE)
