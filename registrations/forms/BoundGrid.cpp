/*
 * Creates data-aware controls, binds them to fields of the current data source and sets them on a
 * grid. The add methods share one path: the control is made as a child of the grid's widget,
 * named, configured and bound, then handed to place(), which adds the caption and records it for
 * labelFor(). Grid and source are read anew in each call, so setGrid() and setSource() affect only
 * the controls added afterwards. BoundFieldName() goes the other way, from a widget back to the
 * name of its field.
 */
#include "registrations/forms/BoundGrid.h"

#include "registrations/forms/DBSecretEdit.h"
#include "registrations/forms/DBSpinEdit.h"

#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

// dataLink() is called on the concrete class, so the classes are tried one after another. A new
// kind of bound control needs its own branch here, or it is taken for an unbound widget. A null
// `w` fails each cast and gives the empty string as well.
QString BoundFieldName(const QWidget* w)
{
    if (auto* c = qobject_cast<const DBEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBMemo*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBCheckBox*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBRadioGroup*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBComboBox*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBCurrencyEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBDateEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBLookupComboBox*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBSecretEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBSpinEdit*>(w))
        return c->dataLink()->fieldName();
    return QString();
}

BoundGrid::BoundGrid(QGridLayout* grid, DataSource* source)
    : m_grid(grid)
    , m_source(source)
{
}

// The widget the grid lies on becomes the parent, and so the owner, of each new control. A grid
// that is installed on a widget must be set before the first control is added.
QWidget* BoundGrid::page() const
{
    return m_grid->parentWidget();
}

QWidget* BoundGrid::place(QWidget* control, const QString& label, int row, int column, int span)
{
    // Only a null string leaves the caption out; an empty but non-null one still makes a label and
    // an entry in m_labels.
    if (!label.isNull()) {
        auto* caption = new QLabel(label, page());
        // With the buddy set, a shortcut marked by & in the caption moves the focus to the
        // control.
        caption->setBuddy(control);
        m_grid->addWidget(caption, row * 2, column, 1, span);
        // The map holds plain pointers and no entry is taken out, so labelFor() is meant for
        // controls that still exist.
        m_labels.insert(control, caption);
    }
    // The control goes on the lower line even without a caption, which keeps it level with
    // captioned neighbours in the same row.
    m_grid->addWidget(control, row * 2 + 1, column, 1, span);
    return control;
}

DBEdit* BoundGrid::addEdit(const QString& name, const QString& label, const QString& field, int row, int column, int span,
                           DBEdit::CharCase charCase)
{
    auto* e = new DBEdit(page());
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    if (charCase != DBEdit::CharCase::Normal)
        e->setCharCase(charCase);
    place(e, label, row, column, span);
    return e;
}

DBCheckBox* BoundGrid::addCheckBox(const QString& name, const QString& caption, const QString& field, const QString& checked,
                                   const QString& unchecked, int row, int column)
{
    auto* c = new DBCheckBox(caption, page());
    c->setObjectName(name);
    c->setDataSource(m_source);
    c->setDataField(field);
    c->setValues(checked, unchecked);
    // The box shows its caption itself, so place() gets a null label.
    place(c, QString(), row, column, 1);
    return c;
}

DBComboBox* BoundGrid::addComboBox(const QString& name, const QString& label, const QString& field, const QStringList& items,
                                   int row, int column, int span, const ChoiceStorage& storage)
{
    auto* c = new DBComboBox(page());
    c->setObjectName(name);
    // Entries and storage are set before the binding, so the first value shown can already be
    // matched to an entry.
    c->setItems(items);
    c->setStorage(storage);
    c->setDataSource(m_source);
    c->setDataField(field);
    place(c, label, row, column, span);
    return c;
}

DBRadioGroup* BoundGrid::addRadioGroup(const QString& name, const QString& caption, const QString& field,
                                       const QStringList& items, int row, int column, int span, const ChoiceStorage& storage)
{
    auto* g = new DBRadioGroup(caption, page());
    g->setObjectName(name);
    g->setItems(items, int(items.size()));
    g->setStorage(storage);
    g->setDataSource(m_source);
    g->setDataField(field);
    // The group has its own title and gets no label; the upper line of its row stays free.
    place(g, QString(), row, column, span);
    return g;
}

DBMemo* BoundGrid::addMemo(const QString& name, const QString& label, const QString& field, int row, int column, int span)
{
    auto* m = new DBMemo(page());
    m->setObjectName(name);
    m->setDataSource(m_source);
    m->setDataField(field);
    // The cap of 80 pixels keeps a memo from taking the spare height of the page.
    m->setMaximumHeight(80);
    place(m, label, row, column, span);
    return m;
}

DBCurrencyEdit* BoundGrid::addCurrencyEdit(const QString& name, const QString& label, const QString& field, int row,
                                           int column, int span)
{
    auto* e = new DBCurrencyEdit(page());
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, span);
    return e;
}

DBDateEdit* BoundGrid::addDateEdit(const QString& name, const QString& label, const QString& field, int row, int column)
{
    auto* e = new DBDateEdit(page());
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, 1);
    return e;
}

// DBSecretEdit protects the text before writing it, so `field` has to be a column whose value is
// kept in that protected form.
DBSecretEdit* BoundGrid::addSecretEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                       int span)
{
    auto* e = new DBSecretEdit(page());
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, span);
    return e;
}

DBSpinEdit* BoundGrid::addSpinEdit(const QString& name, const QString& label, const QString& field, int minimum, int maximum,
                                   int step, int row, int column)
{
    auto* s = new DBSpinEdit(page());
    s->setObjectName(name);
    // The range first: a value shown before it would be cut to the default range.
    s->setRange(minimum, maximum);
    s->setSingleStep(step);
    s->setDataSource(m_source);
    s->setDataField(field);
    place(s, label, row, column, 1);
    return s;
}

BitButton* BoundGrid::addSearchButton(const QString& name, int row, int column)
{
    auto* b = new BitButton(QString(), page());
    b->setObjectName(name);
    b->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Without a focus policy the button is skipped by Tab, and a click on it leaves the focus
    // where it was.
    b->setFocusPolicy(Qt::NoFocus);
    place(b, QString(), row, column, 1);
    return b;
}
