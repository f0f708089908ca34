// SPDX-License-Identifier: MIT
// A disc track's title and performer, read from the MPEG file's tags without ever writing it.
#pragma once

#include <string>
#include <vector>

#include "cdstage/disc_text.h"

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
    std::string album;       // for the disc's own title
    std::string albumArtist; // for the disc's own performer (ID3 version 2 only)
};

// Each field from the ID3 version 2 tag when it has it, else from the ID3 version 1 tag (in
// `id3v1Charset`, see Id3v1Text); a title found in neither comes from the file name.
TrackName TrackNameOf(const std::string &input, const std::string &id3v1Charset = "");

// The title an untagged file gives by its name: without the extension and the leading track
// number ("01 - song.mp3" is "song"), a name that is not UTF-8 read in `charset` (ISO-8859-1
// without one).
std::string TitleFromFileName(const std::string &fileName, const std::string &charset);

// The disc's own title and performer, from what the tracks' tags agree on.
cdstage::DiscText DiscNameOf(const std::vector<TrackName> &tracks);

} // namespace q2wav
