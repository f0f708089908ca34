// SPDX-License-Identifier: MIT
// Output mode 2: the blocks are appended to a RIFF WAVE file, written as a temporary file beside
// WavFilename that Close puts in place. A WAV file holds one sampling rate: at a change of rate
// the audio goes on in the next numbered file beside the first.
#pragma once

#include <memory>

#include "output/output_sink.h"
#include "output/riff_wave_writer.h"

namespace q2 {

class WavFileSink final : public OutputSink {
public:
    // Null, with error 1 recorded, when the file cannot be begun; error 2 when memory runs out.
    static std::unique_ptr<OutputSink> Create(EngineContext &context);
    // The file so far is kept as it is and the audio goes on in the next numbered file beside
    // it, made from settings that name it, so that the caller's file name stays as the caller
    // set it. Null (error 1 recorded) past the most files a conversion makes and when the
    // numbered name is the input file.
    static std::unique_ptr<OutputSink> CreateAtNewRate(EngineContext &context, NumberedWavFiles &files);

    // Finishes a file that was not closed.
    ~WavFileSink() override;

    // Finishes the file, writing both sizes, and puts it in place under the WAV name; after a
    // failed Write the file is removed instead and the name left as it was.
    bool Close() override;
    void Discard() override;
    bool LimitReached() const override { return file_ && file_->LimitReached(); }

private:
    explicit WavFileSink(EngineContext &context) : context_(context) {}
    bool Open();
    int32_t WriteBlock(const void *block, int32_t length) override;

    EngineContext &context_;
    bool closed_ = false;
    std::unique_ptr<RiffWaveWriter> file_;
};

} // namespace q2
