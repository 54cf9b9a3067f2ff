#include "data/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace klusvel {

void throwDatabaseError(const QString &action, const QSqlError &error)
{
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    throw DatabaseError(action.isEmpty() ? text : action + QStringLiteral(": ") + text);
}

void throwQueryError(const QString &action, const QSqlQuery &query)
{
    throwDatabaseError(action, query.lastError());
}

} // namespace klusvel
