# SPDX-License-Identifier: MIT
# Sourced by the disc benches: make_album makes album/t01.mp3 ... t20.mp3 in the working folder,
# 20 tracks of 3.5 minutes at 44.1 kHz and 192 kbit/s (70 minutes), eight at a time.
make_album() {
    mkdir -p album
    for i in $(seq -w 1 20); do
        (sox -n -r 44100 -c 2 -b 16 "album/t$i.wav" synth 210 pinknoise synth 210 sine mix \
            "$((200 + 10 * 10#$i))" vol 0.4 && lame --quiet -b 192 "album/t$i.wav" "album/t$i.mp3" &&
            rm "album/t$i.wav") &
        if [ $((10#$i % 8)) -eq 0 ]; then wait; fi
    done
    wait
    [ "$(ls album/*.mp3 | wc -l)" -eq 20 ] || { echo "the album was not made" >&2; exit 2; }
}
