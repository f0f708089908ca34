// SPDX-License-Identifier: MIT
// vectorcheck: decodes an MPEG audio stream (or reads a WAV file made from one) and compares
// it with a reference decoding, reporting the RMS and largest difference in 16-bit LSB and
// whether the ISO/IEC 11172-4 accuracy criterion is met.
//
// Exit codes: 0 the criterion is met, 1 it is not, 2 bad usage or unreadable input,
// 77 an input file is missing and --skip-missing was given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "harness/file_decoder.h"
#include "pcm_compare.h"

namespace {

using vectorcheck::Accuracy;
using vectorcheck::Audio;
using vectorcheck::Difference;

// One run goes straight through main: Parse fills Options, the input paths are checked, and both
// sides are brought into Audio at full scale 1.0. The decoded side comes from the engine's PCM, a
// WAV written during that decode, or a given WAV. MatchChannels fits it to the reference's channel
// count, CompareAligned picks an offset, and Report prints one line and gives the verdict. With
// --ref24 the same three steps run again on the float output, and both verdicts must pass.
constexpr int kPass = 0, kFail = 1, kError = 2, kSkipped = 77;

void Usage() {
    std::fputs(
        "usage: vectorcheck [options] STREAM REFERENCE.pcm\n"
        "       vectorcheck [options] --wav DECODED.wav REFERENCE.pcm\n"
        "  --ref24 FILE.wav     also compare the float output before its 16-bit conversion\n"
        "                       with a 24-bit reference (not with --wav)\n"
        "  --frames N           compare the first N frames only\n"
        "  --frame-samples N    samples per channel and frame (default: the stream's; 1152 with --wav)\n"
        "  --search             also try offsets of one frame either way and keep the best\n"
        "  --ref-channels N     channels of the .pcm reference (default: the stream's or the WAV's)\n"
        "  --require LEVEL      full (default), limited or none\n"
        "  --skip-missing       exit 77 when an input file does not exist\n"
        "  --name NAME          label for the report\n",
        stderr);
}

// True for a directory too; whether a path can be read shows only when it is opened. An empty
// path, meaning an option not given, does not exist.
bool Exists(const std::string &path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// The defaults mean "not given": frames below 0 compares everything, while frameSamples 0 and
// refChannels 0 are replaced in main by values from the stream or the WAV.
struct Options {
    std::string input, reference, ref24, name, wav, writePcm, throughWav;
    int64_t frames = -1;
    int32_t frameSamples = 0;
    int32_t refChannels = 0;
    bool search = false;
    bool skipMissing = false;
    Accuracy required = Accuracy::Full;
};

// The whole text must be a decimal number: "" and "abc" fail because nothing was consumed, "12x"
// because the end is not reached. Callers check the sign and range themselves.
bool ParseInt(const char *text, int64_t &value) {
    char *end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

bool Parse(int argc, char **argv, Options &o) {
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int64_t number = 0;
        if (arg == "--search") {
            o.search = true;
        } else if (arg == "--skip-missing") {
            o.skipMissing = true;
        } else if (arg == "--wav" && hasValue) {
            o.wav = argv[++i];
        } else if (arg == "--through-wav" && hasValue) {
            o.throughWav = argv[++i];
        } else if (arg == "--write-pcm" && hasValue) {
            o.writePcm = argv[++i];
        } else if (arg == "--ref24" && hasValue) {
            o.ref24 = argv[++i];
        } else if (arg == "--name" && hasValue) {
            // ParseInt advances `i` inside the condition. When the value is bad, as in "--frames
            // x", the later branches do not match "--frames" and the final else rejects the
            // command line, so the skipped argument is not lost unnoticed.
            o.name = argv[++i];
        } else if (arg == "--frames" && hasValue && ParseInt(argv[++i], number) && number >= 0) {
            o.frames = number;
        } else if (arg == "--frame-samples" && hasValue && ParseInt(argv[++i], number) && number > 0) {
            o.frameSamples = static_cast<int32_t>(number);
        } else if (arg == "--ref-channels" && hasValue && ParseInt(argv[++i], number) &&
                   (number == 1 || number == 2)) {
            o.refChannels = static_cast<int32_t>(number);
        } else if (arg == "--require" && hasValue) {
            const std::string level = argv[++i];
            if (level == "full")
                o.required = Accuracy::Full;
            else if (level == "limited")
                o.required = Accuracy::Limited;
            else if (level == "none")
                o.required = Accuracy::None;
            else
                return false;
        } else if (!arg.empty() && arg[0] != '-' && count < 2) {
            // Only an argument without a leading dash gets here, and at most two of them; a third
            // falls through to the error below.
            positional[count++] = arg;
        } else {
            return false;
        }
    }
    // With --through-wav the samples compared come from the WAV, so the options that work on the
    // decoder's own float or 16-bit output are refused beside it.
    if (!o.throughWav.empty() && (!o.ref24.empty() || !o.writePcm.empty())) return false;
    // With --wav the single positional argument is the reference, because there is no stream to
    // name; otherwise the stream comes first and the reference second.
    if (!o.wav.empty()) {
        if (count != 1 || !o.ref24.empty() || !o.throughWav.empty()) return false;
        o.reference = positional[0];
    } else {
        if (count != 2) return false;
        o.input = positional[0];
        o.reference = positional[1];
    }
    if (o.name.empty()) o.name = o.wav.empty() ? o.input : o.wav;
    return true;
}

// Writes the samples in the byte order of the host. fclose stands first in the result so that the
// file is closed even after a short write, and because buffered data may fail to reach the disk
// only then.
bool WriteRaw(const std::string &path, const std::vector<int16_t> &samples) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const size_t written = std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file);
    return std::fclose(file) == 0 && written == samples.size();
}

// Relies on the order Full, Limited, None in the enum: a smaller value is a stricter level. Full
// (0) meets a required Limited (1), but None (2) does not.
bool Meets(Accuracy got, Accuracy required) {
    return static_cast<int>(got) <= static_cast<int>(required);
}

// The best of the offsets tried (smallest RMS), all compared over the same number of frames.
Difference CompareAligned(const Audio &decoded, const Audio &reference, const Options &o,
                          int32_t frameSamples) {
    // Options count MPEG frames, Compare counts sample frames: --frames 10 at 1152 samples gives
    // 11520. The -1 passes on as "no limit".
    const int64_t frames = o.frames >= 0 ? o.frames * frameSamples : -1;
    Difference best = vectorcheck::Compare(decoded, reference, frames, 0);
    if (!o.search) return best;
    for (const int64_t offset : {-int64_t{frameSamples}, int64_t{frameSamples}}) {
        const Difference d = vectorcheck::Compare(decoded, reference, frames, offset);
        // An offset with no overlap has an RMS of 0 and would win over every real result, so it
        // must have compared something to count. For the same reason, any real comparison replaces
        // an empty best.
        if (d.frames > 0 && (best.frames == 0 || d.rmsLsb < best.rmsLsb)) best = d;
    }
    return best;
}

bool Report(const char *what, const std::string &name, const Difference &d, int64_t decodedFrames,
            int64_t referenceFrames, Accuracy required) {
    const Accuracy got = vectorcheck::Classify(d);
    // Without the frame check, --require none would pass a comparison that never took place, such
    // as one with --frames 0 or with differing channel counts.
    const bool pass = d.frames > 0 && Meets(got, required);
    std::printf("%s: %s: %lld of %lld decoded / %lld reference sample frames, offset %lld: RMS %.4f LSB, "
                "max %.4f LSB: %s: %s\n",
                name.c_str(), what, static_cast<long long>(d.frames), static_cast<long long>(decodedFrames),
                static_cast<long long>(referenceFrames), static_cast<long long>(d.offset), d.rmsLsb, d.maxLsb,
                vectorcheck::AccuracyName(got), pass ? "PASS" : "FAIL");
    return pass;
}

// Two-channel output against a reference of `channels` channels.
Audio MatchChannels(const Audio &decoded, int32_t channels) {
    // Only two channels against one are reduced. Any other mismatch goes on unchanged, Compare
    // then returns no frames, and Report fails it.
    return channels == 1 && decoded.channels == 2 ? vectorcheck::FirstChannel(decoded) : decoded;
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return kError;
    }
    // The --through-wav and --write-pcm paths are left out because they are outputs and need not
    // exist yet.
    for (const std::string *path : {&o.input, &o.wav, &o.reference, &o.ref24}) {
        if (path->empty() || Exists(*path)) continue;
        std::fprintf(stderr, "%s: %s does not exist\n", o.name.c_str(), path->c_str());
        return o.skipMissing ? kSkipped : kError;
    }

    std::string error;
    Audio decoded, decodedFloats;
    int32_t streamChannels = 0, frameSamples = o.frameSamples;
    int64_t clipCount = 0;
    if (!o.wav.empty()) {
        int32_t rate = 0;
        if (!vectorcheck::ReadWav(o.wav, decoded, rate, error)) {
            std::fprintf(stderr, "%s: %s\n", o.name.c_str(), error.c_str());
            return kError;
        }
        streamChannels = decoded.channels;
        // A WAV file does not record the MPEG frame length, so the default is that of MPEG-1
        // Layers II and III. It sets the unit of --frames and the step of --search.
        if (frameSamples == 0) frameSamples = 1152;
    } else {
        q2::FileDecodeOptions options;
        options.captureFloats = !o.ref24.empty();
        options.wavPath = o.throughWav;
        q2::DecodedFile file;
        if (!q2::DecodeFile(o.input, options, file, error)) {
            std::fprintf(stderr, "%s: %s\n", o.name.c_str(), error.c_str());
            return kError;
        }
        // With no frames decoded, 2 stands in for the stream's count, so that the reference can
        // still be read: ReadRawPcm16 takes a remainder by the channel count.
        streamChannels = file.frames > 0 ? file.streamChannels : 2;
        clipCount = file.clipCount;
        if (frameSamples == 0) frameSamples = file.samplesPerFrame;
        if (!o.writePcm.empty() && !WriteRaw(o.writePcm, file.pcm)) {
            std::fprintf(stderr, "%s: cannot write %s\n", o.name.c_str(), o.writePcm.c_str());
            return kError;
        }
        // The decoder's output is handled as two interleaved channels even when the stream has
        // one; MatchChannels reduces it later if the reference is mono.
        decoded.channels = decodedFloats.channels = 2;
        decoded.samples.reserve(file.pcm.size());
        for (const int16_t s : file.pcm)
            decoded.samples.push_back(s / 32768.0);
        // Copied without scaling, unlike the 16-bit samples above, so the floats must already be
        // at full scale 1.0. They are requested only when --ref24 is given.
        decodedFloats.samples.assign(file.floats.begin(), file.floats.end());
        std::printf("%s: %u frames of layer %d, %d channel(s), %d Hz, %lld clipped samples\n", o.name.c_str(),
                    file.frames, file.layer, file.streamChannels, file.sampleRate,
                    static_cast<long long>(clipCount));
        int32_t rate = 0;
        // ReadWav replaces both the samples and the channel count set above, so from here on the
        // comparison judges the written file and not the PCM in memory.
        if (!o.throughWav.empty() && !vectorcheck::ReadWav(o.throughWav, decoded, rate, error)) {
            std::fprintf(stderr, "%s: %s\n", o.name.c_str(), error.c_str());
            return kError;
        }
        // A wrong rate counts as a failed criterion, not as an error: the file could be read, but
        // its header disagrees with the stream.
        if (!o.throughWav.empty() && rate != file.sampleRate) {
            std::fprintf(stderr, "%s: the WAV file says %d Hz\n", o.name.c_str(), rate);
            return kFail;
        }
    }

    const int32_t refChannels = o.refChannels ? o.refChannels : streamChannels;
    Audio reference;
    if (!vectorcheck::ReadRawPcm16(o.reference, refChannels, reference, error)) {
        std::fprintf(stderr, "%s: %s\n", o.name.c_str(), error.c_str());
        return kError;
    }
    // This must come before the comparison, since Report fails whenever no frames were compared,
    // and two empty sides would then fail too. It also ends the run before any 24-bit reference is
    // read.
    if (decoded.samples.empty() || reference.samples.empty()) {
        // A stream without audio passes against an empty reference (and only against one).
        const bool pass = decoded.samples.empty() && reference.samples.empty();
        std::printf("%s: %s decoded, %s reference: %s\n", o.name.c_str(),
                    decoded.samples.empty() ? "nothing" : "audio",
                    reference.samples.empty() ? "empty" : "non-empty", pass ? "PASS" : "FAIL");
        return pass ? kPass : kFail;
    }
    const Audio matched = MatchChannels(decoded, refChannels);
    bool pass = Report("16-bit", o.name, CompareAligned(matched, reference, o, frameSamples),
                       matched.Frames(), reference.Frames(), o.required);

    if (!o.ref24.empty()) {
        Audio reference24;
        int32_t rate = 0;
        if (!vectorcheck::ReadWav(o.ref24, reference24, rate, error)) {
            std::fprintf(stderr, "%s: %s\n", o.name.c_str(), error.c_str());
            return kError;
        }
        // The 24-bit reference brings its own channel count from its header; --ref-channels
        // applies only to the raw one.
        const Audio floats = MatchChannels(decodedFloats, reference24.channels);
        // Report stands to the left of && so that its line is printed even when the 16-bit
        // comparison has already failed.
        pass = Report("float vs 24-bit", o.name, CompareAligned(floats, reference24, o, frameSamples),
                      floats.Frames(), reference24.Frames(), o.required) &&
               pass;
    }
    return pass ? kPass : kFail;
}
