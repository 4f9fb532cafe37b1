set output 'Timing4.svg
set terminal svg
set multiplot
set grid
set title "Clients scheduling latency"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/prof.log" using 9 title "design.kelvane.ferrowave.aggregate.BECD9BB0-90F9-48C3-8018-844AD5A32E2C/53" with lines, "/tmp/prof.log" using 17 title "ferrowave-test-microphone/32" with lines, "/tmp/prof.log" using 25 title "ferrowave-test-speakers-b/31" with lines, "/tmp/prof.log" using 33 title "ferrowave-test-recorder/51" with lines, "/tmp/prof.log" using 41 title "ferrowave-test-recorder/52" with lines
unset multiplot
unset output
