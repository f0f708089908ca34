// SPDX-License-Identifier: MIT
#include "cdstage/replacing_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "common/hidden_names.h"

namespace cdstage {

namespace {

// Builds a file under a hidden temporary name and renames it over the target once its bytes are
// synced. They come in sequence through a buffer that Flush empties or, after Reserve has set the
// length, at given offsets through WriteShared, which passes the buffer by. Sync may run ahead of
// Commit, which syncs again before renaming; an object destroyed uncommitted removes its
// temporary. Fail closes the file for good, so a later Write throws. The free functions read such
// names back to find leftovers.
constexpr size_t kBufferBytes = 1 << 16;

// What follows NAME: "." PID ".cd-" and mkstemp's six characters, PID up to ten digits.
constexpr char kTag[] = ".cd-";
constexpr size_t kTagSize = sizeof kTag - 1;
constexpr size_t kUniqueSize = 6;
constexpr size_t kTailRoom = 1 + 10 + kTagSize + kUniqueSize;

std::filesystem::path InFolder(const std::filesystem::path &target) {
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    return folder / target.filename();
}

// The folder and ".NAME" of the target's temporaries; NAME is shortened as if PID had ten digits,
// so that the part before PID is the same whichever process writes.
std::string TemporaryStem(const std::filesystem::path &target) {
    const std::string inFolder = InFolder(target).string();
    return q2::HiddenNameBeside(inFolder, "", q2::LongestNameBeside(inFolder), kTailRoom);
}

bool IsUniquePart(std::string_view text) {
    return text.size() == kUniqueSize && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

mode_t CreationMode() {
    // umask can only be read by setting it, so the old mask is put back at once; a mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

long TemporaryWriter(const std::string &name) {
    // From the end: NAME may hold anything, dots and digits too.
    if (name.size() < 2 + 1 + kTagSize + kUniqueSize || name[0] != '.') return 0;
    // In ".a.wav.1234.cd-Ab12Cd", 21 characters long, tag is 11 and the last dot before it is at
    // 6, so characters 7 to 10 are the number and the result is 1234.
    const size_t tag = name.size() - kUniqueSize - kTagSize;
    if (name.compare(tag, kTagSize, kTag) != 0 ||
        !IsUniquePart(std::string_view(name).substr(tag + kTagSize)))
        return 0;
    const size_t dot = name.rfind('.', tag - 1);
    if (dot == std::string::npos || dot == 0 || dot + 1 == tag || tag - dot - 1 > 10) return 0;
    long pid = 0;
    for (size_t i = dot + 1; i < tag; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool WriterIsGone(long pid) {
    // Zero and negative numbers would make kill address process groups, and ten digits can exceed
    // pid_t, so both are turned away before the cast.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == getpid()) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool IsOwnWaveLeftover(int folder, const char *name, bool orEmpty) {
    struct stat info {};
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid())
        return false;
    if (orEmpty && info.st_size == 0) return true;
    // O_NONBLOCK keeps the open from hanging should a FIFO have taken the name since fstatat
    // looked.
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    char header[12] = {};
    const ssize_t n = pread(fd, header, sizeof header, 0);
    close(fd);
    return n == static_cast<ssize_t>(sizeof header) && std::memcmp(header, "RIFF", 4) == 0 &&
           std::memcmp(header + 8, "WAVE", 4) == 0;
}

bool IsTemporaryOf(const std::filesystem::path &target, const std::string &name) {
    const std::string stem = std::filesystem::path(TemporaryStem(target)).filename().string() + ".";
    // The first dot after the stem must be the tag's own, so that only the process number lies
    // between. For target "a.wav", ".a.wav.b.77.cd-Ab12Cd" has the right start and writer 77, but
    // its next dot follows "b": it belongs to "a.wav.b".
    return name.compare(0, stem.size(), stem) == 0 && TemporaryWriter(name) > 0 &&
           name.find('.', stem.size()) == name.size() - kUniqueSize - kTagSize;
}

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target)) {
    std::string pattern = TemporaryStem(target_) + "." + std::to_string(getpid()) + kTag + "XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        throw std::runtime_error("cannot create a file in " + InFolder(target_).parent_path().string() +
                                 ": " + std::strerror(errno));
    temporary_ = pattern;
    // mkstemp lets only the owner read and write; this gives the permissions of an ordinarily
    // created file.
    fchmod(fd_, CreationMode());
    buffer_.reserve(kBufferBytes);
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void ReplacingFile::Fail(const std::string &what) {
    // Taken first, since close and unlink may change errno.
    const std::string reason = std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    unlink(temporary_.c_str());
    temporary_.clear();
    throw std::runtime_error(what + " " + target_.string() + ": " + reason);
}

void ReplacingFile::Flush() {
    const unsigned char *p = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            Fail("cannot write");
        }
        p += n;
        left -= size_t(n);
    }
    buffer_.clear();
}

void ReplacingFile::Write(const void *data, size_t size) {
    if (fd_ < 0) throw std::logic_error("write to a closed file");
    const auto *p = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const size_t n = std::min(size, kBufferBytes - buffer_.size());
        buffer_.insert(buffer_.end(), p, p + n);
        p += n;
        size -= n;
        size_ += n;
        if (buffer_.size() == kBufferBytes) Flush();
    }
}

void ReplacingFile::WriteAt(uint64_t offset, const void *data, size_t size) {
    if (fd_ < 0) throw std::logic_error("write to a closed file");
    // Bytes still in the buffer would otherwise go out later over the ones put here. pwrite leaves
    // the file position alone, so the next Write goes on where it was.
    Flush();
    if (pwrite(fd_, data, size, off_t(offset)) != ssize_t(size)) Fail("cannot write");
}

void ReplacingFile::Reserve(uint64_t size) {
    if (fd_ < 0) throw std::logic_error("reserve in a closed file");
    Flush();
    const int error = posix_fallocate(fd_, 0, off_t(size));
    // The file system cannot reserve space: the file gets its length only, and a full disk shows
    // at a later write.
    if (error == EOPNOTSUPP || error == EINVAL) {
        if (ftruncate(fd_, off_t(size)) != 0) Fail("cannot write");
    } else if (error != 0) {
        errno = error;
        Fail("cannot write");
    }
    size_ = std::max(size_, size);
}

// Touches neither buffer_ nor size_, and pwrite takes its own offset, so calls share no changing
// state. A failure throws without Fail, which would close the descriptor under other threads still
// writing.
void ReplacingFile::WriteShared(uint64_t offset, const void *data, size_t size) const {
    const auto *p = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(errno));
        }
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
}

std::pair<uint64_t, uint64_t> ReplacingFile::Identity() const {
    if (fd_ < 0) throw std::logic_error("identity of a closed file");
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        throw std::runtime_error("cannot read " + temporary_.string() + ": " + std::strerror(errno));
    return {uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

void ReplacingFile::Sync() {
    if (fd_ < 0) throw std::logic_error("sync of a closed file");
    Flush();
    if (fsync(fd_) != 0) Fail("cannot write");
}

void ReplacingFile::Commit() {
    // The data must be on the disk before the name changes, or a crash could leave the target's
    // name on a file with missing contents.
    Sync();
    if (close(fd_) != 0) {
        // Linux gives up the descriptor even when close fails, so Fail must not close it again.
        fd_ = -1;
        Fail("cannot write");
    }
    fd_ = -1;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("cannot replace");
    temporary_.clear();
}

void WriteFileReplacing(const std::filesystem::path &target, const std::string &contents) {
    ReplacingFile file(target);
    file.Write(contents.data(), contents.size());
    file.Commit();
}

} // namespace cdstage
