// SPDX-License-Identifier: MIT
// Names for screen readers that the forms can give from what they already say.
#pragma once

class QWidget;

namespace kestrel {

// Every field below `root` that a label is the buddy of and has no name of its own is named after
// the label, without its colon and accelerator ("光碟容量:" names the capacity box "光碟容量").
// Qt does this for some fields but not for combo boxes, which it names after their current item.
void NameFieldsAfterLabels(QWidget *root);

} // namespace kestrel
