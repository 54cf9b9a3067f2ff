// An import of parts on a disk that fills up while it stores, with the part list of the main window
// showing the table: the message says what was stored, and the file holds exactly that.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>

#include "boundmainwindow.h"
#include "data/id.h"
#include "shell/application.h"
#include "spreadsheets/tfimport.h"
#include "testsupport.h"

using namespace klusvel;
using namespace Qt::StringLiterals;

namespace {

class ImportFullDiskTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        paths().Datapad = base.dataPath();
        paths().ResultDB = base.dbPath();
        syncState().LogInConnect = false;
        V_Locatie = u"K"_s;
        V_Machine = u"D"_s;
        V_Gebruiker = u"KL"_s;
        base.execSql({u"INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('D1','A','Moer',1.5)"_s});
        // Started once here, so that the upgrade at start has nothing left to write in the child.
        test::BoundMainWindow upgraded;
    }

    test::BaseFolder base;
};

/// Imports `rows` parts of `width` characters each through the dialog on the main window's part
/// table; gives the message shown, the standard error boxes (after "@@") and the rows left in the
/// dialog's grid (after a second "@@"). With `freePages` set, the database may grow by that many
/// pages only: SQLite then says the disk is full, as it does when the disk really is.
QString importParts(int rows, int width, int freePages = -1)
{
    QStringList errors;
    setStandardErrorSink([&errors](const QString &t) { errors << t; });
    test::BoundMainWindow bound;
    if (freePages >= 0) {
        QSqlQuery q(QSqlDatabase::database(kLocalConnection));
        if (!q.exec(u"PRAGMA page_count"_s) || !q.next())
            return u"no page count"_s;
        const int pages = q.value(0).toInt() + freePages;
        if (!q.exec(u"PRAGMA max_page_count = %1"_s.arg(pages)))
            return u"no page limit"_s;
    }
    SheetData sheet;
    for (int r = 1; r <= rows; ++r) {
        sheet.set(r, 1, u"N%1"_s.arg(r));
        sheet.set(r, 2, QString(width, QChar(u'a' + r % 26)));
        sheet.set(r, 3, u"%1,25"_s.arg(r));
    }
    QPointer<TFImport> dialog = new TFImportOD(std::move(sheet), bound.globals()->OnderdeelTable, bound.window());
    dialog->SpinEditTot->setValue(rows);
    dialog->BitBtnLaad->click();
    QString message = u"<no message>"_s;
    test::whenModalOpens([&message](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            message = box->text();
            box->accept();
        }
    });
    dialog->BitBtnImport->click();
    const int left = dialog ? dialog->Grid->rowCount() - 1 : 0;
    setStandardErrorSink({});
    return message + u"@@"_s + errors.join(u'|') + u"@@"_s + QString::number(left);
}

TEST_F(ImportFullDiskTest, TheMessageTellsWhatWasStored)
{
    const qint64 size = QFileInfo(base.dbPath()).size();
    struct Case {
        const char *name;
        qint64 free;
        int rows, width;
        int freePages = -1;
    };
    // Small rows fill the disk when the import commits; large ones while rows are still being stored.
    const Case cases[] = {
        {"no byte free, fails at the commit", 0, 300, 40},
        {"16 KB free, fails at the commit", 16 * 1024, 300, 40},
        {"no byte free, fails while storing", 0, 2500, 1500},
        {"16 KB free, fails while storing", 16 * 1024, 2500, 1500},
        {"1 MB free, fails while storing", 1024 * 1024, 2500, 1500},
        {"no page free in the database", 1 << 30, 300, 40, 0},
        {"4 pages free in the database", 1 << 30, 300, 40, 4},
        {"64 pages free in the database", 1 << 30, 2500, 1500, 64},
    };
    const QByteArray original = test::readFile(base.dbPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(base.dbPath(), original);
        const QString result = test::runInChild([&] { return importParts(c.rows, c.width, c.freePages); },
                                                {.fileSizeLimit = size + c.free});
        const QStringList parts = result.split(u"@@"_s);
        ASSERT_EQ(parts.size(), 3) << result.toStdString();
        const QString &message = parts[0];
        EXPECT_EQ(parts[1], QString()) << "a standard error box escaped the import";

        const QStringList inFile =
            test::queryRows(base.dbPath(), u"SELECT count(*) FROM onderdeel WHERE bestelnr LIKE 'N%'"_s);
        const int stored = inFile.value(0).toInt();
        static const QRegularExpression count(uR"((\d+) regel\(s\) zijn opgeslagen)"_s);
        const QRegularExpressionMatch m = count.match(message);
        if (stored == 0)
            EXPECT_TRUE(message.contains(u"Er is niets opgeslagen"_s)) << message.toStdString();
        else
            EXPECT_TRUE(m.hasMatch() && m.captured(1).toInt() == stored)
                << message.toStdString() << " while the file holds " << stored;
        // The reason is the write that failed, not what followed from it.
        EXPECT_TRUE(message.contains(c.freePages < 0 ? u"disk I/O error"_s : u"database or disk is full"_s))
            << message.toStdString();
        // What was stored left the grid; the rest waits there for another try.
        EXPECT_EQ(parts[2].toInt(), c.rows - stored);
        EXPECT_EQ(test::queryRows(base.dbPath(), u"PRAGMA integrity_check"_s), QStringList{u"ok"_s});
        EXPECT_EQ(test::queryRows(base.dbPath(), u"SELECT bestelnr FROM onderdeel WHERE id = 'D1'"_s),
                  QStringList{u"A"_s});
    }
}

} // namespace
