/*
 * Builds the fixed-layout Info box: a light panel with painted pictures, contact labels, coloured
 * links and picture links that open mail or web addresses, plus an animation and an Update button.
 * Every element sits at a fixed position inside a dialog of fixed size. The animation is a video
 * from the data folder when that file can be read and played, and otherwise EigenAnimatie, a
 * spanner-and-dots animation painted by a timer. Toon_FInfo shows the box and starts the
 * animation; closing by the OK button, the dialog's done or a close event runs FormClose, which
 * stops the animation and clears startup().FInfo before WA_DeleteOnClose frees the box.
 */
#include "shell/tfinfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>
#include <QVideoWidget>

#include "data/globals.h"
#include "data/transferhold.h"
#include "shell/klusvel.h"
#include "shell/twebupdatewizard.h"
#include "widgets/clickablelabel.h"
#include "widgets/modelessdialog.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

// Serves as the product name label and as the subject of the info mails.
const QString kTitel = QStringLiteral("Klusvel DeskTop");
// The panel keeps this light colour under any desktop theme; the links' colours are chosen against
// it.
const QColor kPanelColour(0xf0, 0xf0, 0xf0);
// The links' blue, olive, red and grey, the last three a shade darker than the pure colours so that
// every caption reads at 4.5:1 or better on the light panel.
const QColor kLinkBlue(0x00, 0x00, 0xff);
const QColor kLinkOlive(0x6b, 0x6b, 0x00);
const QColor kLinkRed(0xb0, 0x00, 0x00);
const QColor kLinkGrey(0x6b, 0x6b, 0x6b);
// The frame counter runs 0 to 30, which is 31 steps.
constexpr int kAnimatieFrames = 30; // the animation runs up to frame 30 and starts again
// In milliseconds: roughly 15 frames a second, so one full turn of 31 frames takes 31 × 66 = 2046
// ms.
constexpr int kFrameInterval = 66;

// The box's own animation: a spanner turning over a row of dots, 64 x 32 pixels. It stands in
// for the animation file, which Qt has no player for when it is missing or unplayable.
class EigenAnimatie final : public QWidget {
public:
    explicit EigenAnimatie(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
    {
        setObjectName(QStringLiteral("EigenAnimatie"));
        // The current frame is also kept as the "frame" property, so it can be read from outside
        // the widget.
        setProperty("frame", 0);
        m_timer->setInterval(kFrameInterval);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // The modulo wraps 30 back to 0.
            m_frame = (m_frame + 1) % (kAnimatieFrames + 1);
            setProperty("frame", m_frame);
            update();
        });
        m_timer->start();
        holdDuringTransfers(m_timer);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The phase runs from 0 at frame 0 to 1.0 at frame 30, which is one whole turn of the
        // spanner.
        const qreal fase = static_cast<qreal>(m_frame) / kAnimatieFrames;
        for (int i = 0; i < 5; ++i) {
            // Each dot stays lit for six frames: frames 0–5 light dot 0, and 24–29 light dot 4;
            // frame 30 gives 5 % 5 = 0, so dot 0 lights again.
            const bool actief = i == (m_frame / 6) % 5;
            painter.setBrush(actief ? QColor(0x2a, 0x5c, 0x96) : QColor(0xb0, 0xc4, 0xde));
            painter.setPen(Qt::NoPen);
            // Five dots of radius 3 at x = 8, 20, 32, 44 and 56 along y = 26, the bottom of the 64
            // x 32 area.
            painter.drawEllipse(QPointF(8 + i * 12, 26), 3, 3);
        }
        // The spanner turns about (32, 12), centred above the dots.
        painter.translate(32, 12);
        painter.rotate(fase * 360.0);
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(-8, 0), QPointF(8, 0));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
        painter.drawEllipse(QPointF(10, 0), 3, 3);
    }

private:
    QTimer *m_timer;
    int m_frame = 0;
};

// Painted for the screen's pixel ratio, so a picture stays sharp on a HiDPI screen.
QPixmap paintedPicture(QSize size, const QColor &top, const QColor &bottom, const QString &text, int pointSize)
{
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap holds size × ratio device pixels, and the painter still works in logical units;
    // at ratio 2 a 64 x 64 picture has 128 x 128 pixels.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // The corners outside the rounded rectangle stay transparent, so the panel shows through them.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    // The corner radius is a sixth of the width: about 10.7 for a 64-wide picture and 5 for a
    // 30-wide one.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), size.width() / 6.0, size.width() / 6.0);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Tahoma"), pointSize, QFont::Bold));
    // Word wrap lets a caption with "\n" break over lines inside the picture.
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap, text);
    return pixmap;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

// A link's caption names where it leads: the mail address, or the web address without its scheme.
QString linkCaption(const QString &target)
{
    const QUrl url(target);
    // A target with no scheme, such as a bare mail address, is shown as it stands; a web address
    // shows its host followed by its path, without the scheme, port or query.
    return url.scheme().isEmpty() ? target : url.host() + url.path();
}

ClickableLabel *makeLink(QWidget *parent, const QString &name, const QString &text, const QString &target,
                         const QColor &color, const QRect &geometry)
{
    auto *label = new ClickableLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    // In the regular weight an address fits the column beside the picture.
    QFont font = label->font();
    font.setBold(false);
    label->setFont(font);
    // The tooltip shows the full target, including the scheme that the caption leaves out.
    label->setToolTip(target);
    label->setCursor(Qt::PointingHandCursor);
    QPalette palette = label->palette();
    // WindowText is the role a QLabel paints its text with, so this sets the link's colour.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

ClickableLabel *makePictureLink(QWidget *parent, const QString &name, const QPixmap &picture, const QString &target,
                                const QRect &geometry)
{
    // The colour does not matter here: the label shows only the picture.
    auto *label = makeLink(parent, name, QString(), target, Qt::black, geometry);
    label->setPixmap(picture);
    return label;
}

// The shell's answer does not matter: when nothing opens, the desktop says so itself.
void openUrl(const QUrl &url) { QDesktopServices::openUrl(url); }

} // namespace

QUrl infoMailUrl(const QString &address)
{
    QUrl url;
    // The address becomes the path of a mailto URL; QUrlQuery adds the subject and body as encoded
    // query items.
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), kTitel);
    query.addQueryItem(QStringLiteral("body"), kInfoMailBody);
    url.setQuery(query);
    return url;
}

// CustomizeWindowHint together with WindowTitleHint alone gives a title bar with no close,
// minimise or maximise buttons; the box closes through OK.
TFInfo::TFInfo(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FInfo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8, QFont::Bold));
    // The panel runs from y = 8 to 377 and the buttons from 385 to 410, leaving 7 pixels below
    // them in the 417-high dialog.
    setFixedSize(362, 417);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 345, 369);
    // The links keep their own colours, which read on a light panel only: the panel stays light
    // under a dark desktop theme, and so does its text.
    QPalette light = Panel1->palette();
    light.setColor(QPalette::Window, kPanelColour);
    light.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(light);
    Panel1->setAutoFillBackground(true);

    ProgramIcon = makeLabel(Panel1, QStringLiteral("ProgramIcon"), QString(), QRect(8, 8, 50, 50));
    // The 64 x 64 painted picture is scaled down into the 50 x 50 label.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(
        paintedPicture(QSize(64, 64), QColor(0x4a, 0x8c, 0xd6), QColor(0x1c, 0x3c, 0x6c), QStringLiteral("K"), 26));
    ProductName = makeLabel(Panel1, QStringLiteral("ProductName"), kTitel, QRect(64, 8, 270, 16));
    Version = makeLabel(Panel1, QStringLiteral("Version"), QStringLiteral("Versie 1.11"), QRect(64, 24, 270, 16));

    Label1 = makeLabel(Panel1, QStringLiteral("Label1"), QStringLiteral("Klusvel\nPostbus 1234\n1000 AB\nAmsterdam"),
                       QRect(8, 62, 92, 60));
    Label2 = makeLabel(Panel1, QStringLiteral("Label2"), QStringLiteral("020-1234567"), QRect(8, 166, 92, 16));

    Animate1 = new QWidget(Panel1);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    // An empty holder at 64 x 32, the same size as EigenAnimatie; the animation widgets are its
    // children, and stopAnimatie removes them all.
    Animate1->setGeometry(8, 128, 64, 32);

    Label3 = makeLink(Panel1, QStringLiteral("Label3"), linkCaption(kInfoMail1), kInfoMail1, kLinkBlue,
                      QRect(8, 188, 94, 16));
    Label7 = makeLink(Panel1, QStringLiteral("Label7"), linkCaption(kInfoMail2), kInfoMail2, kLinkOlive,
                      QRect(8, 204, 94, 16));
    Label4 =
        makeLink(Panel1, QStringLiteral("Label4"), linkCaption(kInfoWeb1), kInfoWeb1, kLinkRed, QRect(8, 226, 94, 16));
    Label8 =
        makeLink(Panel1, QStringLiteral("Label8"), linkCaption(kInfoWeb2), kInfoWeb2, kLinkGrey, QRect(8, 242, 94, 16));

    Image1 = makePictureLink(
        Panel1, QStringLiteral("Image1"),
        paintedPicture(QSize(30, 30), QColor(0x5c, 0xb8, 0x5c), QColor(0x2e, 0x7d, 0x32), QStringLiteral("A"), 10),
        kInfoImage1Web, QRect(8, 266, 30, 30));
    // The three picture links are 30 wide at x = 8, 39 and 70, one pixel apart.
    Image2 = makePictureLink(
        Panel1, QStringLiteral("Image2"),
        paintedPicture(QSize(30, 30), QColor(0xf0, 0xa0, 0x40), QColor(0xc0, 0x60, 0x10), QStringLiteral("N"), 10),
        kInfoImage2Web, QRect(39, 266, 30, 30));
    Image4 = makePictureLink(
        Panel1, QStringLiteral("Image4"),
        paintedPicture(QSize(30, 30), QColor(0x90, 0x90, 0xd0), QColor(0x50, 0x50, 0x98), QStringLiteral("C"), 10),
        kInfoImage4Web, QRect(70, 266, 30, 30));

    Image3 = makeLabel(Panel1, QStringLiteral("Image3"), QString(), QRect(104, 40, 233, 321));
    Image3->setAlignment(Qt::AlignCenter);
    Image3->setPixmap(paintedPicture(QSize(233, 321), QColor(0xdc, 0xe8, 0xf4), QColor(0x2a, 0x5c, 0x96),
                                     QStringLiteral("Klusvel\nDeskTop"), 20));

    BitBtn2 = new QPushButton(QStringLiteral("Update"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(8, 385, 75, 25);
    // Keeps Enter for OK, the default button.
    BitBtn2->setAutoDefault(false);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(279, 385, 75, 25);
    BitBtn1->setDefault(true);

    connect(BitBtn1, &QPushButton::clicked, this, guard(this, &TFInfo::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, guard(this, &TFInfo::BitBtn2Click));
    connect(Label3, &ClickableLabel::clicked, this, guard(this, &TFInfo::Label3Click));
    connect(Label7, &ClickableLabel::clicked, this, guard(this, &TFInfo::Label7Click));
    connect(Label4, &ClickableLabel::clicked, this, guard(this, &TFInfo::Label4Click));
    connect(Label8, &ClickableLabel::clicked, this, guard(this, &TFInfo::Label8Click));
    connect(Image1, &ClickableLabel::clicked, this, guard(this, &TFInfo::Image1Click));
    connect(Image2, &ClickableLabel::clicked, this, guard(this, &TFInfo::Image2Click));
    connect(Image4, &ClickableLabel::clicked, this, guard(this, &TFInfo::Image4Click));
}

TFInfo::~TFInfo()
{
    // Cleared here as well as in FormClose, so startup().FInfo never points at a freed box, and
    // only while it still points at this one.
    if (startup().FInfo == this)
        startup().FInfo = nullptr;
}

void TFInfo::startAnimatie(const QString &bestand)
{
    // Stopping first means only one animation runs at a time, even when startAnimatie is called
    // again.
    stopAnimatie();
    const QFileInfo info(bestand);
    if (info.isFile() && info.isReadable()) {
        m_player = new QMediaPlayer(this);
        auto *video = new QVideoWidget(Animate1);
        video->setObjectName(QStringLiteral("AnimatieVideo"));
        // The video fills the whole holder, 64 x 32.
        video->setGeometry(Animate1->rect());
        m_player->setVideoOutput(video);
        m_player->setLoops(QMediaPlayer::Infinite);
        // A file that turns out unplayable gives way to the box's own animation.
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
            stopAnimatie();
            m_eigen = new EigenAnimatie(Animate1);
            m_eigen->show();
        });
        // An absolute local path is turned into a file URL for the player.
        m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        video->show();
        m_player->play();
        return;
    }
    m_eigen = new EigenAnimatie(Animate1);
    m_eigen->show();
}

// True only while the painted animation is the one running.
bool TFInfo::eigenAnimatie() const { return m_eigen != nullptr; }

void TFInfo::stopAnimatie()
{
    if (m_player) {
        // Disconnected first, so a late error from a stopped player cannot start the painted
        // animation.
        m_player->disconnect(this);
        m_player->stop();
        // deleteLater rather than delete: stopAnimatie also runs from inside the player's own
        // errorOccurred handler.
        m_player->deleteLater();
        m_player = nullptr;
    }
    const QList<QWidget *> children = Animate1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // Hidden at once, because deleteLater only frees the widgets once control returns to the
        // event loop.
        child->hide();
        child->deleteLater();
    }
    // The painted animation, if any, was one of the children just removed, so the pointer is
    // cleared with them.
    m_eigen = nullptr;
}

void TFInfo::BitBtn1Click() { close(); }

void TFInfo::BitBtn2Click()
{
    // The wizard works in the program's folder; the old current directory is not restored, so
    // relative working files land there until the client list moves on.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    TWebUpdateWizard wizard(this);
    // exec makes the wizard modal over the Info box until it finishes.
    wizard.exec();
}

// Opens a mail composer for the address, with the title as subject and kInfoMailBody as body.
void TFInfo::Label3Click() { openUrl(infoMailUrl(kInfoMail1)); }
void TFInfo::Label7Click() { openUrl(infoMailUrl(kInfoMail2)); }
void TFInfo::Label4Click() { openUrl(QUrl(kInfoWeb1)); }
void TFInfo::Label8Click() { openUrl(QUrl(kInfoWeb2)); }
void TFInfo::Image1Click() { openUrl(QUrl(kInfoImage1Web)); }
void TFInfo::Image2Click() { openUrl(QUrl(kInfoImage2Web)); }
void TFInfo::Image4Click() { openUrl(QUrl(kInfoImage4Web)); }

void TFInfo::closeEvent(QCloseEvent *event)
{
    // A second run of FormClose, after done, finds no player and no children left and the pointer
    // already cleared.
    FormClose();
    QDialog::closeEvent(event);
}

void TFInfo::done(int result)
{
    // Covers closing through accept or reject, which go through done, so the animation stops there
    // as well.
    FormClose();
    QDialog::done(result);
}

void TFInfo::FormClose()
{
    // The box frees itself once closed; the next "Info" makes a fresh one.
    stopAnimatie();
    if (startup().FInfo == this)
        startup().FInfo = nullptr;
}

void Toon_FInfo()
{
    // showModeless gets the pointer itself; the call below relies on startup().FInfo pointing at
    // the box after it.
    showModeless(startup().FInfo);
    try {
        // The animation file is looked for under Datapad; when it is missing or unreadable,
        // startAnimatie runs the painted animation instead.
        startup().FInfo->startAnimatie(paths().Datapad + kAnimatieBestand);
    } catch (...) {
        // Without its animation the box is still complete.
    }
}

} // namespace klusvel
