// SPDX-License-Identifier: MIT
// A disc track's title and performer, read from the MPEG file's tags without ever writing it.
#pragma once

#include <string>

namespace q2wav {

// Whether iconv knows `charset` ("BIG5", "GB18030", "SHIFT_JIS", "CP1252", ...) as a code page
// to convert from.
bool KnownCharset(const std::string &charset);

// The bytes of an ID3 version 1 field (up to its first NUL, trailing spaces removed) as UTF-8:
// converted from `charset` when one is given, bytes it cannot convert becoming U+FFFD; without
// one, the bytes as they are where they are valid UTF-8, else ISO-8859-1.
std::string Id3v1Text(const std::string &field, const std::string &charset);

struct TrackName {
    std::string title;
    std::string performer;
};

// Each field from the ID3 version 2 tag when it has it, else from the ID3 version 1 tag (in
// `id3v1Charset`, see Id3v1Text); a title found in neither is the file name without extension.
TrackName TrackNameOf(const std::string &input, const std::string &id3v1Charset = "");

} // namespace q2wav
