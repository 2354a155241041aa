#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DataStore.h"
#include "platform/dataset/FilterExpression.h"
#include "platform/dataset/ValueOps.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <numeric>

quint64 NextChangeSeq()
{
    static quint64 seq = 0;
    return ++seq;
}

struct ClientDataSet::PendingChange {
    ClientDataSet* dataSet;
    DataStore* store;
    DataRecord* record;
};

struct ClientDataSet::AggDecl {
    QString expression;
    DataField* field = nullptr;
    std::unique_ptr<FilterExpression> parsed;
    QVariant value;
    bool dirty = true;
};

namespace {

QString key(const QString& name)
{
    return name.trimmed().toUpper();
}

QStringList splitFields(const QString& fields)
{
    QStringList out;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = f.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

[[noreturn]] void notEditing()
{
    throw DataSetError(QStringLiteral("O conjunto de dados não está em modo de edição ou inserção"));
}

} // namespace

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent) {}

ClientDataSet::~ClientDataSet()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d) {
            d->detach();
            d->m_master = nullptr;
            d->m_state = DataSetState::Inactive;
        }
    }
    if (m_master && m_linkIndex >= 0 && m_linkIndex < m_master->m_details.size())
        m_master->m_details[m_linkIndex] = nullptr;
    detach();
}

// ---------------------------------------------------------------- source

void ClientDataSet::SetProvider(DataSetProvider* provider)
{
    m_provider = provider;
}

DataSetProvider* ClientDataSet::Provider() const
{
    return m_provider;
}

void ClientDataSet::SetParam(const QString& name, const QVariant& value)
{
    m_params.insert(key(name), value);
}

QString ClientDataSet::UpdateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    return m_layout ? m_layout->updateTable : QString();
}

void ClientDataSet::SetMasterLink(ClientDataSet* master, const MasterLink& link)
{
    if (master == this || !master)
        throw DataSetError(QStringLiteral("Mestre inválido para o conjunto de dados '%1'").arg(objectName()));
    if (master->Active() || Active())
        throw DataSetError(QStringLiteral("O vínculo mestre-detalhe deve ser definido antes de abrir"));
    if (m_master)
        m_master->m_details[m_linkIndex] = nullptr;
    m_master = master;
    m_link = link;
    m_linkIndex = int(master->m_details.size());
    master->m_details.append(this);
}

DataSetProvider* ClientDataSet::rootProvider() const
{
    const ClientDataSet* d = this;
    while (d->m_master)
        d = d->m_master;
    return d->m_provider;
}

ClientDataSet* ClientDataSet::changeLogOwner()
{
    ClientDataSet* d = this;
    for (;;) {
        if (d->m_cloneOf)
            d = d->m_cloneOf;
        else if (d->m_master)
            d = d->m_master;
        else
            return d;
    }
}

// ---------------------------------------------------------------- fields

DataField* ClientDataSet::FindField(const QString& name) const
{
    DataField* f = m_byName.value(key(name));
    if (!f)
        return nullptr;
    if (f->kind() != FieldKind::Aggregate && f->index() < 0)
        return nullptr;
    return f;
}

DataField* ClientDataSet::FieldByName(const QString& name) const
{
    DataField* f = FindField(name);
    if (!f)
        throw DataSetError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return f;
}

QStringList ClientDataSet::FieldNames() const
{
    QStringList out;
    for (const DataField* f : m_fields)
        out << f->name();
    return out;
}

DataField* ClientDataSet::DeclareField(const QString& name)
{
    if (DataField* f = m_byName.value(key(name)))
        return f;
    m_allFields.push_back(std::make_unique<DataField>(this, name.trimmed()));
    DataField* f = m_allFields.back().get();
    m_byName.insert(key(name), f);
    return f;
}

DataField* ClientDataSet::AddCalculatedField(const QString& name, FieldType type, int size, int scale)
{
    if (Active())
        throw DataSetError(QStringLiteral("Campos calculados são definidos com o conjunto de dados fechado"));
    for (const CalcDecl& c : m_calcDecls) {
        if (key(c.name) == key(name))
            return DeclareField(name);
    }
    m_calcDecls.push_back({name.trimmed(), type, size, scale});
    return DeclareField(name);
}

DataField* ClientDataSet::AddAggregateField(const QString& name, const QString& expression)
{
    DataField* f = DeclareField(name);
    f->m_def.kind = FieldKind::Aggregate;
    f->m_readOnly = true;
    for (auto& a : m_aggs) {
        if (a->field == f) {
            a->expression = expression;
            a->parsed.reset();
            a->dirty = true;
            return f;
        }
    }
    auto a = std::make_unique<AggDecl>();
    a->expression = expression;
    a->field = f;
    m_aggs.push_back(std::move(a));
    m_aggFields.push_back(f);
    return f;
}

void ClientDataSet::SetAggregatesActive(bool on)
{
    m_aggregatesActive = on;
    markAggregatesDirty();
}

void ClientDataSet::ClearAggregates()
{
    for (auto& a : m_aggs) {
        m_byName.remove(key(a->field->name()));
        a->field->m_def.kind = FieldKind::Data;
        a->field->unbind();
    }
    m_aggs.clear();
    m_aggFields.clear();
}

void ClientDataSet::markAggregatesDirty()
{
    for (auto& a : m_aggs)
        a->dirty = true;
}

QVariant ClientDataSet::aggregateValue(const DataField* field) const
{
    if (!m_aggregatesActive || !Active())
        return QVariant();
    for (auto& a : m_aggs) {
        if (a->field != field)
            continue;
        if (!a->parsed) {
            a->parsed = FilterExpression::Parse(
                a->expression,
                [this](const QString& n) {
                    const DataField* f = FindField(n);
                    return f && f->kind() != FieldKind::Aggregate ? f->index() : -1;
                },
                true);
        }
        if (a->dirty) {
            std::vector<const std::vector<QVariant>*> rows;
            rows.reserve(m_view.size());
            for (const DataRecord* r : m_view)
                rows.push_back(&r->values);
            a->value = a->parsed->Aggregate(rows);
            a->dirty = false;
        }
        return a->value;
    }
    return QVariant();
}

void ClientDataSet::buildLayout(const FetchResult& result, std::shared_ptr<DataLayout> layout)
{
    layout->defs.clear();
    layout->defs.reserve(result.fields.size() + m_calcDecls.size());
    QSet<QString> taken;
    for (FieldDef d : result.fields) {
        d.kind = FieldKind::Data;
        // A join may bring two columns of one name (P.PRD_ID, I.PRD_ID): the second
        // becomes PRD_ID_1, so each has a field of its own.
        QString name = d.name;
        for (int n = 1; taken.contains(key(name)); ++n)
            name = d.name + QStringLiteral("_%1").arg(n);
        d.name = name;
        taken.insert(key(name));
        layout->defs.push_back(std::move(d));
    }
    layout->dataCount = int(result.fields.size());
    for (const CalcDecl& c : m_calcDecls) {
        FieldDef d;
        d.name = c.name;
        d.type = c.type;
        d.size = c.size;
        d.scale = c.scale;
        d.kind = FieldKind::Calculated;
        layout->defs.push_back(d);
    }
    layout->updateTable = result.updateTable;
    m_layout = std::move(layout);
    bindFields();
}

void ClientDataSet::bindFields()
{
    for (auto& f : m_allFields) {
        if (f->kind() != FieldKind::Aggregate)
            f->unbind();
    }
    m_fields.clear();
    if (!m_layout)
        return;
    m_fields.reserve(m_layout->defs.size());
    for (int i = 0; i < int(m_layout->defs.size()); ++i) {
        const FieldDef& d = m_layout->defs[size_t(i)];
        DataField* f = DeclareField(d.name);
        if (f->kind() == FieldKind::Aggregate)
            throw DataSetError(QStringLiteral("O agregado '%1' tem o nome de um campo").arg(d.name));
        f->bind(i, d);
        m_fields.push_back(f);
    }
    markAggregatesDirty();
    for (auto& a : m_aggs)
        a->parsed.reset();
}

std::shared_ptr<const std::vector<FieldDef>> ClientDataSet::effectiveDataDefs() const
{
    auto defs = std::make_shared<std::vector<FieldDef>>();
    const int n = m_layout ? m_layout->dataCount : 0;
    defs->reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        defs->push_back(m_fields[size_t(i)]->def());
    return defs;
}

// ---------------------------------------------------------------- values

const std::vector<QVariant>* ClientDataSet::activeValues() const
{
    if (m_peek)
        return m_peek;
    switch (m_state) {
    case DataSetState::CalcFields:
        return m_calcTarget;
    case DataSetState::Edit:
        return &m_buffer;
    case DataSetState::Insert:
        return &m_pending->values;
    case DataSetState::Browse:
        return m_cur >= 0 && m_cur < int(m_view.size()) ? &m_view[size_t(m_cur)]->values : nullptr;
    case DataSetState::Inactive:
        break;
    }
    return nullptr;
}

std::vector<QVariant>* ClientDataSet::writableValues()
{
    switch (m_state) {
    case DataSetState::CalcFields:
        return m_calcTarget;
    case DataSetState::Edit:
        return &m_buffer;
    case DataSetState::Insert:
        return &m_pending->values;
    default:
        return nullptr;
    }
}

QVariant ClientDataSet::fieldValue(int index) const
{
    if (index < 0)
        throw DataSetError(QStringLiteral("Campo sem coluna no resultado"));
    if (!m_peek && m_state == DataSetState::Inactive)
        throw DataSetError(QStringLiteral("Operação não permitida com o conjunto de dados '%1' fechado").arg(objectName()));
    const std::vector<QVariant>* v = activeValues();
    if (!v || size_t(index) >= v->size())
        return QVariant();
    return (*v)[size_t(index)];
}

QVariant ClientDataSet::fieldOldValue(int index) const
{
    if (index < 0 || !m_layout || index >= m_layout->dataCount)
        return QVariant();
    const DataRecord* r = nullptr;
    if (m_state == DataSetState::Insert)
        return QVariant();
    if (m_cur >= 0 && m_cur < int(m_view.size()))
        r = m_view[size_t(m_cur)];
    if (!r || r->status == UpdateStatus::Inserted)
        return QVariant();
    if (r->original)
        return (*r->original)[size_t(index)];
    return r->values[size_t(index)];
}

void ClientDataSet::setFieldValue(DataField* field, const QVariant& value)
{
    checkActive();
    if (field->kind() == FieldKind::Aggregate || field->index() < 0)
        throw DataSetError(QStringLiteral("O campo '%1' não pode ser modificado").arg(field->name()));
    if (m_state == DataSetState::CalcFields) {
        if (field->kind() != FieldKind::Calculated)
            throw DataSetError(QStringLiteral("O campo '%1' não pode ser modificado no cálculo").arg(field->name()));
        (*m_calcTarget)[size_t(field->index())] = field->convert(value);
        return;
    }
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        notEditing();
    if (field->readOnly())
        throw DataSetError(QStringLiteral("O campo '%1' não pode ser modificado").arg(field->name()));
    std::vector<QVariant>* vals = writableValues();
    (*vals)[size_t(field->index())] = field->convert(value);
    if (field->kind() == FieldKind::Data)
        calcRecord(*vals);
    emit fieldChanged(field);
}

void ClientDataSet::calcRecord(std::vector<QVariant>& values)
{
    if (!m_onCalc || !m_layout || m_layout->dataCount == int(m_layout->defs.size()))
        return;
    for (size_t i = size_t(m_layout->dataCount); i < values.size(); ++i)
        values[i] = QVariant();
    const DataSetState before = m_state;
    std::vector<QVariant>* target = m_calcTarget;
    m_state = DataSetState::CalcFields;
    m_calcTarget = &values;
    try {
        m_onCalc(*this);
    } catch (...) {
        m_state = before;
        m_calcTarget = target;
        throw;
    }
    m_state = before;
    m_calcTarget = target;
}

void ClientDataSet::calcAll(DataStore& store)
{
    if (!m_onCalc || !m_layout || m_layout->dataCount == int(m_layout->defs.size()))
        return;
    for (auto& r : store.records)
        calcRecord(r->values);
}

// ---------------------------------------------------------------- life cycle

std::shared_ptr<DataStore> ClientDataSet::fillStore(FetchResult&& result)
{
    auto store = std::make_shared<DataStore>();
    const size_t width = m_layout->defs.size();
    store->records.reserve(result.rows.size());
    for (auto& row : result.rows) {
        auto r = std::make_unique<DataRecord>();
        r->values = std::move(row);
        r->values.resize(width);
        r->id = store->nextId++;
        if (!m_details.isEmpty())
            r->details.resize(size_t(m_details.size()));
        store->records.push_back(std::move(r));
    }
    return store;
}

void ClientDataSet::fetchDetailStore(DataRecord& masterRecord, const std::vector<QVariant>& masterValues)
{
    QVariantMap params = m_params;
    for (const auto& [masterField, param] : m_link) {
        const DataField* f = m_master->FindField(masterField);
        if (!f)
            throw DataSetError(QStringLiteral("Campo '%1' não encontrado").arg(masterField));
        params.insert(key(param), masterValues[size_t(f->index())]);
    }
    DataSetProvider* p = rootProvider();
    FetchResult r = p->Fetch(m_commandText, params);
    if (!m_layout)
        buildLayout(r, std::make_shared<DataLayout>());
    auto store = fillStore(std::move(r));
    fetchDetails(*store);
    calcAll(*store);
    masterRecord.details[size_t(m_linkIndex)] = std::move(store);
}

void ClientDataSet::fetchDetails(DataStore& masterStore)
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (!d)
            continue;
        if (d->m_commandText.isEmpty())
            throw DataSetError(QStringLiteral("O detalhe '%1' não tem instrução SQL").arg(d->objectName()));
        if (masterStore.records.empty() && !d->m_layout) {
            // No master row to fetch for: ask once with null parameters, for the fields.
            DataRecord scratch;
            scratch.details.resize(size_t(m_details.size()));
            std::vector<QVariant> nulls(m_layout->defs.size());
            d->fetchDetailStore(scratch, nulls);
        }
        for (auto& rec : masterStore.records)
            d->fetchDetailStore(*rec, rec->values);
    }
}

std::shared_ptr<DataStore> ClientDataSet::emptyDetailStore() const
{
    return std::make_shared<DataStore>();
}

void ClientDataSet::attach(std::shared_ptr<DataStore> store, DataRecord* owner)
{
    if (m_store == store) {
        m_owner = owner;
        return;
    }
    detach();
    m_store = std::move(store);
    m_owner = owner;
    if (m_store)
        m_store->cursors.push_back(this);
}

void ClientDataSet::detach()
{
    if (m_store) {
        auto& c = m_store->cursors;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    m_store.reset();
    m_owner = nullptr;
}

void ClientDataSet::Open()
{
    if (Active())
        return;
    if (m_master) {
        if (!m_master->Active())
            throw DataSetError(QStringLiteral("O detalhe '%1' abre com o seu mestre").arg(objectName()));
        return;
    }
    if (!m_provider)
        throw DataSetError(QStringLiteral("O conjunto de dados '%1' não tem provedor").arg(objectName()));
    m_cloneOf = nullptr;
    FetchResult r = m_provider->Fetch(m_commandText, m_params);
    std::shared_ptr<DataStore> store;
    try {
        for (ClientDataSet* d : std::as_const(m_details)) {
            if (d)
                d->m_layout.reset();
        }
        buildLayout(r, std::make_shared<DataLayout>());
        store = fillStore(std::move(r));
        fetchDetails(*store);
        calcAll(*store);
    } catch (...) {
        m_layout.reset();
        bindFields();
        throw;
    }
    attach(std::move(store), nullptr);
    m_state = DataSetState::Browse;
    try {
        rebuildFilter();
        rebuildView(0, 0);
    } catch (...) {
        // A filter or index that does not fit the new fields: stay closed.
        m_state = DataSetState::Inactive;
        closeInternal();
        throw;
    }
    emit stateChanged(m_state);
    First();
    emitData();
}

void ClientDataSet::CreateDataSet(const std::vector<FieldDef>& fields)
{
    Close();
    FetchResult r;
    r.fields = fields;
    buildLayout(r, std::make_shared<DataLayout>());
    attach(std::make_shared<DataStore>(), nullptr);
    m_state = DataSetState::Browse;
    rebuildFilter();
    rebuildView(0, 0);
    emit stateChanged(m_state);
    First();
    emitData();
}

void ClientDataSet::closeInternal()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d)
            d->closeInternal();
    }
    m_pending.reset();
    m_buffer.clear();
    detach();
    m_view.clear();
    m_cur = -1;
    m_curId = 0;
    m_eof = m_bof = true;
    const bool was = m_state != DataSetState::Inactive;
    m_state = DataSetState::Inactive;
    if (was) {
        emit stateChanged(m_state);
        emit dataChanged();
        emit scrolled(-1);
    }
}

void ClientDataSet::Close()
{
    if (m_master)
        return; // a detail follows its master
    m_cloneOf = nullptr;
    closeInternal();
}

void ClientDataSet::checkActive() const
{
    if (m_state == DataSetState::Inactive)
        throw DataSetError(QStringLiteral("Operação não permitida com o conjunto de dados '%1' fechado").arg(objectName()));
}

// ---------------------------------------------------------------- view

bool ClientDataSet::passesFilter(const DataRecord& r) const
{
    return !m_filtered || !m_filter || m_filter->Matches(r.values);
}

void ClientDataSet::rebuildFilter()
{
    m_filter.reset();
    if (!m_filtered || m_filterText.trimmed().isEmpty() || !m_layout)
        return;
    m_filter = FilterExpression::Parse(
        m_filterText,
        [this](const QString& n) {
            const DataField* f = FindField(n);
            return f && f->kind() != FieldKind::Aggregate ? f->index() : -1;
        },
        false, m_filterOptions.testFlag(FilterOption::CaseInsensitive));
}

std::vector<ClientDataSet::SortKey> ClientDataSet::sortKeys() const
{
    std::vector<SortKey> keys;
    QStringList names;
    IndexOptions options;
    QStringList desc;
    if (!m_indexName.isEmpty()) {
        for (const IndexDef& ix : m_indexes) {
            if (ix.name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
                names = splitFields(ix.fields);
                options = ix.options;
                desc = splitFields(ix.descFields);
                break;
            }
        }
    } else {
        names = splitFields(m_indexFieldNames);
    }
    for (const QString& n : names) {
        const DataField* f = FindField(n);
        if (!f || f->kind() == FieldKind::Aggregate)
            throw DataSetError(QStringLiteral("Campo '%1' não encontrado").arg(n));
        bool d = false;
        if (!desc.isEmpty())
            d = desc.contains(n, Qt::CaseInsensitive);
        else
            d = options.testFlag(IndexOption::Descending);
        keys.push_back({f->index(), d, options.testFlag(IndexOption::CaseInsensitive)});
    }
    return keys;
}

void ClientDataSet::rebuildView(quint64 keepId, int fallbackRow)
{
    m_view.clear();
    if (m_store) {
        m_view.reserve(m_store->records.size());
        for (auto& r : m_store->records) {
            if (r->status != UpdateStatus::Deleted && passesFilter(*r))
                m_view.push_back(r.get());
        }
    }
    const std::vector<SortKey> keys = m_layout ? sortKeys() : std::vector<SortKey>();
    if (!keys.empty() && m_view.size() > 1) {
        // Decorate texts with their collation keys once; comparing keys is cheap.
        const size_t n = m_view.size();
        std::vector<std::vector<QCollatorSortKey>> textKeys(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            bool anyText = false;
            for (const DataRecord* r : m_view) {
                if (ValueOps::KindOf(r->values[size_t(keys[k].field)]) == ValueOps::Kind::Text) {
                    anyText = true;
                    break;
                }
            }
            if (!anyText)
                continue;
            QCollator col(QLocale(QLocale::Portuguese, QLocale::Brazil));
            col.setCaseSensitivity(keys[k].caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            textKeys[k].reserve(n);
            for (const DataRecord* r : m_view)
                textKeys[k].push_back(col.sortKey(ValueOps::RightTrimmed(r->values[size_t(keys[k].field)].toString())));
        }
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            for (size_t k = 0; k < keys.size(); ++k) {
                const QVariant& va = m_view[a]->values[size_t(keys[k].field)];
                const QVariant& vb = m_view[b]->values[size_t(keys[k].field)];
                int c;
                if (!textKeys[k].empty() && ValueOps::KindOf(va) == ValueOps::Kind::Text
                    && ValueOps::KindOf(vb) == ValueOps::Kind::Text) {
                    c = textKeys[k][a].compare(textKeys[k][b]);
                    if (c == 0 && !keys[k].caseInsensitive)
                        c = ValueOps::RightTrimmed(va.toString()).compare(ValueOps::RightTrimmed(vb.toString()));
                } else {
                    c = ValueOps::SortCompare(va, vb, keys[k].caseInsensitive);
                }
                if (c != 0)
                    return keys[k].descending ? c > 0 : c < 0;
            }
            return false;
        });
        std::vector<DataRecord*> sorted(n);
        for (size_t i = 0; i < n; ++i)
            sorted[i] = m_view[order[i]];
        m_view.swap(sorted);
    }
    markAggregatesDirty();
    int row = -1;
    if (keepId != 0) {
        for (size_t i = 0; i < m_view.size(); ++i) {
            if (m_view[i]->id == keepId) {
                row = int(i);
                break;
            }
        }
    }
    if (row < 0 && !m_view.empty())
        row = std::clamp(fallbackRow, 0, int(m_view.size()) - 1);
    m_cur = row;
    m_curId = row >= 0 ? m_view[size_t(row)]->id : 0;
    if (m_view.empty())
        m_eof = m_bof = true;
}

// Rebuilds after a change of filter, index or data, and tells the widgets.
void ClientDataSet::refreshView(bool toFirst)
{
    if (!Active())
        return;
    checkBrowse();
    rebuildView(toFirst ? 0 : m_curId, toFirst ? 0 : m_cur);
    if (toFirst) {
        m_cur = m_view.empty() ? -1 : 0;
        m_curId = m_cur >= 0 ? m_view[0]->id : 0;
        m_bof = true;
        m_eof = m_view.empty();
    }
    emitData();
}

void ClientDataSet::emitData()
{
    emit dataChanged();
    emit scrolled(m_cur);
    syncDetails();
}

void ClientDataSet::setCurrent(int row)
{
    m_cur = row;
    m_curId = row >= 0 && row < int(m_view.size()) ? m_view[size_t(row)]->id : 0;
    emit scrolled(m_cur);
    syncDetails();
}

void ClientDataSet::syncDetails()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (!d)
            continue;
        DataRecord* owner = nullptr;
        if (m_state == DataSetState::Insert)
            owner = m_pending.get();
        else if (m_state != DataSetState::Inactive && m_cur >= 0 && m_cur < int(m_view.size()))
            owner = m_view[size_t(m_cur)];
        std::shared_ptr<DataStore> store;
        if (owner) {
            auto& slot = owner->details[size_t(d->m_linkIndex)];
            if (!slot)
                slot = emptyDetailStore();
            store = slot;
        } else {
            if (!d->m_emptyDetailStore)
                d->m_emptyDetailStore = emptyDetailStore();
            store = d->m_emptyDetailStore;
        }
        const bool sameStore = d->m_store == store;
        if (sameStore && d->m_owner == owner && d->Active())
            continue;
        d->m_pending.reset();
        d->m_buffer.clear();
        d->attach(store, owner);
        const bool wasActive = d->Active();
        d->m_state = Active() && d->m_layout ? DataSetState::Browse : DataSetState::Inactive;
        if (d->m_state == DataSetState::Browse) {
            try {
                d->rebuildFilter();
            } catch (const DataSetError&) {
                d->m_filter.reset();
            }
        }
        d->rebuildView(0, 0);
        d->m_bof = true;
        d->m_eof = d->m_view.empty();
        if (wasActive != d->Active())
            emit d->stateChanged(d->m_state);
        d->emitData();
    }
}

void ClientDataSet::notifyStore()
{
    if (!m_store)
        return;
    const std::vector<ClientDataSet*> others = m_store->cursors;
    for (ClientDataSet* c : others) {
        if (c != this)
            c->storeChanged();
    }
}

void ClientDataSet::storeChanged()
{
    if (!Active())
        return;
    rebuildView(m_curId, m_cur);
    emitData();
}

int ClientDataSet::rowOf(const DataRecord* r) const
{
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (m_view[i] == r)
            return int(i);
    }
    return -1;
}

// Puts a posted record where the view wants it without rebuilding the view: records
// are posted one by one, often thousands in a row.
void ClientDataSet::placeInView(DataRecord* rec, bool wasVisible, int oldRow, DataRecord* before)
{
    markAggregatesDirty();
    const bool visible = passesFilter(*rec);
    const std::vector<SortKey> keys = sortKeys();
    if (wasVisible) {
        if (!visible) {
            m_view.erase(m_view.begin() + oldRow);
            m_cur = m_view.empty() ? -1 : std::min(oldRow, int(m_view.size()) - 1);
            m_curId = m_cur >= 0 ? m_view[size_t(m_cur)]->id : 0;
            return;
        }
        if (keys.empty())
            return;
        m_view.erase(m_view.begin() + oldRow);
    } else if (!visible) {
        return;
    }
    size_t at;
    if (!keys.empty()) {
        const auto less = [&](const DataRecord* a, const DataRecord* b) {
            for (const SortKey& k : keys) {
                const int c = ValueOps::SortCompare(a->values[size_t(k.field)], b->values[size_t(k.field)], k.caseInsensitive);
                if (c != 0)
                    return k.descending ? c > 0 : c < 0;
            }
            return false;
        };
        at = size_t(std::upper_bound(m_view.begin(), m_view.end(), rec, less) - m_view.begin());
    } else if (wasVisible) {
        at = size_t(oldRow);
    } else {
        // Natural order: before the record it was inserted before, else at the end.
        const int row = before ? rowOf(before) : -1;
        at = row >= 0 ? size_t(row) : m_view.size();
    }
    m_view.insert(m_view.begin() + std::ptrdiff_t(at), rec);
    m_cur = int(at);
    m_curId = rec->id;
    m_bof = m_eof = false;
}

// ---------------------------------------------------------------- navigation

void ClientDataSet::postDetails()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d)
            d->checkBrowse();
    }
}

void ClientDataSet::cancelDetails()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && (d->m_state == DataSetState::Edit || d->m_state == DataSetState::Insert))
            d->Cancel();
    }
}

void ClientDataSet::checkBrowse()
{
    postDetails();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        Post();
}

void ClientDataSet::First()
{
    checkActive();
    checkBrowse();
    m_bof = true;
    m_eof = m_view.empty();
    setCurrent(m_view.empty() ? -1 : 0);
}

void ClientDataSet::Last()
{
    checkActive();
    checkBrowse();
    m_eof = true;
    m_bof = m_view.empty();
    setCurrent(int(m_view.size()) - 1);
}

void ClientDataSet::Next()
{
    checkActive();
    checkBrowse();
    if (m_cur + 1 < int(m_view.size())) {
        m_bof = false;
        m_eof = false;
        setCurrent(m_cur + 1);
    } else {
        m_eof = true;
    }
}

void ClientDataSet::Prior()
{
    checkActive();
    checkBrowse();
    if (m_cur > 0) {
        m_bof = false;
        m_eof = false;
        setCurrent(m_cur - 1);
    } else {
        m_bof = true;
    }
}

void ClientDataSet::MoveBy(int distance)
{
    checkActive();
    checkBrowse();
    if (m_view.empty() || distance == 0)
        return;
    const int target = m_cur + distance;
    const int last = int(m_view.size()) - 1;
    m_bof = target < 0;
    m_eof = target > last;
    const int row = std::clamp(target, 0, last);
    if (row != m_cur)
        setCurrent(row);
}

int ClientDataSet::RecordCount() const
{
    return Active() ? int(m_view.size()) : 0;
}

int ClientDataSet::RecNo() const
{
    if (m_state == DataSetState::Insert)
        return 0;
    return m_cur + 1;
}

void ClientDataSet::SetRecNo(int recNo)
{
    checkActive();
    checkBrowse();
    if (m_view.empty())
        return;
    const int row = std::clamp(recNo - 1, 0, int(m_view.size()) - 1);
    m_bof = m_eof = false;
    if (row != m_cur)
        setCurrent(row);
}

// ---------------------------------------------------------------- editing

void ClientDataSet::requireEditable() const
{
    checkActive();
    if (m_master && m_master->m_state == DataSetState::Inactive)
        throw DataSetError(QStringLiteral("O mestre de '%1' está fechado").arg(objectName()));
}

void ClientDataSet::initNewRecord(DataRecord& rec)
{
    if (!m_master)
        return;
    for (const auto& [masterField, param] : m_link) {
        const DataField* mf = m_master->FindField(masterField);
        DataField* df = FindField(param);
        if (!mf || !df || df->kind() != FieldKind::Data)
            continue;
        rec.values[size_t(df->index())] = df->convert(mf->value());
    }
}

void ClientDataSet::Append()
{
    requireEditable();
    checkBrowse();
    auto rec = std::make_unique<DataRecord>();
    rec->values.resize(m_layout->defs.size());
    rec->details.resize(size_t(m_details.size()));
    initNewRecord(*rec);
    m_pending = std::move(rec);
    m_insertBefore = nullptr;
    m_state = DataSetState::Insert;
    calcRecord(m_pending->values);
    emit stateChanged(m_state);
    syncDetails();
}

void ClientDataSet::Insert()
{
    requireEditable();
    checkBrowse();
    DataRecord* before = m_cur >= 0 && m_cur < int(m_view.size()) ? m_view[size_t(m_cur)] : nullptr;
    Append();
    m_insertBefore = before;
}

void ClientDataSet::Edit()
{
    requireEditable();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_view.empty()) {
        Insert();
        return;
    }
    m_buffer = m_view[size_t(m_cur)]->values;
    m_state = DataSetState::Edit;
    emit stateChanged(m_state);
}

void ClientDataSet::touchOwners()
{
    for (ClientDataSet* d = this; d && d->m_owner; d = d->m_master) {
        if (d->m_owner->changeSeq == 0)
            d->m_owner->changeSeq = NextChangeSeq();
    }
}

void ClientDataSet::cascadeLinkChanges(DataRecord& rec, const std::vector<QVariant>& before)
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (!d || !d->m_layout || !rec.details[size_t(d->m_linkIndex)])
            continue;
        DataStore& store = *rec.details[size_t(d->m_linkIndex)];
        bool changed = false;
        for (const auto& [masterField, param] : d->m_link) {
            const DataField* mf = FindField(masterField);
            const DataField* df = d->FindField(param);
            if (!mf || !df || df->kind() != FieldKind::Data)
                continue;
            const size_t mi = size_t(mf->index());
            // A new master has no old values: its details just take its values.
            if (!before.empty() && SameValue(before[mi], rec.values[mi]))
                continue;
            const QVariant value = df->convert(rec.values[mi]);
            for (auto& r : store.records) {
                if (r->status == UpdateStatus::Deleted || SameValue(r->values[size_t(df->index())], value))
                    continue;
                if (r->status == UpdateStatus::Unmodified) {
                    r->original = std::make_unique<std::vector<QVariant>>(r->values.begin(),
                                                                          r->values.begin() + d->m_layout->dataCount);
                    r->status = UpdateStatus::Modified;
                }
                r->values[size_t(df->index())] = value;
                if (r->changeSeq == 0)
                    r->changeSeq = NextChangeSeq();
                changed = true;
            }
        }
        if (changed) {
            for (ClientDataSet* c : std::vector<ClientDataSet*>(store.cursors))
                c->storeChanged();
        }
    }
}

void ClientDataSet::Post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    postDetails();
    std::vector<QVariant>& vals = *writableValues();
    for (int i = 0; i < m_layout->dataCount; ++i) {
        const DataField* f = m_fields[size_t(i)];
        if (f->required() && ValueOps::KindOf(vals[size_t(i)]) == ValueOps::Kind::Null)
            throw DataSetError(QStringLiteral("O campo '%1' deve ter um valor").arg(f->displayLabel()));
    }
    DataRecord* rec = nullptr;
    DataRecord* before = nullptr;
    bool inPlace = false;
    const int oldRow = m_cur;
    if (m_state == DataSetState::Edit) {
        rec = m_view[size_t(m_cur)];
        std::vector<QVariant> before = std::move(rec->values);
        if (rec->status == UpdateStatus::Unmodified) {
            rec->original = std::make_unique<std::vector<QVariant>>(before.begin(), before.begin() + m_layout->dataCount);
            rec->status = UpdateStatus::Modified;
        }
        rec->values = std::move(m_buffer);
        m_buffer.clear();
        if (rec->changeSeq == 0)
            rec->changeSeq = NextChangeSeq();
        touchOwners();
        if (m_cascadeUpdates)
            cascadeLinkChanges(*rec, before);
        inPlace = true;
    } else {
        before = m_insertBefore;
        rec = m_store->add(std::move(m_pending), m_insertBefore);
        m_insertBefore = nullptr;
        rec->status = UpdateStatus::Inserted;
        if (rec->changeSeq == 0)
            rec->changeSeq = NextChangeSeq();
        touchOwners();
        if (m_cascadeUpdates)
            cascadeLinkChanges(*rec, {});
    }
    m_state = DataSetState::Browse;
    placeInView(rec, inPlace, oldRow, before);
    emit stateChanged(m_state);
    if (inPlace && m_cur == oldRow) {
        emit recordChanged(m_cur);
        emit scrolled(m_cur);
        syncDetails();
    } else {
        emitData();
    }
    notifyStore();
}

void ClientDataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    cancelDetails();
    const bool inserting = m_state == DataSetState::Insert;
    m_buffer.clear();
    m_state = DataSetState::Browse;
    syncDetails(); // details leave the discarded record's stores first
    m_pending.reset();
    m_insertBefore = nullptr;
    emit stateChanged(m_state);
    if (inserting)
        emitData();
    else
        emit recordChanged(m_cur);
}

void ClientDataSet::deleteStoreRecords(DataStore& store)
{
    std::vector<DataRecord*> recs;
    for (auto& r : store.records)
        recs.push_back(r.get());
    for (DataRecord* r : recs) {
        if (r->status == UpdateStatus::Deleted)
            continue;
        if (m_cascadeDeletes)
            cascadeDelete(*r);
        if (r->status == UpdateStatus::Inserted) {
            store.remove(r);
            continue;
        }
        if (!r->original)
            r->original = std::make_unique<std::vector<QVariant>>(r->values.begin(), r->values.begin() + m_layout->dataCount);
        r->status = UpdateStatus::Deleted;
        if (r->changeSeq == 0)
            r->changeSeq = NextChangeSeq();
    }
    for (ClientDataSet* c : std::vector<ClientDataSet*>(store.cursors))
        c->storeChanged();
}

void ClientDataSet::cascadeDelete(DataRecord& rec)
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && d->m_layout && rec.details[size_t(d->m_linkIndex)])
            d->deleteStoreRecords(*rec.details[size_t(d->m_linkIndex)]);
    }
}

void ClientDataSet::Delete()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_state == DataSetState::Edit) {
        cancelDetails();
        m_buffer.clear();
        m_state = DataSetState::Browse;
        emit stateChanged(m_state);
    }
    if (m_view.empty())
        throw DataSetError(QStringLiteral("Não é possível excluir: o conjunto de dados '%1' está vazio").arg(objectName()));
    postDetails();
    DataRecord* rec = m_view[size_t(m_cur)];
    const int row = m_cur;
    if (m_cascadeDeletes)
        cascadeDelete(*rec);
    // The details leave the record's stores before the record may go away.
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && d->m_owner == rec)
            d->m_owner = nullptr;
    }
    if (rec->status == UpdateStatus::Inserted) {
        m_store->remove(rec);
    } else {
        if (!rec->original)
            rec->original = std::make_unique<std::vector<QVariant>>(rec->values.begin(), rec->values.begin() + m_layout->dataCount);
        rec->status = UpdateStatus::Deleted;
        if (rec->changeSeq == 0)
            rec->changeSeq = NextChangeSeq();
        touchOwners();
    }
    m_view.erase(m_view.begin() + row);
    markAggregatesDirty();
    m_cur = m_view.empty() ? -1 : std::min(row, int(m_view.size()) - 1);
    m_curId = m_cur >= 0 ? m_view[size_t(m_cur)]->id : 0;
    if (m_cur >= 0) {
        m_eof = false;
        m_bof = m_cur == 0;
    } else {
        m_eof = m_bof = true;
    }
    notifyStore();
    emitData();
}

UpdateStatus ClientDataSet::RecordUpdateStatus() const
{
    if (m_state == DataSetState::Insert)
        return UpdateStatus::Inserted;
    if (m_cur < 0 || m_cur >= int(m_view.size()))
        return UpdateStatus::Unmodified;
    return m_view[size_t(m_cur)]->status;
}

int ClientDataSet::ActiveRow() const
{
    if (m_state == DataSetState::Insert) {
        if (!m_insertBefore)
            return int(m_view.size());
        const int r = rowOf(m_insertBefore);
        return r < 0 ? int(m_view.size()) : r;
    }
    return m_cur;
}

// ---------------------------------------------------------------- change log

int ClientDataSet::countChanges(const DataStore& store) const
{
    int n = 0;
    for (const auto& r : store.records) {
        if (r->status != UpdateStatus::Unmodified)
            ++n;
        if (r->changeSeq == 0)
            continue;
        for (ClientDataSet* d : m_details) {
            if (d && r->details[size_t(d->m_linkIndex)])
                n += d->countChanges(*r->details[size_t(d->m_linkIndex)]);
        }
    }
    return n;
}

int ClientDataSet::ChangeCount() const
{
    if (m_cloneOf)
        return m_cloneOf->ChangeCount();
    return m_store ? countChanges(*m_store) : 0;
}

void ClientDataSet::collectChanges(DataStore& store, int level, std::vector<RecordChange>& changes,
                                   std::vector<PendingChange>& refs)
{
    std::vector<DataRecord*> recs;
    for (auto& r : store.records) {
        if (r->changeSeq != 0)
            recs.push_back(r.get());
    }
    if (recs.empty())
        return;
    std::stable_sort(recs.begin(), recs.end(), [](const DataRecord* a, const DataRecord* b) { return a->changeSeq < b->changeSeq; });
    const auto defs = effectiveDataDefs();
    const QString table = UpdateTable();
    const size_t n = size_t(m_layout->dataCount);
    auto push = [&](UpdateKind kind, DataRecord* r) {
        RecordChange c;
        c.kind = kind;
        c.table = table;
        c.fields = defs;
        c.dataSet = this;
        c.level = level;
        if (kind != UpdateKind::Insert)
            c.oldValues = *r->original;
        if (kind != UpdateKind::Delete)
            c.newValues.assign(r->values.begin(), r->values.begin() + std::ptrdiff_t(n));
        changes.push_back(std::move(c));
        refs.push_back({this, &store, r});
    };
    auto details = [&](DataRecord* r) {
        for (ClientDataSet* d : std::as_const(m_details)) {
            if (d && d->m_layout && r->details[size_t(d->m_linkIndex)])
                d->collectChanges(*r->details[size_t(d->m_linkIndex)], level + 1, changes, refs);
        }
    };
    for (DataRecord* r : recs) {
        if (r->status == UpdateStatus::Deleted) {
            details(r); // rows that point at the master go first
            push(UpdateKind::Delete, r);
            continue;
        }
        if (r->status == UpdateStatus::Inserted)
            push(UpdateKind::Insert, r);
        else if (r->status == UpdateStatus::Modified)
            push(UpdateKind::Modify, r);
        details(r);
    }
}

void ClientDataSet::revertRecord(DataStore& store, DataRecord* rec)
{
    switch (rec->status) {
    case UpdateStatus::Inserted:
        store.remove(rec);
        return;
    case UpdateStatus::Modified:
    case UpdateStatus::Deleted:
        if (rec->original)
            std::copy(rec->original->begin(), rec->original->end(), rec->values.begin());
        rec->original.reset();
        rec->status = UpdateStatus::Unmodified;
        calcRecord(rec->values);
        return;
    case UpdateStatus::Unmodified:
        return;
    }
}

void ClientDataSet::cancelStore(DataStore& store)
{
    std::vector<DataRecord*> recs;
    for (auto& r : store.records)
        recs.push_back(r.get());
    for (DataRecord* r : recs) {
        if (r->changeSeq == 0 && r->status == UpdateStatus::Unmodified)
            continue;
        for (ClientDataSet* d : std::as_const(m_details)) {
            if (d && d->m_layout && r->details[size_t(d->m_linkIndex)])
                d->cancelStore(*r->details[size_t(d->m_linkIndex)]);
        }
        r->changeSeq = 0;
        revertRecord(store, r);
    }
}

bool ClientDataSet::clearAppliedSeqs(DataStore& store)
{
    bool any = false;
    for (auto& r : store.records) {
        if (r->changeSeq == 0)
            continue;
        bool pending = r->status != UpdateStatus::Unmodified;
        for (ClientDataSet* d : std::as_const(m_details)) {
            if (d && d->m_layout && r->details[size_t(d->m_linkIndex)])
                pending = d->clearAppliedSeqs(*r->details[size_t(d->m_linkIndex)]) || pending;
        }
        if (!pending)
            r->changeSeq = 0;
        any = any || pending;
    }
    return any;
}

void ClientDataSet::refreshTree()
{
    rebuildView(m_curId, m_cur);
    notifyStore();
    emitData(); // details rebind and refresh in syncDetails
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && d->Active()) {
            d->rebuildView(d->m_curId, d->m_cur);
            d->emitData();
        }
    }
}

int ClientDataSet::ApplyUpdates(int maxErrors)
{
    ClientDataSet* owner = changeLogOwner();
    if (owner != this)
        return owner->ApplyUpdates(maxErrors);
    checkActive();
    checkBrowse();
    if (!m_provider)
        throw DataSetError(QStringLiteral("O conjunto de dados '%1' não tem provedor").arg(objectName()));
    std::vector<RecordChange> changes;
    std::vector<PendingChange> refs;
    collectChanges(*m_store, 0, changes, refs);
    if (changes.empty())
        return 0;
    const ApplyResult result = m_provider->Apply(changes, maxErrors);

    // Reconcile first, while every refused record is still where it was.
    for (const ApplyResult::Error& e : result.errors) {
        if (e.index < 0 || size_t(e.index) >= changes.size())
            continue;
        ReconcileError re{e.message, e.code, &changes[size_t(e.index)]};
        const ReconcileAction action = m_onReconcile ? m_onReconcile(*this, re) : ReconcileAction::Skip;
        if (action == ReconcileAction::Abort)
            break;
        if (action == ReconcileAction::Cancel) {
            PendingChange& pc = refs[size_t(e.index)];
            pc.dataSet->revertRecord(*pc.store, pc.record);
            pc.record = nullptr;
        }
    }
    if (!result.aborted) {
        // Merge what went through; deletions of details come before their master's.
        for (size_t i = 0; i < refs.size(); ++i) {
            if (i >= result.applied.size() || !result.applied[i] || !refs[i].record)
                continue;
            DataRecord* r = refs[i].record;
            if (r->status == UpdateStatus::Deleted) {
                refs[i].store->remove(r);
                for (size_t j = i + 1; j < refs.size(); ++j) {
                    if (refs[j].record == r)
                        refs[j].record = nullptr;
                }
            } else {
                r->status = UpdateStatus::Unmodified;
                r->original.reset();
            }
        }
    }
    clearAppliedSeqs(*m_store);
    refreshTree();
    return result.errorCount();
}

void ClientDataSet::CancelUpdates()
{
    ClientDataSet* owner = changeLogOwner();
    if (owner != this) {
        owner->CancelUpdates();
        return;
    }
    if (!Active())
        return;
    cancelDetails();
    Cancel();
    cancelStore(*m_store);
    refreshTree();
}

// ---------------------------------------------------------------- filter, locate, index

void ClientDataSet::SetFilter(const QString& filter)
{
    m_filterText = filter;
    if (Active() && m_filtered) {
        checkBrowse();
        rebuildFilter();
        refreshView(true);
    }
}

void ClientDataSet::SetFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (Active()) {
        checkBrowse();
        try {
            rebuildFilter();
        } catch (...) {
            m_filtered = false;
            m_filter.reset();
            throw;
        }
        refreshView(true);
    }
}

void ClientDataSet::SetFilterOptions(FilterOptions options)
{
    m_filterOptions = options;
    if (Active() && m_filtered) {
        checkBrowse();
        rebuildFilter();
        refreshView(true);
    }
}

bool ClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options)
{
    checkActive();
    checkBrowse();
    const QStringList names = splitFields(keyFields);
    QVariantList values;
    if (names.size() == 1)
        values << keyValues;
    else
        values = keyValues.toList();
    if (names.isEmpty() || values.size() != names.size())
        throw DataSetError(QStringLiteral("Locate: %1 campo(s) e %2 valor(es)").arg(names.size()).arg(values.size()));
    std::vector<const DataField*> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n));
    const bool ci = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t row = 0; row < m_view.size(); ++row) {
        const DataRecord* r = m_view[row];
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k) {
            const QVariant& v = fields[k]->kind() == FieldKind::Aggregate ? QVariant() : r->values[size_t(fields[k]->index())];
            const QVariant& want = values[qsizetype(k)];
            const bool vNull = ValueOps::KindOf(v) == ValueOps::Kind::Null;
            if (ValueOps::KindOf(want) == ValueOps::Kind::Null) {
                all = vNull;
                continue;
            }
            if (vNull) {
                all = false;
                continue;
            }
            if (partial && ValueOps::KindOf(v) == ValueOps::Kind::Text)
                all = ValueOps::RightTrimmed(v.toString()).startsWith(want.toString(), cs);
            else
                all = ValueOps::Equal(v, want, ci);
        }
        if (all) {
            m_bof = m_eof = false;
            if (int(row) != m_cur)
                setCurrent(int(row));
            return true;
        }
    }
    return false;
}

void ClientDataSet::SetIndexFieldNames(const QString& fields)
{
    const QString oldFields = m_indexFieldNames;
    const QString oldName = m_indexName;
    m_indexFieldNames = fields;
    m_indexName.clear();
    if (!Active())
        return;
    try {
        sortKeys();
    } catch (...) {
        m_indexFieldNames = oldFields;
        m_indexName = oldName;
        throw;
    }
    refreshView(false);
}

void ClientDataSet::AddIndex(const QString& name, const QString& fields, IndexOptions options, const QString& descFields)
{
    for (IndexDef& ix : m_indexes) {
        if (ix.name.compare(name, Qt::CaseInsensitive) == 0) {
            ix = {name, fields, options, descFields};
            if (m_indexName.compare(name, Qt::CaseInsensitive) == 0)
                refreshView(false);
            return;
        }
    }
    m_indexes.append({name, fields, options, descFields});
}

void ClientDataSet::DeleteIndex(const QString& name)
{
    for (qsizetype i = 0; i < m_indexes.size(); ++i) {
        if (m_indexes[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_indexes.removeAt(i);
            if (m_indexName.compare(name, Qt::CaseInsensitive) == 0) {
                m_indexName.clear();
                refreshView(false);
            }
            return;
        }
    }
    throw DataSetError(QStringLiteral("Índice '%1' não encontrado").arg(name));
}

void ClientDataSet::SetIndexName(const QString& name)
{
    if (!name.isEmpty()) {
        bool found = false;
        for (const IndexDef& ix : std::as_const(m_indexes))
            found = found || ix.name.compare(name, Qt::CaseInsensitive) == 0;
        if (!found)
            throw DataSetError(QStringLiteral("Índice '%1' não encontrado").arg(name));
    }
    m_indexName = name;
    m_indexFieldNames.clear();
    refreshView(false);
}

QStringList ClientDataSet::IndexNames() const
{
    QStringList out;
    for (const IndexDef& ix : m_indexes)
        out << ix.name;
    return out;
}

// ---------------------------------------------------------------- bookmarks, clones

ClientDataSet::Bookmark ClientDataSet::GetBookmark() const
{
    if (m_state == DataSetState::Insert)
        return 0;
    return m_cur >= 0 && m_cur < int(m_view.size()) ? m_view[size_t(m_cur)]->id : 0;
}

bool ClientDataSet::BookmarkValid(Bookmark bookmark) const
{
    if (bookmark == 0)
        return false;
    for (const DataRecord* r : m_view) {
        if (r->id == bookmark)
            return true;
    }
    return false;
}

void ClientDataSet::GotoBookmark(Bookmark bookmark)
{
    checkActive();
    checkBrowse();
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (m_view[i]->id == bookmark) {
            m_bof = m_eof = false;
            if (int(i) != m_cur)
                setCurrent(int(i));
            return;
        }
    }
    throw DataSetError(QStringLiteral("Registro não encontrado"));
}

void ClientDataSet::CloneCursor(ClientDataSet* source)
{
    if (!source || source == this)
        throw DataSetError(QStringLiteral("Origem inválida para a cópia do cursor"));
    source->checkActive();
    if (!m_details.isEmpty())
        throw DataSetError(QStringLiteral("Um conjunto de dados com detalhes não pode ser cópia de outro"));
    Close();
    m_layout = source->m_layout;
    m_calcDecls = source->m_calcDecls;
    m_onCalc = source->m_onCalc;
    m_provider = source->m_provider;
    m_updateTable = source->UpdateTable();
    m_filterText.clear();
    m_filtered = false;
    m_filter.reset();
    m_indexFieldNames.clear();
    m_indexName.clear();
    bindFields();
    for (DataField* f : m_fields) {
        if (const DataField* sf = source->FindField(f->name())) {
            const int idx = f->index();
            f->copySettings(*sf);
            f->m_index = idx;
        }
    }
    attach(source->m_store, source->m_owner);
    m_cloneOf = source->changeLogOwner();
    m_state = DataSetState::Browse;
    rebuildView(0, 0);
    emit stateChanged(m_state);
    First();
    emitData();
}

// ---------------------------------------------------------------- grid access

int ClientDataSet::VisibleRowCount() const
{
    if (!Active())
        return 0;
    return int(m_view.size()) + (m_state == DataSetState::Insert ? 1 : 0);
}

const std::vector<QVariant>* ClientDataSet::rowValues(int row) const
{
    if (!Active() || row < 0)
        return nullptr;
    if (m_state == DataSetState::Insert) {
        const int at = ActiveRow();
        if (row == at)
            return &m_pending->values;
        if (row > at)
            --row;
    } else if (m_state == DataSetState::Edit && row == m_cur) {
        return &m_buffer;
    }
    if (row >= int(m_view.size()))
        return nullptr;
    return &m_view[size_t(row)]->values;
}

QVariant ClientDataSet::ValueAt(int row, int fieldIndex) const
{
    const std::vector<QVariant>* v = rowValues(row);
    if (!v || fieldIndex < 0 || size_t(fieldIndex) >= v->size())
        return QVariant();
    return (*v)[size_t(fieldIndex)];
}

QString ClientDataSet::DisplayTextAt(int row, int fieldIndex) const
{
    const std::vector<QVariant>* v = rowValues(row);
    if (!v || fieldIndex < 0 || size_t(fieldIndex) >= m_fields.size())
        return QString();
    const std::vector<QVariant>* saved = m_peek;
    m_peek = v;
    QString text;
    try {
        text = m_fields[size_t(fieldIndex)]->displayText();
    } catch (...) {
        m_peek = saved;
        throw;
    }
    m_peek = saved;
    return text;
}
