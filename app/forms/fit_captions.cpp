// SPDX-License-Identifier: MIT
#include "fit_captions.h"

#include <QAbstractButton>
#include <QLabel>

namespace kestrel {

namespace {

// Makes captions fit in a window without layouts, working from measured text widths with the "&"
// mnemonic marks left out. Labels take room from their buddy field first, then text-only buttons
// shrink their font one pixel at a time.
constexpr int kSmallestPixelSize = 9;
// What a push button's frame and margins take of its width.
constexpr int kButtonMargins = 8;

int CaptionWidth(const QWidget *widget, const QString &text) {
    QString shown = text;
    shown.remove(u'&');
    return widget->fontMetrics().horizontalAdvance(shown);
}

} // namespace

void FitFixedCaptions(QWidget *window) {
    for (QLabel *label : window->findChildren<QLabel *>()) {
        QWidget *field = label->buddy();
        const int deficit = CaptionWidth(label, label->text()) - label->contentsRect().width();
        // A label 15 pixels short needs a field wider than 30 at its right in the same parent; the
        // field moves right by 15 and narrows by 15, so its right edge stays put.
        if (deficit <= 0 || !field || field->parentWidget() != label->parentWidget() ||
            field->x() < label->geometry().right() || field->width() <= 2 * deficit)
            continue;
        label->resize(label->width() + deficit, label->height());
        field->setGeometry(field->x() + deficit, field->y(), field->width() - deficit, field->height());
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty() || !button->icon().isNull()) continue;
        QFont font = button->font();
        // A font set in points reports a pixel size of -1, so the resolved size is used instead.
        int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        while (CaptionWidth(button, button->text()) + kButtonMargins > button->width() &&
               size > kSmallestPixelSize) {
            font.setPixelSize(--size);
            button->setFont(font);
        }
    }
}

} // namespace kestrel
