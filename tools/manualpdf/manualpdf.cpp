// klusvel-manualpdf: turns a Markdown text into an A4 PDF file, for the quick-start manual that
// the build makes from doc/manual/. It needs no display.
//
//   klusvel-manualpdf INPUT.md OUTPUT.pdf
#include <cstdio>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "klusvel-manualpdf: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A build runs without a screen: the fonts are all the text layout needs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: klusvel-manualpdf INPUT.md OUTPUT.pdf"));

    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly))
        return fail(args.at(1) + QStringLiteral(": ") + in.errorString());
    const QString markdown = QString::fromUtf8(in.readAll());
    if (in.error() != QFileDevice::NoError)
        return fail(args.at(1) + QStringLiteral(": ") + in.errorString());

    QTextDocument document;
    // The report's own font, which the program's packages bring.
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 11));
    document.setMarkdown(markdown);
    QString title = markdown.section(u'\n', 0, 0);
    if (title.startsWith(u'#'))
        title = title.mid(title.indexOf(u' ') + 1).trimmed();

    // Written beside its place and put there only when whole: a build that stops halfway leaves
    // no damaged manual for the next build to take as made.
    QSaveFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly))
        return fail(args.at(2) + QStringLiteral(": ") + out.errorString());
    {
        QPdfWriter writer(&out);
        // The text keeps the 2 cm that printing a document leaves around it.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Klusvel DeskTop"));
        // Lays the text out on the pages and numbers them at the foot.
        document.print(&writer);
    }
    if (!out.flush() || !out.commit())
        return fail(args.at(2) + QStringLiteral(": ") + out.errorString());
    return 0;
}
