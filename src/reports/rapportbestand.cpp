#include "reports/rapportbestand.h"

#include <QDesktopServices>
#include <QUrl>

#include "data/errors.h"
#include "data/globals.h"
#include "reports/mailbox.h"
#include "reports/rapportpage.h"

namespace klusvel {

QString rapportPdfPad(int opslag, const QString &bonnr, const QString &opdrachtgever)
{
    const QString naam = QStringLiteral("klusvel") + bonnr + QStringLiteral(".pdf");
    QString map = Exportpad;
    if (opslag == kOpslagMailbox) {
        map = mailboxMap(opdrachtgever);
        if (map.isEmpty())
            throw Error(cannotCreateFileText(Mailboxpad + mailboxNaam(opdrachtgever) + u'/' + naam));
        map += u'/';
    }
    // Work-order numbers come from the devices too: one that would name another folder is refused.
    if (bonnr.contains(u'/') || bonnr.contains(QChar(0)))
        throw Error(cannotCreateFileText(map + naam));
    return map + naam;
}

QString rapportXlsxPad() { return Exportpad + QStringLiteral("klusvelnetje.xls.xlsx"); }

bool openDocument(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

} // namespace klusvel
