# fish completion of zantor: the launcher's options (as "zantor --help"
# lists them), the --card= names (read from that help), the values of the
# other options, the player's / options, and files.

function __zantor_cards
    set -l program (commandline -opc)[1]
    test -n "$program"; or set program zantor
    $program --help 2>/dev/null | awk '/^  --card=/ { on = 1; next } on && /^  --/ { exit } on { print }' |
        string split ' ' | string trim -c ', ' | string match -v ''
end

function __zantor_player_options
    set -l token (commandline -ct)
    set -l options /MODE= /SPEED= /N= /STAY /KEY= /FORCE /TIME /DEBUG
    # The player takes them in any case: offered in the case begun.
    if string match -qr '^/[a-z]' -- $token
        string lower -- $options
    else
        printf '%s\n' $options
    end
end

complete -c zantor -l card -x -a '(__zantor_cards)' -d 'the display adapter'
complete -c zantor -l hicolor-dac -d 'the card has a HiColor DAC'
complete -c zantor -l vram -x -d 'video memory of the card, in KB'
complete -c zantor -l xms -x -d 'extended memory for the XMS driver, in KB'
complete -c zantor -l display -x -a 'auto window terminal none' -d 'where the screen is shown'
complete -c zantor -l controls -x -a 'pc media' -d 'the keys of the window and the terminal'
complete -c zantor -l osd -x -a 'on off' -d "the window's line after a media key"
complete -c zantor -l terminal-graphics -x -a 'auto sixel kitty iterm symbols halfblocks' -d 'how the terminal shows pictures'
complete -c zantor -l capture -x -a '(__fish_complete_directories)' -d 'write every frame shown as PNG files'
complete -c zantor -l export -r -F -d 'write the play as an animated GIF or a video'
complete -c zantor -l export-dir -x -a '(__fish_complete_directories)' -d 'convert every file named into a folder'
complete -c zantor -l export-format -x -a 'gif mp4 mkv webm png' -d 'what --export-dir writes'
complete -c zantor -l recursive -d '--export-dir takes the files of every subfolder too'
complete -c zantor -l jobs -x -d 'files --export-dir converts at once'
complete -c zantor -l skip-existing -d '--export-dir leaves an output that exists as it is'
complete -c zantor -l report -r -F -d '--export-dir writes a JSON line a file'
complete -c zantor -l shard -x -d '--export-dir converts share I of N of the files'
complete -c zantor -l frame -x -a 'animation screen' -d 'what recorded frames hold'
complete -c zantor -l aspect -x -a 'auto square 4:3' -d 'the shape of 320x200 and 640x400 recordings'
complete -c zantor -l scale -x -a 'auto 1 2 3 4' -d 'the whole-number scale of exports'
complete -c zantor -l chroma -x -a '420 444' -d 'the colour resolution of a video'
complete -c zantor -l fps -x -d "frames a second of the recording, whatever the play's pace"
complete -c zantor -l lossless -d 'a video of exact pixels'
complete -c zantor -l overwrite -d 'replace the files of an earlier run'
complete -c zantor -l dither -d 'dither HiColor frames reduced to 256 colours'
complete -c zantor -l clock -x -a 'real virtual' -d 'the clock of the play'
complete -c zantor -l audio -x -a 'on off' -d 'the sound on the host audio'
complete -c zantor -l flc-speed -x -a 'ms steps' -d "how an FLC header's speed is read"
complete -c zantor -l keys -x -d 'scripted keys, FRAME:KEY items separated by commas'
complete -c zantor -l info -d 'describe each file named, without playing it'
complete -c zantor -l json -d '--info as one JSON document'
complete -c zantor -l thumbnail -x -a '128 256 512 1024' -d 'the first frame fitted in SIZE x SIZE: FILE OUT.png'
complete -c zantor -l no-dialog -d 'no dialog when a play fails'
complete -c zantor -l help -d "the help, followed by the player's own"
complete -c zantor -l version -d 'the version'
complete -c zantor -n 'string match -q -- "/*" (commandline -ct)' -a '(__zantor_player_options)' -d 'an option of the player'
