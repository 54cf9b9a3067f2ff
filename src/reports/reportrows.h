#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "reports/reportrun.h"

namespace klusvel::rpt {

/// A section's rows, read when the run starts, one row after the other: the pages show the tables
/// as they were then, whatever a download does to them while the later pages follow. An SQLite
/// table is copied into the connection's temporary store, which SQLite fills in one statement
/// several times faster than the rows come through one value at a time; the pages then read the
/// copy as they go. Other databases' rows come into memory.
struct SectionRows {
    std::vector<QVariant> values; // row after row, a section's columns each
    std::size_t count = 0;
    std::size_t next = 0; // the next row of `values`
    QString copy;         // the temporary table, when there is one
    QSqlDatabase db;
    std::optional<QSqlQuery> reader;

    /// Reads or copies the rows of `run` that `q` selects; `direct` reads them as the pages go
    /// instead, when the section has no sort of its own. Throws Error when the table cannot be read.
    void start(const SectionRun &run, QSqlQuery &q, bool direct);
    /// Moves on to the next row; false past the last. Throws Error when the table cannot be read.
    bool advance(const SectionRun &run);
    /// Reads the row moved to into `row`.
    void read(std::vector<QVariant> &row, std::size_t width);
    /// Lets go of the copy and the reader.
    void drop();

private:
    void copyIntoTemporaryTable(const SectionRun &run, QSqlQuery &q);
    void readIntoMemory(const SectionRun &run, QSqlQuery &q);
    void openCopy(const SectionRun &run);
};

} // namespace klusvel::rpt
