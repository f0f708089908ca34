// SPDX-License-Identifier: MIT
// TPathDialog: the folder chooser. A component without a window of its own; Execute shows a
// modal dialog with a tree of the file system that starts at the mounted volumes, a title
// above it, an optional status line that the owner sets while the dialog is open, and OK and
// Cancel. The owner hears of every change of the selection (OnSelect) and can disable OK.
#ifndef KESTREL_UTIL_PATHDLG_H
#define KESTREL_UTIL_PATHDLG_H

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TPathDialog : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;
    using TSelectEvent = std::function<void(QObject *sender, const QString &path)>;

    // The owner should be a widget: the dialog is modal to it.
    explicit TPathDialog(QObject *owner = nullptr);
    ~TPathDialog() override;

    // Shows the dialog; true when the user chose a folder, which is then in Directory
    // (a volume's root with its trailing "/", other folders without).
    // False without showing anything when the owner is not a widget.
    bool Execute();

    // Enables or disables OK of the open dialog; false (doing nothing) when none is open.
    bool EnableOK(bool enable);

    const QString &Title() const { return title_; }
    void SetTitle(const QString &title) { title_ = title; }

    // The folder to preselect; after a successful Execute the chosen folder. Stored without a
    // trailing "/" ("/" itself is kept); while open the dialog selects it at once.
    const QString &Directory() const { return directory_; }
    void SetDirectory(const QString &directory);

    bool ShowStatus() const { return showStatus_; }
    void SetShowStatus(bool show) { showStatus_ = show; }
    // The status line also reports the number of .txt files in the folder it names.
    bool ShowSumFiles() const { return showSumFiles_; }
    void SetShowSumFiles(bool show) { showSumFiles_ = show; }
    const QString &StatusText() const { return statusText_; }
    void SetStatusText(const QString &text);

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Raised once the dialog has been set up (folder preselected, status shown).
    TNotifyEvent OnShow;
    // Raised at every change of the selection with the selected folder ("" when none).
    // Errors of the standard Exception class raised by these handlers are shown in a message
    // box; others are dropped; the dialog stays open in both cases.
    TSelectEvent OnSelect;

    // The tree's top level; empty means MountedVolumes(). Tests narrow it to a temporary folder.
    const QStringList &Roots() const { return roots_; }
    void SetRoots(const QStringList &roots) { roots_ = roots; }

    // The dialog while Execute runs, else nullptr. Its children are named "lblTitle",
    // "tvFolders", "lblStatus", "btnOK" and "btnCancel".
    QDialog *DialogHandle() const { return dialog_; }
    // The folder selected in the open dialog ("" when none or closed).
    QString SelectedPath() const;

private:
    void BuildDialog(QDialog &dialog);
    void SelectFolder(const QString &path);
    void ShowStatusLine();
    void SelectionChanged();
    void RunHandler(const std::function<void()> &handler);
    void FillChildren(QTreeWidgetItem *item);
    QTreeWidgetItem *AddFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &label);

    QString title_;
    QString directory_;
    bool showStatus_ = false;
    bool showSumFiles_ = false;
    QString statusText_;
    int tag_ = 0;
    QStringList roots_;

    QPointer<QDialog> dialog_;
    QTreeWidget *tree_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *ok_ = nullptr;
};

#endif
