# bash completion for bmpconv: its commands, their options, the values the
# options take, and the pictures to convert.

_bmpconv_commands="planes tiles sprites chunky info"

# What each option is, one line an option:
#   COMMANDS: the commands that take it, with commas; "-" is bmpconv with no
#             command, "*" every command and bmpconv alone.
#   NAMES:    its names, with commas.
#   VALUE:    "-" for none, "@dir" for a folder, "@file" for a file,
#             "@typed" for a value that is typed, or the values it takes,
#             with commas.
_bmpconv_options="
-             --version         -
*             -h,--help         -
planes        -d,--depth        1,2,3,4,5,6,7,8
chunky        -d,--depth        2,4,8
planes,sprites,chunky  --low-bits  -
planes        -i,--interleaved  -
planes        --mask            normal,inverted
tiles         -s,--size         16,8
tiles         --map             -
tiles         --flips           -
sprites       -w,--width        16,32,64
sprites       -a,--attached     -
sprites       -t,--control-words  -
sprites       --at              @typed
planes,tiles,sprites,chunky  -p,--palette   12,24,32,loadrgb32,copper,copper-aga
planes,tiles,sprites,chunky  -c,--colors    @typed
planes,tiles,sprites,chunky  --round        -
planes,tiles,sprites,chunky  --as           asm,c
planes,tiles,sprites,chunky  -o,--output    @typed
planes,tiles,sprites,chunky  -n,--name      @typed
planes,tiles,sprites,chunky  --preview      -
planes,tiles,sprites,chunky  -j,--jobs      @typed
planes,tiles,sprites,chunky  --transparent  @typed
planes,tiles,sprites,chunky  --remap        @file"

# Prints "NAMES VALUE" for each option that COMMAND takes.
_bmpconv_options_of() {
    local command=$1 commands names value
    while read -r commands names value; do
        [[ -n $commands ]] || continue
        if [[ $commands == "*" || ",$commands," == *",$command,"* ]]; then
            printf '%s %s\n' "$names" "$value"
        fi
    done <<<"$_bmpconv_options"
}

# Prints the VALUE of COMMAND's option NAME; nothing if it takes no such option.
_bmpconv_value_of() {
    local command=$1 name=$2 names value
    while read -r names value; do
        if [[ ",$names," == *",$name,"* ]]; then
            printf '%s\n' "$value"
            return
        fi
    done < <(_bmpconv_options_of "$command")
}

_bmpconv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev="" option="" command=- ended=0 i word
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--option=value" at the "=" into three words.
    if [[ $cur == "=" ]]; then
        option=$prev cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    else
        option=$prev
    fi
    # The command is the first word that names one; "--" after it ends the options.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $command == - && " $_bmpconv_commands " == *" $word "* ]]; then
            command=$word
        elif [[ $command != - && $word == -- ]]; then
            ended=1
        fi
    done
    COMPREPLY=()

    if ((!ended)) && [[ $option == -* ]]; then
        local value
        value=$(_bmpconv_value_of "$command" "$option")
        case $value in
            "" | -) ;;
            @dir)
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$cur")
                return
                ;;
            @file)
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                return
                ;;
            @typed) return ;;
            *)
                mapfile -t COMPREPLY < <(compgen -W "${value//,/ }" -- "$cur")
                return
                ;;
        esac
    fi

    if [[ $command == - ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$(_bmpconv_options_of - | cut -d' ' -f1 | tr , ' ')" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$_bmpconv_commands" -- "$cur")
        fi
    elif ((!ended)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_bmpconv_options_of "$command" | cut -d' ' -f1 | tr , ' ')" -- "$cur")
    else
        # Folders and pictures (BMP and PNG, in any case); every file when
        # no picture matches, since the content decides, not the name.
        local name pictures=()
        compopt -o filenames 2>/dev/null
        while IFS= read -r name; do
            [[ -d $name || ${name,,} == *.bmp || ${name,,} == *.png ]] && pictures+=("$name")
        done < <(compgen -f -- "$cur")
        if ((${#pictures[@]} == 0)); then
            mapfile -t pictures < <(compgen -f -- "$cur")
        fi
        COMPREPLY=("${pictures[@]}")
    fi
}

complete -F _bmpconv bmpconv
