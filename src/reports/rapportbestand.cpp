#include "reports/rapportbestand.h"

#include <algorithm>

#include <QDesktopServices>
#include <QUrl>

#include "data/errors.h"
#include "data/globals.h"
#include "mail/mailbox.h"
#include "reports/rapportpage.h"

namespace klusvel {

QString rapportPdfPad(int opslag, const QString &bonnr, const QString &opdrachtgever)
{
    const QString naam = QStringLiteral("klusvel") + bonnr + QStringLiteral(".pdf");
    QString map = paths().Exportpad;
    if (opslag == kOpslagMailbox) {
        map = mailboxMap(opdrachtgever);
        if (map.isEmpty())
            throw Error(cannotCreateFileText(paths().Mailboxpad + mailboxNaam(opdrachtgever) + u'/' + naam));
        map += u'/';
    }
    // Work-order numbers come from the devices too: one that would name another folder, or that
    // holds a line break or another control character, is refused.
    if (bonnr.contains(u'/') ||
        std::any_of(bonnr.cbegin(), bonnr.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        throw Error(cannotCreateFileText(map + naam));
    return map + naam;
}

QString rapportXlsxPad() { return paths().Exportpad + QStringLiteral("klusvelnetje.xls.xlsx"); }

bool openDocument(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

} // namespace klusvel
