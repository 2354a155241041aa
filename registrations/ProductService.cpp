/*
 * Runs the product record on a RegistrationModule, to which it gives lookups, checks and hooks,
 * and adds the finders, tax rows and system defaults around it. A save passes through
 * validateChecks, uniquenessChecks and then deriveForSave, which fills derived fields and may make
 * a bar code. Validate runs the first list alone. Reads go through statements cached by SQL text,
 * and those of the checks share one read-only transaction during a save. System parameters are
 * cached for one operation, so public entry points that use them call beginOperation first, unless
 * KeepRunData holds the caches over a run.
 */
#include "registrations/ProductService.h"

#include "registrations/ProductCodes.h"
#include "registrations/ProductPrices.h"
#include "registrations/ProductReferences.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmProduct.h"

#include "core/base/DayLog.h"
#include "core/helpers/DocumentChecks.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QDate>

namespace {

// Names the key column and also the sequence that numbers new products; declaration() uses it for
// both.
const QString kId = QStringLiteral("PRD_ID");

// Field, table and description names are plain ASCII, hence fromLatin1. The message and the
// caption carry accents and must go through fromUtf8, or "Sessão" would show garbled.
RegistrationLookup lookup(const char* field, const char* table, const char* description, const char* invalid,
                          const char* caption, int kind)
{
    return CodeLookup(QString::fromLatin1(field), QString::fromLatin1(table), {QString::fromLatin1(description)}, QString(),
                      QString::fromUtf8(invalid), {QString::fromUtf8(caption), kind});
}

// Section, group and subgroup form a chain: the group is tied to the record's SSP_ID and the
// subgroup to its GRP_ID. The same pairs are tested again by validateChecks, so a change to the
// chain belongs in both places.
QList<RegistrationLookup> productLookups()
{
    RegistrationLookup section = lookup("SSP_ID", "SESSIONPRODUCT", "SSP_DESCRIPTION", "O campo Sessão é inválido",
                                        "Consulta Sessão", skSessionProduct);
    section.clearDisplay = true;
    RegistrationLookup group = lookup("GRP_ID", "GROUPPRODUCT", "GRP_DESCRIPTION", "O campo Grupo é inválido", "Consulta Grupo",
                                      skGroupProduct);
    group.sameAs = {{QStringLiteral("SSP_ID"), QStringLiteral("SSP_ID")}};
    group.searchKeyFilterField = QStringLiteral("SSP_ID");
    group.clearDisplay = true;
    RegistrationLookup subgroup = lookup("SBG_ID", "SUBGROUP", "SBG_DESCRIPTION", "O campo Sub Grupo é inválido",
                                         "Consulta Sub Grupo", skSubGroup);
    subgroup.sameAs = {{QStringLiteral("GRP_ID"), QStringLiteral("GRP_ID")}};
    subgroup.searchKeyFilterField = QStringLiteral("GRP_ID");
    subgroup.clearDisplay = true;
    return {section,
            group,
            subgroup,
            lookup("FGA_ID", "FIGUREAUDITING", "FGA_DESCRIPTION", "O campo Figura é inválido", "Consulta Figura Fiscal",
                   skFiguraFiscal),
            lookup("PRG_ID", "PRODUCTGENERO", "PRG_DESCRIPTION", "O campo Genero é inválido", "Consulta Genero", skGenero)};
}

// Runs as the module's defaults hook for a new record. Several values meet later rules: "NC"
// passes the blank test on PRD_ORIGEM in deriveForSave, "UND" passes the two packaging checks, and
// PRD_TIKET "S" lets generateBarcode offer a bar code. StartInsert afterwards replaces
// PRD_CONTROLSTOCK with what the system parameter says.
void newProductDefaults(ClientDataSet& cds)
{
    auto set = [&cds](const char* field, const QVariant& value) { cds.FieldByName(QString::fromLatin1(field))->setValue(value); };
    for (const auto& [field, value] : {std::pair{"PRD_CONTROLSTOCK", "S"}, {"PRD_TYPEDISCOUNT", "P"}, {"PRD_PESADO", "N"},
                                       {"PRD_TYPEFRETE", "F"}, {"PRD_TYPEENCARGOS", "F"}, {"PRD_STATUS", "A"},
                                       {"PRD_TIKET", "S"}, {"PRD_ORIGEM", "NC"}, {"PRD_SERVICE", "N"},
                                       // what the packaging lists show on a new product
                                       {"PRD_EMBBUY", "UND"}, {"PRD_EMBSALE", "UND"}})
        set(field, QString::fromLatin1(value));
    // These amounts start at a real zero and not at null, so a new record has a number in each of
    // them.
    for (const char* field : {"PRD_GARANTIA", "PRD_STOCKMIN", "PRD_STOCKMAX", "PRD_CUSTFIX", "PRD_MARGIN", "PRD_VALUEDISCOUNT",
                              "PRD_VALUEFRETE", "PRD_VALUEENCARGOS", "PRD_IPI", "PRD_PIS", "PRD_COFINS"})
        set(field, 0);
}

// A default amount of the system parameters: taken when, as text, it comes after "0"
// ("-5" and "" do not); anything that is no number counts as 0.
Money defaultAmount(const QString& text)
{
    // The comparison is of characters, not of numbers. "0.5" passes because it is longer than "0"
    // with the same start, and "-5" stops here because '-' sorts before '0'. "abc" passes too and
    // becomes zero in the next step, through value_or.
    if (!(text > QLatin1String("0")))
        return Money();
    return Money::parse(text.trimmed()).value_or(Money());
}

// The first column of the first row; invalid when there is no row.
QVariant firstValue(const DbResult& result)
{
    // The finders and counts rely on the invalid QVariant: its toInt() is 0, which they return as
    // "not found" or "none".
    return result.isEmpty() ? QVariant() : result.value(0, 0);
}

} // namespace

// The initialiser list sets m_data before the body runs, and declaration() needs it to reach the
// query and the data sets. The hooks built there capture this service, so the module must not call
// them once the service is gone.
ProductService::ProductService(TDmProduct& data, QObject* parent)
    : QObject(parent)
    , m_data(data)
{
    m_module = new RegistrationModule(declaration(), this);
    connect(m_module, &RegistrationModule::recordShown, this, &ProductService::recordShown);
    m_prices = std::make_unique<ProductPrices>(*this);
    m_references = std::make_unique<ProductReferences>(*this);
}

// Destroying the unique_ptr members needs ProductPrices and ProductReferences as complete types,
// which the includes above supply.
ProductService::~ProductService() = default;

DbConnection& ProductService::connection() const
{
    return m_data.connection();
}

ClientDataSet* ProductService::product() const
{
    return m_data.cdsProduct;
}

// Collects what the module needs to run a product: data sets, keys, lookups, checks and hooks. The
// hooks are how control comes back here in the middle of a save or a delete, so deriveForSave,
// stockGuard, retireReferences and dropTerminalCopies have no direct caller in this class.
RegistrationDeclaration ProductService::declaration()
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Produto");
    d.query = m_data.sqqProduct;
    d.dataSet = m_data.cdsProduct;
    // The registrations' shared look-ups and server date, prepared once, when they run
    // on the product's own connection.
    if (&DmBasic().connection() == &m_data.connection())
        d.basic = &DmBasic();
    d.keyField = kId;
    d.sequence = kId;
    d.placeholderKey = kNewProductKey;
    d.search = {QStringLiteral("Consulta Produto"), skProduct};
    d.defaults = newProductDefaults;
    d.lookups = productLookups();
    // The field checks stand before the uniqueness checks, so a record with a missing field is
    // reported for that field before its bar code is counted in the table.
    d.checks = validateChecks() + uniquenessChecks();
    d.beforeWrite = [this](RegistrationModule& m) { deriveForSave(m); };
    // Price and reference rows use the same placeholder key as the product itself. A reference row
    // added in code, as in generateBarcode, must carry kNewProductKey in PDS_ID to be treated like
    // the ones a clerk adds.
    d.details = {{m_data.cdsPriceProduct, QStringLiteral("PRP_ID"), QStringLiteral("PRP_ID"), kNewProductKey},
                 {m_data.cdsProductRef, QStringLiteral("PDS_ID"), QStringLiteral("PDS_ID"), kNewProductKey}};
    d.inactiveField = QStringLiteral("PRD_STATUS");
    d.deleteCheck = [this](RegistrationModule& m) { return stockGuard(m); };
    d.beforeDelete = [this](RegistrationModule& m) { retireReferences(m); };
    d.afterDelete = [this](RegistrationModule& m) { dropTerminalCopies(m); };
    return d;
}

// Prepares each SQL text once and prepares it again when the kept statement is no longer valid.
// Values must be bound as parameters: SQL with values written into it would add a new entry for
// each value. The returned reference lasts while its entry stays in the map, so use it at once and
// do not store it.
DbStatement& ProductService::Statement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end() || !(*it)->isValid())
        it = m_statements.insert(sql, std::make_shared<DbStatement>(connection().prepare(sql)));
    return **it;
}

DbResult ProductService::Read(const QString& sql, const QVariantMap& params)
{
    // While beginReads has a transaction open, the statement runs in it. Code that calls
    // Statement(...).query(params) directly stays outside that transaction, so a read that belongs
    // to the checks has to come through here.
    if (m_reads && m_reads->isActive())
        return Statement(sql).query(*m_reads, params);
    return Statement(sql).query(params);
}

// Returns true only when this call opened the transaction. The caller must call endReads in that
// case and in no other, or a nested caller would close the transaction of the outer one.
bool ProductService::beginReads()
{
    if (m_reads && m_reads->isActive())
        return false;
    // Inside the caller's joined transaction the reads go there and see its rows.
    if (connection().joinedTransaction().isActive())
        return false;
    DbTransactionOptions options;
    options.readOnly = true;
    try {
        // The transaction is read-only, so a statement that writes must not be sent through Read
        // while it is open.
        m_reads = std::make_unique<DbTransaction>(connection().begin(options));
    } catch (const DbError&) {
        // The reads go on one by one; a connection that is gone fails them there.
        m_reads.reset();
        return false;
    }
    return true;
}

void ProductService::endReads()
{
    // Without an open transaction this does nothing, so a second call is harmless.
    if (!m_reads)
        return;
    // Nothing was written in it: ending it cannot lose anything.
    m_reads->rollback();
    m_reads.reset();
}

bool ProductService::exists(const QString& sql, const QVariantMap& params)
{
    return !Read(sql, params).isEmpty();
}

// Drops the cached parameters, so a setting changed since the last operation takes effect in the
// next one. Within one operation a parameter keeps one value for the checks and the hooks alike.
void ProductService::beginOperation()
{
    if (!m_keepRunData)
        m_parameters.clear();
}

// For a run over many products: while it is on, parameters and code-table answers are read once
// and then reused. Changes made to them in the database meanwhile are not seen. Switching it off
// empties both caches, so the caller must switch it off when the run ends.
void ProductService::KeepRunData(bool keep)
{
    m_keepRunData = keep;
    if (!keep) {
        m_parameters.clear();
        m_codeReads.clear();
    }
}

// Outside a kept run this is a plain Read. Inside one, empty answers are kept as well as found
// ones, so a code added to its table during the run still counts as unknown until the run ends.
DbResult ProductService::ReadCodeTable(const QString& sql, const QVariantMap& params)
{
    if (!m_keepRunData)
        return Read(sql, params);
    // The key is the SQL followed by each parameter's name, type and value. The number 5 gives
    // "CODE=2:5" and the text "5" gives "CODE=10:5", so they do not share an answer. QVariantMap
    // is walked in name order, which makes the key independent of the order in which the
    // parameters were inserted.
    QString key = sql;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        key += QLatin1Char('\x1f') + it.key() + QLatin1Char('=') + QString::number(it.value().typeId()) + QLatin1Char(':')
             + it.value().toString();
    auto found = m_codeReads.constFind(key);
    if (found == m_codeReads.constEnd())
        found = m_codeReads.insert(key, Read(sql, params));
    return *found;
}

// The value is trimmed before it is cached, because callers compare it with exact texts such as
// "0" and "1", where a trailing blank would change the outcome.
QString ProductService::Parameter(const QString& code)
{
    auto it = m_parameters.constFind(code);
    if (it == m_parameters.constEnd())
        it = m_parameters.insert(code, GetSystemParameter(connection(), code, QString()).trimmed());
    return *it;
}

QDate ProductService::ServerDate()
{
    // A text that does not match dd/MM/yyyy gives an invalid QDate, so test isValid() before
    // calculating with the result.
    return QDate::fromString(DateTimeServer(connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
}

// --- checks ---

QList<RegistrationCheck> ProductService::validateChecks()
{
    // A code that must name a row of its table (and, for a group or subgroup, one of
    // the record's section or group).
    auto known = [this](const char* field, const char* required, const char* invalid, const char* sql,
                        const char* sameField = nullptr) {
        // The rule runs long after this lambda has returned, so the name is copied into it. The
        // const char* arguments are captured as bare pointers and must therefore be string
        // literals.
        const QString name = QString::fromLatin1(field);
        return Rule(name, [this, name, required, invalid, sql, sameField](RegistrationModule& m) {
            // A blank field gets its own message and no query; the table is asked only about a
            // code that is there.
            if (m.IsBlank(name))
                return QString::fromUtf8(required);
            QVariantMap params{{QStringLiteral("CODE"), m.Value(name)}};
            // With a second field the code must also belong to that parent. Group 7 of section 2
            // on a record of section 3 finds no row and is refused as an invalid group, although
            // group 7 exists.
            if (sameField)
                params.insert(QStringLiteral("SAME"), m.Value(QString::fromLatin1(sameField)));
            return ReadCodeTable(QString::fromLatin1(sql), params).isEmpty() ? QString::fromUtf8(invalid) : QString();
        });
    };
    // A price the shop may leave at zero only when PRICEPRODUCTNULL allows it.
    auto priced = [this](const char* field, const char* message) {
        const QString name = QString::fromLatin1(field);
        return Rule(name, [this, name, message](RegistrationModule& m) {
            // Blank and zero are treated alike. A negative price is not zero and passes here;
            // CheckAmount, further down the list, deals with it.
            const bool zero = m.IsBlank(name) || m.Field(name)->asMoney().isZero();
            return zero && Parameter(QStringLiteral("PRICEPRODUCTNULL")) == QLatin1String("0") ? QString::fromUtf8(message)
                                                                                               : QString();
        });
    };

    // The order of this list decides which message the clerk sees, since Validate stops at the
    // first failing rule. For the NCM it also matters because a later rule reads what an earlier
    // one has written.
    QList<RegistrationCheck> checks;
    checks << RequireText(QStringLiteral("PRD_NCM"), QStringLiteral("O campo NCM deve ser preenchido!"));
    checks << Rule(QStringLiteral("PRD_NCM"), [](RegistrationModule& m) {
        const QString typed = m.Text(QStringLiteral("PRD_NCM"));
        // The length is tested on the text as typed, before normalising, so anything under eight
        // characters is refused without changing the record.
        if (typed.size() < 8)
            return QStringLiteral("Numero do NCM fora do Padão");
        const QString ncm = NormalizedNcm(typed);
        // The normal form is written back into the record, so the table check that follows and the
        // save both use it. A code already in that form is left untouched.
        if (ncm != typed)
            m.SetValue(QStringLiteral("PRD_NCM"), ncm);
        return IsWellFormedNcm(ncm) ? QString() : QStringLiteral("Numero do NCM fora do Padão");
    });
    // Must stay behind the format rule: it reads PRD_NCM again from the record and so looks up the
    // normalised code, not the typed one.
    checks << Rule(QStringLiteral("PRD_NCM"), [this](RegistrationModule& m) {
        return ReadCodeTable(QStringLiteral("SELECT FIRST 1 1 FROM TRIBUTEXPRODUCT WHERE TBT_NCM = :NCM"),
                             {{QStringLiteral("NCM"), m.Text(QStringLiteral("PRD_NCM"))}})
                   .isEmpty()
            ? QStringLiteral("NCM não encontrado na base de dados, favor validar!")
            : QString();
    });
    checks << Rule(QStringLiteral("PRD_DESCRIPTION"), [](RegistrationModule& m) {
        if (m.IsBlank(QStringLiteral("PRD_DESCRIPTION")))
            return QStringLiteral("O campo Descrição deve ser preenchido!");
        // Quotes and colons break the label and export files the description goes to.
        QString text = m.Text(QStringLiteral("PRD_DESCRIPTION"));
        // Each character is replaced by one blank, so the length stays the same: CABO 3":2 becomes
        // CABO 3, two blanks and 2. The record is written only when there is something to replace.
        if (text.contains(u'"') || text.contains(u':'))
            m.SetValue(QStringLiteral("PRD_DESCRIPTION"), text.replace(u'"', u' ').replace(u':', u' '));
        return QString();
    });
    // This runs before the section's own check, so a section that does not fit the group is first
    // reported as an invalid group.
    checks << known("GRP_ID", "O Campo Grupo deve ser preenchido!", "O campo grupo é inválido",
                    "SELECT FIRST 1 1 FROM GROUPPRODUCT WHERE GRP_ID = :CODE AND SSP_ID = :SAME", "SSP_ID");
    checks << known("SBG_ID", "O Campo Sub Grupo deve ser preenchido!", "O campo Sub Grupo é inválido",
                    "SELECT FIRST 1 1 FROM SUBGROUP WHERE SBG_ID = :CODE AND GRP_ID = :SAME", "GRP_ID");
    checks << RequireText(QStringLiteral("PRD_EMBBUY"), QStringLiteral("O Emb. Compra deve ser preenchido!"));
    checks << RequireText(QStringLiteral("PRD_EMBSALE"), QStringLiteral("O Emb. Venda deve ser preenchido!"));
    checks << known("SSP_ID", "O Campo Sessão deve ser preenchido!", "O campo Sessão é inválido",
                    "SELECT FIRST 1 1 FROM SESSIONPRODUCT WHERE SSP_ID = :CODE");
    checks << known("FGA_ID", "O Campo Figura Fiscal deve ser preenchido!", "O campo Figura Fiscal é inválido",
                    "SELECT FIRST 1 1 FROM FIGUREAUDITING WHERE FGA_ID = :CODE");
    // Markup, margin and sale price share the PRICEPRODUCTNULL setting: with "0" each of them must
    // be filled, with another value they may stay at zero.
    checks << priced("PRD_MARKUP", "O campo Markup deve ser preenchido");
    checks << priced("PRD_MRGLUCRO", "O campo Margem deve ser preenchido");
    checks << known("PRG_ID", "O Campo Genero deve ser preenchido!", "O campo Genero é inválido",
                    "SELECT FIRST 1 1 FROM PRODUCTGENERO WHERE PRG_ID = :CODE");
    checks << priced("PRD_PRICESALE", "O Campo Preço de Venda deve ser preenchido!");
    // An expiry date is required only when the offer price is above zero. A price of 9.90 without
    // a date is refused; a blank or zero price needs none.
    checks << Rule(QStringLiteral("PRD_DTPROMOTION"), [](RegistrationModule& m) {
        const bool offer = !m.IsBlank(QStringLiteral("PRD_PRPROMOTION"))
                        && m.Field(QStringLiteral("PRD_PRPROMOTION"))->asMoney() > Money();
        return offer && m.IsBlank(QStringLiteral("PRD_DTPROMOTION")) ? QStringLiteral("A Validade da Oferta deve ser preenchido!")
                                                                      : QString();
    });
    // Amounts a clerk may mistype: none is negative, none is beyond its column.
    for (const auto& [field, caption] :
         {std::pair{"PRD_PRICESALE", "Preço Venda"}, {"PRD_MARKUP", "Markup"}, {"PRD_MRGLUCRO", "Margem"},
          {"PRD_PRPROMOTION", "Preço da Oferta"}, {"PRD_QTDEPROMOTION", "Qtde da Oferta"}, {"PRD_VALUEDISCOUNT", "Desconto"},
          {"PRD_IPI", "IPI"}, {"PRD_PIS", "PIS"}, {"PRD_COFINS", "COFINS"}, {"PRD_IPIRETURN", "% IPI Dev"},
          {"PRD_COMMISSION", "Comissão"}, {"PRD_STOCKMIN", "Estoque Mínimo"}, {"PRD_STOCKMAX", "Estoque Máximo"}})
        checks << CheckAmount(QString::fromLatin1(field), QString::fromUtf8(caption));
    return checks;
}

QList<RegistrationCheck> ProductService::uniquenessChecks()
{
    // The product itself never counts: a new one is not in the table yet, and an
    // edited one may keep its own codes.
    auto self = [](RegistrationModule& m) { return m.IsNew() ? 0 : m.Field(kId)->asInteger(); };
    QList<RegistrationCheck> checks;
    // The form of the bar code is tested before the count below it, so a malformed code is
    // reported as such and causes no query.
    checks << Rule(QStringLiteral("PRD_BARCODE"), [](RegistrationModule& m) {
        const QString ean = m.Text(QStringLiteral("PRD_BARCODE")).trimmed();
        return IsAcceptedProductBarcode(ean) ? QString() : QStringLiteral("EAN inválido [%1]").arg(ean);
    });
    checks << Rule(QStringLiteral("PRD_BARCODE"), [this, self](RegistrationModule& m) {
        const QString ean = m.Text(QStringLiteral("PRD_BARCODE")).trimmed();
        // Products without a bar code do not clash with each other. For an edited product its own
        // key is left out of the count, so a result above zero means another active product.
        return !ean.isEmpty() && CountActiveBarcode(ean, self(m)) > 0
            ? QStringLiteral("Produto já existente no sistema com esse EAN [%1]").arg(ean)
            : QString();
    });
    checks << Rule(QStringLiteral("PRD_CODFISCAL"), [this, self](RegistrationModule& m) {
        const QString code = m.Text(QStringLiteral("PRD_CODFISCAL")).trimmed();
        // A blank code passes because deriveForSave draws one from the sequence afterwards. With
        // UPDATECODFISCAL at "0" duplicates are not counted here; StartEdit uses the same setting
        // to decide whether the code is locked.
        if (code.isEmpty() || Parameter(QStringLiteral("UPDATECODFISCAL")) == QLatin1String("0"))
            return QString();
        return CountActiveFiscalCode(code, self(m)) > 0
            ? QStringLiteral("Produto já existente no sistema com esse Código Fiscal [%1]").arg(code)
            : QString();
    });
    return checks;
}

// --- save ---

void ProductService::deriveForSave(RegistrationModule& m)
{
    // The discount kind is a percentage unless the shop allows fixed discounts, in
    // which case the clerk's choice stays.
    if (Parameter(QStringLiteral("ACTIVEDISCOUNTFIXED")) == QLatin1String("0"))
        m.SetValue(QStringLiteral("PRD_TYPEDISCOUNT"), QStringLiteral("P"));
    // The uniqueness checks compared the trimmed bar code, so the trimmed form is also the one to
    // store.
    const QString ean = m.Text(QStringLiteral("PRD_BARCODE"));
    if (ean != ean.trimmed())
        m.SetValue(QStringLiteral("PRD_BARCODE"), ean.trimmed());
    // This hook returns nothing, so it refuses by throwing. The exception names the field as well
    // as the message, as a failed check does.
    if (m.IsBlank(QStringLiteral("PRD_ORIGEM")))
        throw RegistrationRefusal{QStringLiteral("PRD_ORIGEM"), QStringLiteral("O Campo origem é inválido")};
    // A state that is not in AnpStates() is emptied without a message, and the save goes on.
    if (!m.IsBlank(QStringLiteral("PRD_UFANP")) && !AnpStates().contains(m.Text(QStringLiteral("PRD_UFANP")).trimmed()))
        m.Field(QStringLiteral("PRD_UFANP"))->clear();
    m.SetValue(QStringLiteral("PRD_EXPORTED"), QStringLiteral("N"));
    // Has to come before generateBarcode, which builds the EAN from this code. If the sequence
    // gives no number the save stops with an error, so no product is stored without a fiscal code.
    if (m.IsBlank(QStringLiteral("PRD_CODFISCAL"))) {
        bool ok = false;
        const int code = NextSequence(connection(), QStringLiteral("PRD_CODFISCAL"), &ok);
        if (!ok)
            throw TivraError(QStringLiteral("Não foi possível gerar o Código Fiscal."));
        m.SetValue(QStringLiteral("PRD_CODFISCAL"), QString::number(code));
    }
    const QString description = m.Text(QStringLiteral("PRD_DESCRIPTION"));
    ClientDataSet* refs = m_data.cdsProductRef;
    // Reads the row on which the reference list currently stands. A closed or empty list gives an
    // empty text, and so the plain description.
    const QString reference = refs->Active() && !refs->IsEmpty() ? refs->FieldByName(QStringLiteral("PDS_IDSUP"))->asString().trimmed()
                                                                 : QString();
    // Description "CABO" with reference "AB123" gives "CABO - AB123". It is built anew at each
    // save, so text written into PRD_DESCREFERENCE elsewhere is replaced.
    m.SetValue(QStringLiteral("PRD_DESCREFERENCE"), reference.isEmpty() ? description : description + QStringLiteral(" - ") + reference);
    generateBarcode(m);
    // Only a blank PRD_DESCRIPRED is filled; one the clerk has typed stays as it is, even when the
    // description changes.
    if (m.IsBlank(QStringLiteral("PRD_DESCRIPRED")))
        m.SetValue(QStringLiteral("PRD_DESCRIPRED"), description);
}

// Called from deriveForSave once the fiscal code exists. The uniqueness rules have already passed
// with a blank bar code by then, so the new EAN is counted here separately. A refusal is thrown
// and stops the save.
void ProductService::generateBarcode(RegistrationModule& m)
{
    if (!m.IsBlank(QStringLiteral("PRD_BARCODE")) || m.Text(QStringLiteral("PRD_TIKET")).trimmed() != QLatin1String("S"))
        return;
    // Without a confirmBarcode callback the answer counts as no, so a save that nobody attends
    // makes no bar code. The question is put only when the product has none and PRD_TIKET is "S".
    if (!m_saveOptions.confirmBarcode || !m_saveOptions.confirmBarcode())
        return;
    QString refusal;
    const QString fiscalCode = m.Text(QStringLiteral("PRD_CODFISCAL")).trimmed();
    // The EAN is made from the digits of the company's document and the fiscal code. An empty
    // result means it could not be made, and refusal then holds the text for the clerk.
    const QString ean = GenerateProductEan(OnlyDigits(CurrentSession().company().document), fiscalCode, &refusal);
    if (ean.isEmpty())
        throw RegistrationRefusal{QStringLiteral("PRD_BARCODE"), refusal};
    // A code given by hand to another product earlier may be the one made now.
    if (CountActiveBarcode(ean, m.IsNew() ? 0 : m.Field(kId)->asInteger()) > 0)
        throw RegistrationRefusal{QStringLiteral("PRD_BARCODE"),
                                  QStringLiteral("Produto já existente no sistema com esse EAN [%1]").arg(ean)};
    m.SetValue(QStringLiteral("PRD_BARCODE"), ean);

    // The shop's own article gets the main supplier's reference, its fiscal code.
    ClientDataSet* refs = m_data.cdsProductRef;
    // The reference is added only to an open list without rows, so references entered by the clerk
    // are not joined by an automatic one. An empty DOCREFERENC switches this step off.
    const QString document = Parameter(QStringLiteral("DOCREFERENC"));
    if (!refs->Active() || !refs->IsEmpty() || document.isEmpty())
        return;
    // Should several suppliers share the document, the lowest SUP_ID is taken, so the choice is
    // the same each time. If there is none, the bar code stays and no reference is added.
    const DbResult supplier = Statement(QStringLiteral("SELECT FIRST 1 SUP_ID FROM SUPPLIER WHERE SUP_DOC = :DOC ORDER BY SUP_ID"))
                                  .query({{QStringLiteral("DOC"), document}});
    if (supplier.isEmpty())
        return;
    refs->Append();
    // The placeholder key marks the row as new, as declared for this detail in declaration().
    refs->FieldByName(QStringLiteral("PDS_ID"))->setAsInteger(kNewProductKey);
    refs->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->setAsString(m.Text(QStringLiteral("PRD_DESCRIPTION")));
    refs->FieldByName(QStringLiteral("SUP_NAME"))->setAsString(QString());
    refs->FieldByName(QStringLiteral("PDS_IDSUP"))->setAsString(fiscalCode);
    refs->FieldByName(QStringLiteral("SUP_ID"))->setValue(supplier.value(0, 0));
    refs->FieldByName(QStringLiteral("PDS_STATUS"))->setAsString(QStringLiteral("A"));
    refs->FieldByName(QStringLiteral("PDS_BARCODE"))->setAsString(ean);
    refs->Post();
}

// --- the record ---

RegistrationResult ProductService::Load(int productId)
{
    beginOperation();
    // Clears the sort order left on the stock and price lists, so the next product does not open
    // in the order chosen for the previous one.
    m_data.cdsProductxStock->SetIndexFieldNames(QString());
    m_data.cdsPriceProduct->SetIndexFieldNames(QString());
    return m_module->Load(productId);
}

RegistrationResult ProductService::LoadByCode(const QString& code)
{
    beginOperation();
    // During an edit the lists keep their order, because they still show the record being edited.
    if (!IsEditing()) {
        m_data.cdsProductxStock->SetIndexFieldNames(QString());
        m_data.cdsPriceProduct->SetIndexFieldNames(QString());
    }
    return m_module->LoadByCode(code);
}

// Opens the new record first and then lays the shop's defaults over those of newProductDefaults. A
// default code that is refused or cannot be read does not stop the insert: it is returned as a
// warning, and the field is left to the clerk and the checks of the save.
QList<RegistrationResult> ProductService::StartInsert()
{
    beginOperation();
    // A lock set by an earlier StartEdit must not carry over to a new product.
    m_fiscalCodeLocked = false;
    m_data.cdsProductxStock->SetIndexFieldNames(QString());
    m_module->StartInsert();

    QList<RegistrationResult> warnings;
    auto fill = [&](const char* field, const QString& code) {
        const RegistrationResult r = m_module->CheckLookup(QString::fromLatin1(field), code);
        if (r.kind == RegistrationResult::Refused || r.kind == RegistrationResult::Failed)
            warnings << r;
    };
    // One value serves all three levels: "1" tries section 1, then group 1, then subgroup 1. The
    // order must stay, since each level is looked up under the one before it. "0" means no
    // default.
    const QString classification = Parameter(QStringLiteral("SESGRUSUB"));
    if (classification != QLatin1String("0"))
        for (const char* field : {"SSP_ID", "GRP_ID", "SBG_ID"})
            fill(field, classification);
    const QString figure = Parameter(QStringLiteral("FIGUREFISCAL"));
    if (figure != QLatin1String("0"))
        fill("FGA_ID", figure);
    SetValue(QStringLiteral("PRD_MARKUP"), QVariant::fromValue(defaultAmount(Parameter(QStringLiteral("MARKUP")))));
    SetValue(QStringLiteral("PRD_MRGLUCRO"), QVariant::fromValue(defaultAmount(Parameter(QStringLiteral("MARGEM")))));
    // The parameter works the other way round from the field: "1" stores "N", and any other value
    // stores "S".
    SetValue(QStringLiteral("PRD_CONTROLSTOCK"),
             Parameter(QStringLiteral("CONTROLSTOCK")) == QLatin1String("1") ? QStringLiteral("N") : QStringLiteral("S"));
    return warnings;
}

bool ProductService::StartEdit()
{
    beginOperation();
    if (!m_module->StartEdit())
        return false;
    // No product is excluded from this count, so the record being edited, when active, counts
    // itself. A result of 1 means that nobody else uses the code, and it is locked; a code shared
    // by two active products gives 2 and stays open.
    if (Parameter(QStringLiteral("UPDATECODFISCAL")) == QLatin1String("0"))
        m_fiscalCodeLocked = CountActiveFiscalCode(Text(QStringLiteral("PRD_CODFISCAL")).trimmed()) == 1;
    return true;
}

// Lets the caller test the fields without saving. It is not free of effects: the rules for NCM and
// description may rewrite those fields in the record. Duplicate bar codes and fiscal codes are not
// looked for here, only in the save.
RegistrationResult ProductService::Validate()
{
    beginOperation();
    RegistrationResult r;
    if (!IsEditing()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    // Stops at the first rule that returns a text. A database error ends the loop too, but as
    // Failed with the cause in reason, so the caller can tell a wrong field from a check that
    // could not run.
    for (const RegistrationCheck& check : validateChecks()) {
        try {
            r.message = check.test(*m_module);
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao validar Produto: ") + e.message());
            r.kind = RegistrationResult::Failed;
            r.message = QStringLiteral("Erro ao validar o produto");
            r.reason = e.message();
            return r;
        }
        if (!r.message.isEmpty()) {
            r.kind = RegistrationResult::Refused;
            r.field = check.field;
            return r;
        }
    }
    return r;
}

// Wraps the module's save with the state it needs: the options, the read transaction and the
// read-back switch. All three are put back on success and on an exception alike; a new piece of
// state needs the same care on both paths.
RegistrationResult ProductService::Save(const ProductSaveOptions& options)
{
    beginOperation();
    // Kept in a member because generateBarcode is reached through a hook that receives only the
    // module. It is emptied after the save, so the callback cannot be called in a later one.
    m_saveOptions = options;
    // The checks' reads share one transaction; the apply has its own.
    const bool reads = beginReads();
    // A record that is not shown again needs nothing read back.
    m_module->SetReadBack(options.reload);
    RegistrationResult r;
    try {
        r = m_module->Save();
    } catch (...) {
        // The exception goes on to the caller, but first the module returns to reading back and
        // the transaction is closed. Otherwise the next save would run with the settings of this
        // one.
        m_module->SetReadBack(true);
        if (reads)
            endReads();
        m_saveOptions = {};
        throw;
    }
    m_module->SetReadBack(true);
    if (reads)
        endReads();
    m_saveOptions = {};
    // Calls the module and not this class's Load, which would drop the cached parameters and the
    // sort order of the lists. After a refused or failed save nothing is reloaded, so the clerk's
    // entries stay.
    if (r.ok() && options.reload)
        m_module->Load(m_module->Field(kId)->asInteger());
    return r;
}

void ProductService::Cancel()
{
    m_module->Cancel();
}

// The module calls back through the hooks: stockGuard may refuse, retireReferences prepares the
// rows, and dropTerminalCopies runs afterwards.
RegistrationResult ProductService::Delete()
{
    beginOperation();
    return m_module->Delete();
}

// Balances are taken per company, and one positive balance is enough to refuse. With +5 in one
// company and -5 in another the total is 0, yet the delete is refused. Rounding lets a rest of
// 0.0004 pass as zero, while 0.0006 counts as 0.001 and blocks. Rows with status 'I' are left out.
QString ProductService::stockGuard(RegistrationModule& m)
{
    // A balance of a weighed article may be a fraction of a unit; sums of the ledger's
    // floating quantities are taken to the thousandth the stock list shows.
    return exists(QStringLiteral("SELECT FIRST 1 PRS.COP_ID FROM PRODUCTXSTOCK PRS "
                                 "WHERE PRS.PRD_ID = :ID AND PRS.PRS_STATUS <> 'I' "
                                 "GROUP BY PRS.COP_ID HAVING ROUND(SUM(PRS.PRS_QTDE), 3) > 0"),
                  {{QStringLiteral("ID"), m.Value(kId)}})
        ? QStringLiteral("Produto com quantidade em estoque, não permitido a exclusão")
        : QString();
}

// Runs before the delete is written. The references are kept and marked "I", which takes them out
// of FindByReference, as that accepts only status 'A'.
void ProductService::retireReferences(RegistrationModule& m)
{
    m.SetValue(QStringLiteral("PRD_EXPORTED"), QStringLiteral("N"));
    ClientDataSet* refs = m_data.cdsProductRef;
    if (!refs->Active())
        return;
    for (refs->First(); !refs->Eof(); refs->Next()) {
        refs->Edit();
        refs->FieldByName(QStringLiteral("PDS_STATUS"))->setAsString(QStringLiteral("I"));
        refs->Post();
    }
}

// Runs after the delete, so a failure here is written to the log and does not turn the delete into
// an error.
void ProductService::dropTerminalCopies(RegistrationModule& m)
{
    // The terminals rebuild their copies; one left behind would still sell the product.
    if (!ExecuteSQL(connection(), QStringLiteral("DELETE FROM PRODUCTXTERMINAL WHERE PRD_ID = :ID"),
                    {{QStringLiteral("ID"), m.Value(kId)}}))
        WriteLog(QStringLiteral("Erro ao apagar produto tabela ECF"));
}

// --- lookups ---

RegistrationResult ProductService::CheckLookup(const QString& field, const QString& typed)
{
    return m_module->CheckLookup(field, typed);
}

// Checks the NCM as the clerk leaves the box. It takes the code as typed apart from outer blanks;
// the normalising happens in the save's rules. An empty box is no error and gives Nothing.
RegistrationResult ProductService::CheckNcm(const QString& typed)
{
    RegistrationResult r;
    const QString ncm = typed.trimmed();
    if (ncm.isEmpty()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    if (!exists(QStringLiteral("SELECT FIRST 1 1 FROM TRIBUTEXPRODUCT WHERE TBT_NCM = :NCM"), {{QStringLiteral("NCM"), ncm}})) {
        r.kind = RegistrationResult::Refused;
        r.field = QStringLiteral("PRD_NCM");
        r.message = QStringLiteral("O campo NCM é inválido");
        return r;
    }
    // Outside an edit the code is only verified and the record is not touched. During one,
    // "22021000" is stored and genre "22" is looked up; the result of that lookup is not passed on
    // to the caller.
    if (IsEditing()) {
        if (Text(QStringLiteral("PRD_NCM")) != ncm)
            SetValue(QStringLiteral("PRD_NCM"), ncm);
        // The genre follows the NCM's chapter; an unknown one is caught at the save.
        m_module->CheckLookup(QStringLiteral("PRG_ID"), ncm.left(2));
    }
    return r;
}

// --- taxes ---

bool ProductService::TaxesOffered()
{
    // Asks the database at each call, so a change to the company's regime shows at once. No row
    // gives an empty text and therefore false.
    const QVariant regime = firstValue(Statement(QStringLiteral("SELECT COP_REGFED FROM COMPANY WHERE COP_ID = :ID"))
                                           .query({{QStringLiteral("ID"), CurrentSession().company().id}}));
    const QString code = regime.toString().trimmed();
    return code == QLatin1String("LR") || code == QLatin1String("LP");
}

// False means that there is no row to edit, so the caller should not open the tax fields.
bool ProductService::EditTaxRow()
{
    ClientDataSet* taxes = m_data.cdsImpost;
    if (!taxes->Active() || taxes->IsEmpty())
        return false;
    taxes->Edit();
    return true;
}

// Posts the row only when the item type is known and the four rates are acceptable. On a refusal
// the row stays in its edit state with what was typed, so the clerk can correct it or leave
// through CancelTaxRow.
RegistrationResult ProductService::PostTaxRow()
{
    RegistrationResult r;
    ClientDataSet* taxes = m_data.cdsImpost;
    // Without an open edit there is nothing to post, and the caller gets Nothing instead of an
    // error.
    if (taxes->State() != DataSetState::Edit && taxes->State() != DataSetState::Insert) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    const QString type = taxes->FieldByName(QStringLiteral("PRI_TYPEITEM"))->asString().trimmed();
    if (!Codes(TaxItemTypes()).contains(type)) {
        r.kind = RegistrationResult::Refused;
        r.field = QStringLiteral("PRI_TYPEITEM");
        r.message = QStringLiteral("O Campo Tipo do Item é inválido");
        return r;
    }
    for (const auto& [field, caption] : {std::pair{"PRI_PISENTRADA", "Alqta Pis Entrada"}, {"PRI_COFINSENTRADA", "Alqta Cofins Entrada"},
                                         {"PRI_PISSAIDA", "Alqta Pis Saída"}, {"PRI_COFINSSAIDA", "Alqta Cofins Saída"}}) {
        const QString message = AmountProblem(taxes->FieldByName(QString::fromLatin1(field)), QString::fromUtf8(caption));
        if (!message.isEmpty()) {
            r.kind = RegistrationResult::Refused;
            r.field = QString::fromLatin1(field);
            r.message = message;
            return r;
        }
    }
    taxes->Post();
    return r;
}

void ProductService::CancelTaxRow()
{
    if (m_data.cdsImpost->Active())
        m_data.cdsImpost->Cancel();
}

// --- finders ---

int ProductService::FindByCode(int productId)
{
    // An inactive product is treated like a missing one: both give 0.
    return firstValue(Statement(QStringLiteral("SELECT PRD_ID FROM PRODUCT WHERE PRD_ID = :ID AND PRD_STATUS = 'A'")).query({{QStringLiteral("ID"), productId}})).toInt();
}

// Returns 0 for a blank code, an unknown one or one held only by inactive products. Codes of any
// length but 12 are matched exactly as given, apart from outer blanks; "012345678905" is also
// sought as "0012345678905".
int ProductService::FindByBarcode(const QString& barcode)
{
    const QString code = barcode.trimmed();
    if (code.isEmpty())
        return 0;
    // An active bar code belongs to one product (the save refuses a second), so the
    // first row found on the bar-code index is the one; no ordering that could walk
    // another index instead.
    if (code.size() != 12)
        return firstValue(Statement(QStringLiteral("SELECT FIRST 1 PRD_ID FROM PRODUCT WHERE PRD_BARCODE = :CODE AND PRD_STATUS = 'A'"))
                              .query({{QStringLiteral("CODE"), code}}))
            .toInt();
    // A 12-digit code may be stored as it is or as its EAN-13 with a leading zero.
    return firstValue(Statement(QStringLiteral("SELECT FIRST 1 PRD_ID FROM PRODUCT WHERE PRD_BARCODE IN (:CODE, :CODE13) "
                                               "AND PRD_STATUS = 'A'"))
                          .query({{QStringLiteral("CODE"), code}, {QStringLiteral("CODE13"), QStringLiteral("0") + code}}))
        .toInt();
}

int ProductService::FindByReference(int supplierId, const QString& reference)
{
    // Uses the same conversion by which references are kept, so the clerk's spacing and letter
    // case do not matter. Text that leaves nothing after it returns 0 without a query.
    const QString code = ProductReferences::StoredReference(reference);
    if (code.isEmpty())
        return 0;
    // Reference and product must both be active. If several products match, the lowest PRD_ID is
    // returned, so repeated searches agree.
    return firstValue(Statement(QStringLiteral("SELECT FIRST 1 PDS.PRD_ID FROM PRODUCTXSUPPLIER PDS "
                                    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID AND PRD.PRD_STATUS = 'A' "
                                    "WHERE PDS.SUP_ID = :SUPPLIER AND PDS.PDS_IDSUP = :REFERENCE AND PDS.PDS_STATUS = 'A' "
                                    "ORDER BY PDS.PRD_ID")).query({{QStringLiteral("SUPPLIER"), supplierId}, {QStringLiteral("REFERENCE"), code}})).toInt();
}

QList<ProductMatch> ProductService::FindByDescriptionPrefix(const QString& prefix, int limit)
{
    QList<ProductMatch> out;
    // The prefix is turned to upper case, and STARTING WITH distinguishes case, so only
    // descriptions stored in upper case are found. Signs such as % have no special meaning in it
    // and are searched as they are.
    const QString text = prefix.trimmed().toUpper();
    if (text.isEmpty() || limit <= 0)
        return out;
    // PRD_ID as second sort key keeps the order fixed among equal descriptions, so the limit cuts
    // the list at the same place each time.
    const DbResult rows = Statement(QStringLiteral("SELECT FIRST :LIMIT PRD_ID, PRD_DESCRIPTION, PRD_BARCODE FROM PRODUCT "
                                                   "WHERE PRD_DESCRIPTION STARTING WITH :PREFIX AND PRD_STATUS = 'A' "
                                                   "ORDER BY PRD_DESCRIPTION, PRD_ID"))
                              .query({{QStringLiteral("LIMIT"), limit}, {QStringLiteral("PREFIX"), text}});
    out.reserve(rows.rowCount());
    for (int i = 0; i < rows.rowCount(); ++i)
        out.append({rows.value(i, 0).toInt(), rows.value(i, 1).toString(), rows.value(i, 2).toString()});
    return out;
}

// Used by the save's rule and by generateBarcode, and reads through Read so that it joins the
// transaction of the checks. A blank code counts as 0, since products without one are no
// duplicates. Pass 0 as exceptId for a new product and its own key for an edited one.
int ProductService::CountActiveBarcode(const QString& barcode, int exceptId)
{
    if (barcode.trimmed().isEmpty())
        return 0;
    return firstValue(Read(QStringLiteral("SELECT COUNT(*) FROM PRODUCT WHERE PRD_BARCODE = :CODE AND PRD_STATUS = 'A' "
                                    "AND PRD_ID <> :EXCEPT"), {{QStringLiteral("CODE"), barcode.trimmed()}, {QStringLiteral("EXCEPT"), exceptId}})).toInt();
}

// Counts like CountActiveBarcode, on the fiscal code. StartEdit gives no key to leave out, so
// there 1 means the product alone; in the uniqueness rule, which leaves the product out, 1 already
// means a duplicate.
int ProductService::CountActiveFiscalCode(const QString& code, int exceptId)
{
    if (code.trimmed().isEmpty())
        return 0;
    return firstValue(Read(QStringLiteral("SELECT COUNT(*) FROM PRODUCT WHERE PRD_CODFISCAL = :CODE AND PRD_STATUS = 'A' "
                                    "AND PRD_ID <> :EXCEPT"), {{QStringLiteral("CODE"), code.trimmed()}, {QStringLiteral("EXCEPT"), exceptId}})).toInt();
}
