#pragma once

// The database a benchmark runs on: the file given with "--db FILE", or one that klusvel-gendb
// makes in a temporary folder with 100,000 work orders, 5,000 clients and 20,000 parts.

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace klusvel::bench {

/// Takes "--db FILE" out of the arguments (Google Benchmark must not see it) into `rest`, and
/// returns the database path; empty when the generator failed.
inline QString benchDatabase(int argc, char **argv, const QTemporaryDir &temp, std::vector<char *> &rest)
{
    QString db;
    for (int i = 0; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--db" && i + 1 < argc)
            db = QString::fromLocal8Bit(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    if (!db.isEmpty())
        return db;
    db = temp.path() + QStringLiteral("/bench.db3");
    const QString gendb = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/klusvel-gendb");
    std::printf("making %s with klusvel-gendb ...\n", qPrintable(db));
    const int rc = QProcess::execute(gendb, {QStringLiteral("--orders"), QStringLiteral("100000"),
                                             QStringLiteral("--clients"), QStringLiteral("5000"),
                                             QStringLiteral("--parts"), QStringLiteral("20000"),
                                             QStringLiteral("--out"), db});
    return rc == 0 ? db : QString();
}

} // namespace klusvel::bench
