// What a MinGW compiler without Debian's unaligned-move change writes for a 256-bit value that an
// AVX2 pass keeps on the stack across a call: an aligned store to and load from a slot that
// Windows aligns to 16 bytes only, which faults half of the time. Assembled with the Windows
// build's flags, these must come out as unaligned moves (scripts/check-windows-stack-alignment.sh).
extern "C" void tarnwellStackAlignmentProbe()
{
    __asm__ volatile ("vmovaps %%ymm0, 32(%%rsp)\n\tvmovdqa 32(%%rsp), %%ymm1\n\tvmovapd %%ymm1, -64(%%rbp)" ::: "memory");
}
