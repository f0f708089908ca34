// SPDX-License-Identifier: MIT
#include "songlist/player_display.h"

#include "mpeginfo/tag_text_codec.h"
#include <QFileInfo>

#include <algorithm>

namespace kestrel {

namespace {

// `withHours` comes from the caller, so a short time can be written in the long form: 65,000 ms is
// "1:05" without hours and "0:01:05" with them.
QString Format(int ms, bool withHours) {
    const int seconds = std::max(ms, 0) / 1000;
    if (withHours)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatPlayTime(int ms) {
    return Format(ms, ms >= 3600 * 1000);
}

QString FormatPlayTimes(int elapsedMs, int totalMs) {
    const bool withHours = std::max(elapsedMs, totalMs) >= 3600 * 1000;
    return Format(elapsedMs, withHours) + QStringLiteral(" / ") + Format(totalMs, withHours);
}

QString SongTitle(const QString &songPath, const QByteArray &rawTagTitle, const TagTextCodec &codec) {
    // Cut before decoding, so that bytes left behind the terminating zero never reach the title.
    const qsizetype end = rawTagTitle.indexOf('\0');
    const QString title = codec.Decode(end < 0 ? rawTagTitle : rawTagTitle.left(end)).trimmed();
    return title.isEmpty() ? QFileInfo(songPath).completeBaseName() : title;
}

int SeekScale::ValueAt(int positionMs) const {
    if (lengthMs_ == 0) return 0;
    const qint64 clamped = std::clamp<qint64>(positionMs, 0, lengthMs_);
    // Multiplied in 64 bits, because an hour's 3,600,000 ms times 1000 no longer fits an int.
    // 50,000 of 200,000 ms gives 250.
    return int(clamped * kSteps / lengthMs_);
}

// Both directions round down, so a value may come back one lower: with a length of 1234 ms, value
// 1 is position 1, which is value 0 again.
int SeekScale::PositionAt(int value) const {
    const qint64 clamped = std::clamp(value, 0, kSteps);
    return int(clamped * lengthMs_ / kSteps);
}

} // namespace kestrel
