// SPDX-License-Identifier: MIT
#include "cdstage/cd_layout.h"

#include <cstdio>

namespace cdstage {

// Integer conversions between source frames, CD frames, sectors and printed times.
uint64_t CdFramesFor(uint64_t frames, int rate) {
    // 128 bits keep the product from overflowing. One frame at 8000 Hz gives (88200 + 8000) /
    // 16000 = 6, from 5.5125.
    const auto r = static_cast<unsigned __int128>(rate);
    return static_cast<uint64_t>((static_cast<unsigned __int128>(frames) * 2 * kCdRate + r) / (2 * r));
}

// 0 stays 0, 588 stays 588, and 589 becomes 1176.
uint64_t SectorCeil(uint64_t frames) {
    return (frames + kSectorFrames - 1) / kSectorFrames * kSectorFrames;
}

// 4650 sectors give 01:02:00.
std::string Msf(uint64_t sectors) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(sectors / (60 * kSectorsPerSecond)),
                  static_cast<unsigned long long>(sectors / kSectorsPerSecond % 60),
                  static_cast<unsigned long long>(sectors % kSectorsPerSecond));
    return text;
}

std::string Duration(uint64_t frames) {
    // Rounding before splitting lets 59.996 s carry into 1:00.00.
    const uint64_t hundredths = (frames * 100 + kCdRate / 2) / kCdRate;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", static_cast<unsigned long long>(hundredths / 6000),
                  static_cast<unsigned long long>(hundredths / 100 % 60),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

} // namespace cdstage
