// SPDX-License-Identifier: MIT
// The pool of worker processes: the engine holds one stream per process, so each file is
// converted (or measured, for an album) in a process of its own, up to N at once. The pool
// prints each file's line as its worker ends and keeps the progress line on a terminal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "loudness/gain_decision.h"
#include "loudness/track_analyser.h"
#include "progress_line.h"
#include "run_plan.h"

namespace q2wav {

// What the album's first pass measured of a file.
struct MeasuredFile {
    loudness::TrackMeasurement track;
    std::vector<double> blocks; // the gating blocks' energies
    uint64_t cdFrames = 0;      // the length of its CD audio, for a disc
};

// What a disc's first pass found of a file.
struct CountedFile {
    uint64_t cdFrames = 0;
    loudness::TrackGain gain; // Track mode: decided on its measurement
};

struct Worker {
    pid_t pid = -1;
    size_t job = 0;
    std::string buffered;
    ActiveFile progress;
    std::string outcome;           // the worker's result line ("O ...", "I ..." or "E ...")
    std::string measured;          // its "M ..." line, when it measured a file for an album
    std::string blocks;            // and its "B ..." line
    std::vector<std::string> kept; // its "K ..." lines: whole files a failed conversion left
    std::string scan;              // its "V ..." line: what the scan of the stream found
    uint64_t cdFrames = 0;         // its "F ..." line: the length of the file's CD audio
    std::string gain;              // its "G ..." line: the gain a disc's first pass decided
};

// Replaces each spelling of `from` in `text` by `to`: the engine's messages name the hidden file
// it wrote, the user knows the target.
std::string Renamed(std::string text, const std::string &from, const std::string &to);

class Runner {
public:
    Runner(Plan plan, size_t parallel, bool force);

    // Runs every job of the plan; the run's status: 0, 1 when a file failed or was skipped, 130
    // when interrupted.
    int Run();

    // The line of each file written into a disc (empty for a file that failed).
    const std::map<size_t, std::string> &Decoded() const { return decoded_; }
    // What a disc's first pass found of each file it could decode.
    const std::map<size_t, CountedFile> &Counted() const { return counted_; }
    // The figures of each file measured for an album.
    const std::map<size_t, MeasuredFile> &Measured() const { return measured_; }

private:
    // Starts a worker for the job; false when the system has no room for one now and a running
    // worker will make some when it ends (the job is then started later).
    bool Start(size_t index);
    bool CannotStart(size_t index);
    void Wait();
    void TakeLines(Worker &worker);
    void Reap(int fd);
    void Finish(size_t index, const std::string &outcome, const std::vector<std::string> &kept = {},
                const std::string &scan = "");
    void Draw();
    void ClearLine();

    Plan plan_;
    size_t parallel_;
    bool force_;
    std::map<int, Worker> workers_;
    std::map<size_t, std::string> decoded_;
    std::map<size_t, MeasuredFile> measured_;
    std::map<size_t, CountedFile> counted_;
    size_t done_ = 0;
    int failures_ = 0;
    bool terminal_ = false;
    bool drawn_ = false;
    bool forwarded_ = false;
};

} // namespace q2wav
