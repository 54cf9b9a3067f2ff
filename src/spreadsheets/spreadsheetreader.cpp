/*
 * Turns a workbook into a SheetData by running the separate reader program on it and parsing the
 * line stream that program writes to its standard output. readSheet first checks that the file
 * opens, then starts the reader under processor-time, core and memory limits, and polls its output
 * every 50 ms into a StreamParser. While polling it watches the cancel flag and a wall-clock
 * limit. After the reader exits, a failure the reader reported, a crash by SIGXCPU or an
 * unfinished stream each become an Error with a Dutch message for the user. The reader's path and
 * limits are process-wide settings, read each time a read starts.
 */
#include "spreadsheets/spreadsheetreader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "data/errors.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

// The most cells kept of sheet 1: a hostile workbook cannot fill the memory through the stream.
constexpr std::size_t kMaxCells = 2'000'000;

// Empty means the default place that workbookReaderIn finds; only setWorkbookReaderProgram changes
// it.
QString g_readerProgram;
// readSheet copies these at its start, so a change applies to the next read, not to one already
// running.
WorkbookReaderLimits g_limits;

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// Each of these throws an Error naming the file with native separators; being [[noreturn]], they
// end whatever called them.
[[noreturn]] void notAWorkbook(const QString &path)
{
    throw Error(u"Het bestand %1 is geen werkboek (.xlsx, .ods of .xls)."_s.arg(shown(path)));
}

[[noreturn]] void damaged(const QString &path)
{
    throw Error(u"Het werkboek %1 kan niet gelezen worden; het is beschadigd of onvolledig. Open het in het "
                "programma waarmee het gemaakt is, sla het opnieuw op (als .xlsx of .ods) en probeer het nog "
                "eens."_s.arg(shown(path)));
}

[[noreturn]] void binaryWorkbook(const QString &path)
{
    throw Error(u"Het werkboek %1 is een binair Excel-werkboek (.xlsb); dat formaat kan niet gelezen worden. Sla "
                "het in Excel op als Excel-werkmap (.xlsx) en probeer het opnieuw."_s.arg(shown(path)));
}

[[noreturn]] void noWorksheet(const QString &path)
{
    throw Error(u"Het werkboek %1 heeft geen werkblad met cellen, alleen grafiekbladen. Zet de gegevens op een "
                "werkblad en probeer het opnieuw."_s.arg(shown(path)));
}

[[noreturn]] void encrypted(const QString &path)
{
    throw Error(u"Het werkboek %1 is met een wachtwoord beveiligd. Sla het zonder wachtwoord op en "
                "probeer het opnieuw."_s.arg(shown(path)));
}

[[noreturn]] void tooLarge(const QString &path)
{
    throw Error(u"Het werkboek %1 is te groot om in te lezen. Kopieer de regels die u wilt inlezen naar een nieuw "
                "werkboek en lees dat in."_s.arg(shown(path)));
}

[[noreturn]] void tooSlow(const QString &path)
{
    throw Error(u"Het lezen van het werkboek %1 duurde te lang en is afgebroken; het is mogelijk "
                "beschadigd."_s.arg(shown(path)));
}

/// Reads the reader program's stream (see src/spreadsheets/reader/workbookreader.h) as it comes in.
class StreamParser {
public:
    StreamParser(const QString &path, SheetReadControl *control) : m_path(path), m_control(control) {}

    /// Takes in what has come; throws Error for a stream that breaks its own rules.
    void feed(const QByteArray &bytes)
    {
        // Entries are a header line of space-separated fields, and for "s", "b" and "f" the
        // header's last field is a byte length whose UTF-8 text follows right after the newline.
        // For example, "s 2 3 5\nhello" sets row 2, column 3 to "hello", and the next header
        // starts right after the "o".
        m_buffer.append(bytes);
        // Offset of the first entry not yet taken; it only moves past complete entries, so a
        // half-arrived one is parsed again on the next feed.
        qsizetype at = 0;
        // After "e" or an "f" entry, any bytes that follow are left unparsed.
        while (!m_ended && !m_failed) {
            const qsizetype newline = m_buffer.indexOf('\n', at);
            if (newline < 0)
                break;
            const QList<QByteArray> fields = m_buffer.mid(at, newline - at).split(' ');
            qsizetype next = newline + 1;
            const QByteArray kind = fields.value(0);
            // A number cell, "n row col value", stored as the import shows numbers, e.g. "12.5"
            // becomes "12,5".
            if (kind == "n" && fields.size() == 4) {
                put(fields[1], fields[2], sheetNumberText(number(fields[3])));
            } else if ((kind == "s" || kind == "f" || kind == "b") && fields.size() == (kind == "s" ? 4 : 3)) {
                const qint64 length = integer(fields.constLast());
                // A declared length below zero or above 64 MiB counts as a damaged stream.
                if (length < 0 || length > 64LL * 1024 * 1024)
                    broken();
                // Leaving `at` unchanged keeps the header line too, so the whole entry is parsed
                // again once the rest of the text is in the buffer.
                if (m_buffer.size() - next < length)
                    break; // the rest of the text is still on its way
                // The length counts bytes, so a multi-byte character adds more than one to it.
                const QString text = QString::fromUtf8(m_buffer.constData() + next, length);
                next += length;
                if (kind == "s")
                    put(fields[1], fields[2], text);
                else if (kind == "b")
                    m_sheet.setSheet(static_cast<int>(integer(fields[1])), text);
                else
                    failure(fields[1], text);
            } else if (kind == "t" && fields.size() == 1) {
                // "t" is sent when the sheet goes on past the rows read.
                m_sheet.setTruncated();
            } else if (kind == "e" && fields.size() == 1) {
                m_ended = true;
            } else {
                // An unknown kind, or a known kind with the wrong number of fields, counts as
                // damage.
                broken();
            }
            at = next;
        }
        // Only the parsed prefix is dropped; an incomplete entry stays for the next feed.
        m_buffer.remove(0, at);
    }

    bool ended() const { return m_ended; }
    bool failed() const { return m_failed; }
    /// The failure the reader told, as the error for the user.
    [[noreturn]] void throwFailure() const
    {
        // What the user can act on is in the message; the reader's own detail is for a developer.
        if (!m_detail.isEmpty())
            std::fprintf(stderr, "klusvel-werkboeklezer: %s: %s: %s\n", qPrintable(m_path), m_reason.constData(),
                         qPrintable(m_detail));
        // The reader's reason codes, each mapped to its own message; any other reason gives the
        // general damaged message.
        if (m_reason == "geen-werkboek")
            notAWorkbook(m_path);
        if (m_reason == "wachtwoord")
            encrypted(m_path);
        if (m_reason == "te-groot")
            tooLarge(m_path);
        if (m_reason == "xlsb")
            binaryWorkbook(m_path);
        if (m_reason == "geen-werkblad")
            noWorksheet(m_path);
        damaged(m_path);
    }
    // Moves the sheet out, so it is to be taken once, after the stream has ended.
    SheetData take() { return std::move(m_sheet); }

private:
    [[noreturn]] void broken() const { damaged(m_path); }

    // A row, column, length or tab that is not an integer means the stream is damaged.
    qint64 integer(const QByteArray &field) const
    {
        bool ok = false;
        const qint64 value = field.toLongLong(&ok);
        if (!ok)
            broken();
        return value;
    }
    // Unlike integer, a value that does not parse becomes NaN instead of throwing.
    double number(const QByteArray &field) const
    {
        bool ok = false;
        const double value = field.toDouble(&ok);
        return ok ? value : qQNaN();
    }

    void put(const QByteArray &rowField, const QByteArray &colField, QString text)
    {
        const qint64 row = integer(rowField);
        const qint64 col = integer(colField);
        // Rows are bounded by what an import can ask for, columns by 16384, the widest a sheet
        // has.
        if (row < 1 || row > kMaxSheetRows || col < 1 || col > 16384)
            broken();
        // Every cell counts here, including one written again at the same position.
        if (++m_cells > kMaxCells)
            tooLarge(m_path);
        m_sheet.set(static_cast<int>(row), static_cast<int>(col), std::move(text));
        // The row of the latest cell, not a count of rows; readSheetWithProgress shows it against
        // kMaxSheetRows. Relaxed order suffices for a progress value.
        if (m_control)
            m_control->rowsRead.store(static_cast<int>(row), std::memory_order_relaxed);
    }

    void failure(const QByteArray &reason, const QString &detail)
    {
        m_failed = true;
        m_reason = reason;
        m_detail = detail;
    }

    QString m_path;
    SheetReadControl *m_control;
    QByteArray m_buffer;
    SheetData m_sheet;
    std::size_t m_cells = 0;
    bool m_ended = false;
    bool m_failed = false;
    QByteArray m_reason;
    QString m_detail;
};

// Which sanitizer the program was built with: its shadow memory does not fit under a limit of the
// address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kAddressSpaceLimit = false;
#else
constexpr bool kAddressSpaceLimit = true;
#endif
#else
constexpr bool kAddressSpaceLimit = true;
#endif

} // namespace

// cleanPath folds the ".." of the relative libexec path, so the error message shows a plain path.
QString workbookReaderIn(const QString &programFolder)
{
    // A build folder keeps the two programs side by side; an installed program finds the reader in
    // its own folder under libexec, which is not on the user's command path.
    const QString beside = programFolder + u"/klusvel-werkboeklezer"_s;
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programFolder + u'/' + QStringLiteral(KLUSVEL_READER_FROM_BINDIR) +
                           u"/klusvel-werkboeklezer"_s);
}

QString workbookReaderProgram()
{
    return g_readerProgram.isEmpty() ? workbookReaderIn(QCoreApplication::applicationDirPath()) : g_readerProgram;
}

void setWorkbookReaderProgram(const QString &program) { g_readerProgram = program; }

WorkbookReaderLimits workbookReaderLimits() { return g_limits; }

void setWorkbookReaderLimits(const WorkbookReaderLimits &limits) { g_limits = limits; }

// A row's cells are sorted by column, so a binary search finds the column. For row cells
// {(1,"a"),(4,"b")}, asking for column 3 lands on (4,"b"), which does not match, and gives an
// empty text.
QString SheetData::cell(int row, int col) const
{
    if (row < 1 || row > rowCount() || col < 1)
        return {};
    const auto &cells = m_rows[static_cast<std::size_t>(row - 1)];
    const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                     [](const std::pair<int, QString> &c, int wanted) { return c.first < wanted; });
    return it != cells.end() && it->first == col ? it->second : QString();
}

void SheetData::set(int row, int col, QString text)
{
    // Rows never sent stay empty vectors, so rowCount is the highest row set, not the number of
    // rows with cells.
    if (static_cast<std::size_t>(row) > m_rows.size())
        m_rows.resize(static_cast<std::size_t>(row));
    auto &cells = m_rows[static_cast<std::size_t>(row - 1)];
    // Cells come left to right; only a filled-down range can come out of order.
    auto it = cells.end();
    // The usual case, a column past the row's last one, appends without a search; otherwise the
    // search keeps the order and a repeated column overwrites.
    if (!cells.empty() && cells.back().first >= col)
        it = std::lower_bound(cells.begin(), cells.end(), col,
                              [](const std::pair<int, QString> &c, int wanted) { return c.first < wanted; });
    if (it != cells.end() && it->first == col)
        it->second = std::move(text);
    else
        cells.insert(it, {col, std::move(text)});
    // Width of the widest row, used as the model's column count.
    m_columns = std::max(m_columns, col);
}

QString sheetNote(const SheetData &sheet)
{
    QStringList notes;
    // A tab after the first means the tabs before it were chart sheets.
    if (sheet.sheetTab() > 1)
        notes << u"Het werkboek begint met een grafiekblad; het eerste werkblad, blad %1 (\"%2\"), is ingelezen."_s
                     .arg(sheet.sheetTab())
                     .arg(sheet.sheetName());
    if (sheet.rowCount() == 0)
        notes << u"Het eerste werkblad van het werkboek heeft geen cellen; zet de gegevens op het eerste blad en "
                 "lees het werkboek opnieuw in."_s;
    if (sheet.truncated())
        notes << u"Alleen de eerste %1 regels van het blad zijn ingelezen."_s.arg(kMaxSheetRows);
    // Notes are joined into one paragraph; none gives an empty text, which hides the label.
    return notes.join(u' ');
}

// Example: 1.5e-7 formats as "1.5e-07", becomes "1,5e-07", and the exponent "-07" loses its sign
// and leading zero, giving "1,5E-7"; 1e20 formats as "1e+20" and gives "1E20".
QString sheetNumberText(double value)
{
    // The exponent as the program writes numbers elsewhere: no plus sign, no leading zeros
    // ("1,5E-7", "1E20").
    QString text = QString::number(value, 'g', 15);
    text.replace(u'.', u',');
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    QString exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    exponent.remove(0, exponent.startsWith(u'-') || exponent.startsWith(u'+') ? 1 : 0);
    // Keeps at least one digit, so an exponent of "00" becomes "0".
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return text.left(e) + (negative ? u"E-"_s : u"E"_s) + exponent;
}

SheetData readSheet(const QString &path, SheetReadControl *control)
{
    {
        // Opening here first gives a message for a missing or unreadable file before any program
        // is started; the file closes at the end of this block.
        QFile file(path);
        // The system's own reason is in English on most systems: the message names the likely one.
        if (!file.open(QIODevice::ReadOnly))
            throw Error((QFileInfo::exists(path)
                             ? u"Het bestand %1 kan niet geopend worden: u mag het niet lezen of het "
                               "is in gebruik."_s
                             : u"Het bestand %1 bestaat niet (meer)."_s)
                            .arg(shown(path)));
    }
    const WorkbookReaderLimits limits = g_limits;
    QProcess reader;
    reader.setProgram(workbookReaderProgram());
    reader.setArguments({path});
    // The reader gets no input and its own error output is discarded; its reasons come through the
    // stream.
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.setStandardErrorFile(QProcess::nullDevice());
    // In the reader, before it starts: a limit on its processor time and its memory, and no core
    // file when it crashes. Only calls that are safe between fork and exec.
    reader.setChildProcessModifier([limits] {
        // The soft CPU limit sends SIGXCPU one second past the allowed time, and the hard limit
        // one second later ends the process for good.
        const rlim_t seconds = static_cast<rlim_t>(limits.seconds) + 1;
        rlimit cpu{seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        if (kAddressSpaceLimit) {
            rlimit memory{static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes)};
            setrlimit(RLIMIT_AS, &memory);
        }
    });
    reader.start(QIODevice::ReadOnly);
    if (!reader.waitForStarted(30000))
        throw Error(
            u"Het werkboek %1 kan niet gelezen worden: het programma %2, dat werkboeken leest, kan niet "
            "gestart worden. Installeer het programma opnieuw."_s.arg(shown(path), shown(workbookReaderProgram())));
    StreamParser parser(path, control);
    QElapsedTimer clock;
    clock.start();
    // Used on every way out of the loop by exception, so no reader is left running.
    const auto stop = [&reader] {
        reader.kill();
        reader.waitForFinished(5000);
    };
    try {
        for (;;) {
            if (control && control->cancel.load(std::memory_order_relaxed))
                throw SheetReadCancelled();
            // A wall-clock limit beside the CPU limit: a reader that waits without using the
            // processor is stopped as well.
            if (clock.elapsed() > qint64(limits.seconds) * 1000)
                tooSlow(path);
            // The state is sampled before reading, so the output written just before exit is fed
            // once more before the loop ends.
            const bool running = reader.state() != QProcess::NotRunning;
            if (running)
                reader.waitForReadyRead(50);
            parser.feed(reader.readAllStandardOutput());
            if (!running)
                break;
        }
    } catch (...) {
        stop();
        throw;
    }
    // A failure the reader reported takes precedence over how it exited.
    if (parser.failed())
        parser.throwFailure();
    if (reader.exitStatus() == QProcess::CrashExit && reader.error() == QProcess::Crashed) {
        // A processor-time limit ends the reader with SIGXCPU, a memory limit mostly with an abort.
        if (reader.exitCode() == SIGXCPU)
            tooSlow(path);
    }
    // Anything short of an "e" entry and a clean exit with code 0, including a crash from the
    // memory limit, is reported as damage.
    if (!parser.ended() || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        damaged(path);
    return parser.take();
}

} // namespace klusvel
