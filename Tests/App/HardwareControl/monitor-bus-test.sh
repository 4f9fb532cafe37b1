#!/usr/bin/env bash
# The udev rule's judge of I2C buses (Resources/udev/monitor-bus) on a made-up sysfs: the buses the
# program drives for monitor volume — an HDMI connector's DDC bus, a DisplayPort connector's DDC bus or
# AUX channel below it — are a monitor's; the graphics card's other buses, an internal panel's, a
# main-board bus and names that are no bus are not.
set -euo pipefail
judge="$(dirname "$0")/../../../Resources/udev/monitor-bus"
sysfs=$(mktemp -d)
trap 'rm -rf "$sysfs"' EXIT
gpu=devices/pci0000:00/0000:00:02.0
mkdir -p "$sysfs/bus/i2c/devices" "$sysfs/class/drm"
adapter() {  # adapter <name> <parent folder below sysfs>
  mkdir -p "$sysfs/$2/$1"
  ln -s "../../../$2/$1" "$sysfs/bus/i2c/devices/$1"
}
connector() {  # connector <name> [ddc adapter folder below sysfs]
  mkdir -p "$sysfs/$gpu/drm/card0/$1"
  ln -s "../../$gpu/drm/card0/$1" "$sysfs/class/drm/$1"
  [[ -z "${2:-}" ]] || ln -s "$sysfs/$2" "$sysfs/$gpu/drm/card0/$1/ddc"
}
adapter i2c-1 "$gpu"                                # the HDMI port's DDC bus
adapter i2c-2 "$gpu"                                # another bus of the graphics card (a panel's)
adapter i2c-3 "$gpu"                                # the DisplayPort connector's DDC bus
adapter i2c-4 "$gpu/drm/card0/card0-DP-1"           # the AUX channel below the DisplayPort connector
adapter i2c-5 devices/pci0000:00/0000:00:1f.4       # the main board's SMBus
adapter i2c-6 "$gpu/drm/card0/card0-eDP-1"          # the laptop panel's AUX channel
connector card0-HDMI-A-1 "$gpu/i2c-1"
connector card0-DP-1 "$gpu/i2c-3"
connector card0-eDP-1 "$gpu/i2c-2"
connector card0-VGA-1

failed=0
expect() {  # expect <bus> <yes|no>
  local answer=no
  FERROWAVE_SYSFS="$sysfs" sh "$judge" "$1" && answer=yes
  [[ "$answer" == "$2" ]] || { echo "monitor-bus $1: $answer, expected $2" >&2; failed=1; }
}
expect i2c-1 yes
expect i2c-3 yes
expect i2c-4 yes
expect i2c-2 no
expect i2c-5 no
expect i2c-6 no
expect i2c-9 no
expect i2c-1/../i2c-5 no
expect "" no
expect card0-DP-1 no
((failed == 0)) && echo "monitor-bus: the monitors' buses and no other"
exit $failed
