#!/usr/bin/env bash
# Tests of tarnwick-plot, of the manual page and of the installation.
#
#   plot_test.sh CASE TARNWICK SOURCE-DIR [BUILD-DIR]
#
# Each case runs in a fresh temporary folder.  The figures are checked by the
# elements gnuplot writes into the SVG: one group per plotted item (its
# legend text, then its points as <use> elements or its line as a <path>,
# with the legend sample last), so that the tests see what a reader sees:
# which items are there, where the points and the threshold markers lie,
# and how large the markers are.  Exit status 77 (skipped) when a tool the
# case needs is missing.
set -u -o pipefail

case_name=$1
tarnwick=$2
source_dir=$3
build_dir=${4:-}
plot=$source_dir/tools/tarnwick-plot
fixtures=$source_dir/tests/fixtures/plot
examples=$source_dir/examples

failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}
need() {
  command -v "$1" >/dev/null 2>&1 || { echo "SKIP: $1 is not installed"; exit 77; }
}

work=$(mktemp -d "${TMPDIR:-/tmp}/plot_test.XXXXXX") || exit 1
trap 'rm -rf -- "$work"' EXIT
cd "$work" || exit 1

# ---------------------------------------------------------------------------
# SVG helpers.

# An XPath string literal for any text (concat() around single quotes).
xpath_literal() {
  case $1 in
    *\'*)
      local rest=$1 out="concat("
      while [[ $rest == *\'* ]]; do
        out+="'${rest%%\'*}', \"'\", "
        rest=${rest#*\'}
      done
      printf "%s'%s')" "$out" "$rest"
      ;;
    *) printf "'%s'" "$1" ;;
  esac
}

# The plot groups whose legend text is exactly $1.
group() {
  printf "//*[local-name()='g'][starts-with(@id,'gnuplot_plot_')][.//*[local-name()='text']=%s]" \
    "$(xpath_literal "$1")"
}

count() { xmllint --xpath "count($1)" "$svg" 2>/dev/null; }

# "x y scale" of each marker of the item with legend text $1, the legend
# sample (the last marker) left out.
markers() {
  xmllint --xpath "$(group "$1")//*[local-name()='use']/@transform" "$svg" 2>/dev/null |
    grep -o 'translate([^)]*)\( scale([^)]*)\)\?' |
    sed 's/translate(\([^,]*\),\([^)]*\))/\1 \2/; s/ scale(\([^)]*\))/ \1/' | sed '$d'
}

# The threshold lines of a saved report, in order.
report_thresholds() { awk '$1 == "threshold:" { print $2 }' "$1"; }

# "data SET level proportion trials" for each level of data file $2 (a
# header line, then triples in any layout).
data_rows() {
  tr '\r' ' ' <"$2" | awk -v set="$1" '
    NR == 1 { count = $1; next }
    { for (i = 1; i <= NF; i++) value[++n] = $i }
    END { for (i = 0; i < count; i++) print "data", set, value[3 * i + 1], value[3 * i + 3] / value[3 * i + 2], value[3 * i + 2] }'
}

# Checks an SVG of a complete run: $1 svg, $2/$3 legend names, $4/$5 the
# data files (for the points), $6 direction of both curves (rising or
# falling), $7 the saved report.
check_figure() {
  svg=$1
  local name1=$2 name2=$3 data1=$4 data2=$5 direction=$6 report=$7
  xmllint --noout "$svg" || { fail "$svg is not well-formed XML"; return; }

  local levels1 levels2
  levels1=$(awk 'NR == 1 { print $1 }' "$data1")
  levels2=$(awk 'NR == 1 { print $1 }' "$data2")
  [ "$(count "$(group "$name1 (observed)")//*[local-name()='use']")" = $((levels1 + 1)) ] ||
    fail "$svg: not $levels1 points (and a legend sample) for $name1"
  [ "$(count "$(group "$name2 (observed)")//*[local-name()='use']")" = $((levels2 + 1)) ] ||
    fail "$svg: not $levels2 points (and a legend sample) for $name2"
  [ "$(count "$(group "fitted curve")")" = 2 ] || fail "$svg: not two fitted curves"

  # Each curve: a line of at least 40 vertices, rising or falling as the
  # data do (the y axis of SVG points down).
  local k vertex_list
  for k in 1 2; do
    vertex_list=$(xmllint --xpath "string(($(group "fitted curve"))[$k]//*[local-name()='path']/@d)" "$svg" |
      tr ' \t\n' '\n\n\n' | grep -E '^[ML]' | sed '1,2d' | sed 's/^[ML]//; s/,/ /')
    [ "$(printf '%s\n' "$vertex_list" | wc -l)" -ge 40 ] || fail "$svg: curve $k has fewer than 40 vertices"
    printf '%s\n' "$vertex_list" | awk -v d="$direction" '
      NR == 1 { x0 = $1; y0 = $2 } { x = $1; y = $2 }
      END { exit !(x > x0 && (d == "rising" ? y < y0 : y > y0)) }' ||
      fail "$svg: curve $k is not $direction from left to right"
  done

  # The legend gives the thresholds the report printed.
  local t1 t2
  { read -r t1; read -r t2; } < <(report_thresholds "$report")
  [ "$(count "$(group "threshold $t1")")" = 1 ] || fail "$svg: no legend entry \"threshold $t1\""
  [ "$(count "$(group "threshold $t2")")" = 1 ] || fail "$svg: no legend entry \"threshold $t2\""

  # Points where the data put them: the pixel positions of the observed
  # proportions (positives/trials) against the levels lie on one straight
  # line per axis, the same for both sets; marker area in proportion to the
  # number of trials.  The threshold markers then lie where the printed
  # thresholds and the criteria put them.
  local c1 c2
  read -r c1 c2 < <(awk 'FNR == 1 { c = ($2 > 0 && $2 < 1) ? $2 : 0.5; printf "%s ", c } END { print "" }' \
    "$data1" "$data2")
  {
    data_rows 1 "$data1"
    data_rows 2 "$data2"
    markers "$name1 (observed)" | sed 's/^/marker 1 /'
    markers "$name2 (observed)" | sed 's/^/marker 2 /'
    markers "threshold $t1" | sed "s/^/threshold $t1 $c1 /"
    markers "threshold $t2" | sed "s/^/threshold $t2 $c2 /"
  } | awk '
    function abs(v) { return v < 0 ? -v : v }
    $1 == "data" { n++; level[n] = $3; p[n] = $4; trials[n] = $5; if ($5 > nmax) nmax = $5; next }
    $1 == "marker" { m++; px[m] = $3; py[m] = $4; scale[m] = $5; next }
    $1 == "threshold" { t++; tv[t] = $2; tc[t] = $3; tx[t] = $4; ty[t] = $5 }
    END {
      if (m != n) { print "points: " m " markers for " n " levels"; exit 1 }
      lo = 1; hi = 1; plo = 1; phi = 1
      for (i = 1; i <= n; i++) {
        if (level[i] < level[lo]) lo = i
        if (level[i] > level[hi]) hi = i
        if (p[i] < p[plo]) plo = i
        if (p[i] > p[phi]) phi = i
        if (scale[i] > smax) smax = scale[i]
      }
      bx = (px[hi] - px[lo]) / (level[hi] - level[lo]); ax = px[lo] - bx * level[lo]
      by = (py[phi] - py[plo]) / (p[phi] - p[plo]); ay = py[plo] - by * p[plo]
      bad = 0
      for (i = 1; i <= n; i++) {
        if (abs(ax + bx * level[i] - px[i]) > 0.05 || abs(ay + by * p[i] - py[i]) > 0.05) {
          print "point " i " (level " level[i] ", proportion " p[i] ") drawn at " px[i] "," py[i]; bad = 1
        }
        if (abs(scale[i] / smax - sqrt(trials[i] / nmax)) > 0.01) {
          print "point " i ": marker scale " scale[i] " of " smax " for " trials[i] " of " nmax " trials"; bad = 1
        }
      }
      if (t != 2) { print t " threshold markers"; bad = 1 }
      for (i = 1; i <= t; i++)
        if (abs(ax + bx * tv[i] - tx[i]) > 0.1 || abs(ay + by * tc[i] - ty[i]) > 0.1) {
          print "threshold " tv[i] " at criterion " tc[i] " drawn at " tx[i] "," ty[i]; bad = 1
        }
      exit bad
    }' >&2 || fail "$svg: points or threshold markers misplaced"
}

run_tarnwick() {
  "$tarnwick" "$@" 200 >report.txt
  local status=$?
  [ "$status" -eq 0 ] || fail "tarnwick $* ended with status $status"
}

# ---------------------------------------------------------------------------
case $case_name in
  examples)
    # The bundled examples, a rising pair with equal criteria, drawn under
    # the default name.
    need gnuplot; need xmllint
    cp "$examples/baseline.txt" "$examples/adapted.txt" .
    run_tarnwick baseline.txt adapted.txt
    "$plot" baseline.txt adapted.txt || fail "tarnwick-plot ended with status $?"
    [ -f tarnwick-plot.svg ] || { fail "no tarnwick-plot.svg"; exit 1; }
    check_figure tarnwick-plot.svg baseline.txt adapted.txt baseline.txt adapted.txt rising report.txt
    svg="tarnwick-plot.svg"
    [ "$(count "$(group "criterion 0.50")")" = 1 ] || fail "no single criterion line 0.50"
    # Levels in no order: the same figure for the points, the curve from the
    # plot data of the new run.
    cp "$fixtures/rising_shuffled.txt" .
    run_tarnwick rising_shuffled.txt adapted.txt
    "$plot" rising_shuffled.txt adapted.txt -o shuffled.svg || fail "tarnwick-plot ended with status $?"
    check_figure shuffled.svg rising_shuffled.txt adapted.txt rising_shuffled.txt adapted.txt rising report.txt
    ;;

  falling)
    # Falling curves, trials varying from level to level, two criteria, and
    # in the second file triples over several lines, tabs and a CR.
    need gnuplot; need xmllint
    cp "$fixtures/falling_1.txt" "$fixtures/falling_2.txt" .
    run_tarnwick falling_1.txt falling_2.txt
    "$plot" falling_1.txt falling_2.txt -o falling.svg || fail "tarnwick-plot ended with status $?"
    check_figure falling.svg falling_1.txt falling_2.txt falling_1.txt falling_2.txt falling report.txt
    for text in "criterion 0.75" "criterion 0.50"; do
      [ "$(count "$(group "$text")")" = 1 ] || fail "no legend entry \"$text\""
    done
    ;;

  empty_curve)
    # Falling data listed from high to low levels: the plot range is that of
    # the same levels in rising order, so fitted_curve2.txt holds the curve
    # and the figure shows both curves.
    need gnuplot; need xmllint
    cp "$fixtures/falling_1.txt" "$fixtures/falling_descending.txt" .
    run_tarnwick falling_1.txt falling_descending.txt
    [ "$(wc -l < fitted_curve2.txt)" -ge 50 ] || fail "fitted_curve2.txt does not hold the curve"
    "$plot" falling_1.txt falling_descending.txt -o falling.svg || fail "tarnwick-plot ended with status $?"
    svg=falling.svg
    xmllint --noout "$svg" || fail "not well-formed XML"
    [ "$(count "$(group "fitted curve")")" = 2 ] || fail "not both fitted curves"
    ;;

  png)
    need gnuplot
    cp "$examples/baseline.txt" "$examples/adapted.txt" .
    run_tarnwick baseline.txt adapted.txt
    "$plot" baseline.txt adapted.txt --png || fail "tarnwick-plot --png ended with status $?"
    "$plot" --png -o "my figure.png" baseline.txt adapted.txt || fail "tarnwick-plot --png -o ended with status $?"
    for file in tarnwick-plot.png "my figure.png"; do
      [ "$(head -c 8 "$file" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "$file is not a PNG"
    done
    [ ! -e tarnwick-plot.svg ] || fail "an SVG was written as well"
    ;;

  names)
    # File names with spaces, quotes and XML's special characters reach the
    # legend unchanged and keep the SVG well-formed; a name of more than 40
    # characters is shown by its end, in a legend of one column that fits
    # the figure; the output may be named with spaces too.
    need gnuplot; need xmllint
    name1="data set 'A' & <before>.txt"
    name2='second "B" set, measured in the afternoon after adaptation.txt'
    cp "$examples/baseline.txt" "$name1"
    cp "$examples/adapted.txt" "$name2"
    run_tarnwick "$name1" "$name2"
    mkdir "out folder"
    "$plot" "$name1" "$name2" -o "out folder/the figure.svg" || fail "tarnwick-plot ended with status $?"
    check_figure "out folder/the figure.svg" "$name1" "...${name2: -37}" "$name1" "$name2" rising report.txt
    [ ! -e tarnwick-plot.svg ] || fail "the default output was written as well"
    ;;

  errors)
    # Missing or unreadable input: a message on stderr naming the file, a
    # non-zero status, and no figure.  Columns: what to break, the command
    # line, the status, a part of the message.
    need gnuplot
    cp "$examples/baseline.txt" "$examples/adapted.txt" "$fixtures"/malformed_*.txt .
    run_tarnwick baseline.txt adapted.txt
    cp fitted_curve1.txt good_curve1.txt
    cp fitted_curve2.txt good_curve2.txt
    while IFS='|' read -r breakage arguments status message; do
      cp good_curve1.txt fitted_curve1.txt
      cp good_curve2.txt fitted_curve2.txt
      case $breakage in
        no-curve2) rm fitted_curve2.txt ;;
        bad-curve1) printf -- '-2.4 0.01\n-2.3 oops\n' >fitted_curve1.txt ;;
        range-curve1) printf -- '-2.4 0.01\n-2.3 1.5\n' >fitted_curve1.txt ;;
      esac
      read -r -a argv <<<"$arguments"
      "$plot" "${argv[@]}" >out.txt 2>err.txt
      got=$?
      [ "$got" = "$status" ] || fail "[$breakage] tarnwick-plot $arguments: status $got, expected $status"
      grep -qF -- "$message" err.txt || fail "[$breakage] tarnwick-plot $arguments: no \"$message\" in: $(cat err.txt)"
      [ ! -s out.txt ] || fail "[$breakage] tarnwick-plot $arguments wrote to stdout"
      [ ! -e tarnwick-plot.svg ] || { fail "[$breakage] a figure was written"; rm -f tarnwick-plot.svg; }
    done <<'CASES'
-||2|Usage: tarnwick-plot
-|baseline.txt|2|expected two data-file names
-|baseline.txt adapted.txt --pdf|2|unknown option "--pdf"
-|baseline.txt adapted.txt -o|2|option -o needs a file name
-|nosuch.txt adapted.txt|1|data file "nosuch.txt" does not exist
-|baseline.txt .|1|data file "." is a folder
no-curve2|baseline.txt adapted.txt|1|plot-data file "fitted_curve2.txt" not found
bad-curve1|baseline.txt adapted.txt|1|plot-data file "fitted_curve1.txt": line 2 is not a pair of numbers
range-curve1|baseline.txt adapted.txt|1|plot-data file "fitted_curve1.txt": line 2 has a proportion outside 0 to 1
-|malformed_level.txt adapted.txt|1|data file "malformed_level.txt": level 3 is missing or malformed
-|malformed_header.txt adapted.txt|1|data file "malformed_header.txt": the number of levels or the criterion is not given
-|baseline.txt malformed_short.txt|1|data file "malformed_short.txt": level 4 is missing or malformed
-|baseline.txt malformed_positives.txt|1|data file "malformed_positives.txt": level 2 has positive responses below 0 or above
-|malformed_level_inf.txt adapted.txt|1|data file "malformed_level_inf.txt": the stimulus level of level 1 is not a finite number
CASES
    # The same files are refused by tarnwick itself.
    for file in malformed_*.txt; do
      "$tarnwick" "$file" adapted.txt 200 >/dev/null
      [ $? -eq 1 ] || fail "tarnwick accepts $file"
    done
    ;;

  manual)
    need groff; need man
    page=$source_dir/doc/tarnwick.1
    warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null) || fail "groff failed"
    [ -z "$warnings" ] || fail "groff warnings: $warnings"
    text=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" 2>warnings.txt) || fail "man -l failed"
    [ ! -s warnings.txt ] || fail "man -l warnings: $(cat warnings.txt)"
    for heading in NAME SYNOPSIS DESCRIPTION "DATA FILE FORMAT" OUTPUT FILES "EXIT STATUS" \
      TARNWICK-PLOT EXAMPLES "SEE ALSO"; do
      grep -q "^$heading\$" <<<"$text" || fail "manual page without section $heading"
    done
    for phrase in fitted_curve1.txt fitted_curve2.txt "tarnwick-plot data-file-1 data-file-2"; do
      grep -qF -- "$phrase" <<<"$text" || fail "manual page does not mention $phrase"
    done
    ;;

  install)
    need cmake
    [ -n "$build_dir" ] || { fail "no build folder given"; exit 1; }
    cmake --install "$build_dir" --prefix "$work/prefix" >install.txt 2>&1 ||
      fail "cmake --install failed: $(cat install.txt)"
    for file in bin/tarnwick bin/tarnwick-plot; do
      [ -x "prefix/$file" ] || fail "$file not installed as a program"
    done
    cmp -s "prefix/bin/tarnwick-plot" "$plot" || fail "bin/tarnwick-plot differs from the source"
    cmp -s "prefix/share/man/man1/tarnwick.1" "$source_dir/doc/tarnwick.1" ||
      fail "share/man/man1/tarnwick.1 not installed"
    for doc in readme.txt notice.txt; do
      if [ -f "$source_dir/$doc" ]; then
        cmp -s "prefix/share/doc/tarnwick/$doc" "$source_dir/$doc" || fail "share/doc/tarnwick/$doc not installed"
      fi
    done
    # The installed pair works from the prefix.
    cp "$examples/baseline.txt" "$examples/adapted.txt" .
    "prefix/bin/tarnwick" baseline.txt adapted.txt 200 >report.txt || fail "the installed tarnwick failed"
    if command -v gnuplot >/dev/null 2>&1; then
      "prefix/bin/tarnwick-plot" baseline.txt adapted.txt || fail "the installed tarnwick-plot failed"
      [ -s tarnwick-plot.svg ] || fail "the installed tarnwick-plot wrote no figure"
    fi
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "ok: $case_name"
