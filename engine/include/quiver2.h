/* SPDX-License-Identifier: MIT */
/*
 * Quiver2 — MPEG-1/2/2.5 audio Layer I, II and III decoding engine.
 *
 * The engine is driven only through these functions. It keeps one engine
 * context and at most one open stream per process. Every call records its
 * outcome in an engine-wide error code that MPEG_LastError reads and clears.
 * Call the functions from one thread. Calls made from several threads at once
 * are taken one after another (each waits for the one that is running), so
 * such misuse corrupts nothing, but the order of the calls, and which call's
 * code MPEG_LastError reads, are then left to chance.
 *
 * Text arguments are kept as pointers, not copied: the caller keeps the text
 * alive and unchanged for as long as the engine may read it (the input file
 * name until MPEG_Open, the WAV file name while playing).
 *
 * A boolean crosses the boundary as one byte: 1 true, 0 false.
 */
#ifndef QUIVER2_H
#define QUIVER2_H

#include <stdint.h>

#if defined(QUIVER2_BUILDING)
#define QUIVER2_API __attribute__((visibility("default")))
#else
#define QUIVER2_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char q2_bool;

/* Error codes read with MPEG_LastError. Code 4 is never recorded. The transport
   calls (MPEG_Open, MPEG_Close, MPEG_Play, MPEG_Stop, MPEG_Pause, MPEG_Resume)
   refuse a play state or input mode that does not fit by their result alone. */
enum {
    Q2_ERR_NONE = 0,
    /* The output failed during playback: the device or WAV file did not take a
       block, a WAV file could not be finished (also at MPEG_Stop or MPEG_Close),
       or the output for a new sampling rate could not be opened; a failure of
       the playback thread is kept until MPEG_LastError reads it. Also: MPEG_Seek,
       MPEG_GetAudioBufferLoad or MPEG_GetSubbandFloats while there is no output. */
    Q2_ERR_OUTPUT = 1,
    /* MPEG_Open: the PCM block cannot be allocated. MPEG_Play: the output cannot
       be created, which includes a device or WAV file that cannot be opened. */
    Q2_ERR_MEMORY = 2,
    /* A query or setting in a play state it does not fit, or an equalizer band
       outside 1..32; the context, decoder or playback thread cannot be created. */
    Q2_ERR_ENGINE = 3,
    /* The input file cannot be opened or read (or its reader cannot be created),
       a header is invalid, or no stream is open. */
    Q2_ERR_STREAM = 5,
    /* No context (before MPEG_Init or after MPEG_Deinit); MPEG_GetPosition or
       MPEG_GetLength in an input mode other than 1 (4 excepted for the length);
       MPEG_SetAudioBuffersize with 0 or while playing or paused. */
    Q2_ERR_NOT_INITIALISED = 6
};

/* Play states returned by MPEG_GetPlayState (-1 without a context). */
enum {
    Q2_STATE_INITIALISED = 1,
    Q2_STATE_STOPPED = 2, /* stream open, not playing */
    Q2_STATE_PLAYING = 3,
    Q2_STATE_PAUSED = 4
};

/* Output modes (MPEG_SetOutputMode). Only 1 and 2 produce output. */
enum {
    Q2_OP_NONE = 0,
    Q2_OP_WAVE_MAPPER = 1, /* the sound device numbered by MPEG_SetAudioDevice */
    Q2_OP_WAVE_FILE = 2,   /* a RIFF WAVE file named by MPEG_SetWAVFilename */
    Q2_OP_CALLBACK = 3,
    Q2_OP_DSOUND = 4,
    Q2_OP_MIDAS = 5
};

/* Input modes (MPEG_SetInputMode). Only 1 plays; 4 makes MPEG_GetLength answer 10000. */
enum {
    Q2_IP_NONE = 0,
    Q2_IP_MPEG = 1,
    Q2_IP_WAV = 2,
    Q2_IP_MIDI = 3,
    Q2_IP_CDAUDIO = 4,
    Q2_IP_MIDAS = 5
};

/* Thread priorities accepted by MPEG_SetPlayPriority. */
enum {
    Q2_PRIORITY_IDLE = -15,
    Q2_PRIORITY_LOWEST = -2,
    Q2_PRIORITY_BELOW_NORMAL = -1,
    Q2_PRIORITY_NORMAL = 0,
    Q2_PRIORITY_ABOVE_NORMAL = 1,
    Q2_PRIORITY_HIGHEST = 2,
    Q2_PRIORITY_TIME_CRITICAL = 15
};

/*
 * Receives each block the sound device has finished playing, exactly as it was
 * played: the bytes (owned by the engine, valid during the call) and copies of
 * the sample width, channel count and rate it was played at and of its length
 * in bytes. The length is the buffer size, or less for a shorter block (the
 * last one of a stream, the last one before a change of sampling rate).
 * Called on the playback thread, output mode 1 only. From there the transport
 * functions (MPEG_Init, MPEG_Deinit, MPEG_Open, MPEG_Close, MPEG_Play,
 * MPEG_Stop, MPEG_Pause, MPEG_Resume, MPEG_Seek) are refused with error 3 and
 * their failure value (false for MPEG_Init and MPEG_Deinit); the others work.
 */
typedef void (*q2_played_block_callback)(const void *block, const int32_t *bits_per_sample,
                                         const int32_t *channels, const int32_t *rate,
                                         const int32_t *buffer_size);

/* Life cycle and transport */
QUIVER2_API q2_bool MPEG_Init(void);
QUIVER2_API q2_bool MPEG_Deinit(void);
/* MPEG_Open of a file that cannot be opened or holds fewer than 127 bytes
   returns 0 all the same, with error 5 and the stream open (state 2);
   MPEG_Play of such a stream is refused with -1 and error 5, and nothing is
   written. */
QUIVER2_API int32_t MPEG_Open(void);
QUIVER2_API int32_t MPEG_Close(void);
QUIVER2_API int32_t MPEG_Play(void);
QUIVER2_API int32_t MPEG_Stop(void);
QUIVER2_API q2_bool MPEG_Pause(void);
QUIVER2_API q2_bool MPEG_Resume(void);
/* While playing (state 3): moves to position_ms and drops what the device has
   queued, so the new position is heard at once; it does not wait for the
   device. False for a position in the first frame or past the end, and once
   the stream has been played out (MPEG_GetEndOfStream true); a seek while the
   device still plays the end of the stream is played. */
QUIVER2_API q2_bool MPEG_Seek(int32_t position_ms);
QUIVER2_API int32_t MPEG_LastError(void);
QUIVER2_API int32_t MPEG_GetPlayState(void);
QUIVER2_API q2_bool MPEG_GetEndOfStream(void);

/* Settings */
QUIVER2_API void MPEG_SetInputFilename(const char *name);
QUIVER2_API const char *MPEG_GetInputFilename(void);
/* The WAV file of output mode 2. MPEG_Play never opens, cuts or creates a
   file of this name: the WAV is written to a temporary file beside it,
   ".NAME.PID.part" (".NAME.PID-2.part", "-3", ... when that name is taken;
   NAME is shortened from its end when the result would be too long a file
   name), and renamed over NAME when it is finished: at MPEG_Stop, MPEG_Close
   or MPEG_Deinit after the stream has ended or been stopped, and at a change
   of the sampling rate. The rename replaces a link at NAME, not the file it
   leads to. A conversion that fails (a write error, a full disk, a file that
   cannot be made at a rate change) removes its temporary file and leaves
   whatever had the name as it was. A name that is the input file (the same
   file, links followed) is refused by MPEG_Play with error 2, and so is a
   name held by anything but a regular file or a link: a FIFO, a device, a
   socket, or a link to one of them is left as it is (a file kind that
   appears there during the conversion ends it with error 1).
   A WAV file holds one sampling rate: when the stream's rate changes, the
   file is finished and the audio goes on in "NAME (2).EXT" (" (3)" after the
   next change, and so on: the k-th file always has the k-th name, replacing
   whatever had it as NAME is replaced), so that converting the same stream
   again makes the same files. A conversion makes at most 16 files (NAME and
   " (2)" to " (16)"); at the next change it ends with error 1, the files
   made so far kept whole.
   A WAV file holds at most 4294967256 data bytes (the file is then
   4294967302 bytes long): a conversion that reaches that size is cut there,
   the file is finished and kept, and the stream ends as at its end (no
   error). A data size of exactly 4294967256 bytes tells that it was cut. */
QUIVER2_API void MPEG_SetWAVFilename(const char *name);
QUIVER2_API const char *MPEG_GetWAVFilename(void);
QUIVER2_API void MPEG_SetOutputMode(int32_t mode);
QUIVER2_API int32_t MPEG_GetOutputMode(void);
/* The sound device of output mode 1 (both setters set the same number):
   0 is the system's default output, 1 and up the outputs in the order the
   sound system lists them; -1 is the default output too. */
QUIVER2_API void MPEG_SetOutputDevice(int32_t device);
QUIVER2_API int32_t MPEG_GetOutputDevice(void);
QUIVER2_API void MPEG_SetAudioDevice(int32_t device);
QUIVER2_API int32_t MPEG_GetAudioDevice(void);
QUIVER2_API void MPEG_SetInputMode(int32_t mode);
QUIVER2_API int32_t MPEG_GetInputMode(void);
/* Bytes per PCM block and device buffer. The size used for blocks is rounded
   down to a multiple of 128 (one synthesis step), and is at least 128. Set
   while a stream is open (state 2), it applies from the next MPEG_Play. */
QUIVER2_API void MPEG_SetAudioBuffersize(int32_t bytes);
QUIVER2_API int32_t MPEG_GetAudioBuffersize(void);
QUIVER2_API void MPEG_SetAudioBuffers(int32_t count);
QUIVER2_API int32_t MPEG_GetAudioBuffers(void);
QUIVER2_API void MPEG_SetPlayPriority(int32_t priority);
QUIVER2_API int32_t MPEG_GetPlayPriority(void);
/* Output gain; 32768 is unity. While playing it applies from the next frame. */
QUIVER2_API void MPEG_SetScaleFactor(int32_t gain);
QUIVER2_API int32_t MPEG_GetScaleFactor(void);
QUIVER2_API void MPEG_SetEqualizer(q2_bool enabled);
QUIVER2_API q2_bool MPEG_GetEqualizer(void);
/* band 1..32; the gain is value / 100, truncated toward zero. */
QUIVER2_API void MPEG_SetEqualizerValue(int32_t band, int32_t value);
QUIVER2_API float MPEG_GetEqualizerValue(int32_t band);
/* kind 0 is the played-block callback; other kinds are ignored. */
QUIVER2_API void MPEG_SetCallback(int32_t kind, q2_bool enable, q2_played_block_callback callback);

/* Stream and output facts */
QUIVER2_API int32_t MPEG_GetPosition(void);
QUIVER2_API int32_t MPEG_GetLength(void);
QUIVER2_API int32_t MPEG_GetFrequency(void);
QUIVER2_API int32_t MPEG_GetBitrate(void);
/* The header's mode: 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel. */
QUIVER2_API int32_t MPEG_GetChannels(void);
QUIVER2_API int32_t MPEG_GetLayer(void);
/* The file's 128-byte ID3 version 1 tag, or null; valid until MPEG_Close. */
QUIVER2_API const unsigned char *MPEG_GetID3Tag(void);
/* Fill level of the device queue in percent; 0 while the device is opened
   again at a new sampling rate. */
QUIVER2_API int32_t MPEG_GetAudioBufferLoad(void);
QUIVER2_API float MPEG_GetSubbandFloats(int32_t index);

#ifdef __cplusplus
}
#endif

#endif /* QUIVER2_H */
