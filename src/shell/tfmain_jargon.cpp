// The user's own terms on the main window: which labels can be renamed, where else each term
// shows, and the double-click that opens the terms dialog.
#include "shell/jargon.h"

#include <iterator>

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include "data/globals.h"
#include "data/inifile.h"
#include "data/terms.h"
#include "shell/klusvel.h"
#include "shell/listpanel.h"
#include "shell/tfjargon.h"
#include "shell/tfmain.h"
#include "widgets/elidedcaption.h"
#include "widgets/standarderror.h"
#include "workorder/financieelpage.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

// The default term is kept on the label itself, so a second change of the same label writes the
// same key whatever the label shows by then.
constexpr char kKeyProperty[] = "jargonKey";
constexpr char kRoomProperty[] = "captionRoom";

// Only the letters a to z change: a term such as "Cliënt" keeps its accented letter as typed.
QString upperAsciiOnly(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

// Opens the terms dialog on a double-click of a renamable label.
class JargonDoubleClick final : public QObject {
public:
    explicit JargonDoubleClick(TFMain *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            runGuarded([&] { m_window->LabelProjectNrDblClick(static_cast<QLabel *>(watched)); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFMain *m_window;
};

} // namespace

// The labels that carry the renamable terms, in the order in which the terms are applied; each
// finds its default term, its key in the terminology file, by its name.
std::array<QLabel *, 20> TFMain::jargonLabels() const
{
    static_assert(20 == std::size(kRenamableTerms));
    const FinancieelPage &page = *FinancieelPage1;
    return {
        LabelProjectNr,   LabelOpdrachtNr,    LabelCode,       LabelOpdrachtgever, LabelContact,
        LabelWerklocatie, LabelWerkzaamheden, LabelRegie,      LabelProject,       LabelInspectie,
        LabelMeerwerk,    LabelGereed,        LabelWaakdienst, LabelWerktijd,      LabelOverwerk,
        LabelReistijd,    LabelBTW,           LabelMonteur,    page.LabelGebruikt, page.LabelBenodigd,
    };
}

QString jargonTerm(const QString &text)
{
    // A pasted tab or other control character would show as a wide gap or a box: each run of them,
    // line breaks among them, becomes one blank.
    const QString pasted = text.left(4 * kMaxJargonLength);
    QString term;
    term.reserve(pasted.size());
    bool inControl = false;
    for (const QChar c : pasted) {
        const bool control = c.category() == QChar::Other_Control;
        if (!control)
            term += c;
        else if (!inControl)
            term += u' ';
        inControl = control;
    }
    return oneLine(term).left(kMaxJargonLength);
}

void setCaptionRoom(QLabel *label, int room)
{
    label->setProperty(kRoomProperty, room);
    fitCaption(label);
}

void fitCaption(QLabel *label)
{
    const int room = label->property(kRoomProperty).toInt();
    const QSize hint = label->sizeHint();
    label->resize(room > 0 ? std::min(hint.width(), room) : hint.width(), label->height());
}

QString jargonFileName() { return paths().Datapad + u"jargon.ini"_s; }

QString jargonKey(const QLabel *label) { return label->property(kKeyProperty).toString(); }

void TFMain::connectJargon()
{
    auto *doubleClick = new JargonDoubleClick(this);
    for (QLabel *label : jargonLabels()) {
        // A term is shown as typed, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->installEventFilter(doubleClick);
        if (label != LabelBTW)
            label->setCursor(Qt::PointingHandCursor);
    }
    for (QLabel *label : {LabelProjectNr2, LabelOpdrachtNr2, LabelCode2, LabelWerkLocatie2, LabelOpdrachtgever2,
                          LabelHandtekening, LabelMonteur2, LabelMonteur3})
        label->setTextFormat(Qt::PlainText);
    // A caption grows with its term up to the room it has (the field under it, the next column);
    // a longer term shows its beginning with "…" and whole as the caption's tooltip.
    for (QLabel *label : termCaptions())
        elideWhenCut(*label);
}

QList<QLabel *> TFMain::termCaptions() const
{
    QList<QLabel *> captions;
    for (QLabel *label : jargonLabels())
        captions << label;
    captions << QList<QLabel *>{LabelProjectNr2,     LabelOpdrachtNr2,  LabelCode2,    LabelWerkLocatie2,
                                LabelOpdrachtgever2, LabelHandtekening, LabelMonteur2, LabelMonteur3};
    return captions;
}

void TFMain::LabelProjectNrDblClick(QLabel *sender) { Toon_FJargon(sender); }

void init_jargon()
{
    const IniFile jargonini(jargonFileName());
    for (QLabel *label : startup().FMain->jargonLabels()) {
        label->setProperty(kKeyProperty, defaultTerm(label->objectName()));
        Haal_Jargon(jargonini, label);
    }
}

void Haal_Jargon(const IniFile &jargonini, QLabel *L)
{
    const QString key = jargonKey(L);
    const QString stored = jargonini.readString(kJargonSection, key, kGeenJargon);
    if (stored == kGeenJargon)
        return;
    // A file edited by hand may hold any length: a label of a megabyte would stall every repaint.
    const QString s = jargonTerm(stored);
    L->setText(s);
    fitCaption(L);

    TFMain &m = *startup().FMain;
    const auto show = [](QLabel *label, const QString &text) {
        label->setText(text);
        fitCaption(label);
    };
    if (key == u"Werktijd")
        FinancieelPage::setCellText(m.FinancieelPage1->StringGridWeek, 0, 2, s);
    else if (key == u"Overwerk")
        FinancieelPage::setCellText(m.FinancieelPage1->StringGridWeek, 0, 3, s);
    else if (key == u"Reistijd")
        FinancieelPage::setCellText(m.FinancieelPage1->StringGridWeek, 0, 4, s);
    else if (key == u"Monteur") {
        show(m.LabelMonteur2, s);
        show(m.LabelMonteur3, s);
        m.DatumMonteur1->setTitle(u"Uren Datum/"_s + s);
        m.MonteurDatum1->setTitle(u"Uren "_s + s + u"/Datum"_s);
    } else if (key == u"Opdrachtgever") {
        QTabWidget &pages = m.opdrachtgeverPanel().pages();
        pages.setTabText(pages.indexOf(m.TabSheetOG), upperAsciiOnly(s));
        show(m.LabelOpdrachtgever2, s);
        m.Opdrachtgever1->setTitle(s);
        show(m.LabelHandtekening, u"Handtekening "_s + s);
    } else if (key == u"Projectnr")
        show(m.LabelProjectNr2, s);
    else if (key == u"Opdrachtnr")
        show(m.LabelOpdrachtNr2, s);
    else if (key == u"Code")
        show(m.LabelCode2, s);
    else if (key == u"Werklocatie")
        show(m.LabelWerkLocatie2, s);
}

} // namespace klusvel
