// SPDX-License-Identifier: MIT
// The lines that pass between a batch conversion and its worker processes. The batch writes one
// job per line on the worker's standard input; the worker answers on its standard output with one
// event per line (the song opened, its position now and then, and how it ended). Each line is a
// compact JSON object, so any file name passes unchanged.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrel {

// The failure text for a file in which the engine found no MPEG audio frame.
extern const char kNoAudioMessage[];

struct ConversionJob {
    int song = 0; // queue index, 0-based
    QString input;
    QString wav;
};

struct WorkerEvent {
    enum class Kind {
        Started,   // the song is open, its WAV file about to be made: lengthMs, rate, channels
        Position,  // positionMs
        Converted, // the WAV file is finished and in place
        Failed,    // the song cannot be converted: message
        WavFailed, // the WAV file cannot be written: engineCode (the batch finds out why)
    };
    Kind kind = Kind::Failed;
    int song = 0;
    int lengthMs = 0;
    int positionMs = 0;
    int rate = 0;
    int channels = 0;
    int engineCode = 0;
    QString message;
};

// One line each, with its line feed.
QByteArray EncodeJob(const ConversionJob &job);
QByteArray EncodeEvent(const WorkerEvent &event);
// A line without its line feed; nothing for a line that is not a job or an event.
std::optional<ConversionJob> DecodeJob(const QByteArray &line);
std::optional<WorkerEvent> DecodeEvent(const QByteArray &line);

} // namespace kestrel
