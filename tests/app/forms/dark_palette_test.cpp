// SPDX-License-Identifier: MIT
// Kestrel in a dark palette: no text of its own drawn in a colour written into the code, and the
// red and orange marks lightened until they read on the dark background (and kept dark enough on
// a light one).
#include "Tagedfrm.h"
#include "about_form.h"
#include "dark_palette.h"
#include "kestrel_fixture.h"
#include "m3u_type_option.h"
#include "readable_colour.h"
#include "song_list_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace kestrel;

using test::DarkPalette;

class DarkPaletteTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(DarkPalette());
    }

    void readableOnAnyBackground_data() {
        QTest::addColumn<QColor>("wanted");
        QTest::addColumn<QColor>("background");
        for (const QColor &background :
             {QColor(Qt::white), QColor(0xef, 0xef, 0xef), QColor(0x77, 0x77, 0x77), QColor(0x35, 0x35, 0x35),
              QColor(0x2a, 0x2a, 0x2a), QColor(Qt::black), QColor(0x00, 0x00, 0x80)})
            for (const QColor &wanted : {kBrokenMark, kErrorMark, kWarningMark})
                QTest::addRow("%s on %s", qPrintable(wanted.name()), qPrintable(background.name()))
                    << wanted << background;
    }
    void readableOnAnyBackground() {
        QFETCH(QColor, wanted);
        QFETCH(QColor, background);
        const QColor shown = ReadableOn(wanted, background);
        QVERIFY2(ContrastRatio(shown, background) >= kReadableContrast, qPrintable(shown.name()));
        // Still the mark's own hue where it has one left.
        if (shown.hslSaturation() > 0 && shown.lightness() > 10 && shown.lightness() < 245)
            QVERIFY(std::abs(shown.hslHue() - wanted.hslHue()) <= 2);
    }

    // Marks that read already keep their own colour.
    void readableMarksUnchanged() {
        QCOMPARE(ReadableOn(kErrorMark, QColor(0xef, 0xef, 0xef)), kErrorMark);
        QCOMPARE(ReadableOn(kErrorMark, QColor(Qt::white)), kErrorMark);
        QCOMPARE(ReadableOn(kBrokenMark, QColor(Qt::white)), kBrokenMark);
    }

    // A song that cannot be read is listed in a red that reads on the dark list.
    void unreadableRowReads() {
        QTemporaryDir dir;
        QVERIFY(test::WriteFile(dir.filePath("broken.mp3"), QByteArray(5000, 'x')));
        TSongListView list;
        list.addItem(dir.filePath("broken.mp3"));
        QVERIFY(test::WaitFor([&] { return list.PendingCount() == 0; }, 20000));
        QCOMPARE(list.item(0)->data(TSongListView::colFileName, TSongListView::kMarkRole).toInt(),
                 int(TSongListView::Broken));
        const QColor text = list.item(0)->foreground(TSongListView::colFileName).color();
        QVERIFY2(ContrastRatio(text, list.palette().color(QPalette::Base)) >= kReadableContrast,
                 qPrintable(text.name()));
    }

    // The About memo, the tag editor's file name and the playlist dialog in the palette's colours.
    void windowsTakeThePalette() {
        TAboutForm about(nullptr);
        const QPalette memo = about.Memo1->palette();
        QCOMPARE(memo.color(QPalette::Base), DarkPalette().color(QPalette::Base));
        QCOMPARE(memo.color(QPalette::Text), DarkPalette().color(QPalette::Text));

        kestrel::TfrmID3Main editor(nullptr);
        const QPalette name = editor.findChild<QLineEdit *>(QStringLiteral("ebFileName"))->palette();
        // The palette's own selection colours: as readable as its selected rows.
        QCOMPARE(name.color(QPalette::Base), DarkPalette().color(QPalette::Highlight));
        QCOMPARE(name.color(QPalette::Text), DarkPalette().color(QPalette::HighlightedText));

        int format = 3;
        bool extended = false;
        Tm3uTypeOption option(format, extended, nullptr);
        const QPalette dialog = option.palette();
        QVERIFY(ContrastRatio(dialog.color(QPalette::WindowText), dialog.color(QPalette::Window)) >=
                kReadableContrast);
    }
};

QTEST_MAIN(DarkPaletteTest)
#include "dark_palette_test.moc"
