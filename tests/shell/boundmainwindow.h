#pragma once

#include <memory>

#include "data/globals.h"
#include "shell/klusvel.h"
#include "shell/tfmain.h"

namespace klusvel::test {

/// The main window bound to a data module on the database of `ResultDB`, with its handlers, as the
/// start-up leaves them; FMain and FGlobals point at them while this lives.
class BoundMainWindow {
public:
    BoundMainWindow() : m_window(std::make_unique<TFMain>()), m_globals(std::make_unique<TFGlobals>())
    {
        startup().FMain = m_window.get();
        FGlobals = m_globals.get();
        m_globals->Initialiseer_DB();
        m_window->bindData(*m_globals);
        m_window->installHandlers(*m_globals);
    }
    ~BoundMainWindow()
    {
        m_window.reset();
        FGlobals = nullptr;
        m_globals.reset();
    }
    BoundMainWindow(const BoundMainWindow &) = delete;
    BoundMainWindow &operator=(const BoundMainWindow &) = delete;

    TFMain *window() const { return m_window.get(); }
    TFGlobals *globals() const { return m_globals.get(); }

private:
    std::unique_ptr<TFMain> m_window;
    std::unique_ptr<TFGlobals> m_globals;
};

} // namespace klusvel::test
