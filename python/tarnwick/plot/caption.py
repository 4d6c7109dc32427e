"""The caption of the figure, a text written beside it on request: the
model's settings, what the marks mean, each set's estimates with the
numbers of the report, the differences, and the cautions that the figure
marks with a dagger."""

from .document import DIFFERENCES, comparisons_of, is_bayes, is_table
from .style import (CAUTION_MARK, as_printed, fixed, fixed_guess, interval_words, is_real,
                    lapse_fitted, method_note, readable)


def rates_text(method, fit):
    """A set's guess and lapse rates, or None (the classic method has
    neither, a Bayesian one may name neither)."""
    if method["name"] not in ("ml", "bayes") or "guess" not in method:
        return None
    guess = fixed_guess(method)
    if guess is None:
        fitted = fit.get("guess")
        text = ("guess rate not estimated" if not is_real(fitted)
                else "guess rate %.4f (fitted)" % fitted)
    else:
        text = "guess rate %g" % guess
    if lapse_fitted(method):
        lapse = fit.get("lapse")
        return text + (", lapse rate not estimated" if lapse is None
                       else ", lapse rate %.4f (fitted)" % lapse)
    lapse = method.get("lapse")
    if isinstance(lapse, dict) and lapse.get("value"):
        text += ", lapse rate %g" % lapse["value"]
    return text


def _interval(summary, printed, words):
    low, high = summary["ci95"]
    if low is None or high is None:
        return "95 %% %s undefined" % words
    return "95 %% %s [%s, %s]" % (words, fixed(printed(low)), fixed(printed(high)))


def caption_lines(document, names, panels=()):
    """The caption as lines of text; panels, those of the figure, add the
    key of the Bayesian joint posterior of m and w and of the posterior
    predictive intervals where the figure draws them."""
    printed = as_printed(document)
    words = interval_words(document)
    bayes = is_bayes(document)
    sets = document["conditions" if is_table(document) else "data_sets"]
    largest = max(v["trials"] for s in sets for v in s["levels"])
    criteria = sorted({s["criterion"] for s in sets})
    key = ["Points: observed proportions, their area in proportion to the trials "
           "(largest %d)" % largest, "lines: fitted curves"]
    if bayes and any(s["curve"].get("band") for s in sets):
        key.append("shaded: 95 % credible bands")
    key.append("dashed: the criterion (%s)" % ", ".join("%.2f" % printed(c) for c in criteria))
    key.append("open markers: thresholds, with their 95 %% %ss as bars" % words)
    lines = [method_note(document["method"]) + ".", "; ".join(key) + "."]
    for name, data_set in zip(names, sets):
        fit = data_set["fit"]
        parts = ["no threshold" if fit["threshold"] is None
                 else "threshold %s" % fixed(printed(fit["threshold"]))]
        spread = data_set.get("spread")
        if spread is not None:
            parts[0] += " (threshold %s)" % _interval(spread["threshold"], printed, words)
        parts.append("no gradient" if fit["gradient"] is None
                     else "gradient %s" % fixed(printed(fit["gradient"])))
        rates = rates_text(document["method"], fit)
        if rates:
            parts.append(rates)
        if not data_set["curve"]["points"]:
            parts.append("no fitted curve")
        lines.append("%s%s: %s." % (name, " " + CAUTION_MARK if data_set["cautions"] else "",
                                    "; ".join(parts)))
    if bayes and "marginals" in panels and any("midpoint_width" in s.get("posterior", {})
                                               for s in sets):
        lines.append("m and w: the smallest regions that hold 50 % (thick line) and 90 % "
                     "(thin line) of each set's joint posterior of midpoint and width; "
                     "open markers: the posterior's maximum.")
    if bayes and "residuals" in panels:
        lines.append("Posterior predictive intervals: at each level, the 95 % (thin) and "
                     "90 % (thick) intervals of the proportion that the level's own trials "
                     "would give again under the posterior, overdispersion included; "
                     "markers: the observed proportions, filled where outside the 95 % "
                     "interval.")
    for comparison in comparisons_of(document):
        parts = []
        for key_name, heading in DIFFERENCES:
            summary = comparison["summary"][key_name]
            centre = summary["median"] if bayes else comparison["differences"][key_name]
            parts.append("%s %s (%s)" % (heading, "no estimate" if centre is None
                                         else fixed(printed(centre)),
                                         _interval(summary, printed, words)))
        lines.append("%s \u2212 %s: %s." % (names[comparison["second"]],
                                            names[comparison["first"]], "; ".join(parts)))
    lines += ["%s %s" % (CAUTION_MARK, readable(c)) for c in document["cautions"]]
    for name, data_set in zip(names, sets):
        lines += ["%s %s: %s" % (CAUTION_MARK, name, readable(c)) for c in data_set["cautions"]]
    return lines
