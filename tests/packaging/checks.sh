# What the packaging tests share (sourced).

passes=0 failures=0
# Usage: check NAME COMMAND...: runs the command, which must succeed.
check() {
  local name=$1; shift
  if "$@"; then passes=$((passes + 1)); echo "ok   $name"; else failures=$((failures + 1)); echo "FAIL $name"; fi
}

# Prints, one a line and sorted, the files that an installation of the
# native build holds under PREFIX, for the source tree SOURCE.
# Usage: installed_files PREFIX SOURCE
installed_files() {
  local prefix=$1 source=$2 program doc
  {
    for program in bmpconv planeconv tileconv; do
      echo "$prefix/bin/$program"
      echo "$prefix/share/man/man1/$program.1"
    done
    echo "$prefix/share/bash-completion/completions/bmpconv"
    echo "$prefix/share/doc/bmpconv/README.md"
    echo "$prefix/share/doc/bmpconv/LICENSE"
    for doc in "$source"/docs/*.md; do
      echo "$prefix/share/doc/bmpconv/docs/${doc##*/}"
    done
  } | LC_ALL=C sort
}
