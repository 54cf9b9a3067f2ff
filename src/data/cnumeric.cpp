#include "data/cnumeric.h"

#include <clocale>

namespace klusvel {

void useCNumberConventions() { std::setlocale(LC_NUMERIC, "C"); }

CNumbersOnThisThread::CNumbersOnThisThread()
{
    // The thread's present locale with only its number part replaced.
    const locale_t base = duplocale(uselocale(nullptr));
    if (!base)
        return;
    m_own = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!m_own) {
        freelocale(base);
        return;
    }
    m_before = uselocale(m_own);
}

CNumbersOnThisThread::~CNumbersOnThisThread()
{
    if (!m_own)
        return;
    uselocale(m_before);
    freelocale(m_own);
}

} // namespace klusvel
