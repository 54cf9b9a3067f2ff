/*
 * Runs the update as a modal wizard over a stack of pages (welcome, found, components, download,
 * done and message) with one next button and one cancel button. volgendeClick moves on from the
 * pages the user steps through and starts the check and the download, while the checked, progress,
 * installed and failed signals of WebUpdate1 move the wizard on by themselves. Every page change
 * goes through showPage, which also sets the buttons' visibility, captions and default. Leaving
 * the wizard in any way cancels WebUpdate1.
 */
#include "shell/twebupdatewizard.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/update.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

// Both progress bars run from 0 to this many steps, a tenth of a percent each.
constexpr int kProgressSteps = 1000;

// Headings get a font two points larger than the label's own; every label wraps, and adding it to
// the layout puts it on that layout's page.
QLabel *addLabel(QVBoxLayout *layout, const QString &name, const QString &text, bool heading = false)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (heading) {
        QFont font = label->font();
        font.setPointSize(font.pointSize() + 2);
        label->setFont(font);
    }
    layout->addWidget(label);
    return label;
}

// Hands back the page and, through layout, its new vertical layout; the caller fills that layout
// before the next makePage call overwrites the pointer.
QWidget *makePage(QStackedWidget *pages, const QString &name, QVBoxLayout *&layout)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    layout = new QVBoxLayout(page);
    pages->addWidget(page);
    return page;
}

QProgressBar *addProgress(QVBoxLayout *layout, const QString &name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, kProgressSteps);
    bar->setValue(0);
    layout->addWidget(bar);
    return bar;
}

// Scales the received bytes to the bars' range, multiplying in 64 bits before dividing; 250 of
// 1000 bytes gives 250, more than total is clamped to a full 1000, and an unknown or zero total
// gives 0.
int steps(qint64 received, qint64 total)
{
    return total > 0 ? static_cast<int>(qMin<qint64>(received, total) * kProgressSteps / total) : 0;
}

} // namespace

TWebUpdateWizard::TWebUpdateWizard(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WebUpdateWizard1"));
    setWindowTitle(QStringLiteral("Klusvel DeskTop - Update"));
    setModal(true);
    setFont(QFont(QStringLiteral("Verdana"), 9, QFont::Bold));
    setMinimumSize(480, 320);

    // A child of the dialog, so it is freed with it.
    WebUpdate1 = new TWebUpdate(this);
    WebUpdate1->setServer(updateServerAddress());

    // The pages must exist before connectUpdate and showPage use their pointers.
    buildPages();

    ButtonVolgende = new QPushButton(UpdateTekst::Start);
    ButtonVolgende->setObjectName(QStringLiteral("ButtonVolgende"));
    ButtonVolgende->setDefault(true);
    ButtonAnnuleer = new QPushButton(UpdateTekst::Annuleer);
    ButtonAnnuleer->setObjectName(QStringLiteral("ButtonAnnuleer"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonVolgende);
    buttons->addWidget(ButtonAnnuleer);

    auto *main = new QVBoxLayout(this);
    main->addWidget(m_pages, 1);
    main->addLayout(buttons);

    connect(ButtonVolgende, &QPushButton::clicked, this, guard(this, &TWebUpdateWizard::volgendeClick));
    connect(ButtonAnnuleer, &QPushButton::clicked, this, &QDialog::reject);
    // Leaving the wizard stops a running request; a half-downloaded file is thrown away.
    connect(this, &QDialog::finished, WebUpdate1, &TWebUpdate::cancel);

    // The handlers connected here write into the labels and bars that buildPages made.
    connectUpdate();

    // Sets the first page and also the next button's first caption.
    showPage(PageWelkom);
}

void TWebUpdateWizard::buildPages()
{
    m_pages = new QStackedWidget(this);
    QVBoxLayout *layout = nullptr;

    PageWelkom = makePage(m_pages, QStringLiteral("PageWelkom"), layout);
    addLabel(layout, QStringLiteral("LabelWelkom"), UpdateTekst::Welkom, true);
    layout->addStretch();

    PageGevonden = makePage(m_pages, QStringLiteral("PageGevonden"), layout);
    addLabel(layout, QStringLiteral("LabelGevonden"), UpdateTekst::NieuweVersieGevonden, true);
    addLabel(layout, QStringLiteral("LabelBeschikbaar"), UpdateTekst::NieuweVersieBeschikbaar);
    LabelVersies = addLabel(layout, QStringLiteral("LabelVersies"), QString());
    addLabel(layout, QStringLiteral("LabelNieuw"), UpdateTekst::NieuwInUpdate);
    MemoNieuw = new QPlainTextEdit;
    MemoNieuw->setObjectName(QStringLiteral("MemoNieuw"));
    MemoNieuw->setReadOnly(true);
    layout->addWidget(MemoNieuw);

    PageComponenten = makePage(m_pages, QStringLiteral("PageComponenten"), layout);
    addLabel(layout, QStringLiteral("LabelComponentenKop"), UpdateTekst::Componenten, true);
    LabelComponenten = addLabel(layout, QStringLiteral("LabelComponenten"), QString());
    layout->addStretch();

    PageDownload = makePage(m_pages, QStringLiteral("PageDownload"), layout);
    addLabel(layout, QStringLiteral("LabelDownload"), UpdateTekst::DownloadBestanden, true);
    addLabel(layout, QStringLiteral("LabelBestand"), UpdateTekst::VooruitgangBestand);
    ProgressBestand = addProgress(layout, QStringLiteral("ProgressBestand"));
    addLabel(layout, QStringLiteral("LabelTotaal"), UpdateTekst::TotaleVooruitgang);
    ProgressTotaal = addProgress(layout, QStringLiteral("ProgressTotaal"));
    layout->addStretch();

    PageKlaar = makePage(m_pages, QStringLiteral("PageKlaar"), layout);
    addLabel(layout, QStringLiteral("LabelVolledig"), UpdateTekst::UpdateVolledig, true);
    LabelKlaar = addLabel(layout, QStringLiteral("LabelKlaar"), QString());
    layout->addStretch();

    PageMelding = makePage(m_pages, QStringLiteral("PageMelding"), layout);
    LabelMelding = addLabel(layout, QStringLiteral("LabelMelding"), QString());
    LabelMelding->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addStretch();
}

void TWebUpdateWizard::connectUpdate()
{
    // Without a new version the wizard ends on the message page with the current version;
    // otherwise the versions, the release notes, the file name with its size in the locale's units
    // and the target folder fill the found page.
    connect(WebUpdate1, &TWebUpdate::checked, this, [this](bool nieuweVersie) {
        const UpdateControl &control = WebUpdate1->control();
        if (!nieuweVersie) {
            showMelding(UpdateTekst::GeenNieuweVersie + u'\n' + UpdateTekst::HuidigeVersie + QStringLiteral(": ") +
                        WebUpdate1->currentVersion());
            return;
        }
        LabelVersies->setText(UpdateTekst::HuidigeVersie + QStringLiteral(": ") + WebUpdate1->currentVersion() + u'\n' +
                              UpdateTekst::NieuweVersie + QStringLiteral(": ") + control.version);
        MemoNieuw->setPlainText(control.nieuw);
        LabelComponenten->setText(control.fileName + QStringLiteral(" (") + QLocale().formattedDataSize(control.size) +
                                  QStringLiteral(")\n") +
                                  UpdateTekst::OpslaanIn.arg(QDir::toNativeSeparators(WebUpdate1->targetFolder())));
        showPage(PageGevonden);
    });
    // There is a single file to fetch, so the file bar and the total bar always get the same
    // value.
    connect(WebUpdate1, &TWebUpdate::progress, this, [this](qint64 received, qint64 total) {
        ProgressBestand->setValue(steps(received, total));
        ProgressTotaal->setValue(steps(received, total));
    });
    // Both bars are set full whatever the last progress signal reported, before the saved path is
    // shown.
    connect(WebUpdate1, &TWebUpdate::installed, this, [this](const QString &path) {
        ProgressBestand->setValue(kProgressSteps);
        ProgressTotaal->setValue(kProgressSteps);
        LabelKlaar->setText(UpdateTekst::Opgeslagen.arg(QDir::toNativeSeparators(path)));
        showPage(PageKlaar);
    });
    // A failure of the check or of the download alike ends on the message page with its text.
    connect(WebUpdate1, &TWebUpdate::failed, this, &TWebUpdateWizard::showMelding);
}

TWebUpdateWizard::~TWebUpdateWizard() = default;

QWidget *TWebUpdateWizard::currentPage() const { return m_pages->currentWidget(); }

// Next is hidden on the two last pages and during the download, and is enabled again on every
// change, undoing the disabling done while the check runs; on a last page Cancel reads Verlaten
// and becomes the default button.
void TWebUpdateWizard::showPage(QWidget *page)
{
    m_pages->setCurrentWidget(page);
    const bool last = page == PageKlaar || page == PageMelding;
    ButtonVolgende->setVisible(!last && page != PageDownload);
    ButtonVolgende->setEnabled(true);
    if (page == PageWelkom)
        ButtonVolgende->setText(UpdateTekst::Start);
    else if (page == PageGevonden)
        ButtonVolgende->setText(UpdateTekst::Volgende);
    else if (page == PageComponenten)
        ButtonVolgende->setText(UpdateTekst::HaalUpdate);
    ButtonAnnuleer->setText(last ? UpdateTekst::Verlaten : UpdateTekst::Annuleer);
    ButtonAnnuleer->setDefault(last);
}

void TWebUpdateWizard::showMelding(const QString &text)
{
    LabelMelding->setText(text);
    showPage(PageMelding);
}

void TWebUpdateWizard::volgendeClick()
{
    // On any other page a click does nothing; next is hidden there anyway.
    QWidget *page = currentPage();
    if (page == PageWelkom) {
        ButtonVolgende->setEnabled(false); // until the check has answered
        // The welcome page stays until checked or failed changes the page.
        WebUpdate1->checkForUpdate();
    } else if (page == PageGevonden) {
        showPage(PageComponenten);
    } else if (page == PageComponenten) {
        // Both bars start from zero before the download page appears, so no earlier value shows on
        // it.
        ProgressBestand->setValue(0);
        ProgressTotaal->setValue(0);
        showPage(PageDownload);
        WebUpdate1->download();
    }
}

} // namespace klusvel
