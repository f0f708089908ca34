#!/bin/sh
# The library must export exactly the 46 engine functions and nothing else: no C++ symbol,
# no helper of the engine's areas, no symbol of a static library it was built from.
set -eu
library=$1
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT

cat <<'NAMES' | sort >"$expected"
MPEG_Init
MPEG_Deinit
MPEG_Open
MPEG_Close
MPEG_Play
MPEG_Stop
MPEG_Pause
MPEG_Resume
MPEG_Seek
MPEG_LastError
MPEG_GetPlayState
MPEG_GetEndOfStream
MPEG_SetInputFilename
MPEG_GetInputFilename
MPEG_SetWAVFilename
MPEG_GetWAVFilename
MPEG_SetOutputMode
MPEG_GetOutputMode
MPEG_SetOutputDevice
MPEG_GetOutputDevice
MPEG_SetAudioDevice
MPEG_GetAudioDevice
MPEG_SetInputMode
MPEG_GetInputMode
MPEG_SetAudioBuffersize
MPEG_GetAudioBuffersize
MPEG_SetAudioBuffers
MPEG_GetAudioBuffers
MPEG_SetPlayPriority
MPEG_GetPlayPriority
MPEG_SetScaleFactor
MPEG_GetScaleFactor
MPEG_SetEqualizer
MPEG_GetEqualizer
MPEG_SetEqualizerValue
MPEG_GetEqualizerValue
MPEG_SetCallback
MPEG_GetPosition
MPEG_GetLength
MPEG_GetFrequency
MPEG_GetBitrate
MPEG_GetChannels
MPEG_GetLayer
MPEG_GetID3Tag
MPEG_GetAudioBufferLoad
MPEG_GetSubbandFloats
NAMES

if [ "$(wc -l <"$expected")" -ne 46 ]; then
    echo "the expected list does not hold 46 names" >&2
    exit 1
fi

# Defined dynamic symbols; the version node of the version script is not a symbol of ours.
nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort >"$actual"

# Every export must be a function (text symbol).
if nm -D --defined-only "$library" | awk '$2 != "A" && $2 != "T" { bad = 1; print "not a function: " $0 } END { exit bad }' >&2; then
    :
else
    exit 1
fi

if ! diff -u "$expected" "$actual"; then
    echo "exported symbols differ from the 46 engine functions (- missing, + extra)" >&2
    exit 1
fi
echo "46 exports, nothing else"
