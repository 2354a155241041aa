/*
 * Binds a drop-down to a field, with the storage rule translating both ways between item index and
 * field value. A flag marks changes made by the program, during which nothing is written.
 */
#include "platform/ui/DBComboBox.h"

DBComboBox::DBComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_showing)
            m_link->write(m_storage.valueFor(index, items()));
    });
    showField();
}

void DBComboBox::setItems(const QStringList& list)
{
    // Refilling moves the current index, so the field's choice is shown again afterwards.
    m_showing = true;
    clear();
    addItems(list);
    m_showing = false;
    showField();
}

QStringList DBComboBox::items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void DBComboBox::setStorage(const ChoiceStorage& storage)
{
    m_storage = storage;
    showField();
}

void DBComboBox::showField()
{
    m_showing = true;
    setEnabled(m_link->canModify());
    setCurrentIndex(m_storage.indexOf(m_link->field(), items()));
    m_showing = false;
}
