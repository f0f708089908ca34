// SPDX-License-Identifier: MIT
// A file written beside its final name and renamed into place only when it is complete, so a
// failure at any point (a full disk, a crash, an exception) leaves the earlier file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace cdstage {

// The temporary file's name is ".NAME.PID.cd-XXXXXX" (NAME the target's, shortened by the one
// hidden-name maker where the whole would pass the folder's name limit; PID the writer's process;
// mkstemp's six characters): the process number lets the next run tell what a writer killed
// outright left from what a running one is still writing.

// The writer's process number in such a name, or 0 when the name is not one.
long TemporaryWriter(const std::string &name);

// Whether the process `pid` of a temporary's name no longer exists on this machine, so what it
// left may go: false for a live process (this one too) and for one of another user's (EPERM).
bool WriterIsGone(long pid);

// Whether the entry `name` of the folder open as `folder` may be a writer's leftover: a regular file
// of this user that begins as a RIFF WAVE file does (or, with `orEmpty`, is still empty: a writer
// killed before its first buffer went out). A user's own file that merely has such a name is not.
bool IsOwnWaveLeftover(int folder, const char *name, bool orEmpty);

// Whether `name`, an entry of the target's folder, is the temporary of `target` (of any writer).
bool IsTemporaryOf(const std::filesystem::path &target, const std::string &name);

class ReplacingFile {
public:
    // Creates the temporary file in the target's folder; throws std::runtime_error.
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    void Write(const void *data, size_t size);
    // Overwrites bytes already written (a header's size fields).
    void WriteAt(uint64_t offset, const void *data, size_t size);
    uint64_t Size() const { return size_; }

    // For files whose size is known in advance: makes the file that long (zeros; the space is
    // reserved where the file system can, so a full disk shows here), after which parts are
    // written with WriteShared, from any number of threads at once.
    void Reserve(uint64_t size);
    void WriteShared(uint64_t offset, const void *data, size_t size) const;

    // Flushes and syncs the file to the disk without putting it in place (so that a disc's files
    // can be synced side by side before they are committed one after another).
    void Sync();
    // Flushes, syncs and renames the file into place. Throws on failure, leaving the target as
    // it was.
    void Commit();

    const std::filesystem::path &Target() const { return target_; }
    // The file being written, under its temporary name, until Commit.
    const std::filesystem::path &Temporary() const { return temporary_; }
    // The file being written as the file system knows it (device, inode), whatever its name leads
    // to by now. Throws std::runtime_error.
    std::pair<uint64_t, uint64_t> Identity() const;

private:
    void Flush();
    [[noreturn]] void Fail(const std::string &what);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    uint64_t size_ = 0;
    std::vector<unsigned char> buffer_;
};

// Writes a whole text file through a ReplacingFile.
void WriteFileReplacing(const std::filesystem::path &target, const std::string &contents);

} // namespace cdstage
