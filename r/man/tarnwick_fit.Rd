\name{tarnwick_fit}
\alias{tarnwick_fit}
\alias{fit}
\alias{print.tarnwick_fit}
\title{Fit a psychometric function to one data set}
\description{
Fits one data set (the trials and positive responses at each stimulus
level) by the library of the tarnwick program, in this process, with the
digits of its results document.
}
\usage{
tarnwick_fit(levels, trials, positives, method = "ml", ...)
fit(levels, trials, positives, method = "ml", ...)
}
\arguments{
\item{levels}{the stimulus levels.}
\item{trials}{the number of trials at each level.}
\item{positives}{the number of positive (correct, yes) responses at each level.}
\item{method}{\code{"ml"} (maximum likelihood with guess and lapse rates),
\code{"bayes"} (the posterior on a grid) or \code{"classic"} (probit analysis).}
\item{...}{model options named as on the command line: \code{afc}, \code{guess},
\code{lapse} (a rate, or \code{"fit"}), \code{sigmoid}, \code{overdispersion},
\code{stimulus_range}, \code{criterion}, \code{seed}, \code{threads},
\code{replications}.}
}
\value{
A list of class \code{tarnwick_fit}: \code{threshold}, \code{gradient},
\code{inverse_gradient}, their SDs and 95 \% and 90 \% interval ends
(\code{threshold_sd}, \code{threshold_ci95_low}, ...; from the set's own
bootstrap with \code{"ml"}, from the posterior with \code{"bayes"}, none
with \code{"classic"}, whose bootstrap is of pairs), the further values of
the fit (lapse rate, deviance, ...), \code{curve} (a data frame of level and
proportion, with the band's ends where the method gives them), \code{set}
(the set's part of the results document, as a list), \code{document},
\code{report} and \code{messages}.
}
\details{
Input that the program refuses raises an error of class
\code{tarnwick_input_error} with the program's message.
}
\examples{
f <- tarnwick_fit(c(-2.2, -2.0, -1.8, -1.6, -1.4, -1.2), rep(50, 6),
                  c(3, 8, 19, 32, 43, 48), replications = 200)
f$threshold
f$threshold_ci95_low
}
