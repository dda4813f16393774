/*
    tanf with the same result on every processor, for comparing builds across architectures.

    glibc's single-precision tangent is not correctly rounded, and its x86-64 and arm64 versions
    round about one argument in a hundred of the tone filters' designs differently; its
    double-precision tangent agrees on both. Preloaded into tarnwell (LD_PRELOAD), this makes the
    framework's filter designs take the same tangent on both machines, so that two builds must
    then give the same bits: any difference left is not the tangent's. scripts/compare-builds.sh
    uses it; nothing that ships does.
*/
#include <math.h>

float tanf (float x)
{
    /* volatile keeps the compiler from folding this back into a call of tanf itself. */
    volatile double wide = x;
    return (float) tan (wide);
}
