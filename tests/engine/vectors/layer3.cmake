# SPDX-License-Identifier: MIT
# Layer III compliance streams (MPEG-1 and MPEG-2 lower sampling frequencies), the
# MPEG-2.5 streams, and the damaged and unusual Layer III streams of robustness/.
# Included by this folder's CMakeLists.txt; uses vector_test() and ${iso} from there.
set(mpeg25 ${KESTREL_VECTORS_DIR}/mpeg25)
set(robustness ${KESTREL_VECTORS_DIR}/robustness)
set(layer3_tests ${PROJECT_SOURCE_DIR}/tests/engine/decoder/layer3)

# The references of he_*, hecommon and si* are one frame shorter than their streams and
# that of l3-compl covers 216 of its 217 frames: vectorcheck compares what both hold.
foreach(stream l3-compl l3-he_32khz l3-he_48khz l3-he_free l3-hecommon l3-si l3-si_block
               M2L3_bitrate_16_all M2L3_bitrate_24_all M2L3_noise)
    vector_test(${stream} --search)
endforeach()

# Two well-known decoders disagree with these references by hundreds of LSB: reported,
# not required.
foreach(stream l3-test45 l3-test46)
    vector_test(${stream} --search --require none)
endforeach()

# l3-he_mode switches between one and two channels; its reference follows the stream's
# channel count frame by frame, while the engine always outputs two channels.
kestrel_test(NAME l3-he_mode
    COMMAND sh ${layer3_tests}/prepared_vector.sh
        $<TARGET_FILE:layer3_reference_prep> stereo ${iso}/l3-he_mode.bit ${iso}/l3-he_mode.pcm
        ${CMAKE_CURRENT_BINARY_DIR}/l3-he_mode-stereo.pcm
        -- $<TARGET_FILE:vectorcheck> --skip-missing --name l3-he_mode --ref-channels 2
        ${iso}/l3-he_mode.bit ${CMAKE_CURRENT_BINARY_DIR}/l3-he_mode-stereo.pcm
    LABELS vectors)

# l3-sin1k0db begins 215 bytes into a stream: its first two frames reach back to main
# data the file does not hold, and its reference leaves them out (315 of 317 frames). The
# engine outputs them as silence, so the reference gets two silent frames in front.
kestrel_test(NAME l3-sin1k0db
    COMMAND sh ${layer3_tests}/prepared_vector.sh
        $<TARGET_FILE:layer3_reference_prep> prepend 2 2 1152 ${iso}/l3-sin1k0db.pcm
        ${CMAKE_CURRENT_BINARY_DIR}/l3-sin1k0db-aligned.pcm
        -- $<TARGET_FILE:vectorcheck> --skip-missing --name l3-sin1k0db --search
        ${iso}/l3-sin1k0db.bit ${CMAKE_CURRENT_BINARY_DIR}/l3-sin1k0db-aligned.pcm
    LABELS vectors)

# MPEG-2.5 at 8000, 11025 and 12000 Hz, with peer references.
foreach(stream l3-mpeg25-11.025k-j l3-mpeg25-11.025k-vbr-s l3-mpeg25-12k-m l3-mpeg25-8k-j)
    kestrel_test(NAME ${stream}
        COMMAND vectorcheck --skip-missing --name ${stream} --search ${mpeg25}/${stream}.mp3 ${mpeg25}/${stream}.pcm
        LABELS vectors)
endforeach()

# Damaged and unusual streams: no crash, no hang, and every frame found yields its samples.
foreach(stream big-iscf compl-sideinfo-bigvalues compl-sideinfo-blocktype compl-sideinfo-size
               he_44_48khz id3v1-apetag id3v1 id3v2-only sideinfo-size sin1k0db_lame_vbrtag small
               vbrtag-corrupted vbrtag-empty vbrtag-noframes vbrtag-only)
    kestrel_test(NAME l3-nonstandard-${stream}
        COMMAND layer3_stream_check ${robustness}/l3-nonstandard-${stream}.bit
            ${robustness}/l3-nonstandard-${stream}.pcm
        TIMEOUT 60
        LABELS vectors)
endforeach()
