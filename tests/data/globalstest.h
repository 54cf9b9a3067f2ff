#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "data/globals.h"
#include "data/id.h"
#include "testsupport.h"

namespace klusvel::test {

/// A data module on a fresh copy of the shipped database, not yet connected.
class GlobalsTest : public klusvel::test::ProgramTest {
protected:
    void SetUp() override
    {
        paths().ResultDB = base.dbPath();
        V_Locatie = QStringLiteral("K");
        V_Machine = QStringLiteral("D");
        V_Gebruiker = QStringLiteral("KL");
        globals = std::make_unique<TFGlobals>();
    }
    void TearDown() override { globals.reset(); }

    /// Parts P000 to P<n-1> with long descriptions, so that they fill many pages.
    void addParts(int n)
    {
        QStringList sql{QStringLiteral("BEGIN")};
        for (int i = 0; i < n; ++i)
            sql << QStringLiteral("INSERT INTO onderdeel (id, bestelnr, omschr, prijs) VALUES ('P%1', 'B%1', '%2', %3)")
                       .arg(i, 3, 10, QLatin1Char('0'))
                       .arg(QStringLiteral("part %1 ").arg(i).repeated(20))
                       .arg(i);
        sql << QStringLiteral("COMMIT");
        base.execSql(sql);
    }

    BaseFolder base;
    std::unique_ptr<TFGlobals> globals;
};

} // namespace klusvel::test
