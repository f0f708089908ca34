// SPDX-License-Identifier: MIT
// The lines that pass between a batch conversion and its worker processes. The batch writes one
// job per line on the worker's standard input; the worker answers on its standard output with one
// event per line (the song opened, its position now and then, and how it ended). Each line is a
// compact JSON object, so any file name passes unchanged.
#pragma once

#include "cdstage/source_placement.h"
#include "loudness/gain_decision.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kestrel {

// The failure text for a file in which the engine found no MPEG audio frame.
extern const char kNoAudioMessage[];

// Loudness matching of one job. Without it (step None) the worker converts through the engine.
struct LoudnessJob {
    enum class Step {
        None,
        Measure, // only measure the song (an album's first pass): a LoudnessMeasured event
        Convert, // convert it with a gain: the song's own (Track) or `albumGain`
    };
    Step step = Step::None;
    loudness::Settings settings;
    std::optional<loudness::TrackGain> albumGain; // decided by the batch once the album is measured
};

// A song that becomes a disc's track. The disc's first pass only counts the length of the song's
// CD audio (a Counted event; with Track matching it is measured and its gain decided there, with
// Album its Measure step counts too); the second writes its CD audio straight into `placement`,
// the places of the disc's files that were made at their final size. `wav` names the track file.
struct DiscTrackJob {
    bool count = false;
    std::optional<cdstage::SourcePlacement> placement;
};

struct ConversionJob {
    int song = 0; // queue index, 0-based
    QString input;
    QString wav;
    // The WAV file is CD audio (44.1 kHz, 16 bits, two channels), written through the
    // conversion pipeline.
    bool cdFormat = false;
    LoudnessJob loudness = {};
    DiscTrackJob disc = {};
};

// What an album's first pass measured of one song.
struct LoudnessMeasurement {
    loudness::TrackMeasurement track; // the true peak near the top included
    std::vector<double> blocks;       // the gating blocks' energies, gated with the other songs'
};

struct WorkerEvent {
    enum class Kind {
        Started,          // the song is open, its WAV file about to be made: lengthMs, rate, channels
        Position,         // positionMs
        Converted,        // the WAV file is finished and in place
        Failed,           // the song cannot be converted: message
        WavFailed,        // the WAV file cannot be written: engineCode (the batch finds out why)
        LoudnessMeasured, // an album's song measured: loudnessMeasurement (a disc's: cdFrames too)
        Counted,          // a disc's song counted: cdFrames (with Track matching, loudnessGain)
    };
    Kind kind = Kind::Failed;
    int song = 0;
    int lengthMs = 0;
    int positionMs = 0;
    int rate = 0;
    int channels = 0;
    int engineCode = 0;
    QString message;
    // Converted: with loudness matching the gain applied; the samples clipped (with matching
    // 0: the gain keeps the peak below full scale), -1 when not counted.
    std::optional<loudness::TrackGain> loudnessGain;
    qint64 loudnessClipped = -1;
    LoudnessMeasurement loudnessMeasurement;
    qint64 cdFrames = -1; // the length of the song's CD audio, when counted
};

// One line each, with its line feed.
QByteArray EncodeJob(const ConversionJob &job);
QByteArray EncodeEvent(const WorkerEvent &event);
// A line without its line feed; nothing for a line that is not a job or an event.
std::optional<ConversionJob> DecodeJob(const QByteArray &line);
std::optional<WorkerEvent> DecodeEvent(const QByteArray &line);

} // namespace kestrel
