set output 'Timing3.svg
set terminal svg
set multiplot
set grid
set title "Clients end date"
set xlabel "audio cycles"
set ylabel "usec"
plot "/tmp/prof.log" using 1 title "Audio period" with lines, "/tmp/prof.log" using 8 title "design.kelvane.ferrowave.aggregate.BECD9BB0-90F9-48C3-8018-844AD5A32E2C/53" with lines, "/tmp/prof.log" using 16 title "ferrowave-test-microphone/32" with lines, "/tmp/prof.log" using 24 title "ferrowave-test-speakers-b/31" with lines, "/tmp/prof.log" using 32 title "ferrowave-test-recorder/51" with lines, "/tmp/prof.log" using 40 title "ferrowave-test-recorder/52" with lines
unset multiplot
unset output
