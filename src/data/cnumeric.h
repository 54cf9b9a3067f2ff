#pragma once

// The C library's number conventions. Qt's application object takes the whole locale from the
// desktop (setlocale(LC_ALL, "")), and a Dutch or German desktop then makes every printf, strtod
// and their kin, in the program and in the libraries it hands numbers to, use a decimal comma:
// numbers written into a file format come out as "23,4".

#include <locale.h>

namespace klusvel {

/// Puts the process's C number conventions back to "C" (the decimal point), keeping the rest of
/// the desktop's locale (character set, messages, collation). Done once, right after the
/// application object is made and before any thread of ours runs.
void useCNumberConventions();

/// While it lives, the C library's number conversions on this thread use the decimal point, also
/// where the process's own conventions were changed after start-up; for code that hands numbers to a
/// library which writes a file format with them.
class CNumbersOnThisThread final {
public:
    CNumbersOnThisThread();
    ~CNumbersOnThisThread();
    CNumbersOnThisThread(const CNumbersOnThisThread &) = delete;
    CNumbersOnThisThread &operator=(const CNumbersOnThisThread &) = delete;

private:
    locale_t m_own = nullptr;
    locale_t m_before = nullptr;
};

} // namespace klusvel
