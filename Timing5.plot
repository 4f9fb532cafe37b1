set output 'Timing5.svg
set terminal svg
set multiplot
set grid
set title "Clients duration"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/prof.log" using 10 title "design.kelvane.ferrowave.aggregate.BECD9BB0-90F9-48C3-8018-844AD5A32E2C/53" with lines, "/tmp/prof.log" using 18 title "ferrowave-test-microphone/32" with lines, "/tmp/prof.log" using 26 title "ferrowave-test-speakers-b/31" with lines, "/tmp/prof.log" using 34 title "ferrowave-test-recorder/51" with lines, "/tmp/prof.log" using 42 title "ferrowave-test-recorder/52" with lines
unset multiplot
unset output
