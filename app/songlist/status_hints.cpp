// SPDX-License-Identifier: MIT
#include "songlist/status_hints.h"

namespace kestrel {

// Cuts hint texts at the first bar: "Play|Starts the song." gives "Starts the song." for the
// status line and "Starts the song" as the tooltip.
QString LongHint(const QString &hint) {
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QString ToolTipOfHint(const QString &hint) {
    QString tip = LongHint(hint).trimmed();
    if (tip.endsWith(u'.')) tip.chop(1);
    return tip;
}

QString IdleStatusText() {
    return QStringLiteral(" Kestrel v1.01");
}

} // namespace kestrel
