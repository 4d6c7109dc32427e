# The program to compare the digits with (TARNWICK_PROGRAM) and the
# project's examples (TARNWICK_EXAMPLES); tests that need them are skipped
# without them (as in R CMD check of the package alone).
program <- function() {
  path <- Sys.getenv("TARNWICK_PROGRAM")
  skip_if(path == "" || !file.exists(path), "no tarnwick program (set TARNWICK_PROGRAM)")
  path
}

example <- function(name) {
  folder <- Sys.getenv("TARNWICK_EXAMPLES")
  skip_if(folder == "" || !dir.exists(folder), "no examples (set TARNWICK_EXAMPLES)")
  file.path(folder, name)
}

# The program's run in a fresh folder: its status, report and document text.
run_program <- function(arguments, files = list()) {
  folder <- tempfile("tarnwick")
  dir.create(folder)
  on.exit(unlink(folder, recursive = TRUE))
  for (name in names(files)) writeLines(files[[name]], file.path(folder, name), sep = "")
  out <- tempfile()
  old <- setwd(folder)
  on.exit(setwd(old), add = TRUE)
  status <- system2(program(), shQuote(arguments), stdout = out, stderr = FALSE)
  list(status = status, output = paste(readLines(out, warn = FALSE), collapse = "\n"))
}

program_document <- function(arguments, ...) {
  run <- run_program(c("--json", "-", arguments), ...)
  expect_true(run$status %in% c(0, 4))
  run$output
}

without_table <- function(document) {
  document$input$table <- NULL
  document
}

read_data_file <- function(path) {
  lines <- readLines(path)
  header <- strsplit(trimws(lines[1]), "[[:space:]]+")[[1]]
  count <- as.integer(header[1])
  rows <- lapply(lines[1 + seq_len(count)], function(l) strsplit(trimws(l), "[[:space:]]+")[[1]])
  list(criterion = as.numeric(header[2]),
       levels = vapply(rows, function(r) as.numeric(r[1]), 0),
       trials = vapply(rows, function(r) as.integer(r[2]), 0L),
       positives = vapply(rows, function(r) as.integer(r[3]), 0L))
}
