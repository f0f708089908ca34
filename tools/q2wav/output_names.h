// SPDX-License-Identifier: MIT
// The names a conversion writes under: the WAV file, the numbered files that follow a change of
// sampling rate, and the temporary files the engine writes them through. Files and folders are
// told apart by what they are (device and inode), never by how their path is spelled.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace q2wav {

// The most files one conversion writes: the first and fifteen numbered ones.
constexpr int kMostParts = 16;

// A directory entry named by the folder it is in (device and inode) and its own name: two
// spellings of one path ("d/a.wav", "./d//a.wav", a linked folder) give equal keys.
struct NameKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string folderSpelling; // only when the folder cannot be looked at
    std::string name;
    bool operator<(const NameKey &other) const;
    bool operator==(const NameKey &other) const;
};
NameKey KeyOf(const std::string &path);

// What a name leads to (links followed); absent for a missing file.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &other) const;
};
FileIdentity IdentityOf(const std::string &path);
// What has the name itself: a link is not followed (a rename at the name replaces the link).
FileIdentity NameIdentityOf(const std::string &path);

// What a name leads to (links followed) when that is neither a regular file nor a folder: "a FIFO",
// "a device" or "a socket"; empty for those and for a missing name. Such a file is never read
// as an input (a FIFO would block the reader) nor replaced as an output.
std::string SpecialFileKind(const std::string &path);

std::string FolderOf(const std::string &path);
std::string BaseName(const std::string &path);

// "NAME (k).EXT" beside "NAME.EXT", as the engine names the k-th part (k >= 2) of a conversion.
std::string NumberedName(const std::string &wav, int part);

// Temporary names the engine tries in turn, per process: ".NAME.PID.part", then ".NAME.PID-2.part"
// and so on.
constexpr int kMostTemporaryAttempts = 100;

// The engine's temporary name for `wav` in process `pid` at attempt `attempt` (NAME shortened
// as the engine shortens it to fit the folder's longest name, `nameMax` or the folder's own).
std::string TemporaryName(const std::string &wav, pid_t pid, int attempt, size_t nameMax = 0);

// The engine's temporary files in process `pid` for `wav` and its numbered names: ".NAME.PID.part"
// and ".NAME.PID-N.part" in the folder, as paths.
std::vector<std::string> TemporariesOf(const std::string &wav, pid_t pid);
// Removes them; returns how many were removed.
int RemoveTemporaries(const std::string &wav, pid_t pid);

} // namespace q2wav
