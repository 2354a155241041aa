// Fields and the values they read and write: binding to a result's layout, the
// active record's values, calculated fields and aggregates.
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ClientDataSetPrivate.h"
#include "platform/dataset/DataSetError.h"

#include <QSet>

#include <algorithm>

using DataSetNames::FieldKey;

DataField* ClientDataSet::FindField(const QString& name) const
{
    // Names are kept trimmed and in upper case, as code writes them: an exact hit
    // needs no folding.
    DataField* f = m_fieldsByName.value(name);
    if (!f)
        f = m_fieldsByName.value(FieldKey(name));
    if (!f)
        return nullptr;
    // A field can be declared but have no column in the current result; it then counts as not
    // found. Aggregates pass without an index because their value comes from the view.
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

// Lists only the fields bound to the current layout, in its order. Aggregates and declared fields
// without a column do not appear.
QStringList ClientDataSet::FieldNames() const
{
    QStringList out;
    for (const DataField* f : m_fields)
        out << f->name();
    return out;
}

// The one place where field objects are created. A name that is already known gives back its
// existing object, so code can hold a field before the dataset is opened and bindFields will find
// that same one.
DataField* ClientDataSet::DeclareField(const QString& name)
{
    if (DataField* f = m_fieldsByName.value(FieldKey(name)))
        return f;
    // Each field is allocated separately, so pointers already handed out survive when the vector
    // grows.
    m_allFields.push_back(std::make_unique<DataField>(this, name.trimmed()));
    DataField* f = m_allFields.back().get();
    m_fieldsByName.insert(FieldKey(name), f);
    return f;
}

DataField* ClientDataSet::AddCalculatedField(const QString& name, FieldType type, int size, int scale)
{
    // Calculated fields add to the width of each record's values, so they cannot be added while
    // records are loaded.
    if (Active())
        throw DataSetError(QStringLiteral("Campos calculados são definidos com o conjunto de dados fechado"));
    // A second declaration of the same name changes nothing: the type, size and scale of the first
    // one stay.
    for (const CalculatedDecl& c : m_calculatedDecls) {
        if (FieldKey(c.name) == FieldKey(name))
            return DeclareField(name);
    }
    m_calculatedDecls.push_back({name.trimmed(), type, size, scale});
    return DeclareField(name);
}

DataField* ClientDataSet::AddAggregateField(const QString& name, const QString& expression)
{
    DataField* f = DeclareField(name);
    // This kind makes bindFields leave the field alone and setFieldValue refuse it.
    f->m_def.kind = FieldKind::Aggregate;
    f->m_readOnly = true;
    // Defining the same aggregate again replaces its expression and drops both the parsed form and
    // the cached value.
    for (auto& a : m_aggregates) {
        if (a->field == f) {
            a->expression = expression;
            a->parsed.reset();
            a->dirty = true;
            return f;
        }
    }
    auto a = std::make_unique<AggregateDecl>();
    a->expression = expression;
    a->field = f;
    m_aggregates.push_back(std::move(a));
    return f;
}

void ClientDataSet::SetAggregatesActive(bool on)
{
    m_aggregatesActive = on;
    markAggregatesDirty();
}

// The names leave the lookup but the field objects stay in m_allFields, so pointers held elsewhere
// remain valid. Declaring such a name again creates a new object.
void ClientDataSet::ClearAggregates()
{
    for (auto& a : m_aggregates) {
        m_fieldsByName.remove(FieldKey(a->field->name()));
        a->field->m_def.kind = FieldKind::Data;
        a->field->unbind();
    }
    m_aggregates.clear();
}

void ClientDataSet::markAggregatesDirty()
{
    for (auto& a : m_aggregates)
        a->dirty = true;
}

// Works on demand: the expression is parsed at the first read after a change of layout or
// expression, and the value is computed at the first read after it was marked dirty. Later reads
// return the cached value. Null when aggregates are switched off or the dataset is closed.
QVariant ClientDataSet::aggregateValue(const DataField* field) const
{
    if (!m_aggregatesActive || !Active())
        return QVariant();
    for (auto& a : m_aggregates) {
        if (a->field != field)
            continue;
        if (!a->parsed) {
            a->parsed = FilterExpression::Parse(
                a->expression,
                [this](const QString& n) {
                    const DataField* f = FindField(n);
                    // The -1 covers unknown names and other aggregates alike, so an aggregate
                    // cannot be built on another one.
                    return f && f->kind() != FieldKind::Aggregate ? f->index() : -1;
                },
                true);
        }
        if (a->dirty) {
            // Only the rows of the view are summed up, not all those in the store, so deciding
            // which rows are in view also decides the value.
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

namespace {

// Both layoutFits and dataFieldDefs rely on this comparison. A property left out of it can change
// without causing a new layout or a new list of definitions, so a new member of FieldDef that
// matters to either belongs here.
bool sameDef(const FieldDef& a, const FieldDef& b)
{
    return a.name == b.name && a.type == b.type && a.size == b.size && a.scale == b.scale && a.precision == b.precision
        && a.required == b.required && a.originTable == b.originTable && a.originColumn == b.originColumn
        && a.providerFlags == b.providerFlags && a.displayLabel == b.displayLabel && a.displayFormat == b.displayFormat
        && a.kind == b.kind;
}

} // namespace

bool ClientDataSet::layoutFits(const FetchResult& result) const
{
    if (!m_layout || m_layout->updateTable != result.updateTable || m_layout->source.size() != result.fields.size()
        || m_layout->defs.size() != result.fields.size() + m_calculatedDecls.size())
        return false;
    // Compared with source, which keeps the names as the provider sent them. In defs a repeated
    // PRD_ID has become PRD_ID_1 and would never match.
    for (size_t i = 0; i < result.fields.size(); ++i)
        if (!sameDef(m_layout->source[i], result.fields[i]))
            return false;
    for (size_t i = 0; i < m_calculatedDecls.size(); ++i) {
        // Calculated definitions follow the data ones in order of declaration, so declaration i is
        // found at dataCount + i.
        const FieldDef& d = m_layout->defs[size_t(m_layout->dataCount) + i];
        const CalculatedDecl& c = m_calculatedDecls[i];
        if (d.name != c.name || d.type != c.type || d.size != c.size || d.scale != c.scale)
            return false;
    }
    return true;
}

void ClientDataSet::buildLayout(const FetchResult& result)
{
    // Reopening the same statement brings the same fields: the bound ones stay.
    if (layoutFits(result))
        return;
    auto layout = std::make_shared<DataLayout>();
    layout->source = result.fields;
    layout->defs.reserve(result.fields.size() + m_calculatedDecls.size());
    QSet<QString> taken;
    for (FieldDef d : result.fields) {
        d.kind = FieldKind::Data;
        // A join may bring two columns of one name (P.PRD_ID, I.PRD_ID): the second
        // becomes PRD_ID_1, so each has a field of its own.
        QString name = d.name;
        // The count starts again for each column and goes on until a name is free: a third PRD_ID
        // finds PRD_ID_1 taken and becomes PRD_ID_2.
        for (int n = 1; taken.contains(FieldKey(name)); ++n)
            name = d.name + QStringLiteral("_%1").arg(n);
        d.name = name;
        taken.insert(FieldKey(name));
        layout->defs.push_back(std::move(d));
    }
    // This is the border used throughout: with 6 columns and 2 calculated fields, indexes 0 to 5
    // are data and 6 to 7 are calculated.
    layout->dataCount = int(result.fields.size());
    for (const CalculatedDecl& c : m_calculatedDecls) {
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
    // All fields are unbound first, so one that the new result lacks does not keep an index from
    // the old layout.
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
        // Reuses fields declared earlier under this name. They are added in layout order, so
        // m_fields[i] belongs to defs[i], which dataFieldDefs depends on.
        DataField* f = DeclareField(d.name);
        if (f->kind() == FieldKind::Aggregate)
            throw DataSetError(QStringLiteral("O agregado '%1' tem o nome de um campo").arg(d.name));
        f->bind(i, d);
        m_fields.push_back(f);
    }
    markAggregatesDirty();
    // A parsed expression refers to fields by index, and the new layout may have moved them.
    for (auto& a : m_aggregates)
        a->parsed.reset();
}

// The data fields as the change log describes them, with the settings the module
// gave them (flags, required).
std::shared_ptr<const std::vector<FieldDef>> ClientDataSet::dataFieldDefs() const
{
    auto defs = std::make_shared<std::vector<FieldDef>>();
    const int n = m_layout ? m_layout->dataCount : 0;
    defs->reserve(size_t(n));
    // Read from the field and not from the layout, since the field carries the settings changed
    // after binding. The first dataCount entries of m_fields are the data fields.
    for (int i = 0; i < n; ++i)
        defs->push_back(m_fields[size_t(i)]->def());
    // The same list as the last apply's is handed out as that one: a provider
    // recognises the shapes it already built statements for.
    const auto& last = m_lastDataFieldDefs;
    if (last && last->size() == defs->size()
        && std::equal(defs->begin(), defs->end(), last->begin(), [](const FieldDef& a, const FieldDef& b) { return sameDef(a, b); }))
        return last;
    m_lastDataFieldDefs = defs;
    return defs;
}

// ---------------------------------------------------------------- values

// The values being written: the edit buffer, the record being inserted or, inside
// the calculation callback, the record being calculated.
std::vector<QVariant>* ClientDataSet::writableValues()
{
    switch (m_state) {
    case DataSetState::CalcFields:
        return m_calcTarget;
    case DataSetState::Edit:
        return &m_editBuffer;
    case DataSetState::Insert:
        // Asked while no record is being inserted (a post announcing its links): no values.
        return m_insertRecord ? &m_insertRecord->values : nullptr;
    case DataSetState::Browse:
    case DataSetState::Inactive:
        break;
    }
    return nullptr;
}

const std::vector<QVariant>* ClientDataSet::activeValues() const
{
    // Takes precedence over every state, which lets fieldValue read a given record even while the
    // dataset is closed.
    if (m_peekValues)
        return m_peekValues;
    if (m_state == DataSetState::Browse)
        return m_currentRow >= 0 && m_currentRow < int(m_view.size()) ? &m_view[size_t(m_currentRow)]->values : nullptr;
    return const_cast<ClientDataSet*>(this)->writableValues(); // it only points
}

const QVariant& ClientDataSet::fieldValue(int index) const
{
    // The method returns a reference, so the null result needs an object that outlives the call.
    static const QVariant none;
    if (index < 0)
        throw DataSetError(QStringLiteral("Campo sem coluna no resultado"));
    if (!m_peekValues && m_state == DataSetState::Inactive)
        throw DataSetError(QStringLiteral("Operação não permitida com o conjunto de dados '%1' fechado").arg(objectName()));
    // Only reading a calculated field triggers a pending calculation; reading a data field costs
    // nothing extra.
    if (m_layout && index >= m_layout->dataCount)
        settleCalc();
    const std::vector<QVariant>* v = activeValues();
    // With no current row, as in an empty view, the field reads as null and no error is raised.
    if (!v || size_t(index) >= v->size())
        return none;
    return (*v)[size_t(index)];
}

// During an edit the new values are in m_editBuffer, so the record still holds the posted ones.
// The snapshot, if there is one, goes back further, to before the first change in the log.
// Inserted records and calculated fields have no old value and give null.
QVariant ClientDataSet::fieldOldValue(int index) const
{
    if (index < 0 || !m_layout || index >= m_layout->dataCount || m_state == DataSetState::Insert)
        return QVariant();
    const DataRecord* r = m_currentRow >= 0 && m_currentRow < int(m_view.size()) ? m_view[size_t(m_currentRow)] : nullptr;
    if (!r || r->status == UpdateStatus::Inserted)
        return QVariant();
    if (r->beforeChange)
        return (*r->beforeChange)[size_t(index)];
    return r->values[size_t(index)];
}

void ClientDataSet::setFieldValue(DataField* field, const QVariant& value)
{
    checkActive();
    if (field->kind() == FieldKind::Aggregate || field->index() < 0)
        throw DataSetError(QStringLiteral("O campo '%1' não pode ser modificado").arg(field->name()));
    // Inside the calculation handler only calculated fields can be written. This branch comes
    // before the read-only check, so a calculated field marked read-only can still be filled by
    // the handler, and it emits no fieldChanged.
    if (m_state == DataSetState::CalcFields) {
        if (field->kind() != FieldKind::Calculated)
            throw DataSetError(QStringLiteral("O campo '%1' não pode ser modificado no cálculo").arg(field->name()));
        (*m_calcTarget)[size_t(field->index())] = field->convert(value);
        return;
    }
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(QStringLiteral("O conjunto de dados não está em modo de edição ou inserção"));
    if (field->readOnly())
        throw DataSetError(QStringLiteral("O campo '%1' não pode ser modificado").arg(field->name()));
    std::vector<QVariant>* vals = writableValues();
    (*vals)[size_t(field->index())] = field->convert(value);
    // With no inputs listed, a write to any data field asks for a calculation; otherwise only the
    // listed ones do. The flag just delays the work: ten writes in a row cost one calculation, at
    // the next read of a calculated field.
    if (field->kind() == FieldKind::Data && m_onCalcFields && (m_calcInputs.isEmpty() || m_calcInputs.contains(field)))
        m_calcPending = true;
    emit fieldChanged(field);
}

void ClientDataSet::SetOnCalcFields(CalcFieldsHandler handler, const QStringList& inputs)
{
    m_onCalcFields = std::move(handler);
    m_calcInputNames = inputs;
    m_calcInputs.clear();
    // Declares the inputs, so the handler can be set before the dataset is opened and its fields
    // are known.
    for (const QString& name : inputs)
        m_calcInputs.insert(DeclareField(name));
}

void ClientDataSet::settleCalc() const
{
    // While the handler runs the state is CalcFields, so its own reads of calculated fields return
    // here and do not start the calculation again.
    if (!m_calcPending || (m_state != DataSetState::Edit && m_state != DataSetState::Insert))
        return;
    m_calcPending = false;
    auto* self = const_cast<ClientDataSet*>(this);
    self->calcRecord(*self->writableValues());
}

// Switches the dataset to CalcFields with m_calcTarget on the given values, so the handler's
// ordinary field reads and writes reach that record, whichever row is current. State and target
// are put back afterwards, also when the handler throws, and calls can therefore be nested.
void ClientDataSet::calcRecord(std::vector<QVariant>& values)
{
    if (!m_onCalcFields || !m_layout || m_layout->dataCount == int(m_layout->defs.size()))
        return;
    // A field the handler does not set ends up null and does not keep the result of the previous
    // calculation.
    for (size_t i = size_t(m_layout->dataCount); i < values.size(); ++i)
        values[i] = QVariant();
    const DataSetState before = m_state;
    std::vector<QVariant>* target = m_calcTarget;
    m_state = DataSetState::CalcFields;
    m_calcTarget = &values;
    try {
        m_onCalcFields(*this);
    } catch (...) {
        m_state = before;
        m_calcTarget = target;
        throw;
    }
    m_state = before;
    m_calcTarget = target;
}

// Expects rows already widened by fillStore, since the handler writes into the places after the
// data values. The check saves the loop when there is no handler or no calculated field.
void ClientDataSet::calcStore(DataStore& store)
{
    if (!m_onCalcFields || !m_layout || m_layout->dataCount == int(m_layout->defs.size()))
        return;
    for (auto& r : store.records)
        calcRecord(r->values);
}
