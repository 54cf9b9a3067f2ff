/*
 * Drives the main window's mailbox, PDF, preview and workbook commands against a real database,
 * then checks files on disk, the current directory and what the desktop was asked to open. Each
 * test seeds clients and work orders with the ReportCommands helpers before calling open(). open()
 * builds the window and the report form, registers both in startup() and binds the database, and
 * TearDown clears those globals again in reverse order. OpenedFiles takes over file URLs, so no
 * desktop program starts. Several tests set eigenschappen().Mailopslag back to 1 at their end.
 */
#include "shell/klusvel.h"
#include "shell/tfmain.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "../reports/rapporttestdb.h"
#include "data/eigenschappen.h"
#include "data/errors.h"
#include "reports/rapportpage.h"
#include "reports/rapportpreview.h"
#include "reports/tfrapport.h"
#include "shell/application.h"
#include "testsupport.h"
#include "widgets/dbcontrols.h"

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

/// Records the files the desktop was asked to open instead of opening them.
class OpenedFiles final : public QObject {
    Q_OBJECT

public:
    // Registers this object for the file scheme, so QDesktopServices::openUrl on a local file
    // calls open() here instead of starting a desktop program.
    OpenedFiles() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    // Removes the handler, so later opens do not reach a destroyed object.
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QStringList paths;

public slots:
    // Stores the local path, so tests compare plain paths rather than URLs.
    void open(const QUrl &url) { paths << url.toLocalFile(); }
};

/// The main window on a real database with clients and work orders, the report form beside it.
class ReportCommands : public klusvel::test::ProgramTest {
protected:
    // Saved because showing a client's mailbox changes the process's current directory, as the
    // tests check.
    void SetUp() override { startDir = QDir::currentPath(); }

    void TearDown() override
    {
        // Restored first, so the next test's relative paths and folder checks start from the same
        // place.
        QDir::setCurrent(startDir);
        // An empty sink ends the capture that some tests set up; their lambda holds a reference to
        // a list that was local to the test body.
        setStandardErrorSink({});
        // Cleared only while the global still points at this fixture's form, and before the window
        // that parents the form is reset.
        if (startup().FRapport == rapport)
            startup().FRapport = nullptr;
        // rapport is not deleted here, because it was created with the window as its parent.
        window.reset();
        // Leaves no pointer to the destroyed window for the next test.
        startup().FMain = nullptr;
    }

    // Every test adds its rows before open(), which reads them when the tables open.
    void addClient(const QString &id, const QString &naam, const QString &email = {}) const
    {
        db.insert(u"opdrachtgever"_s, {{u"id"_s, id}, {u"naam"_s, naam}, {u"email"_s, email}});
    }

    // A work order names its client by the client's name, not by id, so addBon(..., u"A/B")
    // belongs to the client named A/B; the date is fixed and only bonnr varies.
    void addBon(const QString &id, const QString &bonnr, const QString &opdrachtgever) const
    {
        db.insert(
            u"bon"_s,
            {{u"id"_s, id}, {u"bonnr"_s, bonnr}, {u"opdrachtgever"_s, opdrachtgever}, {u"datum"_s, u"2021-03-05"_s}});
    }

    void open()
    {
        // The window and the form exist and are registered before the database opens, because the
        // callback binds this window's controls and the first client's mailbox is shown as soon as
        // the table opens.
        window = std::make_unique<TFMain>();
        startup().FMain = window.get();
        rapport = new TFRapport(window.get());
        startup().FRapport = rapport;
        // The callback receives the globals and binds the window's controls first, then its event
        // handlers.
        db.open([this](TFGlobals &g) {
            window->bindData(g);
            window->installHandlers(g);
        });
    }

    // Returns the mailbox list's item texts in display order; the tests show this order sorted by
    // name.
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < test::child<QListWidget>(*window, "FileListMailBox")->count(); ++i)
            names << test::child<QListWidget>(*window, "FileListMailBox")->item(i)->text();
        return names;
    }

    // The client table; moving it changes the mailbox list and the current directory.
    Dataset &clients() const { return FGlobals->OpdrachtgeverTable; }

    // db.base.path() is the folder whose entries some tests compare before and after, to show that
    // a refused name created nothing there.
    test::RapportDatabase db;
    std::unique_ptr<TFMain> window;
    TFRapport *rapport = nullptr;
    QString startDir;
};

// --- mailbox ------------------------------------------------------------------------------------

TEST_F(ReportCommands, MailboxFollowsTheClientTable)
{
    // Slashes and backslashes in a name become dashes, so the client A/B\C uses the folder A-B-C
    // made below.
    addClient(u"O1"_s, u"A/B\\C"_s);
    addClient(u"O2"_s, u"Vraag: wie?"_s);
    // A client without a name, reached third and last.
    addClient(u"O3"_s, QString());
    // Only A-B-C is made here; the second client's folder is created by moving to that client.
    QDir().mkpath(paths().Mailboxpad + u"A-B-C"_s);
    test::writeFile(paths().Mailboxpad + u"A-B-C/b.pdf"_s, "b");
    test::writeFile(paths().Mailboxpad + u"A-B-C/a.txt"_s, "a");
    // A file directly in the mailbox folder, listed only for the nameless client.
    test::writeFile(paths().Mailboxpad + u"los.txt"_s, "x");
    open();
    // The first client is shown when the table opens.
    EXPECT_EQ(QDir::currentPath() + u'/', QDir(paths().Mailboxpad + u"A-B-C"_s).absolutePath() + u'/');
    // b.pdf was written before a.txt, yet a.txt is listed first, so the list is sorted by name.
    EXPECT_EQ(listed(), (QStringList{u"a.txt"_s, u"b.pdf"_s}));
    // ":" and "?" are valid in a folder name here.
    clients().next();
    // Moving to the client made its folder, and with no files in it the list is empty.
    EXPECT_TRUE(QFileInfo(paths().Mailboxpad + u"Vraag: wie?"_s).isDir());
    EXPECT_TRUE(listed().isEmpty());
    // An empty name shows the mailbox folder itself (its files, not its folders).
    clients().next();
    EXPECT_EQ(listed(), QStringList{u"los.txt"_s});
    EXPECT_EQ(QDir::currentPath(), QDir(paths().Mailboxpad).absolutePath());
}

TEST_F(ReportCommands, NameThatWouldLeaveTheMailboxFolderCannotBeMade)
{
    // A valid first client whose folder holds one file, so the test can see the list stay on it
    // when a later name is refused.
    addClient(u"O1"_s, u"Eerst"_s);
    addClient(u"O2"_s, u".."_s);
    addClient(u"O3"_s, u"."_s);
    addClient(u"O4"_s, u"..."_s);
    QDir().mkpath(paths().Mailboxpad + u"Eerst"_s);
    test::writeFile(paths().Mailboxpad + u"Eerst/x.pdf"_s, "x");
    open();
    // Snapshot of the base folder, to show that no refused name creates anything outside the
    // mailbox folder.
    const QStringList before = QDir(db.base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList errors;
    // Collects error texts instead of showing them; TearDown removes this sink.
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    // All three names are refused, including ..., which is not a parent reference.
    for (const QString &naam : {u".."_s, u"."_s, u"..."_s}) {
        SCOPED_TRACE(naam.toStdString());
        // The move goes through; the error shows once the work that moved the table is done.
        clients().next();
        // The table still moves to the refused client; only the mailbox view stays behind.
        EXPECT_EQ(clients().asString(u"naam"_s), naam);
        // Waits on the event loop because the error is reported only after the move has finished,
        // and as a single text.
        QTRY_COMPARE(errors, QStringList{u"Cannot create mailbox"_s});
        errors.clear();
        // The mailbox command throws for the same name instead of creating the folder.
        EXPECT_THROW(window->Mailbox1Click(), Error);
        // The list and the current directory stay on the previous client's folder.
        EXPECT_EQ(listed(), QStringList{u"x.pdf"_s});
        EXPECT_EQ(QDir::currentPath(), QDir(paths().Mailboxpad + u"Eerst"_s).absolutePath());
        EXPECT_EQ(QDir(db.base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // The mailbox folder still holds only the first client's folder.
        EXPECT_EQ(QDir(paths().Mailboxpad).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"Eerst"_s});
    }
}

TEST_F(ReportCommands, SelectAllDeleteAndOpenWorkOnTheListedFiles)
{
    addClient(u"O1"_s, u"Jansen"_s);
    QDir().mkpath(paths().Mailboxpad + u"Jansen"_s);
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
        test::writeFile(paths().Mailboxpad + u"Jansen/"_s + QLatin1StringView(name), "x");
    open();
    // Its handler catches the open request that the double-click below makes.
    OpenedFiles opened;
    QListWidget *list = test::child<QListWidget>(*window, "FileListMailBox");
    window->show();
    // The list's tab is made current and the window shown, so the mouse events reach a visible
    // list.
    test::child<QTabWidget>(*window, "PageControlOpdrachtgever")
        ->setCurrentWidget(test::child<QWidget>(*window, "TabSheet3"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // A double-click opens the file with the desktop's program.
    const QPoint second = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(opened.paths, QStringList{paths().Mailboxpad + u"Jansen/b.pdf"_s});

    // Nothing selected: only a fresh read of the folder.
    list->clearSelection();
    // A file written after the list was read shows up only through the delete button's reread.
    test::writeFile(paths().Mailboxpad + u"Jansen/d.pdf"_s, "x");
    test::child<QPushButton>(*window, "BitBtnVerwijder")->click();
    EXPECT_EQ(listed(), (QStringList{u"a.pdf"_s, u"b.pdf"_s, u"c.pdf"_s, u"d.pdf"_s}));

    // a.pdf and c.pdf are selected, and d.pdf stays.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    test::child<QPushButton>(*window, "BitBtnVerwijder")->click();
    EXPECT_EQ(listed(), (QStringList{u"b.pdf"_s, u"d.pdf"_s}));
    EXPECT_FALSE(QFile::exists(paths().Mailboxpad + u"Jansen/a.pdf"_s));

    // Selects every listed item; two remain after the deletion.
    test::child<QPushButton>(*window, "BitBtnAlles")->click();
    EXPECT_EQ(list->selectedItems().size(), 2);
    test::child<QPushButton>(*window, "BitBtnVerwijder")->click();
    EXPECT_TRUE(listed().isEmpty());
    // The folder is emptied, not removed.
    EXPECT_TRUE(QDir(paths().Mailboxpad + u"Jansen"_s).isEmpty());
}

TEST_F(ReportCommands, EmailTakesTheClientsAddressTheSettingsAndTheSelectedFiles)
{
    addClient(u"O1"_s, u"Jansen"_s, u"jansen@example.nl"_s);
    QDir().mkpath(paths().Mailboxpad + u"Jansen"_s);
    test::writeFile(paths().Mailboxpad + u"Jansen/a.pdf"_s, "a");
    test::writeFile(paths().Mailboxpad + u"Jansen/b.pdf"_s, "b");
    open();
    // A sendmail interface that keeps what it was given.
    const QString sent = db.base.path() + u"sent"_s;
    const QString script = db.base.path() + u"sendmail"_s;
    // The script writes its arguments to sent.args and the message it reads on standard input to
    // sent, and the test reads both as soon as the click returns.
    test::writeFile(script, "#!/bin/sh\necho \"$@\" > '" + sent.toUtf8() + ".args'\ncat > '" + sent.toUtf8() + "'\n");
    // Owner execute rights let the program run the script as its sendmail.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    eigenschappen().Sendmail = script;
    eigenschappen().MailActie = 1;
    eigenschappen().MailOnderwerp = u"Onderwerp"_s;
    eigenschappen().MailAanhef = u"Beste"_s;
    eigenschappen().MailRegel = u"Regel"_s;
    eigenschappen().MailAfsluiting = u"Groet"_s;
    // Only item 1, b.pdf, is selected, so a.pdf must not be attached.
    test::child<QListWidget>(*window, "FileListMailBox")->item(1)->setSelected(true);
    test::child<QPushButton>(*window, "BitBtnEmail")->click();
    const QByteArray mail = test::readFile(sent);
    // -t takes the recipients from the headers, and -i stops a lone dot line from ending the
    // message.
    EXPECT_EQ(test::readFile(sent + u".args"_s), "-t -i\n");
    EXPECT_TRUE(mail.contains("To: jansen@example.nl\n")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("Subject: Onderwerp\n"));
    // Greeting, line and closing appear in that order, separated by blank lines.
    EXPECT_TRUE(mail.contains("Beste\n\nRegel\n\nGroet\n"));
    EXPECT_TRUE(mail.contains("filename=b.pdf"));
    EXPECT_FALSE(mail.contains("filename=a.pdf"));
}

// --- PDF -------------------------------------------------------------------------------------------

TEST_F(ReportCommands, PdfGoesIntoTheExportFolderOrTheClientsMailbox)
{
    addClient(u"O1"_s, u"Eerst"_s);
    addClient(u"O2"_s, u"A/B"_s);
    // The work order belongs to the client named A/B, whose mailbox folder is A-B.
    addBon(u"B1"_s, u"2019-0005"_s, u"A/B"_s);
    open();
    // Makes the last client, A/B, current.
    clients().last();

    // With Mailopslag 0 the PDF goes to the export folder as klusvel plus the bonnr, here
    // klusvel2019-0005.pdf.
    eigenschappen().Mailopslag = 0;
    window->PDF4Click();
    const QString export_ = paths().Exportpad + u"klusvel2019-0005.pdf"_s;
    ASSERT_TRUE(QFile::exists(export_));
    // Replaced by plain text, so the second click must overwrite it with a new PDF.
    test::writeFile(export_, "oud");
    window->PDF4Click();
    EXPECT_TRUE(test::readFile(export_).startsWith("%PDF"));

    // Into the client's folder; the list shows it and the same client stays current, with its
    // pending edit posted.
    eigenschappen().Mailopslag = 1;
    // An unposted edit on the client table, which the PDF command must post while keeping the
    // client current.
    clients().edit();
    clients().setValue(u"email"_s, u"nieuw@example.nl"_s);
    window->PDF4Click();
    EXPECT_TRUE(QFile::exists(paths().Mailboxpad + u"A-B/klusvel2019-0005.pdf"_s));
    // The list was read again and now shows the new file.
    EXPECT_EQ(listed(), QStringList{u"klusvel2019-0005.pdf"_s});
    EXPECT_EQ(clients().asString(u"naam"_s), u"A/B"_s);
    EXPECT_FALSE(clients().isEditing());
    EXPECT_EQ(clients().asString(u"email"_s), u"nieuw@example.nl"_s);
    // Sets the shared setting back to 1, as the other tests here do at their end.
    eigenschappen().Mailopslag = 1;
}

TEST_F(ReportCommands, PdfNameThatWouldLeaveItsFolderIsRefused)
{
    struct Case {
        int opslag;
        QString bonnr;
        QString client;
    };
    // Each case names a file that would land outside its folder or in a folder that does not
    // exist; slashes in bonnr are not turned into dashes the way they are in client names.
    const Case cases[] = {
        {0, u"../../gevaar"_s, u"Jansen"_s},
        {1, u"12/3"_s, u"Jansen"_s},
        {1, u"1"_s, u".."_s},
        {1, u"1"_s, u"Nooit getoond"_s}, // its folder was never made
        // A line break or a carriage return from a device.
        {0, u"2024-0012\n"_s, u"Jansen"_s},
        {1, u"2024\r0012"_s, u"Jansen"_s},
    };
    addClient(u"O1"_s, u"Jansen"_s);
    // One work order per case, B0 onwards, added in the order of the cases.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        addBon(u"B"_s + QString::number(i), cases[i].bonnr, cases[i].client);
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bonnr.toStdString() + " " + c.client.toStdString());
        eigenschappen().Mailopslag = c.opslag;
        // Snapshot used to show that a refused file creates nothing in the base folder.
        const QStringList before = QDir(db.base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        try {
            window->PDF4Click();
            // Reached only when no Error was thrown.
            ADD_FAILURE() << "written";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().startsWith(u"Cannot create file"_s)) << e.text().toStdString();
        }
        EXPECT_EQ(QDir(db.base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // Refused cases leave no file in the export folder either.
        EXPECT_TRUE(QDir(paths().Exportpad).isEmpty());
        // Moves on to the next case's work order; the loop relies on the table keeping the order
        // in which the rows were added.
        FGlobals->Bontable.next();
    }
    eigenschappen().Mailopslag = 1;
}

// --- preview ---------------------------------------------------------------------------------------

TEST_F(ReportCommands, PreviewKeepsThePageItOpenedWith)
{
    addClient(u"O1"_s, u"Jansen"_s);
    addBon(u"B1"_s, u"100"_s, u"Jansen"_s);
    addBon(u"B2"_s, u"200"_s, u"Jansen"_s);
    open();
    // Opens the preview for the current work order, the first one, numbered 100.
    window->Rapport5Click();
    RapportPreview *preview = startup().FRapport->preview();
    ASSERT_NE(preview, nullptr);
    // The preview appears asynchronously, hence the wait.
    QTRY_VERIFY(preview->isVisible());
    EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(preview->pagina().bonnr, u"100"_s);

    // A second "Rapport" opens no second preview; a PDF of another work order leaves it alone.
    FGlobals->Bontable.next();
    window->Rapport5Click();
    EXPECT_EQ(startup().FRapport->preview(), preview);
    // Counts the preview whether it is a child of the window or a parentless top-level window;
    // either way there must be exactly one.
    EXPECT_EQ(window->findChildren<RapportPreview *>().size() + (preview->parent() ? 0 : 1), 1);
    eigenschappen().Mailopslag = 0;
    // A PDF of work order 200 changes the form's values but not the page the preview holds.
    window->PDF4Click();
    EXPECT_EQ(startup().FRapport->waarden().bonnr, u"200"_s);
    EXPECT_EQ(preview->pagina().bonnr, u"100"_s);

    // What it saves is its own page.
    const QString saved = db.base.path() + u"preview.pdf"_s;
    // Writes the preview's own page, then extracts its text with an external tool to see which
    // number it carries.
    writeRapportPdf(saved, preview->pagina());
    QProcess text;
    text.start(u"pdftotext"_s, {saved, u"-"_s});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains(u"100"_s));
    EXPECT_FALSE(words.contains(u"200"_s));
    preview->close();
    // Closing clears the form's pointer once the close has been handled.
    QTRY_VERIFY(!startup().FRapport->preview());
    eigenschappen().Mailopslag = 1;
}

// --- workbook --------------------------------------------------------------------------------------

TEST_F(ReportCommands, WorkbookHoldsThePageTextsAndIsOpenedEachTime)
{
    addClient(u"O1"_s, u"Jansen"_s);
    addBon(u"B1"_s, u"2019-0005"_s, u"Jansen"_s);
    open();
    OpenedFiles opened;
    // A footer text and a small red logo file that the workbook must carry.
    eigenschappen().footers[1] = u"Bedrijf BV"_s;
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    eigenschappen().bedrijfslogo = db.base.path() + u"logo.png"_s;
    ASSERT_TRUE(logo.save(eigenschappen().bedrijfslogo));
    // Writes the workbook into the export folder and opens it through the desktop.
    window->Excel4Click();
    const QString file = paths().Exportpad + u"klusvelnetje.xls.xlsx"_s;
    ASSERT_TRUE(QFile::exists(file));
    const QString dump = db.base.path() + u"dump"_s;
    QDir().mkpath(dump);
    QProcess orcus;
    // An external converter writes each sheet as CSV into dump, so the cell texts can be searched.
    orcus.start(u"orcus-xlsx"_s, {u"-f"_s, u"csv"_s, u"-o"_s, dump, file});
    ASSERT_TRUE(orcus.waitForFinished(60000));
    QString csv;
    // The CSV of every sheet, joined into one string.
    for (const QString &f : QDir(dump).entryList(QDir::Files))
        csv += QString::fromUtf8(test::readFile(dump + u'/' + f));
    for (const QString &text :
         {u"Klusvel"_s, u"2019-0005"_s, u"Jansen"_s, u"Maandag"_s, u"Totaal Inc"_s, u"Bedrijf BV"_s})
        EXPECT_TRUE(csv.contains(text)) << text.toStdString() << "\n" << csv.toStdString();

    // The logo went in as a picture (the names of a workbook's parts stand in it as they are).
    EXPECT_TRUE(test::readFile(file).contains("xl/media/image1.png"));
    // A second run overwrites the same file and opens it again.
    window->Excel4Click();
    EXPECT_EQ(opened.paths, (QStringList{file, file}));
    EXPECT_EQ(QDir(paths().Exportpad).entryList(QDir::Files), QStringList{u"klusvelnetje.xls.xlsx"_s});
    eigenschappen().footers[1].clear();
    eigenschappen().bedrijfslogo.clear();
}

} // namespace
} // namespace klusvel

#include "test_tfmain_report.moc"
