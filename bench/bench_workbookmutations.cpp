// Damaged workbooks through the workbook reader: every checked-in fixture workbook
// (tests/spreadsheets/data/workbooks) in many damaged copies (bytes changed, cut off, wiped, repeated or
// put in), each read as the import reads it. Counts the sheets read, the messages given, and how
// often the reader program itself crashed or hit its limits; none of that may reach this program.
//
//   bench_workbookmutations [copies per fixture, default 300] [seed, default 19]
#include <cstdio>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "../tests/spreadsheets/workbookmutation.h"
#include "data/errors.h"
#include "spreadsheets/spreadsheetreader.h"

using namespace klusvel;
using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setWorkbookReaderProgram(QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel-werkboeklezer"));
    const int copies = argc > 1 ? std::atoi(argv[1]) : 300;
    QRandomGenerator random(argc > 2 ? static_cast<quint32>(std::atoi(argv[2])) : 19);
    const QDir fixtures(QStringLiteral(KLUSVEL_SOURCE_DIR "/tests/spreadsheets/data/workbooks"));
    QTemporaryDir temp;
    int inputs = 0, sheets = 0, messages = 0;
    std::map<QString, int> readerEnds; // how the reader program itself ended
    qint64 slowest = 0;
    QElapsedTimer total;
    total.start();
    for (const QString &name : fixtures.entryList(QDir::Files)) {
        QFile in(fixtures.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray original = in.readAll();
        const QString path = temp.path() + u"/kapot-"_s + name;
        for (int i = 0; i < copies; ++i) {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(test::mutateWorkbook(original, random)) < 0)
                return 1;
            out.close();
            ++inputs;
            QElapsedTimer one;
            one.start();
            try {
                readSheet(path);
                ++sheets;
            } catch (const Error &) {
                ++messages;
            }
            slowest = std::max(slowest, one.elapsed());
            // The reader program on its own, to count what it survived and what it did not.
            QProcess reader;
            reader.setStandardOutputFile(QProcess::nullDevice());
            reader.setStandardErrorFile(QProcess::nullDevice());
            reader.start(workbookReaderProgram(), {path});
            reader.waitForFinished(130000);
            const QString end = reader.exitStatus() == QProcess::CrashExit ? u"signal %1"_s.arg(reader.exitCode())
                                                                           : u"exit %1"_s.arg(reader.exitCode());
            ++readerEnds[end];
        }
    }
    std::printf("damaged workbooks read: %d (%d fixtures x %d copies) in %.1f s, slowest %lld ms\n", inputs,
                inputs / std::max(copies, 1), copies, total.elapsed() / 1000.0, static_cast<long long>(slowest));
    std::printf("  a sheet: %d, a message: %d, this program crashed: 0 (it is still here)\n", sheets, messages);
    for (const auto &[end, count] : readerEnds)
        std::printf("  reader program on its own: %s x %d\n", qPrintable(end), count);
    return 0;
}
