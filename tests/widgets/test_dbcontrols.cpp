/*
 * Exercises the data-aware widgets against a ListDatabase that holds two work orders in bon and
 * three rows in opdrachtgever. Each test builds the WorkOrders fixture and binds controls to one
 * field of the bon dataset. It then drives them with QTest key and mouse events or with dataset
 * moves. Afterwards it checks the dataset's state and values, what the database stored, and what
 * each control shows. After a move, the tests expect a control to show the new record only once
 * flushDataControls runs or the event loop processes events. Error sinks and modal handlers are
 * installed just before the action that triggers them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

#include "../shell/listtestdb.h"
#include "data/errors.h"
#include "shell/application.h"
#include "widgets/dbcontrols.h"

using namespace klusvel;
using namespace Qt::Literals::StringLiterals;
using klusvel::test::ListDatabase;

namespace {

// Encodes an 8x6 image filled with one colour as PNG bytes in memory, so a blob field holds a real
// picture. The fixture stores a red one for B1, and the DBImage test reads pixel (1,1) back as
// red.
QByteArray pngBytes(QColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Two work orders that came in from the server (synced) and two clients.
struct WorkOrders {
    // B1 gets synced 1, tw1 1 and a PNG. B2 gets synced 1, tw1 0 and bytes that are no image. Both
    // datasets are opened, and the tests expect bon to start on B1 in Browse.
    WorkOrders()
    {
        db.exec(u"INSERT INTO bon (id, bonnr, opdrachtgever, synced, tw1, handtekening) VALUES "
                "('B1', '1001', 'Jansen', 1, 1, ?), ('B2', '1002', 'Pietersen', 1, 0, ?)"_s,
                {pngBytes(Qt::red), QByteArray("geen plaatje")});
        db.exec(u"INSERT INTO opdrachtgever (id, naam) VALUES ('O1', 'Jansen'), ('O2', 'Aalders'), "
                "('O3', 'Pietersen')"_s);
        bon = db.dataset(u"bon"_s);
        clients = db.dataset(u"opdrachtgever"_s);
        bon->open();
        clients->open();
    }

    // Declared before the datasets, so it is constructed first and destroyed after the datasets it
    // handed out.
    ListDatabase db;
    std::unique_ptr<Dataset> bon;
    std::unique_ptr<Dataset> clients;
};

} // namespace

// Typing puts bon in Edit and clears synced at once. The next move posts B1, while B2's synced
// stays 1.
TEST(DBEdit, TypingEditsTheRecordClearsSyncedAndAMovePostsIt)
{
    WorkOrders w;
    DBEdit edit(*w.bon, u"bonnr"_s);
    edit.show();
    EXPECT_EQ(edit.text(), u"1001"_s);
    EXPECT_TRUE(edit.isEnabled());

    edit.setFocus();
    // Puts the cursor after "1001", so "7" appends to give "10017". Backspace removes the 7, and
    // "9" then gives "10019".
    edit.end(false);
    QTest::keyClicks(&edit, u"7"_s);
    EXPECT_EQ(w.bon->state(), DatasetState::Edit);
    EXPECT_FALSE(w.bon->asBoolean(u"synced"_s));
    EXPECT_EQ(w.bon->asString(u"bonnr"_s), u"10017"_s);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, u"9"_s);
    EXPECT_EQ(w.bon->asString(u"bonnr"_s), u"10019"_s);

    w.bon->next();
    // The move has already posted B1; the flush only makes the edit show B2 before its text is
    // read.
    flushDataControls();
    EXPECT_EQ(w.bon->state(), DatasetState::Browse);
    EXPECT_EQ(w.db.stored(u"bon"_s, u"B1"_s, u"bonnr"_s).toString(), u"10019"_s);
    EXPECT_EQ(w.db.stored(u"bon"_s, u"B1"_s, u"synced"_s).toInt(), 0);
    EXPECT_EQ(edit.text(), u"1002"_s);
    EXPECT_EQ(w.db.stored(u"bon"_s, u"B2"_s, u"synced"_s).toInt(), 1);
}

// prijs 1250 shows as "1.250,00": the dot groups thousands and the comma separates decimals, both
// when shown and when typed.
TEST(DBEdit, MoneyFieldsShowAndTakeTheProcessNumberFormat)
{
    ListDatabase db;
    db.exec(u"INSERT INTO onderdeel (id, bestelnr, prijs) VALUES ('A', 'K1', 1250)"_s);
    auto parts = db.dataset(u"onderdeel"_s);
    parts->open();
    DBEdit price(*parts, u"prijs"_s);
    price.show();
    EXPECT_EQ(price.text(), u"1.250,00"_s);

    price.setFocus();
    // Selecting all makes the typed text replace the shown value; "1.999,5" reads as 1999.5.
    price.selectAll();
    QTest::keyClicks(&price, u"1.999,5"_s);
    EXPECT_DOUBLE_EQ(parts->asFloat(u"prijs"_s), 1999.5);
    QTest::keyClicks(&price, u"x"_s); // not a number: the field keeps what it had
    EXPECT_DOUBLE_EQ(parts->asFloat(u"prijs"_s), 1999.5);
    price.selectAll();
    // Deleting all the text makes the field null rather than zero.
    QTest::keyClick(&price, Qt::Key_Delete);
    EXPECT_TRUE(parts->isNull(u"prijs"_s));
    QTest::keyClicks(&price, u"12,25"_s);
    parts->post();
    EXPECT_DOUBLE_EQ(db.stored(u"onderdeel"_s, u"A"_s, u"prijs"_s).toDouble(), 12.25);
    EXPECT_EQ(price.text(), u"12,25"_s);
    // Losing focus keeps "12,25" as it is.
    price.clearFocus();
    EXPECT_EQ(price.text(), u"12,25"_s);

    // A dot from a number pad's decimal key where it cannot separate thousands: twelve and a half.
    const auto typeAndLeave = [&](const QString &typed, Qt::KeyboardModifiers modifiers) {
        // Clears the field, types with the given modifiers and posts. It then sends a focus-out
        // directly, so the control reformats its text as it does when the user tabs away.
        price.selectAll();
        QTest::keyClick(&price, Qt::Key_Delete);
        QTest::keyClicks(&price, typed, modifiers);
        parts->post();
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&price, &leave);
    };
    // "12.50" from the keypad is stored as 12.5 and shown as "12,50".
    typeAndLeave(u"12.50"_s, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(db.stored(u"onderdeel"_s, u"A"_s, u"prijs"_s).toDouble(), 12.5);
    EXPECT_EQ(price.text(), u"12,50"_s);

    // The same under the C library's number conventions of a Dutch or German desktop.
    for (const char *desktop : test::kDesktopLocales) {
        SCOPED_TRACE(desktop);
        // If this desktop's locale cannot be set here, isSet is false and that desktop is skipped.
        const test::CLibraryNumbers numbers(desktop);
        if (!numbers.isSet())
            continue;
        // The typed text must still read as 1059.69, whatever the C library's own decimal and
        // grouping characters are.
        typeAndLeave(u"1.059,69"_s, Qt::NoModifier);
        EXPECT_EQ(price.text(), u"1.059,69"_s);
        EXPECT_DOUBLE_EQ(db.stored(u"onderdeel"_s, u"A"_s, u"prijs"_s).toDouble(), 1059.69);
    }
}

// The AfterEdit handler throws on the first keystroke. The error text reaches the standard error
// sink, the edit falls back to "1001" and nothing is stored.
TEST(DBEdit, AFailingEditHookReachesTheCallerAndTheControlShowsTheStoredValue)
{
    WorkOrders w;
    w.bon->addHandler(DatasetEvent::AfterEdit, [](Dataset &) { throw Error(u"geweigerd"_s); });
    DBEdit edit(*w.bon, u"bonnr"_s);
    edit.show();
    edit.setFocus();
    QStringList shown;
    // Collects shown texts only around the keystroke; the sink is emptied right after, so later
    // tests are not caught.
    setStandardErrorSink([&shown](const QString &text) { shown << text; });
    QTest::keyClicks(&edit, u"5"_s);
    setStandardErrorSink({});
    EXPECT_EQ(shown, QStringList{u"geweigerd"_s});
    EXPECT_EQ(edit.text(), u"1001"_s);
    EXPECT_EQ(w.db.stored(u"bon"_s, u"B1"_s, u"bonnr"_s).toString(), u"1001"_s);
}

// The controls are never shown, yet they still follow the record and react to close and open.
TEST(DBControls, FollowTheRecordAndAreDisabledWhileClosed)
{
    WorkOrders w;
    DBEdit edit(*w.bon, u"bonnr"_s);
    DBMemo memo(*w.bon, u"opdrachtgever"_s);
    DBCheckBox box(*w.bon, u"tw1"_s);
    DBComboBox combo(*w.bon, u"opdrachtgever"_s);
    const QList<QWidget *> controls{&edit, &memo, &box, &combo};
    // No flush is needed here: a new control shows the current record as soon as it is built.
    EXPECT_EQ(memo.toPlainText(), u"Jansen"_s);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(combo.currentText(), u"Jansen"_s);

    w.bon->next();
    flushDataControls();
    EXPECT_EQ(edit.text(), u"1002"_s);
    EXPECT_EQ(memo.toPlainText(), u"Pietersen"_s);
    EXPECT_FALSE(box.isChecked());

    // Closing disables every control and empties the edit at once, without a flush.
    w.bon->close();
    for (QWidget *c : controls)
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
    EXPECT_EQ(edit.text(), QString());
    // Reopening re-enables them, and after the flush the edit shows the first record again.
    w.bon->open();
    flushDataControls();
    for (QWidget *c : controls)
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();
    EXPECT_EQ(edit.text(), u"1001"_s);
}

TEST(DBControls, ABurstOfMovesShowsOnlyTheLastRecordOnceTheEventLoopRuns)
{
    WorkOrders w;
    // Adds B03 to B40: the id is zero-padded to width 2, and tw1 alternates with i % 2, so B40 has
    // tw1 0 and no picture.
    for (int i = 3; i <= 40; ++i)
        w.db.exec(u"INSERT INTO bon (id, bonnr, opdrachtgever, werkzh, tw1) VALUES (?, ?, ?, ?, ?)"_s,
                  {u"B%1"_s.arg(i, 2, 10, QChar(u'0')), QString::number(1000 + i), u"Klant %1"_s.arg(i),
                   u"werk %1"_s.arg(i), i % 2});
    w.bon->refresh();
    DBEdit edit(*w.bon, u"bonnr"_s);
    DBMemo memo(*w.bon, u"werkzh"_s);
    DBCheckBox box(*w.bon, u"tw1"_s);
    DBLookupComboBox lookup(*w.bon, u"opdrachtgever"_s, *w.clients, u"naam"_s);
    DBImage picture(*w.bon, u"handtekening"_s);
    for (QWidget *c : std::initializer_list<QWidget *>{&edit, &memo, &box, &lookup, &picture})
        c->show();
    // Count how often each control replaces its shown text, so the test can tell one refresh from
    // one per move.
    int editShown = 0;
    int memoShown = 0;
    int lookupShown = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&]() { ++editShown; });
    QObject::connect(&memo, &QPlainTextEdit::textChanged, [&]() { ++memoShown; });
    QObject::connect(&lookup, &QComboBox::currentTextChanged, [&]() { ++lookupShown; });
    // Before the walk, the picture holds B1's red PNG.
    ASSERT_TRUE(picture.hasPicture());

    // Walks every record to the end. None of the counters move, because no control refreshes
    // during the burst.
    w.bon->first();
    while (!w.bon->eof())
        w.bon->next();
    ASSERT_EQ(w.bon->asString(u"bonnr"_s), u"1040"_s);
    EXPECT_EQ(editShown, 0);
    EXPECT_EQ(memoShown, 0);
    EXPECT_EQ(lookupShown, 0);

    // A single pass of the event loop shows only the final record, and each text signal fires
    // exactly once.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text(), u"1040"_s);
    EXPECT_EQ(memo.toPlainText(), u"werk 40"_s);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(lookup.currentText(), u"Klant 40"_s);
    EXPECT_FALSE(picture.hasPicture());
    EXPECT_EQ(editShown, 1);
    EXPECT_EQ(memoShown, 1);
    EXPECT_EQ(lookupShown, 1);
    EXPECT_EQ(w.bon->state(), DatasetState::Browse);
}

// flushDataControls refreshes every waiting control at once, including when one control in the
// waiting set was destroyed after the move.
TEST(DBControls, FlushShowsEveryStaleControlAtOnceAndSkipsDestroyedOnes)
{
    WorkOrders w;
    DBEdit edit(*w.bon, u"bonnr"_s);
    DBCheckBox box(*w.bon, u"tw1"_s);
    auto gone = std::make_unique<DBMemo>(*w.bon, u"opdrachtgever"_s);
    w.bon->next();
    gone.reset(); // went while waiting for its refresh
    flushDataControls();
    EXPECT_EQ(edit.text(), u"1002"_s);
    EXPECT_FALSE(box.isChecked());

    // A destroyed control with the event loop's refresh still queued.
    auto memo = std::make_unique<DBMemo>(*w.bon, u"opdrachtgever"_s);
    w.bon->prior();
    memo.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text(), u"1001"_s);
    EXPECT_TRUE(box.isChecked());
}

// The control has focus and still shows B1 when bon moves to B2. The first key must write into B2,
// and the control first takes B2's text, so the typing lands after it.
TEST(DBControls, TypingIntoAControlRightAfterAMoveWritesTheNewRecordAndKeepsTheText)
{
    WorkOrders w;
    w.db.exec(u"UPDATE bon SET werkzh = 'oud' WHERE id = 'B1'"_s);
    w.db.exec(u"UPDATE bon SET werkzh = 'nieuw' WHERE id = 'B2'"_s);
    w.bon->refresh();
    DBEdit edit(*w.bon, u"bonnr"_s);
    DBMemo memo(*w.bon, u"werkzh"_s);
    edit.show();
    memo.show();
    const struct {
        QWidget *control;
        QString field;
        QString typed;
        QString shown; // on B2, then posted
    } cases[] = {
        {&edit, u"bonnr"_s, u"7"_s, u"10027"_s},
        {&memo, u"werkzh"_s, u"!"_s, u"nieuw!"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        w.bon->first();
        // Lets the control show B1 before the move, so it is stale when typed into.
        QCoreApplication::processEvents();
        c.control->setFocus();
        w.bon->next(); // the control still shows B1
        // Ctrl+End puts the cursor at the end, so "7" after B2's "1002" gives "10027" and "!"
        // after "nieuw" gives "nieuw!".
        QTest::keyClick(c.control, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(c.control, c.typed);
        EXPECT_EQ(w.bon->state(), DatasetState::Edit);
        EXPECT_EQ(w.bon->asString(u"id"_s), u"B2"_s);
        EXPECT_EQ(w.bon->asString(c.field), c.shown);
        // A later refresh from the event loop must leave the typed result in place.
        QCoreApplication::processEvents();
        const QString text = c.control == &edit ? edit.text() : memo.toPlainText();
        EXPECT_EQ(text, c.shown);
        w.bon->post();
        EXPECT_EQ(w.db.stored(u"bon"_s, u"B2"_s, c.field).toString(), c.shown);
        // B1 keeps its value, so the keystroke went only to B2.
        EXPECT_EQ(w.db.stored(u"bon"_s, u"B1"_s, c.field).toString(), c.field == u"bonnr" ? u"1001"_s : u"oud"_s);
    }
}

// B1 has 60 lines and B2 the last 50. Moving must reset the cursor and scroll to the top and load
// the text without counting as an edit.
TEST(DBMemo, ShowsTheNextRecordFromItsBeginning)
{
    WorkOrders w;
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << u"regel %1"_s.arg(i);
    w.db.exec(u"UPDATE bon SET werkzh = ? WHERE id = 'B1'"_s, {lines.join(u'\n')});
    w.db.exec(u"UPDATE bon SET werkzh = ? WHERE id = 'B2'"_s, {lines.mid(10).join(u'\n')});
    w.bon->refresh();
    DBMemo memo(*w.bon, u"werkzh"_s);
    // The small height makes the text scroll; moving the cursor to the end forces the scroll bar
    // above zero.
    memo.resize(200, 80);
    memo.show();
    memo.moveCursor(QTextCursor::End);
    ASSERT_GT(memo.verticalScrollBar()->value(), 0);

    w.bon->next();
    flushDataControls();
    EXPECT_EQ(memo.toPlainText(), lines.mid(10).join(u'\n'));
    EXPECT_EQ(memo.textCursor().position(), 0);
    EXPECT_EQ(memo.verticalScrollBar()->value(), 0);
    // Loading the record leaves no modified flag and no undo step, and bon stays in Browse.
    EXPECT_FALSE(memo.document()->isModified());
    EXPECT_FALSE(memo.document()->isUndoAvailable());
    EXPECT_EQ(w.bon->state(), DatasetState::Browse);
}

// Clicking the box toggles tw1 from 1 to 0, enters Edit and clears synced, as typing does.
TEST(DBControls, CheckBoxMemoAndComboWriteIntoTheRecord)
{
    WorkOrders w;
    DBCheckBox box(*w.bon, u"tw1"_s);
    box.click();
    EXPECT_EQ(w.bon->state(), DatasetState::Edit);
    EXPECT_FALSE(w.bon->asBoolean(u"tw1"_s));
    EXPECT_FALSE(w.bon->asBoolean(u"synced"_s));
    w.bon->post();
    EXPECT_EQ(w.db.stored(u"bon"_s, u"B1"_s, u"tw1"_s).toInt(), 0);

    DBMemo memo(*w.bon, u"werkzh"_s);
    memo.show();
    memo.setFocus();
    QTest::keyClicks(&memo, u"regel"_s);
    // Return puts a newline into the field value; cancel then drops the edit, and B1's werkzh
    // shows empty again.
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, u"twee"_s);
    EXPECT_EQ(w.bon->asString(u"werkzh"_s), u"regel\ntwee"_s);
    w.bon->cancel();
    flushDataControls();
    EXPECT_EQ(memo.toPlainText(), QString());

    DBComboBox monteur(*w.bon, u"monteur"_s);
    monteur.addItems({u"Piet"_s, u"Klaas"_s});
    monteur.show();
    monteur.setFocus();
    // Free text not in the list is written as typed.
    QTest::keyClicks(&monteur, u"Kees"_s);
    EXPECT_EQ(w.bon->asString(u"monteur"_s), u"Kees"_s);
    monteur.setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the test emits it as a user's choice
    // would.
    emit monteur.activated(1);
    EXPECT_EQ(w.bon->asString(u"monteur"_s), u"Klaas"_s);
}

// Until its popup opens, the lookup holds just the current name as its only item. Opening it lists
// the client names in dataset order and keeps the current one selected.
TEST(DBLookupComboBox, ListsTheClientNamesWhenOpenedAndWritesTheChoice)
{
    WorkOrders w;
    DBLookupComboBox lookup(*w.bon, u"opdrachtgever"_s, *w.clients, u"naam"_s);
    lookup.show();
    EXPECT_EQ(lookup.currentText(), u"Jansen"_s);
    EXPECT_EQ(lookup.count(), 1); // filled only when opened

    lookup.showPopup();
    QStringList names;
    for (int i = 0; i < lookup.count(); ++i)
        names << lookup.itemText(i);
    EXPECT_EQ(names, (QStringList{u"Jansen"_s, u"Aalders"_s, u"Pietersen"_s}));
    EXPECT_EQ(lookup.currentText(), u"Jansen"_s);
    lookup.hidePopup();

    lookup.setCurrentIndex(1);
    // Choosing index 1 writes "Aalders" and puts bon in Edit.
    emit lookup.activated(1);
    EXPECT_EQ(w.bon->state(), DatasetState::Edit);
    EXPECT_EQ(w.bon->asString(u"opdrachtgever"_s), u"Aalders"_s);
    w.bon->post();
    EXPECT_EQ(w.db.stored(u"bon"_s, u"B1"_s, u"opdrachtgever"_s).toString(), u"Aalders"_s);
    // The list dataset is read, not moved.
    EXPECT_EQ(w.clients->currentRow(), 0);

    // Typing a name's first letters chooses it, also before the list was ever opened.
    w.bon->next();
    // Built on B2, which shows "Pietersen"; typing "Ja" picks "Jansen" from clients, although the
    // list was never opened.
    DBLookupComboBox fresh(*w.bon, u"opdrachtgever"_s, *w.clients, u"naam"_s);
    fresh.show();
    EXPECT_EQ(fresh.count(), 1);
    fresh.setFocus();
    QTest::keyClicks(&fresh, u"Ja"_s);
    EXPECT_EQ(w.bon->asString(u"opdrachtgever"_s), u"Jansen"_s);
}

// B3 has no opdrachtgever, so the lookup shows empty text with index -1. In every step the lookup
// holds one item, and bon stays in Browse.
TEST(DBLookupComboBox, FollowsTheRecordWithOnlyItsName)
{
    WorkOrders w;
    w.db.exec(u"INSERT INTO bon (id, bonnr) VALUES ('B3', '1003')"_s);
    w.bon->refresh();
    DBLookupComboBox lookup(*w.bon, u"opdrachtgever"_s, *w.clients, u"naam"_s);
    lookup.show();
    const struct {
        void (Dataset::*move)();
        QString shown;
        int index;
    } steps[] = {
        {&Dataset::next, u"Pietersen"_s, 0},
        {&Dataset::next, QString(), -1},
        {&Dataset::prior, u"Pietersen"_s, 0},
        {&Dataset::first, u"Jansen"_s, 0},
    };
    for (const auto &step : steps) {
        (w.bon.get()->*step.move)();
        flushDataControls();
        EXPECT_EQ(lookup.currentText(), step.shown);
        EXPECT_EQ(lookup.currentIndex(), step.index);
        EXPECT_EQ(lookup.count(), 1);
    }
    EXPECT_EQ(w.bon->state(), DatasetState::Browse);
}

TEST(DBImage, ShowsThePictureOfTheRecordAndClears)
{
    WorkOrders w;
    DBImage picture(*w.bon, u"handtekening"_s);
    EXPECT_TRUE(picture.hasPicture());
    EXPECT_EQ(picture.pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
    // Clearing only empties the widget; B1's stored bytes remain.
    picture.clearPicture();
    EXPECT_FALSE(picture.hasPicture());
    EXPECT_FALSE(w.db.stored(u"bon"_s, u"B1"_s, u"handtekening"_s).toByteArray().isEmpty());

    w.bon->next(); // bytes that are no picture show nothing
    flushDataControls();
    EXPECT_FALSE(picture.hasPicture());
    w.bon->prior();
    flushDataControls();
    EXPECT_TRUE(picture.hasPicture());
}

TEST(DBNavigator, EnablesButtonsByStateAndAsksBeforeDeleting)
{
    WorkOrders w;
    DBNavigator nav(*w.bon);
    // Builds one '1' or '0' per button in enum order, matching the header comment below.
    const auto enabled = [&]() {
        QString s;
        for (int i = 0; i < DBNavigator::kButtonCount; ++i)
            s += nav.button(static_cast<DBNavigator::Button>(i))->isEnabled() ? u'1' : u'0';
        return s;
    };
    EXPECT_EQ(nav.button(DBNavigator::Delete)->toolTip(), u"Verwijderen"_s);
    EXPECT_EQ(nav.button(DBNavigator::Refresh)->objectName(), u"nbRefresh"_s);
    //                   first prior next last insert delete edit post cancel refresh
    EXPECT_EQ(enabled(), u"0011111001"_s);
    nav.button(DBNavigator::Last)->click();
    EXPECT_EQ(w.bon->currentRow(), 1);
    // On the last row first and prior are enabled and next and last are not. Edit then turns off
    // insert's neighbours edit, next and last, and turns on post and cancel.
    EXPECT_EQ(enabled(), u"1100111001"_s);
    nav.button(DBNavigator::Edit)->click();
    EXPECT_EQ(enabled(), u"1100110111"_s);
    nav.button(DBNavigator::Cancel)->click();
    EXPECT_EQ(w.bon->state(), DatasetState::Browse);

    // Refusing the confirmation box leaves both records; accepting it deletes one.
    test::whenModalOpens([](QWidget *m) { qobject_cast<QMessageBox *>(m)->button(QMessageBox::Cancel)->click(); });
    nav.button(DBNavigator::Delete)->click();
    EXPECT_EQ(w.bon->recordCount(), 2);
    test::whenModalOpens([](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        EXPECT_EQ(box->text(), u"Record verwijderen?"_s);
        box->button(QMessageBox::Ok)->click();
    });
    nav.button(DBNavigator::Delete)->click();
    EXPECT_EQ(w.bon->recordCount(), 1);

    // Insert enters Insert state with edit disabled and post and cancel enabled. Posting brings
    // the count back to 2.
    nav.button(DBNavigator::Insert)->click();
    EXPECT_EQ(w.bon->state(), DatasetState::Insert);
    EXPECT_EQ(enabled(), u"0011110111"_s);
    nav.button(DBNavigator::Post)->click();
    EXPECT_EQ(w.bon->recordCount(), 2);

    // A closed dataset disables all ten buttons.
    w.bon->close();
    EXPECT_EQ(enabled(), u"0000000000"_s);
}
