# Draws the second benchmark chart: time per archive of each wildcard run
# against the number of archives, both axes logarithmic; a flat line is a run
# that grows linearly with the number of archives.
# Called by bench/run.sh with: gnuplot -e "data='...'; out='...'; runs=N" scalechart.gp
set terminal svg size 1100,700 dynamic font "sans,12" background "white"
set output out
set logscale xy
set offsets graph 0.05, graph 0.05, 0, 0
set xtics ("1,000" 1000, "10,000" 10000, "100,000" 100000)
set format y "%g"
set ylabel "time per archive (ms)"
set xlabel "archives in the run (N)"
set grid xtics ytics
set key outside right top Left reverse font ",10"
set title "Time per archive against the number of archives"
plot for [i=0:runs-1] data index i using 1:($2*1000) with linespoints lw 2 pt (i%13)+1 \
     title columnheader(1)
