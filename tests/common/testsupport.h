#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "widgets/standarderror.h"

namespace klusvel::test {

/// The child of `parent` (at any depth) named `name`, of type T, as tests reach a window's
/// controls: `test::child<QTableWidget>(window, "StringGridWeek")`. When there is none the test
/// fails with the name, and the throw ends it there rather than on a null pointer.
template <typename T>
T *child(const QObject &parent, const QString &name)
{
    if (T *found = parent.findChild<T *>(name))
        return found;
    const QString what = QStringLiteral("%1 has no %2 named \"%3\"")
                             .arg(parent.objectName(), QString::fromLatin1(T::staticMetaObject.className()), name);
    ADD_FAILURE() << what.toStdString();
    throw std::runtime_error(what.toStdString());
}

template <typename T>
T *child(const QObject &parent, const char *name)
{
    return child<T>(parent, QString::fromLatin1(name));
}

/// A fresh base folder in a temporary directory: "data/", "rapport/" and "db/klusvelx.db3",
/// a copy of the shipped database file. Removed with the object.
class BaseFolder {
public:
    BaseFolder();
    /// The base folder, ending in "/".
    QString path() const;
    QString dbPath() const { return path() + QStringLiteral("db/klusvelx.db3"); }
    QString dataPath() const { return path() + QStringLiteral("data/"); }
    /// Runs SQL statements on the database file through a separate connection.
    void execSql(const QStringList &statements) const;

private:
    QTemporaryDir m_dir;
};

/// The rows a query gives on a database file (through a connection of its own), each row's
/// columns joined by "|". A failing query fails the test.
QStringList queryRows(const QString &db, const QString &sql);

/// Writes `bytes` as the whole of a file (a failed write fails the test).
void writeFile(const QString &path, const QByteArray &bytes);
/// The whole of a file; empty when it can't be read.
QByteArray readFile(const QString &path);

/// Path of the shipped database file made by the build.
QString shippedDatabase();
/// Path of a file below the source tree.
QString sourcePath(const QString &relative);

/// Puts the program's process-wide state back when it goes: the main window and data module
/// pointers to null; the paths, the settings, the synchronisation state, the current work order
/// and the locale as they were when it was made. Declared before the windows and tables a test
/// makes, it goes after them.
class GlobalsGuard {
public:
    GlobalsGuard();
    ~GlobalsGuard();
    GlobalsGuard(const GlobalsGuard &) = delete;
    GlobalsGuard &operator=(const GlobalsGuard &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

/// A test of the program with its globals: its tear-down restores them (see GlobalsGuard) also when
/// an assertion ended the test early, after the fixture's own members have gone.
class ProgramTest : public ::testing::Test {
private:
    GlobalsGuard m_globals;
};

/// What a child process of runInChild may not do.
struct ChildLimits {
    /// Run as the unprivileged user nobody:nogroup (when the tests run as root, as in CI, where no
    /// permission bit would stop a write).
    bool unprivileged = false;
    /// The largest file the child may write, in bytes (a file-size limit stands in for a full
    /// disk); negative for none.
    long long fileSizeLimit = -1;
};

/// Runs `body` in a forked child process under `limits` and returns the text it returned
/// ("child died" and the reason when it did not return). The child shares nothing open with the
/// parent that it could spoil: the body must not use a database connection the parent holds open.
QString runInChild(const std::function<QString()> &body, ChildLimits limits);

/// Lets the user nobody reach `path`, a folder below the temporary folder: it and the folders
/// between get r-x for others.
void openFolderToOthers(const QString &path);

/// Calls `answer` on the next modal widget that opens (queued, so it runs inside the modal's
/// own event loop). Gives up after `timeoutMs`.
void whenModalOpens(std::function<void(QWidget *)> answer, int timeoutMs = 5000);

/// The test's environment with LC_ALL=C.UTF-8: for a program whose output a test reads (its
/// numbers and words would otherwise follow the desktop's language), texts still in UTF-8.
QProcessEnvironment cLocaleEnvironment();

/// Sheet 1 of an .xlsx workbook as openpyxl reads it (tests/spreadsheets/xlsxcells.py): "cells" maps
/// each non-empty cell ("A1") to its value, type ("s" text, "n" number, "d" date, "f" formula)
/// and number format; "widths" the columns' set widths; "heights" the rows' set heights.
QJsonObject readWithOpenpyxl(const QString &workbook);

/// The desktop locales under which the program's numbers and files are checked besides C.
inline constexpr const char *kDesktopLocales[] = {"nl_NL.UTF-8", "de_DE.UTF-8"};

/// While it lives, the C library's number conventions (LC_NUMERIC) are those of `locale`, as Qt's
/// application object finds them on a desktop of that language; the process's own come back with
/// its end. `isSet()` is false when the locale is not installed: under CI, which generates the
/// locales, that fails the test.
class CLibraryNumbers {
public:
    explicit CLibraryNumbers(const char *locale);
    ~CLibraryNumbers();
    CLibraryNumbers(const CLibraryNumbers &) = delete;
    CLibraryNumbers &operator=(const CLibraryNumbers &) = delete;
    bool isSet() const { return m_set; }

private:
    std::string m_before;
    bool m_set = false;
};

/// Records what would have gone to the standard error box while it lives.
struct ErrorSink {
    QStringList shown;
    ErrorSink()
    {
        setStandardErrorSink([this](const QString &text) { shown << text; });
    }
    ~ErrorSink() { setStandardErrorSink({}); }
    ErrorSink(const ErrorSink &) = delete;
    ErrorSink &operator=(const ErrorSink &) = delete;
};

/// The highest resident size the test program has had so far, in bytes (0 when the system does
/// not say).
qint64 peakResident();

} // namespace klusvel::test
