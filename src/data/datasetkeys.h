#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include <QVariant>

namespace klusvel {

/// The row keys of a list, in list order: the rowids of a local table held as plain numbers (a
/// million of them take 8 MB and are searched in a millisecond), or the ids of a server table.
/// An invalid key stands for the row of a record being inserted.
class RowKeys {
public:
    void reset(bool numeric)
    {
        m_numeric = numeric;
        clear();
    }
    void clear()
    {
        std::vector<qint64>().swap(m_numbers);
        std::vector<QVariant>().swap(m_others);
    }
    bool numeric() const { return m_numeric; }
    std::size_t size() const { return m_numeric ? m_numbers.size() : m_others.size(); }
    bool empty() const { return size() == 0; }
    QVariant at(std::size_t i) const;
    /// Whether row `i` holds `key` (an invalid key matches no row).
    bool holds(std::size_t i, const QVariant &key) const;
    void set(std::size_t i, const QVariant &key);
    void insert(std::size_t i, const QVariant &key);
    void erase(std::size_t i);
    void pushNumber(qint64 key) { m_numbers.push_back(key); }
    void push(const QVariant &key);
    /// The row of `key`: `hint` and its neighbourhood first (rows shift by a few places after
    /// deletions and inserts), then the whole list; -1 when it is not in the list.
    int find(const QVariant &key, int hint) const;

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    qint64 number(const QVariant &key) const;

    bool m_numeric = true;
    std::vector<qint64> m_numbers;
    std::vector<QVariant> m_others;
};

} // namespace klusvel
