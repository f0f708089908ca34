// SPDX-License-Identifier: MIT
// The run's plan: each input file's job with the WAV file it writes, and what the run may not
// write over.
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cdstage/source_placement.h"
#include "input_files.h"
#include "loudness/gain_decision.h"
#include "output_names.h"

namespace q2wav {

struct Job {
    std::string input;  // as messages name it ("-" for standard input)
    std::string source; // the file read
    std::string wav;
    std::string shownWav;          // as messages name the WAV file when not by its path
    bool toStandardOutput = false; // the WAV file is copied to standard output: one file only
    std::string error;             // set when the job is not started
    bool reported = false;         // failed in the album's measuring, and said so then: not started again
    loudness::TrackGain gain; // the album's gain for this file, once decided (a disc's track: its own too)
    uint64_t cdFrames = 0;    // a disc's track: the length of its CD audio, counted first
    cdstage::SourcePlacement placement; // and where in the disc's files that audio goes
};

// What the run makes of each file.
enum class Mode {
    Plain,     // the engine's WAV file
    Cd,        // CD audio, through the conversion pipeline
    DiscCount, // a disc's first pass: the length of each file's CD audio (and its gain, Track mode)
    DiscWrite, // its second: CD audio straight into the track's places in the disc's files
};

// What the run may not write over: every input file (by what it is, links followed) and the
// names the jobs write (by their folder and name).
struct Plan {
    std::vector<Job> jobs;
    std::set<std::pair<dev_t, ino_t>> inputFiles;
    std::map<NameKey, size_t> outputNames; // to the job that writes it
    std::set<NameKey> inputNames;
    Mode mode = Mode::Plain;
    loudness::Settings loudness;
    bool measuring = false;  // the album's first pass: the workers only measure
    bool verbose = false;    // the workers send each stream's scan
    int analysisThreads = 1; // per worker: above 1, measuring and writing run beside its decoding

    // Whether `path` is an input file or a name another job than `job` writes.
    bool Taken(const std::string &path, size_t job) const {
        const q2wav::FileIdentity file = q2wav::IdentityOf(path);
        if (file.exists && inputFiles.count({file.device, file.inode}) != 0) return true;
        const NameKey key = q2wav::KeyOf(path);
        if (inputNames.count(key) != 0) return true;
        const auto owner = outputNames.find(key);
        return owner != outputNames.end() && owner->second != job;
    }
};

// Each input's WAV file in `folder` (mirroring its subfolder, made here when missing), or beside
// it when `folder` is empty; `wav` names the WAV file of a single input instead.
Plan MakePlan(const std::vector<InputFile> &inputs, const std::string &folder, bool force,
              const std::string &wav = "");

std::string WavNameFor(const std::string &input);
bool IsFolder(const std::string &path);

} // namespace q2wav
