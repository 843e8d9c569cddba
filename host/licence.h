// The lines --version gives after the program's name and version (zantor
// and zanenc alike).
#pragma once

#define ZANTOR_LICENCE_LINES                                                 \
    "Copyright (c) 2026-2027 The ZANTOR developers\n"                        \
    "The MIT licence: free to use, copy, change and share, with no warranty\n" \
    "(/usr/share/doc/zantor/copyright; LICENSE in the source).\n"
