#!/usr/bin/env bash
# The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD
# set, the function called, COMPREPLY read. In a directory of archives in
# every case of spelling, text files and a subdirectory, each slot of each
# command line must offer exactly its candidates; in a real bash in tmux the
# listed options read as typed. The zsh completion is parsed when zsh is
# installed.
set -u
: "${MARGINO_SOURCE_DIR:?}"
completion=$MARGINO_SOURCE_DIR/completion/margino.bash

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch A.ZIP b.zip C.Zip notes.txt NOTZIP zipped.zip.txt "with blank.zip"
mkdir sub

# shellcheck source=/dev/null
source "$completion"
complete -p margino 2>/dev/null | grep -q -- '-F _margino margino$' ||
  fail "the completion is not bound to margino"

offers() {  # expected (one per line, any order) | words...; the last word is completed
  local expected=$1
  shift
  COMP_WORDS=(margino "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _margino
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort)
  expected=$(printf '%s' "$expected" | sed '/^$/d' | LC_ALL=C sort)
  [ "$got" = "$expected" ] || fail "margino $* <TAB> offers:
$got
expected:
$expected"
}

archives=$'A.ZIP\nb.zip\nC.Zip\nwith blank.zip\nsub'
everything=$'A.ZIP\nb.zip\nC.Zip\nnotes.txt\nNOTZIP\nzipped.zip.txt\nwith blank.zip\nsub'
# Beside an option the names come ready to insert and are shown whole:
# quoted, a directory with its slash.
ready() { sed 's/ /\\ /g; s/^sub$/sub\//' <<<"$1"; }

# The first slot: the options in upper case, whatever case is typed, and the
# archives.
offers $'/V\n/A\n/R\n/C\n/W\n/P\n/?\n'"$(ready "$archives")" ""
# (a slash also begins an absolute path: the directories of / beginning so)
offers "/V$(printf '\n%s/' $(compgen -d -- /v))" "/v"
offers $'/W' "/W"
offers $'b.zip' "b"
offers $'C.Zip' "C."
offers "" "no"
# Where an archive goes: archives (any case) and directories, never other files.
offers "$archives" /V ""
offers "$archives" /v ""
offers "$archives" /A ""
offers "$archives" /a ""
offers "$archives" /R ""
offers "$archives" /C ""
offers "$archives" /C A.ZIP ""
offers "$archives" /W ""
offers "$archives" /P ""
offers "$archives" /p ""
offers $'A.ZIP' /V "A"
# The trailing /V, typed in either case, and nothing after it.
offers $'/V' /R A.ZIP ""
offers $'/V' /R A.ZIP "/v"
offers $'/V' /C A.ZIP b.zip ""
offers $'/V' b.zip notes.txt ""
offers "" /R A.ZIP /V ""
offers "" /V A.ZIP ""
offers "" /A A.ZIP ""
# Where a text file goes: any file; for /W also the trailing /V.
offers "$everything" b.zip ""
offers $'notes.txt' b.zip "no"
offers $'/V\n'"$(ready "$everything")" /W A.ZIP ""
offers $'/V' /W A.ZIP OUT.ANS ""
offers "" /W A.ZIP /V ""
# Where the picture goes: any file, and nothing after it (/P takes no /V).
offers "$everything" /P A.ZIP ""
offers $'notes.txt' /P A.ZIP "no"
offers "" /P A.ZIP OUT.PNG ""
# An archive named by an absolute path: the write, not an option.
offers "$everything" "$work/A.ZIP" ""
offers $'/V' "$work/A.ZIP" notes.txt ""
# No completion after the help and after an option margino does not know.
offers "" '/?' ""
offers "" /X ""
offers "" /VX ""

# --- On the screen: a real bash with the completion loaded, in tmux. Two
# Tabs after "margino /" list the options as they are typed (/V, not V)
# beside the directories of / (shown whole, /usr/), and names still
# complete as files: a directory with its slash and no blank after it, a
# blank in a name quoted.
if command -v tmux >/dev/null; then
  socket=margino-completion-$$
  tm() { tmux -L "$socket" "$@"; }
  cat >"$work/.bashrc" <<RC
PS1='\$ '
bind 'set bell-style none'
source '$completion'
cd '$work'
RC
  tm -f /dev/null new-session -d -x 200 -y 50 "bash --noprofile --rcfile '$work/.bashrc' -i"
  trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
  screen() { tm capture-pane -p -t 0; }
  prompted() {  # text: waits up to 5 s for the prompt's line to read "$ text"
    local i want="\$ $1"
    want=${want% }  # (the pane drops the blank after an empty prompt)
    for ((i = 0; i < 50; i++)); do
      [ "$(screen | sed '/^$/d' | tail -n 1)" = "$want" ] && return 0
      sleep 0.1
    done
    return 1
  }
  typed() {  # keys, line: typing the keys after "margino ", a Tab and X leaves the line
    tm send-keys -t 0 C-u "margino $1" Tab X
    prompted "margino $2" || fail "margino $1<TAB> left the line \"$(screen | sed '/^$/d' | tail -n 1)\", not \"margino $2\""
  }
  prompted "" || fail "bash in tmux showed no prompt: $(screen)"
  tm send-keys -t 0 "margino /" Tab Tab
  for ((i = 0; i < 50; i++)); do screen | grep -q '/P' && break; sleep 0.1; done
  listed=$(screen | grep -v '^\$ ' | tr -s ' ' '\n' | sed '/^$/d' | LC_ALL=C sort)
  for word in /V /A /R /C /W /P '/?' /usr/; do
    grep -qxF -- "$word" <<<"$listed" || fail "margino /<TAB><TAB> does not list $word:
$(screen)"
  done
  for word in V A R C W P; do
    ! grep -qxF -- "$word" <<<"$listed" || fail "margino /<TAB><TAB> lists the option $word without its slash"
  done
  typed "su" "sub/X"
  typed "wi" 'with\ blank.zip X'
  typed "/V su" "/V sub/X"
  typed "/W A.ZIP wi" '/W A.ZIP with\ blank.zip X'
  tm kill-server
else
  echo "tmux missing: the completion is not seen on a screen"
fi

if command -v zsh >/dev/null; then
  out=$(zsh -n "$MARGINO_SOURCE_DIR/completion/_margino" 2>&1) || fail "zsh cannot parse _margino: $out"
else
  echo "zsh missing: its completion is not parsed"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "bash completion offers what each slot takes"
