# Reference values for the likelihood-ratio tests that conditions differ,
# from R's glm: with no guess or lapse rate the joint models are binomial
# generalized linear models, and each test's statistic is the deviance
# difference of two nested fits:
#   thresholds, the slope shared:  ~ condition + level   against  ~ level
#   slopes, the thresholds free:   ~ condition * level   against  ~ condition + level
# (with one slope the thresholds are free exactly when the intercepts are).
#
# Run from this directory with  Rscript ml_joint_tests.R  (R 4.2, base
# packages only).  It reads data/*.txt and writes ml_joint_tests.csv; the
# tests read that file and never run R.

as_float <- function(x) readBin(writeBin(x, raw(), size = 4), "double", size = 4, n = length(x))
num <- function(x) sprintf("%.17g", x)

read_set <- function(name) {
  lines <- readLines(file.path("data", paste0(name, ".txt")))
  count <- as.integer(strsplit(trimws(lines[1]), "[[:space:]]+")[[1]][1])
  rows <- do.call(rbind, lapply(lines[2:(count + 1)], function(l)
    as.numeric(strsplit(trimws(l), "[[:space:]]+")[[1]][1:3])))
  data.frame(x = as_float(rows[, 1]), n = rows[, 2], y = rows[, 3], condition = name)
}

cases <- list(budworm = c("budworm_male", "budworm_female"),
              four = c("joint_a", "joint_b", "joint_c", "joint_d"))
out <- NULL
for (case in names(cases)) {
  d <- do.call(rbind, lapply(cases[[case]], read_set))
  d$condition <- factor(d$condition, levels = cases[[case]])
  for (link in c("probit", "logit")) {
    family <- binomial(link = link)
    control <- glm.control(epsilon = 1e-14, maxit = 100)
    one <- glm(cbind(y, n - y) ~ x, family = family, data = d, control = control)
    parallel <- glm(cbind(y, n - y) ~ condition + x, family = family, data = d, control = control)
    separate <- glm(cbind(y, n - y) ~ condition * x, family = family, data = d, control = control)
    add <- function(test, shared, full, constrained)
      out <<- rbind(out, data.frame(case = case, link = link, test = test, shared = shared,
                                    statistic = num(deviance(constrained) - deviance(full)),
                                    df = df.residual(constrained) - df.residual(full),
                                    separate_log_likelihood = num(as.numeric(logLik(full))),
                                    equal_log_likelihood = num(as.numeric(logLik(constrained)))))
    add("thresholds", "width", parallel, one)
    add("widths", "none", separate, parallel)
  }
}
write.csv(out, "ml_joint_tests.csv", row.names = FALSE, quote = FALSE)
