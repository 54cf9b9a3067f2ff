// Database errors with their context, and transactions that undo their work unless committed.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "data/errors.h"
#include "testsupport.h"

namespace klusvel {
namespace {

// Each test gets an SQLite database file in its own temporary dir, on a named connection with a
// single table t.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("t.db3")));
        ASSERT_TRUE(db.open());
        exec(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    }
    // Removing the named connection lets the next test's SetUp add it again.
    void TearDown() override { QSqlDatabase::removeDatabase(kConnection); }

    static QSqlDatabase db() { return QSqlDatabase::database(kConnection); }
    static void exec(const QString &sql)
    {
        QSqlQuery q(db());
        // An ASSERT in a void helper returns only from exec itself, not from the test that called
        // it.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    static int rows()
    {
        QSqlQuery q(db());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && q.next());
        return q.value(0).toInt();
    }

    static inline const QString kConnection = QStringLiteral("transaction-test");
    QTemporaryDir m_dir;
};

TEST_F(TransactionTest, KeepsItsWorkOnlyWhenCommitted)
{
    struct Case {
        const char *name;
        bool commit;
        bool throws;
        int rowsAfter;
    };
    const Case cases[] = {
        {"committed", true, false, 1},
        {"left without a commit", false, false, 0},
        {"left by an exception", false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties t so that each case starts from zero rows.
        exec(QStringLiteral("DELETE FROM t"));
        try {
            // Transaction begins on construction, and the cases show that it undoes its work when
            // it leaves scope without commit, whether the scope ends normally or through an
            // exception.
            Transaction t(db(), QStringLiteral("test"));
            exec(QStringLiteral("INSERT INTO t VALUES (1)"));
            if (c.throws)
                throw Error(QStringLiteral("stop"));
            if (c.commit)
                t.commit();
            // isActive turns false only after commit.
            EXPECT_EQ(t.isActive(), !c.commit);
        } catch (const Error &) {
        }
        EXPECT_EQ(rows(), c.rowsAfter);
        // No transaction is left open behind it.
        EXPECT_TRUE(db().transaction());
        EXPECT_TRUE(db().rollback());
    }
}

TEST_F(TransactionTest, ATransactionThatCannotBeginIsAnErrorNamingTheWork)
{
    // SQLite allows one transaction per connection, so beginning inner must fail while outer is
    // open.
    Transaction outer(db(), QStringLiteral("outer"));
    try {
        Transaction inner(db(), QStringLiteral("t: store downloaded page"));
        FAIL() << "a second transaction on the connection began";
    } catch (const DatabaseError &e) {
        // The error text starts with the name given to Transaction, then ': ', then the driver's
        // reason.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("t: store downloaded page: "))) << e.text().toStdString();
    }
    // The inner failure leaves the outer transaction open.
    EXPECT_TRUE(outer.isActive());
}

// The box gets one sentence; the statement goes to standard error only.
TEST_F(TransactionTest, AFailedQueryShowsTheWorkAndTheEngineAndLogsTheStatement)
{
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("stderr.txt"));
    // Flushes pending output, keeps a duplicate of the stderr descriptor, then points stderr at a
    // file so that what throwQueryError logs can be read back.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    ASSERT_NE(std::freopen(qPrintable(logPath), "w", stderr), nullptr);
    QString text;
    {
        QSqlQuery q(db());
        // The query fails on a column that t does not have, which leaves the driver's error on q.
        q.exec(QStringLiteral("SELECT missing_column FROM t"));
        try {
            throwQueryError(QStringLiteral("kl0: read page after id 7"), q);
        } catch (const DatabaseError &e) {
            text = e.text();
        }
    }
    std::fflush(stderr);
    // Puts stderr back on the saved descriptor before any assertion writes output.
    dup2(saved, STDERR_FILENO);
    close(saved);
    const QString log = QString::fromUtf8(test::readFile(logPath));

    EXPECT_TRUE(text.startsWith(QStringLiteral("kl0: read page after id 7: no such column: missing_column")))
        << text.toStdString();
    // The text shown holds neither the SQL nor a line break, while the log holds both that text
    // and the statement.
    EXPECT_FALSE(text.contains(QStringLiteral("SELECT"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u'\n'));
    EXPECT_TRUE(log.contains(text)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SELECT missing_column FROM t"))) << log.toStdString();
}

} // namespace
} // namespace klusvel
