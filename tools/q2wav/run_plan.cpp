// SPDX-License-Identifier: MIT
#include "run_plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "report_lines.h"

namespace q2wav {

// Works out which WAV file each input writes and which jobs are refused. MakePlan goes over the
// inputs twice: the first pass records their identities and name keys, so that the second can
// check a target against inputs later in the list too. A refused job stays in the plan with its
// error text, and only accepted ones claim an output name.
std::string WavNameFor(const std::string &input) {
    std::string name = q2wav::BaseName(input);
    const size_t dot = name.find_last_of('.');
    // A dot in first place starts no extension: ".mp3" gives ".mp3.wav", while "a.b.mp3" gives
    // "a.b.wav".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + ".wav";
}

bool IsFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// Makes the folder and those above it that are missing; the error, or empty.
std::string MakeFolders(const std::string &folder) {
    if (folder.empty() || IsFolder(folder)) return "";
    const size_t slash = folder.find_last_of('/');
    // A slash in first place ends the recursion: "/a/b" makes "/a" first, whose only parent is the
    // root.
    if (slash != std::string::npos && slash > 0) {
        const std::string above = MakeFolders(folder.substr(0, slash));
        if (!above.empty()) return above;
    }
    // EEXIST is no error, since another process may have made the folder after IsFolder looked.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return "cannot make the folder " + folder + ": " + std::strerror(errno);
    return "";
}

} // namespace

Plan MakePlan(const std::vector<InputFile> &inputs, const std::string &folder, bool force,
              const std::string &wav) {
    Plan plan;
    plan.verbose = CurrentReporting().verbose;
    for (const InputFile &input : inputs) {
        const q2wav::FileIdentity file = q2wav::IdentityOf(input.path);
        if (file.exists) plan.inputFiles.insert({file.device, file.inode});
        plan.inputNames.insert(q2wav::KeyOf(input.path));
    }
    for (const InputFile &input : inputs) {
        Job job;
        job.input = input.shown;
        job.source = input.path;
        std::string target = folder.empty() ? q2wav::FolderOf(input.path) : folder;
        if (!folder.empty() && !input.subfolder.empty()) {
            target = (target == "/" ? "" : target) + "/" + input.subfolder;
            // Takes off the closing slash: "/out" with the subfolder "live/" becomes "/out/live".
            target.pop_back();
            job.error = MakeFolders(target);
        }
        job.wav = !wav.empty() ? wav : (target == "/" ? "" : target) + "/" + WavNameFor(input.shown);
        const q2wav::FileIdentity inputFile = q2wav::IdentityOf(input.path),
                                  wavFile = q2wav::IdentityOf(job.wav);
        const NameKey key = q2wav::KeyOf(job.wav);
        struct stat info;
        // Looks at the name itself, so a symbolic link counts as existing even when it points
        // nowhere.
        const bool exists = lstat(job.wav.c_str(), &info) == 0;
        // The first match sets the message. The checks against inputs and claimed names come
        // before the one on force, so force never lifts them.
        if (!job.error.empty()) {
            // Its mirrored folder could not be made.
        } else if (inputFile.exists && wavFile == inputFile)
            job.error = "the WAV file " + job.wav + " would replace the input file: not converted";
        else if (plan.inputNames.count(key) != 0 ||
                 (wavFile.exists && plan.inputFiles.count({wavFile.device, wavFile.inode}) != 0))
            job.error = "its WAV file " + job.wav + " is one of the input files: not converted";
        else if (plan.outputNames.count(key) != 0)
            job.error = "another input file has the same name: " + job.wav + " is written once";
        else if (exists && S_ISDIR(info.st_mode))
            job.error = "cannot create " + job.wav + ": a folder has that name";
        else if (const std::string kind = exists ? q2wav::SpecialFileKind(job.wav) : ""; !kind.empty())
            job.error = job.wav + " is " + kind + ": never replaced, even with --force";
        else if (exists && !force)
            job.error = job.wav + " exists: not replaced (--force replaces it)";
        // Runs before push_back, so the size is the index this job is about to get.
        if (job.error.empty()) plan.outputNames.emplace(key, plan.jobs.size());
        plan.jobs.push_back(job);
    }
    return plan;
}

} // namespace q2wav
