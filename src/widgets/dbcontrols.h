#pragma once

#include <array>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include "data/dataset.h"

namespace klusvel {

/// Shows every data-aware control whose record, state or field changed since it was last shown,
/// at once. The controls otherwise do that themselves once the event loop runs; code that reads a
/// control straight after moving its dataset calls this first.
void flushDataControls();

/// A view that is brought up to date lazily: a change only marks it stale, and all stale views
/// are brought up to date together, once per turn of the event loop (or by flushDataControls), so
/// a loop that moves a dataset many times without returning to the event loop pays for one update.
class DeferredRefresh {
public:
    DeferredRefresh() = default;
    DeferredRefresh(const DeferredRefresh &) = delete;
    DeferredRefresh &operator=(const DeferredRefresh &) = delete;
    /// A view that goes while stale drops out of the queue.
    virtual ~DeferredRefresh();

    bool isStale() const { return m_stale; }
    /// Queues the view; the first view queued schedules one update of all of them.
    void markStale();
    /// Brings the view up to date now when it is stale.
    void refreshIfStale();

protected:
    /// Reads the data and shows it; called with the stale mark already taken off.
    virtual void refreshStale() = 0;

private:
    friend void flushDataControls();
    bool m_stale = false;
};

/// The tie between a control and one field of a dataset's current record: shows the value once the
/// record, its state or the field has changed (lazily, see DeferredRefresh; a control whose dataset
/// closes is disabled at once), enables the control only while the dataset is open, and writes what
/// the user changes into the record, first putting the dataset into edit mode. A stale control
/// shows the current record before it takes focus, a key, a click, a wheel turn or a drop, so
/// what the user types goes into the record on screen.
class FieldLink final : public QObject, public DeferredRefresh {
    Q_OBJECT

public:
    /// `show` puts the current value into the control; it is not called while the link writes.
    FieldLink(QWidget *control, std::function<void()> show);

    void bind(Dataset &dataset, const QString &field);
    Dataset *dataset() const { return m_dataset.data(); }
    const QString &fieldName() const { return m_field; }
    /// -1 when unbound, closed, or the table has no such field.
    int fieldIndex() const;
    const FieldDef *fieldDef() const;
    /// The current record's value (null when there is none).
    QVariant value() const;
    /// The current record's value as text; `display` applies the display format.
    QString text(bool display = true) const;

    /// Puts the dataset into edit mode when it is not editing (the after-edit hooks run). When that
    /// fails the control shows the stored value again and the error travels on.
    void beginEdit();
    /// beginEdit, then stores `value` in the field.
    void write(const QVariant &value);
    /// beginEdit, then stores text as typed: numbers in the process number format (text that is not
    /// a number leaves the field as it was), empty text as null for numbers.
    void writeText(const QString &text);
    bool isWriting() const { return m_writing; }
    /// Shows the current value now, also over what the user typed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshStale() override;

private:
    void changed();
    void watchInput(QWidget *widget);

    QWidget *m_control;
    std::function<void()> m_show;
    QPointer<Dataset> m_dataset;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
    bool m_writing = false;
    // The control holds what the user typed into the record being edited; a lazy refresh leaves it.
    bool m_typed = false;
};

/// Single-line edit of a text or number field. Numbers are typed and shown in the process number
/// format (decimal comma).
class DBEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit DBEdit(QWidget *parent = nullptr);
    DBEdit(Dataset &dataset, const QString &field, QWidget *parent = nullptr);
    void bind(Dataset &dataset, const QString &field) { m_link.bind(dataset, field); }
    const FieldLink &link() const { return m_link; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showValue();
    void userEdited(const QString &text);

    FieldLink m_link;
};

/// Multi-line edit of a text or memo field.
class DBMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit DBMemo(QWidget *parent = nullptr);
    DBMemo(Dataset &dataset, const QString &field, QWidget *parent = nullptr);
    void bind(Dataset &dataset, const QString &field) { m_link.bind(dataset, field); }
    const FieldLink &link() const { return m_link; }

private:
    void showValue();
    void userEdited();

    FieldLink m_link;
    bool m_showing = false;
};

/// Check box on a Boolean field (null shows unticked).
class DBCheckBox final : public QCheckBox {
    Q_OBJECT

public:
    explicit DBCheckBox(QWidget *parent = nullptr);
    DBCheckBox(Dataset &dataset, const QString &field, QWidget *parent = nullptr);
    void bind(Dataset &dataset, const QString &field) { m_link.bind(dataset, field); }
    const FieldLink &link() const { return m_link; }

protected:
    void nextCheckState() override;

private:
    void showValue();

    FieldLink m_link;
};

/// Editable combo box whose text is the field; its list is set by code (addItems).
class DBComboBox final : public QComboBox {
    Q_OBJECT

public:
    explicit DBComboBox(QWidget *parent = nullptr);
    DBComboBox(Dataset &dataset, const QString &field, QWidget *parent = nullptr);
    void bind(Dataset &dataset, const QString &field) { m_link.bind(dataset, field); }
    const FieldLink &link() const { return m_link; }

    /// Emits dropDown first, so the list can be filled just before it shows.
    void showPopup() override;

signals:
    void dropDown();

private:
    void showValue();
    void userChose(const QString &text);

    FieldLink m_link;
};

/// Combo box on a field of one dataset whose list is the values of one field of another dataset
/// (the work order's client chosen from the clients' names). The list is read from the list
/// dataset's rows each time it opens.
class DBLookupComboBox final : public QComboBox {
    Q_OBJECT

public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    DBLookupComboBox(Dataset &dataset, const QString &field, Dataset &listDataset, const QString &listField,
                     QWidget *parent = nullptr);
    void bind(Dataset &dataset, const QString &field) { m_link.bind(dataset, field); }
    void setListSource(Dataset &listDataset, const QString &listField);
    const FieldLink &link() const { return m_link; }

    /// A lookup bound to no record keeps the chosen list value itself: null until the user chooses.
    const QVariant &keyValue() const { return m_keyValue; }
    void setKeyValue(const QVariant &value);

    void showPopup() override;

signals:
    /// The user chose `value` from the list.
    void chosen(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showValue();
    void fillList();
    void userChose(int index);

    FieldLink m_link;
    QVariant m_keyValue;
    QPointer<Dataset> m_listDataset;
    QString m_listField;
    bool m_showing = false;
    bool m_filled = false; // the list holds the list dataset's values, not only the value shown
};

/// Read-only picture from a binary field. A value that is not a picture shows nothing.
class DBImage final : public QLabel {
    Q_OBJECT

public:
    explicit DBImage(QWidget *parent = nullptr);
    DBImage(Dataset &dataset, const QString &field, QWidget *parent = nullptr);
    void bind(Dataset &dataset, const QString &field) { m_link.bind(dataset, field); }
    const FieldLink &link() const { return m_link; }
    /// Takes the picture off the screen (the stored value stays) and repaints at once.
    void clearPicture();
    bool hasPicture() const;

private:
    void showValue();

    FieldLink m_link;
};

/// Row of ten buttons that move through, add, delete, edit, post, cancel and re-read the records
/// of a dataset, each enabled only when its action makes sense in the dataset's state.
class DBNavigator final : public QWidget {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int kButtonCount = 10;

    explicit DBNavigator(QWidget *parent = nullptr);
    DBNavigator(Dataset &dataset, QWidget *parent = nullptr);
    void bind(Dataset &dataset);
    Dataset *dataset() const { return m_dataset.data(); }
    /// The buttons are named "nbFirst", "nbPrior", ... "nbRefresh".
    QToolButton *button(Button which) const { return m_buttons.at(static_cast<std::size_t>(which)); }

private:
    void clicked(Button which);
    void updateButtons();

    QPointer<Dataset> m_dataset;
    QList<QMetaObject::Connection> m_connections;
    std::array<QToolButton *, kButtonCount> m_buttons{};
};

} // namespace klusvel
