// SPDX-License-Identifier: MIT
// The open MPEG audio input: reads the frames of a file in order into its frame buffers, passing
// over an information frame first in the stream, and moves in the stream (seek, rewind). The parts
// it ties together each have a file of their own:
//   StreamFile     (stream_file.h)     the file, its trailing tag and where its audio lies;
//   FrameSearch    (frame_search.h)    finding the frame headers, in sync or by a search;
//   FrameBuffers   (frame_buffers.h)   the frame buffers, the bit reader and the Layer III reservoir;
//   StreamMetrics  (stream_metrics.h)  the header scan, frame count, length, position, seek targets.
//
// Reading a file's frames in order and decoding them (engine/harness/file_decoder.cpp does this
// for a whole file):
//   InputStream stream(context); // context.InputFilename names the file
//   std::unique_ptr<Decoder> decoder(Decoder::Create(downsample, context, sink, stream));
//   for (FrameRead got; (got = stream.ReadFrame(header)) != FrameRead::End;)
//       if (got == FrameRead::Frame) decoder->DecodeFrame(header);
#pragma once

#include <cstdint>

#include "common/engine_context.h"
#include "input/bit_reader.h"
#include "input/frame_buffers.h"
#include "input/frame_header.h"
#include "input/frame_search.h"
#include "input/stream_file.h"
#include "input/stream_metrics.h"

namespace q2 {

class InputStream {
public:
    // Most bytes one ReadFrame call examines while it looks for a frame before it returns Searching.
    static constexpr int32_t SearchLimit = 64 * 1024;
    // Most ReadFrame calls a seek makes to find a frame where it lands.
    static constexpr int32_t SeekSearchCalls = 16;

    // Opens context.InputFilename. A file that cannot be opened, or whose last 128 bytes cannot be
    // read, records error 5; the object exists all the same and every later read ends.
    explicit InputStream(EngineContext &context);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // Reads the next frame: Frame, its header decoded into `header`, its data in Buffers() and the
    // reader at its first data byte; Searching: none this time (at most SearchLimit bytes are examined
    // per call: call again); End: the data has ended. An information frame (Xing/Info/VBRI) first in
    // the stream is read but never delivered: its counts go to Metrics() and the next frame is
    // returned instead.
    FrameRead ReadFrame(FrameHeader &header);

    // Moves to the frame that holds `ms` (Metrics().FrameAt and SeekOffsetForFrame) and reads it
    // (not to be decoded) into the header the last ReadFrame was given; FrameCounter becomes that
    // frame's number + 1. False, changing nothing, for a position in the first frame or at or beyond
    // the frame count, and when no frame is found within SeekSearchCalls calls.
    bool SeekMs(int32_t ms);
    // Back to the first frame of the stream; FrameCounter 0. The remembered header words are kept.
    void Rewind();

    // The current frame: its data, the bit reader over them and the Layer III reservoir.
    FrameBuffers &Buffers() { return buffers_; }
    const FrameBuffers &Buffers() const { return buffers_; }
    const StreamMetrics &Metrics() const { return metrics_; }
    const FrameSearch &Search() const { return search_; }
    const StreamFile &File() const { return file_; }

    bool Opened() const { return file_.Opened(); }
    void CloseFile() { file_.Close(); }
    // The tag block (ID3 version 1 layout, 128 bytes) or null when the file has none.
    const uint8_t *TagBlock() { return file_.TagBlock(); }

private:
    bool MayBeInformationFrame(const FrameHeader &header) const;
    bool Redeliver();

    EngineContext &context_;
    StreamFile file_;
    FrameSearch search_;
    StreamMetrics metrics_;
    FrameBuffers buffers_;
    uint64_t searchFrom_ = 0;           // before a frame is found: where the search goes on (junk before it)
    FrameHeader *lastHeader_ = nullptr; // the header the last ReadFrame decoded into (for SeekMs)
    uint32_t repeatCounter_ = 0;
    uint32_t deliveredWord_ = 0; // header word of the last frame ReadFrame returned
};

} // namespace q2
