// SPDX-License-Identifier: MIT
#include "output_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace q2wav {

// Tells paths apart by what stat and lstat report, and finds a process's temporary files by
// matching directory entries. KeyOf splits a path with FolderOf and BaseName and swaps the folder
// for its device and inode, so keys have a strict order, and equality is derived from that order.
// IdentityOf and NameIdentityOf differ in the lookup and share the step that turns its result into
// an identity. RemoveTemporaries unlinks what TemporariesOf lists, which tests each folder entry
// against one stem per possible part.
bool NameKey::operator<(const NameKey &other) const {
    return std::tie(device, inode, folderSpelling, name) <
           std::tie(other.device, other.inode, other.folderSpelling, other.name);
}

bool NameKey::operator==(const NameKey &other) const {
    return !(*this < other) && !(other < *this);
}

// Two missing files compare equal whatever their paths, so equality alone does not show that a
// file is there.
bool FileIdentity::operator==(const FileIdentity &other) const {
    return exists == other.exists && (!exists || (device == other.device && inode == other.inode));
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

NameKey KeyOf(const std::string &path) {
    NameKey key;
    key.name = BaseName(path);
    struct stat folder;
    if (stat(FolderOf(path).c_str(), &folder) == 0) {
        key.device = folder.st_dev;
        key.inode = folder.st_ino;
    } else {
        // Device and inode stay 0 here, so two spellings of such a folder give different keys.
        key.folderSpelling = FolderOf(path);
    }
    return key;
}

namespace {

FileIdentity IdentityFrom(int result, const struct stat &info) {
    FileIdentity identity;
    // After a failed lookup `info` holds nothing usable, so it is not read and the identity stays
    // absent.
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
    const int result = lstat(path.c_str(), &info);
    return IdentityFrom(result, info);
}

std::string NumberedName(const std::string &wav, int part) {
    const size_t slash = wav.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The last dot may belong to a folder: "d.x/a" has it before `start`, so part 2 becomes "d.x/a
    // (2)".
    size_t dot = wav.find_last_of('.');
    if (dot == std::string::npos || dot <= start) dot = wav.size(); // ".name" has no extension
    return wav.substr(0, dot) + " (" + std::to_string(part) + ")" + wav.substr(dot);
}

namespace {

// Whether `entry` is ".NAME.PID.part" or ".NAME.PID-N.part" for `stem` = ".NAME.PID".
bool IsTemporaryName(const std::string &entry, const std::string &stem) {
    static const std::string kSuffix = ".part";
    // The length test comes first: it keeps stem and suffix from overlapping and the subtraction
    // below from wrapping.
    if (entry.size() < stem.size() + kSuffix.size() || entry.compare(0, stem.size(), stem) != 0 ||
        entry.compare(entry.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    const std::string middle = entry.substr(stem.size(), entry.size() - stem.size() - kSuffix.size());
    if (middle.empty()) return true;
    // For process 12, ".a.wav.123.part" leaves "3" and is refused, since it belongs to process
    // 123; "-3" is accepted.
    return middle.size() >= 2 && middle[0] == '-' &&
           std::all_of(middle.begin() + 1, middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::vector<std::string> TemporariesOf(const std::string &wav, pid_t pid) {
    std::vector<std::string> stems;
    for (int part = 1; part <= kMostParts; ++part) {
        stems.push_back(std::string(1, '.').append(BaseName(part == 1 ? wav : NumberedName(wav, part))));
        stems.back().append(1, '.').append(std::to_string(pid));
    }
    std::vector<std::string> found;
    const std::string folder = FolderOf(wav);
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    const std::string prefix = wav.find('/') == std::string::npos ? "" : folder + "/";
    while (const dirent *entry = readdir(dir)) {
        for (const std::string &stem : stems) {
            if (IsTemporaryName(entry->d_name, stem)) {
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

// The list is complete before the first unlink, so the folder does not change while it is read. A
// file that cannot be removed is left out of the count.
int RemoveTemporaries(const std::string &wav, pid_t pid) {
    int removed = 0;
    for (const std::string &path : TemporariesOf(wav, pid))
        removed += unlink(path.c_str()) == 0;
    return removed;
}

} // namespace q2wav
