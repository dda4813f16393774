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
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset TARNWELL_EMULATOR
wineboot < /dev/null > /dev/null 2>&1
exec wine "$@"
