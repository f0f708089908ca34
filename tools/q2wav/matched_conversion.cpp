// SPDX-License-Identifier: MIT
#include "matched_conversion.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "loudness/report.h"
#include "output_names.h"
#include "pipeline/cd_frames.h"
#include "pipeline/track_writer.h"

namespace q2wav {

namespace {

ConversionResult Failed(std::string why) {
    ConversionResult result;
    result.outcome = ConversionResult::Outcome::Failed;
    result.error = std::move(why);
    return result;
}

// The progress callback of the pipeline, with the engine path's shape.
pipeline::Progress Forward(const ProgressReport &progress) {
    // An empty report has to stay empty: wrapped in the lambda it would look set, and would then
    // be called.
    if (!progress) return nullptr;
    // Holds the report by reference, so the callback must not outlive the call it is made for.
    return [&progress](int32_t position, int32_t length) { return progress(position, length); };
}

// The decoded parts as the report of a CD file tells them: as the engine's WAV files would be.
std::vector<OutputFile> DecodedOutputs(const std::vector<pipeline::DecodedPart> &parts,
                                       const std::string &wav) {
    std::vector<OutputFile> outputs;
    for (size_t index = 0; index < parts.size(); ++index) {
        OutputFile file;
        // The first part has the plain name, and the part at index 1 gets number 2.
        file.path = index == 0 ? wav : NumberedName(wav, static_cast<int>(index) + 1);
        file.wav.valid = file.wav.whole = true;
        file.wav.rate = parts[index].rate;
        // Two channels of 16-bit samples make 4 bytes a frame.
        file.wav.channels = 2;
        file.wav.blockAlign = 4;
        file.wav.samples = static_cast<int64_t>(parts[index].frames);
        file.wav.clipped = parts[index].fullScale;
        outputs.push_back(file);
    }
    return outputs;
}

// "-inf" for a silent track's loudness, which sscanf's %lg reads on some libraries only.
double LevelOf(const char *text) {
    return std::strcmp(text, "-inf") == 0 ? -std::numeric_limits<double>::infinity()
                                          : std::strtod(text, nullptr);
}

} // namespace

// Settles the gain first, then decodes and writes the track with it. The samples go to one of
// three targets: the places of a disc, a single CD audio file, or plain WAV files, one for each
// sampling rate. Until the end every failure returns through `abandon`, so that plain files
// already made are dealt with in one way.
MatchedConversion ConvertMatched(const ConversionRequest &request, const loudness::Settings &settings,
                                 const loudness::TrackGain *decided, const ProgressReport &progress,
                                 int analysisThreads, bool cd, const cdstage::SourcePlacement *placement) {
    MatchedConversion matched;
    const std::string &input = request.input;
    // Asked before the scan, so that an unreadable file is reported with the system's own reason.
    if (access(input.c_str(), R_OK) != 0) {
        matched.result = Failed(std::string(std::strerror(errno)));
        return matched;
    }
    const StreamScan scan = ScanStream(input);
    // CD audio is one file whatever the rates: only the engine's files take numbered names.
    const std::string refusal = cd ? std::string() : NumberedNamesRefusal(request, scan);
    if (!refusal.empty()) {
        matched.result = Failed(refusal);
        return matched;
    }
    const PartNames names(request.wav);
    // For plain files, removes what was made and, unless interrupted, lists the files that remain
    // whole. CD output has no such part names, so nothing is removed for it here.
    const auto abandon = [&names, &matched, cd](bool interrupted, std::string why) {
        if (!cd) names.RemoveMade(interrupted);
        matched.result = Failed(std::move(why));
        if (interrupted) {
            matched.result.outcome = ConversionResult::Outcome::Interrupted;
        } else if (!cd) {
            matched.result.outputs = WholeOutputs(names);
        }
        return matched;
    };

    pipeline::Measurement measurement;
    // A gain decided beforehand skips the measuring, and `measurement` with its cache stays as
    // constructed. With loudness off, `matched.gain` keeps its default in the same way.
    if (decided != nullptr) {
        matched.gain = *decided;
    } else if (settings.mode != loudness::Mode::Off) {
        // The cache in this measurement is handed to WriteTrack below, so it has to live until the
        // writing is over.
        measurement = pipeline::MeasureFile(input, pipeline::Meter::Analyser, Forward(progress),
                                            pipeline::kMostCachedBytes, analysisThreads);
        if (!measurement.ok) return abandon(measurement.interrupted, measurement.error);
        // Must come before the gain is decided: without frames there is no loudness to decide
        // from.
        if (measurement.track.frames == 0) return abandon(false, "no MPEG audio frames found");
        std::string error;
        matched.gain = pipeline::DecideTrackGain(settings, input, measurement, error);
        if (!error.empty()) return abandon(false, error);
    }

    pipeline::WriteRequest write;
    write.gainDb = matched.gain.gainDb;
    write.threads = analysisThreads;
    std::unique_ptr<cdstage::PlacedSourceWriter> placed;
    // A placement takes precedence as the target, but the checks and the report below go by `cd`
    // alone, so a placement has to come with `cd` set. The writer reports trouble by throwing,
    // which is turned into a failed result here and at Finish().
    if (placement != nullptr) {
        try {
            placed = std::make_unique<cdstage::PlacedSourceWriter>(*placement);
        } catch (const std::exception &error) {
            return abandon(false, error.what());
        }
        write.cdSink = [&placed](const int16_t *stereo, size_t frames) { placed->Write(stereo, frames); };
    } else if (cd) {
        write.cdTarget = request.wav;
    } else {
        // Parts count from 0. Past the last name an empty one is returned, meaning that no further
        // file can be made.
        write.partName = [&names](int part) {
            return part < static_cast<int>(names.Count()) ? names.Name(static_cast<size_t>(part))
                                                          : std::string();
        };
    }
    const pipeline::WriteResult written =
        pipeline::WriteTrack(input, &measurement.cache, write, Forward(progress));
    // Nothing after the writing reads the cache, so it is let go before the checks.
    measurement.cache.Drop();
    // For CD audio the pipeline may report a stream without audio as success or as kNoAudio, and
    // both end in the same message. Plain output goes by whether any file was made.
    const bool nothing = cd ? written.parts.empty() && (written.ok || written.error == pipeline::kNoAudio)
                            : written.ok && written.files.empty();
    if (nothing) return abandon(false, "no MPEG audio frames found");
    if (!written.ok) {
        // A failure with all the part names used up is put down to too many changes of rate,
        // unless the run was interrupted.
        if (!cd && written.files.size() >= static_cast<size_t>(kMostParts) && !written.interrupted)
            return abandon(false, "the sampling rate changes more often than " + std::to_string(kMostParts) +
                                      " files can hold: the rest is not converted");
        return abandon(written.interrupted, written.error);
    }
    if (placed) {
        try {
            // Finish() can still fail, so the track counts as converted only after it returns.
            placed->Finish();
        } catch (const std::exception &error) {
            return abandon(false, error.what());
        }
    }

    matched.peak = written.peak;
    ConversionResult &result = matched.result;
    result.scan = scan;
    // Compares the input with the scan made at the start, so it belongs after the writing, when a
    // change during the conversion can be seen.
    result.inputShrank = InputShrank(request.input, scan);
    if (cd) {
        // `parts` is not empty at this point, as that case was returned above, so back() below has
        // an element. A size limit is marked on that last part, because the audio stops there.
        result.outputs = DecodedOutputs(written.parts, request.wav);
        // Cut at the largest size a WAV file holds: the rest of the stream is in no file.
        if (!written.files.empty() && written.files.front().atSizeLimit)
            result.outputs.back().wav.atSizeLimit = true;
        matched.cd.ok = true;
        matched.cd.frames = written.cdFrames;
        matched.cd.from = FormatsOf(result.outputs);
        // With a gain the clipped samples are the loudness line's; without, the conversion's.
        if (settings.mode == loudness::Mode::Off)
            matched.cd.clipped = static_cast<uint64_t>(written.clipped);
        else
            matched.clipped = written.clipped;
        result.outcome = ConversionResult::Outcome::Converted;
        return matched;
    }
    // The facts reported come from reading each file back, not from the writer. One file that
    // cannot be read back fails the whole track and has the others removed too.
    for (const pipeline::WrittenFile &file : written.files) {
        OutputFile output{file.path, cdstage::CheckWav(file.path, false)};
        if (!output.wav.valid) {
            names.RemoveMade(false);
            result = Failed(file.path + " cannot be read back as a WAV file");
            return matched;
        }
        result.outputs.push_back(output);
    }
    // The writer counts clipping for the track as a whole. Putting it on the first file alone
    // makes a sum over the outputs, such as DescribeConversion's, count it once.
    result.outputs.front().wav.clipped = written.clipped;
    matched.clipped = written.clipped;
    result.outcome = ConversionResult::Outcome::Converted;
    return matched;
}

// Only track matching needs the full measurement here. In the other modes the file is merely
// decoded and counted, and `count.gain` keeps its default.
DiscCount CountForDisc(const std::string &input, const loudness::Settings &settings,
                       const ProgressReport &progress, int analysisThreads) {
    DiscCount count;
    if (access(input.c_str(), R_OK) != 0) {
        count.error = std::strerror(errno);
        return count;
    }
    if (settings.mode == loudness::Mode::Track) {
        pipeline::Measurement measurement = pipeline::MeasureFile(
            input, pipeline::Meter::Analyser, Forward(progress), pipeline::kMostCachedBytes, analysisThreads);
        if (!measurement.ok) {
            count.interrupted = measurement.interrupted;
            count.error = measurement.error;
            return count;
        }
        // The measuring pass counts the CD frames as well, so one decoding gives both the length
        // and the gain.
        count.cdFrames = measurement.cdFrames.Frames();
        if (measurement.track.frames > 0) {
            count.gain = pipeline::DecideTrackGain(settings, input, measurement, count.error);
            if (!count.error.empty()) return count;
        }
    } else {
        const pipeline::CountedFile counted = pipeline::CountCdFrames(input, Forward(progress));
        if (!counted.decoded.Ok()) {
            // Abandoned means that the progress callback asked to stop, which is told apart from a
            // file that failed.
            count.interrupted = counted.decoded.outcome == pipeline::SourceResult::Outcome::Abandoned;
            count.error = pipeline::SourceFailure(counted.decoded, input);
            return count;
        }
        count.cdFrames = counted.cdFrames;
    }
    // Catches an empty track from both branches; the measuring branch skips its gain decision in
    // that case.
    if (count.cdFrames == 0) {
        count.error = "no MPEG audio frames found";
        return count;
    }
    // Set only here, after every check, so an early return cannot pass for a usable count.
    count.ok = true;
    return count;
}

// Measures one file with the album meter and decides no gain. A file without frames is turned into
// a failure, so the caller has just `ok` to look at.
pipeline::Measurement MeasureForAlbum(const std::string &input, const ProgressReport &progress, int threads) {
    if (access(input.c_str(), R_OK) != 0) {
        pipeline::Measurement failed;
        failed.error = std::strerror(errno);
        return failed;
    }
    pipeline::Measurement measurement = pipeline::MeasureFile(
        input, pipeline::Meter::Album, Forward(progress), pipeline::kMostCachedBytes, threads);
    // Only the figures are wanted from this pass, so the cache is dropped before the measurement
    // is returned, on failure too.
    measurement.cache.Drop();
    if (!measurement.ok) return measurement;
    if (measurement.track.frames == 0) {
        measurement.ok = false;
        measurement.error = "no MPEG audio frames found";
    }
    return measurement;
}

// Writes a measurement as one line of text for ParseMeasurementLine, whose fields must keep the
// same order. A track without a true peak could read "M -14.5 0.5 -1 441000".
std::string MeasurementLine(const loudness::TrackMeasurement &track) {
    char line[160];
    // Seventeen significant digits bring a double back exactly. A peak is not negative, so -1 can
    // stand for a missing true peak.
    std::snprintf(line, sizeof line, "M %.17g %.17g %.17g %lld", track.loudnessLufs, track.samplePeak,
                  track.truePeak.value_or(-1.0), static_cast<long long>(track.frames));
    return line;
}

// An empty list gives "B" alone, which ParseBlocksLine reads back as an empty list.
std::string BlocksLine(const std::vector<double> &energies) {
    std::string line = "B";
    char number[32];
    for (const double energy : energies) {
        // Nine significant digits keep a long line shorter, at the price of rounding: the values
        // read back are close to the originals but not always identical.
        std::snprintf(number, sizeof number, " %.9g", energy);
        line += number;
    }
    return line;
}

// The list is emptied first, and a refused line can leave it partly filled: "B 0.5 x" returns
// false with 0.5 in it. The caller should use the values only on true.
bool ParseBlocksLine(const std::string &line, std::vector<double> &energies) {
    energies.clear();
    if (line.rfind("B", 0) != 0) return false;
    const char *at = line.c_str() + 1;
    for (;;) {
        char *end = nullptr;
        const double energy = std::strtod(at, &end);
        // strtod leaves `end` at its start when it finds no number, at the end of the line as well
        // as at foreign text; the return below tells the two apart.
        if (end == at) break;
        energies.push_back(energy);
        at = end;
    }
    return *at == '\0';
}

// The counterpart of ParseGainLine, with the same fields in the same order. The three flags are
// written as 0 or 1, as in "G -3.5 -14.5 -1 1 0 0".
std::string GainLine(const loudness::TrackGain &gain) {
    char line[160];
    std::snprintf(line, sizeof line, "G %.17g %.17g %.17g %d %d %d", gain.gainDb, gain.loudnessLufs,
                  gain.peakDbfs, gain.truePeak, gain.capped, gain.silent);
    return line;
}

bool ParseGainLine(const std::string &line, loudness::TrackGain &gain) {
    char lufs[64], peak[64];
    int truePeak = 0, capped = 0, silent = 0;
    // The two levels are read as text because a silent track's may be "-inf", and 63 characters
    // leave room for the terminator. The gain goes straight into `gain`, so a refused line may
    // already have changed it.
    if (std::sscanf(line.c_str(), "G %lg %63s %63s %d %d %d", &gain.gainDb, lufs, peak, &truePeak, &capped,
                    &silent) != 6)
        return false;
    gain.loudnessLufs = LevelOf(lufs);
    gain.peakDbfs = LevelOf(peak);
    gain.truePeak = truePeak != 0;
    gain.capped = capped != 0;
    gain.silent = silent != 0;
    return true;
}

bool ParseMeasurementLine(const std::string &line, loudness::TrackMeasurement &track) {
    char lufs[64];
    double samplePeak = 0, truePeak = 0;
    long long frames = 0;
    // Reads into locals, so a line that does not give all four fields leaves `track` as it was.
    if (std::sscanf(line.c_str(), "M %63s %lg %lg %lld", lufs, &samplePeak, &truePeak, &frames) != 4)
        return false;
    track.loudnessLufs = LevelOf(lufs);
    track.samplePeak = samplePeak;
    // A negative value leaves the true peak as the caller passed it, so `track` should come in
    // without one.
    if (truePeak >= 0) track.truePeak = truePeak;
    track.frames = frames;
    return true;
}

// Begins with "; " like the notes of file_report.cpp, so that it can be appended to a file's line.
std::string LoudnessNote(loudness::Mode mode, const loudness::TrackGain &gain, int64_t clipped,
                         double writtenPeak) {
    return "; loudness: " + loudness::FormatTrackLine(mode, gain, clipped, writtenPeak);
}

} // namespace q2wav
