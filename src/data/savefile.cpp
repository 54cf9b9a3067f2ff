#include "data/savefile.h"

#include <QSaveFile>

#include "data/errors.h"

namespace klusvel {

bool commitComplete(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString tryWriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && commitComplete(file))
        return QString();
    QString why = file.errorString();
    if (file.isOpen())
        file.cancelWriting();
    return why.isEmpty() ? QStringLiteral("Unknown error") : why;
}

void writeWholeFile(const QString &path, const QByteArray &bytes, const QString &errorText)
{
    if (!tryWriteWholeFile(path, bytes).isEmpty())
        throw Error(errorText);
}

} // namespace klusvel
