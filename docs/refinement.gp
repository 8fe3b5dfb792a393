# The refinement study of docs/accuracy.md: differences from the series by R.
set terminal pngcairo size 900,600 font "DejaVu Sans,12"
set output "refinement.png"
set logscale xy
set xlabel "refinement R (spacing 1/R)"
set ylabel "difference from the series solution (dimensionless head)"
set title "Direct solutions of the default section against the series, at the R = 1 cell centres"
set key top right
set xtics (1, 3, 5, 7, 9)
set grid
set format y "%.0e"
$data << END
1 2.3769e-03 4.7345e-04 7.4751e-04 2.3769e-03
3 2.9623e-04 5.4524e-05 8.4511e-05 7.7534e-04
5 1.0790e-04 1.9704e-05 3.0469e-05 4.6437e-04
7 5.5233e-05 1.0064e-05 1.5552e-05 3.3153e-04
9 3.3459e-05 6.0911e-06 9.4097e-06 2.5781e-04
END
plot $data using 1:2 with linespoints pt 7 lw 2 title "largest (beside a top corner)", \
     $data using 1:4 with linespoints pt 5 lw 2 title "largest, more than 10 columns from the sides", \
     $data using 1:3 with linespoints pt 9 lw 2 title "root mean square", \
     $data using 1:5 with linespoints pt 13 lw 2 title "at the grid's own cell nearest the corner", \
     2.3769e-03/x**2 with lines dt 2 lc "black" title "slope 2", \
     2.3769e-03/x with lines dt 3 lc "gray40" title "slope 1"
