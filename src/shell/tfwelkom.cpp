#include "shell/tfwelkom.h"

#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "data/globals.h"
#include "data/transferhold.h"
#include "shell/klusvel.h"
#include "sync/cloud.h"
#include "widgets/clickablelabel.h"
#include "widgets/screencentre.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

constexpr int kBreedte = 320;
constexpr int kHoogte = 480;
constexpr int kSluitInterval = 7000;

// The window's picture: light at the top, where the three lines stand, with the program's name
// lower down. Painted for the screen's pixel ratio, so it stays sharp on a HiDPI screen.
QPixmap welkomPicture(qreal pixelRatio)
{
    QPixmap pixmap(QSize(kBreedte, kHoogte) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, kHoogte);
    gradient.setColorAt(0.0, QColor(0xf4, 0xf8, 0xfc));
    gradient.setColorAt(0.45, QColor(0xc8, 0xdc, 0xf0));
    gradient.setColorAt(1.0, QColor(0x2a, 0x5c, 0x96));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Tahoma"), 26, QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRect(0, 330, kBreedte, 50), Qt::AlignCenter, QStringLiteral("Klusvel"));
    font.setPointSize(16);
    painter.setFont(font);
    painter.drawText(QRect(0, 380, kBreedte, 36), Qt::AlignCenter, QStringLiteral("DeskTop"));
    return pixmap;
}

QLabel *makeLine(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font(QStringLiteral("Tahoma"), 10, QFont::Bold);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on a line counts as one on the picture
    // The lines stand on the picture's light top, not on the palette's window colour: their colour
    // is fixed too, or a dark desktop theme would write them light on light.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

} // namespace

TFWelkom::TFWelkom(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FWelkom"));
    setWindowTitle(QStringLiteral("Welkom"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kBreedte, kHoogte);

    Image1 = new ClickableLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kBreedte, kHoogte);
    Image1->setPixmap(welkomPicture(devicePixelRatioF()));
    connect(Image1, &ClickableLabel::clicked, this, guard(this, &TFWelkom::Image1Click));

    Label1 = makeLine(this, QStringLiteral("Label1"), QRect(8, 16, 305, 17));
    Label2 = makeLine(this, QStringLiteral("Label2"), QRect(0, 40, 321, 17));
    Label3 = makeLine(this, QStringLiteral("Label3"), QRect(8, 64, 305, 17));

    // The timer runs from the window's creation, not from its showing: after a slow start-up the
    // window may close as soon as it appears.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kSluitInterval);
    connect(Timer1, &QTimer::timeout, this, &TFWelkom::Timer1Timer);
    Timer1->start();
    // The polling may download under this window: it closes once that is done, not inside it.
    holdDuringTransfers(Timer1);
}

TFWelkom::~TFWelkom() = default;

void TFWelkom::Toon_Resultaat(bool verbonden, int aantalDevices)
{
    if (verbonden) {
        Label1->setText(QStringLiteral("Verbinding met server OK."));
        Label2->setText(QStringLiteral("Devices: ") + QString::number(aantalDevices));
        Label3->setText(QStringLiteral("Welkom bij Klusvel DeskTop."));
    } else {
        Label1->setText(QStringLiteral("Geen verbinding met server."));
        Label2->clear();
        Label3->clear();
    }
}

void TFWelkom::showEvent(QShowEvent *event)
{
    // Centred on the screen, not over the main window, which is not shown yet.
    centreOnScreen(*this);
    if (!qFuzzyCompare(Image1->pixmap().devicePixelRatio(), devicePixelRatioF()))
        Image1->setPixmap(welkomPicture(devicePixelRatioF()));
    QDialog::showEvent(event);
}

void TFWelkom::Image1Click() { closeWhenShown(); }

void TFWelkom::Timer1Timer() { closeWhenShown(); }

void TFWelkom::closeWhenShown()
{
    if (isVisible())
        close();
}

void Toon_FWelkom(bool verbonden, int aantalDevices)
{
    if (!startup().FWelkom)
        return;
    startup().FWelkom->Toon_Resultaat(verbonden, aantalDevices);
    startup().FWelkom->exec();
}

void Initialiseer_Cloud()
{
    const bool verbonden = loginCloud();
    Toon_FWelkom(verbonden, syncState().MaxSyncDev);
}

} // namespace klusvel
