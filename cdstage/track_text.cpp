// SPDX-License-Identifier: MIT
#include "cdstage/track_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace cdstage {

namespace {

// Decodes UTF-8 into code points; an invalid or overlong sequence gives U+FFFD for one byte.
std::vector<char32_t> Decode(const std::string &text) {
    std::vector<char32_t> out;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The lead byte's high bits give the length of the sequence; 0 marks a byte that cannot
        // start one, such as a stray continuation byte.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        // The whole sequence must lie within the text before its later bytes are read.
        bool ok = length > 0 && i + size_t(length) <= n;
        for (int k = 1; ok && k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The least code point that needs each length, indexed by length. C0 AF decodes to 0x2F,
        // below 0x80, so it is overlong and refused; surrogates and values above 0x10FFFF are
        // refused too.
        static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so a valid character right after a broken lead byte is
            // still decoded.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(length);
    }
    return out;
}

// Appends one code point as UTF-8, the shortest form by its range: U+20AC becomes E2 82 AC. Decode
// lets no surrogate through, so the output stays valid.
void Encode(char32_t cp, std::string &out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

std::vector<char32_t> CleanCodePoints(const std::string &text) {
    std::vector<char32_t> cps = Decode(text);
    for (char32_t &cp : cps)
        if (IsControl(cp)) cp = U' ';
    return cps;
}

void TrimSpaces(std::vector<char32_t> &cps) {
    while (!cps.empty() && cps.back() == U' ')
        cps.pop_back();
    size_t lead = 0;
    while (lead < cps.size() && cps[lead] == U' ')
        ++lead;
    cps.erase(cps.begin(), cps.begin() + std::ptrdiff_t(lead));
}

} // namespace

std::string CleanUtf8(const std::string &text) {
    std::string out;
    for (char32_t cp : CleanCodePoints(text))
        Encode(cp, out);
    return out;
}

std::string TrackFileName(int number, const std::string &title) {
    // Controls become spaces before the trimming below, so a tab or line break at either end goes
    // as well.
    std::vector<char32_t> cps = CleanCodePoints(title);
    for (char32_t &cp : cps) {
        switch (cp) {
        case U'/':
        case U'\\':
        case U':':
        case U'*':
        case U'?':
        case U'"':
        case U'<':
        case U'>':
        case U'|':
            cp = U'_';
            break;
        default:
            break;
        }
    }
    TrimSpaces(cps);
    // Dots and spaces may alternate at the end: "Song . ." becomes "Song".
    while (!cps.empty() && (cps.back() == U'.' || cps.back() == U' '))
        cps.pop_back();
    std::string name;
    for (char32_t cp : cps) {
        std::string one;
        Encode(cp, one);
        // Whole characters are added while they fit: of three-byte characters 66 go in (198
        // bytes), and the 67th would make 201.
        if (name.size() + one.size() > kMaxFileTitleBytes) break;
        name += one;
    }
    // The cut may have left a dot or space at the end again.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d ", number);
    // The first two characters of the prefix are the number, so track 7 without a usable title is
    // "07 Track 07.wav".
    if (name.empty()) name = "Track " + std::string(prefix, 2);
    return prefix + name + ".wav";
}

std::optional<std::string> ToLatin1(const std::string &utf8) {
    std::vector<char32_t> cps = CleanCodePoints(utf8);
    std::string out;
    for (char32_t cp : cps) {
        // Checked for the whole text, so a character past the 80-character cut still refuses it.
        // An invalid byte does too, as it was decoded to U+FFFD.
        if (cp > 0xFF) return std::nullopt;
        // ISO-8859-1 bytes equal the first 256 code points, so the value is stored as it is.
        if (out.size() < kMaxSheetTitleChars) out += char(cp);
    }
    return out;
}

std::string TocQuoted(const std::string &bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char escape[8];
            // Always three digits, so that a digit following in the text is not read as part of
            // the escape: byte E9 gives \351.
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

std::string CueQuoted(const std::string &utf8) {
    std::vector<char32_t> cps = CleanCodePoints(utf8);
    // Cut by code points before encoding, so no UTF-8 sequence is split.
    if (cps.size() > kMaxSheetTitleChars) cps.resize(kMaxSheetTitleChars);
    std::string out = "\"";
    for (char32_t cp : cps)
        Encode(cp == U'"' ? U'\'' : cp, out);
    return out + "\"";
}

} // namespace cdstage
