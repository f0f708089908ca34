// SPDX-License-Identifier: MIT
#include "disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "album.h"
#include "cd_output.h"
#include "cdstage/cd_layout.h"
#include "cdstage/disc_files.h"
#include "cdstage/wav_source.h"
#include "interruption.h"
#include "report_lines.h"
#include "run_plan.h"
#include "stale_files.h"
#include "track_name.h"
#include "worker_pool.h"

namespace q2wav {

namespace {

constexpr int kUsageError = 2;

// The hidden file of the index-th track's CD audio.
std::string DecodedTrackName(const std::string &folder, size_t index) {
    return (folder == "/" ? "" : folder) + "/.q2wav-disc." + std::to_string(getpid()) + "." +
           std::to_string(index + 1) + ".wav";
}

void RemoveDecodedTracks(const Plan &plan) {
    for (const Job &job : plan.jobs)
        for (int part = 1; part <= q2wav::kMostParts; ++part)
            unlink((part == 1 ? job.wav : q2wav::NumberedName(job.wav, part)).c_str());
}

// Ends a disc that is not made: the decoded files go, and the folder if the run made it.
int DiscNotMade(const Plan &plan, const DiscRequest &request, int status) {
    RemoveDecodedTracks(plan);
    if (request.madeFolder) rmdir(request.folder.c_str());
    return status;
}

// Plans the disc on the tracks' CD audio, checks it and writes its files: the tracks side by
// side on `parallel` threads, each copied from its hidden file (through the CD converter, which
// passes CD audio on unchanged) into its places in the track files (and the image).
int WriteDisc(const Plan &plan, const std::map<size_t, std::string> &lines, const DiscRequest &request,
              size_t parallel, bool force) {
    const std::string &folder = request.folder;
    std::vector<cdstage::DiscTrackSource> sources;
    std::vector<std::vector<q2wav::OutputFile>> parts;
    std::vector<q2wav::TrackName> tags;
    for (const Job &job : plan.jobs) {
        tags.push_back(q2wav::TrackNameOf(job.source, request.charset));
        parts.push_back(q2wav::DecodedParts(job.wav));
        sources.push_back({tags.back().title, tags.back().performer, q2wav::CdFramesOf(parts.back())});
    }
    // The disc's own CD-TEXT: what was given, else what the tracks' tags agree on.
    cdstage::DiscSettings settings = request.settings;
    const cdstage::DiscText tagged = q2wav::DiscNameOf(tags);
    settings.albumTitle = request.titleGiven ? request.title : tagged.title;
    settings.albumPerformer = request.performerGiven ? request.performer : tagged.performer;
    const cdstage::DiscPlan disc = cdstage::PlanDisc(sources, settings);
    if (!disc.Ok()) {
        for (const std::string &error : disc.errors)
            q2wav::SayError(folder + ": " + error);
        q2wav::SayError(folder + ": the disc is not made; nothing is written");
        return DiscNotMade(plan, request, 1);
    }
    std::vector<std::string> names;
    for (const cdstage::PlannedTrack &track : disc.tracks)
        names.push_back(track.fileName);
    names.push_back("disc.toc");
    if (request.image) {
        names.push_back(cdstage::kImageName);
        names.push_back("disc.cue");
    }
    bool clash = false;
    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        const q2wav::FileIdentity file = q2wav::IdentityOf(path);
        std::string why;
        if (S_ISDIR(info.st_mode))
            why = "a folder has that name";
        else if (file.exists && plan.inputFiles.count({file.device, file.inode}) != 0)
            why = "it is one of the input files";
        else if (!force)
            why = "it exists (--force replaces it)";
        if (why.empty()) continue;
        q2wav::SayError(path + ": " + why);
        clash = true;
    }
    if (clash) {
        q2wav::SayError(folder + ": the disc is not made; nothing is written");
        return DiscNotMade(plan, request, 1);
    }

    std::vector<std::string> notes;
    std::vector<std::string> errors(disc.tracks.size());
    try {
        // cdrskin refuses a sheet that starts with a byte-order mark; the sheet is for burners.
        cdstage::DiscOutputOptions options;
        options.image = request.image;
        options.cue.byteOrderMark = false;
        cdstage::DiscFiles files(disc, folder, options);
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        auto work = [&] {
            for (size_t index; (index = next++) < parts.size() && !failed;) {
                try {
                    cdstage::DiscFiles::Source source = files.SourceWriter(index);
                    const cdstage::WavStreamResult cd = cdstage::StreamWavToCd(
                        parts[index],
                        [&source](const int16_t *stereo, size_t frames) { source.Write(stereo, frames); },
                        [&failed] { return !Interrupted && !failed; });
                    if (!cd.ok) {
                        errors[index] = cd.error;
                        failed = true;
                        continue;
                    }
                    source.Finish();
                } catch (const std::exception &error) {
                    errors[index] = error.what();
                    failed = true;
                }
            }
        };
        std::vector<std::thread> threads;
        for (size_t t = 0; t < std::min(parallel, parts.size()); ++t)
            threads.emplace_back(work);
        for (std::thread &thread : threads)
            thread.join();
        if (Interrupted) return DiscNotMade(plan, request, kInterrupted);
        if (failed) {
            for (size_t index = 0; index < errors.size(); ++index)
                if (!errors[index].empty() && errors[index] != "interrupted")
                    q2wav::SayError(plan.jobs[index].input + ": " + errors[index]);
            q2wav::SayError(folder + ": the disc is not made");
            return DiscNotMade(plan, request, 1);
        }
        notes = files.Finish();
    } catch (const std::exception &error) {
        q2wav::SayError(folder + ": " + std::string(error.what()) + "; the disc is not made");
        return DiscNotMade(plan, request, 1);
    }
    RemoveDecodedTracks(plan);

    const std::string prefix = folder == "/" ? "" : folder;
    for (size_t index = 0; index < plan.jobs.size(); ++index) {
        const auto line = lines.find(index);
        const std::string text = line == lines.end() ? std::string() : line->second;
        SayLine(plan.jobs[index].input + ": " +
                Renamed(text, plan.jobs[index].wav, prefix + "/" + disc.tracks[index].fileName));
    }
    SayLine(folder + ": " + std::to_string(disc.tracks.size()) + " tracks, " +
            cdstage::Duration(disc.programFrames + cdstage::kLeadPregapSectors * cdstage::kSectorFrames) +
            " on the disc of " + std::to_string(request.settings.capacityMinutes) + " minutes, " +
            (disc.gapless
                 ? std::string("gapless")
                 : std::to_string(disc.gapFrames / cdstage::kSectorFrames) + " sectors between tracks"));
    for (const std::string &note : notes)
        SayLine(folder + ": " + note);
    for (const std::string &shift : cdstage::BoundaryShifts(disc))
        SayLine(folder + ": boundary " + shift);
    SayLine(folder + ": written " + prefix + "/disc.toc" +
            (request.image ? " and " + prefix + "/disc.wav with " + prefix + "/disc.cue" : std::string()));
    return 0;
}

} // namespace

int MakeDisc(const std::vector<InputFile> &inputs, DiscRequest disc, const loudness::Settings &matching,
             size_t parallel, bool force) {
    const bool album = matching.mode == loudness::Mode::Album;
    loudness::GainPlan gains;
    // The checks that need no decoding (the number of tracks) come before any work.
    std::vector<cdstage::DiscTrackSource> counted(inputs.size(), {"", "", cdstage::kShortestTrackFrames});
    for (size_t index = 0; index < inputs.size(); ++index)
        counted[index].title = BaseName(inputs[index].shown); // a refusal names the file it begins at
    const cdstage::DiscPlan outline = cdstage::PlanDisc(counted, disc.settings);
    if (!outline.Ok()) {
        for (const std::string &error : outline.errors)
            q2wav::SayError(disc.folder + ": " + error);
        q2wav::SayError(disc.folder + ": the disc is not made; nothing is written");
        return 1;
    }
    struct stat info;
    if (lstat(disc.folder.c_str(), &info) != 0) {
        if (mkdir(disc.folder.c_str(), 0777) != 0) {
            q2wav::SayError(std::string("cannot make the folder ") + disc.folder + ": " +
                            std::string(std::strerror(errno)));
            return 1;
        }
        disc.madeFolder = true;
    } else if (!IsFolder(disc.folder)) {
        q2wav::SayError(disc.folder + " is not a folder");
        return kUsageError;
    } else {
        RemoveStaleFiles(disc.folder);
    }
    // The tracks are the disc folder's own files, whatever folders they came from.
    std::vector<InputFile> tracks = inputs;
    for (InputFile &track : tracks)
        track.subfolder.clear();
    Plan plan = MakePlan(tracks, disc.folder, true);
    plan.mode = Mode::DiscDecode;
    plan.loudness = matching;
    plan.analysisThreads = AnalysisThreads(inputs.size(), parallel);
    for (size_t index = 0; index < plan.jobs.size(); ++index) {
        plan.jobs[index].wav = DecodedTrackName(disc.folder, index);
        plan.jobs[index].error.clear();
    }
    if (album) {
        const int measured = MeasureAlbum(plan, parallel, true, gains);
        if (measured != 0) {
            if (measured != kInterrupted)
                q2wav::SayError(disc.folder + ": the disc is not made: not every file could be decoded");
            return DiscNotMade(plan, disc, measured);
        }
    }
    Runner runner(plan, parallel, true);
    const int decoded = runner.Run();
    if (decoded != 0) {
        if (decoded != kInterrupted)
            q2wav::SayError(disc.folder + ": the disc is not made: not every file could be decoded");
        return DiscNotMade(plan, disc, decoded);
    }
    const int written = WriteDisc(plan, runner.Decoded(), disc, parallel, force);
    if (album && written == 0) PrintAlbumLine(gains);
    return written;
}

} // namespace q2wav
