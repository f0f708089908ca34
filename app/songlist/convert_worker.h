// SPDX-License-Identifier: MIT
// The conversion worker: one process of a parallel batch. The engine holds one stream per
// process, so a batch that converts several songs at once runs one worker per song at a time.
// The worker converts the jobs it reads, one after the other, exactly as the one-process batch
// converts a song, and reports each one's course as events (convert_worker_protocol.h).
#pragma once

#include <QString>

#include <cstdio>
#include <functional>

class TQuiver2;

namespace kestrel {

struct ConversionJob;
struct WorkerEvent;

// The sampling rate and channels of the WAV file a conversion writes.
struct WavFormat {
    int rate = 44100;
    int channels = 2;
};

// Sets the open stream up for conversion into `wav` as every batch does (normal priority, WAV
// file output) and tells the format the file will have. Raises TMPEGError as the component does.
WavFormat PrepareConversion(TQuiver2 &engine, const QString &wav);

// Carries out a job that changes the signal, with loudness matching or CD format
// (pipeline_job.h), sending its events.
using PipelineJobRunner = void (*)(const ConversionJob &job,
                                   const std::function<void(const WorkerEvent &)> &send);

// Converts the jobs read from `jobs` until it ends, with `engine` loaded; writes the events to
// `events`. Jobs with loudness matching or CD format go to `pipelineJobs` (without it they
// fail). Returns the process's exit code.
int RunConversionWorker(TQuiver2 &engine, std::FILE *jobs, std::FILE *events,
                        PipelineJobRunner pipelineJobs = nullptr);

} // namespace kestrel
