#include "reports/tfrapport.h"

#include <cmath>

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "data/conversies.h"
#include "data/globals.h"
#include "data/terms.h"
#include "reports/rapportpreview.h"
#include "workorder/model.h"

namespace klusvel {

namespace {

/// Amounts on the page: two decimals, decimal comma, no thousands separator, every digit a person
/// would write (an amount of nine digits or more in scientific notation would be no amount).
constexpr int kBedragCijfers = 15;

QString bedrag(double waarde) { return formatFixed(waarde, kBedragCijfers); }

QString urenOfLeeg(double uren) { return uren > 0 ? shownHours(uren) : QString(); }

Dataset &bonTable() { return FGlobals->Bontable; }

QString veld(const char *naam) { return bonTable().asString(QLatin1StringView(naam)); }

/// The picture as a plain bitmap of its own size: a transparent background becomes white paper.
QImage alsBitmap(const QImage &picture)
{
    if (picture.isNull())
        return {};
    QImage bitmap(picture.size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, picture);
    return bitmap;
}

// A logo is printed at this resolution at most: more pixels only make every PDF larger and slower.
constexpr double kLogoDpi = 300.0;
// A picture that its format cannot decode at a smaller size is decoded whole before it is scaled
// down; this allows for a picture from any camera.
constexpr int kLogoGeheugenMB = 1024;

/// The logo read at the size its box needs at print resolution (never larger than it is). A
/// `grootte` that is empty is not known before reading; the picture is then read whole and scaled.
QImage leesLogo(QImageReader &reader, QSize grootte, bool gedraaid, const QSize &box, QSize *gelezen = nullptr)
{
    const QSize nodig(static_cast<int>(std::ceil(box.width() * kLogoDpi / 96.0)),
                      static_cast<int>(std::ceil(box.height() * kLogoDpi / 96.0)));
    reader.setAllocationLimit(kLogoGeheugenMB);
    if (!grootte.isEmpty() && (grootte.width() > nodig.width() || grootte.height() > nodig.height())) {
        QSize doel = grootte.scaled(nodig, Qt::KeepAspectRatio);
        doel = doel.expandedTo(QSize(1, 1));
        // The reader scales before it turns the picture upright.
        if (gedraaid)
            doel.transpose();
        reader.setScaledSize(doel);
    }
    QImage logo = reader.read();
    if (logo.isNull() || logo.size().isEmpty())
        return {};
    if (gelezen)
        *gelezen = logo.size();
    if (grootte.isEmpty()) {
        if (logo.width() > nodig.width() || logo.height() > nodig.height())
            logo = logo.scaled(nodig, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return logo;
}

std::vector<OnderdeelRij> onderdeelRijen(int lijst, int aantal)
{
    std::vector<OnderdeelRij> rijen;
    for (int j = 0; j < std::clamp(aantal, 0, kOnderdeelSlots); ++j) {
        const TOnderdeel &o = werkbon().MijnGB[static_cast<std::size_t>(lijst)][static_cast<std::size_t>(j)];
        rijen.push_back({o.bestelnr, QString::number(o.aantal), o.omschr, bedrag(o.prijs),
                         werkbon().W_autocomp ? bedrag(o.bedrag) : QString()});
    }
    return rijen;
}

} // namespace

QString RapportBron::opschrift(const QString &label) const
{
    const auto it = opschriften.constFind(label);
    return it != opschriften.cend() ? *it : defaultTerm(label);
}

TFRapport::TFRapport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRapport"));
    QRImageLogo = new QRImage(this);
    QRImageLogo->setObjectName(QStringLiteral("QRImageLogo"));
    QRImageLogo->setGeometry(kLogoBoxOntwerp);
}

TFRapport::~TFRapport() { delete m_preview.data(); }

void TFRapport::Vul_Grids(const RapportBron &bron)
{
    m_bron = bron;
    m_waarden = RapportWaarden();
    Vul_Header();
    Vul_QRPGridAlgemeen();
    Vul_QRPGridWerkzaamheden();
    Vul_QRPGridType();
    Vul_QRPGridWeek();
    GBSplits();
    Vul_QRPGridGebruikt();
    Vul_QRPGridBenodigd();
    Vul_QRPGridOpmerkingen();
    Vul_QRPGridTotaal();
    Vul_QRPGridSignHead();
    Vul_QRPGridSign();
    Vul_QRPGridFooter();
}

void TFRapport::Vul_Header()
{
    // A logo that cannot be read leaves the last one, in its box, on the page.
    if (!m_bron.bedrijfslogo.isEmpty()) {
        QImageReader reader(m_bron.bedrijfslogo);
        reader.setAutoTransform(true);
        // The size as the picture stands (a photo's orientation applied), read from the file's
        // header without decoding it.
        QSize grootte = reader.size();
        const bool gedraaid = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        if (gedraaid)
            grootte.transpose();
        const QFileInfo info(m_bron.bedrijfslogo);
        if (!grootte.isEmpty()) {
            const QRect box = fitLogoBox(QRImageLogo->geometry(), grootte);
            const QString sleutel = QStringLiteral("%1|%2|%3|%4x%5")
                                        .arg(info.absoluteFilePath())
                                        .arg(info.lastModified().toMSecsSinceEpoch())
                                        .arg(info.size())
                                        .arg(box.width())
                                        .arg(box.height());
            if (sleutel == m_logoSleutel && !QRImageLogo->picture.isNull()) {
                QRImageLogo->setGeometry(box);
            } else if (const QImage logo = leesLogo(reader, grootte, gedraaid, box.size()); !logo.isNull()) {
                QRImageLogo->picture = logo;
                QRImageLogo->setGeometry(box);
                m_logoSleutel = sleutel;
            }
        } else {
            // A format that tells its size only once it is read.
            QSize gelezen;
            if (const QImage logo = leesLogo(reader, {}, false, QRImageLogo->geometry().size(), &gelezen);
                !logo.isNull()) {
                QRImageLogo->picture = logo;
                QRImageLogo->setGeometry(fitLogoBox(QRImageLogo->geometry(), gelezen));
                m_logoSleutel.clear();
            }
        }
    }
    m_waarden.logo = QRImageLogo->picture;
    m_waarden.logoBox = QRImageLogo->geometry();
    m_waarden.bonnr = veld("bonnr");
    m_waarden.datum = veld("datum");
    m_waarden.email = veld("email");
}

void TFRapport::Vul_QRPGridAlgemeen()
{
    auto &a = m_waarden.algemeen;
    a[0] = {m_bron.opschrift(QStringLiteral("LabelProjectNr")), veld("projectnr"),
            m_bron.opschrift(QStringLiteral("LabelOpdrachtgever")), veld("opdrachtgever")};
    a[1] = {m_bron.opschrift(QStringLiteral("LabelOpdrachtNr")), veld("opdrachtnr"),
            m_bron.opschrift(QStringLiteral("LabelContact")), veld("contactpers")};
    a[2] = {m_bron.opschrift(QStringLiteral("LabelCode")), veld("code"), QStringLiteral("Adres"), veld("adres")};
    a[3] = {m_bron.opschrift(QStringLiteral("LabelWerklocatie")), veld("werklocatie"), QStringLiteral("Plaats"),
            veld("pcplaats")};
}

void TFRapport::Vul_QRPGridWerkzaamheden()
{
    m_waarden.werkzaamhedenKop = m_bron.opschrift(QStringLiteral("LabelWerkzaamheden"));
    m_waarden.werkzaamheden = veld("werkzh");
}

void TFRapport::Vul_QRPGridType()
{
    m_waarden.type = m_bron.typeAangevinkt;
    const char *labels[6] = {"LabelRegie",    "LabelProject", "LabelInspectie",
                             "LabelMeerwerk", "LabelGereed",  "LabelWaakdienst"};
    for (std::size_t i = 0; i < 6; ++i)
        m_waarden.typeLabels[i] = m_bron.opschrift(QLatin1StringView(labels[i]));
    for (std::size_t i = 0; i < 3; ++i)
        m_waarden.typeLabels[6 + i] = m_bron.typeTekst[i];
}

void TFRapport::Vul_QRPGridWeek()
{
    auto &w = m_waarden.week;
    w[0][0] = QStringLiteral("Week ") + QString::number(werkbon().week);
    for (std::size_t d = 1; d <= kWeekDagen; ++d)
        w[d][0] = DAG[d];
    w[8][0] = QStringLiteral("Totaal");
    w[9][0] = QStringLiteral("Bedrag");
    w[0][1] = QStringLiteral("Datum");
    w[0][2] = m_bron.opschrift(QStringLiteral("LabelWerktijd"));
    w[0][3] = m_bron.opschrift(QStringLiteral("LabelOverwerk"));
    w[0][4] = m_bron.opschrift(QStringLiteral("LabelReistijd"));
    w[0][5] = QStringLiteral("Km");
    for (std::size_t d = 1; d <= kWeekDagen; ++d) {
        w[d][1] = werkbon().dagen[d].left(5);
        for (std::size_t k = 1; k <= 3; ++k)
            w[d][k + 1] = urenOfLeeg(werkbon().uren[d][k]);
        w[d][5] = werkbon().kms[d] > 0 ? QString::number(werkbon().kms[d]) : QString();
    }
    for (std::size_t k = 1; k <= 3; ++k)
        w[8][k + 1] = shownHours(werkbon().SpecTotalen[k]);
    w[8][5] = QString::number(static_cast<qint64>(std::nearbyint(werkbon().SpecTotalen[4])));
    for (std::size_t k = 1; k <= 4; ++k)
        w[9][k + 1] = werkbon().W_autocomp ? bedrag(werkbon().SpecBedragen[k]) : QString();
    m_waarden.weekBedragRechts = werkbon().W_autocomp;
}

void TFRapport::GBSplits() { m_waarden.indeling = onderdelenIndeling(werkbon().GBCnt[kLijstBenodigd]); }

void TFRapport::Vul_QRPGridGebruikt()
{
    m_waarden.gebruiktKop = m_bron.opschrift(QStringLiteral("LabelGebruikt"));
    m_waarden.gebruikt = onderdeelRijen(kLijstGebruikt, werkbon().GBCnt[kLijstGebruikt]);
}

void TFRapport::Vul_QRPGridBenodigd()
{
    m_waarden.benodigdKop = m_bron.opschrift(QStringLiteral("LabelBenodigd"));
    m_waarden.benodigd = onderdeelRijen(kLijstBenodigd, werkbon().GBCnt[kLijstBenodigd]);
}

void TFRapport::Vul_QRPGridOpmerkingen()
{
    m_waarden.opmerkingenKop = QStringLiteral("Opmerkingen");
    m_waarden.opmerkingen = veld("opm");
}

void TFRapport::Vul_QRPGridTotaal()
{
    auto &t = m_waarden.totaal;
    t[0] = {};
    t[1] = {QStringLiteral("Totaal Ex"), bedrag(werkbon().BedragEx)};
    t[2] = {QStringLiteral("BTW %"), bedrag(werkbon().BedragBTW)};
    t[3] = {QStringLiteral("Totaal Inc"), bedrag(werkbon().BedragInc)};
}

void TFRapport::Vul_QRPGridSignHead()
{
    m_waarden.handtekeningKop = {
        QStringLiteral("Handtekening ") + m_bron.opschrift(QStringLiteral("LabelOpdrachtgever")),
        QStringLiteral("Naam ") + m_bron.opschrift(QStringLiteral("LabelMonteur")), veld("monteur")};
}

void TFRapport::Vul_QRPGridSign()
{
    // The pictures are turned into bitmaps in memory; a work order without a stored signature
    // shows an empty box, whatever the page showed before.
    m_waarden.handtekening1 =
        bonTable().asBytes(QStringLiteral("handtekening")).isEmpty() ? QImage() : alsBitmap(m_bron.handtekening1);
    m_waarden.handtekening2 =
        bonTable().asBytes(QStringLiteral("handtekening2")).isEmpty() ? QImage() : alsBitmap(m_bron.handtekening2);
}

void TFRapport::Vul_QRPGridFooter() { m_waarden.footer = m_bron.footers; }

RapportPreview *TFRapport::preview() const { return m_preview.data(); }

RapportPreview *TFRapport::toonPreview()
{
    if (!m_preview)
        m_preview = new RapportPreview(m_waarden);
    m_preview->showMaximized();
    m_preview->raise();
    m_preview->activateWindow();
    return m_preview;
}

} // namespace klusvel
