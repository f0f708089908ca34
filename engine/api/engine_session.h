// SPDX-License-Identifier: MIT
// The objects of the one open stream (input stream, decoder, PCM block, output sink and the
// playback thread) and the transport sequences that create, drive and release them. The
// exports check the context and the play state first and call these only when the call fits.
#pragma once

#include <cstdint>

#include "common/engine_context.h"

namespace q2 {

// Open in play state 1: the stream, its first frame, the output format and the decoder.
// Returns 0, or -1 with the code recorded when an object cannot be created.
int32_t OpenStream(EngineContext &context);
// Open in play state 2: a new decoder for the open stream replaces the former one.
int32_t ReplaceDecoder(EngineContext &context);
// Close in play state 2 (playback stopped first in states 3 and 4).
void CloseStream(EngineContext &context);
// Play in state 2: the sink, then the thread. Returns 0, or -1 with the code recorded.
int32_t StartPlayback(EngineContext &context);
// Stop in state 3 or 4: ends the thread, closes the sink, rewinds; state 2.
void StopPlayback(EngineContext &context);
void PausePlayback(EngineContext &context);
void ResumePlayback(EngineContext &context);
// Seek while playing; the caller has checked stream, sink and state.
bool SeekPlayback(int32_t positionMs);
// The engine-wide defaults that MPEG_Init sets besides the context (header choices, synthesis).
void SetEngineDefaults();
// Everything of the stream released, for MPEG_Deinit and a second MPEG_Init.
void ReleaseSession(EngineContext &context);

bool StreamIsOpen();
bool SinkIsOpen();

// Facts of the open stream (only called while one is open).
int32_t StreamPositionMs(const EngineContext &context);
int32_t StreamLengthMs();
int32_t StreamFrequency();
int32_t StreamBitrate();
int32_t StreamMode();
int32_t StreamLayer();
const unsigned char *StreamTagBlock();
int32_t SinkLoadPercent();

// True on the playback thread (where the played-block callback runs).
bool OnPlaybackThread();

// A code the playback thread left for the caller (an output failure); it stays until
// MPEG_LastError reads it, whatever the exports record meanwhile.
int32_t TakeThreadError();

} // namespace q2
