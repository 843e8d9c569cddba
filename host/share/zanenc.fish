# fish completion of zanenc: its options as "zanenc --help" lists them (the
# values of those that list them as a|b|c), "demo", and files.

function __zanenc_help
    set -l program (commandline -opc)[1]
    test -n "$program"; or set program zanenc
    $program --help 2>/dev/null
end

# Each option of the help as "--name=" (taking a value) or "--name".
function __zanenc_options
    __zanenc_help | string match -r '^  (--[a-z0-9][a-z0-9-]*=?)' | string match -r -- '^--.*' | sort -u
end

# The values an option lists as a|b|c, as "--name=value".
function __zanenc_values
    set -l token (commandline -ct)
    set -l name (string split -m1 = -- $token)[1]
    __zanenc_help | string match -r -- "^  $name=([a-z0-9-]+(?:\|[a-z0-9-]+)+)" | tail -n 1 | string split '|' |
        string replace -r '^' -- "$name="
end

complete -c zanenc -f -n 'string match -q -- "--*=*" (commandline -ct)' -a '(__zanenc_values)'
complete -c zanenc -f -n 'string match -q -- "--*" (commandline -ct); and not string match -q -- "*=*" (commandline -ct)' -a '(__zanenc_options)'
complete -c zanenc -n '__fish_is_first_arg' -a demo -d 'the demo files in a folder'
complete -c zanenc -l from -r -F -d 'frames from a folder, a pattern or a video'
complete -c zanenc -l preview -x -a '(__fish_complete_directories)' -d 'also write the frames as PNG files'
