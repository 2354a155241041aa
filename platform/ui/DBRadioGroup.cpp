/*
 * Shows choices as radio buttons whose group ids are item positions, which ChoiceStorage turns
 * into field values and back. A click on a bound group is written through the link and announced
 * only if the write succeeds, while showField checks the button that matches the field. An unbound
 * group leaves the choice to the buttons.
 */
#include "platform/ui/DBRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

DBRadioGroup::DBRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
    , m_group(new QButtonGroup(this))
{
    new QGridLayout(this);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // A group bound to no field is a plain choice of the form's own.
        if (unbound() || m_link->write(m_storage.valueFor(id, m_items)))
            emit clicked(id);
    });
}

void DBRadioGroup::setItems(const QStringList& items, int columns)
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    m_items = items;
    auto* grid = static_cast<QGridLayout*>(layout());
    columns = qMax(1, columns);
    // Rounds up and fills column by column: 5 items in 2 columns give 3 rows, with items 0 to 2 on
    // the left and 3 to 4 on the right. Without items rows is 0, but the loop that divides by it
    // does not run.
    const int rows = int((items.size() + columns - 1) / columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
    }
    showField();
}

void DBRadioGroup::setStorage(const ChoiceStorage& storage)
{
    m_storage = storage;
    showField();
}

int DBRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

QRadioButton* DBRadioGroup::button(int index) const
{
    return static_cast<QRadioButton*>(m_group->button(index));
}

bool DBRadioGroup::unbound() const
{
    return !m_link->dataSource() && m_link->fieldName().isEmpty();
}

void DBRadioGroup::showField()
{
    if (unbound()) {
        for (QAbstractButton* b : m_group->buttons())
            b->setEnabled(true);
        return;
    }
    const int index = m_storage.indexOf(m_link->field(), m_items);
    const bool editable = m_link->canModify();
    // Unchecking every button needs the group's exclusivity off for a moment.
    m_group->setExclusive(false);
    for (QAbstractButton* b : m_group->buttons()) {
        b->setChecked(m_group->id(b) == index);
        // When the field cannot change, the chosen button stays enabled and the others are
        // disabled.
        b->setEnabled(editable || m_group->id(b) == index);
    }
    m_group->setExclusive(true);
}
