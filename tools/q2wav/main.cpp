// SPDX-License-Identifier: MIT
// q2wav [-f] [-o FOLDER] [-j N] [--cd] [--loudness track|album [--target LUFS]] FILE...
// q2wav --disc DIR [--gap SECONDS] [--image] [--capacity 74|80] [--charset NAME] [-f] [-j N]
//       [--loudness ...] FILE...
//
// Converts each MPEG audio file into a WAV file of the same base name (in FOLDER, or beside
// the input), using the engine only through its exported functions; with --cd the file is CD
// audio. With --disc the files become the tracks of an audio CD's folder: each is decoded into
// a hidden file in DIR first, so that the disc is planned and checked on the tracks' exact
// lengths before any of its files is written. The engine holds one
// stream per process, so with -j N up to N worker processes convert at once (default: one per
// core). With --loudness the files are decoded to floats instead, measured, and written with a
// gain that brings each (track) or the whole run (album: every file measured first) to the
// target loudness without clipping. An existing file is replaced only with --force; an input file is never an
// output. Prints one line per file with its sample count and what happened on the way; exits 1 when any file
// failed or was skipped, 2 on bad usage, 130 when interrupted.
#include "album.h"
#include "disc.h"
#include "interruption.h"
#include "options.h"
#include "run_plan.h"
#include "worker_pool.h"

int main(int argc, char **argv) {
    q2wav::Options options;
    if (const std::optional<int> status = q2wav::ParseOptions(argc, argv, options)) return *status;
    q2wav::CatchInterrupts();
    const size_t parallel = static_cast<size_t>(options.parallel);
    if (!options.disc.folder.empty())
        return q2wav::MakeDisc(options.inputs, options.disc, options.matching, parallel, options.force);

    const bool album = options.matching.mode == loudness::Mode::Album;
    loudness::GainPlan gains;
    q2wav::Plan plan = q2wav::MakePlan(options.inputs, options.folder, options.force);
    plan.mode = options.cd ? q2wav::Mode::Cd : q2wav::Mode::Plain;
    plan.loudness = options.matching;
    plan.analysisThreads = q2wav::AnalysisThreads(options.inputs.size(), parallel);
    int measured = 0;
    if (album) {
        measured = q2wav::MeasureAlbum(plan, parallel, options.force, gains);
        if (measured == q2wav::kInterrupted) return q2wav::kInterrupted;
    }
    q2wav::Runner runner(std::move(plan), parallel, options.force);
    const int status = runner.Run();
    if (album && status != q2wav::kInterrupted) q2wav::PrintAlbumLine(gains);
    return status != 0 ? status : measured;
}
