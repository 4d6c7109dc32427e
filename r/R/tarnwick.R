# fit() and compare(): the command line's arguments from the call, the table
# as CSV text, the run in this process, and its results as lists and
# data frames.

# The name that messages and the document give a table passed in memory.
TABLE_NAME <- "table"
# The name of the table of fit()'s one data set.
DATA_NAME <- "data"

# The model and table options, as the command line names them (with _ for -).
OPTIONS <- c("sigmoid", "guess", "afc", "lapse", "overdispersion", "stimulus_range", "seed",
             "threads", "criterion", "difference", "order", "where", "exclude", "replications")

number_text <- function(x) {
  if (is.numeric(x) && !is.integer(x) && x == round(x) && abs(x) < 2^31) {
    return(format(x, scientific = FALSE))
  }
  if (is.numeric(x)) return(format(x, digits = 17))
  as.character(x)
}

option_words <- function(model) {
  words <- character(0)
  replications <- NULL
  for (name in names(model)) {
    value <- model[[name]]
    if (!(name %in% OPTIONS)) {
      stop(sprintf("unknown option '%s': the options are %s", name,
                   paste(sort(OPTIONS), collapse = ", ")), call. = FALSE)
    }
    if (is.null(value)) next
    option <- paste0("--", gsub("_", "-", name))
    if (name == "replications") {
      replications <- number_text(value)
    } else if (name == "overdispersion") {
      words <- c(words, option, if (is.logical(value)) (if (value) "on" else "off") else value)
    } else if (name == "stimulus_range") {
      words <- c(words, option, number_text(value[[1]]), number_text(value[[2]]))
    } else if (name == "order") {
      words <- c(words, option, paste(value, collapse = ","))
    } else if (name %in% c("where", "exclude")) {
      if (is.list(value)) {
        for (column in names(value)) {
          words <- c(words, option, paste0(column, "=", paste(value[[column]], collapse = ",")))
        }
      } else {
        for (item in value) words <- c(words, option, item)
      }
    } else if (is.numeric(value)) {
      words <- c(words, option, number_text(value))
    } else {
      words <- c(words, option, as.character(value))
    }
  }
  list(words = words, replications = replications)
}

table_text <- function(table) {
  columns <- as.list(table)
  if (is.null(names(columns)) || any(names(columns) == "")) {
    stop("a table is a data.frame or a named list of columns", call. = FALSE)
  }
  lengths <- vapply(columns, length, 0L)
  if (length(unique(lengths)) > 1) {
    input_error(paste0("the columns of the table have different lengths: ",
                       paste(names(columns), lengths, collapse = ", ")))
  }
  .Call(tarnwick_table_text, columns)
}

input_error <- function(message) {
  stop(structure(class = c("tarnwick_input_error", "error", "condition"),
                 list(message = message, call = NULL)))
}

run <- function(arguments, tables, single_set = FALSE) {
  result <- .Call(tarnwick_run, arguments, names(tables), unname(unlist(tables)), single_set)
  if (result$exit_status == 1) {
    input_error(if (is.null(result$fatal)) "the run failed" else result$fatal)
  }
  list(document = jsonlite::fromJSON(result$document), json = result$document,
       report = result$report, messages = result$messages, exit_status = result$exit_status)
}

ESTIMATES <- c("threshold", "gradient", "inverse_gradient")

# The estimates of a set or a comparison, their SDs, interval ends and P(>0).
spread_columns <- function(row, prefix, spread) {
  value <- function(x) if (is.null(x)) NA_real_ else x
  row[[paste0(prefix, "_sd")]] <- value(spread$sd)
  for (level in c("95", "90")) {
    interval <- spread[[paste0("ci", level)]]
    row[[paste0(prefix, "_ci", level, "_low")]] <- value(interval[1])
    row[[paste0(prefix, "_ci", level, "_high")]] <- value(interval[2])
  }
  if (!is.null(spread$p_positive)) row[[paste0(prefix, "_p_positive")]] <- spread$p_positive
  row
}

entries <- function(x) {
  # fromJSON gives an array of objects as a data frame; rows as lists.
  if (is.data.frame(x)) lapply(seq_len(nrow(x)), function(i) x[i, , drop = FALSE]) else x
}

field <- function(x, name) {
  value <- x[[name]]
  if (is.data.frame(value) || (is.list(value) && length(value) == 1 && is.null(names(value)))) {
    value <- value[[1]]
  }
  value
}

set_row <- function(entry) {
  row <- list()
  if (!is.null(entry$observer)) row$observer <- field(entry, "observer")
  if (!is.null(entry$name)) row$condition <- field(entry, "name")
  fit <- field(entry, "fit")
  spread <- field(entry, "spread")
  for (q in ESTIMATES) {
    estimate <- if (is.null(fit)) NULL else field(fit, q)
    row[[q]] <- if (is.null(estimate)) NA_real_ else estimate
    row <- spread_columns(row, q, if (is.null(spread)) NULL else field(spread, q))
  }
  for (key in c("lapse", "guess", "eta", "midpoint", "width", "deviance", "chi_squared",
                "p_value", "bootstrap_p_value", "df")) {
    if (!is.null(fit) && !is.null(field(fit, key))) row[[key]] <- field(fit, key)
  }
  no_estimate <- field(entry, "no_estimate")
  row$no_estimate <- if (is.null(no_estimate)) NA_character_ else field(no_estimate, "why")
  row
}

comparison_row <- function(entry) {
  row <- list()
  if (!is.null(entry$observer)) row$observer <- field(entry, "observer")
  row$first <- field(entry, "first")
  row$second <- field(entry, "second")
  differences <- field(entry, "differences")
  spreads <- field(entry, "bootstrap")
  if (is.null(spreads)) spreads <- field(entry, "posterior")
  for (q in ESTIMATES) {
    estimate <- if (is.null(differences)) NULL else field(differences, q)
    row[[q]] <- if (is.null(estimate)) NA_real_ else estimate
    row <- spread_columns(row, q, if (is.null(spreads)) NULL else field(spreads, q))
  }
  ratio <- field(entry, "threshold_ratio")
  if (!is.null(ratio)) {
    estimate <- field(ratio, "estimate")
    row$threshold_ratio <- if (is.null(estimate)) NA_real_ else estimate
  }
  no_comparison <- field(entry, "no_comparison")
  row$no_comparison <- if (is.null(no_comparison)) NA_character_ else no_comparison
  row
}

rows_frame <- function(rows) {
  if (length(rows) == 0) return(data.frame())
  columns <- unique(unlist(lapply(rows, names)))
  frame <- lapply(columns, function(column) {
    values <- lapply(rows, function(row) if (is.null(row[[column]])) NA else row[[column]])
    unlist(values)
  })
  names(frame) <- columns
  as.data.frame(frame, stringsAsFactors = FALSE)
}


tarnwick_fit <- function(levels, trials, positives, method = "ml", ...) {
  if (length(levels) != length(trials) || length(trials) != length(positives)) {
    input_error(sprintf("levels, trials and positives have different lengths: %d, %d and %d",
                        length(levels), length(trials), length(positives)))
  }
  options <- option_words(list(...))
  text <- table_text(list(level = as.numeric(levels), trials = trials, positives = positives))
  arguments <- c("--method", method, options$words, "--level", "level", "--trials", "trials",
                 "--positives", "positives", "--table", DATA_NAME, options$replications)
  result <- run(arguments, stats::setNames(list(text), DATA_NAME), single_set = TRUE)
  set <- jsonlite::fromJSON(result$json, simplifyVector = FALSE)$conditions[[1]]
  row <- set_row(jsonlite::fromJSON(result$json, simplifyDataFrame = FALSE)$conditions[[1]])
  row$condition <- NULL
  points <- do.call(rbind, lapply(set$curve$points, unlist))
  curve <- data.frame(level = points[, 1], proportion = points[, 2])
  if (!is.null(set$curve$band)) {
    band <- do.call(rbind, lapply(set$curve$band, unlist))
    curve$lower <- band[, 1]
    curve$upper <- band[, 2]
  }
  structure(c(row, list(curve = curve, set = set, document = result$document,
                        report = result$report, messages = result$messages)),
            class = "tarnwick_fit")
}


tarnwick_compare <- function(table, condition = NULL, level = NULL, trials = NULL,
                             positives = NULL, response = NULL, method = "ml",
                             observer = NULL, reference = NULL, ...) {
  options <- option_words(list(...))
  columns <- character(0)
  for (name in condition) columns <- c(columns, "--condition", name)
  given <- list(level = level, trials = trials, positives = positives, response = response,
                observer = observer, reference = reference)
  for (option in names(given)) {
    if (!is.null(given[[option]])) columns <- c(columns, paste0("--", option), given[[option]])
  }
  arguments <- c("--method", method, options$words, columns, "--table", TABLE_NAME,
                 options$replications)
  result <- run(arguments, stats::setNames(list(table_text(table)), TABLE_NAME))
  plain <- jsonlite::fromJSON(result$json, simplifyDataFrame = FALSE)
  structure(list(conditions = rows_frame(lapply(plain$conditions, set_row)),
                 comparisons = rows_frame(lapply(plain$comparisons, comparison_row)),
                 document = result$document, report = result$report,
                 messages = result$messages, exit_status = result$exit_status),
            class = "tarnwick_comparison")
}


fit <- tarnwick_fit

compare <- tarnwick_compare


print.tarnwick_fit <- function(x, ...) {
  cat(sprintf("tarnwick fit (%s): threshold %g, gradient %g, 1/gradient %g\n",
              x$document$method$name, x$threshold, x$gradient, x$inverse_gradient))
  invisible(x)
}


print.tarnwick_comparison <- function(x, ...) {
  cat(sprintf("tarnwick comparison (%s): %d conditions, %d comparisons\n",
              x$document$method$name, nrow(x$conditions), nrow(x$comparisons)))
  print(x$comparisons[, c(intersect("observer", names(x$comparisons)), "first", "second",
                          "threshold", "threshold_sd", "threshold_ci95_low",
                          "threshold_ci95_high")])
  invisible(x)
}
