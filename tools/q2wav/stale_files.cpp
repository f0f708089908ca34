// SPDX-License-Identifier: MIT
#include "stale_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <vector>

#include "cdstage/replacing_file.h"
#include "output_names.h"
#include "standard_streams.h"

namespace q2wav {

namespace {

// The process number in a hidden name of a q2wav process, or 0.
long ProcessOf(const std::string &name) {
    static const std::regex kNames[] = {
        std::regex(R"(^\..*\.([0-9]+)(-[0-9]+)?\.part$)"),
        std::regex(R"(^\..*\.([0-9]+)\.cd\.part$)"),
        std::regex(R"(^\..*\.([0-9]+)\.decoded( \([0-9]+\))?\.wav$)"),
        std::regex(R"(^\.q2wav-disc\.([0-9]+)\.[0-9]+( \([0-9]+\))?\.wav$)"),
    };
    if (name.empty() || name[0] != '.') return 0;
    std::smatch match;
    for (const std::regex &pattern : kNames) {
        if (!std::regex_match(name, match, pattern)) continue;
        const std::string digits = match[1].str();
        if (digits.size() > 9) return 0;
        return std::stol(digits);
    }
    return 0;
}

// The process number of a scratch folder's name ("q2wav.PID." and mkdtemp's six characters), or 0.
long ScratchFolderProcess(const std::string &name) {
    static const std::regex kName(R"(^q2wav\.([0-9]{1,9})\.[A-Za-z0-9]{6}$)");
    std::smatch match;
    return std::regex_match(name, match, kName) ? std::stol(match[1].str()) : 0;
}

// What a run keeps in its scratch folder: standard input, the WAV file for standard output and
// the hidden files on the way to it.
bool IsScratchFileName(const std::string &name) {
    const std::string outputPrefix = std::string(".") + kStandardOutputName + ".";
    return name == kStandardInputName || name == kStandardOutputName || name.starts_with(outputPrefix);
}

// Removes the scratch folder `name` of `parent` if it holds only the run's own regular files.
bool RemoveScratchFolder(int parent, const char *name) {
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    DIR *dir = fdopendir(folder);
    if (dir == nullptr) {
        close(folder);
        return false;
    }
    std::vector<std::string> files;
    bool ours = true;
    while (const dirent *entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file == "." || file == "..") continue;
        struct stat info {};
        ours = ours && IsScratchFileName(file) &&
               fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
               info.st_uid == geteuid();
        files.push_back(file);
    }
    if (ours)
        for (const std::string &file : files)
            ours = unlinkat(folder, file.c_str(), 0) == 0 && ours;
    closedir(dir);
    return ours && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

int RemoveStaleScratchFolders(const std::string &parent) {
    DIR *dir = opendir(parent.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        const long pid = ScratchFolderProcess(entry->d_name);
        struct stat info {};
        // mkdtemp makes the folder 0700: one whose mode differs is no longer the run's as it left it.
        if (!cdstage::WriterIsGone(pid) ||
            fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid() || (info.st_mode & 07777) != 0700)
            continue;
        removed += RemoveScratchFolder(dirfd(dir), entry->d_name);
    }
    closedir(dir);
    return removed;
}

int RemoveCdStageFilesOf(const std::string &target) {
    const std::string folder = FolderOf(target);
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        if (!cdstage::IsTemporaryOf(target, entry->d_name) ||
            !cdstage::IsOwnWaveLeftover(dirfd(dir), entry->d_name, true))
            continue;
        removed += unlinkat(dirfd(dir), entry->d_name, 0) == 0;
    }
    closedir(dir);
    return removed;
}

int RemoveStaleFiles(const std::string &folder) {
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        long pid = ProcessOf(entry->d_name);
        // The CD stage's files may still be empty: a writer killed before its first buffer went out.
        const bool cdStage = pid == 0 && (pid = cdstage::TemporaryWriter(entry->d_name)) != 0;
        if (!cdstage::WriterIsGone(pid) || !cdstage::IsOwnWaveLeftover(dirfd(dir), entry->d_name, cdStage))
            continue;
        removed += unlinkat(dirfd(dir), entry->d_name, 0) == 0;
    }
    closedir(dir);
    return removed;
}

} // namespace q2wav
