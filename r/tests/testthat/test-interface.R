# The data frames' shapes and columns, the options named as on the command
# line, and errors as conditions of class tarnwick_input_error with the
# program's message.

levels <- c(-2.2, -2.0, -1.8, -1.6, -1.4, -1.2)
positives <- c(3L, 8L, 19L, 32L, 43L, 48L)

test_that("a comparison has a row per condition and per pair", {
  table <- data.frame(condition = rep(c("a", "b", "c"), each = 6), level = rep(levels, 3),
                      trials = 50L, positives = c(positives, positives + 1L, pmax(positives - 2L, 0L)))
  for (method in c("classic", "ml", "bayes")) {
    result <- tarnwick_compare(table, method = method, replications = if (method == "bayes") NULL else 200)
    expect_identical(result$conditions$condition, c("a", "b", "c"))
    expect_identical(result$comparisons$first, c("a", "a", "b"))
    expect_identical(result$comparisons$second, c("b", "c", "c"))
    for (q in c("threshold", "gradient", "inverse_gradient")) {
      for (suffix in c("", "_sd", "_ci95_low", "_ci95_high", "_ci90_low", "_ci90_high")) {
        expect_true(paste0(q, suffix) %in% names(result$comparisons))
        expect_true(paste0(q, suffix) %in% names(result$conditions))
      }
    }
    expect_identical("threshold_p_positive" %in% names(result$comparisons), method == "bayes")
  }
  # The reference and the seed as on the command line.
  result <- tarnwick_compare(table, reference = "b", seed = 7, replications = 100)
  expect_identical(result$comparisons$first, c("b", "b"))
  expect_identical(result$document$method$seed, 7L)
})

test_that("one set is fitted with its own spread", {
  ml <- tarnwick_fit(levels, rep(50L, 6), positives, lapse = "fit", replications = 300)
  expect_true(ml$threshold_ci95_low < ml$threshold && ml$threshold < ml$threshold_ci95_high)
  expect_identical(names(ml$curve), c("level", "proportion"))
  bayes <- fit(levels, rep(50L, 6), positives, method = "bayes")
  expect_identical(names(bayes$curve), c("level", "proportion", "lower", "upper"))
  expect_true(is.na(tarnwick_fit(levels, rep(50L, 6), positives, method = "classic")$threshold_sd))
})

test_that("errors carry the program's message", {
  cases <- list(
    list(table = data.frame(condition = c("a", "a"), level = 1:2, trials = 10L, positives = c(5L, 11L)),
         options = list(), words = character(0)),
    list(table = data.frame(condition = c("a", "b"), level = 1:2, trials = 10L, positives = 5:6),
         options = list(level = "dose"), words = c("--level", "dose")),
    list(table = data.frame(condition = rep(c("a", "b"), each = 2), level = c(1, 2, 1, 2),
                            trials = 10L, positives = c(5L, 6L, 5L, 7L)),
         options = list(afc = 1), words = c("--afc", "1")))
  for (case in cases) {
    error <- tryCatch(do.call(tarnwick_compare, c(list(case$table), case$options)),
                      tarnwick_input_error = function(e) e)
    expect_s3_class(error, "tarnwick_input_error")
    message <- conditionMessage(error)
    expect_true(nchar(message) > 0)
    run <- run_program(c("--method", "ml", case$words, "--table", "table"),
                       files = list(table = tarnwick:::table_text(case$table)))
    expect_identical(run$status, 1L)
    expect_true(grepl(message, run$output, fixed = TRUE), label = message)
  }
  expect_error(tarnwick_fit(1:2, c(10, 10), c(5, 8), lapses = 0.1), "unknown option 'lapses'")
  expect_error(tarnwick_fit(1:3, c(10, 10), c(2, 5, 8)), class = "tarnwick_input_error")
})

test_that("an interrupt stops a long run, and the next run goes on", {
  skip_if(Sys.getenv("TARNWICK_INTERRUPT_TEST") == "", "set TARNWICK_INTERRUPT_TEST to run it")
  # A shell sends R the interrupt a second into a bootstrap of a million
  # replicates, which takes many seconds.
  system(sprintf("(sleep 1; kill -INT %d) &", Sys.getpid()))
  started <- Sys.time()
  outcome <- tryCatch(tarnwick_fit(levels, rep(50L, 6), positives, replications = 1000000,
                                   threads = 2),
                      interrupt = function(e) "interrupted")
  expect_identical(outcome, "interrupted")
  expect_lt(as.numeric(difftime(Sys.time(), started, units = "secs")), 30)
  expect_false(is.na(tarnwick_fit(levels, rep(50L, 6), positives, replications = 100)$threshold))
})
