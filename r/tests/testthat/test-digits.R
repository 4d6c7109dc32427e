# The package's digits are the program's: on the masking table read by
# read.csv, on the example data sets fitted one by one, and on the two
# examples of each pair compared as a table, with each method.

methods <- c("classic", "ml", "bayes")
model_of <- function(method) if (method == "classic") list() else list(afc = 2)
model_words <- function(model) unlist(lapply(names(model), function(n) c(paste0("--", n), model[[n]])))

test_that("the masking table's document is the program's, with each method", {
  for (form in c("trials", "levels")) {
    path <- example(sprintf("masking_2afc_%s.csv", form))
    for (method in methods) {
      model <- model_of(method)
      expected <- program_document(c("--method", method, model_words(model), "--table", path))
      result <- do.call(tarnwick_compare, c(list(read.csv(path), method = method), model))
      expect_identical(without_table(result$document), without_table(jsonlite::fromJSON(expected)),
                       label = paste(form, method))
      expect_identical(result$document$input$table, "table")
    }
  }
})

pairs <- list(list("baseline.txt", "adapted.txt", FALSE),
              list("2afc_observer_a.txt", "2afc_observer_b.txt", TRUE))

test_that("the examples are fitted and compared as the program does", {
  for (pair in pairs) {
    for (method in methods) {
      model <- if (pair[[3]]) model_of(method) else list()
      files <- c(example(pair[[1]]), example(pair[[2]]))
      expected <- jsonlite::fromJSON(
        program_document(c("--method", method, model_words(model), files)),
        simplifyVector = FALSE)
      sets <- lapply(files, read_data_file)
      for (k in 1:2) {
        data <- sets[[k]]
        fitted <- do.call(tarnwick_fit, c(list(data$levels, data$trials, data$positives,
                                               method = method, criterion = data$criterion), model))
        own <- fitted$set
        theirs <- expected$data_sets[[k]]
        label <- paste(pair[[1]], method, k)
        expect_identical(own$levels, theirs$levels, label = label)
        expect_identical(own$curve$points, theirs$curve$points, label = label)
        fit <- own$fit
        their_fit <- theirs$fit
        if (k == 2) {
          # The second set's bootstrap is drawn from its own substream.
          fit$bootstrap_p_value <- NULL
          their_fit$bootstrap_p_value <- NULL
        }
        expect_identical(fit, their_fit, label = label)
        expect_identical(fitted$threshold, theirs$fit$threshold)
        if (method == "bayes" || (method == "ml" && k == 1)) {
          expect_identical(own$spread, theirs$spread, label = label)
        }
        if (method == "classic") expect_null(own$spread)
      }
      table <- data.frame(
        condition = rep(c("first", "second"), c(length(sets[[1]]$levels), length(sets[[2]]$levels))),
        level = c(sets[[1]]$levels, sets[[2]]$levels),
        trials = c(sets[[1]]$trials, sets[[2]]$trials),
        positives = c(sets[[1]]$positives, sets[[2]]$positives))
      result <- do.call(tarnwick_compare, c(list(table, method = method,
                                                 order = c("first", "second"),
                                                 criterion = sets[[1]]$criterion), model))
      # The program on the same table: the package's document, whose
      # comparison is that of the two files.
      document_text <- program_document(
        c("--method", method, model_words(model), "--order", "first,second",
          "--criterion", sets[[1]]$criterion, "--table", "table"),
        files = list(table = tarnwick:::table_text(table)))
      expect_identical(result$document, jsonlite::fromJSON(document_text))
      document <- jsonlite::fromJSON(document_text, simplifyVector = FALSE)
      spread <- if (method == "bayes") "posterior" else "bootstrap"
      comparison <- expected[[spread]]
      expect_identical(document$comparisons[[1]]$differences, expected$differences)
      expect_identical(document$comparisons[[1]][[spread]], comparison)
      expect_identical(result$comparisons$threshold, expected$differences$threshold)
      expect_identical(result$comparisons$threshold_sd, comparison$threshold$sd)
      expect_identical(result$conditions$threshold,
                       c(expected$data_sets[[1]]$fit$threshold, expected$data_sets[[2]]$fit$threshold))
    }
  }
})
