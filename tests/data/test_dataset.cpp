// The dataset layer on a real SQLite file made from the shipped schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <QHash>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/globals.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

/// A database with the upgrade columns and a handful of parts, and a Dataset on `onderdeel`.
class DatasetTest : public klusvel::test::ProgramTest {
protected:
    // Builds a fresh test world: it adds each upgrade column to the shipped schema, seeds five
    // parts, opens a connection of its own on the same file and puts a Dataset on `onderdeel`. The
    // seeded rows cover a NULL `synced` (P01), a quote in a text (P05) and prices from 0.25 to
    // 1250, which later tests rely on.
    void SetUp() override
    {
        QStringList sql;
        // Each UpgradeColumn gives one ALTER TABLE. Its table, column and type are Latin-1 C
        // strings, so they are widened with fromLatin1 before being put into the statement.
        for (const UpgradeColumn &c : kUpgradeColumns)
            sql << QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                       .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.column), QString::fromLatin1(c.type));
        // Inserted out of id order on purpose: the list must come back sorted by id.
        sql << QStringLiteral("INSERT INTO onderdeel (id, bestelnr, omschr, prijs, synced) VALUES "
                              "('P03', 'B-300', 'Klem', 3.5, 1), ('P01', 'B-100', 'Bout', 1250, NULL), "
                              "('P05', 'B-500', 'Van ''t Hek', 7, 0), ('P02', 'B-200', 'Moer', 0.25, 1), "
                              "('P04', 'B-400', 'Ring', 12, 1)");
        // The batch runs through the base folder's own access to the file, before the test
        // connection exists. The dataset therefore opens on a schema and rows that are already
        // complete.
        base.execSql(sql);
        // A new UUID per test gives a connection name that cannot collide with one another test
        // left registered, so addDatabase always creates a new connection.
        conn = QUuid::createUuid().toString();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(base.dbPath());
        // A failed ASSERT in SetUp ends the test before `parts` is made. TearDown then resets an
        // empty pointer and removes the connection all the same.
        ASSERT_TRUE(db.open());
        // The first argument is the name the dataset reports itself by. The unknown-field test
        // shows it as the prefix of the error text.
        parts = std::make_unique<Dataset>(QStringLiteral("OnderdeelTable"), conn);
        parts->setTableName(QStringLiteral("onderdeel"));
    }
    void TearDown() override
    {
        // The dataset is destroyed first, while its connection is still open. The handle returned
        // by database(conn, false) is a temporary that dies at the end of its statement, so no
        // handle is alive when removeDatabase runs.
        parts.reset();
        QSqlDatabase::database(conn, false).close();
        QSqlDatabase::removeDatabase(conn);
    }
    // Walks the whole list with first/next until eof and collects each id in list order.
    // Afterwards the cursor is left at eof on the last record, as
    // OpensSortedByIdAndRunsOpenThenScroll checks.
    QStringList ids()
    {
        QStringList out;
        for (parts->first(); !parts->eof(); parts->next())
            out << parts->asString(QStringLiteral("id"));
        return out;
    }
    // Counts rows straight from the file, past the dataset, so posts can be checked as the
    // database holds them. `where` is pasted into the statement as it stands, which is why callers
    // pass ready SQL text such as "1" for all rows.
    int countRows(const QString &where)
    {
        QSqlQuery q(QSqlDatabase::database(conn, false));
        // EXPECT rather than ASSERT lets the test go on if the statement fails. In that case
        // next() finds no row and value(0).toInt() yields 0.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM onderdeel WHERE ") + where));
        q.next();
        return q.value(0).toInt();
    }

    test::BaseFolder base;
    QString conn;
    std::unique_ptr<Dataset> parts;
};

// Declared column types map to a FieldType by their keyword, in any letter case and with any size
// in brackets. For example, "tinyint(1)" becomes Boolean while "INTEGER(2)" stays Integer, and
// CHAR/VARCHAR become Text while TEXT becomes Memo.
TEST_F(DatasetTest, FieldTypesComeFromTheDeclaredTypes)
{
    struct Case {
        const char *declared;
        FieldType type;
    };
    const Case cases[] = {
        {"FLOAT(10,2)", FieldType::Float},  {"FLOAT", FieldType::Float},     {"BOOLEAN", FieldType::Boolean},
        {"INTEGER(2)", FieldType::Integer}, {"INTEGER", FieldType::Integer}, {"CHAR(50)", FieldType::Text},
        {"VARCHAR(15)", FieldType::Text},   {"TEXT", FieldType::Memo},       {"BLOB", FieldType::Binary},
        {"tinyint(1)", FieldType::Boolean}, {"double", FieldType::Float},    {"longtext", FieldType::Memo},
        {"mediumblob", FieldType::Binary},  {"int(11)", FieldType::Integer},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fieldTypeFromDeclared(QString::fromLatin1(c.declared)), c.type) << c.declared;

    // The same mapping must hold for the fields of the opened table. The upper-case "PRIJS" also
    // shows that fieldIndex ignores letter case.
    parts->open();
    EXPECT_EQ(parts->fieldDef(parts->fieldIndex(QStringLiteral("PRIJS"))).type, FieldType::Float);
    EXPECT_EQ(parts->fieldDef(parts->fieldIndex(QStringLiteral("synced"))).type, FieldType::Boolean);
}

// fieldIndex must match names without regard to case and must never depend on the caller's string
// staying unchanged after the call returns.
TEST_F(DatasetTest, FieldNamesAreFoundHoweverTheCallerHoldsTheirLetters)
{
    parts->open();
    const int n = parts->fieldCount();
    // A plain linear, case-insensitive scan over the field definitions serves as the reference
    // answer, with -1 for no match.
    const auto expected = [&](QStringView name) {
        for (int i = 0; i < n; ++i)
            if (name.compare(parts->fieldDef(i).name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The names themselves, and new strings each time: far more strings than the names kept.
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(parts->fieldIndex(parts->fieldDef(i).name), i);
            // Odd rounds look up the upper-case name, which must find the same field. Even rounds
            // add an 'x', which must give whatever the scan gives, normally -1.
            const QString fresh = round % 2 ? parts->fieldDef(i).name.toUpper() : parts->fieldDef(i).name + u'x';
            EXPECT_EQ(parts->fieldIndex(fresh), expected(fresh)) << fresh.toStdString();
        }
    // Letters the string does not own, written over between lookups: the same place, another name
    // (of the same length or not), or no field at all.
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << parts->fieldDef(i).name << parts->fieldDef(i).name.toUpper();
    names << QStringLiteral("geenveld") << QStringLiteral("ID") << QStringLiteral("i");
    // fromRawData builds a QString that points into `letters` without copying them. Each lookup
    // therefore reuses the same memory, overwritten with the next name, and a lookup that kept the
    // previous key would now read different characters there.
    std::array<QChar, 64> letters{};
    for (const QString &a : names)
        for (const QString &b : names)
            for (const QString &name : {a, b}) {
                // Guards the copy into the 64-character buffer against overflow.
                ASSERT_LT(name.size(), qsizetype(letters.size()));
                std::copy(name.begin(), name.end(), letters.begin());
                EXPECT_EQ(parts->fieldIndex(QString::fromRawData(letters.data(), name.size())), expected(name))
                    << a.toStdString() << " then " << b.toStdString();
            }
}

// Opening must fire AfterOpen before the first AfterScroll and land on the lowest id (P01) with
// bof set, even though P03 was inserted first.
TEST_F(DatasetTest, OpensSortedByIdAndRunsOpenThenScroll)
{
    QStringList events;
    parts->addHandler(DatasetEvent::AfterOpen, [&](Dataset &) { events << QStringLiteral("open"); });
    parts->addHandler(DatasetEvent::AfterScroll, [&](Dataset &d) { events << d.asString(QStringLiteral("id")); });
    parts->open();
    EXPECT_EQ(events, (QStringList{QStringLiteral("open"), QStringLiteral("P01")}));
    EXPECT_EQ(parts->recordCount(), 5);
    EXPECT_TRUE(parts->bof());
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("P01"), QStringLiteral("P02"), QStringLiteral("P03"),
                                  QStringLiteral("P04"), QStringLiteral("P05")}));
    EXPECT_TRUE(parts->eof());
    // Calling next on the last record sets eof but keeps that record current, so prior from there
    // goes back to P04.
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P05")); // stays on the last record at eof
    parts->prior();
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P04"));
}

// After open the current record is P01, whose `synced` is NULL, so the NULL must read as false.
// The record from append has every field NULL, which must read as an empty string and as zero.
TEST_F(DatasetTest, NullsReadAsEmptyZeroAndFalse)
{
    parts->open(); // P01 has synced NULL
    EXPECT_TRUE(parts->isNull(QStringLiteral("synced")));
    EXPECT_FALSE(parts->asBoolean(QStringLiteral("synced")));
    parts->append();
    EXPECT_EQ(parts->asString(QStringLiteral("omschr")), QString());
    EXPECT_EQ(parts->asInteger(QStringLiteral("prijs")), 0);
    EXPECT_EQ(parts->asFloat(QStringLiteral("prijs")), 0.0);
}

// The error text has the form "<dataset name>: Field '<name>' not found", with the name exactly as
// the caller gave it.
TEST_F(DatasetTest, UnknownFieldNamesTheDatasetAndTheField)
{
    parts->open();
    try {
        parts->value(QStringLiteral("xyz"));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("OnderdeelTable: Field 'xyz' not found"));
    }
}

// Moving away from an edit posts it only if a value was changed. The first edit on P01 is dropped
// without any post events. The second edit is on P02, reached by that move, and its change is
// posted with BeforePost and then AfterPost.
TEST_F(DatasetTest, MovingPostsAChangedEditAndDropsAnUnchangedOne)
{
    QStringList events;
    parts->addHandler(DatasetEvent::BeforePost, [&](Dataset &) { events << QStringLiteral("before"); });
    parts->addHandler(DatasetEvent::AfterPost, [&](Dataset &) { events << QStringLiteral("after"); });
    parts->open();
    parts->edit();
    parts->next(); // unchanged: leaves edit mode, nothing posted
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(parts->state(), DatasetState::Browse);

    parts->edit();
    parts->setValue(QStringLiteral("omschr"), QStringLiteral("Moer M8"));
    parts->next();
    EXPECT_EQ(events, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    EXPECT_EQ(countRows(QStringLiteral("id = 'P02' AND omschr = 'Moer M8'")), 1);
}

// close must throw away both a pending edit and a pending insert without writing them. The count
// with "1" as the condition confirms the table still holds just the five seeded rows.
TEST_F(DatasetTest, CloseDiscardsAnUnpostedEditAndInsert)
{
    parts->open();
    parts->edit();
    parts->setValue(QStringLiteral("omschr"), QStringLiteral("kwijt"));
    parts->close();
    parts->open();
    parts->append();
    parts->setValue(QStringLiteral("id"), QStringLiteral("P99"));
    parts->close();
    EXPECT_EQ(countRows(QStringLiteral("omschr = 'kwijt' OR id = 'P99'")), 0);
    EXPECT_EQ(countRows(QStringLiteral("1")), 5);
}

TEST_F(DatasetTest, AppendRunsScrollAndNewRecordAndPostsOneInsert)
{
    // The handlers are added after open, so the events of opening itself are not logged.
    QStringList events;
    parts->open();
    parts->addHandler(DatasetEvent::BeforeScroll, [&](Dataset &) { events << QStringLiteral("beforeScroll"); });
    parts->addHandler(DatasetEvent::NewRecord, [&](Dataset &d) {
        events << QStringLiteral("new");
        d.setValue(QStringLiteral("id"), QStringLiteral("P10"));
    });
    parts->addHandler(DatasetEvent::AfterScroll, [&](Dataset &) { events << QStringLiteral("afterScroll"); });
    // append must fire BeforeScroll, then NewRecord, then AfterScroll.
    parts->append();
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("beforeScroll"), QStringLiteral("new"), QStringLiteral("afterScroll")}));
    EXPECT_EQ(parts->state(), DatasetState::Insert);
    // An id set by the NewRecord handler does not mark the record modified. recordCount already
    // includes the pending row (5 + 1 = 6).
    EXPECT_FALSE(parts->isModified()); // the new-record values alone don't make it a change
    EXPECT_EQ(parts->recordCount(), 6);
    parts->setValue(QStringLiteral("prijs"), 2.5);
    // Once posted, P10 sorts after P05, so it sits at row 5, the last of six. `synced` was never
    // set and stays NULL in the file.
    parts->post();
    EXPECT_EQ(countRows(QStringLiteral("id = 'P10' AND prijs = 2.5 AND synced IS NULL")), 1);
    EXPECT_EQ(parts->currentRow(), 5);
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P10"));
}

TEST_F(DatasetTest, FailingNewRecordHandlerLeavesNoRecord)
{
    parts->open();
    // Moves to P02 so the test can check that a failed append returns there rather than to the
    // first record.
    parts->next();
    parts->addHandler(DatasetEvent::NewRecord, [](Dataset &) { throw Error(QStringLiteral("ID overflow 62 ")); });
    // The throw from NewRecord must undo the whole append: state goes back to Browse, the count
    // stays at 5, P02 is current again and no row reaches the file.
    EXPECT_THROW(parts->append(), Error);
    EXPECT_EQ(parts->state(), DatasetState::Browse);
    EXPECT_EQ(parts->recordCount(), 5);
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P02"));
    EXPECT_EQ(countRows(QStringLiteral("1")), 5);
}

// insert puts the new record at the current position (row 2), unlike append. cancel must remove it
// and make P03, the record that was at row 2, current again.
TEST_F(DatasetTest, CancelledInsertGoesBackToTheRecordThatWasCurrent)
{
    parts->open();
    parts->moveTo(2);
    parts->insert();
    EXPECT_EQ(parts->currentRow(), 2);
    parts->cancel();
    EXPECT_EQ(parts->recordCount(), 5);
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P03"));
}

TEST_F(DatasetTest, StrictUpdateRejectsAnUpdateThatTouchesNoRow)
{
    // Each round reopens with the flag set, finds the last record, edits it and deletes that row
    // underneath the dataset. The delete of the strict round stays in the file, so the second
    // round works on P04 rather than P05.
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict);
        parts->close();
        parts->setStrictUpdate(strict);
        parts->open();
        parts->last();
        parts->edit();
        parts->setValue(QStringLiteral("omschr"), QStringLiteral("weg"));
        // Someone else removed the row meanwhile.
        QSqlQuery q(QSqlDatabase::database(conn, false));
        ASSERT_TRUE(
            q.exec(QStringLiteral("DELETE FROM onderdeel WHERE id = '%1'").arg(parts->asString(QStringLiteral("id")))));
        if (strict) {
            // With strict update on, an UPDATE that changes no row raises DatabaseError and keeps
            // Edit state. With it off, the same post succeeds and returns to Browse.
            EXPECT_THROW(parts->post(), DatabaseError);
            EXPECT_EQ(parts->state(), DatasetState::Edit); // the user's changes are still there to retry or cancel
            parts->cancel();
        } else {
            EXPECT_NO_THROW(parts->post());
            EXPECT_EQ(parts->state(), DatasetState::Browse);
        }
    }
}

TEST_F(DatasetTest, DeleteRemovesOneRowAndMovesToTheNext)
{
    parts->open();
    // Row 1 is P02. After remove the following record, P03, becomes current.
    parts->moveTo(1);
    parts->remove();
    EXPECT_EQ(parts->recordCount(), 4);
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P03"));
    parts->last();
    // Removing the last record leaves no following record, so the new last one, P04, becomes
    // current.
    parts->remove();
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P04"));
    EXPECT_EQ(countRows(QStringLiteral("id IN ('P02', 'P05')")), 0);
}

// A text is stored as it was given, a leading U+FEFF included, on insert and on update.
TEST_F(DatasetTest, TextsBeginningWithAByteOrderMarkAreStoredWhole)
{
    // U+FEFF as a one-character string. The cases put it at the start, twice at the start, on its
    // own and at the end.
    const QString bom(QChar(0xFEFF));
    const QString texts[] = {bom + QStringLiteral("Bout"), bom + bom + QStringLiteral("Moer"), bom,
                             QStringLiteral("Ring") + bom};
    parts->open();
    int n = 0;
    for (const QString &t : texts) {
        // The trace shows the UTF-8 bytes in hex, because the mark is invisible in a printed
        // string.
        SCOPED_TRACE(t.toUtf8().toHex().toStdString());
        const QString id = QStringLiteral("PB%1").arg(n++);
        parts->append();
        parts->setValue(QStringLiteral("id"), id);
        parts->setValue(QStringLiteral("omschr"), t);
        parts->post();
        // refresh re-reads rows from the file, so the check that follows sees what was stored and
        // not what remained in the edit buffer.
        parts->refresh();
        ASSERT_TRUE(parts->locate(QStringLiteral("id"), id));
        EXPECT_EQ(parts->asString(QStringLiteral("omschr")), t);
        // The update writes the text to `bestelnr`. The check on `omschr` afterwards shows that
        // the update also left the earlier text whole.
        parts->edit();
        parts->setValue(QStringLiteral("bestelnr"), t);
        parts->post();
        parts->refresh();
        ASSERT_TRUE(parts->locate(QStringLiteral("id"), id));
        EXPECT_EQ(parts->asString(QStringLiteral("bestelnr")), t);
        EXPECT_EQ(parts->asString(QStringLiteral("omschr")), t);
    }
}

// Bytes that are no well-formed UTF-8, as another program may leave them (a text cut to a byte
// length in the middle of a character), and texts that Qt and the engine convert differently: the
// grid, a walk and a record read on its own give what the SQL module gives.
TEST_F(DatasetTest, AMalformedTextReadsTheSameEveryWay)
{
    // The byte strings are written with CAST(X'..' AS TEXT), which puts the bytes into the file as
    // text as they are. The dataset's own code paths never write them.
    const char *const cases[] = {
        "436166C3",       // "Caf" and the first byte of "é"
        "3130E282",       // "10" and two of the three bytes of "€"
        "F09F98",         // three of the four bytes of an emoji
        "618062",         // a continuation byte on its own
        "C0AF",           // an overlong "/"
        "EDA080",         // a surrogate
        "EFBBBF426F7574", // a byte-order mark before "Bout"
        "41EFBFBF",       // "A" and U+FFFF
        "436166C3A9",     // "Café", well-formed
    };
    QStringList sql;
    int n = 0;
    for (const char *hex : cases)
        sql << QStringLiteral("INSERT INTO onderdeel (id, omschr) VALUES ('U%1', CAST(X'%2' AS TEXT))")
                   .arg(n++)
                   .arg(QString::fromLatin1(hex));
    base.execSql(sql);

    // The reference is what QSqlQuery returns for each id. Every way of reading through the
    // dataset must produce exactly these strings.
    QHash<QString, QString> stored; // as the SQL module reads them
    QSqlQuery q(QSqlDatabase::database(conn, false));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, omschr FROM onderdeel WHERE id LIKE 'U%'")));
    while (q.next())
        stored.insert(q.value(0).toString(), q.value(1).toString());
    // Confirms that all nine rows came back and that the LIKE 'U%' condition matched none of the
    // seeded P rows.
    ASSERT_EQ(stored.size(), n);
    EXPECT_EQ(stored.value(QStringLiteral("U0")), QStringLiteral("Caf") + QChar(0xFFFD));

    parts->open();
    const int omschr = parts->fieldIndex(QStringLiteral("omschr"));
    const int id = parts->fieldIndex(QStringLiteral("id"));
    // Grid path: rowValue by row number, without moving the cursor. The seeded P rows are skipped,
    // as they have no entry in `stored`.
    for (int r = 0; r < parts->recordCount(); ++r) {
        const QString key = parts->rowValue(r, id).toString();
        if (stored.contains(key)) {
            EXPECT_EQ(parts->rowValue(r, omschr).toString(), stored.value(key)) << "grid " << key.toStdString();
        }
    }
    // Walk path: each record made current in turn, read by name through asString and by index
    // through value.
    for (parts->first(); !parts->eof(); parts->next()) {
        const QString key = parts->asString(QStringLiteral("id"));
        if (stored.contains(key)) {
            EXPECT_EQ(parts->asString(QStringLiteral("omschr")), stored.value(key)) << "walk " << key.toStdString();
            EXPECT_EQ(parts->value(omschr).toString(), stored.value(key)) << "walk " << key.toStdString();
        }
    }
    // Single-record path: each row reached by locate from the first record.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        parts->first();
        ASSERT_TRUE(parts->locate(QStringLiteral("id"), it.key()));
        EXPECT_EQ(parts->asString(QStringLiteral("omschr")), it.value()) << "record " << it.key().toStdString();
    }
}

TEST_F(DatasetTest, FilterBindsItsValuesSoQuotesAreJustText)
{
    parts->open();
    // The value is bound as a parameter, so its quote needs no doubling. filterText shows it
    // unescaped between quotes, with the field name in upper case.
    parts->setFilter({{QStringLiteral("omschr"), FilterCondition::Op::Equal, QStringLiteral("Van 't Hek")}});
    parts->setFiltered(true);
    EXPECT_EQ(ids(), QStringList{QStringLiteral("P05")});
    EXPECT_EQ(parts->filterText(), QStringLiteral("(OMSCHR = 'Van 't Hek')"));

    // Something that would be SQL if it were pasted in matches nothing and changes nothing.
    parts->setFilter({{QStringLiteral("omschr"), FilterCondition::Op::Equal, QStringLiteral("x') OR ('1'='1")}});
    EXPECT_EQ(parts->recordCount(), 0);
    EXPECT_TRUE(parts->eof());

    // Two conditions are joined with AND, and their text is spaced differently from the
    // single-condition form. The comparison is on text, so 'B-200' to 'B-400' inclusive selects
    // P02, P03 and P04.
    parts->setFilter({{QStringLiteral("bestelnr"), FilterCondition::Op::GreaterOrEqual, QStringLiteral("B-200")},
                      {QStringLiteral("bestelnr"), FilterCondition::Op::LessOrEqual, QStringLiteral("B-400")}});
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("P02"), QStringLiteral("P03"), QStringLiteral("P04")}));
    EXPECT_EQ(parts->filterText(), QStringLiteral("( BESTELNR >= 'B-200' ) AND ( BESTELNR <= 'B-400' )"));

    // Turning filtering off brings back all five rows. P01 is then current, although the walk
    // above left the cursor on P04.
    parts->setFiltered(false);
    EXPECT_EQ(parts->recordCount(), 5);
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P01"));
}

TEST_F(DatasetTest, LocateFindsARecordTheFilterHidesAndUpdatesItInPlace)
{
    parts->open();
    // Only P01 and P02 have a `bestelnr` up to 'B-200'.
    parts->setFilter({{QStringLiteral("bestelnr"), FilterCondition::Op::LessOrEqual, QStringLiteral("B-200")}});
    parts->setFiltered(true);
    ASSERT_EQ(parts->recordCount(), 2);
    // locate reaches P04 even though the filter hides it. currentRow is -1 because the record has
    // no row in the list, but its fields can still be read, edited and posted.
    ASSERT_TRUE(parts->locate(QStringLiteral("id"), QStringLiteral("P04")));
    EXPECT_EQ(parts->currentRow(), -1);
    EXPECT_EQ(parts->asString(QStringLiteral("omschr")), QStringLiteral("Ring"));
    parts->edit();
    parts->setValue(QStringLiteral("prijs"), 13.0);
    parts->post();
    // The post updates P04 in place. The first count shows that no second row with that id was
    // inserted.
    EXPECT_EQ(countRows(QStringLiteral("id = 'P04'")), 1);
    EXPECT_EQ(countRows(QStringLiteral("id = 'P04' AND prijs = 13")), 1);
    // The match on the id is exact in letter case, so "p04" does not find P04.
    EXPECT_FALSE(parts->locate(QStringLiteral("id"), QStringLiteral("p04"))); // exact, case and all
    ASSERT_TRUE(parts->locate(QStringLiteral("id"), QStringLiteral("P02")));
    EXPECT_EQ(parts->currentRow(), 1);
}

TEST_F(DatasetTest, RefreshAndSortKeepTheCurrentRecord)
{
    parts->open();
    // Row 2 is P03. The row inserted next, P00, sorts before everything else, so after refresh P03
    // must be at row 3.
    parts->moveTo(2); // P03
    QSqlQuery q(QSqlDatabase::database(conn, false));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO onderdeel (id, bestelnr) VALUES ('P00', 'B-000')")));
    parts->refresh();
    EXPECT_EQ(parts->recordCount(), 6);
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P03"));
    EXPECT_EQ(parts->currentRow(), 3);
    // With false, row 0 is P01, whose 1250 is the highest price, so false sorts from high to low.
    // The current record stays P03.
    parts->setSort(QStringLiteral("prijs"), false);
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P03"));
    EXPECT_EQ(parts->rowValue(0, parts->fieldIndex(QStringLiteral("id"))).toString(), QStringLiteral("P01"));
}

TEST_F(DatasetTest, BookmarksSurviveDeletesBeforeThem)
{
    parts->open();
    // Rows 3 and 4 are P04 and P05.
    const Bookmark b4 = parts->rowBookmark(3);
    const Bookmark b5 = parts->rowBookmark(4);
    ASSERT_TRUE(parts->gotoBookmark(b4));
    // Removing P04 invalidates its bookmark. P05's bookmark must still find it, although its row
    // number dropped from 4 to 3.
    parts->remove();
    EXPECT_FALSE(parts->bookmarkValid(b4));
    ASSERT_TRUE(parts->gotoBookmark(b5));
    EXPECT_EQ(parts->asString(QStringLiteral("id")), QStringLiteral("P05"));
}

TEST_F(DatasetTest, MoneyDisplayFormatUsesTheProcessNumberFormat)
{
    // The default locale is saved so it can be restored once the test is done.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    parts->open();
    parts->setDisplayFormat(QStringLiteral("prijs"), QStringLiteral("#,##0.00"));
    // The number format comes from the default locale: Dutch groups with '.' and uses ',' as the
    // decimal sign, so P01's 1250 with "#,##0.00" is shown as "1.250,00".
    EXPECT_EQ(parts->displayText(QStringLiteral("prijs")), QStringLiteral("1.250,00"));
    // A numeric display format on a text field is refused with Error.
    EXPECT_THROW(parts->setDisplayFormat(QStringLiteral("omschr"), QStringLiteral("#,##0.00")), Error);
    QLocale::setDefault(before);
}

TEST_F(DatasetTest, RowValuesForTheGridMatchTheRecords)
{
    QStringList sql;
    // The 400 extra rows take ids Q0000 to Q0399, padded to four digits so text order equals
    // number order (i=7 gives Q0007). With the five P rows that makes 405 rows: P01..P05 at rows
    // 0–4 and Q0000..Q0399 at rows 5–404.
    for (int i = 0; i < 400; ++i)
        sql << QStringLiteral("INSERT INTO onderdeel (id, bestelnr, prijs) VALUES ('Q%1', 'N%1', %2)")
                   .arg(i, 4, 10, QLatin1Char('0'))
                   .arg(i);
    base.execSql(sql);
    parts->open();
    const int fBestel = parts->fieldIndex(QStringLiteral("bestelnr"));
    // The rows cover the first row, the first Q row, the neighbours 127 and 128, a middle row and
    // the last row, 404.
    for (int row : {0, 5, 127, 128, 300, 404}) {
        const QVariant fromGrid = parts->rowValue(row, fBestel);
        parts->moveTo(row);
        EXPECT_EQ(fromGrid, parts->value(fBestel)) << row;
    }
    // The row being edited shows its edit buffer.
    parts->moveTo(7);
    parts->edit();
    parts->setValue(fBestel, QStringLiteral("bewerkt"));
    EXPECT_EQ(parts->rowValue(7, fBestel).toString(), QStringLiteral("bewerkt"));
}

// A grid reads rows down a page, scrolls on, back up and jumps: every row it shows is the one the
// file holds at that place of the list, however its rows were read and dropped again.
TEST_F(DatasetTest, GridScrolledDownUpAndAcrossShowsTheFileRows)
{
    QStringList sql;
    // Ids are spread out of insertion order: i=0 gives G00000 and i=1 gives G00419. Because 7919
    // shares no factor with 1500, every id is distinct. `bestelnr` keeps the insertion number, so
    // each row's pair of values identifies that one row.
    for (int i = 0; i < 1500; ++i)
        sql << QStringLiteral("INSERT INTO onderdeel (id, bestelnr) VALUES ('G%1', 'B%2')")
                   .arg((i * 7919) % 1500, 5, 10, QLatin1Char('0'))
                   .arg(i);
    base.execSql(sql);
    QStringList ids, orders;
    QSqlQuery q(QSqlDatabase::database(conn, false));
    // The reference order matches the dataset's id order. rowid only breaks ties. The list also
    // includes the five seeded P rows, 1505 rows in all.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, bestelnr FROM onderdeel ORDER BY id, rowid")));
    while (q.next()) {
        ids << q.value(0).toString();
        orders << q.value(1).toString();
    }
    parts->open();
    ASSERT_EQ(parts->recordCount(), ids.size());
    const int fId = parts->fieldIndex(QStringLiteral("id"));
    const int fBestel = parts->fieldIndex(QStringLiteral("bestelnr"));
    const auto check = [&](int row) {
        EXPECT_EQ(parts->rowValue(row, fId).toString(), ids[row]) << row;
        EXPECT_EQ(parts->rowValue(row, fBestel).toString(), orders[row]) << row;
    };
    const int rows = static_cast<int>(ids.size());
    // Reads every row top to bottom, then bottom to top, then in 40-row runs every 211 rows, and
    // finally the last 40 rows once more.
    for (int row = 0; row < rows; ++row)
        check(row);
    for (int row = rows - 1; row >= 0; --row)
        check(row);
    for (int start = 3; start < rows; start += 211)
        for (int row = start; row < std::min(rows, start + 40); ++row)
            check(row);
    for (int row = rows - 1; row >= rows - 40; --row)
        check(row);
}

// Storing a batch gives the same table and runs the same record hooks, in the same order and with
// the same values, as locating each record and editing or appending and posting it one by one.
TEST_F(DatasetTest, StoreRecordsMatchesEditOrAppendAndPostOneByOne)
{
    const QString bom = QString(QChar(0xFEFF));
    const QStringList fields{QStringLiteral("id"), QStringLiteral("omschr"), QStringLiteral("prijs")};
    // The batch covers an update, an insert, an id that differs from an existing one only in case
    // (inserted as new), a repeat of an id added earlier in the same batch (an update of that
    // record), and NULLs that empty fields.
    const std::vector<std::vector<QVariant>> records{
        {QStringLiteral("P02"), QStringLiteral("Moer M8"), 0.5},     // there: updated
        {QStringLiteral("P09"), QStringLiteral("Nieuw"), 20.0},      // new
        {QStringLiteral("p01"), bom + QStringLiteral("klein"), 1.0}, // only the letter case differs from P01: new
        {QStringLiteral("P09"), QStringLiteral("Later"), 30.0},      // the same id again: the record just added
        {QStringLiteral("P05"), QVariant(), QVariant()},             // there: fields emptied
    };
    QStringList hooks;
    // Each hook logs the event with the id, `omschr` and `synced` it sees at that moment. This way
    // both the order and the values must match between the two runs.
    const auto addHooks = [&](Dataset &t) {
        const auto log = [&](const char *event) {
            return [&hooks, event](Dataset &d) {
                hooks << QString::fromLatin1(event) + u' ' + d.asString(QStringLiteral("id")) + u' ' +
                             d.asString(QStringLiteral("omschr")) + u' ' + d.asString(QStringLiteral("synced"));
            };
        };
        t.addHandler(DatasetEvent::AfterEdit, [](Dataset &d) { d.setValue(QStringLiteral("synced"), false); });
        t.addHandler(DatasetEvent::AfterEdit, log("edit"));
        t.addHandler(DatasetEvent::NewRecord,
                     [](Dataset &d) { d.setValue(QStringLiteral("id"), QStringLiteral("fresh")); });
        t.addHandler(DatasetEvent::NewRecord, log("new"));
        // Records priced above 10, both P09 records, get `bestelnr` "duur" just before they are
        // posted.
        t.addHandler(DatasetEvent::BeforePost, [](Dataset &d) {
            if (d.asFloat(QStringLiteral("prijs")) > 10)
                d.setValue(QStringLiteral("bestelnr"), QStringLiteral("duur"));
        });
        t.addHandler(DatasetEvent::BeforePost, log("before"));
        t.addHandler(DatasetEvent::AfterPost, log("after"));
    };
    const auto table = [&] {
        QSqlQuery q(QSqlDatabase::database(conn, false));
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT id, bestelnr, omschr, prijs, synced FROM onderdeel ORDER BY rowid")));
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 5; ++i)
                row << (q.isNull(i) ? QStringLiteral("null") : q.value(i).toString());
            rows << row.join(u'|');
        }
        return rows;
    };
    QSqlDatabase db = QSqlDatabase::database(conn, false);

    // The one-by-one run happens inside a transaction on the same connection. table() reads its
    // uncommitted rows, and the rollback restores the five seeded rows for the batch run.
    ASSERT_TRUE(db.transaction());
    Dataset oneByOne(QStringLiteral("OnderdeelTable"), conn);
    oneByOne.setTableName(QStringLiteral("onderdeel"));
    addHooks(oneByOne);
    oneByOne.open();
    for (const std::vector<QVariant> &r : records) {
        if (oneByOne.locate(QStringLiteral("id"), r[0]))
            oneByOne.edit();
        else
            oneByOne.append();
        for (int i = 0; i < fields.size(); ++i)
            oneByOne.setValue(fields[i], r[static_cast<std::size_t>(i)]);
        oneByOne.post();
    }
    const QStringList expectedTable = table();
    const QStringList expectedHooks = hooks;
    oneByOne.close();
    ASSERT_TRUE(db.rollback());
    hooks.clear();

    addHooks(*parts);
    parts->setStructureOnly(true);
    parts->open();
    parts->storeRecords(QStringLiteral("id"), fields, records);
    EXPECT_EQ(table(), expectedTable);
    EXPECT_EQ(hooks, expectedHooks);
    EXPECT_EQ(parts->state(), DatasetState::Browse);
    // The second P09 record updated the first instead of adding a row.
    EXPECT_EQ(countRows(QStringLiteral("id = 'P09'")), 1);
    // The byte-order mark survives the batch path, and p01 was stored as its own row next to P01.
    EXPECT_EQ(countRows(QStringLiteral("omschr = '") + bom + QStringLiteral("klein'")), 1);
}

// A record that fails, in a hook or in the database, ends the batch with its error; the records
// before it stay stored and the dataset is usable again.
TEST_F(DatasetTest, StoreRecordsKeepsWhatCameBeforeAFailure)
{
    // The trigger rejects the insert of X2 with the message 'geweigerd'. The hook further down
    // throws when H2 is about to be posted.
    base.execSql({QStringLiteral("CREATE TRIGGER weiger BEFORE INSERT ON onderdeel WHEN NEW.id = 'X2' "
                                 "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END")});
    parts->addHandler(DatasetEvent::BeforePost, [](Dataset &d) {
        if (d.asString(QStringLiteral("id")) == u"H2")
            throw Error(QStringLiteral("hook failed"));
    });
    parts->setStructureOnly(true);
    parts->open();
    const QStringList fields{QStringLiteral("id"), QStringLiteral("omschr")};
    const auto batch = [](const char *prefix) {
        const QString p = QString::fromLatin1(prefix);
        return std::vector<std::vector<QVariant>>{
            {p + u'1', QStringLiteral("een")}, {p + u'2', QStringLiteral("twee")}, {p + u'3', QStringLiteral("drie")}};
    };
    // The inner catch checks that the database error names both the trigger message and the table,
    // then rethrows it so EXPECT_THROW sees the DatabaseError.
    EXPECT_THROW(
        {
            try {
                parts->storeRecords(QStringLiteral("id"), fields, batch("X"));
            } catch (const DatabaseError &e) {
                EXPECT_TRUE(e.text().contains(QStringLiteral("geweigerd"))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QStringLiteral("onderdeel"))) << e.text().toStdString();
                throw;
            }
        },
        DatabaseError);
    EXPECT_THROW(parts->storeRecords(QStringLiteral("id"), fields, batch("H")), Error);
    // After both failures the dataset is back in Browse. Only the first record of each batch was
    // stored.
    EXPECT_EQ(parts->state(), DatasetState::Browse);
    EXPECT_EQ(countRows(QStringLiteral("id IN ('X1', 'H1')")), 2);
    EXPECT_EQ(countRows(QStringLiteral("id IN ('X2', 'X3', 'H2', 'H3')")), 0);
    // A later batch stores all three records, which shows the earlier failures left the dataset
    // usable. LIKE 'Y_' matches Y1 to Y3.
    parts->storeRecords(QStringLiteral("id"), fields, batch("Y"));
    EXPECT_EQ(countRows(QStringLiteral("id LIKE 'Y_'")), 3);
}

} // namespace
