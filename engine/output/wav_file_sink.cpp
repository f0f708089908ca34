// SPDX-License-Identifier: MIT
#include "output/wav_file_sink.h"

#include <new>

namespace q2 {

// Carries output blocks into a WAV file through a single RiffWaveWriter. Both factories end in
// Open, which begins the file from the context's name and format. WriteBlock appends to it until
// Close finishes the file or Discard abandons it; either sets closed_, and later writes fail.
std::unique_ptr<OutputSink> WavFileSink::Create(EngineContext &context) {
    std::unique_ptr<WavFileSink> sink(new (std::nothrow) WavFileSink(context));
    if (!sink) {
        RecordError(Q2_ERR_MEMORY);
        return nullptr;
    }
    if (!sink->Open()) return nullptr;
    return sink;
}

std::unique_ptr<OutputSink> WavFileSink::CreateAtNewRate(EngineContext &context, NumberedWavFiles &files) {
    if (context.WavFilename == nullptr) return Create(context);
    const int32_t number = files.made + 1;
    if (number > kMostWavFilesPerConversion) {
        RecordError(Q2_ERR_OUTPUT);
        return nullptr;
    }
    files.name = NumberedWavName(context.WavFilename, number);
    if (SameFile(files.name.c_str(), context.InputFilename)) {
        RecordError(Q2_ERR_OUTPUT);
        return nullptr;
    }
    // The sink keeps a reference to files.settings, whose WavFilename points into files.name, so
    // files must outlive the sink.
    CopySettings(context, files.settings);
    files.settings.WavFilename = files.name.c_str();
    std::unique_ptr<OutputSink> sink = Create(files.settings);
    // Counted only on success, so a failed attempt leaves its number to be tried again.
    if (sink) files.made = number;
    return sink;
}

bool WavFileSink::Open() {
    const PcmFormat format{context_.OutputChannels, context_.OutputRate.load(), context_.BitsPerSample};
    file_ = RiffWaveWriter::Create(context_.WavFilename, format);
    if (!file_) {
        RecordError(Q2_ERR_OUTPUT);
        return false;
    }
    return true;
}

WavFileSink::~WavFileSink() {
    if (!closed_ && file_) file_->Finish();
}

int32_t WavFileSink::WriteBlock(const void *block, int32_t length) {
    if (closed_) return Fail();
    if (!file_->Append(block, static_cast<size_t>(length))) return Fail();
    return length;
}

bool WavFileSink::Close() {
    if (closed_) return true;
    closed_ = true;
    bool ok = true;
    if (file_) {
        ok = file_->Finish();
        file_.reset();
        if (!ok) Fail();
    }
    return ok;
}

void WavFileSink::Discard() {
    if (file_) {
        file_->Abandon();
        file_.reset();
    }
    // With file_ already empty, Close only sets closed_ and finishes nothing.
    Close();
}

} // namespace q2
