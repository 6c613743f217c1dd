# Prints, one a line and sorted, the files that an installation of the
# native build holds under PREFIX, for the source tree SOURCE.
# Usage (sourced): installed_files PREFIX SOURCE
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
