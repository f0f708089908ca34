// SPDX-License-Identifier: MIT
// The file under an input stream: its bytes (read through a buffer of our own), its trailing
// 128-byte tag, and where its audio lies between the wrappers and tags around it.
#pragma once

#include <cstdint>

#include "input/file_reader.h"

namespace q2 {

class StreamFile {
public:
    // Opens `path`. A file that cannot be opened, or whose last 128 bytes cannot be read, records
    // error 5; the object exists all the same and reads as empty (Readable() false).
    explicit StreamFile(const char *path);
    StreamFile(const StreamFile &) = delete;
    StreamFile &operator=(const StreamFile &) = delete;

    bool Opened() const { return opened_; }
    // Opened, and its tag area read: the audio bounds below are known.
    bool Readable() const { return readable_; }
    void Close();

    // The tag block (ID3 version 1 layout, 128 bytes) or null when the file has none. The block is
    // the file's and stays valid while the file object exists.
    const uint8_t *TagBlock();
    bool TagPresent() const { return tagPresent_; }

    uint64_t Size() const { return size_; }
    uint64_t AudioStart() const { return audioStart_; } // after a leading ID3v2 tag or RIFF header
    uint64_t AudioEnd() const { return audioEnd_; }     // before trailing tags (and junk), else Size()
    // The frames were found to end earlier (the header scan found junk after them).
    void EndAudioAt(uint64_t end) { audioEnd_ = end; }

    // The file's bytes; reads stop at the end set on it (AudioEnd() once the stream is open).
    FileReader &Bytes() { return file_; }
    const FileReader &Bytes() const { return file_; }
    uint64_t Position() const { return file_.Position(); }

private:
    void SkipLeadingTags();

    FileReader file_;
    bool opened_ = false;
    bool readable_ = false;
    bool tagPresent_ = false;
    uint8_t tag_[128] = {};
    uint64_t size_ = 0;
    uint64_t audioStart_ = 0;
    uint64_t audioEnd_ = 0;
};

} // namespace q2
