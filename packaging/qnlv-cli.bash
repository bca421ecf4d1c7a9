# bash completion for qnlv-cli                             -*- shell-script -*-
#
# The commands and their options are read from the usage lines that the
# program being completed prints for --help, so a new command or option
# completes without a change here. This file only knows what kind of word
# each argument's placeholder stands for: a catalogue, a playlist, a folder,
# a file, one of a few fixed words, or free text.

# Prints the usage line of each command, "NAME ARGUMENTS...", one a line.
_qnlv_cli_usages()
{
    local line listing=0
    while IFS= read -r line; do
        if [[ $line == Commands: ]]; then
            listing=1
        elif ((listing)); then
            [[ -z $line ]] && break
            line=${line#"${line%%[! ]*}"}
            [[ $line == help\ * ]] || printf '%s\n' "$line"
        fi
    done < <("$1" --help 2>/dev/null)
}

# Adds the file names that start with $cur to COMPREPLY: folders always, so
# that one can walk into them, and files only when they end in one of the
# extensions of $1 (an alternation such as "m3u|m3u8"; empty: every file).
_qnlv_cli_files()
{
    local f
    local -a found
    compopt -o filenames 2>/dev/null
    mapfile -t found < <(compgen -f -- "$cur")
    for f in "${found[@]}"; do
        if [[ -d $f || -z $1 ]] || [[ ${f,,} =~ \.($1)$ ]]; then
            COMPREPLY+=("$f")
        fi
    done
}

_qnlv_cli_folders()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
}

# Adds the lines on standard input that start with $cur, each up to its
# first tab.
_qnlv_cli_words()
{
    local w
    while IFS= read -r w; do
        w=${w%%$'\t'*}
        [[ -n $w && $w == "$cur"* ]] && COMPREPLY+=("$w")
    done
}

_qnlv_cli()
{
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        # Keeps "artist:abba" and "--locale=C" whole.
        _get_comp_words_by_ref -n =: cur words cword
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
    fi
    COMPREPLY=()

    # The program as it was typed, so that a build's own copy is asked about
    # its own commands; a "~" the shell has not expanded yet cannot be run.
    local program=${words[0]}
    [[ $program == *'~'* ]] && program=qnlv-cli

    local -a usages commands
    local usage
    mapfile -t usages < <(_qnlv_cli_usages "$program")
    for usage in "${usages[@]}"; do
        commands+=("${usage%% *}")
    done

    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            _qnlv_cli_words < <(printf '%s\n' --help --version)
        else
            _qnlv_cli_words < <(printf '%s\n' "${commands[@]}" help)
        fi
        return
    fi

    local command=${words[1]}
    if [[ $command == help ]]; then
        ((cword == 2)) && _qnlv_cli_words < <(printf '%s\n' "${commands[@]}")
        return
    fi

    local synopsis=''
    for usage in "${usages[@]}"; do
        if [[ ${usage%% *} == "$command" ]]; then
            synopsis=" ${usage#"$command"} "
            break
        fi
    done
    [[ -z $synopsis ]] && return

    # From the synopsis: each option with the placeholder of its value ("" for
    # a switch), and the placeholders of the arguments in their order. An
    # option's value is the word after it within the same brackets, or any
    # word but an option outside them ("-o OUT.m3d"). After a lone "|" comes
    # another form of the command ("| export --templates"): only its options
    # count.
    local -A takes=()
    local -a positionals=() tokens
    local i t next other_form=0
    synopsis=${synopsis//\[/ [ }
    synopsis=${synopsis//\]/ ] }
    read -ra tokens <<<"$synopsis"
    for ((i = 0; i < ${#tokens[@]}; i++)); do
        t=${tokens[i]}
        next=${tokens[i + 1]-}
        case $t in
            '[' | ']') ;;
            '|') other_form=1 ;;
            -*)
                # "-o|--output OUT": each spelling takes the same value.
                local spelling value=
                if [[ -n $next && $next != '[' && $next != ']' && $next != -* ]]; then
                    value=$next
                    ((i++))
                fi
                for spelling in ${t//|/ }; do
                    takes[$spelling]=$value
                done
                ;;
            *) ((other_form)) || positionals+=("$t") ;;
        esac
    done

    # Which word is being completed: the value of an option, or which argument.
    local option='' placeholder='' argument=0 w
    for ((i = 2; i < cword; i++)); do
        w=${words[i]}
        if [[ $w == -?* ]]; then
            if [[ -n ${takes[$w]-} ]]; then
                if ((i + 1 == cword)); then
                    option=$w
                    placeholder=${takes[$w]}
                    break
                fi
                ((i++))
            fi
        else
            ((argument++))
        fi
    done

    if [[ -z $option ]]; then
        if [[ $cur == -* ]]; then
            _qnlv_cli_words < <(printf '%s\n' "${!takes[@]}" --help)
            return
        fi
        local last=$((${#positionals[@]} - 1))
        if ((argument <= last)); then
            placeholder=${positionals[argument]}
        elif ((last >= 0)) && [[ ${positionals[last]} == *... ]]; then
            placeholder=${positionals[last]}
        else
            return
        fi
    fi

    # A document template is chosen by the name of one the program knows, which
    # it lists one a line (anything after a tab describes it), or by its file.
    if [[ $command == export && ($option == -t || $option == --template) ]]; then
        local names
        if names=$("$program" export --templates 2>/dev/null); then
            _qnlv_cli_words <<<"$names"
        fi
    fi

    # The encodings a catalogue's texts may be read in.
    if [[ $option == --encoding ]]; then
        _qnlv_cli_words < <(printf '%s\n' windows-125{0..8} windows-874 windows-932 \
            windows-936 windows-949 windows-950 utf-8)
        return
    fi

    case $placeholder in
        *'|'*)
            # Lower-case alternatives are the words themselves ("catalogue|custom");
            # upper-case ones name kinds of words ("NAME|FILE").
            if [[ $placeholder != *[A-Z]* ]]; then
                _qnlv_cli_words <<<"${placeholder//|/$'\n'}"
            elif [[ $placeholder == *FILE* ]]; then
                _qnlv_cli_files ""
            fi
            ;;
        *.m3d | CATALOGUE) _qnlv_cli_files m3d ;;
        *.m3u | *.m3u8) _qnlv_cli_files 'm3u|m3u8' ;;
        FILE)
            # dump and expand read catalogues; kind looks at any file.
            if [[ $command == dump || $command == expand ]]; then
                _qnlv_cli_files m3d
            else
                _qnlv_cli_files ""
            fi
            ;;
        DIR) _qnlv_cli_folders ;;
        PATH* | INI | OUT) _qnlv_cli_files "" ;;
        *) ;; # numbers, labels, queries and templates are typed
    esac
}
complete -F _qnlv_cli qnlv-cli
