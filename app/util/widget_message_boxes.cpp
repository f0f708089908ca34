// SPDX-License-Identifier: MIT
#include "util/widget_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Shows a MessageBoxRequest as a modal QMessageBox and returns the answer as one of the request's
// own button constants. kButtons is searched in both directions: request bits select Qt buttons
// before exec, and Qt's result is mapped back afterwards. A button missing from the table can
// therefore be neither shown nor reported.
struct ButtonPair {
    int ours;
    QMessageBox::StandardButton theirs;
};

constexpr ButtonPair kButtons[] = {
    {mbOK, QMessageBox::Ok},         {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},         {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},
};

QMessageBox::Icon IconFor(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    // Reached by None, and by a value outside the enumeration.
    return QMessageBox::NoIcon;
}

} // namespace

int WidgetMessageBoxes::Show(const MessageBoxRequest &request) {
    QMessageBox box(IconFor(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    request.parent);
    QMessageBox::StandardButtons buttons;
    for (const ButtonPair &pair : kButtons)
        if (request.buttons & pair.ours) buttons |= pair.theirs;
    // A request naming no known button would otherwise leave the choice to Qt.
    if (!buttons) buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    const int defaultButton = DefaultButtonOf(request);
    // A default that is not among the shown buttons is ignored.
    for (const ButtonPair &pair : kButtons)
        if (pair.ours == defaultButton && (buttons & pair.theirs)) box.setDefaultButton(pair.theirs);
    const int chosen = box.exec();
    for (const ButtonPair &pair : kButtons)
        if (chosen == pair.theirs) return pair.ours;
    // Closed without a button: the answer of Escape.
    if (request.buttons & mbCancel) return mbCancel;
    // Closing a Yes/No box thus counts as No, even when Yes is the default.
    if (request.buttons & mbNo) return mbNo;
    return defaultButton;
}

void WidgetMessageBoxes::Beep() {
    QApplication::beep();
}

WidgetMessageBoxes &TheWidgetMessageBoxes() {
    static WidgetMessageBoxes boxes;
    return boxes;
}
