// SPDX-License-Identifier: MIT
#include "accessible_names.h"

#include <QLabel>

namespace kestrel {

// Searches all descendants of the root for labels and copies each cleaned text to its buddy, so
// the buddies must be set before the call.
void NameFieldsAfterLabels(QWidget *root) {
    for (QLabel *label : root->findChildren<QLabel *>()) {
        QWidget *field = label->buddy();
        if (!field || !field->accessibleName().isEmpty()) continue;
        QString name = label->text();
        name.remove(u'&');
        // Strips mixed endings one character at a time: "Gap : " becomes "Gap".
        while (name.endsWith(u':') || name.endsWith(u'：') || name.endsWith(u' '))
            name.chop(1);
        field->setAccessibleName(name.trimmed());
    }
}

} // namespace kestrel
