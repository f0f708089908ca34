// SPDX-License-Identifier: MIT
// The pipeline's second pass: a file's decoded floats, the gain, the change to CD audio's rate
// (libsoxr, on the floats) and one quantisation to 16 bits, into one writer. The signal is
// quantised once: with TPDF dither where the gain or the resampling changed it; where neither
// did, the engine's own 16-bit samples are written bit for bit, so a file converted at gain 0 dB
// without a change of rate gives exactly the engine's WAV file's samples.
//
// Two outputs: the engine's WAV files (a numbered file after each change of rate, the 46-byte
// header, each put in place by a rename once it is whole, cut at the largest size a RIFF file
// holds), or one file of CD audio (44.1 kHz stereo, the 44-byte header; a file whose rate
// changes stays one track; written through a temporary file renamed into place, cut at the
// largest whole CD frame a WAV file holds). Nothing under a target's name is replaced by a
// part-written file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cdstage/cd_converter.h"
#include "cdstage/cd_wav_writer.h"
#include "pipeline/decoded_source.h"

namespace pipeline {

// The file of each part of the engine's WAV output: the target itself for part 0; empty for a
// part that may not be written.
using PartName = std::function<std::string(int part)>;
// The engine's names: `wav`, then "NAME (2).wav" ... for the parts after changes of rate, as
// many as the engine makes for one conversion (empty beyond).
std::string EnginePartName(const std::string &wav, int part);

struct WriteRequest {
    double gainDb = 0;
    // The engine's WAV files, named by `partName`; or, when `cdTarget` is set, CD audio into
    // that one file; or, when `cdSink` is set, CD audio handed to it (a disc's track).
    PartName partName;
    std::string cdTarget;
    cdstage::CdConverter::Sink cdSink;
    // Above 1, a decoded file's gain, quantisation and writing run on a thread of their own
    // beside the decoder; the output is the same.
    int threads = 1;
    // Where the CD file at `cdTarget` is cut: the largest a WAV file holds (lower in tests).
    uint64_t mostCdFrames = cdstage::kMostCdWavFrames;
};

// One run of one sampling rate as decoded.
struct DecodedPart {
    int32_t rate = 0;
    uint64_t frames = 0;
    int64_t fullScale = 0; // the engine's samples written at -32768 or 32767 (clipped by it)
};

struct WrittenFile {
    std::string path;
    int32_t rate = 0;
    uint64_t frames = 0;
    bool atSizeLimit = false; // cut at the largest size a WAV file holds
};

struct WriteResult {
    bool ok = false;
    bool interrupted = false;
    std::string error;
    std::vector<DecodedPart> parts;
    std::vector<WrittenFile> files; // the WAV files written, in order (one for CD audio)
    uint64_t cdFrames = 0;
    // Samples limited to the 16-bit range by the quantisation of a changed signal (the engine's
    // own clipping is in the parts' fullScale).
    int64_t clipped = 0;
    // The largest magnitude among the 16-bit samples written, full scale 1.0: the output's own
    // sample peak, after the gain, the resampling and the dither.
    double peak = 0;
};

// Why a CD file is not written for a stream without a sample.
inline constexpr const char *kNoAudio = "no MPEG audio frames found";

// Writes `input` as the request says: from `cache` when it holds the whole file and a gain
// is applied, else decoded again.
WriteResult WriteTrack(const std::string &input, const DecodedCache *cache, const WriteRequest &request,
                       const Progress &progress = nullptr);

} // namespace pipeline
