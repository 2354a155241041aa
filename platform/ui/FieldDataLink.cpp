#include "platform/ui/FieldDataLink.h"

#include "platform/dataset/DataSetError.h"

FieldDataLink::FieldDataLink(QObject* control, std::function<void()> refresh)
    : QObject(control)
    , m_refresh(std::move(refresh))
{
}

void FieldDataLink::setDataSource(DataSource* source)
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        auto any = [this] { refresh(); };
        m_connections << connect(source, &DataSource::dataSetChanged, this, any)
                      << connect(source, &DataSource::stateChanged, this, any)
                      << connect(source, &DataSource::dataChanged, this, any)
                      << connect(source, &DataSource::recordChanged, this, any)
                      << connect(source, &DataSource::scrolled, this, any)
                      << connect(source, &DataSource::fieldChanged, this, [this](DataField* f) {
                             // A calculated or aggregate field follows every value it
                             // may be made of, not only changes of its own.
                             const DataField* shown = field();
                             if (shown && (f == shown || shown->kind() != FieldKind::Data))
                                 refresh();
                         })
                      << connect(source, &QObject::destroyed, this, any);
    }
    refresh();
}

void FieldDataLink::setFieldName(const QString& name)
{
    m_fieldName = name;
    refresh();
}

void FieldDataLink::setReadOnly(bool on)
{
    m_readOnly = on;
    refresh();
}

ClientDataSet* FieldDataLink::dataSet() const
{
    return m_source && m_source->active() ? m_source->dataSet() : nullptr;
}

DataField* FieldDataLink::field() const
{
    ClientDataSet* ds = dataSet();
    if (!ds || m_fieldName.isEmpty())
        return nullptr;
    DataField* f = ds->FindField(m_fieldName);
    // A field the record holds, or an aggregate over the records (it has no place
    // in a record).
    return f && (f->index() >= 0 || f->kind() == FieldKind::Aggregate) ? f : nullptr;
}

bool FieldDataLink::editing() const
{
    ClientDataSet* ds = dataSet();
    return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

bool FieldDataLink::canModify() const
{
    DataField* f = field();
    if (!f || m_readOnly || f->readOnly() || f->kind() != FieldKind::Data)
        return false;
    return editing() || m_source->autoEdit();
}

bool FieldDataLink::edit()
{
    if (!canModify())
        return false;
    if (editing())
        return true;
    try {
        dataSet()->Edit();
    } catch (const DataSetError&) {
        return false;
    }
    return editing();
}

bool FieldDataLink::write(const QVariant& value, bool reshow)
{
    // The Edit this may start notifies every control of the dataset; this one must
    // not re-read the old value over what the user just did.
    m_writing = true;
    bool ok = edit();
    if (ok) {
        try {
            field()->setValue(value);
        } catch (const DataSetError&) {
            ok = false;
        }
    }
    m_writing = false;
    if (!ok || reshow)
        refresh();
    return ok;
}

void FieldDataLink::refresh()
{
    if (!m_writing && m_refresh)
        m_refresh();
}
