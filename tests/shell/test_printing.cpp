// Printing on a real print system: a private CUPS scheduler (tools/cups-test-server.sh) whose
// queues write each job as a PDF file. Every test makes a queue of its own, so tests that run side
// by side never share an output file.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <cups/cups.h>

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../reports/pdftext.h"
#include "../reports/rapporttestdb.h"
#include "data/eigenschappen.h"
#include "data/globals.h"
#include "reports/rapportpreview.h"
#include "reports/tfpreview.h"
#include "reports/tfrapport.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"
#include "testsupport.h"
#include "widgets/standarderror.h"

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

QString run(const QString &program, const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    // The print system's tools answer in the desktop's language otherwise.
    p.setProcessEnvironment(test::cLocaleEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return u"timed out"_s;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

/// A queue of the test scheduler that writes its jobs to a PDF file of its own; removed with its
/// jobs when it goes.
class TestQueue {
public:
    explicit TestQueue(const QString &paper = u"A4"_s)
    {
        static int counter = 0;
        name = u"Klusvel_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++counter);
        output = qEnvironmentVariable("KLUSVEL_TEST_CUPS_DIR") + u"/out/"_s + name + u".pdf"_s;
        const QString error = run(u"lpadmin"_s, {u"-p"_s, name, u"-E"_s, u"-v"_s, u"file://"_s + output, u"-P"_s,
                                                 qEnvironmentVariable("KLUSVEL_TEST_CUPS_PPD"), u"-o"_s,
                                                 u"printer-error-policy=abort-job"_s, u"-o"_s, u"PageSize="_s + paper});
        if (!error.isEmpty())
            ADD_FAILURE() << "lpadmin: " << error.toStdString();
    }
    ~TestQueue()
    {
        run(u"lpadmin"_s, {u"-x"_s, name});
        if (!qEnvironmentVariableIsSet("KLUSVEL_KEEP_PRINTS"))
            QFile::remove(output);
    }
    TestQueue(const TestQueue &) = delete;
    TestQueue &operator=(const TestQueue &) = delete;

    /// The queue's jobs, oldest first.
    std::vector<std::pair<int, ipp_jstate_t>> jobs() const
    {
        cups_job_t *list = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        std::vector<std::pair<int, ipp_jstate_t>> out;
        for (int i = 0; i < n; ++i)
            out.emplace_back(list[i].id, list[i].state);
        cupsFreeJobs(n, list);
        std::sort(out.begin(), out.end());
        return out;
    }

    /// Waits until every job of the queue has ended; true when there is one and it completed.
    bool waitForTheJob() const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const auto all = jobs();
            if (!all.empty() &&
                std::all_of(all.begin(), all.end(), [](const auto &j) { return j.second >= IPP_JSTATE_CANCELED; }))
                return all.size() == 1 && all.front().second == IPP_JSTATE_COMPLETED;
            QTest::qWait(50);
        }
        return false;
    }

    /// The name each job of the queue has, oldest first.
    QStringList jobTitles() const
    {
        cups_job_t *list = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        std::vector<std::pair<int, QString>> jobs;
        for (int i = 0; i < n; ++i)
            jobs.emplace_back(list[i].id, QString::fromUtf8(list[i].title));
        cupsFreeJobs(n, list);
        std::sort(jobs.begin(), jobs.end());
        QStringList out;
        for (const auto &j : jobs)
            out << j.second;
        return out;
    }

    /// How many copies a job asks for, as the scheduler keeps it (-1: the job cannot be read).
    static int jobCopies(int job)
    {
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
        ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        int value = -1;
        if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            // A job sent without copies asks for the default: one.
            ipp_attribute_t *a = ippFindAttribute(response, "copies", IPP_TAG_INTEGER);
            value = a ? ippGetInteger(a, 0) : 1;
        }
        ippDelete(response);
        return value;
    }

    QString name;
    QString output;
};

/// What pdfinfo says of a PDF file: its page count and the size of its first page in points.
struct PdfInfo {
    int pages = 0;
    QString size;
};

PdfInfo pdfInfo(const QString &pdf)
{
    QString out;
    const QString error = run(u"pdfinfo"_s, {pdf}, &out);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    PdfInfo info;
    for (const QString &line : out.split(u'\n')) {
        if (line.startsWith(u"Pages:"_s))
            info.pages = line.mid(6).trimmed().toInt();
        else if (line.startsWith(u"Page size:"_s))
            info.size = line.mid(10).trimmed();
    }
    return info;
}

/// The text of pages `first` to `last` of a PDF file, laid out as on the page.
QString pageText(const QString &pdf, int first, int last)
{
    QString out;
    run(u"pdftotext"_s, {u"-layout"_s, u"-f"_s, QString::number(first), u"-l"_s, QString::number(last), pdf, u"-"_s},
        &out);
    return out;
}

/// How the user answers the print dialog.
struct Answer {
    QString printer; ///< chosen in the printer list; empty: the one preselected
    int copies = 1;
    int from = 0, to = 0; ///< "Pages from ... to ..." when from > 0
    bool cancel = false;
};

/// What the print dialog showed before it was answered.
struct Shown {
    bool opened = false;
    QString printer;
    int copies = 0;
    QString file; ///< what "print to file" proposes
};

/// The main window on a real database, the report form and the shipped layouts beside it, and the
/// test scheduler's settings in the environment.
class Printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KLUSVEL_TEST_CUPS_DIR")) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "no test print scheduler: run the tests through tools/cups-test-server.sh";
            GTEST_SKIP() << "no test print scheduler (tools/cups-test-server.sh run ...)";
        }
        db = std::make_unique<test::RapportDatabase>();
        syncState().LogInConnect = false;
        QDir().mkpath(paths().Rapportpad);
        for (const QString &f : QDir(test::sourcePath(u"dist/rapport"_s)).entryList(QDir::Files))
            QFile::copy(test::sourcePath(u"dist/rapport/"_s) + f, paths().Rapportpad + f);
    }

    void TearDown() override
    {
        QList<QPointer<QWidget>> previews;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFPreview *>(w) || qobject_cast<RapportPreview *>(w))
                previews << w;
        for (const QPointer<QWidget> &w : previews)
            delete w.data();
        setStandardErrorSink({});
        if (window && startup().FRapport && startup().FRapport->parent() == window.get())
            startup().FRapport = nullptr;
        window.reset();
        startup().FMain = nullptr;
        db.reset();
    }

    /// Work orders N1.. with `count` rows, each a day of hours and a part; the first of client
    /// "Bakkerij De Vries".
    void addWorkOrders(int count) const
    {
        QStringList inserts;
        for (int i = 1; i <= count; ++i)
            inserts << u"INSERT INTO bon (id, bonnr, datum, opdrachtgever, monteur, dag1, werk1, uurprijswerk, percob, "
                       "autocomp, numodd, bestelnr1, aantal1, omschr1, prijs1) VALUES ('B%1', 'N%1', '2021-02-01', "
                       "'%2', '%3', '01-02-2021', 2, 50, 21, 1, 1, 'K%1', 2, 'Klep', 4.5)"_s.arg(i)
                           .arg(i == 1 ? u"Bakkerij De Vries"_s : u"Klant %1"_s.arg(i),
                                i % 2 ? u"Jansen"_s : u"Pietersen"_s);
        base().execSql(inserts);
    }

    /// The main window and the report form on the data module, as the start-up leaves them.
    void open()
    {
        window = std::make_unique<TFMain>();
        startup().FMain = window.get();
        startup().FRapport = new TFRapport(window.get());
        db->open([this](TFGlobals &g) {
            window->bindData(g);
            window->installHandlers(g);
        });
        setStandardErrorSink([this](const QString &text) { errors << text; });
    }

    /// The preview of the current work order, as "Rapport" of the work-order menu opens it.
    RapportPreview *workOrderPreview()
    {
        window.get()->Rapport5Click();
        return startup().FRapport->preview();
    }

    static TFPreview *layoutPreview()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TFPreview *>(w))
                return p;
        return nullptr;
    }

    /// Presses the print button of a preview, answering the print dialog as `answer` says, and
    /// counting the warning boxes shown meanwhile.
    Shown print(QWidget &preview, const char *action, const Answer &answer)
    {
        auto shown = std::make_shared<Shown>();
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [this, shown, answer] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxes << box->text();
                box->accept();
                return;
            }
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            if (!dialog || shown->opened)
                return;
            shown->opened = true;
            auto *printers = dialog->findChild<QComboBox *>(u"printers"_s);
            auto *copies = dialog->findChild<QSpinBox *>(u"copies"_s);
            ASSERT_TRUE(printers && copies);
            shown->printer = printers->currentText();
            shown->copies = copies->value();
            if (auto *file = dialog->findChild<QLineEdit *>(u"filename"_s))
                shown->file = file->text();
            if (answer.cancel) {
                dialog->reject();
                return;
            }
            if (!answer.printer.isEmpty()) {
                const int index = printers->findText(answer.printer);
                ASSERT_GE(index, 0) << answer.printer.toStdString();
                printers->setCurrentIndex(index);
            }
            copies->setValue(answer.copies);
            if (answer.from > 0) {
                dialog->findChild<QRadioButton *>(u"printRange"_s)->setChecked(true);
                dialog->findChild<QSpinBox *>(u"to"_s)->setValue(answer.to);
                dialog->findChild<QSpinBox *>(u"from"_s)->setValue(answer.from);
            }
            if (beforeOk)
                beforeOk();
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        watch.start();
        auto *button = preview.findChild<QAction *>(QString::fromLatin1(action));
        EXPECT_NE(button, nullptr);
        if (button)
            button->trigger();
        return *shown;
    }

    /// The upgraded shipped database in a base folder of its own.
    std::unique_ptr<test::RapportDatabase> db;
    const test::BaseFolder &base() const { return db->base; }
    std::unique_ptr<TFMain> window;
    QStringList errors;
    QStringList boxes;
    std::function<void()> beforeOk; ///< what happens meanwhile, just before the print dialog's OK
};

/// pdfinfo's name of the page size: Qt writes A4 as 595.276 x 841.89 points, the print system's
/// filters as 595 x 842.
const QString kA4 = u"(A4)"_s;

// --- what reaches the printer -----------------------------------------------------------------------

TEST_F(Printing, WorkOrderPreviewPrintsItsOwnPageOnA4)
{
    addWorkOrders(2);
    open();
    TestQueue queue;
    window.get()->Rapport5Click();
    RapportPreview *preview = startup().FRapport->preview();
    ASSERT_NE(preview, nullptr);

    // A download meanwhile changes the work order and the report form is filled anew from it: the
    // preview prints the page it opened with.
    base().execSql({u"UPDATE bon SET bonnr = 'GEWIJZIGD', opdrachtgever = 'Andere Klant', uurprijswerk = 99 "
                    "WHERE id = 'B1'"_s});
    FGlobals->Bontable.refresh();
    eigenschappen().Mailopslag = 0;
    window.get()->PDF4Click();
    ASSERT_EQ(startup().FRapport->waarden().bonnr, u"GEWIJZIGD"_s);

    const Shown shown = print(*preview, "ActionAfdrukken", {queue.name});
    EXPECT_TRUE(shown.opened);
    ASSERT_TRUE(queue.waitForTheJob());
    const PdfInfo info = pdfInfo(queue.output);
    EXPECT_EQ(info.pages, 1);
    EXPECT_TRUE(info.size.endsWith(kA4)) << info.size.toStdString();
    const QString printed = pageText(queue.output, 1, 1);
    // 2 hours at 50 and 2 parts at 4,50: 109,00 ex, 22,89 VAT, 131,89 inc.
    for (const QString &word : {u"N1"_s, u"Bakkerij De Vries"_s, u"109,00"_s, u"22,89"_s, u"131,89"_s})
        EXPECT_TRUE(printed.contains(word)) << word.toStdString();
    EXPECT_FALSE(printed.contains(u"GEWIJZIGD"_s));
    EXPECT_FALSE(printed.contains(u"Andere Klant"_s));
    // At their places as on screen: line for line the text of the page the preview shows.
    const QString own = base().path() + u"eigen.pdf"_s;
    writeRapportPdf(own, preview->pagina());
    EXPECT_EQ(printed.simplified(), pageText(own, 1, 1).simplified());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    eigenschappen().Mailopslag = 1;
}

TEST_F(Printing, LayoutAndHourReportsPrintEveryPageOnA4)
{
    addWorkOrders(120);
    open();
    const struct {
        void (TFMain::*command)();
        const char *shows;
    } cases[] = {{&TFMain::Rapport2Click, "Bakkerij De Vries"}, {&TFMain::UrenDatumMonteurRapportClick, "Pietersen"}};
    for (const auto &c : cases) {
        TestQueue queue;
        std::invoke(c.command, window.get());
        TFPreview *preview = layoutPreview();
        ASSERT_NE(preview, nullptr);
        preview->finishLayout();
        const int pages = preview->report().pageCount();
        ASSERT_GE(pages, 2);

        // The table under the report changes meanwhile; the preview prints the rows it read.
        base().execSql({u"UPDATE bon SET opdrachtgever = 'Gewijzigd', monteur = 'Gewijzigd'"_s});
        FGlobals->Bontable.refresh();

        print(*preview, "ActionPrint", {queue.name});
        ASSERT_TRUE(queue.waitForTheJob());
        const PdfInfo info = pdfInfo(queue.output);
        EXPECT_EQ(info.pages, pages);
        EXPECT_TRUE(info.size.endsWith(kA4)) << info.size.toStdString();
        const QString printed = pageText(queue.output, 1, pages);
        EXPECT_TRUE(printed.contains(QString::fromLatin1(c.shows))) << c.shows;
        EXPECT_FALSE(printed.contains(u"Gewijzigd"_s));
        // Every page with its texts at their places as on screen.
        const QString own = base().path() + u"eigen.pdf"_s;
        preview->saveAsPdf(own);
        for (int p = 1; p <= pages; ++p)
            EXPECT_EQ(pageText(queue.output, p, p).simplified(), pageText(own, p, p).simplified()) << p;
        EXPECT_TRUE(preview->isVisible());
        delete preview;
        base().execSql({u"UPDATE bon SET opdrachtgever = CASE id WHEN 'B1' THEN 'Bakkerij De Vries' ELSE "
                        "'Klant' END, monteur = CASE WHEN CAST(substr(id, 2) AS INTEGER) % 2 THEN 'Jansen' ELSE "
                        "'Pietersen' END"_s});
        FGlobals->Bontable.refresh();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Printing, APrinterWithOtherPaperGetsTheReportsOwnPageWhole)
{
    addWorkOrders(3);
    eigenschappen().footers[1] = u"Hoofdstraat 1, 1234 AB Ergens"_s;
    eigenschappen().footers[2] = u"KvK 12345678 BTW NL001 IBAN NL00BANK0123456789"_s;
    eigenschappen().footers[3] = u"Leveringsvoorwaarden op aanvraag"_s;
    open();
    const std::shared_ptr<void> restore(nullptr, [](void *) {
        for (QString &f : eigenschappen().footers)
            f.clear();
    });
    // The work-order page (its footer lines last on the page) and the landscape overview (its last
    // column "Km" at the right edge) on a queue whose own paper is Letter.
    {
        TestQueue queue(u"Letter"_s);
        RapportPreview *preview = workOrderPreview();
        ASSERT_NE(preview, nullptr);
        print(*preview, "ActionAfdrukken", {queue.name});
        ASSERT_TRUE(queue.waitForTheJob());
        const PdfInfo info = pdfInfo(queue.output);
        EXPECT_TRUE(info.size.endsWith(kA4)) << info.size.toStdString();
        const QString printed = pageText(queue.output, 1, 1);
        for (int line = 1; line <= 3; ++line)
            EXPECT_TRUE(printed.contains(eigenschappen().footers[line])) << line;
    }
    {
        TestQueue queue(u"Letter"_s);
        window.get()->Rapport2Click();
        TFPreview *preview = layoutPreview();
        ASSERT_NE(preview, nullptr);
        print(*preview, "ActionPrint", {queue.name});
        ASSERT_TRUE(queue.waitForTheJob());
        // The print system's filter turns a landscape job onto a portrait sheet, as on an A4 queue.
        const PdfInfo info = pdfInfo(queue.output);
        EXPECT_TRUE(info.size.endsWith(kA4)) << info.size.toStdString();
        EXPECT_TRUE(pageText(queue.output, 1, 1).contains(u"Km"_s));
        delete preview;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Printing, AJobBearsTheReportsNameAndPrintToFileProposesItInTheExportFolder)
{
    addWorkOrders(2);
    open();
    TestQueue queue;
    RapportPreview *preview = workOrderPreview();
    ASSERT_NE(preview, nullptr);
    Shown shown = print(*preview, "ActionAfdrukken", {queue.name});
    ASSERT_TRUE(queue.waitForTheJob());
    EXPECT_EQ(queue.jobTitles(), QStringList{u"klusvelN1"_s});
    EXPECT_EQ(shown.file, paths().Exportpad + u"klusvelN1.pdf"_s);

    TestQueue list;
    window.get()->Rapport2Click();
    TFPreview *layout = layoutPreview();
    ASSERT_NE(layout, nullptr);
    shown = print(*layout, "ActionPrint", {list.name});
    ASSERT_TRUE(list.waitForTheJob());
    EXPECT_EQ(list.jobTitles(), QStringList{u"klusvelnen"_s});
    EXPECT_EQ(shown.file, paths().Exportpad + u"klusvelnen.pdf"_s);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Printing, APrintSystemThatStopsWhileTheDialogIsOpenIsSaidToNotAnswer)
{
    addWorkOrders(1);
    open();
    TestQueue queue;
    RapportPreview *preview = workOrderPreview();
    ASSERT_NE(preview, nullptr);
    QTemporaryDir gone;
    const QByteArray nowhere = (gone.path() + u"/weg.sock"_s).toUtf8();
    beforeOk = [&] { cupsSetServer(nowhere.constData()); };
    const Shown shown = print(*preview, "ActionAfdrukken", {queue.name});
    cupsSetServer(nullptr);
    EXPECT_TRUE(shown.opened);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"het afdruksysteem (CUPS) antwoordt niet"_s)) << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains(u"bestaat niet"_s));
    EXPECT_TRUE(preview->isVisible());
}

// --- print settings ---------------------------------------------------------------------------------

TEST_F(Printing, CopiesAndPageRangeAreHonoured)
{
    addWorkOrders(120);
    open();
    TestQueue queue;
    window.get()->Rapport2Click();
    TFPreview *preview = layoutPreview();
    ASSERT_NE(preview, nullptr);
    preview->finishLayout();
    const int pages = preview->report().pageCount();
    ASSERT_GE(pages, 3);
    const QString own = base().path() + u"eigen.pdf"_s;
    preview->saveAsPdf(own);

    print(*preview, "ActionPrint", {queue.name, 2, 2, 3});
    ASSERT_TRUE(queue.waitForTheJob());
    EXPECT_EQ(TestQueue::jobCopies(queue.jobs().front().first), 2);
    // Pages 2 and 3, twice.
    EXPECT_EQ(pdfInfo(queue.output).pages, 4);
    const QString wanted = pageText(own, 2, 3).simplified();
    EXPECT_EQ(pageText(queue.output, 1, 2).simplified(), wanted);
    EXPECT_EQ(pageText(queue.output, 3, 4).simplified(), wanted);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Printing, DialogOffersThePrinterTheSystemNamesAsDefault)
{
    addWorkOrders(1);
    open();
    TestQueue queue;
    QString byScheduler;
    run(u"lpstat"_s, {u"-d"_s}, &byScheduler);
    ASSERT_TRUE(byScheduler.contains(u"KlusvelPDF"_s)) << byScheduler.toStdString();

    window.get()->Rapport5Click();
    RapportPreview *preview = startup().FRapport->preview();
    ASSERT_NE(preview, nullptr);
    Shown shown = print(*preview, "ActionAfdrukken", {{}, 1, 0, 0, true});
    EXPECT_EQ(shown.printer, u"KlusvelPDF"_s);
    EXPECT_EQ(shown.copies, 1);

    // The user's own default (as the desktop's printer settings write it) wins over the scheduler's.
    qputenv("PRINTER", queue.name.toUtf8());
    shown = print(*preview, "ActionAfdrukken", {{}, 1, 0, 0, true});
    qunsetenv("PRINTER");
    EXPECT_EQ(shown.printer, queue.name);
    EXPECT_TRUE(queue.jobs().empty()); // cancelled: nothing printed
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Printing, ALayoutImposesNoPrinterSettings)
{
    addWorkOrders(3);
    // Printer-like attributes in a layout (as another writer might put them there) are not printer
    // settings: the dialog offers the default printer and one copy, and the job asks for one copy.
    QFile layout(paths().Rapportpad + u"klusvelnen.qr2"_s);
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(layout.readAll());
    layout.close();
    const qsizetype page = text.indexOf(u"<page "_s);
    ASSERT_GE(page, 0);
    text.insert(page + 6, u"printer=\"Kantoor\" copies=\"3\" duplex=\"long\" tray=\"2\" "_s);
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly | QIODevice::Truncate));
    layout.write(text.toUtf8());
    layout.close();
    open();
    TestQueue queue;
    window.get()->Rapport2Click();
    TFPreview *preview = layoutPreview();
    ASSERT_NE(preview, nullptr);
    const Shown shown = print(*preview, "ActionPrint", {queue.name, 1});
    EXPECT_EQ(shown.printer, u"KlusvelPDF"_s);
    EXPECT_EQ(shown.copies, 1);
    ASSERT_TRUE(queue.waitForTheJob());
    EXPECT_EQ(TestQueue::jobCopies(queue.jobs().front().first), 1);
    EXPECT_EQ(pdfInfo(queue.output).pages, preview->report().pageCount());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// --- when it cannot print ------------------------------------------------------------------------------

TEST_F(Printing, WithoutAPrinterItSaysSoAtOnceAndThePreviewStays)
{
    addWorkOrders(1);
    open();
    // A scheduler of its own without a queue, and no scheduler at all.
    QTemporaryDir empty;
    const QString script = test::sourcePath(u"tools/cups-test-server.sh"_s);
    const std::shared_ptr<void> stop(nullptr, [&](void *) { run(u"sh"_s, {script, u"stop"_s, empty.path()}); });
    ASSERT_EQ(run(u"sh"_s, {script, u"start"_s, empty.path()}), QString());
    ASSERT_EQ(run(u"lpadmin"_s, {u"-h"_s, empty.path() + u"/cups.sock"_s, u"-x"_s, u"KlusvelPDF"_s}), QString());
    const struct {
        QString server;
        const char *says;
    } cases[] = {{empty.path() + u"/cups.sock"_s, "er is geen printer ingesteld"},
                 {empty.path() + u"/niet-daar.sock"_s, "het afdruksysteem (CUPS) antwoordt niet"}};
    window.get()->Rapport5Click();
    RapportPreview *preview = startup().FRapport->preview();
    ASSERT_NE(preview, nullptr);
    for (const auto &c : cases) {
        errors.clear();
        cupsSetServer(c.server.toUtf8().constData());
        QElapsedTimer clock;
        clock.start();
        const Shown shown = print(*preview, "ActionAfdrukken", {});
        EXPECT_LT(clock.elapsed(), 3000);
        cupsSetServer(nullptr);
        EXPECT_FALSE(shown.opened);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(u"Er kan niet worden afgedrukt: "_s));
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.says))) << errors[0].toStdString();
        EXPECT_TRUE(preview->isVisible());
    }
}

TEST_F(Printing, AQueueThatRefusesTheJobSaysWhyOnce)
{
    addWorkOrders(1);
    open();
    window.get()->Rapport5Click();
    RapportPreview *preview = startup().FRapport->preview();
    ASSERT_NE(preview, nullptr);
    QString user;
    run(u"id"_s, {u"-un"_s}, &user);
    user = user.trimmed();
    const struct {
        QString program;
        QStringList args; // the queue's name follows
        const char *says;
        bool queued;
    } cases[] = {
        {u"cupsreject"_s, {u"-r"_s, u"Papier op"_s}, "neemt geen afdrukopdrachten aan (Papier op)", false},
        // Refused only when the job arrives: the print system's own answer.
        {u"lpadmin"_s, {u"-u"_s, u"deny:"_s + user, u"-p"_s}, "is mislukt: ", false},
        // Held: the job waits in the queue, and the user is told so.
        {u"cupsdisable"_s, {}, "is gepauzeerd", true},
    };
    for (const auto &c : cases) {
        TestQueue queue;
        errors.clear();
        boxes.clear();
        ASSERT_EQ(run(c.program, c.args + QStringList{queue.name}), QString());
        const Shown shown = print(*preview, "ActionAfdrukken", {queue.name});
        EXPECT_TRUE(shown.opened);
        const QStringList told = errors + boxes;
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(queue.name));
        EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.says))) << told[0].toStdString();
        EXPECT_EQ(queue.jobs().size(), c.queued ? 1u : 0u);
        EXPECT_TRUE(preview->isVisible());
    }
}

// --- on a real display ------------------------------------------------------------------------------

/// Run by PrintDialogOnScreen.DrawsAtOnce on an X display with a window manager: the print dialog
/// of a preview opened from the program's own menu (KLUSVEL_PREVIEW: "werkbon" the work-order
/// page, "lijst" the work-order list, a layout still being laid out), while another process grabs
/// the screen where the dialog is at set moments after it opened (KLUSVEL_GRAB_DIR gets the
/// pictures and what the dialog itself paints).
TEST_F(Printing, DISABLED_DialogOnTheDisplay)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const bool list = qEnvironmentVariable("KLUSVEL_PREVIEW") == u"lijst"_s;
    addWorkOrders(list ? 3000 : 2);
    open();
    window->show();
    QWidget *preview = nullptr;
    if (list) {
        window->Rapport2Click();
        preview = layoutPreview();
    } else {
        preview = workOrderPreview();
    }
    ASSERT_NE(preview, nullptr);
    QTest::qWait(300);
    QProcess grabber;
    QElapsedTimer open;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!open.isValid()) {
            open.start();
            // What the dialog paints, to hold the screen against.
            dialog->grab().save(QDir(qEnvironmentVariable("KLUSVEL_GRAB_DIR")).filePath(u"own.png"_s));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"KLUSVEL_GRAB"_s, u"%1,%2"_s.arg(dialog->winId()).arg(QDateTime::currentMSecsSinceEpoch()));
            grabber.setProcessEnvironment(env);
            grabber.setProcessChannelMode(QProcess::ForwardedChannels);
            grabber.start(
                QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=PrintDialogOnScreen.DISABLED_GrabTheScreen"_s, u"--gtest_also_run_disabled_tests"_s});
        }
        // Open until the pictures are taken.
        if ((grabber.state() == QProcess::NotRunning && open.elapsed() > 500) || open.elapsed() > 60000)
            dialog->reject();
    });
    watch.start();
    preview->findChild<QAction *>(list ? u"ActionPrint"_s : u"ActionAfdrukken"_s)->trigger();
    ASSERT_TRUE(open.isValid()) << "no print dialog";
    grabber.waitForFinished(30000);
    EXPECT_EQ(grabber.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(grabber.exitCode(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
} // namespace klusvel
