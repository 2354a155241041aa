/*
 * Builds the pieces a registration declares: code lookups and the checks its save runs. Each check
 * pairs a field name with a closure that answers a warning, or an empty text to pass. The closures
 * copy their arguments because they run after the builder has returned, and they are handed the
 * module at each run, so they hold no record state. Lookup checks refresh display fields and
 * ZeroWhenBlank writes a value, so a check's place in the list matters to those after it. The
 * state registration mask stands apart: it changes what a dataset field displays.
 */
#include "registrations/RegistrationChecks.h"

#include "registrations/RegistrationModule.h"

#include "registrations/FiscalCodes.h"

#include "core/helpers/DocumentChecks.h"
#include "core/helpers/StateRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

#include <QPointer>

namespace {

// A blank type answers false, so such a record has its document tested as a CPF and its state
// registration left untested.
bool isLegalPerson(RegistrationModule& m, const QString& typeField)
{
    return !m.IsBlank(typeField) && m.Text(typeField).trimmed() == QLatin1String("1");
}

} // namespace

// The extra conditions, the clearing of display fields and the search's key filter keep their
// defaults; a declaration that needs them sets them on the returned lookup.
RegistrationLookup CodeLookup(const QString& field, const QString& table, const QStringList& display,
                              const QString& requiredMessage, const QString& invalidMessage, RegistrationSearch search)
{
    RegistrationLookup l;
    l.field = field;
    l.table = table;
    l.keyColumn = field;
    for (const QString& column : display)
        l.display.append({column, column});
    l.requiredMessage = requiredMessage;
    l.invalidMessage = invalidMessage;
    l.search = std::move(search);
    return l;
}

RegistrationCheck RequireText(const QString& field, const QString& message)
{
    return {field, [field, message](RegistrationModule& m) { return m.IsBlank(field) ? message : QString(); }};
}

RegistrationCheck RequireNonZero(const QString& field, const QString& message)
{
    return {field, [field, message](RegistrationModule& m) {
                if (m.IsBlank(field))
                    return message;
                const DataField* f = m.Field(field);
                // Only numeric fields are compared with zero: a text field holding "0" passes,
                // since it is not blank.
                return IsNumericType(f->type()) && f->asMoney().isZero() ? message : QString();
            }};
}

RegistrationCheck RequireLookup(const QString& field)
{
    return {field, [field](RegistrationModule& m) {
                const RegistrationResult r = m.CheckLookup(field);
                return r.kind == RegistrationResult::Done ? QString() : r.text();
            }};
}

RegistrationCheck RequireLookup(const QString& field, const QString& invalidMessage)
{
    return {field, [field, invalidMessage](RegistrationModule& m) {
                const RegistrationResult r = m.CheckLookup(field);
                if (r.kind == RegistrationResult::Done)
                    return QString();
                // The replacement text is for a typed code that was refused. An empty field keeps
                // the lookup's required message, and any other outcome keeps its own text.
                return r.kind == RegistrationResult::Refused && !m.IsBlank(field) ? invalidMessage : r.text();
            }};
}

RegistrationCheck CheckCep(const QString& field, const QString& requiredMessage, const QString& invalidMessage)
{
    return {field, [field, requiredMessage, invalidMessage](RegistrationModule& m) {
                const QString cep = m.IsBlank(field) ? QString() : m.Text(field).trimmed();
                if (cep.isEmpty())
                    return requiredMessage;
                // Only the length is tested, after trimming: "01310100" passes, while "01310-100"
                // has nine characters and is refused.
                return cep.size() != 8 ? invalidMessage : QString();
            }};
}

RegistrationCheck CheckEmail(const QString& field)
{
    return {field, [field](RegistrationModule& m) {
                const QString mail = m.IsBlank(field) ? QString() : m.Text(field).trimmed();
                return !mail.isEmpty() && !mail.contains(QLatin1Char('@')) ? QStringLiteral("O campo e-mail é inválido") : QString();
            }};
}

RegistrationCheck ZeroWhenBlank(const QString& field)
{
    return {field, [field](RegistrationModule& m) {
                // This check writes to the record, so it belongs before checks that read the
                // value; a RequireNonZero on the same field placed after it would see 0 and
                // refuse. Outside editing the field stays null.
                if (m.IsEditing() && m.Field(field)->isNull())
                    m.SetValue(field, 0);
                return QString();
            }};
}

RegistrationCheck RefuseNegative(const QString& field, const QString& message)
{
    return {field, [field, message](RegistrationModule& m) {
                const DataField* f = m.Field(field);
                return !f->isNull() && f->asMoney().isNegative() ? message : QString();
            }};
}

RegistrationCheck RequirePercentage(const QString& field, const QString& message)
{
    return {field, [field, message](RegistrationModule& m) {
                const DataField* f = m.Field(field);
                return !f->isNull() && !IsPercentage(f->asMoney()) ? message : QString();
            }};
}

RegistrationCheck Rule(const QString& field, std::function<QString(RegistrationModule& module)> test)
{
    // As with the other builders, saveOnly stays false, so the rule also runs in
    // RegistrationModule::Check unless the caller sets the flag.
    return {field, std::move(test)};
}

RegistrationCheck CheckDocument(const QString& field, const QString& typeField)
{
    return {field, [field, typeField](RegistrationModule& m) {
                const QString doc = m.Text(field).trimmed();
                if (doc.isEmpty())
                    return QString();
                if (isLegalPerson(m, typeField))
                    return ValidateCNPJ(doc) ? QString() : QStringLiteral("C.N.P.J inválido");
                return ValidateCPF(doc) ? QString() : QStringLiteral("C.P.F inválido");
            }};
}

RegistrationCheck CheckStateRegistration(const QString& field, const QString& typeField, const QString& stateField)
{
    return {field, [field, typeField, stateField](RegistrationModule& m) {
                const QString ie = m.Text(field).trimmed();
                // The type is tested before the validation because the same field may hold a
                // natural person's identity card, which follows no state's format.
                if (ie.isEmpty() || !isLegalPerson(m, typeField))
                    return QString();
                return ValidateStateRegistration(ie, m.Text(stateField).trimmed()) ? QString()
                                                                                    : QStringLiteral("Insc. Estadual inválida");
            }};
}

QString AmountProblem(const DataField* f, const QString& caption)
{
    // Null and non-numeric fields leave here, before the value is read as money.
    if (f->isNull() || !IsNumericType(f->type()))
        return QString();
    // 99.999.999,99 is the largest a DECIMAL(10,2) column takes.
    static const Money limit = Money::fromInt(100000000);
    const Money value = f->asMoney();
    if (value.isNegative())
        return QStringLiteral("O campo %1 não pode ser negativo!").arg(caption);
    // The limit itself is the first value refused: 99.999.999,99 passes and 100.000.000,00 does
    // not. Negatives were answered above, so this is the only other bound.
    if (value >= limit)
        return QStringLiteral("O campo %1 excede o valor permitido!").arg(caption);
    return QString();
}

// Delegates to AmountProblem so that rows tested outside a module get the same limits and wording.
RegistrationCheck CheckAmount(const QString& field, const QString& caption)
{
    return {field, [field, caption](RegistrationModule& m) { return AmountProblem(m.Field(field), caption); }};
}

void ShowStateRegistrationInMask(ClientDataSet& record, const QString& field, const QString& typeField)
{
    // The handler stays with the field, so it holds a guarded pointer: once the dataset is
    // destroyed the pointer reads null and the text is shown as stored.
    QPointer<ClientDataSet> owner = &record;
    // The state and person type are looked up each time the text is asked for, so the mask follows
    // the current record. With type "1" and CIT_UF "SP" the text is laid into the SP mask; with a
    // null state, a missing field or another type it is shown unmasked. Only the displayed text
    // changes, not the field's value.
    record.DeclareField(field)->setOnGetText([owner, typeField](const DataField& f) {
        const DataField* uf = owner ? owner->FindField(QStringLiteral("CIT_UF")) : nullptr;
        const DataField* type = owner ? owner->FindField(typeField) : nullptr;
        if (uf && type && !uf->isNull() && type->asString().trimmed() == QLatin1String("1"))
            return FormatStateRegistration(f.asString(), uf->asString().trimmed());
        return f.asString();
    });
}
