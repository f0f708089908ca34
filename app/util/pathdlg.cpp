// SPDX-License-Identifier: MIT
#include "util/pathdlg.h"

#include "util/exception.h"
#include "util/message_boxes.h"
#include "util/xfunc1.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each tree item carries its full path and a flag telling whether its subfolders have been listed.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

// The status line names a folder; a trailing full-width exclamation mark asks for the count in
// the dialog's own folder.
const QString kSumSelf = QStringLiteral("！");

// The separator is part of the test so that "/mnt/a" does not cover "/mnt/ab". The root "/" needs
// its own case, as adding a separator would look for "//".
bool IsUnder(const QString &path, const QString &root) {
    if (root == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

TPathDialog::TPathDialog(QObject *owner) : QObject(owner) {}

TPathDialog::~TPathDialog() = default;

// Without a running dialog the folder is just stored, and Execute selects it later; with one, the
// selection moves at once. A trailing separator is dropped except for "/" itself.
void TPathDialog::SetDirectory(const QString &directory) {
    if (!directory.isEmpty() && directory.endsWith(QLatin1Char('/')) && directory != QLatin1String("/"))
        directory_ = StripBackslash(directory);
    else
        directory_ = directory;
    if (dialog_ && !directory_.isEmpty()) SelectFolder(directory_);
}

void TPathDialog::SetStatusText(const QString &text) {
    statusText_ = text;
    // Before the dialog runs the text is stored as given; the queued call in Execute passes it in
    // again, and the files are counted then.
    if (!dialog_ || !showStatus_) return;
    if (showSumFiles_) {
        QString folder = text;
        // The mark stands for the whole request: the rest of the text is dropped, and the line
        // shows directory_ with its count.
        if (text.endsWith(kSumSelf)) {
            folder = directory_;
            statusText_ = directory_;
        }
        qsizetype found = 0;
        // Counts files of this folder alone, not of its subfolders. QDir matches name filters
        // without regard to case, so "A.TXT" counts too.
        if (!folder.isEmpty()) found = QDir(folder, QStringLiteral("*.txt"), QDir::Name, QDir::Files).count();
        // An empty text names no folder, finds nothing and stays empty, without the "not found"
        // wording.
        if (found > 0)
            statusText_ = tr("%1 , 發現 %n 個 .TXT 檔！", nullptr, int(found)).arg(statusText_);
        else if (!text.isEmpty())
            statusText_ = tr("%1 , 沒有發現 .TXT 檔！").arg(statusText_);
    }
    ShowStatusLine();
}

void TPathDialog::ShowStatusLine() {
    if (status_) status_->setText(statusText_);
}

// SelectionChanged enables the button again before it calls OnSelect, so an owner that wants a
// folder refused calls this from that handler for each selection.
bool TPathDialog::EnableOK(bool enable) {
    if (!dialog_) return false;
    ok_->setEnabled(enable);
    return true;
}

QString TPathDialog::SelectedPath() const {
    if (!dialog_ || !tree_) return QString();
    const QTreeWidgetItem *item = tree_->currentItem();
    if (!item) return QString();
    const QString path = item->data(0, kPathRole).toString();
    // A volume's root keeps its separator, as the place where a volume begins.
    if (!item->parent()) return JoinPath(path, QString());
    return path;
}

// The new item belongs to its parent item or to the tree, which deletes it.
QTreeWidgetItem *TPathDialog::AddFolderItem(QTreeWidgetItem *parent, const QString &path,
                                            const QString &label) {
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, label);
    item->setData(0, kPathRole, path);
    item->setData(0, kFilledRole, false);
    // Subfolders are not listed until the item is expanded, so the arrow is shown on trust;
    // without it, the user could not open a folder whose children are still unknown.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Lists a folder once, on its first expansion or when SelectFolder passes through it; the flag
// makes later calls return at once, so a folder created afterwards does not appear in this dialog.
void TPathDialog::FillChildren(QTreeWidgetItem *item) {
    if (item->data(0, kFilledRole).toBool()) return;
    item->setData(0, kFilledRole, true);
    const QString path = item->data(0, kPathRole).toString();
    const QDir folder(path);
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                               QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString &name : names)
        AddFolderItem(item, JoinPath(path, name), name);
    // This policy still shows the arrow if SelectFolder later adds a hidden folder below the item.
    if (names.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Finds the root that holds the path, then goes down one name at a time, listing each level as
// needed. A path under none of the roots leaves the selection as it is.
void TPathDialog::SelectFolder(const QString &path) {
    const QString wanted = path == QLatin1String("/") ? path : StripBackslash(QDir::cleanPath(path));
    QTreeWidgetItem *best = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = tree_->topLevelItem(i);
        const QString rootPath = root->data(0, kPathRole).toString();
        // The longest matching root wins: with "/" and "/mnt/usb" in the tree, "/mnt/usb/music"
        // starts from "/mnt/usb", and the one part left is "music".
        if (IsUnder(wanted, rootPath) &&
            (!best || rootPath.size() > best->data(0, kPathRole).toString().size()))
            best = root;
    }
    if (!best) return;
    QTreeWidgetItem *item = best;
    QString at = best->data(0, kPathRole).toString();
    const QStringList parts = wanted.mid(at.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // The children must be listed before the search, or a visible folder would seem absent and
        // be added by hand, then a second time by a later listing.
        FillChildren(item);
        const QString childPath = JoinPath(at, part);
        QTreeWidgetItem *child = nullptr;
        for (int i = 0; i < item->childCount() && !child; ++i)
            if (item->child(i)->data(0, kPathRole).toString() == childPath) child = item->child(i);
        if (!child) {
            // Hidden folders are not listed, but can still be preselected.
            if (!FolderExists(childPath)) break;
            child = AddFolderItem(item, childPath, part);
        }
        // Expanding emits itemExpanded, whose FillChildren returns at once because the level is
        // already filled.
        item->setExpanded(true);
        item = child;
        at = childPath;
    }
    // If the path broke off at a folder that does not exist, this is its nearest ancestor found. A
    // change of the current item runs SelectionChanged, and with it OnSelect.
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// Handlers are called from Qt's signals and queued calls, through which an exception must not
// escape; the program's own kind is shown over the dialog instead.
void TPathDialog::RunHandler(const std::function<void()> &handler) {
    try {
        handler();
    } catch (const Exception &error) {
        ShowMessageBox(dialog_, error.Message());
    } catch (...) {
        // Other errors of a handler are dropped: they must not end the dialog.
    }
}

void TPathDialog::SelectionChanged() {
    // Every folder of the tree is a file-system folder, so a selection can always be confirmed
    // unless the owner says otherwise.
    ok_->setEnabled(tree_->currentItem() != nullptr);
    if (OnSelect) {
        const QString path = SelectedPath();
        RunHandler([&] { OnSelect(this, path); });
    }
}

// The widgets are children of `dialog` and die with it; tree_, status_ and ok_ merely point at
// them while Execute runs.
void TPathDialog::BuildDialog(QDialog &dialog) {
    dialog.setWindowTitle(tr("瀏覽資料夾"));
    dialog.resize(380, 440);
    auto *layout = new QVBoxLayout(&dialog);

    auto *titleLabel = new QLabel(title_, &dialog);
    titleLabel->setObjectName(QStringLiteral("lblTitle"));
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);

    tree_ = new QTreeWidget(&dialog);
    tree_->setObjectName(QStringLiteral("tvFolders"));
    tree_->setHeaderHidden(true);
    tree_->setAccessibleName(title_.isEmpty() ? tr("資料夾") : title_);
    tree_->setColumnCount(1);
    layout->addWidget(tree_, 1);

    status_ = new QLabel(&dialog);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setWordWrap(true);
    status_->setVisible(showStatus_);
    layout->addWidget(status_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(tr("確定"), &dialog);
    ok_->setObjectName(QStringLiteral("btnOK"));
    ok_->setDefault(true);
    // Stays off until SelectionChanged sees a current item.
    ok_->setEnabled(false);
    auto *cancel = new QPushButton(tr("取消"), &dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    const QStringList roots = roots_.isEmpty() ? MountedVolumes() : roots_;
    for (const QString &root : roots) {
        // Root paths are stored without a trailing separator, the form that IsUnder and
        // SelectFolder compare with.
        const QString path = root == QLatin1String("/") ? root : StripBackslash(root);
        AddFolderItem(nullptr, path, path);
    }

    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { FillChildren(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    connect(ok_, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

// Needs a QWidget as owner and returns false without one. True means that directory_ now holds the
// confirmed folder; after a cancel the selection is not taken over.
bool TPathDialog::Execute() {
    auto *ownerWidget = qobject_cast<QWidget *>(parent());
    if (!ownerWidget) return false;
    QDialog dialog(ownerWidget);
    dialog.setModal(true);
    BuildDialog(dialog);
    dialog_ = &dialog;

    // Once the dialog runs: preselect, show the status line, then tell the owner.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call is queued and delivered by the event loop, so the dialog may already be
            // gone by then.
            if (!dialog_) return;
            // The folder comes first because the status text may ask for the count in directory_;
            // OnShow comes last so that the owner finds both in place.
            SetDirectory(directory_);
            SetStatusText(statusText_);
            if (OnShow) RunHandler([this] { OnShow(this); });
        },
        Qt::QueuedConnection);

    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Read before the pointers are cleared, since SelectedPath gives an empty string without them.
    const QString chosen = SelectedPath();
    // `dialog` is destroyed on return; with null pointers, later calls of SetDirectory,
    // SetStatusText or EnableOK do not reach its widgets.
    dialog_ = nullptr;
    tree_ = nullptr;
    status_ = nullptr;
    ok_ = nullptr;
    if (!accepted || chosen.isEmpty()) return false;
    directory_ = chosen;
    return true;
}
