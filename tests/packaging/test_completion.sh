#!/bin/bash
# The bash completion of qnlv-cli, driven as bash drives it: the words of a
# command line in, the candidates out. Runs each case on its own and again
# under the bash-completion framework when it is installed, since that one
# splits the words differently.
# Usage: test_completion.sh COMPLETION QNLV_CLI
set -u
completion=$(realpath "$1")
cli=$(realpath "$2")
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# No templates of the user's own among the program's.
export XDG_DATA_HOME=$work/data
mkdir sub 'with space'
touch a.m3d B.M3D c.m3u d.m3u8 e.mp3 notes.txt sub/inner.m3d

# A stand-in for the program whose export --templates can also fail, as an
# older or broken one's would (NO_TEMPLATES set).
cat >fake-cli <<'EOF'
#!/bin/sh
if [ "$1" = --help ]; then
    printf 'Usage: fake-cli COMMAND\n\nCommands:\n'
    printf '  dump FILE [--json]\n'
    printf '  export CATALOGUE [-o OUT] [-t NAME|FILE] [--checked-only] | export --templates\n'
    printf '  help COMMAND\n\nRun it.\n'
    exit 0
fi
if [ "$1 $2" = "export --templates" ] && [ -z "${NO_TEMPLATES:-}" ]; then
    printf 'csv\tcomma-separated values\nhtml\tweb page\nnotebook\n'
    exit 0
fi
exit 2
EOF
chmod +x fake-cli

# shellcheck source=/dev/null
source "$completion" || exit 1

# complete LINE: the candidates for the last word of LINE, sorted, on one line.
# The words are split as bash splits them, at blanks and around ":" and "=".
complete_line() {
    local line=$1 word
    local -a blank_separated
    read -ra blank_separated <<<"$line"
    COMP_WORDS=()
    for word in "${blank_separated[@]}"; do
        while [[ $word =~ ^([^:=]*)([:=])(.*)$ ]]; do
            [[ -n ${BASH_REMATCH[1]} ]] && COMP_WORDS+=("${BASH_REMATCH[1]}")
            COMP_WORDS+=("${BASH_REMATCH[2]}")
            word=${BASH_REMATCH[3]}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _qnlv_cli
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local line=$1 want=$2 got
    got=$(complete_line "$line")
    if [[ $got != "$want" ]]; then
        echo "FAIL [$mode] '$line': got '$got', want '$want'"
        failures=$((failures + 1))
    fi
}

run_cases() {
    local q=$cli
    # Commands and the program's own options.
    expect "$q d" "decode dump"
    expect "$q h" "help"
    expect "$q --" "--help --version"
    expect "$q help pl" "playlist"
    # Options of one command, read from its usage line.
    expect "$q dump a.m3d --" "--encoding --help --json"
    expect "$q dump a.m3d --encoding windows-125" "windows-1250 windows-1251 windows-1252 windows-1253 windows-1254 windows-1255 windows-1256 windows-1257 windows-1258"
    expect "$q find a.m3d x --encoding u" "utf-8"
    expect "$q playlist a.m3d out.m3u --ch" "--checked-only"
    expect "$q scan --vol" "--volume-root"
    # Catalogues where a catalogue is read or written, folders always.
    expect "$q dump " "B.M3D a.m3d sub with space"
    expect "$q expand " "B.M3D a.m3d sub with space"
    expect "$q locate sub/" "sub/inner.m3d"
    expect "$q convert a.m3d " "B.M3D a.m3d sub with space"
    expect "$q scan sub -o " "B.M3D a.m3d sub with space"
    expect "$q update " "B.M3D a.m3d sub with space"
    # Playlists after the catalogue, also past an option and its value.
    expect "$q playlist a.m3d " "c.m3u d.m3u8 sub with space"
    expect "$q playlist --query abc a.m3d " "c.m3u d.m3u8 sub with space"
    expect "$q playlist a.m3d --here " "c.m3u d.m3u8 sub with space"
    # Any file where any file goes; folders where folders go.
    expect "$q kind " "B.M3D a.m3d c.m3u d.m3u8 e.mp3 fake-cli notes.txt sub with space"
    expect "$q scan --volume-root " "sub with space"
    expect "$q scan sub s" "sub"
    expect "$q update a.m3d " "B.M3D a.m3d c.m3u d.m3u8 e.mp3 fake-cli notes.txt sub with space"
    expect "$q update a.m3d sub --d" "--dry-run"
    # Fixed words, and nothing where text or a number is typed.
    expect "$q scan --kind " "catalogue custom"
    expect "$q scan --kind cu" "custom"
    expect "$q find a.m3d " ""
    expect "$q find a.m3d x --template " ""
    expect "$q decode --length " ""
    expect "$q update a.m3d sub --label " ""
    expect "$q frobnicate " ""
    expect "$q dump a.m3d extra " ""
    # Template names after export -t, as the program lists them, and files.
    expect "$q export a.m3d -t h" "html"
    expect "$q export a.m3d --template h" "html"
    expect "$q export a.m3d --output " "B.M3D a.m3d c.m3u d.m3u8 e.mp3 fake-cli notes.txt sub with space"
    expect "$q export --te" "--template --templates"
    expect "$q export a.m3d -o " "B.M3D a.m3d c.m3u d.m3u8 e.mp3 fake-cli notes.txt sub with space"
    expect "./fake-cli export a.m3d -t " "B.M3D a.m3d c.m3u csv d.m3u8 e.mp3 fake-cli html notebook notes.txt sub with space"
    expect "./fake-cli export a.m3d -t n" "notebook notes.txt"
    expect "./fake-cli export " "B.M3D a.m3d sub with space"
    NO_TEMPLATES=1 expect "./fake-cli export a.m3d -t n" "notes.txt"
    # A program that is not there completes nothing, and says nothing.
    expect "/nonexistent/qnlv-cli d" ""
}

mode=plain
run_cases
framework=/usr/share/bash-completion/bash_completion
if [[ -r $framework ]]; then
    # shellcheck source=/dev/null
    source "$framework"
    source "$completion"
    mode=bash-completion
    run_cases
    expect "$cli find a.m3d artist:abba " ""
    expect "$cli playlist a.m3d --query artist:abba " "c.m3u d.m3u8 sub with space"
else
    echo "bash-completion is not installed: cases run without it only"
fi

if ((failures)); then
    echo "$failures failed"
    exit 1
fi
echo "completion: all cases passed"
