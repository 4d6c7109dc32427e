\name{tarnwick_compare}
\alias{tarnwick_compare}
\alias{compare}
\alias{print.tarnwick_comparison}
\title{Fit every condition of a table and compare them in pairs}
\description{
Runs the tarnwick program's pipeline of \code{--table} in this process on a
data frame: every condition is fitted and every pair compared, with the
digits of the program's results document.
}
\usage{
tarnwick_compare(table, condition = NULL, level = NULL, trials = NULL,
                 positives = NULL, response = NULL, method = "ml",
                 observer = NULL, reference = NULL, ...)
compare(table, condition = NULL, level = NULL, trials = NULL,
        positives = NULL, response = NULL, method = "ml",
        observer = NULL, reference = NULL, ...)
}
\arguments{
\item{table}{a data frame (or a named list of equally long columns): counts
(trials and positive responses per level) or one row per trial (its
response).}
\item{condition, level, trials, positives, response, observer}{the columns,
where not found by their usual names (\code{condition}; \code{level},
\code{contrast}, ...; \code{trials}; \code{correct}, \code{k}, ...;
\code{response}; \code{participant}, \code{subject}, ...).  Several
condition columns make a condition of each combination.}
\item{method}{\code{"ml"}, \code{"bayes"} or \code{"classic"}.}
\item{reference}{compare each condition with this one only.}
\item{...}{model options as in \code{\link{tarnwick_fit}}, and
\code{difference} (\code{"ratio"} or \code{"log"}), \code{order}, \code{where},
\code{exclude}.}
}
\value{
A list of class \code{tarnwick_comparison}: \code{conditions} (a data frame,
a row per condition: estimates, SDs, interval ends), \code{comparisons} (a
row per pair, second minus first: differences, SDs, interval ends, P(>0)
where the method gives it), \code{document} (what \code{jsonlite::fromJSON}
gives for the program's \code{--json}), \code{report}, \code{messages} and
\code{exit_status} (4 where some condition has no estimate).
}
\examples{
table <- data.frame(condition = rep(c("a", "b"), each = 5), level = rep(1:5, 2),
                    trials = 40, positives = c(4, 10, 21, 31, 37, 2, 6, 15, 27, 35))
r <- tarnwick_compare(table, replications = 200)
r$comparisons
}
