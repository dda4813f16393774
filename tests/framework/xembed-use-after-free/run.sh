#!/bin/sh
# Usage: ./run.sh [build-dir]   runs the repro 10 times without and 10 times with the workaround.
B=${1:-build}/xembed_uaf_artefacts/Debug/xembed_uaf; mkdir -p logs; u=0; c=0
for i in 1 2 3 4 5 6 7 8 9 10; do
  timeout 60 xvfb-run -a "$B" > logs/bug-$i.txt 2>&1
  grep -q 'ERROR: AddressSanitizer: heap-use-after-free' logs/bug-$i.txt && u=$((u+1))
  timeout 60 xvfb-run -a "$B" --workaround > logs/wa-$i.txt 2>&1 && ! grep -q AddressSanitizer logs/wa-$i.txt && c=$((c+1))
done
echo "without workaround: heap-use-after-free in $u/10; with workaround: clean in $c/10"
