#include "data/errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace klusvel {

QString engineText(const QSqlError &error)
{
    // Qt joins the two texts with a blank ("file is not a database Unable to execute statement"),
    // which reads as nonsense; the engine's part is the one that says what is wrong.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text;
}

QString databaseLabel(const QSqlDatabase &db)
{
    const QString name = db.databaseName();
    if (db.driverName() == u"QSQLITE") {
        // The local file is opened through a "file:" URI with options; the user knows the path.
        if (name.startsWith(u"file:")) {
            QUrl url(name);
            url.setQuery(QString());
            return url.toLocalFile();
        }
        return name;
    }
    return db.hostName().isEmpty() ? name : name + u'@' + db.hostName();
}

void throwDatabaseError(const QString &action, const QSqlError &error)
{
    QString text = engineText(error);
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    throw DatabaseError(action.isEmpty() ? text : action + QStringLiteral(": ") + text);
}

void throwQueryError(const QString &action, const QSqlQuery &query)
{
    throwDatabaseError(action, query.lastError());
}

} // namespace klusvel
