/*
 * Drives the main window's report commands (PDF export, preview, open, edit and new layout)
 * against a temporary database of work orders, and checks what a user would see: message box
 * texts, files in the export folder, preview windows and output sent to the error sink. The
 * fixture builds the database and window. Each test may copy the shipped layouts into the report
 * folder, then calls a TFMain command member inside runGuarded. Meanwhile a short-interval QTimer
 * accepts any modal QMessageBox and records its text. File dialogs and designers are answered in
 * advance through test::whenModalOpens, so the command that opens them can return. The
 * long-running tests also time the gaps between timer ticks to show the event loop keeps running,
 * and they use the visible QProgressDialog to cancel.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "../reports/pdftext.h"
#include "boundmainwindow.h"
#include "data/globals.h"
#include "reports/tfdesigner.h"
#include "reports/tfpreview.h"
#include "shell/application.h"
#include "shell/tfmain.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

/// A main window on a database with three work orders, the shipped layouts in its report folder.
class LayoutReportCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path global points into the temporary base folder before the window is built, so
        // commands read layouts from it and write PDFs into it.
        paths().Datapad = base.dataPath();
        paths().Rapportpad = base.path() + u"rapport/"_s;
        paths().Exportpad = base.path() + u"Export/"_s;
        // The export folder is made here; UnwritablePdfShowsTheErrorAndNoCreatedMessage removes it
        // again to make the PDF write fail.
        QDir().mkpath(paths().Exportpad);
        paths().ResultDB = base.dbPath();
        syncState().LogInConnect = false;
        QStringList inserts;
        // Three work orders B1 to B3 with bonnr N1 to N3; the first and third share the
        // opdrachtgever Jansen, so a filter on Jansen keeps B1 and B3 and drops N2. For i = 0 the
        // row gets id 'B1', datum '2021-02-01', dag1 '01-02-2021' and werk1 1.
        const char *monteurs[] = {"Jansen", "Pietersen", "Jansen"};
        for (int i = 0; i < 3; ++i)
            inserts << u"INSERT INTO bon (id, bonnr, datum, opdrachtgever, dag1, werk1, numodd, bestelnr1, aantal1, "
                       "omschr1, prijs1) VALUES ('B%1', 'N%1', '2021-02-0%1', '%2', '0%1-02-2021', %1, 1, 'K%1', 2, "
                       "'Klep', 4.5)"_s.arg(i + 1)
                           .arg(QString::fromLatin1(monteurs[i]));
        // The rows are inserted before the window is constructed, so its tables hold them from the
        // start.
        base.execSql(inserts);
        bound = std::make_unique<test::BoundMainWindow>();
        window = bound->window();
        globals = bound->globals();
        // Every text sent to the standard error sink is collected in errors, so tests can assert
        // an exact count or none; the sink is cleared in TearDown before the window is destroyed.
        setStandardErrorSink([this](const QString &text) { errors << text; });
    }

    void TearDown() override
    {
        // Previews are found by type among the top-level widgets and deleted here, so a test's
        // previews never count in the next test's previews().
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFPreview *>(w))
                delete w;
        setStandardErrorSink({});
        bound.reset();
    }

    void shipLayouts() const
    {
        // Copies every file of dist/rapport into the report folder; tests that skip this call run
        // with no layouts at all, which WithoutTheLayoutNothingHappens relies on. Later writeFile
        // calls overwrite a copied layout with a damaged or slow one.
        for (const QString &f : QDir(test::sourcePath(u"dist/rapport"_s)).entryList(QDir::Files))
            QFile::copy(test::sourcePath(u"dist/rapport/"_s) + f, paths().Rapportpad + f);
    }

    /// Runs a command as the menu would; returns the text of the message box it showed, if any.
    QString run(void (TFMain::*command)())
    {
        // The timer polls every 20 ms and accepts whatever QMessageBox is the active modal widget,
        // so a command that shows a box does not block; only the text of the last box seen is
        // returned.
        QString shown;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        watch.start();
        // The member pointer is invoked through std::invoke on a copy of the window pointer, so
        // any command with this signature can be passed in.
        TFMain *target = window;
        runGuarded([target, command] { std::invoke(command, target); });
        return shown;
    }

    /// Answers the next file dialog as a user who types `fileName` and presses Enter.
    static void chooseInOpenDialog(const QString &fileName)
    {
        // The handler must be registered before the command opens the dialog. It fails the test if
        // the modal is not a QFileDialog or lacks the fileNameEdit child; otherwise it types the
        // name and presses Return to accept.
        test::whenModalOpens([fileName](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            ASSERT_NE(name, nullptr);
            name->setText(fileName);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }

    // Gathers every top-level TFPreview; tests use it to count previews and to pick out the newest
    // one.
    static QList<TFPreview *> previews()
    {
        QList<TFPreview *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TFPreview *>(w))
                out << p;
        return out;
    }

    test::BaseFolder base;
    // bound owns the main window; window and globals are borrowed from it and are valid only until
    // bound.reset in TearDown.
    std::unique_ptr<test::BoundMainWindow> bound;
    TFMain *window = nullptr;
    TFGlobals *globals = nullptr;
    QStringList errors;
};

TEST_F(LayoutReportCommands, WithoutTheLayoutNothingHappens)
{
    // Each case pairs a command with the PDF it would write; Rapport3Click has no PDF, so for it
    // only the preview count and the error list are checked.
    struct Case {
        void (TFMain::*command)();
        const char *pdf;
    } cases[] = {{&TFMain::PDF1Click, "klusvelnen.pdf"},
                 {&TFMain::PDF3Click, "onderdelen.pdf"},
                 {&TFMain::UrenDatumMonteurPDFClick, "uren-datum-monteur.pdf"},
                 {&TFMain::Rapport3Click, nullptr}};
    // With an empty report folder, each command shows no box and writes no PDF; after the loop
    // there must be no preview and no error.
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.command), QString());
        if (c.pdf) {
            EXPECT_FALSE(QFile::exists(paths().Exportpad + QString::fromLatin1(c.pdf)));
        }
    }
    EXPECT_TRUE(previews().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutReportCommands, PdfIsWrittenAndAnnounced)
{
    shipLayouts();
    // The filter on opdrachtgever Jansen keeps B1 and B3, so every PDF must lack N2 while still
    // containing the text named in shows.
    globals->Bontable.setFilter({{u"opdrachtgever"_s, FilterCondition::Op::Equal, u"Jansen"_s}});
    globals->Bontable.setFiltered(true);
    // shows is a text each PDF must contain: N3 for the work-order list, a heading for the client
    // list, the date of B3's day row for both hour reports, and the part description for the list.
    const struct {
        void (TFMain::*command)();
        const char *pdf;
        const char *shows;
    } cases[] = {{&TFMain::PDF1Click, "klusvelnen.pdf", "N3"},
                 {&TFMain::PDF2Click, "opdrachtgevers.pdf", "Opdrachtgevers"},
                 {&TFMain::UrenDatumMonteurPDFClick, "uren-datum-monteur.pdf", "03-02-2021"},
                 {&TFMain::UrenMonteurDatumPDFClick, "uren-monteur-datum.pdf", "03-02-2021"},
                 {&TFMain::LijstUOPdfClick, "lijst.pdf", "Klep"}};
    for (const auto &c : cases) {
        const QString pdf = paths().Exportpad + QString::fromLatin1(c.pdf);
        // The only box shown is "Created: " followed by the full PDF path, for example Exportpad +
        // "lijst.pdf".
        EXPECT_EQ(run(c.command), u"Created: "_s + pdf);
        const QString text = test::pdfText(pdf);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.shows))) << c.pdf;
        EXPECT_FALSE(text.contains(u"N2"_s)) << c.pdf; // filtered away
    }
    // The hour commands leave the work-order table on its last record.
    EXPECT_EQ(globals->Bontable.asString(u"id"_s), u"B3"_s);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutReportCommands, UnwritablePdfShowsTheErrorAndNoCreatedMessage)
{
    shipLayouts();
    // With the export folder gone the write fails; the command shows no box and sends exactly one
    // error that names the target file.
    QDir(paths().Exportpad).removeRecursively();
    EXPECT_EQ(run(&TFMain::PDF3Click), QString());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(paths().Exportpad + u"onderdelen.pdf"_s));
}

TEST_F(LayoutReportCommands, PreviewIsAWindowOfItsOwnThatFollowsTheFilter)
{
    shipLayouts();
    // Rapport2Click opens a non-modal, maximized preview and returns while rendering goes on, so
    // QTRY_VERIFY waits for isDone before the page label and dump are read.
    run(&TFMain::Rapport2Click);
    ASSERT_EQ(previews().size(), 1);
    TFPreview *first = previews().constFirst();
    EXPECT_FALSE(first->isModal());
    EXPECT_TRUE(first->windowState() & Qt::WindowMaximized);
    QTRY_VERIFY(first->report().isDone());
    EXPECT_EQ(first->findChild<QLabel *>(u"LabelPage"_s)->text(), u"1 / 1"_s);
    // Unfiltered, all three orders are in the report, so the dump has a line ending in " N2".
    EXPECT_TRUE(first->report().dump().contains(u" N2\n"_s));

    globals->Bontable.setFilter({{u"opdrachtgever"_s, FilterCondition::Op::Equal, u"Jansen"_s}});
    globals->Bontable.setFiltered(true);
    run(&TFMain::Rapport2Click);
    ASSERT_EQ(previews().size(), 2);
    // No order of topLevelWidgets is assumed; the new preview is whichever of the two is not the
    // first one.
    TFPreview *second = previews().constLast() == first ? previews().constFirst() : previews().constLast();
    QTRY_VERIFY(second->report().isDone());
    EXPECT_FALSE(second->report().dump().contains(u" N2\n"_s));
    // The first preview keeps the pages it had.
    EXPECT_TRUE(first->report().dump().contains(u" N2\n"_s));
}

TEST_F(LayoutReportCommands, BekijkOpensTheReportFolderAndCancelDoesNothing)
{
    shipLayouts();
    QString title, folder, filter;
    // This handler only inspects the dialog and rejects it; the cancelled Bekijk must open no
    // preview.
    test::whenModalOpens([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), u"OpenDialogQR"_s);
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        filter = dialog->nameFilters().join(u';');
        dialog->reject();
    });
    runGuarded([&] { window->Bekijk1Click(); });
    EXPECT_EQ(title, u"Open Rapport"_s);
    // A slash is added on both sides, so the comparison holds whether or not Rapportpad ends in
    // one.
    EXPECT_EQ(folder + u'/', QDir(paths().Rapportpad).absolutePath() + u'/');
    // The filter must list the extension in both upper and lower case.
    EXPECT_TRUE(filter.contains(u"*.QR2"_s) && filter.contains(u"*.qr2"_s));
    EXPECT_TRUE(previews().isEmpty());

    // The second Bekijk accepts onderdelen.qr2 and must open exactly one preview.
    chooseInOpenDialog(u"onderdelen.qr2"_s);
    runGuarded([&] { window->Bekijk1Click(); });
    EXPECT_EQ(previews().size(), 1);
}

/// A copy of a shipped layout with an element whose script never returns in its detail band.
QByteArray withHangingScript(const QString &shipped)
{
    // The new element becomes the first child of the first detail band, right after the '>' that
    // ends its opening tag, so it is evaluated for every work order.
    QByteArray xml = test::readFile(shipped);
    const qsizetype detail = xml.indexOf("<band type=\"detail\"");
    const qsizetype at = xml.indexOf('>', detail) + 1;
    xml.insert(at, "<expression name=\"Eeuwig\" x=\"0\" y=\"0\" w=\"40\" h=\"13\">(function () { while (true) {} "
                   "})()</expression>");
    return xml;
}

TEST_F(LayoutReportCommands, AScriptThatNeverReturnsIsInterruptedOnEveryPath)
{
    shipLayouts();
    test::writeFile(paths().Rapportpad + u"klusvelnen.qr2"_s,
                    withHangingScript(test::sourcePath(u"dist/rapport/klusvelnen.qr2"_s)));
    // Unlike run(), this watcher keeps every box text in order, so a repeated message would show
    // up as a second entry.
    QStringList shown;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    watch.start();
    const QString expected = u"Rapport klusvelnen.qr2: het script van element \"Eeuwig\" liep te lang of vroeg te veel "
                             u"geheugen en is afgebroken. "
                             "Dit element toont \"#Script afgebroken\"."_s;

    // PDF: the file is written with the element as an error, one message on the script.
    QElapsedTimer clock;
    clock.start();
    // PDF path: the call must return within 15 s, showing the script message first and the Created
    // message second.
    runGuarded([&] { window->PDF1Click(); });
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(shown, (QStringList{expected, u"Created: "_s + paths().Exportpad + u"klusvelnen.pdf"_s}));
    const QString text = test::pdfText(paths().Exportpad + u"klusvelnen.pdf"_s);
    // Three work orders, each printing the detail band once, give three error texts.
    EXPECT_EQ(text.count(u"#Script afgebroken"_s), 3); // each of the three work orders
    EXPECT_TRUE(text.contains(u"N3"_s));

    // The preview, from the menu and from "Bekijk".
    for (int path = 0; path < 2; ++path) {
        shown.clear();
        clock.restart();
        if (path == 0) {
            runGuarded([&] { window->Rapport2Click(); });
        } else {
            chooseInOpenDialog(u"klusvelnen.qr2"_s);
            runGuarded([&] { window->Bekijk1Click(); });
        }
        ASSERT_EQ(previews().size(), 1) << path;
        TFPreview *preview = previews().constFirst();
        QTRY_VERIFY(preview->report().isDone());
        // The message arrives while the preview renders, so QTRY_COMPARE waits for it; the 100 ms
        // wait afterwards checks that no second message follows.
        QTRY_COMPARE(shown, QStringList{expected});
        EXPECT_LT(clock.elapsed(), 15000);
        EXPECT_TRUE(preview->report().dump().contains(u"expression:Eeuwig"_s));
        QTest::qWait(100);
        EXPECT_EQ(shown.size(), 1); // once, not once per row
        // Deleting the preview keeps previews().size() at one on the next pass.
        delete preview;
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutReportCommands, ADamagedLayoutSaysOnceWhichFileAndWhy)
{
    shipLayouts();
    // A truncated layout holding an unknown blob element. Each command must send exactly one error
    // that names the file's full path and blob, with no PDF and no preview.
    test::writeFile(paths().Rapportpad + u"klusvelnen.qr2"_s,
                    "<klusvel-layout version=\"1\"><band type=\"detail\"><blob/>");
    for (auto command : {&TFMain::PDF1Click, &TFMain::Rapport2Click}) {
        errors.clear();
        EXPECT_EQ(run(command), QString()); // no "Created: "
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(paths().Rapportpad + u"klusvelnen.qr2"_s)) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(u"blob"_s)) << errors[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(paths().Exportpad + u"klusvelnen.pdf"_s));
    EXPECT_TRUE(previews().isEmpty());

    // "Bewerk" says the same instead of opening an empty designer.
    errors.clear();
    chooseInOpenDialog(u"klusvelnen.qr2"_s);
    // Bewerk picks the file through the open dialog and must report once, with "kan niet worden
    // gebruikt" and blob in the text.
    runGuarded([&] { window->Bewerk1Click(); });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"kan niet worden gebruikt"_s)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(u"blob"_s)) << errors[0].toStdString();
}

TEST_F(LayoutReportCommands, LongHourReportsShowProgressKeepTheWindowAliveAndCancel)
{
    shipLayouts();
    // 20,000 work orders of a whole week each: 140,000 day rows.
    QStringList days;
    for (int i = 1; i <= 7; ++i)
        days << u"'0%1-03-2024', 7.5, 1.25, 0.5, 40"_s.arg(i);
    QStringList columns;
    for (int i = 1; i <= 7; ++i)
        columns << u"dag%1, werk%1, over%1, reis%1, km%1"_s.arg(i);
    // The recursive CTE yields i = 1 to 20000. Each row fills dag1 to dag7 with 01-03-2024 to
    // 07-03-2024 and the same hours, giving 20,000 × 7 = 140,000 day rows. The monteur cycles
    // through nine names via i % 9, for example 'Monteur 0' for i = 9.
    base.execSql({u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                  "INSERT INTO bon (id, bonnr, datum, monteur, "_s +
                  columns.join(u", ") + u") SELECT 'L' || i, 'L' || i, '2024-03-01', 'Monteur ' || (i % 9), "_s +
                  days.join(u", ") + u" FROM n"_s});
    // The work-order table is closed and opened again after the bulk insert, before any command
    // runs.
    globals->Bontable.close();
    globals->Bontable.open();

    // clock runs from each start; longestGap is the largest time between ticks; dialogAt is when a
    // progress dialog was first visible (-1 until then); cancelText is its button caption; boxes
    // collects accepted message texts.
    struct Watch {
        QElapsedTimer clock;
        qint64 last = 0, longestGap = 0, dialogAt = -1;
        QString cancelText;
        bool cancel = false;
        QStringList boxes;
    } w;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&w] {
        const qint64 now = w.clock.elapsed();
        // With a 10 ms interval, a gap near 1500 ms means the event loop handled no timer events
        // for that long.
        w.longestGap = std::max(w.longestGap, now - w.last);
        w.last = now;
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            w.boxes << box->text();
            box->accept();
        }
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(top); progress && progress->isVisible()) {
                if (w.dialogAt < 0) {
                    w.dialogAt = now;
                    if (auto *button = progress->findChild<QPushButton *>())
                        w.cancelText = button->text();
                }
                if (w.cancel)
                    progress->cancel();
            }
    });
    // start resets every Watch field, clock included, so the PDF run and the preview run are
    // measured apart.
    auto start = [&](bool cancel) {
        w = Watch{};
        w.cancel = cancel;
        w.clock.start();
        tick.start();
    };

    // PDF, cancelled: no file, no message.
    start(true);
    runGuarded([&] { window->UrenDatumMonteurPDFClick(); });
    tick.stop();
    // Shown within half a second or so (earlier when the work is seen to take longer).
    EXPECT_GE(w.dialogAt, 0);
    // The dialog must appear within a second of the command starting.
    EXPECT_LT(w.dialogAt, 1000);
    EXPECT_EQ(w.cancelText, u"Annuleren"_s);
    EXPECT_LT(w.longestGap, 1500);
    EXPECT_FALSE(QFile::exists(paths().Exportpad + u"uren-datum-monteur.pdf"_s));
    EXPECT_TRUE(w.boxes.isEmpty()) << w.boxes.join(u'\n').toStdString();

    // The preview: progress while the tables are made, then the pages follow in the window.
    start(false);
    runGuarded([&] { window->UrenDatumMonteurRapportClick(); });
    ASSERT_EQ(previews().size(), 1);
    // Pages keep arriving in the preview after the command returns, so this waits up to 60 s; the
    // full report must run to over 1000 pages.
    QTRY_VERIFY_WITH_TIMEOUT(previews().constFirst()->report().isDone(), 60000);
    tick.stop();
    EXPECT_GE(w.dialogAt, 0);
    EXPECT_LT(w.dialogAt, 1000);
    EXPECT_LT(w.longestGap, 1500);
    EXPECT_GT(previews().constFirst()->report().pageCount(), 1000);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutReportCommands, ALongLayoutKeepsTheWindowAliveAndCancelStopsIt)
{
    shipLayouts();
    // A section query that never ends (until its time is up), and thirty scripts that never return:
    // the window keeps painting, the progress dialog shows within a moment, and "Annuleren" stops
    // the report at once, on the PDF and on the preview.
    const QByteArray shipped = test::readFile(test::sourcePath(u"dist/rapport/klusvelnen.qr2"_s));
    QByteArray endlessQuery = shipped;
    // The section gets a recursive query with no stop condition, so it only ends when it is
    // interrupted.
    endlessQuery.replace("<section source=\"BonSource\">",
                         "<section source=\"BonSource\" query=\"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT "
                         "n + 1 FROM r) SELECT count(*) AS bonnr FROM r\">");
    QByteArray stuckScripts = shipped;
    // Thirty never-returning scripts are put at the start of the detail band, the same way as in
    // withHangingScript.
    QByteArray thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "<expression x=\"0\" y=\"0\" w=\"10\" h=\"13\">(function () { for (;;) {} })()</expression>";
    const qsizetype detail = stuckScripts.indexOf("<band type=\"detail\"");
    stuckScripts.insert(stuckScripts.indexOf('>', detail) + 1, thirty);
    // Each damaged layout is run on the PDF command and on the preview, four runs in all, each
    // with its own clock and timer.
    for (const auto &[layout, command] :
         {std::pair{endlessQuery, &TFMain::PDF1Click}, std::pair{endlessQuery, &TFMain::Rapport2Click},
          std::pair{stuckScripts, &TFMain::PDF1Click}, std::pair{stuckScripts, &TFMain::Rapport2Click}}) {
        test::writeFile(paths().Rapportpad + u"klusvelnen.qr2"_s, layout);
        QElapsedTimer clock;
        qint64 last = 0, longestGap = 0, dialogAt = -1, cancelledAt = -1;
        QStringList boxes;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->accept();
            }
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<QProgressDialog *>(top); progress && progress->isVisible()) {
                    if (dialogAt < 0)
                        dialogAt = now;
                    // The dialog is cancelled once, 300 ms after it first appears. The command
                    // must then return within 500 ms, and no tick gap may exceed 500 ms.
                    if (now - dialogAt > 300 && cancelledAt < 0) {
                        cancelledAt = now;
                        progress->cancel();
                    }
                }
        });
        clock.start();
        tick.start();
        TFMain *target = window;
        runGuarded([target, command] { std::invoke(command, target); });
        const qint64 ended = clock.elapsed();
        tick.stop();
        EXPECT_GE(dialogAt, 0);
        EXPECT_LT(dialogAt, 1000);
        ASSERT_GE(cancelledAt, 0);
        EXPECT_LT(ended - cancelledAt, 500);
        EXPECT_LT(longestGap, 500);
        // Unlike the timeout in AScriptThatNeverReturnsIsInterruptedOnEveryPath, a cancel shows no
        // message box.
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    }
    // After four cancelled runs there is no PDF and no preview left.
    EXPECT_FALSE(QFile::exists(paths().Exportpad + u"klusvelnen.pdf"_s));
    EXPECT_TRUE(previews().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(LayoutReportCommands, NieuwOpensTheDesignerOnNieuwInTheReportFolder)
{
    // The current folder follows the client list: a client's mailbox.
    const QString former = QDir::currentPath();
    QDir().mkpath(base.path() + u"Mailbox/Jansen"_s);
    QDir::setCurrent(base.path() + u"Mailbox/Jansen"_s);
    QString file;
    bool empty = false, modal = false;
    // The designer must be modal and start on an empty layout; the handler adds a detail band and
    // triggers ActionSave so a file is written, then closes it.
    test::whenModalOpens([&](QWidget *w) {
        auto *designer = qobject_cast<TFDesigner *>(w);
        ASSERT_NE(designer, nullptr);
        file = QFileInfo(designer->fileName()).absoluteFilePath();
        empty = designer->layout() == rpt::Layout();
        modal = designer->isModal();
        designer->addBand(rpt::BandKind::Detail);
        designer->findChild<QAction *>(u"ActionSave"_s)->trigger();
        designer->close();
    });
    runGuarded([&] { window->Nieuw1Click(); });
    QDir::setCurrent(former);
    // The saved file is nieuw.QR2 in the report folder, and nothing lands in the mailbox folder.
    EXPECT_EQ(file, QDir(paths().Rapportpad).absoluteFilePath(u"nieuw.QR2"_s));
    EXPECT_TRUE(empty);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(QFile::exists(paths().Rapportpad + u"nieuw.QR2"_s));
    EXPECT_FALSE(QFile::exists(base.path() + u"Mailbox/Jansen/nieuw.QR2"_s));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LayoutReportCommands, DesignerListsEveryFieldOfTheDataSources)
{
    QStringList listed;
    // The field list is read from the designer's ListFields before it is closed.
    test::whenModalOpens([&](QWidget *w) {
        auto *fields = w->findChild<QListWidget *>(u"ListFields"_s);
        ASSERT_NE(fields, nullptr);
        for (int i = 0; i < fields->count(); ++i)
            listed << fields->item(i)->text();
        w->close();
    });
    runGuarded([&] { window->Nieuw1Click(); });
    // The fields the list grids hide as well: the week, the part slots, the rates, the texts.
    for (const char *f : {"BonSource.id",
                          "BonSource.werk1",
                          "BonSource.over7",
                          "BonSource.reis3",
                          "BonSource.km5",
                          "BonSource.dag7",
                          "BonSource.bestelnr13",
                          "BonSource.aantal1",
                          "BonSource.omschr7",
                          "BonSource.prijs13",
                          "BonSource.uurprijswerk",
                          "BonSource.kmprijs",
                          "BonSource.werkzh",
                          "BonSource.opm",
                          "OpdrachtgeverSource.uurprijswerk",
                          "OpdrachtgeverSource.uurprijsover",
                          "OpdrachtgeverSource.uurprijsreis",
                          "OpdrachtgeverSource.kmprijs",
                          "DagSource.werk",
                          "TabSource.aantal"})
        EXPECT_TRUE(listed.contains(QString::fromLatin1(f))) << f;
    // For these three sources the number of listed names with that source prefix must equal the
    // table's fieldCount; combined with the spot checks above, this shows every column is listed.
    for (const auto &[source, table] : {std::pair{u"BonSource"_s, &globals->Bontable},
                                        std::pair{u"OpdrachtgeverSource"_s, &globals->OpdrachtgeverTable},
                                        std::pair{u"OnderdeelSource"_s, &globals->OnderdeelTable}})
        EXPECT_EQ(listed.filter(QRegularExpression(u"^"_s + source + u"\\."_s)).size(), table->fieldCount())
            << source.toStdString();
    EXPECT_FALSE(listed.contains(u"DagSource.sleutel"_s)); // the hour table's own sort key
}

} // namespace
} // namespace klusvel
