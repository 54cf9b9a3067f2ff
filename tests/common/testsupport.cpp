#include "testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>
#include <QWidget>

namespace klusvel::test {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString shippedDatabase() { return QStringLiteral(KLUSVEL_SHIPPED_DB); }

QString sourcePath(const QString &relative) { return QStringLiteral(KLUSVEL_SOURCE_DIR "/") + relative; }

BaseFolder::BaseFolder()
{
    QDir d(m_dir.path());
    d.mkpath(QStringLiteral("data"));
    d.mkpath(QStringLiteral("rapport"));
    d.mkpath(QStringLiteral("db"));
    if (!QFile::copy(shippedDatabase(), dbPath()))
        ADD_FAILURE() << "cannot copy the shipped database " << shippedDatabase().toStdString();
    QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString BaseFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

void BaseFolder::execSql(const QStringList &statements) const
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath());
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s))
                ADD_FAILURE() << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void whenModalOpens(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto *timer = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, elapsed, answer = std::move(answer), timeoutMs]() {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window opened";
        }
    });
    timer->start();
}

} // namespace klusvel::test
