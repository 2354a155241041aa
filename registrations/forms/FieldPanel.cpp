/*
 * Fills a panel with bound controls on a grid made at first use, and helps a form find a control
 * by its field and bring it into view. The add methods create each control as a child of the
 * panel, bind it to the panel's data source and pass it to place(), except for the radio group,
 * which goes to the grid directly. The free functions work on any widget tree: BoundField() names
 * a control's field, ControlOfField() searches with it, and FocusOnItsPage() accepts the result,
 * null included.
 */
#include "registrations/forms/FieldPanel.h"

#include "registrations/forms/DBSecretEdit.h"
#include "registrations/forms/DBSpinEdit.h"

#include "platform/ui/BitButton.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DataSource.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>

// Tries the bound control classes one by one. A class without a branch here gives an empty name,
// and ControlOfField() then cannot find it by its field.
QString BoundField(const QWidget* w)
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

// Searches at every depth below `area`, but not `area` itself, and returns the first match. Case
// is ignored, so cnd_name finds CND_NAME. `field` must not be empty: unbound widgets answer with
// an empty name, so the first of them would match.
QWidget* ControlOfField(const QWidget* area, const QString& field)
{
    for (QWidget* w : area->findChildren<QWidget*>())
        if (BoundField(w).compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void FocusOnItsPage(QWidget* w, const QWidget* window)
{
    if (!w)
        return;
    // Climbs from the control towards the window and opens each tab page on the way, the innermost
    // first, so a control inside nested tabs becomes visible before it gets the focus.
    for (QWidget* page = w; page && page != window; page = page->parentWidget()) {
        // QTabWidget keeps its pages in an inner stack, so the tab widget is the page's
        // grandparent and not its parent. indexOf() confirms that this widget really is one of the
        // pages.
        QWidget* stack = page->parentWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr); tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    // For a group the focus goes to the chosen button, or to the first when none is chosen. `w` is
    // replaced by that button, hence the second null check below.
    if (auto* group = qobject_cast<DBRadioGroup*>(w))
        w = group->button(group->itemIndex() >= 0 ? group->itemIndex() : 0);
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

// Returns the edit it was given, so it can be wrapped around the call that creates one, as
// addDisplayEdit() does. NoFocus also takes the edit out of the Tab order.
DBEdit* ShowOnly(DBEdit* edit)
{
    edit->setFieldReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// The page belongs to `tabs` and comes without a layout, so a FieldPanel can be built on it and
// make its own.
QWidget* AddTabPage(QTabWidget* tabs, const QString& name, const QString& caption)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
}

FieldPanel::FieldPanel(QWidget* panel, DataSource* source)
    : m_panel(panel)
    , m_source(source)
{
}

// The layout is made on the first call, so constructing a FieldPanel leaves the widget untouched.
// It installs itself on the panel, which must not have another layout by then.
QGridLayout* FieldPanel::grid()
{
    if (!m_grid) {
        m_grid = new QGridLayout(m_panel);
        m_grid->setColumnStretch(100, 1);
        m_grid->setRowStretch(100, 1);
    }
    return m_grid;
}

QWidget* FieldPanel::place(QWidget* control, const QString& label, int row, int column, int span)
{
    QGridLayout* g = grid();
    // A null label means no caption and nothing recorded for the control; an empty, non-null one
    // still makes a label.
    if (!label.isNull()) {
        auto* caption = new QLabel(label, m_panel);
        caption->setBuddy(control);
        g->addWidget(caption, row * 2, column, 1, span);
        m_labels.insert(control, caption);
    }
    g->addWidget(control, row * 2 + 1, column, 1, span);
    return control;
}

DBEdit* FieldPanel::addEdit(const QString& name, const QString& label, const QString& field, int row, int column, int span,
                            DBEdit::CharCase charCase)
{
    auto* e = new DBEdit(m_panel);
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    if (charCase != DBEdit::CharCase::Normal)
        e->setCharCase(charCase);
    place(e, label, row, column, span);
    return e;
}

DBCheckBox* FieldPanel::addCheckBox(const QString& name, const QString& caption, const QString& field, const QString& checked,
                                    const QString& unchecked, int row, int column, int span)
{
    auto* c = new DBCheckBox(caption, m_panel);
    c->setObjectName(name);
    c->setDataSource(m_source);
    c->setDataField(field);
    c->setValues(checked, unchecked);
    // The caption is part of the box, so no label is passed and the box sits on the lower line,
    // level with the edits in its row.
    place(c, QString(), row, column, span);
    return c;
}

DBComboBox* FieldPanel::addComboBox(const QString& name, const QString& label, const QString& field, const QStringList& items,
                                    int row, int column, int span, const ChoiceStorage& storage)
{
    auto* c = new DBComboBox(m_panel);
    c->setObjectName(name);
    // The entries and their storage must be known before the binding brings in a value to match
    // against them.
    c->setItems(items);
    c->setStorage(storage);
    c->setDataSource(m_source);
    c->setDataField(field);
    place(c, label, row, column, span);
    return c;
}

DBRadioGroup* FieldPanel::addRadioGroup(const QString& name, const QString& caption, const QString& field,
                                        const QStringList& items, int row, int column, int span, const ChoiceStorage& storage)
{
    auto* g = new DBRadioGroup(caption, m_panel);
    g->setObjectName(name);
    g->setItems(items, int(items.size()));
    g->setStorage(storage);
    g->setDataSource(m_source);
    g->setDataField(field);
    // Its title stands in for the label: it takes the label's line too.
    grid()->addWidget(g, row * 2, column, 2, span);
    return g;
}

DBMemo* FieldPanel::addMemo(const QString& name, const QString& label, const QString& field, int row, int column, int span)
{
    auto* m = new DBMemo(m_panel);
    m->setObjectName(name);
    m->setDataSource(m_source);
    m->setDataField(field);
    // The limit of 80 pixels stops the memo from growing into the panel's free height.
    m->setMaximumHeight(80);
    place(m, label, row, column, span);
    return m;
}

DBCurrencyEdit* FieldPanel::addCurrencyEdit(const QString& name, const QString& label, const QString& field, int row,
                                            int column, int span)
{
    auto* e = new DBCurrencyEdit(m_panel);
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, span);
    return e;
}

DBDateEdit* FieldPanel::addDateEdit(const QString& name, const QString& label, const QString& field, int row, int column)
{
    auto* e = new DBDateEdit(m_panel);
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, 1);
    return e;
}

// Adds an edit that only shows its field: no caption, no typing and no stop for Tab.
DBEdit* FieldPanel::addDisplayEdit(const QString& name, const QString& field, int row, int column, int span)
{
    return ShowOnly(addEdit(name, QString(), field, row, column, span));
}

// The control writes the protected form of what is typed, so `field` must be a column kept in that
// form.
DBSecretEdit* FieldPanel::addSecretEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                        int span)
{
    auto* e = new DBSecretEdit(m_panel);
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, span);
    return e;
}

DBSpinEdit* FieldPanel::addSpinEdit(const QString& name, const QString& label, const QString& field, int minimum, int maximum,
                                    int step, int row, int column)
{
    auto* s = new DBSpinEdit(m_panel);
    s->setObjectName(name);
    // The range first: a value shown before it would be cut to the default range.
    s->setRange(minimum, maximum);
    s->setSingleStep(step);
    s->setDataSource(m_source);
    s->setDataField(field);
    place(s, label, row, column, 1);
    return s;
}

BitButton* FieldPanel::addSearchButton(const QString& name, int row, int column)
{
    auto* b = new BitButton(QString(), m_panel);
    b->setObjectName(name);
    b->setIcon(m_panel->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // A click on the button does not take the focus from the control being edited, and Tab passes
    // it by.
    b->setFocusPolicy(Qt::NoFocus);
    place(b, QString(), row, column, 1);
    return b;
}

// Keeps the order of the pairs. Field names are read as Latin-1 and titles as UTF-8, so accented
// letters come out right in titles only; the column's other settings keep their defaults.
QList<DBGridColumn> GridColumns(std::initializer_list<std::pair<const char*, const char*>> columns)
{
    QList<DBGridColumn> out;
    for (const auto& [field, title] : columns) {
        DBGridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        out << c;
    }
    return out;
}
