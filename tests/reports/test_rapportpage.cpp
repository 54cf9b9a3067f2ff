#include "reports/rapportpage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "../spreadsheets/spreadsheettestsupport.h"

#include "data/errors.h"
#include "rapporttestdb.h"
#include "reports/rapportxlsx.h"
#include "reports/tfrapport.h"
#include "shell/klusvel.h"
#include "spreadsheets/spreadsheetexport.h"
#include "spreadsheets/spreadsheetreader.h"
#include "testsupport.h"
#include "workorder/model.h"

using namespace Qt::StringLiterals;

namespace klusvel {
namespace {

// --- the page's geometry ----------------------------------------------------------------------------

struct IndelingCase {
    int benodigd;
    OnderdelenBlok gebruikt;
    OnderdelenBlok benodigdBlok;
};

class PartsSplit : public ::testing::TestWithParam<IndelingCase> {};

TEST_P(PartsSplit, BlocksStandWhereTheirCountsPutThem)
{
    const IndelingCase &c = GetParam();
    const OnderdelenIndeling i = onderdelenIndeling(c.benodigd);
    for (const auto &[got, want] : {std::pair{i.gebruikt, c.gebruikt}, std::pair{i.benodigd, c.benodigdBlok}}) {
        EXPECT_EQ(got.zichtbaar, want.zichtbaar);
        if (!want.zichtbaar)
            continue;
        EXPECT_EQ(got.kopTop, want.kopTop);
        EXPECT_EQ(got.gridTop, want.gridTop);
        EXPECT_EQ(got.rijen, want.rijen);
    }
    // With both blocks shown the needed grid always ends at 810.
    if (i.gebruikt.zichtbaar && i.benodigd.zichtbaar) {
        EXPECT_EQ(i.benodigd.bodem(), 810);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PartsSplit,
                         ::testing::Values(IndelingCase{0, {true, 473, 492, 16}, {}},
                                           IndelingCase{1, {true, 473, 492, 13}, {true, 751, 770, 2}},
                                           IndelingCase{5, {true, 473, 492, 9}, {true, 671, 690, 6}},
                                           IndelingCase{12, {true, 473, 492, 2}, {true, 531, 550, 13}},
                                           IndelingCase{13, {}, {true, 473, 492, 16}}));

TEST(LogoFit, ShrinksTheRelativelyLongerSideAndCentresRoundingHalvesToEven)
{
    struct Case {
        QRect box;
        QSize picture;
        QRect fitted;
    };
    const Case cases[] = {
        {kLogoBoxOntwerp, {200, 100}, {152, 1, 194, 97}},
        {kLogoBoxOntwerp, {1000, 100}, {1, 25, 496, 50}},   // 23.5 rounds to 24
        {{152, 1, 194, 97}, {200, 100}, {152, 1, 194, 97}}, // the same logo again keeps the box
        {kLogoBoxOntwerp, {496, 97}, kLogoBoxOntwerp},
        {kLogoBoxOntwerp, {0, 100}, kLogoBoxOntwerp},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitLogoBox(c.box, c.picture), c.fitted) << c.picture.width() << "x" << c.picture.height();
}

// --- the page as printed ----------------------------------------------------------------------------

/// One word of a PDF page with its box in units of the printed band.
struct Woord {
    QString tekst;
    double x0, y0, x1, y1;
    double midY() const { return (y0 + y1) / 2; }
    double midX() const { return (x0 + x1) / 2; }
};

std::vector<Woord> pdfWoorden(const QString &pdf)
{
    QProcess p;
    p.setProcessEnvironment(test::cLocaleEnvironment());
    p.start(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    EXPECT_TRUE(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    const auto unit = [](const QString &pt) { return pt.toDouble() / 0.75 - kMargeEenheden; };
    std::vector<Woord> woorden;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        woorden.push_back({m.captured(5).replace(u"&amp;"_s, u"&"_s), unit(m.captured(1)), unit(m.captured(2)),
                           unit(m.captured(3)), unit(m.captured(4))});
    }
    return woorden;
}

const Woord *vind(const std::vector<Woord> &woorden, const QString &tekst)
{
    for (const Woord &w : woorden)
        if (w.tekst == tekst)
            return &w;
    return nullptr;
}

/// Checks that a left-aligned text of a cell starts at the cell's left edge plus the inset and is
/// centred in the cell's height, within one unit.
void expectInCel(const std::vector<Woord> &woorden, const QString &tekst, int links, int top, int hoogte = 20)
{
    const Woord *w = vind(woorden, tekst);
    ASSERT_NE(w, nullptr) << tekst.toStdString();
    EXPECT_NEAR(w->x0, links + 3, 1.0) << tekst.toStdString();
    EXPECT_NEAR(w->midY(), top + hoogte / 2.0, 1.0) << tekst.toStdString();
}

QString pdfInfo(const QString &pdf)
{
    QProcess p;
    p.setProcessEnvironment(test::cLocaleEnvironment());
    p.start(u"pdfinfo"_s, {pdf});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// A work order on a real database, loaded into the model, and the report form.
class ReportPage : public ::testing::Test {
protected:
    void TearDown() override { startup().FRapport = nullptr; }

    /// A work order with `gebruikt` used and `benodigd` needed parts "U1".., "N1"..
    QVariantMap bon(int gebruikt, int benodigd) const
    {
        QVariantMap v{{u"id"_s, u"B1"_s},
                      {u"bonnr"_s, u"2019-0005"_s},
                      {u"datum"_s, u"2021-03-05"_s},
                      {u"email"_s, u"klant@example.nl"_s},
                      {u"opdrachtgever"_s, u"Jansen"_s},
                      {u"projectnr"_s, u"P77"_s},
                      {u"werkzh"_s, u"Ketel vervangen"_s},
                      {u"opm"_s, u"Geen"_s},
                      {u"monteur"_s, u"Piet"_s},
                      {u"dag5"_s, u"05-03-2021"_s},
                      {u"werk5"_s, 7.5},
                      {u"km5"_s, 12},
                      {u"uurprijswerk"_s, 40.0},
                      {u"percob"_s, 21.0},
                      {u"autocomp"_s, true},
                      {u"numodd"_s, gebruikt},
                      {u"numnodig"_s, benodigd}};
        for (int s = 1; s <= gebruikt + benodigd; ++s) {
            const bool used = s <= gebruikt;
            v.insert(u"bestelnr"_s + QString::number(s),
                     (used ? u"U"_s : u"N"_s) + QString::number(used ? s : s - gebruikt));
            v.insert(u"aantal"_s + QString::number(s), 3);
            v.insert(u"omschr"_s + QString::number(s), u"Deel"_s);
            v.insert(u"prijs"_s + QString::number(s), 12.5);
        }
        return v;
    }

    void open(const QVariantMap &werkbon)
    {
        db.insert(u"bon"_s, werkbon);
        db.open();
        startup().FRapport = &rapport;
    }

    RapportBron bron() const
    {
        RapportBron b;
        b.footers = {u"Voetregel1"_s, u"Voetregel2"_s, u"Voetregel3"_s};
        b.typeAangevinkt[1] = true;
        b.typeTekst = {u"Eigen1"_s, u"Eigen2"_s, u"Eigen3"_s};
        return b;
    }

    QString pdf(const RapportBron &b)
    {
        rapport.Vul_Grids(b);
        const QString file = dir.filePath(u"rapport.pdf"_s);
        writeRapportPdf(file, rapport.waarden());
        return file;
    }

    test::RapportDatabase db;
    TFRapport rapport;
    QTemporaryDir dir;
};

TEST_F(ReportPage, IsOneA4PageWithItsTextsInTheirPlaces)
{
    open(bon(2, 0));
    const QString file = pdf(bron());
    const QString info = pdfInfo(file);
    EXPECT_TRUE(info.contains(QRegularExpression(u"Pages:\\s+1\\n"_s))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(u"Page size:\\s+595 x 842 pts \\(A4\\)"_s))) << info.toStdString();

    const std::vector<Woord> w = pdfWoorden(file);
    // The title is centred in its label.
    const Woord *titel = vind(w, u"Klusvel"_s);
    ASSERT_NE(titel, nullptr);
    EXPECT_NEAR(titel->midX(), 504 + 201 / 2.0, 1.0);
    EXPECT_NEAR(titel->midY(), 20 + 25 / 2.0, 1.5);
    expectInCel(w, u"2019-0005"_s, 499, 61);
    expectInCel(w, u"2021-03-05"_s, 570, 61);
    expectInCel(w, u"klant@example.nl"_s, 499, 80);
    expectInCel(w, u"Projectnr"_s, 1, 99);
    expectInCel(w, u"P77"_s, 143, 99);
    expectInCel(w, u"Jansen"_s, 498, 99);
    // Week: heading, a day's date, its hours, kilometres and the totals column.
    expectInCel(w, u"Week"_s, 1, 354);
    expectInCel(w, u"Vrijdag"_s, 356, 354);
    expectInCel(w, u"05-03"_s, 356, 374);
    expectInCel(w, u"07:30"_s, 356, 394);
    expectInCel(w, u"12"_s, 356, 454);
    // A part row and its right-aligned amount (3 x 12,50), which ends 3 units before its cell's edge.
    expectInCel(w, u"U2"_s, 1, 532);
    const Woord *bedrag = vind(w, u"37,50"_s);
    ASSERT_NE(bedrag, nullptr);
    EXPECT_NEAR(bedrag->x1, 711 - 3, 1.0);
    // Totals: 7.5 h x 40 + 2 x 37.50 = 375.00 excluding VAT, right-aligned in column 1.
    const Woord *ex = vind(w, u"375,00"_s);
    ASSERT_NE(ex, nullptr);
    EXPECT_NEAR(ex->x1, 711 - 3, 1.0);
    EXPECT_NEAR(ex->midY(), 829 + 10, 1.0);
    // The check box labels beside their boxes, and the centred footer lines.
    const Woord *eigen = vind(w, u"Eigen2"_s);
    ASSERT_NE(eigen, nullptr);
    EXPECT_NEAR(eigen->x0, 316, 1.0);
    EXPECT_NEAR(eigen->midY(), 316 + 8.5, 1.0);
    const Woord *voet = vind(w, u"Voetregel3"_s);
    ASSERT_NE(voet, nullptr);
    EXPECT_NEAR(voet->midX(), 356, 1.0);
    EXPECT_NEAR(voet->midY(), 1026 + 10, 1.0);
}

struct BlokCase {
    int gebruikt;
    int benodigd;
    /// Texts that must stand in the row whose top is given; texts that must not be on the page.
    std::vector<std::pair<QString, int>> op;
    std::vector<QString> niet;
    const char *png;
};

class ReportParts : public ReportPage, public ::testing::WithParamInterface<BlokCase> {};

TEST_P(ReportParts, BlocksFollowTheNeededParts)
{
    const BlokCase &c = GetParam();
    open(bon(c.gebruikt, c.benodigd));
    const QString file = pdf(bron());
    const std::vector<Woord> w = pdfWoorden(file);
    for (const auto &[tekst, top] : c.op)
        expectInCel(w, tekst, 1, top);
    for (const QString &tekst : c.niet)
        EXPECT_EQ(vind(w, tekst), nullptr) << tekst.toStdString();
    // KLUSVEL_REPORT_PNG=folder keeps a picture of each case to look at.
    const QString keep = qEnvironmentVariable("KLUSVEL_REPORT_PNG");
    if (!keep.isEmpty())
        QProcess::execute(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"96"_s, u"-singlefile"_s, file,
                                          keep + u"/"_s + QString::fromLatin1(c.png)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportParts,
    ::testing::Values(
        BlokCase{3, 0, {{u"Gebruikte"_s, 473}, {u"U1"_s, 512}, {u"U3"_s, 552}}, {u"Benodigde"_s}, "parts-3-0"},
        BlokCase{0, 13, {{u"Benodigde"_s, 473}, {u"N1"_s, 512}, {u"N13"_s, 752}}, {u"Gebruikte"_s}, "parts-0-13"},
        BlokCase{8,
                 5,
                 {{u"Gebruikte"_s, 473}, {u"U8"_s, 652}, {u"Benodigde"_s, 671}, {u"N1"_s, 710}, {u"N5"_s, 790}},
                 {},
                 "parts-8-5"},
        BlokCase{2, 5, {{u"U2"_s, 532}, {u"Benodigde"_s, 671}, {u"N5"_s, 790}}, {u"U3"_s}, "parts-2-5"}));

// --- what each fill writes ------------------------------------------------------------------------

QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(ReportPage, AmountsFollowAutocompAndNoValueOutlivesItsReport)
{
    QVariantMap tweede = bon(0, 1);
    tweede[u"id"_s] = u"B2"_s;
    tweede[u"autocomp"_s] = false;
    tweede[u"dag5"_s] = QString();
    tweede[u"km5"_s] = 0;
    db.insert(u"bon"_s, tweede);
    open(bon(2, 0));
    rapport.Vul_Grids(bron());
    EXPECT_EQ(rapport.waarden().week[9][2], u"300,00"_s);
    EXPECT_TRUE(rapport.waarden().weekBedragRechts);
    EXPECT_EQ(rapport.waarden().gebruikt.at(0)[4], u"37,50"_s);

    FGlobals->Bontable.next();
    rapport.Vul_Grids(bron());
    const RapportWaarden &v = rapport.waarden();
    for (int r = 2; r <= 5; ++r)
        EXPECT_TRUE(v.week[9][static_cast<std::size_t>(r)].isEmpty()) << r;
    EXPECT_EQ(v.week[9][0], u"Bedrag"_s);
    EXPECT_FALSE(v.weekBedragRechts);
    EXPECT_TRUE(v.week[5][1].isEmpty());
    EXPECT_TRUE(v.week[5][5].isEmpty());
    EXPECT_EQ(v.week[8][5], u"0"_s); // the km total shows also when 0
    EXPECT_TRUE(v.gebruikt.empty());
    ASSERT_EQ(v.benodigd.size(), 1u);
    EXPECT_EQ(v.benodigd[0][3], u"12,50"_s);
    EXPECT_TRUE(v.benodigd[0][4].isEmpty());
    EXPECT_FALSE(v.totaal[1][1].isEmpty()); // totals whatever autocomp says
}

// A device can send hours that have no time of day; the report shows them with their sign, as
// the work-order page does, instead of failing.
TEST_F(ReportPage, HoursWithoutATimeOfDayShowWithTheirSign)
{
    QVariantMap werkbon = bon(0, 0);
    werkbon[u"werk5"_s] = -0.5;
    werkbon[u"over5"_s] = 1.0e300;
    open(werkbon);
    rapport.Vul_Grids(bron());
    EXPECT_EQ(rapport.waarden().week[8][2], u"-00:30"_s);
    EXPECT_EQ(rapport.waarden().week[8][3], u"1E300"_s);
    EXPECT_TRUE(rapport.waarden().week[5][2].isEmpty()); // a day shows no negative hours
}

TEST_F(ReportPage, LogoIsFittedOnceAndOutlivesItsFile)
{
    open(bon(0, 0));
    const QString logo = dir.filePath(u"logo.png"_s);
    test::writeFile(logo, png(200, 100));
    RapportBron b = bron();
    b.bedrijfslogo = logo;
    rapport.Vul_Grids(b);
    EXPECT_EQ(rapport.waarden().logoBox, QRect(152, 1, 194, 97));
    rapport.Vul_Grids(b);
    EXPECT_EQ(rapport.waarden().logoBox, QRect(152, 1, 194, 97));
    QFile::remove(logo);
    rapport.Vul_Grids(b);
    EXPECT_EQ(rapport.waarden().logoBox, QRect(152, 1, 194, 97));
    EXPECT_EQ(rapport.waarden().logo.size(), QSize(200, 100));
    // The settings dialog puts the box back for a new logo.
    rapport.QRImageLogo->setProperty("geometry", QRect(1, 1, 496, 97));
    test::writeFile(logo, png(1000, 100));
    rapport.Vul_Grids(b);
    EXPECT_EQ(rapport.waarden().logoBox, QRect(1, 25, 496, 50));
}

TEST_F(ReportPage, LargeLogoIsReadOnceAtTheSizeItsBoxNeeds)
{
    open(bon(0, 0));
    // 36 megapixels with transparency: more than the image reader takes whole by default.
    const QString logo = dir.filePath(u"groot.png"_s);
    {
        QImage groot(6000, 6000, QImage::Format_ARGB32);
        groot.fill(QColor(0, 0, 255, 200));
        ASSERT_TRUE(groot.save(logo));
    }
    RapportBron b = bron();
    b.bedrijfslogo = logo;
    rapport.Vul_Grids(b);
    // Fitted to the picture as it is, drawn from a picture of the box's size at 300 dpi.
    EXPECT_EQ(rapport.waarden().logoBox, QRect(201, 1, 97, 97));
    const QImage gelezen = rapport.waarden().logo;
    EXPECT_EQ(gelezen.size(), QSize(304, 304));
    // The same logo in the same box is not read again.
    rapport.Vul_Grids(b);
    EXPECT_EQ(rapport.waarden().logo.cacheKey(), gelezen.cacheKey());

    // The PDF embeds the picture at that size.
    const QString file = pdf(b);
    QProcess images;
    images.setProcessEnvironment(test::cLocaleEnvironment());
    images.start(u"pdfimages"_s, {u"-list"_s, file});
    ASSERT_TRUE(images.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << lines.join(u'\n').toStdString();
    const QStringList columns = lines[2].simplified().split(u' ');
    EXPECT_EQ(columns.value(3), u"304") << lines[2].toStdString();
    EXPECT_LT(QFileInfo(file).size(), 500000);
}

TEST_F(ReportPage, SignatureShowsOnlyForAStoredSignature)
{
    QVariantMap zonder = bon(0, 0);
    zonder[u"id"_s] = u"B2"_s;
    db.insert(u"bon"_s, zonder);
    QVariantMap met = bon(0, 0);
    met[u"handtekening"_s] = png(30, 10);
    open(met);
    RapportBron b = bron();
    QImage transparent(30, 10, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    b.handtekening1 = transparent;
    rapport.Vul_Grids(b);
    // In memory, on white paper; no working file is left anywhere.
    ASSERT_FALSE(rapport.waarden().handtekening1.isNull());
    EXPECT_EQ(rapport.waarden().handtekening1.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_TRUE(rapport.waarden().handtekening2.isNull());
    EXPECT_FALSE(QFile::exists(u"h1.png"_s));
    // The next work order has no signature stored: the page still showing one changes nothing.
    FGlobals->Bontable.next();
    rapport.Vul_Grids(b);
    EXPECT_TRUE(rapport.waarden().handtekening1.isNull());
}

TEST_F(ReportPage, HeadingsCarryTheUsersTerms)
{
    open(bon(1, 1));
    RapportBron b = bron();
    b.opschriften.insert(u"LabelOpdrachtgever"_s, u"Klant"_s);
    b.opschriften.insert(u"LabelMonteur"_s, u"Chauffeur"_s);
    b.opschriften.insert(u"LabelWerktijd"_s, u"Uren"_s);
    b.opschriften.insert(u"LabelBenodigd"_s, u"Nog nodig"_s);
    rapport.Vul_Grids(b);
    const RapportWaarden &v = rapport.waarden();
    EXPECT_EQ(v.algemeen[0][2], u"Klant"_s);
    EXPECT_EQ(v.handtekeningKop[0], u"Handtekening Klant"_s);
    EXPECT_EQ(v.handtekeningKop[1], u"Naam Chauffeur"_s);
    EXPECT_EQ(v.handtekeningKop[2], u"Piet"_s);
    EXPECT_EQ(v.week[0][2], u"Uren"_s);
    EXPECT_EQ(v.benodigdKop, u"Nog nodig"_s);
    // Labels left out read as their default terms.
    EXPECT_EQ(v.algemeen[1][0], u"Opdrachtnr"_s);
    EXPECT_EQ(v.typeLabels[0], u"Regie"_s);
    EXPECT_EQ(v.typeLabels[8], u"Eigen3"_s);
}

TEST_F(ReportPage, MemoPrintsTheLinesThatFitWhole)
{
    QVariantMap v = bon(0, 0);
    v[u"werkzh"_s] = u"regel1\nregel2\nregel3\nregel4\nregel5"_s;
    open(v);
    const std::vector<Woord> w = pdfWoorden(pdf(bron()));
    EXPECT_NE(vind(w, u"regel3"_s), nullptr);
    EXPECT_EQ(vind(w, u"regel4"_s), nullptr);
    const Woord *eerste = vind(w, u"regel1"_s);
    ASSERT_NE(eerste, nullptr);
    EXPECT_GE(eerste->y0, 204 - 1);
}

/// The word's box lies within the cell from `links` to `rechts` (units), within a tenth of a unit.
void expectBinnen(const std::vector<Woord> &woorden, const QString &tekst, double links, double rechts)
{
    const Woord *w = vind(woorden, tekst);
    ASSERT_NE(w, nullptr) << tekst.toStdString();
    EXPECT_GE(w->x0, links - 0.1) << tekst.toStdString();
    EXPECT_LE(w->x1, rechts + 0.1) << tekst.toStdString();
}

TEST_F(ReportPage, NoTextIsCutHoweverLong)
{
    QVariantMap v = bon(1, 0);
    v[u"uurprijswerk"_s] = 6256789.9; // 7.5 hours: an amount of eight digits
    v[u"prijs1"_s] = 123456789.5;     // three of them: nine digits
    v[u"opdrachtgever"_s] = u"Installatiebedrijf Van der Heijden-Wolters en Zonen B.V. Afdeling Noord"_s;
    open(v);
    RapportBron b = bron();
    b.typeTekst = {u"Spoedreparatie buiten kantooruren met hoogwerker"_s, u"Kort"_s,
                   u"Onderhoudscontract jaarlijkse inspectie WKO-installatie"_s};
    b.opschriften.insert(u"LabelRegie"_s, u"Regiewerk op uurbasis volgens offerte"_s);
    rapport.Vul_Grids(b);
    EXPECT_EQ(rapport.waarden().week[9][2], u"46925924,25"_s);
    EXPECT_EQ(rapport.waarden().gebruikt.at(0)[4], u"370370368,50"_s);
    EXPECT_EQ(teBredeTeksten(rapport.waarden()), QStringList());

    const std::vector<Woord> w = pdfWoorden(pdf(b));
    // Amounts whole in their cells: the week's amount column, the part's price and amount.
    expectBinnen(w, u"46925924,25"_s, 640, 711);
    expectBinnen(w, u"123456789,50"_s, 569, 640);
    expectBinnen(w, u"370370368,50"_s, 640, 711);
    // Labels as wide as their texts, up to the next check box or the grid's edge.
    expectBinnen(w, u"hoogwerker"_s, 104, 286);
    expectBinnen(w, u"WKO-installatie"_s, 528, 712);
    expectBinnen(w, u"offerte"_s, 104, 286);
    expectBinnen(w, u"Noord"_s, 498, 711);
    for (const Woord &woord : w)
        EXPECT_FALSE(woord.tekst.contains(u'E') && woord.tekst.front().isDigit()) << woord.tekst.toStdString();
}

TEST_F(ReportPage, WorkbookShowsEveryTextWithAmountsAsNumbers)
{
    QVariantMap v = bon(1, 0);
    v[u"opm"_s] = u"Afspraak volgende week"_s; // the remarks' memo stands 2 units below "Totaal Ex"
    v[u"prijs1"_s] = 123456789.5;
    open(v);
    rapport.Vul_Grids(bron());
    const QString file = dir.filePath(u"klusvelnetje.xls.xlsx"_s);
    writeRapportXlsx(file, rapport.waarden());
    const QJsonObject book = test::readWithOpenpyxl(file);
    const QJsonObject cells = book[u"cells"_s].toObject();
    const QJsonObject heights = book[u"heights"_s].toObject();
    const QJsonObject widths = book[u"widths"_s].toObject();
    const auto rowOf = [](const QString &cell) { return cell.mid(cell.indexOf(QRegularExpression(u"\\d"_s))); };
    const auto columnOf = [](const QString &cell) { return cell.left(cell.indexOf(QRegularExpression(u"\\d"_s))); };

    // Every row with a text is at least a line of 9 pt high.
    QStringList amounts;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QString row = rowOf(it.key());
        EXPECT_GE(heights[row].toDouble(12), 12.0) << it.key().toStdString();
        const QJsonObject c = it.value().toObject();
        if (c[u"type"_s].toString() == u"n") {
            EXPECT_EQ(c[u"format"_s].toString(), u"#,##0.00") << it.key().toStdString();
            amounts << QString::number(c[u"value"_s].toDouble(), 'f', 2);
            // Wide enough to show the amount with its separators (a digit is about one unit).
            const double shown = QLocale(QLocale::Dutch).toString(c[u"value"_s].toDouble(), 'f', 2).size();
            EXPECT_GE(widths[columnOf(it.key())].toDouble(), shown) << it.key().toStdString();
        }
    }
    QString totaalEx;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.value().toObject()[u"value"_s].toString() == u"Totaal Ex")
            totaalEx = it.key();
    ASSERT_FALSE(totaalEx.isEmpty());
    // Its amount is a number in the same row.
    bool found = false;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (rowOf(it.key()) == rowOf(totaalEx) && it.value().toObject()[u"type"_s].toString() == u"n") {
            EXPECT_NEAR(it.value().toObject()[u"value"_s].toDouble(), 300.0 + 3 * 123456789.5, 0.001);
            found = true;
        }
    EXPECT_TRUE(found);
    for (const char *amount : {"300.00", "123456789.50", "370370368.50"})
        EXPECT_TRUE(amounts.contains(QLatin1StringView(amount))) << amount;
}

// libxlsxwriter writes the sizes, the page margins and the amounts with the C library, whose number
// conventions a Dutch desktop gives a decimal comma: the workbook must still open.
TEST_F(ReportPage, WorkbookIsValidUnderEveryDesktopsNumberConventions)
{
    QVariantMap v = bon(1, 0);
    v[u"prijs1"_s] = 1234.5;
    open(v);
    rapport.Vul_Grids(bron());
    const QString file = dir.filePath(u"klusvelnetje.xls.xlsx"_s);
    for (const char *desktop : test::kDesktopLocales) {
        SCOPED_TRACE(desktop);
        const test::CLibraryNumbers numbers(desktop);
        if (!numbers.isSet())
            continue;
        writeRapportXlsx(file, rapport.waarden());
        QList<double> amounts;
        const QJsonObject cells = test::readWithOpenpyxl(file)[u"cells"_s].toObject();
        for (const QJsonValue &c : cells)
            if (c[u"type"_s].toString() == u"n")
                amounts << c[u"value"_s].toDouble();
        EXPECT_TRUE(amounts.contains(3 * 1234.5)) << "openpyxl";
        // LibreOffice reads every number whole.
        amounts.clear();
        for (const QStringList &row : test::readWithLibreOffice(file, false))
            for (const QString &cell : row)
                amounts << test::libreOfficeNumber(cell);
        EXPECT_TRUE(amounts.contains(3 * 1234.5)) << "LibreOffice";
        EXPECT_TRUE(amounts.contains(300.0 + 3 * 1234.5)) << "LibreOffice";
    }
}

TEST_F(ReportPage, WorkbookNamesTheTextsItWritesCut)
{
    // Remarks longer than a cell holds are written cut at the cell's limit, and named, as the list
    // exports name theirs; the rest is written whole.
    QVariantMap v = bon(0, 0);
    const QString lang = u"Begin van de opmerkingen "_s + QString(40005 - 25, u'x');
    v[u"opm"_s] = lang;
    open(v);
    rapport.Vul_Grids(bron());
    const QString file = dir.filePath(u"klusvelnetje.xls.xlsx"_s);
    QStringList cut;
    writeRapportXlsx(file, rapport.waarden(), &cut);
    ASSERT_EQ(cut.size(), 1);
    // Read back as the import reads a workbook.
    const SheetData sheet = readSheet(file);
    QString cell;
    for (int r = 1; r <= sheet.rowCount(); ++r)
        for (int c = 1; c <= sheet.columnCount(); ++c)
            if (sheet.cell(r, c).startsWith(u"Begin van de opmerkingen"_s)) {
                char name[16];
                lxw_rowcol_to_cell(name, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1));
                cell = QString::fromLatin1(name);
                EXPECT_EQ(sheet.cell(r, c), lang.left(32767));
            }
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_EQ(cut.front(), u"cel %1: \"Begin van de opmerkingen xxxxx...\""_s.arg(cell));
    EXPECT_TRUE(cutTextsMessage(cut).endsWith(cut.front()));
}

TEST_F(ReportPage, CharactersOfEveryScriptArePrinted)
{
    QVariantMap v = bon(0, 0);
    v[u"opdrachtgever"_s] = u"東京電力"_s;
    v[u"contactpers"_s] = u"สวัสดี"_s;
    v[u"werklocatie"_s] = u"Zoë 😀"_s; // the PDF writer gives characters past the first plane no text
    open(v);
    const QString file = pdf(bron());
    QProcess text;
    text.start(u"pdftotext"_s, {file, u"-"_s});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    // The text as the reader maps it back: a CJK font maps some characters to their radicals.
    for (const QString &t : {u"東京電力"_s, u"สวัสดี"_s, u"Zoë"_s})
        EXPECT_TRUE(page.normalized(QString::NormalizationForm_KC).contains(t)) << t.toStdString() << "\n"
                                                                                << page.toStdString();
    // Drawn in the fonts that have them, not as empty boxes.
    QProcess fonts;
    fonts.start(u"pdffonts"_s, {file});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(list.contains(u"CJK"_s)) << list.toStdString();
    EXPECT_TRUE(list.contains(u"Thai"_s) || list.contains(u"Loma"_s)) << list.toStdString();
}

TEST_F(ReportPage, FileThatCannotBeCreatedGivesTheErrorAndNothingElse)
{
    open(bon(0, 0));
    rapport.Vul_Grids(bron());
    const QString file = dir.filePath(u"geen/rapport.pdf"_s);
    try {
        writeRapportPdf(file, rapport.waarden());
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), cannotCreateFileText(file));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
} // namespace klusvel
