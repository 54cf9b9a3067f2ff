#include "shell/tfjargon.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/inifile.h"
#include "shell/jargon.h"
#include "shell/klusvel.h"
#include "widgets/screencentre.h"
#include "widgets/standarderror.h"

namespace klusvel {

namespace {

constexpr int kBreedte = 258;
constexpr int kHoogte = 171;

} // namespace

TFJargon::TFJargon(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FJargon"));
    setWindowTitle(QStringLiteral("Jargon"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kBreedte, kHoogte);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, kBreedte - 16, 114);
    LabelOrigin = new QLabel(GroupBox1);
    LabelOrigin->setObjectName(QStringLiteral("LabelOrigin"));
    LabelOrigin->setTextFormat(Qt::PlainText);
    LabelOrigin->setAlignment(Qt::AlignCenter);
    LabelOrigin->setGeometry(8, 24, GroupBox1->width() - 16, 20);
    EditJargon = new QLineEdit(GroupBox1);
    EditJargon->setObjectName(QStringLiteral("EditJargon"));
    EditJargon->setGeometry(24, 60, GroupBox1->width() - 48, 24);
    // A term is one line of a sensible length; a pasted text longer than that is cut.
    EditJargon->setMaxLength(kMaxJargonLength);

    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setGeometry(8, 134, 90, 28);
    BitBtnCancel->setAutoDefault(false);
    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setGeometry(kBreedte - 98, 134, 90, 28);
    BitBtnOK->setDefault(true);
    connect(BitBtnCancel, &QPushButton::clicked, this, guard(this, &TFJargon::BitBtnCancelClick));
    connect(BitBtnOK, &QPushButton::clicked, this, guard(this, &TFJargon::BitBtnOKClick));
    setTabOrder(EditJargon, BitBtnOK);
    setTabOrder(BitBtnOK, BitBtnCancel);
}

void TFJargon::BitBtnOKClick()
{
    if (!aanroeper)
        return;
    {
        // The term goes in as typed, an empty one included. A failed write travels on from here,
        // so nothing is re-applied and the dialog stays open.
        IniFile jargonini(jargonFileName());
        // A pasted text may hold line breaks: the term is its one line.
        jargonini.writeString(kJargonSection, jargonKey(aanroeper), jargonTerm(EditJargon->text()));
    }
    init_jargon();
    accept();
}

void TFJargon::BitBtnCancelClick() { reject(); }

void Toon_FJargon(QLabel *sender)
{
    startup().FJargon->aanroeper = sender;
    startup().FJargon->LabelOrigin->setText(sender->text());
    startup().FJargon->EditJargon->clear();
    startup().FJargon->EditJargon->setFocus();
    centreOnScreen(*startup().FJargon);
    startup().FJargon->exec();
}

} // namespace klusvel
