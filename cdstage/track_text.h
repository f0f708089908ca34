// SPDX-License-Identifier: MIT
// Titles (UTF-8, from tags or file names) made fit for the places they go: a file name, the
// ISO-8859-1 of CD-TEXT, and the quoted strings of TOC and CUE sheets.
#pragma once

#include <optional>
#include <string>

namespace cdstage {

// The longest title kept in a file name, in bytes; "NN " and ".wav" come on top.
inline constexpr size_t kMaxFileTitleBytes = 200;
// CUE sheets and CD-TEXT items hold up to 80 characters.
inline constexpr size_t kMaxSheetTitleChars = 80;

// Valid UTF-8 with each control character (C0, DEL, C1) turned into a space, each invalid byte
// into U+FFFD, and runs of spaces kept as they are.
std::string CleanUtf8(const std::string &text);

// "NN title.wav": the title cleaned, with the characters that file systems or burners refuse in
// a name ( / \ : * ? " < > | ) as '_', outer spaces and trailing dots removed, cut at a
// character boundary, and "Track NN" when nothing is left.
std::string TrackFileName(int number, const std::string &title);

// The title in ISO-8859-1 (controls as spaces, cut to 80 characters), or nothing when it has a
// character that ISO-8859-1 lacks.
std::optional<std::string> ToLatin1(const std::string &utf8);

// A TOC string literal, quotes included: printable ASCII as it is, everything else (quote,
// backslash, controls, bytes above 0x7E) as a three-digit octal escape, the one form the TOC
// reader decodes for every byte.
std::string TocQuoted(const std::string &bytes);

// A CUE string literal, quotes included: CUE has no escapes, so a double quote becomes a single
// one; cleaned UTF-8 cut to 80 characters.
std::string CueQuoted(const std::string &utf8);

} // namespace cdstage
