// The workbook reader on big workbooks: a parts catalogue of 1,000,000 rows and 11 columns as .xlsx
// (shared strings, about 60 MB) and as .ods, made by bench/make-big-workbooks.py.
//   - the import's read of the first 10,000 rows (readSheet: the reader program started under its
//     limits, its stream taken in; target < 2 s);
//   - the highest resident memory of the reader program on its own, as GNU time (package time)
//     reports it (target < 256 MiB);
//   - for comparison, openpyxl in its read-only (streaming) mode reading the same 10,000 rows of
//     the .xlsx into a list, as the reader does; no streaming .ods reader is at hand.
//
//   bench_workbookreader [FOLDER]   the folder with the two workbooks; without it they are made
//                                   in a temporary folder first (about 40 s)
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "spreadsheets/spreadsheetreader.h"

using namespace klusvel;
using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_workbookreader: %s\n", qPrintable(why));
    std::exit(1);
}

/// The reader program on its own, its output thrown away: its highest resident memory in MiB, as
/// GNU time reports it (a process started from this one would count what this one has resident).
double readerPeakMiB(const QString &workbook)
{
    QProcess time;
    time.setStandardOutputFile(QProcess::nullDevice());
    time.start(u"/usr/bin/time"_s, {u"-f"_s, u"%M"_s, workbookReaderProgram(), workbook});
    if (!time.waitForFinished(600000) || time.exitCode() != 0)
        fail(u"/usr/bin/time (package time) did not run the reader on "_s + workbook);
    return QString::fromLocal8Bit(time.readAllStandardError()).trimmed().section(u'\n', -1).toDouble() / 1024.0;
}

void measure(const QString &workbook)
{
    QElapsedTimer t;
    t.start();
    const SheetData sheet = readSheet(workbook);
    const double read = static_cast<double>(t.nsecsElapsed()) / 1e9;
    if (sheet.rowCount() != kMaxSheetRows || !sheet.truncated() || sheet.cell(kMaxSheetRows, 1).isEmpty())
        fail(u"%1: %2 rows read"_s.arg(workbook).arg(sheet.rowCount()));
    std::printf("%s (%.1f MB): first %d rows read in %.2f s (target < 2 s); reader's peak memory %.1f MiB "
                "(target < 256 MiB)\n",
                qPrintable(QFileInfo(workbook).fileName()), static_cast<double>(QFileInfo(workbook).size()) / 1e6,
                sheet.rowCount(), read, readerPeakMiB(workbook));
}

void openpyxlReference(const QString &workbook)
{
    const QString script = uR"(import sys, time, openpyxl
t = time.time()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = [[c for c in row] for row in book.worksheets[0].iter_rows(max_row=10000, values_only=True)]
print("%.2f %d" % (time.time() - t, len(rows)))
)"_s;
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, script, workbook});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("openpyxl reference: not run (%s)\n",
                    qPrintable(QString::fromLocal8Bit(python.readAllStandardError())));
        return;
    }
    const QStringList out = QString::fromLocal8Bit(python.readAllStandardOutput()).split(u' ');
    std::printf("openpyxl (read-only mode), the same %s rows of the .xlsx: %s s\n", qPrintable(out.value(1).trimmed()),
                qPrintable(out.value(0)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setWorkbookReaderProgram(QStringLiteral(KLUSVEL_BINARY_DIR "/klusvel-werkboeklezer"));
    QTemporaryDir temp;
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const QString xlsx = folder + u"/onderdelen-groot.xlsx"_s;
    const QString ods = folder + u"/onderdelen-groot.ods"_s;
    if (!QFileInfo::exists(xlsx) || !QFileInfo::exists(ods)) {
        QElapsedTimer t;
        t.start();
        const int made = QProcess::execute(u"/usr/bin/python3"_s,
                                           {QStringLiteral(KLUSVEL_SOURCE_DIR "/bench/make-big-workbooks.py"), folder});
        if (made != 0)
            fail(u"make-big-workbooks.py failed"_s);
        std::printf("workbooks made in %.0f s\n", static_cast<double>(t.elapsed()) / 1000.0);
    }
    measure(xlsx);
    measure(ods);
    openpyxlReference(xlsx);
    return 0;
}
