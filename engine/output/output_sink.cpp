// SPDX-License-Identifier: MIT
#include "output/output_sink.h"

#include <new>

#include "output/device_sink.h"
#include "output/wav_file_sink.h"

namespace q2 {

namespace {

// Any mode without a kind of its own: no output at all, every block refused without an error.
class SilentSink final : public OutputSink {
public:
    static std::unique_ptr<OutputSink> Create(EngineContext &) {
        std::unique_ptr<OutputSink> sink(new (std::nothrow) SilentSink);
        if (!sink) RecordError(Q2_ERR_MEMORY);
        return sink;
    }
    // Made again, as it was.
    static std::unique_ptr<OutputSink> CreateAtNewRate(EngineContext &context, NumberedWavFiles &) {
        return Create(context);
    }

    bool Close() override { return true; }
    void Discard() override {}

private:
    int32_t WriteBlock(const void *, int32_t) override { return -1; }
};

// One row per kind of output: how its sink is made, and made again at a new sampling rate.
struct OutputKind {
    int32_t mode;
    std::unique_ptr<OutputSink> (*create)(EngineContext &context);
    std::unique_ptr<OutputSink> (*createAtNewRate)(EngineContext &context, NumberedWavFiles &files);
};

constexpr OutputKind kOutputKinds[] = {
    {Q2_OP_WAVE_MAPPER, &DeviceSink::Create, &DeviceSink::CreateAtNewRate},
    {Q2_OP_WAVE_FILE, &WavFileSink::Create, &WavFileSink::CreateAtNewRate},
};
constexpr OutputKind kSilentKind{-1, &SilentSink::Create, &SilentSink::CreateAtNewRate};

const OutputKind &KindOf(int32_t mode) {
    for (const OutputKind &kind : kOutputKinds)
        if (kind.mode == mode) return kind;
    return kSilentKind;
}

} // namespace

std::unique_ptr<OutputSink> OutputSink::Create(EngineContext &context) {
    return KindOf(context.OutputMode).create(context);
}

std::unique_ptr<OutputSink> OutputSink::CreateAtNewRate(EngineContext &context, NumberedWavFiles &files) {
    return KindOf(context.OutputMode).createAtNewRate(context, files);
}

int32_t OutputSink::Write(const void *block, int32_t length) {
    if (length < 0 || (block == nullptr && length > 0)) return -1;
    return WriteBlock(block, length);
}

int32_t OutputSink::Fail() {
    failed_.store(true, std::memory_order_release);
    RecordError(Q2_ERR_OUTPUT);
    return -1;
}

} // namespace q2
