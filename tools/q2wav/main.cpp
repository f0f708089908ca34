/*
 * Takes a run from its command line to its exit status. The arguments become a list of input
 * files, which goes either to the disc maker, ending the run there, or into a plan of jobs that a
 * runner carries out. Standard input is first copied to a file in a scratch folder, and a WAV
 * stream for standard output is written there and sent on after the run. Album matching measures
 * the files before the runner takes over the plan. An interruption ends the run with its own
 * status, ahead of other errors.
 */
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>

#include "album.h"
#include "disc.h"
#include "input_files.h"
#include "interruption.h"
#include "options.h"
#include "output_names.h"
#include "report_lines.h"
#include "run_plan.h"
#include "stale_files.h"
#include "standard_streams.h"
#include "worker_pool.h"

int main(int argc, char **argv) {
    q2wav::Options options;
    if (const std::optional<int> status = q2wav::ParseOptions(argc, argv, options)) return *status;
    const bool toStandardOutput = options.wav == "-";
    q2wav::SetReporting({options.quiet, options.verbose, toStandardOutput});
    q2wav::CatchInterrupts();
    const size_t parallel = static_cast<size_t>(options.parallel);

    q2wav::InputList listed = q2wav::ListInputs(options.inputs, options.recursive);
    for (const std::string &error : listed.errors)
        q2wav::SayError(error);
    std::vector<q2wav::InputFile> &inputs = listed.files;
    // A listing error does not stop the run: with one empty folder and one good one, the good one
    // is converted and the status is still 1.
    const int listing = listed.errors.empty() ? 0 : 1;
    if (inputs.empty()) return listing;
    // Counts the files found, not the arguments: a folder that holds a single audio file is
    // accepted with -w.
    if (!options.wav.empty() && inputs.size() != 1)
        return q2wav::UsageError("-w names the WAV file of one input; " + std::to_string(inputs.size()) +
                                 " were given");
    if (!options.disc.folder.empty()) {
        const int status = q2wav::MakeDisc(inputs, options.disc, options.matching, parallel, options.force);
        return status != 0 ? status : listing;
    }

    // Standard input and a WAV stream for standard output are held in a folder of the run's own.
    std::unique_ptr<q2wav::ScratchFolder> scratch;
    std::string wav = options.wav;
    if (inputs.front().path == "-" || toStandardOutput) {
        scratch = std::make_unique<q2wav::ScratchFolder>();
        if (!scratch->Made()) {
            q2wav::SayError(scratch->Error());
            return 1;
        }
        if (toStandardOutput) wav = scratch->Path() + "/" + q2wav::kStandardOutputName;
    }
    // Only `path` changes; `shown` stays "-", so messages do not name the scratch file.
    if (inputs.front().path == "-") {
        inputs.front().path = scratch->Path() + "/" + q2wav::kStandardInputName;
        const std::string error = q2wav::SpoolStandardInput(inputs.front().path);
        // Tested before the error, so that a read broken off by a signal gives the interrupted
        // status rather than a failure.
        if (q2wav::Interrupted) return q2wav::kInterrupted;
        if (!error.empty()) {
            q2wav::SayError(std::string("-: ") + error);
            return 1;
        }
    }

    const bool album = options.matching.mode == loudness::Mode::Album;
    loudness::GainPlan gains;
    q2wav::Plan plan = q2wav::MakePlan(inputs, options.folder, options.force || toStandardOutput, wav);
    // The front job is the only one, since -w was refused above for more than one input.
    if (toStandardOutput) {
        plan.jobs.front().shownWav = "standard output";
        plan.jobs.front().toStandardOutput = true;
    }
    if (!toStandardOutput) {
        // Many jobs can share a folder; the set has each one cleaned once.
        std::set<std::string> folders;
        for (const q2wav::Job &job : plan.jobs)
            folders.insert(q2wav::FolderOf(job.wav));
        for (const std::string &folder : folders)
            q2wav::RemoveStaleFiles(folder);
    }
    plan.mode = options.cd ? q2wav::Mode::Cd : q2wav::Mode::Plain;
    plan.loudness = options.matching;
    plan.analysisThreads = q2wav::AnalysisThreads(inputs.size(), parallel);
    int measured = 0;
    if (album) {
        // Any status but an interruption lets the run go on, and is returned at the end if the
        // conversion itself succeeded.
        measured = q2wav::MeasureAlbum(plan, parallel, options.force, gains);
        if (measured == q2wav::kInterrupted) return q2wav::kInterrupted;
    }
    // The plan is moved away here, so nothing below may use it.
    q2wav::Runner runner(std::move(plan), parallel, options.force);
    int status = runner.Run();
    if (album && status != q2wav::kInterrupted) q2wav::PrintAlbumLine(gains);
    if (toStandardOutput && status != q2wav::kInterrupted && q2wav::IdentityOf(wav).exists) {
        // Whole (converted, or cut at the size limit and said so): the stream goes out.
        const std::string error = q2wav::CopyToStandardOutput(wav);
        if (q2wav::Interrupted) return q2wav::kInterrupted;
        if (!error.empty()) {
            q2wav::SayError(error);
            status = 1;
        }
    }
    if (status != 0) return status;
    return measured != 0 ? measured : listing;
}
