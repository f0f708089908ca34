// SPDX-License-Identifier: MIT
#include "mpeginfo/locale_text.h"

#include <cmath>

namespace kestrel {

// Turns numbers and times into text by making plain digits first and then putting in the locale's
// separators. The functions keep no state. The time separator is what stands between the hour
// letters and the minute letters of the short format, so "HH:mm" gives ":"; a quote also ends it,
// and an empty result becomes ":".
QString TimeSeparator(const QLocale &locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < format.size() && format[i] != u'h' && format[i] != u'H')
        ++i;
    while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
        ++i;
    QString separator;
    while (i < format.size() && format[i] != u'm' && format[i] != u'\'')
        separator += format[i++];
    return separator.isEmpty() ? QStringLiteral(":") : separator;
}

QString WithThousands(int64_t value, const QLocale &locale) {
    const QString digits = QString::number(value < 0 ? -value : value);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains: 3600000 gets one before
        // its second and fifth digits.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += locale.groupSeparator();
        text += digits[i];
    }
    return value < 0 ? locale.negativeSign() + text : text;
}

QString OneDecimal(double value, const QLocale &locale) {
    QString text = QString::number(value, 'f', 1);
    return text.replace(u'.', locale.decimalPoint());
}

QString SparseOneDecimal(double value, const QLocale &locale) {
    // Rounding to whole tenths first lets a carry reach the whole part: 2.96 becomes 30 tenths and
    // shows as 3.
    const long long tenths = std::llround(value * 10);
    const long long whole = tenths / 10;
    const long long fraction = tenths % 10;
    QString text = whole != 0 ? QString::number(whole) : QString();
    if (fraction != 0) text += locale.decimalPoint() + QString::number(fraction);
    return text;
}

QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace kestrel
