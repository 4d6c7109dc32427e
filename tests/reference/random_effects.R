# Reference values for the random-effects estimate of the observers' group
# (REML, with the Hartung-Knapp standard error and interval), from R's
# metafor::rma(method = "REML", test = "knha"), and Student's t quantiles
# from R's qt.
#
# Run from this directory with  Rscript random_effects.R  (R 4.2, metafor
# 3.8).  It writes random_effects.csv (each case's differences and SDs,
# separated by ";", metafor's estimate, SE, tau^2 and 95 % interval, and
# the 95 % interval of t.test, the plain mean's) and
# student_t.csv.  The tests read them and never run R.
#
# metafor's scoring stops when tau^2 changes by less than its threshold; it
# is set far below the default (1e-5) so that the reference is the maximum
# itself to some 12 digits.
suppressMessages(library(metafor))
num <- function(x) sprintf("%.17g", x)
joined <- function(x) paste(num(x), collapse = ";")

set.seed(20240611)
cases <- list(
  five_observers = list(
    y = c(0.08761441608574749, 0.07052659331289335, -0.06157715933856456,
          -0.030641813118285954, -0.04582701774277176),
    sd = c(0.03454476218690605, 0.032956929843849125, 0.03153483588473904,
           0.03742595062876042, 0.03112508198062769)),
  # Differences closer together than their SDs: tau^2 = 0 at the boundary.
  homogeneous = list(y = c(0.10, 0.11, 0.09, 0.105), sd = c(0.05, 0.06, 0.04, 0.05)),
  two_observers = list(y = c(-0.2, 0.3), sd = c(0.05, 0.08)),
  unequal_sds = list(y = c(0.5, 0.1, -0.3), sd = c(0.001, 0.2, 1.0)),
  twenty_observers = list(y = rnorm(20, 0.2, 0.15), sd = runif(20, 0.02, 0.2)),
  # A maximum near 0 about which Fisher scoring swings to and fro for
  # hundreds of steps (from the group's coverage simulation).
  slow_scoring = list(
    y = c(0.34795463510203023, 0.0083358963664181274, 0.28887183441463349,
          0.14087104732226721, 0.25474498569701853, 0.61532094262801273,
          0.019906286562816233, 0.45863671888643576, 0.28607064139054267,
          0.29937008379106367),
    sd = sqrt(c(0.081294735708440077, 0.064468680938143411, 0.10472881325842935,
                0.096439696367620856, 0.081473968636547905, 0.028925539838197616,
                0.050146215113359351, 0.093933934980804976, 0.0496128118175551,
                0.08226752387792971))),
  # Thresholds in small units: the scoring's tolerance scales with them.
  small_units = list(y = c(2.1e-4, 1.4e-4, 3.3e-4, 0.6e-4, 2.8e-4, 1.9e-4),
                     sd = c(4e-5, 5e-5, 3e-5, 6e-5, 4e-5, 5e-5)))

rows <- lapply(names(cases), function(name) {
  y <- cases[[name]]$y
  sd <- cases[[name]]$sd
  r <- rma(yi = y, sei = sd, method = "REML", test = "knha",
           control = list(threshold = 1e-14, maxiter = 10000))
  plain <- t.test(y)$conf.int
  data.frame(case = name, y = joined(y), sd = joined(sd), estimate = num(r$b[1]),
             se = num(r$se), tau2 = num(r$tau2), lower95 = num(r$ci.lb),
             upper95 = num(r$ci.ub), plain_lower95 = num(plain[1]),
             plain_upper95 = num(plain[2]))
})
write.csv(do.call(rbind, rows), "random_effects.csv", row.names = FALSE, quote = FALSE)

grid <- expand.grid(p = c(0.95, 0.975, 0.025, 0.5), df = c(1, 2, 3, 4, 9, 19, 100))
grid$quantile <- num(qt(grid$p, grid$df))
grid$p <- num(grid$p)
write.csv(grid[, c("df", "p", "quantile")], "student_t.csv", row.names = FALSE, quote = FALSE)
