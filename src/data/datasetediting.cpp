/*
 * Turns the current record into an editable copy and writes it back. edit() copies m_record into
 * m_buffer and enters Edit; append() and insert() open a new row with an empty key in m_keys and
 * enter Insert; post() writes m_buffer with an INSERT or an UPDATE of the changed fields and reads
 * the record back; cancel() drops the buffer and any new row; remove() deletes the current record
 * by its key. m_row, m_insertRow and m_keys must agree, so each rowAboutTo… signal is emitted
 * before m_keys changes and its matching row… signal after.
 */
#include "data/dataset.h"

// Editing the list: edit, append or insert a record, post or cancel the change, remove a record.

#include <algorithm>

#include <QSqlError>

#include "data/datasetshared.h"
#include "data/errors.h"

namespace klusvel {

using namespace datasetshared;

void Dataset::edit()
{
    requireActive();
    if (isEditing())
        return;
    // With no current key (an empty list) there is nothing to edit, so a new record is opened at
    // the end instead.
    if (!m_currentKey.isValid()) {
        append();
        return;
    }
    if (m_recordUnread)
        readCurrentRecord();
    loadPendingBinaries();
    ownRecord();
    // The buffer starts as a copy of the record, so post() can tell each changed field by
    // comparing the two.
    m_buffer = m_record;
    m_modified = false;
    setState(DatasetState::Edit);
    runHandlers(DatasetEvent::AfterEdit);
}

void Dataset::append() { beginAddRecord(true); }

void Dataset::insert() { beginAddRecord(false); }

void Dataset::beginAddRecord(bool atEnd)
{
    requireActive();
    checkBrowseMode();
    runHandlers(DatasetEvent::BeforeScroll);
    // With 5 records, append (or no current row) gives row 5, after the last; insert at current
    // row 2 gives row 2, and the new row goes in before that record.
    const int row = atEnd || m_row < 0 ? recordCount() : m_row;
    m_rowBeforeInsert = m_row;
    emit rowAboutToBeInserted(row);
    // An empty key keeps m_keys one entry per row while the new record has no key of its own yet.
    m_keys.insert(static_cast<std::size_t>(row), QVariant());
    dropCaches();
    m_insertRow = row;
    m_row = row;
    m_currentKey = QVariant();
    m_recordPage.reset();
    m_record.assign(m_fields.size(), QVariant());
    m_buffer.assign(m_fields.size(), QVariant());
    m_modified = false;
    setState(DatasetState::Insert);
    emit rowInserted(row);
    emit currentChanged();
    try {
        runHandlers(DatasetEvent::NewRecord);
    } catch (...) {
        // No record is left behind when its new-record handler fails.
        emit rowAboutToBeRemoved(row);
        m_keys.erase(static_cast<std::size_t>(row));
        m_insertRow = -1;
        m_row = m_rowBeforeInsert;
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        if (m_row >= 0)
            loadCurrent();
        else
            clearCurrent();
        emit rowRemoved(row);
        emit currentChanged();
        throw;
    }
    // New-record handlers may have set values through setValue(); resetting the flag means those
    // defaults alone do not count as a change.
    m_modified = false;
    m_bof = m_eof = false;
    runHandlers(DatasetEvent::AfterScroll);
}

void Dataset::post()
{
    if (!isEditing())
        return;
    runHandlers(DatasetEvent::BeforePost);
    const bool inserting = m_state == DatasetState::Insert;
    if (inserting) {
        QStringList cols, marks;
        QVariantList binds;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            // Null fields are left out so the table's own column defaults apply; if every field is
            // null, the DEFAULT VALUES form is used.
            if (m_buffer[i].isNull())
                continue;
            cols << quoted(m_fields[i].name);
            marks << QStringLiteral("?");
            binds << m_buffer[i];
        }
        const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                                           : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                 .arg(quoted(m_table), cols.join(u','), marks.join(u','));
        QSqlQuery &q = execKept(QStringLiteral("post to"), sql, binds);
        // The new record's key goes into the placeholder slot, so the row keeps its place in the
        // list.
        QVariant key = insertedKey(q);
        m_keys.set(static_cast<std::size_t>(m_insertRow), key);
        m_currentKey = key;
        m_row = m_insertRow;
        m_insertRow = -1;
    } else {
        QStringList sets;
        QVariantList binds;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const QVariant &now = m_buffer[i];
            const QVariant &was = m_record[i];
            // A field is skipped when both sides are null, or when both are non-null and equal;
            // null to 0, for example, counts as a change.
            if (now.isNull() == was.isNull() && (now.isNull() || now == was))
                continue;
            sets << quoted(m_fields[i].name) + QStringLiteral(" = ?");
            binds << now;
        }
        // With no changed field, no statement is sent at all.
        if (!sets.isEmpty()) {
            binds << m_currentKey;
            QSqlQuery &q = execKept(QStringLiteral("post to"),
                                    QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                        .arg(quoted(m_table), sets.join(QStringLiteral(", ")), keyColumn()),
                                    binds);
            const int n = q.numRowsAffected();
            // In strict mode the key must have matched exactly one record; 0 or 2 affected rows
            // throws, after the UPDATE has already run.
            if (m_strictUpdate && n != 1)
                throw DatabaseError(QStringLiteral("%1: Update failed. Found %2 records").arg(m_name).arg(n));
        }
    }
    m_recordPage.reset();
    m_record = m_buffer;
    m_buffer.clear();
    m_modified = false;
    dropCaches();
    setState(DatasetState::Browse);
    if (m_row >= 0) {
        // Read back what the database stored (types, defaults): this one record. A read-back is no
        // step of a walk, or rows appended one after another would each read a whole page.
        m_lastLoadedRow = -1;
        loadCurrent();
        emit rowUpdated(m_row);
    }
    emit currentChanged();
    runHandlers(DatasetEvent::AfterPost);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    if (m_state == DatasetState::Insert) {
        const int row = m_insertRow;
        emit rowAboutToBeRemoved(row);
        m_keys.erase(static_cast<std::size_t>(row));
        dropCaches();
        m_insertRow = -1;
        m_buffer.clear();
        m_modified = false;
        setState(DatasetState::Browse);
        emit rowRemoved(row);
        // Example: the current row was 4 and the insert was at 2; back becomes 2, which after the
        // erase is the record that stood there. After an append of a 6th record from row 4, back
        // stays 4. From an empty list it stays -1.
        int back = m_rowBeforeInsert;
        if (back >= row)
            back = row; // the record that stood at the insert position
        if (back >= recordCount())
            back = recordCount() - 1;
        m_row = back;
        if (m_row >= 0)
            loadCurrent();
        else
            clearCurrent();
        emit currentChanged();
        runHandlers(DatasetEvent::AfterScroll);
        return;
    }
    m_buffer.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    emit currentChanged();
}

void Dataset::remove()
{
    requireActive();
    // An unposted new record has no stored row, so removing it only discards it.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (!m_currentKey.isValid())
        throw Error(m_name + QStringLiteral(": Cannot perform this operation on an empty dataset"));
    runHandlers(DatasetEvent::BeforeScroll);
    QSqlQuery &q =
        execKept(QStringLiteral("delete from"),
                 QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(m_table), keyColumn()), {m_currentKey});
    const int n = q.numRowsAffected();
    if (m_strictUpdate && n != 1)
        throw DatabaseError(QStringLiteral("%1: Delete failed. Found %2 records").arg(m_name).arg(n));
    m_buffer.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    const int row = m_row;
    if (row >= 0) {
        emit rowAboutToBeRemoved(row);
        m_keys.erase(static_cast<std::size_t>(row));
        dropCaches();
        emit rowRemoved(row);
    }
    // The row stays in place, clamped to the new end: removing row 4 of 5 leaves 4 records and
    // moves the current row to 3.
    m_row = m_keys.empty() ? -1 : std::min(std::max(row, 0), recordCount() - 1);
    if (m_row >= 0)
        loadCurrent();
    else
        clearCurrent();
    m_eof = m_bof = m_keys.empty();
    emit currentChanged();
    runHandlers(DatasetEvent::AfterScroll);
}

} // namespace klusvel
