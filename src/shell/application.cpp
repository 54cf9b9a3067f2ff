#include "shell/application.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include "data/cnumeric.h"
#include "widgets/meldingbox.h"

namespace klusvel {

namespace {
// The two ends of the pipe from the signal handler to the event loop; -1 while none is open.
std::array<int, 2> &signalPipe()
{
    static std::array<int, 2> fds{-1, -1};
    return fds;
}

constexpr std::array<int, 2> kTerminationSignals{SIGTERM, SIGINT};

// Runs inside the signal: only a write, which is safe there. The event loop does the rest.
extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe()[0], &byte, 1);
    errno = saved;
}
} // namespace

TerminationSignals::TerminationSignals(std::function<void()> handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    std::array<int, 2> &fds = signalPipe();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()) != 0) {
        fds = {-1, -1};
        return; // the signals keep their default action
    }
    m_notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe()[1], &byte, 1);
        if (m_handler)
            m_handler();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : kTerminationSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (const int signal : kTerminationSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier; // before its socket closes
    std::array<int, 2> &fds = signalPipe();
    for (int &fd : fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

KlusvelApplication::KlusvelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Qt has just taken the whole locale from the desktop. The program shows and reads numbers in
    // its own format (the process number format), so the C library's only say over numbers is in
    // what the libraries write into files: that must be the decimal point on every desktop.
    useCNumberConventions();
    // The data layer's questions, messages and sounds go to the boxes and the player from here on.
    installMeldingBoxes();
}

namespace {
int g_netCatches = 0;
} // namespace

bool KlusvelApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    if (!runGuarded([&] { handled = QApplication::notify(receiver, event); }))
        ++g_netCatches;
    return handled;
}

int KlusvelApplication::netCatches() { return g_netCatches; }

QList<QTranslator *> installDutchQtTranslations()
{
    QList<QTranslator *> installed;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" gathers the catalogues of Qt's modules (qtbase, qtmultimedia, ...) where the system
    // has it; "qtbase" alone holds the buttons and dialogs when it has not.
    for (const QString &catalogue : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
        auto *translator = new QTranslator(qApp);
        if (translator->load(QLocale(QLocale::Dutch, QLocale::Netherlands), catalogue, QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            installed << translator;
            break;
        }
        delete translator;
    }
    return installed;
}

} // namespace klusvel
