#!/usr/bin/env bash
# Writes the built-in sounds: three short music tracks and the start-up chime, all synthesised with sox
# (Debian: sox libsox-fmt-base), mono Ogg Vorbis at a low quality so each file stays small.
#   tools/audio/make_audio.sh [resources folder]      (default: the project's resources/)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
resources="${1:-$here/../../resources}"
rate=22050
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One note file: <out> <seconds> <voice> <note or frequency>; a short fade keeps the joins click-free.
note() {
    local out="$1" seconds="$2" voice="$3" pitch="$4"
    if [[ "$pitch" == "-" ]]; then
        sox -q -n -r "$rate" -c 1 "$out" trim 0 "$seconds"
    else
        sox -q -n -r "$rate" -c 1 "$out" synth "$seconds" "$voice" "$pitch" fade q 0.01 "$seconds" 0.06 vol 0.5
    fi
}

# A melody: <out.ogg> <title> <seconds per beat> <voice> <note[:beats]>...; "-" is a rest.
melody() {
    local out="$1" title="$2" beat="$3" voice="$4"
    shift 4
    local index=0 parts=()
    for item in "$@"; do
        local pitch="${item%%:*}" beats=1
        [[ "$item" == *:* ]] && beats="${item##*:}"
        local seconds
        seconds="$(awk -v b="$beat" -v n="$beats" 'BEGIN { printf "%.3f", b * n }')"
        local part
        part="$(printf '%s/%04d.wav' "$work" "$index")"
        note "$part" "$seconds" "$voice" "$pitch"
        parts+=("$part")
        index=$((index + 1))
    done
    if [[ -n "$title" ]]; then
        sox -q "${parts[@]}" -C 0 --comment "TITLE=$title" "$out"
    else
        sox -q "${parts[@]}" -C 0 --comment "" "$out"
    fi
    rm -f "${parts[@]}"
}

mkdir -p "$resources/audio/music" "$resources/audio/test"

melody "$resources/audio/music/track1.ogg" "Morning Ride" 0.3 pluck \
    C4 E4 G4 C5:2 G4 E4 C4:2 D4 F4 A4 D5:2 A4 F4 D4:2 \
    E4 G4 B4 E5:2 B4 G4 E4:2 C4 E4 G4 C5:4 -:2

melody "$resources/audio/music/track2.ogg" "Lakeside Loop" 0.35 sine \
    A3 C4 E4 A4 G4 E4 C4:2 F3 A3 C4 F4 E4 C4 A3:2 \
    G3 B3 D4 G4 F4 D4 B3:2 A3 C4 E4 A4:4 -:2

melody "$resources/audio/music/track3.ogg" "Hill Climb" 0.25 triangle \
    E4 E4 G4 A4 G4 E4 D4:2 C4 D4 E4 G4 E4 D4 C4:2 \
    E4 E4 G4 A4 B4 A4 G4:2 A4 G4 E4 D4 C4:4 -:2 \
    E4 G4 A4 C5:2 A4 G4 E4:2 D4 E4 C4:4 -:2

# A track without tags: players show its file name.
melody "$resources/audio/test/untagged_tone.ogg" "" 0.3 sine C4:2 G4:2 C5:4

# A title tag in Latin-1 (as old tools wrote them), not UTF-8: players show it with U+FFFD for the bad byte.
melody "$resources/audio/test/latin1_title.ogg" $'Caf\xe9 Ride' 0.3 sine C4:2 G4:2 C5:4

# The start-up chime: two bell-like tones, overlapping, with a soft decay.
sox -q -n -r "$rate" -c 1 "$work/bell1.wav" synth 1.6 sine E5 sine E6 remix 1,2 fade q 0.005 1.6 1.3 vol 0.5
sox -q -n -r "$rate" -c 1 "$work/bell2.wav" synth 1.2 sine B5 sine B6 remix 1,2 fade q 0.005 1.2 1.0 vol 0.4 pad 0.35
sox -q -m "$work/bell1.wav" "$work/bell2.wav" -C 0 --comment "TITLE=Velmora start-up chime" \
    "$resources/audio/startup.ogg" trim 0 1.6

ls -l "$resources/audio/startup.ogg" "$resources/audio/music/"*.ogg "$resources/audio/test/"*.ogg
