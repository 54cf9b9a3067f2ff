// Replacing a file as a whole: a write that the disk refuses leaves the old file.
#include <gtest/gtest.h>

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include "data/errors.h"
#include "data/savefile.h"
#include "testsupport.h"

using namespace klusvel;

namespace {

// Each case writes in a child whose file size limit is the size of the old content, so any larger
// replacement fails there. The old file must stay whole and no temporary file may remain beside
// it. The same write outside the child must then succeed.
TEST(SaveFile, AFileIsReplacedOnlyByACompleteOne)
{
    struct Case {
        const char *what;
        qsizetype size;
        // Returns an empty QString on success, or the reason for the failure.
        std::function<QString(const QString &, const QByteArray &)> write;
    };
    const Case cases[] = {
        // Small enough to wait in the buffer until the commit.
        {"whole, small", 100,
         [](const QString &path, const QByteArray &bytes) { return tryWriteWholeFile(path, bytes); }},
        {"whole, large", 300000,
         [](const QString &path, const QByteArray &bytes) { return tryWriteWholeFile(path, bytes); }},
        // Written in pieces as they come, as a download does.
        {"streamed", 5000,
         [](const QString &path, const QByteArray &bytes) {
             QSaveFile file(path);
             if (!file.open(QIODevice::WriteOnly))
                 return file.errorString();
             // Writes 100 bytes at a time and stops at the first piece that is refused, leaving
             // the commit to report the failure.
             for (qsizetype at = 0; at < bytes.size(); at += 100)
                 if (file.write(bytes.mid(at, 100)) < 0)
                     break;
             // A false result from commitComplete returns the file's own error text as the reason.
             return commitComplete(file) ? QString() : file.errorString();
         }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    const QByteArray old("the old content\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(path, old);
        const QByteArray bytes(c.size, 'n');
        const QString why = test::runInChild([&] { return c.write(path, bytes); }, {.fileSizeLimit = old.size()});
        EXPECT_FALSE(why.isEmpty());
        // The child must return a reason rather than die, so the size limit has to show up as a
        // failed write.
        EXPECT_FALSE(why.startsWith(QStringLiteral("child died"))) << why.toStdString();
        EXPECT_EQ(test::readFile(path), old);
        // Only 'file' remains in the folder, so the failed write left no temporary copy.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file")});
        // No limit applies outside the child, so the same write succeeds and replaces the old
        // content.
        EXPECT_EQ(c.write(path, bytes), QString());
        EXPECT_EQ(test::readFile(path), bytes);
    }
}

TEST(SaveFile, WriteWholeFileThrowsTheGivenText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/file"));
    try {
        // With the folder missing, writeWholeFile throws an Error carrying exactly the text passed
        // as its third argument.
        writeWholeFile(path, "x", QStringLiteral("Unable to write to ") + path);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("Unable to write to ") + path);
    }
}

} // namespace
