# Draws the benchmark chart: median time per operation against archive size,
# one panel per operation, one line per tool, both axes logarithmic.
# Called by bench/run.sh with: gnuplot -e "data='...'; out='...'" chart.gp
set terminal svg size 1100,800 dynamic font "sans,12" background "white"
set output out
set datafile missing "-"
set logscale xy
set xrange [5e5:1e10]
set xtics ("1 MiB" 1048576, "16 MiB" 16777216, "256 MiB" 268435456, "4 GiB" 4294967296)
set format y "%g"
set ylabel "median time (ms)"
set xlabel "archive size"
set grid xtics ytics
set key top left Left reverse font ",10"
set yrange [0.3:100000]
set multiplot layout 2,2 title "Time per operation against archive size"
ops = "set export view remove"
do for [i=1:4] {
  set title word(ops, i)
  plot data index (i-1) using 1:($3*1000) with linespoints lw 2 pt 7 title "Margino", \
       ''   index (i-1) using 1:($4*1000) with linespoints lw 2 pt 5 title "minimal C", \
       ''   index (i-1) using 1:($5*1000) with linespoints lw 2 pt 9 title "zip -z / unzip -z", \
       ''   index (i-1) using 1:($6*1000) with linespoints lw 2 pt 11 title "zipnote -w", \
       ''   index (i-1) using 1:($7*1000) with linespoints lw 2 pt 13 title "Python zipfile"
}
unset multiplot
