/* SPDX-License-Identifier: MIT */
/*
 * A stand-in engine library for the component's loading rules: every export of quiver2.h,
 * except those that a build switch leaves out, with a play state that follows the transport
 * calls and a position and end flag that the test sets through stub_engine_set.
 *
 *   STUB_WITHOUT_SEEK       MPEG_Seek is missing (the component must refuse the library)
 *   STUB_WITHOUT_CHANNELS   MPEG_GetChannels is missing, and so are the three exports the
 *                           component never binds (it must accept such a library)
 *   STUB_INIT_FAILS         MPEG_Init fails with engine code 3
 *
 * The loading test holds each variant to the export list, engine/include/quiver2_exports.def.
 */
#define QUIVER2_BUILDING
#include "quiver2.h"

#include <stddef.h>

static int32_t state = -1;
static int32_t last_error = 0;
static int32_t position = 0;
static q2_bool end_of_stream = 0;
static int32_t position_reads = 0;

QUIVER2_API void stub_engine_set(int32_t new_position, q2_bool ended) {
    position = new_position;
    end_of_stream = ended;
}

/* How often MPEG_GetPosition was called since the last question. */
QUIVER2_API int32_t stub_engine_position_reads(void) {
    int32_t reads = position_reads;
    position_reads = 0;
    return reads;
}

q2_bool MPEG_Init(void) {
#ifdef STUB_INIT_FAILS
    last_error = 3;
    return 0;
#else
    state = 1;
    last_error = 0;
    return 1;
#endif
}

q2_bool MPEG_Deinit(void) {
    state = -1;
    return 1;
}

int32_t MPEG_Open(void) {
    if (state != 1) return -1;
    state = 2;
    return 0;
}

int32_t MPEG_Close(void) {
    if (state != 2) return -1;
    state = 1;
    end_of_stream = 0;
    return 0;
}

int32_t MPEG_Play(void) {
    if (state != 2) return -1;
    state = 3;
    end_of_stream = 0;
    return 0;
}

int32_t MPEG_Stop(void) {
    if (state != 3 && state != 4) return -1;
    state = 2;
    position = 0;
    return 0;
}

q2_bool MPEG_Pause(void) {
    if (state != 3) return 0;
    state = 4;
    return 1;
}

q2_bool MPEG_Resume(void) {
    if (state != 4) return 0;
    state = 3;
    return 1;
}

#ifndef STUB_WITHOUT_SEEK
q2_bool MPEG_Seek(int32_t position_ms) {
    (void)position_ms;
    return 0;
}
#endif

int32_t MPEG_LastError(void) {
    int32_t code = last_error;
    last_error = 0;
    return code;
}

int32_t MPEG_GetPlayState(void) {
    return state;
}
q2_bool MPEG_GetEndOfStream(void) {
    return end_of_stream;
}

void MPEG_SetInputFilename(const char *name) {
    (void)name;
}
const char *MPEG_GetInputFilename(void) {
    return NULL;
}
void MPEG_SetWAVFilename(const char *name) {
    (void)name;
}
const char *MPEG_GetWAVFilename(void) {
    return NULL;
}
void MPEG_SetOutputMode(int32_t mode) {
    (void)mode;
}
int32_t MPEG_GetOutputMode(void) {
    return 1;
}
#ifndef STUB_WITHOUT_CHANNELS
void MPEG_SetOutputDevice(int32_t device) {
    (void)device;
}
int32_t MPEG_GetOutputDevice(void) {
    return 0;
}
#endif
void MPEG_SetAudioDevice(int32_t device) {
    (void)device;
}
int32_t MPEG_GetAudioDevice(void) {
    return 0;
}
void MPEG_SetInputMode(int32_t mode) {
    (void)mode;
}
#ifndef STUB_WITHOUT_CHANNELS
int32_t MPEG_GetInputMode(void) {
    return 1;
}
#endif
void MPEG_SetAudioBuffersize(int32_t bytes) {
    (void)bytes;
}
int32_t MPEG_GetAudioBuffersize(void) {
    return 16384;
}
void MPEG_SetAudioBuffers(int32_t count) {
    (void)count;
}
int32_t MPEG_GetAudioBuffers(void) {
    return 12;
}
void MPEG_SetPlayPriority(int32_t priority) {
    (void)priority;
}
int32_t MPEG_GetPlayPriority(void) {
    return 0;
}
void MPEG_SetScaleFactor(int32_t gain) {
    (void)gain;
}
int32_t MPEG_GetScaleFactor(void) {
    return 32768;
}
void MPEG_SetEqualizer(q2_bool enabled) {
    (void)enabled;
}
q2_bool MPEG_GetEqualizer(void) {
    return 0;
}
void MPEG_SetEqualizerValue(int32_t band, int32_t value) {
    (void)band;
    (void)value;
}
float MPEG_GetEqualizerValue(int32_t band) {
    (void)band;
    return 1.0f;
}
void MPEG_SetCallback(int32_t kind, q2_bool enable, q2_played_block_callback callback) {
    (void)kind;
    (void)enable;
    (void)callback;
}

int32_t MPEG_GetPosition(void) {
    ++position_reads;
    if (state < 2) {
        last_error = 5;
        return -1;
    }
    return position;
}

int32_t MPEG_GetLength(void) {
    return state >= 2 ? 60000 : -1;
}
int32_t MPEG_GetFrequency(void) {
    return 44100;
}
int32_t MPEG_GetBitrate(void) {
    return 128000;
}
#ifndef STUB_WITHOUT_CHANNELS
int32_t MPEG_GetChannels(void) {
    return 1;
}
#endif
int32_t MPEG_GetLayer(void) {
    return 3;
}
const unsigned char *MPEG_GetID3Tag(void) {
    return NULL;
}
int32_t MPEG_GetAudioBufferLoad(void) {
    return 0;
}
float MPEG_GetSubbandFloats(int32_t index) {
    (void)index;
    return 0.0f;
}
