// SPDX-License-Identifier: MIT
#include "cdstage/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/hidden_names.h"

namespace cdstage {

namespace {

constexpr size_t kBufferBytes = 1 << 16;

mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target)) {
    const auto folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    // ".NAME.XXXXXX", NAME shortened where the target's name is near the folder's longest.
    const std::string inFolder = (folder / target_.filename()).string();
    std::string pattern = q2::HiddenNameBeside(inFolder, ".XXXXXX", q2::LongestNameBeside(inFolder));
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        throw std::runtime_error("cannot create a file in " + folder.string() + ": " + std::strerror(errno));
    temporary_ = pattern;
    fchmod(fd_, CreationMode());
    buffer_.reserve(kBufferBytes);
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void ReplacingFile::Fail(const std::string &what) {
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
    Flush();
    if (pwrite(fd_, data, size, off_t(offset)) != ssize_t(size)) Fail("cannot write");
}

void ReplacingFile::Reserve(uint64_t size) {
    if (fd_ < 0) throw std::logic_error("reserve in a closed file");
    Flush();
    const int error = posix_fallocate(fd_, 0, off_t(size));
    if (error == EOPNOTSUPP || error == EINVAL) {
        if (ftruncate(fd_, off_t(size)) != 0) Fail("cannot write");
    } else if (error != 0) {
        errno = error;
        Fail("cannot write");
    }
    size_ = std::max(size_, size);
}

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

void ReplacingFile::Sync() {
    if (fd_ < 0) throw std::logic_error("sync of a closed file");
    Flush();
    if (fsync(fd_) != 0) Fail("cannot write");
}

void ReplacingFile::Commit() {
    Sync();
    if (close(fd_) != 0) {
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
