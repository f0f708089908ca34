// SPDX-License-Identifier: MIT
// The message boxes of the program: QMessageBox and the system beep.
#ifndef KESTREL_UTIL_WIDGET_MESSAGE_BOXES_H
#define KESTREL_UTIL_WIDGET_MESSAGE_BOXES_H

#include "util/message_boxes.h"

class WidgetMessageBoxes : public MessageBoxes {
public:
    int Show(const MessageBoxRequest &request) override;
    void Beep() override;
};

// The program's one instance.
WidgetMessageBoxes &TheWidgetMessageBoxes();

#endif
