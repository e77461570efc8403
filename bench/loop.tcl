# Baseline for the CPU comparison: the plain Tcl way to animate a canvas. Every 33 ms it deletes
# the items tagged "f" and creates again the items of one recorded frame of the stage (a file of
# ".c create ..." lines written by frame_bench --dump), on a canvas placed like the stage.
#
#   wish loop.tcl ITEMS_FILE [hold]
#
# With "hold", one hidden item per colour and font keeps them allocated in Tk between frames,
# as the program's TkCanvas does; without it, Tk frees them with the last item every frame.

lassign $argv items_file hold
set sw [winfo screenwidth .]
set top [expr {[winfo screenheight .] - 80 - 150}]
wm overrideredirect . 1
wm geometry . ${sw}x150+0+$top
canvas .c -width $sw -height 150 -background #FF00FF -highlightthickness 0
pack .c

set f [open $items_file]
set body [read $f]
close $f

if {$hold eq "hold"} {
    foreach line [split $body \n] {
        if {$line eq ""} continue
        foreach {name value} [lrange $line 3 end] {
            switch -- $name {
                -fill - -outline { if {$value ne ""} { dict set colours $value 1 } }
                -font { dict set fonts $value 1 }
            }
        }
    }
    foreach c [dict keys $colours] { .c create line -10 -10 -9 -9 -fill $c -tags held }
    foreach f [dict keys $fonts] { .c create text -10 -10 -text . -font $f -tags held }
}

proc frame {} [string cat ".c delete f\n" $body "\nafter 33 frame\n"]
after 33 frame
