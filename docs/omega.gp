# The relaxation-factor study of docs/performance.md: sweeps to the tolerance by omega.
set terminal pngcairo size 900,600 font "DejaVu Sans,12"
set output "omega.png"
set logscale y
set xlabel "relaxation factor omega"
set ylabel "sweeps to a sum of corrections below 0.0001"
set title "Sweeps of the default section by relaxation factor"
set grid
set key top left
set arrow from 1.8,200 to 1.8,4084 nohead dt 3 lc "gray40"
set label "the default, 1.8: 4084" at 1.78,600 right
set arrow from 1.9677,200 to 1.9677,30000 nohead dt 2 lc "black"
set label "Young's optimum 1.968\nfor rho_J = 0.999865" at 1.90,300 right
set xrange [0.98:2.0]
set yrange [200:40000]
$data << END
1.0 25950
1.2 18399
1.4 12639
1.6 8007
1.7 5979
1.8 4084
1.85 3171
1.9 2269
1.92 1908
1.94 1543
1.95 1358
1.96 1170
1.965 1074
1.97 977
1.975 878
1.98 776
1.982 734
1.985 669
1.9875 613
1.99 560
1.991 575
1.992 627
1.9925 659
1.993 687
1.995 881
1.999 2267
END
set label "best measured: 1.99, 560" at 1.985,420 right
plot $data using 1:2 with linespoints pt 7 lw 2 title "measured"
