# Reference values for the bias-reduced maximum-likelihood fits: the roots
# of the mean-bias-reducing adjusted score of Firth (1993) and Kosmidis and
# Firth (2009) and of the median-bias-reducing one of Kenne Pagui, Salvan
# and Sartori (2017) (--bias-reduction), from R's brglm2 (glm with method
# "brglmFit", type "AS_mean" or "AS_median") and, for a guess rate, with
# psyphy's links mafc.probit and mafc.logit.  The line is fitted to the
# levels less their mean, as the program fits it (median bias reduction
# depends on the parametrisation; mean bias reduction does not), and its
# intercept given for the levels themselves.
#
# Run from this directory with  Rscript ml_bias_reduction.R  (R 4.2 with the
# packages brglm2 0.9 and psyphy 0.2).  It writes
#   data/br_*.txt             the separated data sets, in the program's format
#   ml_bias_reduction.csv     the expected estimates for each case
# The tests read these files; they never run R.
#
# brglm2 takes a link of its own only with the second derivative of its
# inverse, d2mu.deta, which is given here.  Where the inverse link rounds
# to 1 (data separated by a step under a guess rate) its iteration fails
# ("failed to calculate score adjustment"); those cases are solved here by
# Newton's method on the same adjusted scores written out in R (adjusted
# below, after brglm2's AS_mean_adjustment and AS_median_adjustment),
# checked against brglm2 on every case that brglm2 solves.
#
# Levels: the program stores each level as a float, so every fit here uses
# the levels rounded to single precision, as the program sees them.

library(brglm2)
library(psyphy)

dir.create("data", showWarnings = FALSE)
as_float <- function(x) readBin(writeBin(x, raw(), size = 4), "double", size = 4, n = length(x))
num <- function(x) sprintf("%.17g", x)

read_set <- function(name) {
  lines <- readLines(file.path("data", paste0(name, ".txt")))
  rows <- read.table(text = lines[-1])
  list(name = name, x = as_float(as.numeric(rows[[1]])), n = rows[[2]], y = rows[[3]])
}

write_set <- function(name, comment, criterion, level, trials, positives) {
  lines <- c(sprintf("%d %s   %s", length(level), format(criterion), comment),
             sprintf("%s %d %d", format(level, trim = TRUE), as.integer(trials),
                     as.integer(positives)))
  writeLines(lines, file.path("data", paste0(name, ".txt")))
  read_set(name)
}

# The families: g + (1 - g) F(eta) with F the probit or logit, and the
# second derivative of the inverse link.
family_of <- function(sigmoid, guess) {
  if (guess == 0) return(binomial(sigmoid))
  m <- round(1 / guess)
  fam <- binomial(if (sigmoid == "probit") mafc.probit(m) else mafc.logit(m))
  fam$d2mu.deta <- if (sigmoid == "probit") {
    function(eta) -(1 - guess) * eta * dnorm(eta)
  } else {
    function(eta) { p <- plogis(eta); (1 - guess) * p * (1 - p) * (1 - 2 * p) }
  }
  fam
}

# The adjusted score U + sum h_i F''/(2 F') u_i of the model
# P = g + (1 - g) F(a + b x), u_i = (1, x_i), and for median bias reduction
# plus I beta (brglm2's AS_median_adjustment), solved by Newton's method
# with a Jacobian by central differences, from a start.
adjusted <- function(s, sigmoid, guess, start, type) {
  cdf <- if (sigmoid == "probit") pnorm else plogis
  pdf <- if (sigmoid == "probit") dnorm else dlogis
  ratio <- if (sigmoid == "probit") function(z) -z else function(z) 1 - 2 * plogis(z)
  score <- function(theta) {
    z <- theta[1] + theta[2] * s$x
    p <- guess + (1 - guess) * cdf(z)
    q <- (1 - guess) * cdf(-z)
    dp <- (1 - guess) * pdf(z)
    w <- s$n * dp^2 / (p * q)
    X <- cbind(1, s$x)
    info <- crossprod(X * w, X)
    inverse <- solve(info)
    h <- w * rowSums((X %*% inverse) * X)
    u <- crossprod(X, (s$y - s$n * p) * dp / (p * q) + 0.5 * h * ratio(z))
    if (type == "AS_median") {
      beta <- sapply(1:2, function(j) {
        v <- inverse[j, ]
        hj <- w * drop(X %*% v)^2 / v[j]
        sum(v * colSums(X * (hj * (dp * (1 - 2 * p) / (6 * p * q) - 0.5 * ratio(z)))))
      })
      u <- u + info %*% beta
    }
    drop(u)
  }
  theta <- start
  for (k in 1:200) {
    u <- score(theta)
    jacobian <- sapply(1:2, function(j) {
      e <- c(0, 0); e[j] <- 1e-6 * max(1, abs(theta[j]))
      (score(theta + e) - score(theta - e)) / (2 * e[j])
    })
    step <- solve(jacobian, u)
    theta <- theta - step
    if (max(abs(step)) < 1e-13 * max(1, max(abs(theta)))) break
  }
  theta
}

# brglm2's own start for g = 0; a start for the links of a guess rate,
# whose inverse at brglm2's start proportions below g is not defined.
brglm <- function(s, sigmoid, guess, start, type) {
  fit <- tryCatch(suppressWarnings(
    if (guess == 0) {
      glm(cbind(s$y, s$n - s$y) ~ s$x, family = family_of(sigmoid, guess),
          method = "brglmFit", type = type, epsilon = 1e-11, maxit = 10000)
    } else {
      glm(cbind(s$y, s$n - s$y) ~ s$x, family = family_of(sigmoid, guess),
          method = "brglmFit", type = type, epsilon = 1e-11, maxit = 10000,
          start = start)
    }), error = function(e) NULL)
  if (is.null(fit) || !fit$converged) return(NULL)
  unname(coef(fit))
}

sets <- list(
  read_set("bliss_beetles"), read_set("budworm_male"), read_set("yesno_clean"),
  read_set("afc2_observer_a"), read_set("afc2_observer_b"),
  # Separated by a step: no finite maximum of the likelihood.
  write_set("br_yesno_separated", "yes/no, separated between 0 and 0.5", 0.5,
            c(-1.5, -1, -0.5, 0, 0.5, 1, 1.5), rep(20, 7), c(0, 0, 0, 0, 20, 20, 20)),
  write_set("br_yesno_one_between", "yes/no, one level between the separated ones", 0.5,
            c(-1.5, -1, -0.5, 0, 0.5, 1, 1.5), rep(20, 7), c(0, 0, 0, 7, 20, 20, 20)),
  write_set("br_afc2_separated", "2AFC, steep: at chance below 0, all correct above", 0.75,
            c(-1.5, -1, -0.5, 0, 0.5, 1, 1.5), rep(20, 7), c(10, 9, 11, 20, 20, 20, 20)),
  write_set("br_afc2_ordinary", "2AFC, 20 trials per level", 0.75,
            c(-1.5, -1, -0.5, 0, 0.5, 1, 1.5), rep(20, 7), c(9, 12, 14, 17, 19, 20, 20)))

rows <- NULL
for (s in sets) {
  g <- if (grepl("afc2", s$name)) 0.5 else 0
  center <- mean(s$x)
  centred <- s
  centred$x <- s$x - center
  for (type in c("AS_mean", "AS_median")) {
    for (sigmoid in c("probit", "logit")) {
      # A start: the least-squares line through F^-1 of the proportions above
      # the guess rate, (y + 1/2) / (n + 1) held inside (g, 1).
      p <- pmin(pmax(((s$y + 0.5) / (s$n + 1) - g) / (1 - g), 0.02), 0.98)
      start <- unname(coef(lm(family_of(sigmoid, 0)$linkfun(p) ~ centred$x)))
      theta <- brglm(centred, sigmoid, g, start, type)
      mine <- adjusted(centred, sigmoid, g, if (is.null(theta)) start else theta, type)
      link <- family_of(sigmoid, g)$link
      if (!is.null(theta)) {
        stopifnot(max(abs(mine - theta)) < 1e-7 * max(1, abs(theta)))
        source <- sprintf("brglm2 %s with link %s", type, link)
      } else {
        theta <- mine
        source <- sprintf("%s adjusted score by Newton's method (brglm2 fails) with link %s",
                          type, link)
      }
      rows <- rbind(rows, data.frame(case = paste(s$name, sigmoid, type), data = s$name,
                                     sigmoid = sigmoid, guess = g,
                                     reduction = if (type == "AS_mean") "mean" else "median",
                                     intercept = num(theta[1] - theta[2] * center),
                                     slope = num(theta[2]), source = source))
    }
  }
}
write.csv(rows, "ml_bias_reduction.csv", row.names = FALSE, quote = FALSE)
