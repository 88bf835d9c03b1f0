# bash completion for margino: the options in the first place, archives
# (names ending in .zip, in any case) where an archive goes, any file where
# a text file or a picture goes, and /V where a trailing /V may stand.

# Adds the archives and directories whose names begin with $1.
_margino_archives() {
  local name
  while IFS= read -r name; do
    if [[ -d $name || ${name,,} == *.zip ]]; then COMPREPLY+=("$name"); fi
  done < <(compgen -f -- "$1")
}

# Adds every file and directory whose name begins with $1.
_margino_files() {
  local name
  while IFS= read -r name; do COMPREPLY+=("$name"); done < <(compgen -f -- "$1")
}

# Adds those of the words $2... that begin with $1, ignoring case, and
# counts them in $words (the caller's). Words come before any file name.
_margino_words() {
  local typed=${1^^} word
  shift
  for word; do
    if [[ $word == "$typed"* ]]; then
      COMPREPLY+=("$word")
      words=$((words + 1))
    fi
  done
}

# Readline shows file names from their last slash on (-o filenames), which
# would list the options /V, /A ... as V, A ... among the files. Where a
# word is among the candidates, the file names are made ready here instead:
# quoted, a directory with its slash (and no blank after it when it is the
# only one), and everything shown as it is typed.
_margino_show() {
  local i name quoted
  if ((words == 0)); then
    compopt -o filenames 2>/dev/null
    return
  fi
  for ((i = words; i < ${#COMPREPLY[@]}; i++)); do
    name=${COMPREPLY[i]}
    printf -v quoted '%q' "$name"
    if [[ -d $name ]]; then quoted+=/; fi
    COMPREPLY[i]=$quoted
  done
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace 2>/dev/null
  fi
}

_margino() {
  local cur=${COMP_WORDS[COMP_CWORD]} first=${COMP_WORDS[1]^^} mode words=0
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    _margino_words "$cur" /V /A /R /C /W /P '/?'
    _margino_archives "$cur"
    _margino_show
    return 0
  fi
  # A slash and one letter is an option; a word with a further slash is a
  # path, so the first word names the archive to write a comment into.
  if [[ $first == /[^/] ]]; then
    mode=${first:1}
  elif [[ $first == /* && $first != /*/* ]]; then
    return 0  # no option margino knows
  else
    mode=write
  fi
  case $mode:$COMP_CWORD in
    V:2 | A:2 | R:2 | C:2 | C:3 | W:2 | P:2) _margino_archives "$cur" ;;
    R:3 | C:4 | write:3) _margino_words "$cur" /V ;;
    W:3)
      _margino_words "$cur" /V
      _margino_files "$cur"
      ;;
    W:4) if [[ ${COMP_WORDS[3]^^} != /V ]]; then _margino_words "$cur" /V; fi ;;
    write:2 | P:3) _margino_files "$cur" ;;
  esac
  _margino_show
  return 0
}

complete -F _margino margino
