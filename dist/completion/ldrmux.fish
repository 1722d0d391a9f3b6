# fish completion for ldrmux: the same offers as its bash completion, from the same kind of table.

# The options of each command and what their values are: "file", "files" (every word up to the
# next option), "dir", "choice:A,B", "text" (nothing to offer) or "flag" (no value).
function __ldrmux_options --argument-names command
    switch $command
        case pack
            echo --chip:text --loader_ver:text --entry_471:files --entry_472:files \
                --entry_loader:files --create_head:flag --rc4_off:flag --rc4_471_off:flag \
                --keep_cert:flag --hash_type:choice:sha256,sha512 --release_time:text --output:file --version:flag --help:flag
        case unpack
            echo --loader:file --output:dir --repack_job:file --version:flag --help:flag
        case change_ver
            echo --loader:file --loader_ver:text --help:flag
        case ins_cert
            echo --loader:file --cert:file --help:flag
        case del_cert
            echo --loader:file --help:flag
        case info
            echo --loader:files --json:flag --digests:flag --compare:flag --help:flag
    end
end

# The kind of value the option word of a command takes, as ldrmux reads it: a unique prefix names
# the option (an ambiguous or unknown one takes nothing we know).
function __ldrmux_value_kind --argument-names command word
    set -l match
    for entry in (__ldrmux_options $command | string split ' ')
        set -l name (string split -m1 : -- $entry)
        if test "$name[1]" = "$word"
            echo $name[2]
            return
        end
        string match -q -- "$word*" $name[1]; and set -a match $name[2]
    end
    test (count $match) -eq 1; and echo $match
end

# What the current word is: "command" (a command word or a job file), "options", or the kind of
# value of the option before it; followed by the command the words belong to.
function __ldrmux_wanted
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -l commands pack unpack change_ver ins_cert del_cert info
    set -l command pack
    set -l first 3
    set -l word (string lower -- "$words[2]")
    if set -q words[2]
        if contains -- $word $commands
            set command $word
        else
            set first 2 # any other first word packs with all the arguments
        end
    end

    # A job file is the only argument.
    if test $first -eq 2; and set -q words[2]; and string match -q -- '*.ini' $word
        echo none
        return
    end

    if not set -q words[2]; and not string match -q -- '-*' $current
        echo command
        return
    end

    set -l kind
    if string match -q -- '--*=*' $current
        set kind (__ldrmux_value_kind $command (string split -m1 = -- $current)[1])
    else if not string match -q -- '-*' $current
        # The nearest option word before the current one (an option that takes several values
        # takes every word up to the next option); a single value is taken by the word right
        # after the option, or after its "=".
        set -l i (math (count $words) + 1)
        while test $i -gt $first
            set i (math $i - 1)
            string match -q -- '--*' $words[$i]; or continue
            set kind (__ldrmux_value_kind $command (string split -m1 = -- $words[$i])[1])
            if test "$kind" != files
                and begin
                    test $i -ne (count $words); or string match -q -- '*=*' $words[$i]
                end
                set kind
            end
            break
        end
    end
    switch "$kind"
        case '' flag
            echo options $command
        case '*'
            echo $kind $command
    end
end

function __ldrmux_wants --argument-names what
    set -l wanted (__ldrmux_wanted | string split ' ')
    string match -q -- "$what" $wanted[1]
end

# Job files, whatever the letter case of their ending, and directories on the way to them.
function __ldrmux_job_files
    set -l token (commandline -ct)
    complete -C "__fish_command_without_completions $token" | string match -ri -- '^.*(?:\.ini|/)$'
end

function __ldrmux_option_names
    set -l wanted (__ldrmux_wanted | string split ' ')
    __ldrmux_options $wanted[2] | string split ' ' | string replace -r ':.*' ''
end

# The choices with the option's "=" before them when the value is in the same word.
function __ldrmux_choices
    set -l wanted (__ldrmux_wanted | string split ' ')
    set -l prefix (string match -r -- '^--[^=]*=' (commandline -ct))
    string replace -r -- '^choice:' '' $wanted[1] | string split , | string replace -r -- '^' "$prefix"
end

complete -c ldrmux -f
complete -c ldrmux -n '__ldrmux_wants command' -a 'pack unpack change_ver ins_cert del_cert info' -d Command
complete -c ldrmux -n '__ldrmux_wants command' -a '(__ldrmux_job_files)' -d 'Job file'
complete -c ldrmux -n '__ldrmux_wants options' -a '(__ldrmux_option_names)' -d Option
complete -c ldrmux -n '__ldrmux_wants "file*"' -F
complete -c ldrmux -n '__ldrmux_wants dir' -a '(__fish_complete_directories)'
complete -c ldrmux -n '__ldrmux_wants "choice:*"' -a '(__ldrmux_choices)' -d Digest
