#!/bin/sh
# The Windows build's emulator: runs a Windows program under Wine, quietly, without offering to
# install Wine's Mono and Gecko.
#
# A program under Wine starts other Windows programs itself, as on Windows: the emulator that the
# tests are told of (TARNWELL_EMULATOR, cmake/CrossCompiling.cmake) is for the build machine's side
# only and must not reach it, or a test host would hand its renderer to Wine a second time.
#
# Wine's server and the prefix's own services start with the first program and stay while any
# program of the prefix runs, other builds' and tests' too. Started with the program, they would
# inherit its standard streams and keep a test's output open, and the test unfinished, long after
# the program ended. So wineboot starts them first, apart and with no streams (or finds them
# running), and the program then joins them.
#
# Wine maps some of Windows' memory at fixed addresses (the shared user data at 0x7ffe0000). Debian's
# Wine has no preloader to reserve them before the system places the program's own mappings, and
# with those placed at random a start now and then finds the address taken and fails before the
# program runs ("failed to map the shared user data": twice in some 1,500 starts here). Without
# address randomisation every start lays out its memory the same way.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset TARNWELL_EMULATOR
setarch "$(uname -m)" -R wineboot < /dev/null > /dev/null 2>&1
exec setarch "$(uname -m)" -R wine "$@"
