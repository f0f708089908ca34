// SPDX-License-Identifier: MIT
// Bytes that programs put around MPEG audio: noise with false sync words and the tags appended
// after the audio (APEv2, Lyrics3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace q2test {

// Bytes of every value, 0xFF included, so that false sync words occur.
std::vector<uint8_t> Noise(size_t count, uint32_t seed);
std::vector<uint8_t> TextBytes(const std::string &text);
// An APEv2 tag with one binary item of `coverBytes` (a cover picture), with or without its header.
std::vector<uint8_t> ApeTag(size_t coverBytes, bool withHeader);
// Lyrics3 blocks: version 2 (with its size) holding `lyricsBytes` of lyrics; version 1 (no size).
std::vector<uint8_t> Lyrics3v2(size_t lyricsBytes);
std::vector<uint8_t> Lyrics3v1();

} // namespace q2test
