// SPDX-License-Identifier: MIT
#include "output_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "common/hidden_names.h"

namespace q2wav {

// Compares field by field, the folder before the name, which gives the strict order that sorted
// containers need. A field added to NameKey must be added to both lists.
bool NameKey::operator<(const NameKey &other) const {
    return std::tie(device, inode, folderSpelling, name) <
           std::tie(other.device, other.inode, other.folderSpelling, other.name);
}

// Derived from the order, so the two can never disagree about which keys are equal.
bool NameKey::operator==(const NameKey &other) const {
    return !(*this < other) && !(other < *this);
}

// Two missing files compare equal, whatever their numbers; a caller asking "is this the same
// file?" has to look at `exists` too.
bool FileIdentity::operator==(const FileIdentity &other) const {
    return exists == other.exists && (!exists || (device == other.device && inode == other.inode));
}

// "a.wav" gives ".", "/a.wav" gives "/" and "d/a.wav" gives "d", so the result can always be
// passed to stat or opendir.
std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Looks up the folder, not the file, so a name that is still to be written has a key as well.
NameKey KeyOf(const std::string &path) {
    NameKey key;
    key.name = BaseName(path);
    struct stat folder;
    if (stat(FolderOf(path).c_str(), &folder) == 0) {
        key.device = folder.st_dev;
        key.inode = folder.st_ino;
    } else {
        // Device and inode stay 0 here, so the spelling is what keeps two unreachable folders
        // apart.
        key.folderSpelling = FolderOf(path);
    }
    return key;
}

namespace {

FileIdentity IdentityFrom(int result, const struct stat &info) {
    FileIdentity identity;
    // After a failed call `info` holds nothing usable, so it must not be read.
    if (result != 0) return identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
}

} // namespace

FileIdentity IdentityOf(const std::string &path) {
    struct stat info;
    const int result = stat(path.c_str(), &info);
    return IdentityFrom(result, info);
}

FileIdentity NameIdentityOf(const std::string &path) {
    struct stat info;
    // A link whose target is gone still exists here, while IdentityOf reports it as absent.
    const int result = lstat(path.c_str(), &info);
    return IdentityFrom(result, info);
}

std::string SpecialFileKind(const std::string &path) {
    struct stat info;
    // Any failure of stat, not just a missing name, gives the empty answer.
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return "";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "not a regular file";
}

std::string NumberedName(const std::string &wav, int part) {
    const size_t slash = wav.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Searched in the whole path, so the dot may belong to a folder: in "d.x/a" it is at 1, before
    // the name's start at 4, and the number goes at the end. "a.b.wav" with part 2 gives "a.b
    // (2).wav".
    size_t dot = wav.find_last_of('.');
    if (dot == std::string::npos || dot <= start) dot = wav.size(); // ".name" has no extension
    return wav.substr(0, dot) + " (" + std::to_string(part) + ")" + wav.substr(dot);
}

std::string TemporaryName(const std::string &wav, pid_t pid, int attempt, size_t nameMax) {
    std::string suffix(".");
    suffix.append(std::to_string(pid));
    if (attempt > 1) suffix.append("-").append(std::to_string(attempt));
    suffix.append(".part");
    // A caller that builds many names passes `nameMax`, so the folder's limit is not asked for
    // each time.
    return q2::HiddenNameBeside(wav, suffix, nameMax != 0 ? nameMax : q2::LongestNameBeside(wav));
}

namespace {

// The attempt whose temporary name `entry` could be in process `pid` (".….PID.part" or
// ".….PID-N.part"), or 0.
int AttemptOf(const std::string &entry, pid_t pid) {
    static const std::string kPart = ".part";
    if (entry.size() < 1 + kPart.size() || entry[0] != '.' ||
        entry.compare(entry.size() - kPart.size(), kPart.size(), kPart) != 0)
        return 0;
    std::string stem = entry.substr(0, entry.size() - kPart.size());
    int attempt = 1;
    const size_t dash = stem.find_last_of('-');
    // For process 123, ".a.wav.123-2.part" has the stem ".a.wav.123-2", giving attempt 2 and
    // leaving ".a.wav.123". At most three digits are taken, enough for 100 attempts and never too
    // many for stoi. Otherwise the dash belongs to the name and the attempt stays 1.
    if (dash != std::string::npos && dash + 1 < stem.size() &&
        std::all_of(stem.begin() + static_cast<long>(dash) + 1, stem.end(),
                    [](char c) { return c >= '0' && c <= '9'; }) &&
        stem.size() - dash <= 4) {
        attempt = std::stoi(stem.substr(dash + 1));
        stem.resize(dash);
    }
    // The leading dot makes the whole number match: process 23 does not claim a file of process
    // 123.
    const std::string process = std::string(".").append(std::to_string(pid));
    if (stem.size() < process.size() ||
        stem.compare(stem.size() - process.size(), process.size(), process) != 0)
        return 0;
    return attempt >= 1 && attempt <= kMostTemporaryAttempts ? attempt : 0;
}

} // namespace

std::vector<std::string> TemporariesOf(const std::string &wav, pid_t pid) {
    std::vector<std::string> found;
    const std::string folder = FolderOf(wav);
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    const size_t nameMax = q2::LongestNameBeside(wav);
    // Keeps the results spelled as `wav` is: a bare name gives bare names, without "./".
    const std::string prefix = wav.find('/') == std::string::npos ? "" : folder + "/";
    while (const dirent *entry = readdir(dir)) {
        // A cheap filter first; the names are rebuilt and compared only for entries that end like
        // one of this process's temporaries.
        const int attempt = AttemptOf(entry->d_name, pid);
        if (attempt == 0) continue;
        // One of the names the engine gives a file of this conversion (a long NAME is shortened
        // the more, the longer the attempt's number).
        for (int part = 1; part <= kMostParts; ++part) {
            const std::string name = part == 1 ? wav : NumberedName(wav, part);
            if (BaseName(TemporaryName(name, pid, attempt, nameMax)) == entry->d_name) {
                found.push_back(prefix + entry->d_name);
                break;
            }
        }
    }
    closedir(dir);
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

int RemoveTemporaries(const std::string &wav, pid_t pid) {
    int removed = 0;
    // The list is complete before the first unlink, so the folder is not changed while it is being
    // read. A file that cannot be removed is passed over and not counted.
    for (const std::string &path : TemporariesOf(wav, pid))
        removed += unlink(path.c_str()) == 0;
    return removed;
}

} // namespace q2wav
