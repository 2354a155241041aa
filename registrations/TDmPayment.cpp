/*
 * Defines how a payment method is loaded, defaulted, checked and written, and lets the rows of its
 * nested PAYMENTXBILLET dataset be edited. Most of the behaviour is handed to the base class as a
 * declaration of lookups, defaults, checks and a last step before writing. The boleto switch
 * governs the bank account in two places: a signal handler empties the account as soon as the
 * switch is cleared, and a check does the same on saving. The nested rows have their own cycle of
 * StartBilletEdit, then SaveBillet or CancelBillet.
 */
#include "registrations/TDmPayment.h"

#include "registrations/RegistrationChecks.h"

#include "core/query/NamedQuery.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"

namespace {

const QString kYes = QStringLiteral("S");
const QString kNo = QStringLiteral("N");

// The left join keeps a method that has no account; an inner join would make it impossible to
// load.
const char* const kPaymentSql =
    "SELECT PAY.PAY_ID, PAY.PAY_DESCRIPTION, PAY.PAY_STATUS, PAY.PAY_QTDEPARCEL, PAY.PAY_VCTOFIX, PAY.PAY_INTBILLET, "
    "PAY.PAY_PARCELJROS, PAY.PAY_PERCJROS, PAY.BAN_ID, PAY.PAY_GERBILLET, PAY.PAY_VCTOS, PAY.PAY_ECF, PAY.PAY_CHECKLIMIT, "
    "PAY.PAY_VINCULADO, PAY.PAY_CREDITDEBIT, PAY.PAY_TAXCREDITDEBIT, PAY.PAY_TYPE, PAY.PAY_INPUT, PAY.PAY_OUTPUT, "
    "PAY.PAY_FINANCIAL, PAY.PAY_TEF, PAY.SYS_DATE, BAN.BAN_ACCOUNT "
    "FROM PAYMENT PAY LEFT JOIN BANK BAN ON BAN.BAN_ID = PAY.BAN_ID "
    "WHERE PAY.PAY_ID = :PAY_ID AND PAY.PAY_ID <> 999999";

// Switches an older row may hold as null read as 'N', and are stored so.
const char* const kSwitches[] = {"PAY_VCTOFIX", "PAY_GERBILLET", "PAY_CHECKLIMIT", "PAY_VINCULADO", "PAY_TYPE",
                                 "PAY_INPUT",   "PAY_OUTPUT",    "PAY_FINANCIAL",  "PAY_CREDITDEBIT"};

// Only 'S' counts as ticked, so null, empty and 'N' all read as off.
bool ticked(RegistrationModule& m, const char* field)
{
    return m.Text(QString::fromLatin1(field)).trimmed() == kYes;
}

// A method that makes no boletos has no account.
void forgetAccount(RegistrationModule& m)
{
    // Code and displayed account go together, so no account stays on screen without its code.
    // Fields already blank are left alone, which avoids needless changes to the record.
    for (const char* name : {"BAN_ID", "BAN_ACCOUNT"})
        if (!m.IsBlank(QString::fromLatin1(name)))
            m.SetValue(QString::fromLatin1(name), QVariant());
}

RegistrationLookup accountLookup()
{
    return CodeLookup(QStringLiteral("BAN_ID"), QStringLiteral("BANK"), {QStringLiteral("BAN_ACCOUNT")},
                      QStringLiteral("O Campo Banco deve ser preenchido!"), QStringLiteral("O campo Banco é Inválido"),
                      {QStringLiteral("Consulta Bancos"), skBankAccount});
}

RegistrationDeclaration paymentRegistration(DbConnection& connection)
{
    RegistrationDeclaration d =
        ModuleRegistration(connection, QString::fromUtf8(kPaymentSql), QStringLiteral("Payment"), QStringLiteral("PAY_ID"),
                           QStringLiteral("PAY_ID"), {QStringLiteral("Consulta Forma de Pagamento"), skPayment});
    d.placeholderKey = 99999;
    d.lookups = {accountLookup()};
    // The order counts: the loop sets PAY_CHECKLIMIT to 'N' with the other switches, and the line
    // after it turns that one to 'S'.
    d.defaults = [](ClientDataSet& cds) {
        for (const char* field : kSwitches)
            cds.FieldByName(QString::fromLatin1(field))->setAsString(kNo);
        cds.FieldByName(QStringLiteral("PAY_CHECKLIMIT"))->setAsString(kYes);
    };
    d.checks = {
        RequireText(QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("O Campo forma de pagamento deve ser preenchido!")),
        // The account belongs to a method that makes boletos only.
        Rule(QStringLiteral("BAN_ID"),
             [](RegistrationModule& m) {
                 // Returns before the lookup, so a method without boletos is never asked for an
                 // account. With the switch on, an empty or invalid account refuses the save with
                 // the lookup's own text.
                 if (!ticked(m, "PAY_GERBILLET")) {
                     forgetAccount(m);
                     return QString();
                 }
                 const RegistrationResult r = m.CheckLookup(QStringLiteral("BAN_ID"));
                 return r.kind == RegistrationResult::Done ? QString() : r.text();
             }),
        // A fee is a card's only; the hidden field of another method holds none.
        Rule(QStringLiteral("PAY_TAXCREDITDEBIT"),
             [](RegistrationModule& m) {
                 // Must stand before the percentage check below: a leftover fee of 120 on a method
                 // that is not a card becomes 0 here and passes, instead of being refused in a
                 // field the user cannot see.
                 if (!ticked(m, "PAY_CREDITDEBIT"))
                     m.SetValue(QStringLiteral("PAY_TAXCREDITDEBIT"), QVariant::fromValue(Money()));
                 return QString();
             }),
        RequirePercentage(QStringLiteral("PAY_TAXCREDITDEBIT"), QStringLiteral("O Campo Taxa % deve estar entre 0 e 100!")),
        ZeroWhenBlank(QStringLiteral("PAY_QTDEPARCEL")),
        RefuseNegative(QStringLiteral("PAY_QTDEPARCEL"), QStringLiteral("O Campo Qtde de Parcelas não pode ser negativo!")),
        ZeroWhenBlank(QStringLiteral("PAY_INTBILLET")),
        RefuseNegative(QStringLiteral("PAY_INTBILLET"),
                       QStringLiteral("O Campo Intervalos entre parcelas não pode ser negativo!")),
        RefuseNegative(QStringLiteral("PAY_PARCELJROS"), QStringLiteral("O Campo Juros a partir da Parcela não pode ser negativo!")),
        RequirePercentage(QStringLiteral("PAY_PERCJROS"), QStringLiteral("O Campo Juro % deve estar entre 0 e 100!")),
    };
    // Fills blank switches only, so a stored 'S' survives. An older row with a null PAY_CHECKLIMIT
    // gets 'N', although new methods start with 'S'.
    d.beforeWrite = [](RegistrationModule& m) {
        for (const char* field : kSwitches)
            if (m.IsBlank(QString::fromLatin1(field)))
                m.SetValue(QString::fromLatin1(field), kNo);
    };
    return d;
}

} // namespace

// The base class is built first, so its declaration already holds the query taken here.
// cdsPaymentxBillet is made from sqqPaymentxBillet, which must therefore be declared before it in
// the class.
TDmPayment::TDmPayment(DbConnection& connection, QObject* parent)
    : RegistrationModule(paymentRegistration(connection), parent)
    , sqqPayment(declaration().query)
    , sqqPaymentxBillet(ModuleQuery(connection, QStringLiteral("sqqPaymentxBillet"),
                                    QStringLiteral("SELECT PAY_ID, PAB_ID, PAB_PARCEL, PAB_BILLETINT, PAB_PARCELJROS "
                                                   "FROM PAYMENTXBILLET WHERE PAY_ID = :PAY_ID")))
    , cdsPaymentxBillet(NestedDataSet(sqqPaymentxBillet, QStringLiteral("cdsPaymentxBillet"), QStringLiteral("PAY_ID")))
{
    setObjectName(QStringLiteral("DmPayment"));
    SkipUnchangedRecords(provider());
    // The query has no ORDER BY, so this index is what gives the rows a stable order.
    cdsPaymentxBillet->SetIndexFieldNames(QStringLiteral("PAB_ID"));
    for (const auto& [field, label] : {std::pair{"PAB_PARCEL", "Parcela"}, std::pair{"PAB_BILLETINT", "Intervalos"},
                                       std::pair{"PAB_PARCELJROS", "Juros (%)"}})
        cdsPaymentxBillet->DeclareField(QString::fromLatin1(field))->setDisplayLabel(QString::fromUtf8(label));
    connect(dataSet(), &ClientDataSet::fieldChanged, this, &TDmPayment::followBoletoSwitch);
}

// Emptying the account changes fields and so can bring the signal back here, but under the names
// BAN_ID and BAN_ACCOUNT, which the first test turns away. Changes outside an edit are ignored, so
// showing a record does not alter it.
void TDmPayment::followBoletoSwitch(DataField* field)
{
    // Also on screen, as soon as the box is cleared.
    if (!field || field->name().compare(QLatin1String("PAY_GERBILLET"), Qt::CaseInsensitive) != 0 || !IsEditing())
        return;
    if (field->asString().trimmed() != kYes)
        forgetAccount(*this);
}

bool TDmPayment::StartBilletEdit()
{
    return StartRowEdit(*cdsPaymentxBillet);
}

// Posts the current row only if its interval is filled and not negative; 0 is accepted. After a
// refusal the row stays in edit, and the result names the field to correct.
RegistrationResult TDmPayment::SaveBillet()
{
    RegistrationResult r;
    if (!IsRowEditing(*cdsPaymentxBillet)) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    const DataField* interval = cdsPaymentxBillet->FieldByName(QStringLiteral("PAB_BILLETINT"));
    r.field = interval->name();
    // The result starts as a refusal and is reset to a default one, which counts as ok, when
    // neither test objects. A further check needs its own branch before that last else.
    r.kind = RegistrationResult::Refused;
    if (interval->isNull())
        r.message = QStringLiteral("O Campo Intervalos deve ser preenchido!");
    else if (interval->asInteger() < 0)
        r.message = QStringLiteral("O Campo Intervalos não pode ser negativo!");
    else
        r = RegistrationResult();
    if (r.ok())
        cdsPaymentxBillet->Post();
    return r;
}

void TDmPayment::CancelBillet()
{
    CancelRow(*cdsPaymentxBillet);
}
