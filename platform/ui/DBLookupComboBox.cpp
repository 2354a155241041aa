/*
 * Fills a drop-down from one dataset and binds the choice to a field reached through the link.
 * reloadList makes an item of each visible list row, with the key as item data; a user's choice
 * writes that key, and showField selects the item whose key matches the field.
 */
#include "platform/ui/DBLookupComboBox.h"

namespace {
// Null matches nothing, not even null. Values that differ as variants are compared as trimmed
// text, so a number 12 matches the text "12 ".
bool sameKey(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return false;
    if (a == b)
        return true;
    return a.toString().trimmed() == b.toString().trimmed();
}
} // namespace

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_showing)
            m_link->write(itemData(index));
    });
    showField();
}

void DBLookupComboBox::setListSource(DataSource* source)
{
    for (const auto& c : std::as_const(m_listConnections))
        disconnect(c);
    m_listConnections.clear();
    m_list = source;
    if (source) {
        auto reload = [this] { reloadList(); };
        // Scrolling is not connected, since moving the list's cursor changes no item.
        m_listConnections << connect(source, &DataSource::dataSetChanged, this, reload)
                          << connect(source, &DataSource::dataChanged, this, reload)
                          << connect(source, &DataSource::recordChanged, this, reload)
                          << connect(source, &DataSource::stateChanged, this, reload);
    }
    reloadList();
}

void DBLookupComboBox::setKeyField(const QString& name)
{
    m_keyField = name;
    reloadList();
}

void DBLookupComboBox::setListField(const QString& name)
{
    m_listField = name;
    reloadList();
}

QVariant DBLookupComboBox::keyValue() const
{
    return currentIndex() < 0 ? QVariant() : itemData(currentIndex());
}

void DBLookupComboBox::reloadList()
{
    m_showing = true;
    clear();
    ClientDataSet* ds = m_list && m_list->active() ? m_list->dataSet() : nullptr;
    DataField* key = ds ? ds->FindField(m_keyField) : nullptr;
    DataField* text = ds ? ds->FindField(m_listField) : nullptr;
    if (key && text && key->index() >= 0 && text->index() >= 0) {
        for (int row = 0; row < ds->VisibleRowCount(); ++row)
            addItem(ds->DisplayTextAt(row, text->index()), ds->ValueAt(row, key->index()));
    }
    m_showing = false;
    // Clearing the list lost the selection, so it is found again from the field's value.
    showField();
}

void DBLookupComboBox::showField()
{
    m_showing = true;
    setEnabled(m_link->canModify());
    // The first matching item wins; with no match the box shows no selection.
    int found = -1;
    if (DataField* f = m_link->field(); f && !f->isNull()) {
        for (int i = 0; i < count() && found < 0; ++i)
            if (sameKey(itemData(i), f->value()))
                found = i;
    }
    setCurrentIndex(found);
    m_showing = false;
}
