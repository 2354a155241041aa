/*
 * Edits the price rows nested in the product's dataset, from opening a row to posting it. StartRow
 * or EditRow puts a row into edit state, CheckCompany and CheckSupplier fill in what depends on
 * the typed codes, Calculate derives the suggested prices, and PostRow repeats the lookups, checks
 * the amounts, assigns a key and posts. The methods share the dataset's current row and its edit
 * state, reached through ProductService, and this class holds no copy of either. Lookup values are
 * written into the row only while it is being edited, and Calculate and PostRow read them from
 * there.
 */
#include "registrations/ProductPrices.h"

#include "registrations/ProductCodes.h"
#include "registrations/ProductService.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/TDmProduct.h"

#include "core/helpers/HelperError.h"
#include "core/helpers/Pricing.h"
#include "core/lookups/SalePrice.h"
#include "core/sql/Sequences.h"
#include "platform/base/ScaledMath.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"

#include <QDate>

namespace {

const QString kSuggestionFailed = QStringLiteral("Erro ao gerar Sug. de Venda Markup, Percentual não permitido!");
const Money kHundred = Money::fromInt(100);

// Reads null as zero, so the zero tests below also catch a field that was never filled in.
Money amount(const DataField* f)
{
    return f->isNull() ? Money() : f->asMoney();
}

// A result kept as the column keeps it: a DECIMAL at its scale, rounded as the
// server rounds what it stores; a FLOAT column takes the four decimals.
void store(DataField* f, Money value)
{
    // The scale test skips columns that already hold as many decimals as Money. In a DECIMAL
    // column with two decimals, 12.345 is kept as 12.35.
    if (f->type() == FieldType::Money && f->scale() >= 0 && f->scale() < Money::Scale)
        value = value.rounded(f->scale(), Rounding::HalfUp);
    f->setAsMoney(value);
}

// Short name for the static factory; its arguments are the field at fault and the message to show.
const auto refused = &RegistrationResult::Refusal;

// A code typed into a box; pasted text that is no whole number names nothing.
bool parseCode(const QString& typed, int& code)
{
    // toInt also fails on text such as "12a" and on numbers beyond the int range, and then leaves
    // 0 in code.
    bool ok = false;
    code = typed.trimmed().toInt(&ok);
    return ok;
}

} // namespace

ProductPrices::ProductPrices(ProductService& service)
    : m_service(service)
{
}

// Fetched from the data module on each call, so the class keeps no dataset pointer of its own.
ClientDataSet* ProductPrices::rows() const
{
    return m_service.data().cdsPriceProduct;
}

bool ProductPrices::IsEditing() const
{
    return RegistrationModule::IsRowEditing(*rows());
}

// Leaves a row already in edit or insert state alone, so methods can call it without knowing how
// the row was opened.
void ProductPrices::startEdit()
{
    if (!IsEditing())
        rows()->Edit();
}

RegistrationResult ProductPrices::StartRow()
{
    RegistrationResult r;
    if (!m_service.IsEditing()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    // A product that fails its own checks gets no price row; its refusal is handed on unchanged.
    r = m_service.Validate();
    if (!r.ok())
        return r;
    ClientDataSet* row = rows();
    row->Append();
    row->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
    // A placeholder key: PostRow recognises it and swaps it for a sequence number, so a row that
    // is cancelled uses none up.
    row->FieldByName(QStringLiteral("PRP_ID"))->setAsInteger(ProductService::kNewProductKey);
    row->FieldByName(QStringLiteral("PRP_PERCMARGIN"))->setValue(m_service.Value(QStringLiteral("PRD_MRGLUCRO")));
    row->FieldByName(QStringLiteral("PRP_PERCMARKUP"))->setValue(m_service.Value(QStringLiteral("PRD_MARKUP")));
    row->FieldByName(QStringLiteral("PRP_VALIDATE"))->setAsDate(m_service.ServerDate());
    // Sets just the company's code. Its name, regime and state come from lookupCompany, through
    // CheckCompany or at the latest in PostRow.
    row->FieldByName(QStringLiteral("COP_ID"))->setValue(m_service.Parameter(QStringLiteral("COMPANY")));
    return r;
}

bool ProductPrices::EditRow()
{
    ClientDataSet* row = rows();
    if (!row->Active() || row->IsEmpty())
        return false;
    startEdit();
    // Fills a missing status only; a row already marked "I" stays inactive while it is edited.
    if (row->FieldByName(QStringLiteral("PRP_STATUS"))->asString().trimmed().isEmpty())
        row->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("A"));
    row->FieldByName(QStringLiteral("PRP_VALIDATE"))->setAsDate(m_service.ServerDate());
    // Null counts as zero here. A percentage the row already has wins over the product's, so a
    // negotiated margin survives the edit.
    if (amount(row->FieldByName(QStringLiteral("PRP_PERCMARGIN"))).isZero())
        row->FieldByName(QStringLiteral("PRP_PERCMARGIN"))->setValue(m_service.Value(QStringLiteral("PRD_MRGLUCRO")));
    if (amount(row->FieldByName(QStringLiteral("PRP_PERCMARKUP"))).isZero())
        row->FieldByName(QStringLiteral("PRP_PERCMARKUP"))->setValue(m_service.Value(QStringLiteral("PRD_MARKUP")));
    return true;
}

bool ProductPrices::RetireRow()
{
    ClientDataSet* row = rows();
    if (!row->Active() || row->IsEmpty())
        return false;
    startEdit();
    // The row stays in the dataset with status "I" instead of being deleted, and it is posted
    // without PostRow's checks, so missing amounts don't prevent retiring it.
    row->FieldByName(QStringLiteral("PRP_STATUS"))->setAsString(QStringLiteral("I"));
    row->Post();
    return true;
}

RegistrationResult ProductPrices::CheckCompany(const QString& typed)
{
    int code = 0;
    if (typed.trimmed().isEmpty())
        return {RegistrationResult::Nothing};
    if (!parseCode(typed, code))
        return refused(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa é inválido"));
    // The code goes into the row before it is looked up, so an unknown one stays there after the
    // refusal; PostRow looks it up again and won't post it.
    if (IsEditing())
        rows()->FieldByName(QStringLiteral("COP_ID"))->setAsInteger(code);
    return lookupCompany(code, QStringLiteral("O campo Empresa é inválido"));
}

RegistrationResult ProductPrices::CheckSupplier(const QString& typed)
{
    int code = 0;
    if (typed.trimmed().isEmpty())
        return {RegistrationResult::Nothing};
    if (!parseCode(typed, code))
        return refused(QStringLiteral("SUP_ID"), QStringLiteral("O campo fornecedor é inválido"));
    if (IsEditing())
        rows()->FieldByName(QStringLiteral("SUP_ID"))->setAsInteger(code);
    // Unlike the company lookup, this one brings the origin state, which PostRow requires, and the
    // Simples flag that Calculate uses to pick the purchase finality.
    return lookupSupplier(code, QStringLiteral("O campo fornecedor é inválido"));
}

RegistrationResult ProductPrices::lookupCompany(const QVariant& id, const QString& invalid)
{
    // The LEFT JOIN still finds a company that has no city, so an empty result means that no
    // company has this code.
    const DbResult found = m_service
                               .Statement(QStringLiteral("SELECT COP.COP_NAME, COP.COP_REGFED, CIT.CIT_UF FROM COMPANY COP "
                                                         "LEFT JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :ID"))
                               .query({{QStringLiteral("ID"), id}});
    if (found.isEmpty())
        return refused(QStringLiteral("COP_ID"), invalid);
    // Outside edit state the lookup merely confirms that the company exists and writes nothing.
    if (IsEditing()) {
        ClientDataSet* row = rows();
        row->FieldByName(QStringLiteral("COP_NAME"))->setValue(found.value(0, 0));
        row->FieldByName(QStringLiteral("COP_REGFED"))->setValue(found.value(0, 1));
        row->FieldByName(QStringLiteral("PRP_UFDESTINO"))->setValue(found.value(0, 2));
        // The incidence is the regime's own code, not the regime's first letter.
        const QChar incidence = IncidenceOfRegime(found.value(0, 1).toString());
        if (!incidence.isNull())
            row->FieldByName(QStringLiteral("PRP_INCIDE"))->setAsString(QString(incidence));
    }
    return {};
}

RegistrationResult ProductPrices::lookupSupplier(const QVariant& id, const QString& invalid)
{
    // Has no condition on the supplier's status, whereas ProductReferences accepts active
    // suppliers only.
    const DbResult found = m_service
                               .Statement(QStringLiteral("SELECT SUP.SUP_NAME, CIT.CIT_UF, SUP.SUP_OPTSIMPLES FROM SUPPLIER SUP "
                                                         "LEFT JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID WHERE SUP.SUP_ID = :ID"))
                               .query({{QStringLiteral("ID"), id}});
    if (found.isEmpty())
        return refused(QStringLiteral("SUP_ID"), invalid);
    if (IsEditing()) {
        ClientDataSet* row = rows();
        row->FieldByName(QStringLiteral("SUP_NAME"))->setValue(found.value(0, 0));
        row->FieldByName(QStringLiteral("PRP_UFORIGEM"))->setValue(found.value(0, 1));
        row->FieldByName(QStringLiteral("SUP_OPTSIMPLES"))->setValue(found.value(0, 2));
    }
    return {};
}

// Collects the row's costs, has CalcSalePrice work out the prices from the product's fiscal figure
// and the two states, and writes the results back. The row is left in edit state for the caller to
// post or cancel.
RegistrationResult ProductPrices::Calculate()
{
    ClientDataSet* row = rows();
    // A row still being inserted passes even if the dataset counts as empty, because PostRow calls
    // this before the row is posted.
    if (!row->Active() || (row->IsEmpty() && !IsEditing()))
        return {RegistrationResult::Nothing};
    startEdit();
    auto field = [row](const char* name) { return row->FieldByName(QString::fromLatin1(name)); };

    SalePriceInput in;
    in.supplierCost = amount(field("PRP_PRICECUST"));
    in.freight = amount(field("PRP_FRETE"));
    in.expenses = amount(field("PRP_DESPACES"));
    in.sourceIcms = amount(field("PRP_ICMSFONT"));
    in.entryIpi = amount(field("PRP_IPIENTRADA"));
    in.bonus = amount(field("PRP_BONIF"));
    in.markupPercent = amount(field("PRP_PERCMARKUP"));
    const QString incidence = field("PRP_INCIDE")->asString().trimmed();
    // An empty text becomes the null character, since at(0) needs at least one character.
    in.incidence = incidence.isEmpty() ? QChar() : incidence.at(0);
    // A supplier in the Simples Nacional gives the purchase rate of finality 15.
    const int purchaseFinality = field("SUP_OPTSIMPLES")->asString().trimmed() == QLatin1String("S") ? 15 : 1;

    SalePriceOutput out;
    // Runs before the first store call, so a refusal leaves the row's earlier prices as they were.
    if (!CalcSalePrice(m_service.connection(), m_service.Value(QStringLiteral("FGA_ID")).toInt(),
                       field("PRP_UFORIGEM")->asString().trimmed(), field("PRP_UFDESTINO")->asString().trimmed(),
                       purchaseFinality, in, out))
        return refused(QStringLiteral("PRP_PRICECUST"), kSuggestionFailed);

    store(field("PRP_PRICEREP"), out.replacementCost);
    // Rounded to cents here whatever the column's scale is; MarkupReal later takes this value as
    // the cost of goods.
    store(field("PRP_CUSTMER"), out.netCost.rounded(2, Rounding::HalfUp));
    store(field("PRP_PRICEMARGZERO"), out.zeroMarginPrice);
    // Despite their names, PRP_MARKUP and PRP_MARGIN hold suggested prices; the percentages behind
    // them are in PRP_PERCMARKUP and PRP_PERCMARGIN.
    store(field("PRP_MARKUP"), out.markupPrice);
    store(field("PRP_MARGIN"), MarginSalePrice(out.replacementCost, amount(field("PRP_PERCMARGIN"))));
    return {};
}

// Goes from checks that need no query to the lookups, then the amounts, and draws a key only when
// all of them have passed. A refusal returns before Post, so the row stays in edit state and the
// user can correct it.
RegistrationResult ProductPrices::PostRow()
{
    ClientDataSet* row = rows();
    if (!IsEditing())
        return {RegistrationResult::Nothing};
    auto field = [row](const char* name) { return row->FieldByName(QString::fromLatin1(name)); };
    auto blank = [&field](const char* name) { return field(name)->isNull() || field(name)->asString().trimmed().isEmpty(); };

    // The origin state is filled in by the supplier lookup, which is why the refusal points at
    // SUP_ID.
    if (blank("PRP_UFORIGEM"))
        return refused(QStringLiteral("SUP_ID"), QStringLiteral("O campo Origem deve ser preenchido"));
    if (blank("PRP_UFDESTINO"))
        return refused(QStringLiteral("PRP_UFDESTINO"), QStringLiteral("O campo Destino deve ser preenchido"));
    if (blank("COP_ID"))
        return refused(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa deve ser preenchido"));
    // Looked up again because the code may have changed without going through CheckCompany; this
    // also refreshes COP_REGFED, which decides the incidence below.
    RegistrationResult r = lookupCompany(field("COP_ID")->value(), QStringLiteral("O campo Empresa é inválido"));
    if (!r.ok())
        return r;
    // The supplier may be left out, but one that is given must exist.
    if (!blank("SUP_ID")) {
        r = lookupSupplier(field("SUP_ID")->value(), QStringLiteral("O campo Fornecedor é inválido"));
        if (!r.ok())
            return r;
    }
    if (amount(field("PRP_PRICECUST")).isZero())
        return refused(QStringLiteral("PRP_PRICECUST"), QStringLiteral("O campo Custo Fornecedor deve ser preenchido"));
    if (amount(field("PRP_PERCMARKUP")).isZero())
        return refused(QStringLiteral("PRP_PERCMARKUP"), QStringLiteral("O campo Markup deve ser preenchido"));
    if (amount(field("PRP_PERCMARGIN")).isZero())
        return refused(QStringLiteral("PRP_PERCMARGIN"), QStringLiteral("O campo Margem deve ser preenchido"));
    // Covers the optional amounts too, such as freight and bonus, which the zero tests above don't
    // look at. The first problem found ends the check.
    for (const auto& [name, caption] :
         {std::pair{"PRP_PRICECUST", "Custo Fornecedor"}, {"PRP_FRETE", "Frete"}, {"PRP_DESPACES", "Desp. Acessoria"},
          {"PRP_ICMSFONT", "ICMS Subst. Tributária"}, {"PRP_IPIENTRADA", "IPI Entrada"}, {"PRP_BONIF", "Desconto"},
          {"PRP_PERCMARKUP", "Markup"}, {"PRP_PERCMARGIN", "Margem"}}) {
        const QString problem = AmountProblem(field(name), QString::fromUtf8(caption));
        if (!problem.isEmpty())
            return refused(QString::fromLatin1(name), problem);
    }

    // A starting value: Calculate overwrites it on success, and when the suggestion fails the
    // supplier cost remains as replacement cost.
    store(field("PRP_PRICEREP"), amount(field("PRP_PRICECUST")));
    // The lookup above read this row's company: its regime, not the shop's, decides.
    const QChar incidence = IncidenceOfRegime(field("COP_REGFED")->asString());
    // Has to be settled before Calculate, which passes the incidence on to CalcSalePrice.
    if (!incidence.isNull())
        field("PRP_INCIDE")->setAsString(QString(incidence));
    field("PRP_PRICESALE")->setValue(m_service.Value(QStringLiteral("PRD_PRICESALE")));
    // Only a row not yet in the table gets a key; an old row keeps its own.
    const bool isNew = row->State() == DataSetState::Insert || row->RecordUpdateStatus() == UpdateStatus::Inserted;
    if (isNew && (blank("PRP_ID") || field("PRP_ID")->asInteger() == ProductService::kNewProductKey)) {
        bool ok = false;
        const int key = NextSequence(m_service.connection(), QStringLiteral("PRP_ID"), &ok);
        if (!ok) {
            r.kind = RegistrationResult::Failed;
            r.message = QStringLiteral("Erro ao grava registro");
            r.reason = QStringLiteral("Não foi possível gerar a chave do registro.");
            return r;
        }
        field("PRP_ID")->setAsInteger(key);
    }
    field("SYS_DATE")->setAsDate(m_service.ServerDate());
    // Comes before Post because the results are fields of this row. A refusal replaces just the
    // message; r keeps the successful kind of the last lookup, so the caller sees a posted row
    // with a warning.
    const RegistrationResult suggestion = Calculate();
    row->Post();
    if (suggestion.kind == RegistrationResult::Refused)
        r.message = suggestion.message;
    return r;
}

void ProductPrices::CancelRow()
{
    // Cancel undoes an edit or drops a row still being inserted; changes already posted are not
    // touched.
    if (IsEditing())
        rows()->Cancel();
}

void ProductPrices::LeaveRow()
{
    CancelRow();
}

// Works on the product's current sale price and the row's stored cost of goods, so Calculate or
// PostRow must have filled PRP_CUSTMER for the figure to mean anything.
std::optional<Money> ProductPrices::MarkupReal(Money saleIcms) const
{
    const Money price = amount(m_service.product()->FieldByName(QStringLiteral("PRD_PRICESALE")));
    // The price is the divisor of the margin, so zero or null gives no result.
    if (price.isZero() || !rows()->Active() || (rows()->IsEmpty() && !IsEditing()))
        return std::nullopt;
    auto productAmount = [this](const char* name) { return amount(m_service.product()->FieldByName(QString::fromLatin1(name))); };
    const Money taxes = saleIcms + productAmount("PRD_IPI") + productAmount("PRD_PIS") + productAmount("PRD_COFINS");
    // Both factors carry the UnitsPerOne scale, so one is divided out along with the 100 of the
    // percentage; the wide type keeps the product from overflowing 64 bits. With price 200 and
    // taxes adding up to 32.25, the tax value is 64.50 and net is 135.50; a cost of 80 then gives
    // 55.50 / 200, or 27.75%.
    const scaled::Wide taxValue = scaled::divRound(scaled::Wide(price.units()) * taxes.units(),
                                                   scaled::Wide(100) * Money::UnitsPerOne, Rounding::HalfEven);
    const Money net = price - Money::fromUnits(std::int64_t(taxValue));
    // A margin the helper can't work out is reported as no value, so the exception doesn't reach
    // the screen.
    try {
        return CalcProfitMargin(amount(rows()->FieldByName(QStringLiteral("PRP_CUSTMER"))), net, price);
    } catch (const HelperError&) {
        return std::nullopt;
    }
}
