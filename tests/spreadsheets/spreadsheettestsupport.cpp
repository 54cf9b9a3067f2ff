/*
 * Helpers for spreadsheet tests that check workbooks against LibreOffice and against known fixture
 * contents. readWithLibreOffice has a headless soffice, run with a throwaway profile, convert a
 * workbook to CSV, then parses that text into a Sheet of rows. cellAt reads that Sheet with
 * 1-based row and column numbers. expectedFixtureCells gives the cells every fixture in
 * cellFixtures should hold, adjusted for the writers that store formulas differently.
 * libreOfficeNumber parses numbers in the locale that libreOfficeNumbers picks.
 */
#include "spreadsheettestsupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace klusvel::test {

namespace {

// A profile of its own for each run: runs in parallel do not share a profile lock, and every
// formula is recalculated when a workbook is loaded, so totals come from the formulas and not
// from the values cached beside them.
constexpr const char *kProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)";

// Each call makes its own profile in a temporary directory that is removed on return. The output
// path is built from the input's base name and the part of the filter before the first colon; for
// example, book.xlsx with filter "csv:…" gives outdir/book.csv. Failures are reported with
// ADD_FAILURE and the path is still returned.
QString runLibreOffice(const QString &input, const QString &filter, const QString &outdir,
                       const QStringList &options = {})
{
    QTemporaryDir profile;
    QDir().mkpath(profile.path() + QStringLiteral("/user"));
    writeFile(profile.path() + QStringLiteral("/user/registrymodifications.xcu"), kProfile);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args =
        QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--norestore")} +
        options + QStringList{QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outdir, input};
    p.start(QStringLiteral("soffice"), args);
    // This waits up to 300000 ms, five minutes, before reporting a hang.
    if (!p.waitForFinished(300000))
        ADD_FAILURE() << "LibreOffice did not finish";
    const QString output = QString::fromLocal8Bit(p.readAll());
    const QString base = QFileInfo(input).completeBaseName();
    const QString ext = filter.section(u':', 0, 0);
    const QString result = outdir + u'/' + base + u'.' + ext;
    // The merged stdout and stderr are included in the failure message to show why no file
    // appeared.
    if (!QFileInfo::exists(result))
        ADD_FAILURE() << "LibreOffice made no " << result.toStdString() << ": " << output.toStdString();
    return result;
}

} // namespace

Sheet readWithLibreOffice(const QString &workbook, bool asShown)
{
    // The CSV is read and parsed inside the return expression, before out and its file are
    // deleted.
    QTemporaryDir out;
    // Comma, double quote, UTF-8, from line 1, language en-US, cells as shown or raw.
    const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,%1")
                               .arg(asShown ? QStringLiteral("true") : QStringLiteral("false"));
    return parseCsv(QString::fromUtf8(readFile(runLibreOffice(workbook, filter, out.path()))));
}

QLocale libreOfficeNumbers()
{
    const QLocale desktop = QLocale::system();
    // A C system locale falls back to en-US; any other system locale is used as it is.
    return desktop.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : desktop;
}

double libreOfficeNumber(const QString &text)
{
    bool ok = false;
    const double value = libreOfficeNumbers().toDouble(text, &ok);
    // NaN signals unparsable text, and since NaN equals no number, any comparison against an
    // expected value fails.
    return ok ? value : std::nan("");
}

QString convertWithLibreOffice(const QString &workbook, const QString &filter, const QString &outdir)
{
    return runLibreOffice(workbook, filter, outdir);
}

QString workbookFixture(const QString &name) { return sourcePath(u"tests/spreadsheets/data/workbooks/"_s + name); }

QStringList cellFixtures()
{
    return {u"libreoffice.xlsx"_s,
            u"libreoffice.ods"_s,
            u"libreoffice.xls"_s,
            u"openpyxl.xlsx"_s,
            u"gnumeric.xlsx"_s,
            u"gnumeric.ods"_s,
            u"gnumeric.xls"_s,
            u"libxlsxwriter.xlsx"_s,
            u"libxlsxwriter-stroom.xlsx"_s,
            u"libxlsxwriter-bladvolgorde.xlsx"_s};
}

// There are 22 rows of three columns, with row index 0 as the header; indices 15 to 17 are the
// three formula cases.
Sheet expectedFixtureCells(const QString &fixture)
{
    // Column A names the case, column B holds its value (tools/workbook-fixtures/cases.py).
    Sheet rows{
        {u"Geval"_s, u"Waarde"_s, {}},
        {u"tekst"_s, QString::fromUtf8("Van 't Hek é €"), {}},
        {u"spaties voor"_s, u"  twee spaties voor"_s, {}},
        {u"alleen spaties"_s, u"   "_s, {}},
        {u"regels"_s, u"regel1\nregel2"_s, {}},
        {u"tab"_s, u"a\tb"_s, {}},
        {u"email"_s, u"a.jansen@voorbeeld.nl"_s, {}},
        {u"getal"_s, u"12,5"_s, {}},
        {u"geheel"_s, u"1234567"_s, {}},
        {u"valuta"_s, u"12,5"_s, {}},
        {u"procent"_s, u"0,25"_s, {}},
        {u"datum"_s, u"5-3-2021"_s, {}},
        {u"tijd"_s, u"14:30:00"_s, {}},
        {u"datumtijd"_s, u"5-3-2021 8:15:00"_s, {}},
        {u"waar"_s, u"True"_s, {}},
        {u"formule getal"_s, u"25"_s, {}},
        {u"formule tekst"_s, u"abcd"_s, {}},
        {u"formule waar"_s, u"True"_s, {}},
        {u"tekst met datumformaat"_s, u"3-155"_s, {}},
        {u"samengevoegd"_s, {}, u"na samenvoegen"_s},
        {{}, {}, {}},
        {u"Laatste"_s, u"X"_s, {}},
    };
    if (fixture.startsWith(u"openpyxl")) {
        // openpyxl stores formulas without a result: a spreadsheet program would calculate them.
        for (int r = 15; r <= 17; ++r)
            rows[r][1].clear();
    }
    // Index 17 is "formule waar", which these fixtures hold as the number 1.
    if (fixture.startsWith(u"libxlsxwriter")) // its formulas carry a number or a text only
        rows[17][1] = u"1"_s;
    return rows;
}

// The parser works character by character. Inside quotes, a doubled quote adds one quote and every
// other character is kept, including newlines and \r, which is how "regel1\nregel2" stays one
// cell. Outside quotes, \r is dropped. For example, "x""y",z gives the cells x"y and z.
Sheet parseCsv(const QString &text)
{
    Sheet rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
            any = true;
        } else if (c == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            // A blank line still yields a row with one empty cell; any only decides whether text
            // after the last newline forms a final row, so a trailing newline adds no empty row.
            any = false;
        } else if (c != u'\r') {
            cell += c;
            any = true;
        }
    }
    if (any)
        rows << (row << cell);
    return rows;
}

QString cellAt(const Sheet &sheet, int row, int col)
{
    // A cell outside the sheet or beyond a short row returns an empty string, the same as an empty
    // cell.
    if (row < 1 || row > sheet.size())
        return {};
    const QStringList &r = sheet[row - 1];
    return col >= 1 && col <= r.size() ? r[col - 1] : QString();
}

} // namespace klusvel::test
