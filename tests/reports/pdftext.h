#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace klusvel::test {

/// The text of a PDF file as pdftotext reads it, laid out as on the page.
inline QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        ADD_FAILURE() << "pdftotext failed on " << pdf.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace klusvel::test
