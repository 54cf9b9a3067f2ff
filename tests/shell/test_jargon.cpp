// The user's own terms: the terminology file, the places each term reaches, and the terms dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>

#include "criteriafixture.h"
#include "data/inifile.h"
#include "shell/jargon.h"
#include "shell/klusvel.h"
#include "widgets/dbcontrols.h"
#include "widgets/elidedcaption.h"
#include "workorder/financieelpage.h"

using namespace Qt::StringLiterals;
using namespace klusvel;

namespace {

// Fixture for the terms tests. Its helpers read back every place a client or mechanic term
// reaches, drive the terms dialog by double-clicking a label, and read a key straight from the
// terms file, so each test can compare what the window shows with what was stored.
class JargonTest : public test::CriteriaWindowTest {
protected:
    /// The start-up's part: the week grid's headings, then the terms.
    void startUp()
    {
        // The grid's headings come first, as at start-up, so that init_jargon has rows to rename;
        // weekRow(2) showing "Arbeid" in StoredTermsReachEveryPlace depends on this order.
        test::child<FinancieelPage>(*window, "FinancieelPage1")->Init_StringGridWeek();
        init_jargon();
    }

    // Finds the client tab by its page widget rather than by a fixed index, so the tab order does
    // not matter. With no term the tab reads "OPDRACHTGEVER", the client term in capitals.
    QString tabOG() const
    {
        const QTabWidget *pages = test::child<QTabWidget>(*window, "PageControlOpdrachtgever");
        return pages->tabText(pages->indexOf(test::child<QWidget>(*window, "TabSheetOG")));
    }
    // Heading in column 0 of the week grid; rows 2, 3 and 4 carry the Werktijd, Overwerk and
    // Reistijd terms.
    QString weekRow(int row) const
    {
        return FinancieelPage::cellText(test::child<QTableWidget>(*window, "StringGridWeek"), 0, row);
    }

    /// Everything the terms of client and mechanic reach, in one list.
    QStringList clientAndMechanicPlaces() const
    {
        // The order matches kDesign and every list the tests compare against: four client places,
        // the signature label, three mechanic labels, then the two hour menus.
        const TFMain &m = *window;
        return {label("LabelOpdrachtgever")->text(),
                label("LabelOpdrachtgever2")->text(),
                test::child<QMenu>(m, "Opdrachtgever1")->title(),
                tabOG(),
                label("LabelHandtekening")->text(),
                label("LabelMonteur")->text(),
                label("LabelMonteur2")->text(),
                label("LabelMonteur3")->text(),
                test::child<QMenu>(m, "DatumMonteur1")->title(),
                test::child<QMenu>(m, "MonteurDatum1")->title()};
    }

    /// Double-clicks `label`; in the dialog that opens, checks what it shows, types `term` and
    /// presses OK (or Cancel when `ok` is false).
    void rename(QLabel *label, const QString &term, bool ok = true)
    {
        // Taken before the dialog opens, because the dialog must show the label's current caption,
        // which after an earlier rename is the term and not the key.
        const QString caption = label->text();
        bool opened = false;
        // The callback is registered before the double-click that opens the dialog and does all
        // its work inside it: it checks what the dialog shows, types the term and presses a
        // button.
        test::whenModalOpens([&](QWidget *w) {
            // Records whether the modal that opened is the terms dialog, so a double-click that
            // opens some other window fails the check after it.
            opened = w == startup().FJargon;
            EXPECT_EQ(startup().FJargon->LabelOrigin->text(), caption);
            // The entry field starts empty each time, even when a term is already stored for this
            // label.
            EXPECT_EQ(startup().FJargon->EditJargon->text(), QString());
            QTest::keyClicks(startup().FJargon->EditJargon, term);
            QTest::mouseClick(ok ? startup().FJargon->BitBtnOK : startup().FJargon->BitBtnCancel, Qt::LeftButton);
        });
        QTest::mouseDClick(label, Qt::LeftButton);
        // The label's name in the failure message tells which label did not open the dialog.
        EXPECT_TRUE(opened) << label->objectName().toStdString();
        // After OK or Cancel the dialog must be closed; FailedWriteIsShownAndKeepsTheDialogOpen
        // covers the case where OK leaves it up.
        EXPECT_FALSE(startup().FJargon->isVisible());
    }

    QString stored(const QString &key) const
    {
        // Reads the file itself, not a label. kGeenJargon comes back for an absent key, which lets
        // a test show that nothing was stored under a shown caption.
        return IniFile(jargonFileName()).readString(kJargonSection, key, kGeenJargon);
    }
};

// The design captions, in the order of clientAndMechanicPlaces. The tab holds the client term in
// capitals, and the signature label and hour menus hold fixed text around their terms.
const QStringList kDesign = {u"Opdrachtgever"_s,
                             u"Opdrachtgever"_s,
                             u"Opdrachtgever"_s,
                             u"OPDRACHTGEVER"_s,
                             u"Handtekening opdrachtgever"_s,
                             u"Monteur"_s,
                             u"Monteur"_s,
                             u"Monteur"_s,
                             u"Uren Datum/Monteur"_s,
                             u"Uren Monteur/Datum"_s};

} // namespace

TEST_F(JargonTest, WithoutAFileTheDesignCaptionsStay)
{
    startUp();
    EXPECT_EQ(clientAndMechanicPlaces(), kDesign);
    EXPECT_EQ(label("LabelBTW")->text(), u"BTW %"_s);
    EXPECT_EQ(weekRow(2), u"Werktijd"_s);
    EXPECT_EQ(label("LabelGebruikt")->text(), u"Gebruikte onderdelen"_s);
    // The key need not match the caption: the label shows "BTW %" but its key is "BTW". With a
    // term stored, the label shows only the term ("Tarief" in the next test).
    EXPECT_EQ(jargonKey(label("LabelBTW")), u"BTW"_s);
    // Of the five labels checked, LabelBTW alone keeps the arrow cursor; the four below show a
    // pointing hand.
    EXPECT_EQ(label("LabelBTW")->cursor().shape(), Qt::ArrowCursor);
    for (QLabel *l :
         {label("LabelProjectNr"), label("LabelWaakdienst"), label("LabelReistijd"), label("LabelBenodigd")})
        EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor) << l->objectName().toStdString();
}

TEST_F(JargonTest, StoredTermsReachEveryPlace)
{
    {
        // The block ends the IniFile's life before startUp reads the same file.
        IniFile ini(jargonFileName());
        const std::pair<const char16_t *, const char16_t *> terms[] = {
            {u"Opdrachtgever", u"Cliënt"}, {u"Monteur", u"Chauffeur"},
            {u"BTW", u"Tarief"},           {u"Werktijd", u"Arbeid"},
            {u"Overwerk", u"Extra"},       {u"Reistijd", u"Rijden"},
            {u"Projectnr", u"Werknr"},     {u"Opdrachtnr", u"Ordernr"},
            {u"Code", u"Kenmerk"},         {u"Werklocatie", u"Adres werk"},
            {u"Waakdienst", u"Storing"},   {u"Benodigde onderdelen", u"Bestellen"},
            {u"Contact", u"<->"}, // by hand: still no entry
        };
        for (const auto &[key, term] : terms)
            ini.writeString(kJargonSection, QString::fromUtf16(key), QString::fromUtf16(term));
    }
    startUp();
    // The tab expects "CLIëNT", with the ë left lower case. The signature label keeps its
    // "Handtekening " prefix, and the menus keep "Uren " and the "/Datum" parts around the term.
    EXPECT_EQ(clientAndMechanicPlaces(),
              (QStringList{u"Cliënt"_s, u"Cliënt"_s, u"Cliënt"_s, u"CLIëNT"_s, u"Handtekening Cliënt"_s, u"Chauffeur"_s,
                           u"Chauffeur"_s, u"Chauffeur"_s, u"Uren Datum/Chauffeur"_s, u"Uren Chauffeur/Datum"_s}));
    // Pairs of shown text and expected term. LabelWerktijd and week row 2 share the key Werktijd.
    // LabelContact stays "Contact" because its stored value is the "<->" marker. LabelGebruikt had
    // nothing written, so it keeps its design caption.
    const std::pair<QString, const char16_t *> places[] = {
        {label("LabelBTW")->text(), u"Tarief"},
        {weekRow(2), u"Arbeid"},
        {weekRow(3), u"Extra"},
        {weekRow(4), u"Rijden"},
        {label("LabelWerktijd")->text(), u"Arbeid"},
        {label("LabelProjectNr")->text(), u"Werknr"},
        {label("LabelProjectNr2")->text(), u"Werknr"},
        {label("LabelOpdrachtNr2")->text(), u"Ordernr"},
        {label("LabelCode2")->text(), u"Kenmerk"},
        {label("LabelWerkLocatie2")->text(), u"Adres werk"},
        {label("LabelWaakdienst")->text(), u"Storing"},
        {label("LabelBenodigd")->text(), u"Bestellen"},
        {label("LabelContact")->text(), u"Contact"},
        {label("LabelGebruikt")->text(), u"Gebruikte onderdelen"},
    };
    for (const auto &[shown, expected] : places)
        EXPECT_EQ(shown, QString::fromUtf16(expected));
}

TEST_F(JargonTest, DialogStoresTheTermWhichSurvivesARestart)
{
    startUp();
    // The term is stored under the label's key, Opdrachtgever, and reaches all five client places
    // at once.
    rename(label("LabelOpdrachtgever"), u"Klant"_s);
    EXPECT_EQ(stored(u"Opdrachtgever"_s), u"Klant"_s);
    const QStringList klant = {u"Klant"_s,
                               u"Klant"_s,
                               u"Klant"_s,
                               u"KLANT"_s,
                               u"Handtekening Klant"_s,
                               u"Monteur"_s,
                               u"Monteur"_s,
                               u"Monteur"_s,
                               u"Uren Datum/Monteur"_s,
                               u"Uren Monteur/Datum"_s};
    EXPECT_EQ(clientAndMechanicPlaces(), klant);

    // Cancel writes nothing and changes nothing.
    const QByteArray before = test::readFile(jargonFileName());
    // The file's bytes are compared before and after, so Cancel must leave the file exactly as it
    // was, not merely with the same terms.
    rename(label("LabelOpdrachtgever"), u"Relatie"_s, false);
    EXPECT_EQ(test::readFile(jargonFileName()), before);
    EXPECT_EQ(clientAndMechanicPlaces(), klant);

    // A new window gets its captions only from the file, so this shows the term outlived the old
    // window.
    closeWindow();
    makeWindow();
    startUp();
    EXPECT_EQ(clientAndMechanicPlaces(), klant);
}

TEST_F(JargonTest, SecondChangeEmptyTermAndNoEntryMarker)
{
    startUp();
    rename(label("LabelMonteur"), u"Chauffeur"_s);
    rename(label("LabelMonteur"),
           u"Technicus"_s); // the dialog shows "Chauffeur"; the key stays "Monteur"
    // The second rename overwrote the key Monteur; the caption it replaced, Chauffeur, never
    // became a key.
    EXPECT_EQ(stored(u"Monteur"_s), u"Technicus"_s);
    EXPECT_EQ(stored(u"Chauffeur"_s), kGeenJargon);
    EXPECT_EQ(test::child<QMenu>(*window, "MonteurDatum1")->title(), u"Uren Technicus/Datum"_s);

    // An empty term is stored as such and empties the label and its places.
    rename(label("LabelMonteur"), QString());
    // The empty term is written as an empty value, not removed and not written as the marker.
    EXPECT_TRUE(test::readFile(jargonFileName()).contains("Monteur=\n"));
    EXPECT_EQ(label("LabelMonteur")->text(), QString());
    EXPECT_EQ(label("LabelMonteur3")->text(), QString());
    // The menu keeps its fixed text around an empty term: "Uren Datum/" with nothing after it.
    EXPECT_EQ(test::child<QMenu>(*window, "DatumMonteur1")->title(), u"Uren Datum/"_s);

    // "<->" counts as no entry: the captions keep what they show until the next start.
    rename(label("LabelCode"), u"Kenmerk"_s);
    rename(label("LabelCode"), u"<->"_s);
    EXPECT_EQ(label("LabelCode")->text(), u"Kenmerk"_s);
    EXPECT_EQ(label("LabelCode2")->text(), u"Kenmerk"_s);
    closeWindow();
    makeWindow();
    startUp();
    // After the restart both labels show the design caption, so "Kenmerk" is no longer the stored
    // term.
    EXPECT_EQ(label("LabelCode")->text(), u"Code"_s);
    EXPECT_EQ(label("LabelCode2")->text(), u"Code"_s);
}

TEST_F(JargonTest, FailedWriteIsShownAndKeepsTheDialogOpen)
{
    startUp();
    // A folder in the file's place: no write gets through, not even as root.
    ASSERT_TRUE(QDir().mkpath(jargonFileName()));
    // Collects what would go to standard error, so the message can be compared exactly.
    QStringList errors;
    setStandardErrorSink([&errors](const QString &text) { errors << text; });
    bool stillOpen = false;
    // OK fails because of the folder, so the dialog must stay open; Escape then closes it, letting
    // the double-click below finish.
    test::whenModalOpens([&](QWidget *) {
        QTest::keyClicks(startup().FJargon->EditJargon, u"Klant"_s);
        QTest::mouseClick(startup().FJargon->BitBtnOK, Qt::LeftButton);
        // Read right after OK, still inside the callback, while the dialog would already be gone
        // if it had closed.
        stillOpen = startup().FJargon->isVisible();
        QTest::keyClick(startup().FJargon->EditJargon, Qt::Key_Escape);
    });
    QTest::mouseDClick(label("LabelOpdrachtgever"), Qt::LeftButton);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(startup().FJargon->isVisible());
    // Exactly one message, naming the path that could not be written.
    EXPECT_EQ(errors, QStringList{u"Unable to write to "_s + jargonFileName()});
    // The screen did not change either: every place keeps its design caption.
    EXPECT_EQ(clientAndMechanicPlaces(), kDesign);
}

TEST(JargonStartUp, StartUpAppliesTheTermsOverTheWeekGridAndStartsUnfiltered)
{
    // BaseFolder gives this test its own folder. The terms file is put in its data path as
    // jargon.ini, where start-up reads it.
    test::BaseFolder base;
    {
        IniFile ini(base.dataPath() + u"jargon.ini"_s);
        ini.writeString(kJargonSection, u"Werktijd"_s, u"Arbeid"_s);
        ini.writeString(kJargonSection, u"Opdrachtgever"_s, u"Klant"_s);
    }
    // No fixture makes the start-up windows here, so the test makes them itself and destroys them
    // at the end.
    createStartupWindows();
    // Any modal window that start-up opens is closed at once, so Init_Klusvel can run to its end.
    test::whenModalOpens([](QWidget *w) { w->close(); }, 30000);
    // Runs the real start-up with an argument list of the program name and the base folder.
    Init_Klusvel({u"klusvel"_s, base.path()});
    const TFMain &m = *startup().FMain;
    // Row 2 holds the stored term, so start-up applied the terms after filling the week grid.
    EXPECT_EQ(FinancieelPage::cellText(test::child<QTableWidget>(m, "StringGridWeek"), 0, 2), u"Arbeid"_s);
    EXPECT_EQ(
        test::child<QTabWidget>(m, "PageControlOpdrachtgever")
            ->tabText(
                test::child<QTabWidget>(m, "PageControlOpdrachtgever")->indexOf(test::child<QWidget>(m, "TabSheetOG"))),
        u"KLANT"_s);
    EXPECT_EQ(test::child<QLabel>(m, "LabelOpdrachtgever2")->text(), u"Klant"_s);
    // Start-up leaves the work-order table unfiltered and the client selector without a key.
    EXPECT_FALSE(FGlobals->Bontable.isFiltered());
    EXPECT_TRUE(test::child<DBLookupComboBox>(m, "DBLookupComboBoxOGSelect")->keyValue().isNull());
    EXPECT_NE(startup().FKalender, nullptr);
    Exit_Klusvel();
    destroyStartupWindows();
    // Sets the default locale back to C, so later tests do not run with a locale left by start-up.
    QLocale::setDefault(QLocale::c());
}

namespace {

/// Every caption that shows a term: the twenty labels and the places that repeat theirs.
QList<QLabel *> termCaptions(const TFMain &m)
{
    // Twenty labels, then eight that repeat the term of one of them, 28 in all: the count the
    // readability test names.
    return {test::child<QLabel>(m, "LabelProjectNr"),
            test::child<QLabel>(m, "LabelOpdrachtNr"),
            test::child<QLabel>(m, "LabelCode"),
            test::child<QLabel>(m, "LabelOpdrachtgever"),
            test::child<QLabel>(m, "LabelContact"),
            test::child<QLabel>(m, "LabelWerklocatie"),
            test::child<QLabel>(m, "LabelWerkzaamheden"),
            test::child<QLabel>(m, "LabelRegie"),
            test::child<QLabel>(m, "LabelProject"),
            test::child<QLabel>(m, "LabelInspectie"),
            test::child<QLabel>(m, "LabelMeerwerk"),
            test::child<QLabel>(m, "LabelGereed"),
            test::child<QLabel>(m, "LabelWaakdienst"),
            test::child<QLabel>(m, "LabelWerktijd"),
            test::child<QLabel>(m, "LabelOverwerk"),
            test::child<QLabel>(m, "LabelReistijd"),
            test::child<QLabel>(m, "LabelBTW"),
            test::child<QLabel>(m, "LabelMonteur"),
            test::child<QLabel>(m, "LabelGebruikt"),
            test::child<QLabel>(m, "LabelBenodigd"),
            test::child<QLabel>(m, "LabelProjectNr2"),
            test::child<QLabel>(m, "LabelOpdrachtNr2"),
            test::child<QLabel>(m, "LabelCode2"),
            test::child<QLabel>(m, "LabelWerkLocatie2"),
            test::child<QLabel>(m, "LabelOpdrachtgever2"),
            test::child<QLabel>(m, "LabelMonteur2"),
            test::child<QLabel>(m, "LabelMonteur3"),
            test::child<QLabel>(m, "LabelHandtekening")};
}

} // namespace

// A renamed label grows with its term: "Kenmerk" in the place of "Code" shows whole.
TEST_F(JargonTest, RenamedLabelsGrowWithTheirTerm)
{
    startUp();
    // Shown, so the layout has given the labels their real widths before the check.
    window->show();
    rename(label("LabelCode"), u"Kenmerk"_s);
    // Both the renamed label and the one that repeats its key must be at least as wide as their
    // text needs.
    for (QLabel *label : {label("LabelCode"), label("LabelCode2")})
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
}

// Any term the dialog takes is readable in each of the 28 places that show one: whole where the
// caption has room for it, else its beginning with "…" and the whole term as tooltip. No caption
// runs past the edge of its page or over a control beside it, and the text that reports print
// stays whole.
TEST_F(JargonTest, EveryTermTheDialogTakesIsReadableInEveryPlace)
{
    startUp();
    // A fixed window size, so whether a term gets cut depends on the term and not on the screen.
    window->resize(1204, 727);
    window->show();
    // Geometry is only settled once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Terms of growing length up to forty characters, the longest a term can be (see
    // APastedTermIsOneShortLine); W is a wide letter, so 40 W's is the hardest case.
    const QString terms[] = {u"Opdrachtgeversnummer"_s, u"Werkzaamheden werkplaats en montage"_s,
                             u"Contactpersoon opdrachtgever bij locatie"_s, QString(20, u'W'), QString(40, u'W')};
    for (const QString &term : terms) {
        {
            IniFile ini(jargonFileName());
            for (QLabel *label : termCaptions(*window))
                if (!jargonKey(label).isEmpty())
                    ini.writeString(kJargonSection, jargonKey(label), term);
        }
        // Applies the file again to the open window, without a restart.
        init_jargon();
        for (QLabel *label : termCaptions(*window)) {
            const std::string where = label->objectName().toStdString() + " with \"" + term.toStdString() + "\"";
            // endsWith rather than equality, because the signature label shows "Handtekening "
            // before the term.
            EXPECT_TRUE(label->text().endsWith(term)) << where;
            QWidget *page = label->parentWidget();
            // right() is the last pixel column, so it may be at most one less than the page's
            // width.
            EXPECT_LE(label->geometry().right(), page->width() - 1) << where << " runs past its page";
            for (QWidget *beside : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                // Labels may overlap one another; only visible widgets that are not labels count
                // as controls.
                const bool control = beside != label && beside->isVisible() && !qobject_cast<QLabel *>(beside);
                EXPECT_FALSE(control && beside->geometry().intersects(label->geometry()))
                    << where << " runs over " << beside->objectName().toStdString();
            }
            // A caption with room for its whole text needs no cut marker and no tooltip.
            if (label->width() >= label->sizeHint().width())
                continue;
            // Cut: it says so with "…", and its tooltip is the whole text.
            EXPECT_TRUE(isCaptionCut(*label)) << where;
            // A tooltip request at a point inside the label, sent directly so that no hover timing
            // is involved.
            QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(label, &help);
            // The tooltip must be the label's text, which the endsWith check above shows still
            // holds the whole term.
            EXPECT_EQ(QToolTip::text(), label->text()) << where;
            // Hidden so that the next label's check reads its own tooltip.
            QToolTip::hideText();
        }
    }
}

// A term is one line of at most forty characters: a pasted text of many lines or a megabyte
// becomes one short line in the file and on the label, and the terms after it survive a restart.
TEST_F(JargonTest, APastedTermIsOneShortLine)
{
    startUp();
    {
        IniFile ini(jargonFileName());
        // A term stored for another key before the paste. The pasted text holds line breaks,
        // "[Jargon]" and key=value lines, none of which may become entries of their own.
        ini.writeString(kJargonSection, u"Werklocatie"_s, u"Plek"_s);
    }
    const QString pasted = u"Klant\r\nWerklocatie=kapot\n[Jargon]\nMonteur=X"_s;
    test::whenModalOpens([&](QWidget *) {
        // The clipboard is set inside the callback, then its text is pasted with the platform's
        // paste keys.
        QApplication::clipboard()->setText(pasted);
        QTest::keySequence(startup().FJargon->EditJargon, QKeySequence::Paste);
        QTest::mouseClick(startup().FJargon->BitBtnOK, Qt::LeftButton);
    });
    QTest::mouseDClick(label("LabelOpdrachtgever"), Qt::LeftButton);
    const QString term = label("LabelOpdrachtgever")->text();
    EXPECT_FALSE(term.contains(u'\n') || term.contains(u'\r')) << term.toStdString();
    EXPECT_LE(term.size(), 40);

    closeWindow();
    makeWindow();
    startUp();
    // After the restart the term reads back as shown, Werklocatie keeps "Plek" and Monteur keeps
    // its design caption, so "Werklocatie=kapot" and "Monteur=X" did not become entries.
    EXPECT_EQ(label("LabelOpdrachtgever")->text(), term);
    EXPECT_EQ(label("LabelWerklocatie")->text(), u"Plek"_s);
    EXPECT_EQ(label("LabelMonteur")->text(), u"Monteur"_s);

    // A megabyte typed into the file by hand shows as its first forty characters, and the window
    // repaints at once.
    {
        IniFile ini(jargonFileName());
        // 1 << 20 = 1,048,576 characters, written straight to the file without going through the
        // dialog.
        ini.writeString(kJargonSection, u"Contact"_s, QString(1 << 20, u'x'));
    }
    init_jargon();
    // Reading the file cuts the term to its first forty characters.
    EXPECT_EQ(label("LabelContact")->text(), QString(40, u'x'));
    window->show();
    QElapsedTimer clock;
    clock.start();
    label("LabelContact")->repaint();
    // A single repaint of the label must finish in under 500 ms.
    EXPECT_LT(clock.elapsed(), 500);
}

// A tab or another control character pasted into a term becomes one blank, in the file and on the
// label, as a line break does.
TEST_F(JargonTest, APastedTabOrControlCharacterIsOneBlank)
{
    startUp();
    // Each run of tabs, line breaks or other control characters becomes one blank: three tabs give
    // one blank, so does "\r\n\t", and BEL and ESC each give one.
    const std::pair<QString, QString> cases[] = {{u"Klant\tnummer"_s, u"Klant nummer"_s},
                                                 {u"Klant\t\t\tnr"_s, u"Klant nr"_s},
                                                 {u"Klant\r\n\tnr"_s, u"Klant nr"_s},
                                                 {u"A\u0007B\u001bC"_s, u"A B C"_s}};
    for (const auto &[pasted, expected] : cases) {
        test::whenModalOpens([&](QWidget *) {
            QApplication::clipboard()->setText(pasted);
            QTest::keySequence(startup().FJargon->EditJargon, QKeySequence::Paste);
            QTest::mouseClick(startup().FJargon->BitBtnOK, Qt::LeftButton);
        });
        QTest::mouseDClick(label("LabelOpdrachtgever"), Qt::LeftButton);
        EXPECT_EQ(label("LabelOpdrachtgever")->text(), expected);
        // The file holds the same cleaned text. "<->" as the default makes a missing key fail the
        // comparison.
        EXPECT_EQ(IniFile(jargonFileName()).readString(kJargonSection, u"Opdrachtgever"_s, u"<->"_s), expected);
    }
}

// A terms file that a Windows program wrote, in its code page or in UTF-16, shows its ’ € – as
// written; the first term stored afterwards keeps them, and the file becomes UTF-8.
TEST_F(JargonTest, TermsFilesFromWindowsShowTheirCharacters)
{
    // Two files from Windows in different encodings; each run starts from a fresh copy and a new
    // window.
    for (const char *name : {"jargon-windows1252.ini", "jargon-utf16le.ini"}) {
        QFile::remove(jargonFileName());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KLUSVEL_SOURCE_DIR "/tests/data/ini/") + QLatin1String(name), jargonFileName()));
        // A copy takes the source's permissions; owner read and write lets the rename below store
        // a term.
        QFile::setPermissions(jargonFileName(), QFile::ReadOwner | QFile::WriteOwner);
        closeWindow();
        makeWindow();
        startUp();
        // ’ and € are outside Latin-1, so they show only when the file's encoding was read
        // correctly.
        EXPECT_EQ(label("LabelOpdrachtgever")->text(), u"Klant\u2019s \u20ac"_s) << name;
        EXPECT_EQ(label("LabelWerklocatie")->text(), u"Plaats \u2013 buiten"_s) << name;
        // The trailing blank in "Chauffeur " is kept as written.
        EXPECT_EQ(label("LabelMonteur")->text(), u"Chauffeur "_s) << name;
        // Storing one term rewrites the whole file, and the terms read from the old encoding must
        // survive that.
        rename(label("LabelContact"), u"Persoon"_s);
        closeWindow();
        makeWindow();
        startUp();
        EXPECT_EQ(label("LabelOpdrachtgever")->text(), u"Klant\u2019s \u20ac"_s) << name;
        EXPECT_EQ(label("LabelContact")->text(), u"Persoon"_s) << name;
        // These bytes are the UTF-8 forms of ’ and €, so the rewritten file is UTF-8.
        EXPECT_TRUE(test::readFile(jargonFileName()).contains("Klant\xE2\x80\x99s \xE2\x82\xAC")) << name;
    }
}
