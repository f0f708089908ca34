// SPDX-License-Identifier: MIT
#include "util/message_boxes.h"

#include <cstdio>

namespace {

// Used until the program installs its widget boxes: a Core-only user still learns of the message.
class StandardErrorMessageBoxes : public MessageBoxes {
public:
    // Returns at once with the default button, so a caller that asks a question goes on as if that
    // button had been chosen.
    int Show(const MessageBoxRequest &request) override {
        std::fprintf(stderr, "%s: %s\n", request.caption.toLocal8Bit().constData(),
                     request.text.toLocal8Bit().constData());
        return DefaultButtonOf(request);
    }
    void Beep() override {}
};

StandardErrorMessageBoxes fallbackBoxes;
MessageBoxes *installedBoxes = nullptr;

} // namespace

// Without a default of its own, a request gets its offered button of lowest value: mbYes | mbNo |
// mbCancel is 0x0E, so 0x01 is skipped and mbCancel (0x02) is returned. A request with none of the
// known bits gives mbOK.
int DefaultButtonOf(const MessageBoxRequest &request) {
    if (request.defaultButton != mbNone) return request.defaultButton;
    for (int button = mbOK; button <= mbIgnore; button <<= 1)
        if (request.buttons & button) return button;
    return mbOK;
}

MessageBoxes &CurrentMessageBoxes() {
    return installedBoxes ? *installedBoxes : fallbackBoxes;
}

// The result is nullptr when the fallback was in use, and passing that back restores it.
MessageBoxes *InstallMessageBoxes(MessageBoxes *boxes) {
    MessageBoxes *previous = installedBoxes;
    installedBoxes = boxes;
    return previous;
}

int ShowMessageBox(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon, int buttons,
                   int defaultButton) {
    MessageBoxRequest request;
    request.parent = parent;
    request.text = text;
    request.caption = caption.isEmpty() ? QString::fromUtf8(kApplicationTitle) : caption;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return CurrentMessageBoxes().Show(request);
}

void Beep() {
    CurrentMessageBoxes().Beep();
}

int ScriptedMessageBoxes::Show(const MessageBoxRequest &request) {
    // Queued answers are handed out in order, without a check that the box offers that button.
    Shown.append(request);
    if (!Answers.isEmpty()) return Answers.takeFirst();
    return DefaultAnswer != mbNone ? DefaultAnswer : DefaultButtonOf(request);
}
