// SPDX-License-Identifier: MIT
// The settings page's group of CD options: CD-format WAV files, the disc folder's gap between
// tracks and capacity, and the burning program a disc folder is handed to. It edits a copy of
// the settings: Load fills it, Store writes it back when the page is confirmed.
#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TKestrelSettings;

class TCdSettingsGroup : public QGroupBox {
    Q_OBJECT
public:
    // `hintProperty` is the property the main window reads its status-line hints from.
    TCdSettingsGroup(QWidget *parent, const char *hintProperty);

    void Load(const TKestrelSettings &settings);
    void Store(TKestrelSettings &settings) const;

    QCheckBox *cbCdFormat;
    QLabel *lblDiscGap, *lblDiscCapacity, *lblBurnCommand;
    QSpinBox *seDiscGap;
    QComboBox *cbDiscCapacity;
    QLineEdit *edBurnCommand;
};
