// The quick-start manual that the build makes from its text in doc/manual/.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "shell/quickstart.h"
#include "testsupport.h"

namespace {

const QString kBuiltManual = QStringLiteral(KLUSVEL_BINARY_DIR "/Manual/") + klusvel::kQuickStartManual;

/// What a poppler tool prints for `pdf`; a failure fails the test.
QString poppler(const QString &tool, QStringList arguments)
{
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(QuickStartManual, IsAnA4PdfOfSeveralPages)
{
    ASSERT_TRUE(QFile::exists(kBuiltManual)) << kBuiltManual.toStdString();
    const QString info = poppler(QStringLiteral("pdfinfo"), {kBuiltManual});
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    EXPECT_GE(pages.captured(1).toInt(), 2);
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Klusvel DeskTop \u2013 Snelstart")))
        << info.toStdString();
}

TEST(QuickStartManual, HoldsEverySectionOfItsText)
{
    const QString text = poppler(QStringLiteral("pdftotext"), {kBuiltManual, QStringLiteral("-")});
    const QStringList lines = text.split(u'\n');
    // The sections a new user looks for, each a heading line of its own.
    for (const QString &heading :
         {QStringLiteral("Klusvel DeskTop \u2013 Snelstart"), QStringLiteral("Starten"),
          QStringLiteral("De drie lijsten"), QStringLiteral("Een werkbon"), QStringLiteral("Het rapport"),
          QStringLiteral("E-mail"), QStringLiteral("Synchronisatie"), QStringLiteral("Instellingen")})
        EXPECT_TRUE(lines.contains(heading)) << heading.toStdString();
    // And every heading of the text, so that a section added there is not lost on the way.
    const QString source = QString::fromUtf8(
        klusvel::test::readFile(klusvel::test::sourcePath(QStringLiteral("doc/manual/kldtquickstart.md"))));
    const QRegularExpression headingLine(QStringLiteral("^#+ (.+)$"), QRegularExpression::MultilineOption);
    int headings = 0;
    for (const QRegularExpressionMatch &m : headingLine.globalMatch(source)) {
        ++headings;
        EXPECT_TRUE(lines.contains(m.captured(1).trimmed())) << m.captured(1).toStdString();
    }
    EXPECT_GE(headings, 8);
    // The last words of the text made it to the last page.
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("\"Help\" > \"Quick Start\" opent deze snelstart.")));
}
