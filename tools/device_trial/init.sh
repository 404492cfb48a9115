#!/bin/sh
# The guest's init (busybox) for tools/device_trial.sh: loads the sound
# modules, then runs each case's copy of the package on the framebuffer
# console. Its lines on the serial console, "trial: ...", are what
# drive.py follows; it waits for the program to end (the host ends it
# through the menu) and then for a command typed on the console.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
say() { echo "trial: $*" >/dev/ttyS0; }

while read -r m; do insmod "/modules/$m.ko" 2>/dev/null || say "module $m not loaded"; done </modules/order
say "devices: $(ls /dev/fb0 /dev/dsp /dev/mixer /dev/input/mice 2>&1 | tr '\n' ' ')"

# run_case NAME: the package in /home/NAME (prepared before), run from the
# console's first terminal; then a shell on that terminal for the host to
# type into.
run_case() {
    # A console an earlier case left in graphics mode may never switch.
    timeout -s KILL 10 chvt 1
    say "case $1 start"
    # Every two seconds the program's processor time (user and system clock
    # ticks, from /proc) and the guest's uptime, for drive.py's figure.
    (
        sleep 1
        while pid=$(pidof septante); do
            read -r up _ </proc/uptime
            say "cpu $1 $up $(cut -d ' ' -f 14,15 "/proc/$pid/stat")"
            sleep 2
        done
    ) &
    (cd "/home/$1" && timeout -s KILL 90 ./septante) >/tmp/out 2>&1
    say "case $1 exit $?"
    wait
    sed 's/^/trial: out: /' /tmp/out >/dev/ttyS0
    say "case $1 save: $(cd "/home/$1/save" && md5sum sav_* 2>/dev/null | tr '\n' ' ')"
    say "case $1 shell"
    timeout -s KILL 40 setsid sh -c 'exec sh -i </dev/tty1 >/dev/tty1 2>&1'
    say "case $1 done"
}

home() {
    cp -R /septante "/home/$1"
    cp /to770.rom "/home/$1/to770.rom"
}

home main
run_case main

home no-rom
rm "/home/no-rom/to770.rom"
run_case no-rom

home fatal
rm -r "/home/fatal/graphics/default"
run_case fatal

# Last: the device nodes stay removed.
home no-mouse
rm -f /dev/input/mice /dev/input/mouse* /dev/psaux /dev/mouse /dev/usbmouse
run_case no-mouse

say "end"
poweroff -f
