// SPDX-License-Identifier: MIT
// The main window at 800 x 600, the smallest screen Kestrel is made for, in each language: every
// caption shows whole, and the song list gives the format in short rather than cutting it.
#include "main_form_scene.h"
#include "song_list_view.h"
#include "translations/interface_language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

using namespace kestrel;

// Measures captions with each widget's own font metrics and asks the format column's delegate for
// the text it would draw, so no screenshots are compared. A caption test installs a language,
// makes a fresh form, shows one page and collects the widgets too narrow for their text. The
// installed translators belong to the application and outlast a test, so a test that depends on
// wording sets its language before it makes its form. This declaration lets an InterfaceLanguage
// travel in a QVariant, which the data table's language column needs.
Q_DECLARE_METATYPE(kestrel::InterfaceLanguage)

namespace {

// Replaces the language of the whole application. Old translators are found as children of qApp,
// so one with another parent would stay installed. QVERIFY returns from this helper only: a failed
// installation marks the test failed, but the caller goes on.
void UseLanguage(InterfaceLanguage language) {
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QVERIFY(InstallTranslations(*qApp, language));
}

// The captions of the page's buttons and labels that do not show whole.
QStringList CutCaptions(QWidget *page) {
    QStringList cut;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        // Widgets on a tab page that is not current are not visible and are passed over, so the
        // form must be shown and the wanted page chosen before the call.
        if (!widget->isVisibleTo(page->window()) || !widget->isVisible()) continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->text().isEmpty()) continue;
            // The text and, beside it, the icon; the frame may take the last pixels of the margins.
            const auto *tool = qobject_cast<QToolButton *>(button);
            // A tool button loses text width to its icon only in the text-beside-icon style; other
            // buttons with an icon always count it.
            const bool iconBeside = !button->icon().isNull() &&
                                    (!tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
            QString text = button->text();
            text.remove(u'&');
            // A 60-pixel text beside a 16-pixel icon needs 60 + 16 + 4 + 4 = 84 pixels: a width of
            // 84 passes, 83 is listed.
            const int needed = button->fontMetrics().horizontalAdvance(text) +
                               (iconBeside ? button->iconSize().width() + 4 : 0) + 4;
            if (needed > button->width())
                cut << QStringLiteral("%1 \"%2\" %3 > %4")
                           .arg(button->objectName(), button->text())
                           .arg(needed)
                           .arg(button->width());
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Word-wrapped labels and those laid out to be cut (the playing title) aside.
            if (label->text().isEmpty() || label->wordWrap() ||
                label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
                continue;
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            if (needed > label->contentsRect().width())
                cut << QStringLiteral("%1 \"%2\" %3 > %4")
                           .arg(label->objectName(), label->text())
                           .arg(needed)
                           .arg(label->contentsRect().width());
        }
    }
    return cut;
}

} // namespace

class NarrowWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir material_;

private slots:
    void cleanupTestCase() { UseLanguage(InterfaceLanguage::Traditional); }

    void captionsShowWhole_data() {
        QTest::addColumn<InterfaceLanguage>("language");
        QTest::addColumn<int>("page");
        // Three languages times two pages give six rows, the last of them in English.
        for (const auto &[name, language] : {std::pair{"Traditional", InterfaceLanguage::Traditional},
                                             std::pair{"Simplified", InterfaceLanguage::Simplified},
                                             std::pair{"English", InterfaceLanguage::English}})
            for (const int page : {0, 1})
                QTest::addRow("%s, page %d", name, page) << language << page;
    }
    void captionsShowWhole() {
        QFETCH(InterfaceLanguage, language);
        QFETCH(int, page);
        // Comes before the form is made, so that its captions are built with the new translators
        // in place.
        UseLanguage(language);
        test::MainFormScene scene;
        auto form = scene.MakeForm();
        form->resize(800, 600);
        form->ShowPage(page);
        // Runs the event loop so that the layouts settle; the widths read next would otherwise be
        // those from before the resize.
        QTest::qWait(50);
        const QStringList cut = CutCaptions(form.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    void shortFormat_data() {
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<bool>("variable");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        // Modes 0 to 3 give S, JS, DC and M, and a variable rate puts a V before the number.
        QTest::newRow("joint stereo") << 3 << 44100 << 128 << false << 1 << "L3 44.1k 128k JS";
        QTest::newRow("variable, stereo") << 3 << 48000 << 190 << true << 0 << "L3 48k V190k S";
        QTest::newRow("Layer II, dual") << 2 << 32000 << 384 << false << 2 << "L2 32k 384k DC";
        // 11025 Hz is 11.025 kHz, which is written with two decimals as 11.03k.
        QTest::newRow("MPEG-2.5 mono") << 3 << 11025 << 8 << false << 3 << "L3 11.03k 8k M";
    }
    void shortFormat() {
        QFETCH(int, layer);
        QFETCH(int, rate);
        QFETCH(int, kbps);
        QFETCH(bool, variable);
        QFETCH(int, mode);
        QFETCH(QString, text);
        SongFacts facts;
        facts.state = SongFacts::State::Read;
        facts.layer = uint8_t(layer);
        facts.sampleRate = rate;
        facts.bitRate = kbps;
        facts.variableBitRate = variable;
        facts.mode = uint8_t(mode);
        QCOMPARE(ShortFormatDescription(facts), text);
    }

    void formatShortInANarrowList() {
        if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");
        // The full text expected below is in Traditional Chinese, and the caption rows leave
        // English installed.
        UseLanguage(InterfaceLanguage::Traditional);
        const QString song = material_.filePath("01 song.mp3");
        QVERIFY(test::MakeTone(song, 44100, 2, 1, 128));
        test::MainFormScene scene;
        auto form = scene.MakeForm();
        form->AppendSongs({song});
        // The format text depends on facts read from the song, so nothing is compared while an
        // entry is still pending.
        QVERIFY(test::WaitFor([&] { return form->lsbSource->PendingCount() == 0; }, 20000));
        const QString full = QStringLiteral("Layer III 44.1 kHz 128 kbit/s 聯合立體聲");
        TSongListView &list = *form->lsbSource;
        // What the format column draws of the first song.
        const auto shown = [&list] {
            const QModelIndex index = list.model()->index(0, TSongListView::colFormat);
            QStyleOptionViewItem option;
            option.initFrom(&list);
            option.widget = &list;
            // Taken afresh on each call, so the delegate gets the column's width after the latest
            // resize.
            option.rect = list.visualRect(index);
            // The cast is unchecked: the format column must keep a TShortWhenNarrowDelegate, or
            // this call is undefined.
            static_cast<TShortWhenNarrowDelegate *>(list.itemDelegateForColumn(TSongListView::colFormat))
                ->initStyleOption(&option, index);
            return option.text;
        };
        form->resize(1280, 800);
        QTest::qWait(50);
        QCOMPARE(shown(), full);
        form->resize(800, 600);
        QTest::qWait(50);
        QCOMPARE(shown(), QStringLiteral("L3 44.1k 128k JS"));
        // The entry itself, its tooltip and what a screen reader reads keep the full form.
        QCOMPARE(list.item(0)->text(TSongListView::colFormat), full);
        QVERIFY(list.item(0)->toolTip(TSongListView::colFormat).contains(full));
        // The short form must itself fit the narrow column, or it would be cut in its turn.
        QVERIFY(list.fontMetrics().horizontalAdvance(shown()) < list.columnWidth(TSongListView::colFormat));
    }
};

QTEST_MAIN(NarrowWindowTest)
#include "narrow_window_test.moc"
