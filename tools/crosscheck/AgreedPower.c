/*
    powf with the same result in every C library, for comparing builds across C libraries.

    The framework's decibel conversion (the output level's ramp) raises ten to a power in single
    precision. glibc's powf and MinGW's, which goes through its own double-precision pow, round a
    few arguments differently. Both libraries' double-precision pow are within an ulp of the exact
    power, so rounding that to single precision agrees between them but where the exact power lies
    within about 2^-29 of halfway between two floats. Linked into a renderer, or preloaded into one
    on a glibc system, this makes both compute the power this one way. scripts/compare-builds.sh
    uses it; nothing that ships does.
*/
#include <math.h>

float powf (float x, float y)
{
    /* volatile keeps the compiler from folding this back into a call of powf itself. */
    volatile double wide = x;
    return (float) pow (wide, (double) y);
}
