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
        ResultDB = base.dbPath();
        V_Locatie = QStringLiteral("K");
        V_Machine = QStringLiteral("D");
        V_Gebruiker = QStringLiteral("KL");
        globals = std::make_unique<TFGlobals>();
    }
    void TearDown() override { globals.reset(); }

    BaseFolder base;
    std::unique_ptr<TFGlobals> globals;
};

} // namespace klusvel::test
