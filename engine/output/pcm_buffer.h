// SPDX-License-Identifier: MIT
// The engine's one PCM block: the synthesis appends each step's samples to it, and
// a full block (or the last, partly filled one) is handed to the output sink.
//
// Only the playback thread touches PcmBuffer and PcmFill while it runs; the caller's
// thread allocates, resets and releases them while no thread runs.
#pragma once

#include <cstdint>

namespace q2 {

class OutputSink;

// Bytes one synthesis step writes at most: 32 stereo frames of 16-bit samples.
// Every narrower step (mono, 8-bit, down-sampled) divides it.
inline constexpr int32_t kPcmStepBytes = 128;

// The block size used for a requested AudioBufferSize: rounded down to a multiple of
// kPcmStepBytes and at least kPcmStepBytes, so that a block filled step by step is
// exactly full and never written past its end.
int32_t PcmBlockSize(int32_t requestedBytes);

// The block itself; null while no stream is open. Aligned to 64 bytes.
extern uint8_t *PcmBuffer;
// Bytes of PcmBuffer filled so far.
extern int32_t PcmFill;
// Usable bytes of PcmBuffer (PcmBlockSize of the size it was allocated with), 0 without
// a block. The synthesis flushes once PcmFill >= PcmBufferSize: it must compare with this
// value, not with the context's AudioBufferSize, which may not be a multiple of a step.
extern int32_t PcmBufferSize;

// Allocates the block for the requested AudioBufferSize (replacing any former one) and
// sets PcmFill to 0. Returns false, with no block, when the memory cannot be had; the
// caller records the error.
bool AllocatePcmBuffer(int32_t requestedBytes);

// Releases the block; PcmBuffer null, PcmFill and PcmBufferSize 0.
void ReleasePcmBuffer();

// Hands PcmBuffer[0..PcmFill) to the sink when PcmFill is not 0 and sets PcmFill to 0.
// Returns what the sink's Write returned (0 when there was nothing to hand over, -1
// without a sink). Callers that must tell a failure from a block dropped while paused
// ask the sink's Failed().
int32_t FlushPcmBuffer(OutputSink *sink);

} // namespace q2
