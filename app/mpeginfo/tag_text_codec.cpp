// SPDX-License-Identifier: MIT
#include "mpeginfo/tag_text_codec.h"

#include <QList>
#include <cerrno>
#include <iconv.h>

namespace kestrel {

namespace {

// One conversion descriptor for the length of one call; iconv descriptors carry shift state,
// so they are not shared between calls.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; returns false (leaving out untouched) when in does not convert whole.
    bool Convert(const QByteArray &in, QByteArray &out) {
        QByteArray result;
        qsizetype used = 0;
        ConvertPrefix(in.constData(), in.size(), result, used);
        if (used != in.size()) {
            Reset();
            return false;
        }
        out.append(result);
        return true;
    }

    // Converts as much of in as converts; used tells how many bytes were taken.
    void ConvertPrefix(const char *in, qsizetype size, QByteArray &out, qsizetype &used) {
        char buffer[64];
        char *src = const_cast<char *>(in);
        size_t srcLeft = static_cast<size_t>(size);
        while (srcLeft > 0) {
            char *dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<qsizetype>(dst - buffer));
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;
        }
        used = static_cast<qsizetype>(src - in);
    }

    // The bytes that return a stateful code page to its initial state.
    QByteArray Finish() {
        char buffer[16];
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        return QByteArray(buffer, static_cast<qsizetype>(dst - buffer));
    }

    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

} // namespace

TagTextCodec::TagTextCodec(const QByteArray &charset) : charset_(charset) {
    Converter probe("UTF-8", charset_.constData());
    usable_ = !charset_.isEmpty() && probe.ok();
}

QString TagTextCodec::Decode(const QByteArray &bytes) const {
    if (!usable_) return QString::fromLatin1(bytes);
    Converter conv("UTF-8", charset_.constData());
    QByteArray utf8;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype used = 0;
        conv.ConvertPrefix(bytes.constData() + pos, bytes.size() - pos, utf8, used);
        pos += used;
        if (pos < bytes.size()) {
            // A byte that cannot start a character here is shown as one replacement character;
            // decoding goes on with the byte after it.
            utf8.append("\xEF\xBF\xBD");
            conv.Reset();
            ++pos;
        }
    }
    return QString::fromUtf8(utf8);
}

TagTextCodec::Encoded TagTextCodec::EncodeWith(const QString &text, int maxBytes, bool lossy) const {
    Encoded result;
    if (!usable_) {
        result.refused = text;
        return result;
    }
    Converter conv(charset_.constData(), "UTF-8");
    const QList<uint> codePoints = text.toUcs4();
    bool full = false;
    for (uint codePoint : codePoints) {
        const char32_t cp = codePoint;
        const QString one = QString::fromUcs4(&cp, 1);
        QByteArray bytes;
        if (!conv.Convert(one.toUtf8(), bytes)) {
            if (!lossy) {
                if (!result.refused.contains(one)) result.refused += one;
                continue;
            }
            bytes = "?";
        }
        if (full || result.bytes.size() + bytes.size() > maxBytes) {
            full = true; // keep looking for refused characters, but store no more
            continue;
        }
        result.bytes += bytes;
    }
    const QByteArray tail = conv.Finish();
    if (result.bytes.size() + tail.size() <= maxBytes) result.bytes += tail;
    return result;
}

TagTextCodec::Encoded TagTextCodec::Encode(const QString &text, int maxBytes) const {
    return EncodeWith(text, maxBytes, false);
}

QByteArray TagTextCodec::EncodeLossy(const QString &text, int maxBytes) const {
    if (!usable_) return CutUtf8(text.toUtf8(), maxBytes);
    return EncodeWith(text, maxBytes, true).bytes;
}

QByteArray CutUtf8(const QByteArray &utf8, int maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    qsizetype end = maxBytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

} // namespace kestrel
