// SPDX-License-Identifier: MIT
#include "output/pcm_buffer.h"

#include <new>

#include "output/output_sink.h"

namespace q2 {

// Keeps one reusable block in shared globals: allocation sizes it, the synthesis advances the
// fill, and a flush passes the bytes on and rewinds.
uint8_t *PcmBuffer = nullptr;
int32_t PcmFill = 0;
int32_t PcmBufferSize = 0;

namespace {
// Room for vector stores in the synthesis.
constexpr std::align_val_t kPcmAlignment{64};
} // namespace

int32_t PcmBlockSize(int32_t requestedBytes) {
    if (requestedBytes < kPcmStepBytes) return kPcmStepBytes;
    // A request for 1000 gives 1000 - 104 = 896, seven whole steps.
    return requestedBytes - requestedBytes % kPcmStepBytes;
}

bool AllocatePcmBuffer(int32_t requestedBytes) {
    // Released first, so a failed allocation leaves null and zeros.
    ReleasePcmBuffer();
    const int32_t size = PcmBlockSize(requestedBytes);
    void *block = ::operator new[](static_cast<size_t>(size), kPcmAlignment, std::nothrow);
    if (block == nullptr) return false;
    PcmBuffer = static_cast<uint8_t *>(block);
    PcmBufferSize = size;
    PcmFill = 0;
    return true;
}

void ReleasePcmBuffer() {
    if (PcmBuffer != nullptr) ::operator delete[](PcmBuffer, kPcmAlignment);
    PcmBuffer = nullptr;
    PcmBufferSize = 0;
    PcmFill = 0;
}

int32_t FlushPcmBuffer(OutputSink *sink) {
    if (PcmFill == 0) return 0;
    const int32_t length = PcmFill;
    // Cleared before the write, so even a refused block counts as gone; handing it over again
    // needs its length kept beforehand.
    PcmFill = 0;
    if (sink == nullptr || PcmBuffer == nullptr) return -1;
    return sink->Write(PcmBuffer, length);
}

} // namespace q2
