# Reference values for the bias-corrected and accelerated (BCa) intervals
# of the maximum-likelihood bootstrap, from R's glm and the boot package.
#
# Run from this directory with  Rscript bca_reference.R  (R 4.2 with the
# package boot).  It reads
#   ../../examples/baseline.txt, ../../examples/adapted.txt   the two data sets
#   bca_replicates.csv   the bootstrap replicates of the run
#       tarnwick --method ml --sigmoid logit --interval bca --ci 0.68,0.95,0.99
#                --json FILE examples/baseline.txt examples/adapted.txt 500
#     (each set's threshold and gradient and their differences, set 2 - set 1,
#     as the document gives them)
# and writes bca_expected.csv: for each quantity and level, the estimate, the
# bias correction z0 and the acceleration a, the adjusted fractions, the
# bounds at the program's rule (the sorted replicate at index floor(f n),
# from 0) and, for comparison, boot's interpolated bounds.  The estimates and
# the jackknife (each level left out in turn) are glm's own, not the
# program's.  The tests read these files; they never run R.

library(boot)

read_set <- function(file) {
  lines <- readLines(file)
  head <- strsplit(trimws(lines[1]), "[[:space:]]+")[[1]]
  n <- as.integer(head[1])
  criterion <- as.numeric(head[2])
  rows <- do.call(rbind, lapply(strsplit(trimws(lines[2:(n + 1)]), "[[:space:]]+"), as.numeric))
  # The levels as written, read in double precision, as the program reads
  # them for the maximum-likelihood method.
  list(x = rows[, 1], n = rows[, 2], y = rows[, 3], criterion = criterion)
}

# Threshold (the level where P reaches the criterion) and gradient (the
# slope b of the logistic line) of a logistic fit without guess or lapse.
estimates <- function(x, n, y, criterion) {
  fit <- glm(cbind(y, n - y) ~ x, family = binomial(link = "logit"),
             control = glm.control(epsilon = 1e-12, maxit = 100))
  a <- unname(coef(fit)[1]); b <- unname(coef(fit)[2])
  c(threshold = (qlogis(criterion) - a) / b, gradient = b)
}

jackknife <- function(s) {
  t(sapply(seq_along(s$x), function(i)
    estimates(s$x[-i], s$n[-i], s$y[-i], s$criterion)))
}

sets <- list(read_set("../../examples/baseline.txt"), read_set("../../examples/adapted.txt"))
est <- lapply(sets, function(s) estimates(s$x, s$n, s$y, s$criterion))
jk <- lapply(sets, jackknife)
replicates <- read.csv("bca_replicates.csv")

levels <- c(0.68, 0.95, 0.99)
rows <- list()
for (q in c("threshold", "gradient")) {
  cases <- list(
    list(name = paste0("set1_", q), t0 = est[[1]][[q]], jack = jk[[1]][, q]),
    list(name = paste0("set2_", q), t0 = est[[2]][[q]], jack = jk[[2]][, q]),
    # Two independent samples: a level of either left out, the other whole.
    list(name = paste0("difference_", q), t0 = est[[2]][[q]] - est[[1]][[q]],
         jack = c(est[[2]][[q]] - jk[[1]][, q], jk[[2]][, q] - est[[1]][[q]])))
  for (case in cases) {
    t <- replicates[[case$name]]
    # Influence values from the jackknife, as boot's bca.ci takes them.
    L <- mean(case$jack) - case$jack
    # A replicate within 1e-9 of the replicates' range of the estimate is a
    # tie, counted as half: a replicate whose simulated data are the data
    # themselves is refitted from another start and differs from the
    # estimate in the last digits only (boot's bca.ci counts it as below or
    # above, as those digits fall, and its bounds are given for comparison).
    tie <- 1e-9 * diff(range(t))
    z0 <- qnorm((sum(t < case$t0 - tie) + 0.5 * sum(abs(t - case$t0) <= tie)) / length(t))
    a <- sum(L^3) / (6 * sum(L^2)^1.5)
    sorted <- sort(t)
    for (level in levels) {
      alpha <- (1 + c(-level, level)) / 2
      zalpha <- qnorm(alpha)
      adjusted <- pnorm(z0 + (z0 + zalpha) / (1 - a * (z0 + zalpha)))
      index <- pmin(length(t) - 1, floor(adjusted * length(t)))
      boot_ci <- boot:::bca.ci(NULL, conf = level, t0 = case$t0, t = t, L = L)
      rows[[length(rows) + 1]] <- data.frame(
        case = case$name, level = level, estimate = case$t0, bias = z0, acceleration = a,
        lower_fraction = adjusted[1], upper_fraction = adjusted[2],
        lower = sorted[index[1] + 1], upper = sorted[index[2] + 1],
        boot_lower = boot_ci[1, 4], boot_upper = boot_ci[1, 5])
    }
  }
}
out <- do.call(rbind, rows)
write.csv(format(out, digits = 17), "bca_expected.csv", row.names = FALSE, quote = FALSE)
