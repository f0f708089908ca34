// SPDX-License-Identifier: MIT
// TMainForm's settings page: its controls and their order, the page's fields filled from the
// settings and stored back (settings_page_choices), the WAV folder's chooser.
#include "main_form.h"

#include "ui_main_form.h"

#include "cd_settings_group.h"
#include "faint_disabled_icon.h"
#include "loudness_settings_box.h"
#include "songlist/settings_page_choices.h"
#include "translations/interface_language.h"
#include "util/application.h"
#include "util/message_boxes.h"
#include "util/pathdlg.h"
#include "util/settings.h"
#include "util/xfunc1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace kestrel;

// The settings page works on a copy: pc1Change fills the fields from the settings each time the
// page's tab becomes current, and nothing typed there reaches the settings until btnOpOkClick has
// checked it. The WAV and language fields travel both ways as a SettingsPageChoices, while the CD
// and loudness groups load and store themselves. SetUpSettingsPage must run first, since it
// creates those two groups and makes the connections the other handlers depend on.
void TMainForm::SetUpSettingsPage() {
    QFont arialBold(QStringLiteral("Arial"));
    arialBold.setPixelSize(12);
    arialBold.setBold(true);
    btnWavDirOk->setFont(arialBold);
    // Set before any value is loaded, because a spin box cuts a value down to its maximum.
    seConcurrent->setMaximum(kMostConcurrentConversions);
    // Each language by its own name, so that it is found whichever is shown.
    cbLanguage->addItem(tr("依照系統語言"), QString());
    // The visible text is the language's name and the item data its code; loading and storing go
    // by the code, so the order of the entries can change, except that the first must stay the
    // system language.
    for (const auto language : {kestrel::InterfaceLanguage::Traditional,
                                kestrel::InterfaceLanguage::Simplified, kestrel::InterfaceLanguage::English})
        cbLanguage->addItem(kestrel::LanguageName(language), kestrel::LanguageCode(language));
    btnOpOk->setIcon(StandardIcon(this, QStyle::SP_DialogApplyButton));
    btnOpCancel->setIcon(StandardIcon(this, QStyle::SP_DialogCancelButton));
    // The CD options and loudness matching side by side, below the WAV options.
    GroupBoxCd = new TCdSettingsGroup(tabsOptions, kHintProperty);
    gbLoudness = new TLoudnessSettingsBox(tabsOptions);
    gbLoudness->setProperty(kHintProperty, tr("| 轉檔時調整音量, 讓歌曲一樣大聲而不削波."));
    auto *optionsRow = new QHBoxLayout;
    optionsRow->addWidget(GroupBoxCd);
    optionsRow->addWidget(gbLoudness, 0, Qt::AlignTop);
    optionsRow->addStretch();
    ui_->layOptionGroups->addLayout(optionsRow);
    // The groups made here come last in the focus chain; the keys go through them in the order
    // they are shown: the WAV options, the CD options, loudness, the language, then the buttons.
    QWidget *chain[] = {seConcurrent,
                        GroupBoxCd->cbCdFormat,
                        GroupBoxCd->seDiscGap,
                        GroupBoxCd->cbDiscCapacity,
                        GroupBoxCd->edBurnCommand,
                        gbLoudness->cbLoudness,
                        gbLoudness->seLoudnessTarget,
                        cbLanguage,
                        btnOpOk,
                        btnOpCancel};
    // Each call links one neighbouring pair, so the ten widgets take nine calls; a new control
    // only needs its place in the array.
    for (size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

    connect(pc1, &QTabWidget::currentChanged, this, &TMainForm::pc1Change);
    connect(rbtnDefWavName1, &QRadioButton::clicked, this, &TMainForm::rbtnDefWavName1Click);
    connect(rbtnDefWavName2, &QRadioButton::clicked, this, &TMainForm::rbtnDefWavName2Click);
    connect(btnWavDirOk, &QToolButton::clicked, this, &TMainForm::btnWavDirOkClick);
    connect(btnOpOk, &QToolButton::clicked, this, &TMainForm::btnOpOkClick);
    connect(btnOpCancel, &QToolButton::clicked, this, &TMainForm::btnOpCancelClick);
    connect(Button7, &QPushButton::clicked, this, &TMainForm::Button7Click);
}

void TMainForm::pc1Change() {
    // Leaving for another tab just clears the hint; the fields keep their contents until the page
    // is next filled.
    if (pc1->currentWidget() != tabsOptions) {
        pnlMsg->setText(QString());
        return;
    }
    const TKestrelSettings &settings = KestrelSettings();
    pnlMsg->setText(tr(" 請輸入相關設定並按 [確定]."));
    const SettingsPageChoices choices = SettingsPageChoicesOf(settings);
    using Naming = SettingsPageChoices::Naming;
    edWavDir->setText(choices.wavFolder);
    rbtnDefWavName1->setChecked(choices.naming == Naming::SongNames);
    rbtnDefWavName2->setChecked(choices.naming == Naming::Numbered);
    edDefFileName->setText(choices.prefix);
    // Setting a radio button from code does not emit clicked, so the click handlers do not run
    // here and the prefix field has to be enabled or disabled by hand.
    edDefFileName->setEnabled(rbtnDefWavName2->isChecked());
    seConcurrent->setValue(choices.concurrent);
    // findData gives -1 for a code that is not in the list, and max turns that into 0, the system
    // language entry.
    cbLanguage->setCurrentIndex(std::max(0, cbLanguage->findData(choices.language)));
    GroupBoxCd->Load(settings);
    gbLoudness->Show(settings);
}

void TMainForm::rbtnDefWavName1Click() {
    edDefFileName->setEnabled(false);
}

// The prefix belongs to numbered names only, so choosing them opens the field and puts the cursor
// there.
void TMainForm::rbtnDefWavName2Click() {
    edDefFileName->setEnabled(true);
    edDefFileName->setFocus();
}

void TMainForm::btnWavDirOkClick() {
    const QString stored = KestrelSettings().WAVTargetPath;
    FolderDialog->SetDirectory(stored);
    // The field changes only when the chooser is confirmed with a folder other than the stored
    // one; the settings themselves wait for OK.
    if (FolderDialog->Execute() && FolderDialog->Directory() != stored)
        edWavDir->setText(FolderDialog->Directory());
}

void TMainForm::PathDialogSelect(const QString &path) {
    FolderDialog->SetStatusText(path);
    // Only a folder that can take a WAV file may be confirmed in the chooser.
    FolderDialog->EnableOK(!path.isEmpty() && FolderWritable(path));
}

void TMainForm::btnOpOkClick() {
    using Naming = SettingsPageChoices::Naming;
    SettingsPageChoices choices;
    choices.wavFolder = edWavDir->text();
    // With neither button checked the choice is Unchosen, which is passed on to the check below
    // rather than replaced by a default.
    choices.naming = rbtnDefWavName1->isChecked()   ? Naming::SongNames
                     : rbtnDefWavName2->isChecked() ? Naming::Numbered
                                                    : Naming::Unchosen;
    choices.prefix = edDefFileName->text();
    choices.concurrent = seConcurrent->value();
    choices.language = cbLanguage->currentData().toString();
    // Checked before anything is stored: a non-empty text is shown to the user, and the settings
    // stay as they were with the page still open.
    const QString problem = SettingsPageProblem(choices);
    if (!problem.isEmpty()) {
        Beep();
        Beep();
        ShowMessageBox(this, problem);
        edWavDir->setFocus();
        return;
    }
    TKestrelSettings &settings = KestrelSettings();
    StoreSettingsPageChoices(choices, settings);
    // Shows the folder as it was stored, which need not be letter for letter what was typed.
    edWavDir->setText(settings.WAVTargetPath);
    GroupBoxCd->Store(settings);
    gbLoudness->Store(settings);
    try {
        // Both groups must have stored their values by now, or the write would miss them; the
        // window's position goes along. If writing throws, the error is shown and the page stays
        // open, though the settings in memory already hold the new values.
        settings.WriteSettings(pos());
    } catch (const std::exception &error) {
        TApplication::ShowException(error);
        return;
    }
    ShowPage(0);
    DL1->setFocus();
}

// Nothing needs undoing, because the edits exist only in the fields and pc1Change overwrites them
// when the page is next opened.
void TMainForm::btnOpCancelClick() {
    ShowPage(0);
    DL1->setFocus();
}
