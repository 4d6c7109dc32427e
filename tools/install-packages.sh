#!/usr/bin/env bash
# Installs the Python and R packages from a build folder whose CMake build
# has the Python module (-DTARNWICK_PYTHON=ON, target tarnwick_python):
#
#   tools/install-packages.sh BUILD
#
# Python: the package folder BUILD/python/tarnwick is copied into a site
# folder that the system's Python 3 reads at every start: its site-packages
# under /usr/local when run as root, else the user's own (python3 -m site
# --user-site); nothing to activate.  R: the package is put together in
# BUILD/r and installed by R CMD INSTALL into the first library that R
# searches and this user may write (as root, /usr/local/lib/R/site-library),
# else into R_LIBS_USER, which R searches once it exists.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD}" && pwd)"
python=/usr/bin/python3

package="$build/python/tarnwick"
if [ ! -d "$package" ] || ! ls "$package"/_tarnwick*.so >/dev/null 2>&1; then
  echo "No Python module in $package: build with -DTARNWICK_PYTHON=ON, target tarnwick_python." >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  site=$("$python" -c 'import site; print(site.getsitepackages()[0])')
else
  site=$("$python" -m site --user-site)
fi
mkdir -p "$site"
rm -rf "$site/tarnwick.new"
cp -R "$package" "$site/tarnwick.new"
find "$site/tarnwick.new" -name __pycache__ -prune -exec rm -rf {} +
rm -rf "$site/tarnwick"
mv "$site/tarnwick.new" "$site/tarnwick"
echo "Python package tarnwick installed in $site"

library=$(Rscript -e 'w <- .libPaths()[file.access(.libPaths(), 2) == 0]; cat(if (length(w)) w[1] else "")')
if [ -z "$library" ]; then
  library=$(Rscript -e 'cat(path.expand(Sys.getenv("R_LIBS_USER")))')
  mkdir -p "$library"
fi
"$root/tools/r-package.sh" install "$build/r" "$library"
echo "R package tarnwick installed in $library"
