// SPDX-License-Identifier: MIT
#include "file_report.h"

namespace q2wav {

namespace {

// Samples a decoder delays its output by; trimming drops them with the encoder's delay.
constexpr int64_t kDecoderDelay = 529;

// The singular is for exactly 1, so zero reads "0 bytes".
std::string Count(int64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string WavFacts(const OutputFile &file) {
    return std::to_string(file.wav.samples) + " samples, " + std::to_string(file.wav.rate) + " Hz, " +
           std::to_string(file.wav.channels) + (file.wav.channels == 1 ? " channel" : " channels") + " -> " +
           file.path;
}

// Works out from the sample count alone which trimming took place. With 115200 samples in the
// frames, a delay of 576 and a padding of 1344, a count of 113280 means both ends were trimmed,
// 114095 only the start (576 + 529), and 115200 neither. A count that fits no pattern is reported
// as a difference.
std::string TrimmingNote(const StreamScan &scan, int64_t written) {
    const EncoderTag &tag = scan.tag;
    const std::string by = "the " + (tag.encoder.empty() ? std::string("LAME") : tag.encoder) + " tag";
    // The tag's padding includes the 529 samples that the decoder's delay moves from the end to
    // the start. A padding of 1344 so leaves 815 to drop at the end, and 576 + 529 + 815 is again
    // 576 + 1344. A padding of 529 or less leaves none.
    const int64_t tail = tag.padding > kDecoderDelay ? tag.padding - kDecoderDelay : 0;
    // Every frame decoded whole, or a last frame cut short left out.
    const int64_t whole = scan.Samples();
    // With a whole last frame both entries are equal and the second round merely repeats the
    // first. With a cut one of 1152 samples, 115200 is tried first, then 114048.
    const int64_t bases[2] = {whole, scan.lastFrameCut ? whole - scan.lastFrameSamples : whole};
    for (const int64_t base : bases) {
        // Tested before the start-only pattern, which gives the same count when the padding is
        // exactly 529.
        if (tag.present && written == base - tag.delay - tag.padding)
            return "sample-exact by " + by + ": dropped encoder delay " + std::to_string(tag.delay) +
                   " + decoder delay 529 at the start, " + std::to_string(tail) +
                   " padding samples at the end";
        if (tag.present && written == base - tag.delay - kDecoderDelay)
            // A stream cut short lost its padding with its end: then there was nothing to drop.
            return "start trimmed by " + by + " (encoder delay " + std::to_string(tag.delay) +
                   " + decoder delay 529), nothing dropped at the end" +
                   (scan.lastFrameCut ? std::string()
                                      : ": " + std::to_string(tail) + " padding samples kept");
        // Without a tag this is the one test that can match.
        if (written == base)
            return tag.present ? "not trimmed: " + by + "'s encoder delay " + std::to_string(tag.delay) +
                                     " and padding " + std::to_string(tag.padding) +
                                     " were not applied, every decoded sample kept"
                               : std::string("no encoder delay tag: every decoded sample kept");
    }
    // The difference cannot be zero here, since a count equal to `expected` returned in the first
    // round above. That is why "more" and "fewer" are enough below.
    const int64_t expected = tag.present ? whole - tag.delay - tag.padding : whole;
    const int64_t difference = written - expected;
    return "the frames hold " + std::to_string(whole) + " samples" +
           (tag.present ? " (" + std::to_string(expected) + " after trimming by " + by + ")"
                        : std::string()) +
           ": " + std::to_string(difference > 0 ? difference : -difference) +
           (difference > 0 ? " more" : " fewer") + " written";
}

// A stream with nothing to tell gives an empty string, so the caller can append the result
// unconditionally.
std::string StreamNotes(const StreamScan &scan, int64_t clipped) {
    std::string notes;
    auto note = [&notes](const std::string &text) { notes += "; " + text; };
    if (scan.lastFrameCut)
        note("the stream ends inside its last frame (" + Count(scan.cutBytesMissing, "byte", "bytes") +
             " missing)");
    // The bytes skipped inside the stream are told only together with a loss of sync.
    if (scan.resyncs > 0)
        note("lost sync " + Count(scan.resyncs, "time", "times") + ", " +
             Count(scan.junkInside, "byte", "bytes") + " skipped to find it again");
    if (scan.junkBefore > 0)
        note(Count(scan.junkBefore, "byte", "bytes") + " of junk skipped before the first frame");
    if (scan.junkAfter > 0) note(Count(scan.junkAfter, "byte", "bytes") + " of junk after the last frame");
    if (clipped > 0)
        note(Count(clipped, "sample", "samples") +
             " clipped at full scale (--loudness track or album avoids clipping)");
    return notes;
}

// Two rates read as "the scan found 100 audio frames: 44100 Hz (...), then 48000 Hz (...)";
// without any part the colon is left out as well.
std::string ScanFacts(const StreamScan &scan) {
    std::string text = "the scan found " + Count(scan.frames, "audio frame", "audio frames");
    for (size_t index = 0; index < scan.parts.size(); ++index) {
        const RatePart &part = scan.parts[index];
        text += (index == 0 ? ": " : ", then ") + std::to_string(part.rate) + " Hz (" +
                Count(part.frames, "frame", "frames") + ", " + Count(part.samples, "sample", "samples") + ")";
    }
    if (!scan.informationFrame)
        text += "; no information frame";
    else if (!scan.tag.present)
        text += "; an information frame without encoder delay and padding";
    else
        text += "; encoder tag " + (scan.tag.encoder.empty() ? std::string("(unnamed)") : scan.tag.encoder) +
                ": encoder delay " + std::to_string(scan.tag.delay) + ", padding " +
                std::to_string(scan.tag.padding);
    return text;
}

// Without outputs the report stays empty, which also keeps front() below from being called on an
// empty list.
FileReport DescribeConversion(const ConversionResult &result) {
    FileReport report;
    if (result.outputs.empty()) return report;
    int64_t written = 0, clipped = 0;
    // The scan covers the whole stream, so the samples of all its files are added up before they
    // are compared with it.
    for (const OutputFile &file : result.outputs) {
        written += file.wav.samples;
        clipped += file.wav.clipped;
    }
    report.text = WavFacts(result.outputs.front());
    // A WAV file holds one sampling rate: after each change the audio went on in a further file.
    for (size_t index = 1; index < result.outputs.size(); ++index)
        report.text += "; the sampling rate changes, then " + WavFacts(result.outputs[index]);
    report.text += " (" + TrimmingNote(result.scan, written) + ")";
    // The empty target makes each cut file appear under its own path, and the call sets
    // `report.incomplete` by reference.
    report.text += StreamNotes(result.scan, clipped) + MissingAudioNotes(result, "", report.incomplete);
    return report;
}

// `incomplete` is only ever raised here, not cleared, so a caller has to start it at false and may
// collect several results in it.
std::string MissingAudioNotes(const ConversionResult &result, const std::string &shownTarget,
                              bool &incomplete) {
    std::string notes;
    for (const OutputFile &file : result.outputs) {
        if (!file.wav.atSizeLimit) continue;
        notes += "; cut at the largest size a WAV file can have: the rest of the stream is not in " +
                 (shownTarget.empty() ? file.path : shownTarget);
        incomplete = true;
        // Under a shown target the files all go by one name, so a second note would repeat the
        // first.
        if (!shownTarget.empty()) break;
    }
    if (result.inputShrank) {
        notes += "; the input file became shorter while it was converted: the rest of its stream is missing";
        incomplete = true;
    }
    return notes;
}

} // namespace q2wav
