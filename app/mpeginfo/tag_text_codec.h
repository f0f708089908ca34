// SPDX-License-Identifier: MIT
#pragma once
// Converts between the bytes of ID3 version 1 tag texts, which are in a legacy code page
// (Big5 for most of our users), and the text the interface shows.

#include <QByteArray>
#include <QString>

namespace kestrel {

inline constexpr const char *kDefaultTagCharset = "BIG5";

class TagTextCodec {
public:
    explicit TagTextCodec(const QByteArray &charset = kDefaultTagCharset);

    const QByteArray &Charset() const { return charset_; }
    // False when the system's converter does not know the code page.
    bool IsUsable() const { return usable_; }

    // Every byte that does not decode becomes one replacement character, so nothing read from
    // a tag silently disappears.
    QString Decode(const QByteArray &bytes) const;

    struct Encoded {
        QByteArray bytes;
        QString refused; // the characters the code page cannot hold, each once, in text order
        bool ok() const { return refused.isEmpty(); }
    };
    // Encodes text and keeps at most maxBytes bytes, never splitting a multi-byte character.
    Encoded Encode(const QString &text, int maxBytes) const;

    // For texts the program makes itself (file names standing in for a title): characters the
    // code page cannot hold become "?".
    QByteArray EncodeLossy(const QString &text, int maxBytes) const;

private:
    Encoded EncodeWith(const QString &text, int maxBytes, bool lossy) const;

    QByteArray charset_;
    bool usable_ = false;
};

// Cuts UTF-8 text to at most maxBytes bytes without splitting a character.
QByteArray CutUtf8(const QByteArray &utf8, int maxBytes);

} // namespace kestrel
