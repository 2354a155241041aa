/*
 * Runs the keying of a pre-sale over the order module's datasets: the header and item rows live
 * there, while this class holds the screen state, the totals and the remembered defaults.
 * NewPreSale either starts a pre-sale or opens the next item line; starting fills the header in
 * the order company, operation type, customer, salesman, since the later ones depend on the
 * earlier. A blank item row carries kPreSalePlaceholder as its key, and counting, totals and the
 * grid skip it. ClearScreen resets the texts and EndKeying the entry flags, so ways out of a
 * pre-sale call both.
 */
#include "sales/presale/PreSaleCounter.h"

#include "core/base/DayLog.h"
#include "core/lookups/ReadShapes.h"
#include "platform/dataset/DisplayFormat.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/OrderKeyFields.h"
#include "sales/TDmOrderSale.h"

#include <QHash>

namespace {

// COP_ID is part of the filter, so a type of another company is not found. A row whose TPT_STATUS
// is null is not found either, because a comparison with null is never true in SQL.
const char* const kTypeOperationSql =
    "SELECT TPT_DESCRIPTION, TPT_OBS, TPT_GERSINTEG, TPT_GERBOOKFISC, TPT_GERCONT, TPT_GERFINAN, TPT_GERESTOCK, "
    "TPT_GERECF, TPT_TYPEOPERATION, TPT_PRINTMAT FROM TYPEOPERATION "
    "WHERE TPT_TYPEOPERATION = 9 AND TPT_STATUS <> 'I' AND COP_ID = :COP_ID AND TPT_ID = :TPT_ID";

// Here a null status counts as active, through COALESCE. When a company has several active rows,
// the one with the lowest CBL_ID is taken.
const char* const kLayoutSql =
    "SELECT FIRST 1 CBL_PREFIXBAL FROM COMPANYXBALANCE WHERE COP_ID = :COP_ID AND COALESCE(CBL_STATUS, 'A') = 'A' "
    "ORDER BY CBL_ID";

// What each key copies into the header, remembered for the next F3 of this opening.
const QStringList& keyFields(PreSaleKey kind)
{
    static const QStringList& company = CompanyForDocumentFields();
    // These are header field names, not query columns: TPT_DESCNF and ODS_OBS are filled from
    // TPT_DESCRIPTION and TPT_OBS. A field that LoadKeyField starts to fill for this key must be
    // added here too, or a header filled from memory would lack it.
    static const QStringList type{"TPT_DESCNF", "ODS_OBS", "TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT",
                                  "TPT_GERFINAN", "TPT_GERESTOCK", "TPT_GERECF", "TPT_TYPEOPERATION", "TPT_PRINTMAT"};
    // The customer also brings the salesman's key and the payment terms, so SLM_ID is remembered
    // here. The salesman's name is not; it comes from the salesman's own row, which is checked
    // against this SLM_ID.
    static const QStringList customer = CustomerForDocumentFields() +
                                        QStringList{"SLM_ID", "PAY_ID", "PAY_DESCRIPTION", "PAY_QTDEPARCEL"};
    static const QStringList salesman{"SLM_NAME"};
    static const QStringList none;
    switch (kind) {
    case PreSaleKey::Company:
        return company;
    case PreSaleKey::TypeOperation:
        return type;
    case PreSaleKey::Customer:
        return customer;
    case PreSaleKey::Salesman:
        return salesman;
    case PreSaleKey::Voucher:
        break;
    }
    return none;
}

// The entry of a remembered row that holds the key it belongs to.
const QString kCacheKey = QStringLiteral("#key");

QString moneyText(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

} // namespace

// What is kept between pre-sales, so that F3 need not query everything again. The parameters are
// dropped at each new pre-sale, the rows are kept as long as their key still matches the header,
// and the layouts stay once read.
struct PreSaleCounter::Defaults {
    QHash<int, QHash<QString, QString>> parameters; // company -> code -> value
    QHash<int, QVariantMap> rows; // PreSaleKey -> the fields it copied
    QHash<int, QString> layouts;  // company -> CBL_PREFIXBAL
};

PreSaleCounter::PreSaleCounter(TDmOrderSale& sale, TDmOrderBuy& buy, const PreSaleUser& user)
    : m_sale(sale), m_buy(buy), m_user(user), m_defaults(std::make_unique<Defaults>())
{
}

// Defaulted here and not in the class, because the unique_ptr can only delete Defaults where the
// struct is complete.
PreSaleCounter::~PreSaleCounter() = default;

bool PreSaleCounter::Keying() const
{
    return m_sale.Editing();
}

// The company chosen here is the one LoadPreSale opens the number in. Zero makes LoadPreSale fall
// back to the COMPANY parameter.
void PreSaleCounter::PickPreSale(int companyId)
{
    m_preSaleCompanyId = companyId;
    m_isReprint = QStringLiteral("S");
}

// Ignored unless a pre-sale is being keyed. The number is also kept apart from the header field,
// so that CancelPreSale can tell a voucher made during this keying from one that was merely
// entered.
void PreSaleCounter::VoucherMade(int exchangeId, Money value)
{
    if (!Keying())
        return;
    ClientDataSet* order = m_sale.cdsOrderSale;
    order->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(exchangeId);
    order->FieldByName(QStringLiteral("ODB_VALUETOTGERAL"))->setAsMoney(value);
    m_voucherMadeHere = exchangeId;
}

void PreSaleCounter::PreSaleGone()
{
    ClearScreen();
    EndKeying();
    m_screen.printVisible = false;
}

// Values are kept per company. The company is the header's COP_ID when there is a row, otherwise
// the COMPANY parameter; COMPANY itself is looked up under 0, which ends the recursion after one
// step.
QString PreSaleCounter::Parameter(const QString& code)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    int company = 0;
    if (code.compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) != 0) {
        const DataField* cop = order->Active() ? order->FindField(QStringLiteral("COP_ID")) : nullptr;
        // While keying, one is added to the record count so that a header just appended counts as
        // a row: 0 + 1 is above zero, and its COP_ID is used if it is set.
        company = cop && order->RecordCount() + (Keying() ? 1 : 0) > 0 && !cop->isNull()
                      ? cop->asInteger()
                      : Parameter(QStringLiteral("COMPANY")).toInt();
    }
    // Asked at every scan: the codes as written are tried before their upper case.
    QHash<QString, QString>& values = m_defaults->parameters[company];
    auto found = values.constFind(code);
    if (found == values.constEnd())
        found = values.constFind(code.toUpper());
    if (found != values.constEnd())
        return *found;
    const QString value = m_sale.Parameter(code, company);
    // Stored under the upper-case code, so a code written in lower case misses the first lookup
    // and is found by the second. An empty value is stored as well and is not asked for again.
    values.insert(code.toUpper(), value);
    return value;
}

// Read once per company. A company without an active row is remembered with an empty layout, so
// the query is not repeated for it either.
QString PreSaleCounter::LabelLayout()
{
    const int company = m_sale.cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    const auto found = m_defaults->layouts.constFind(company);
    if (found != m_defaults->layouts.constEnd())
        return *found;
    const DbResult r = m_sale.Query(QString::fromLatin1(kLayoutSql), {{QStringLiteral("COP_ID"), company}});
    const QString layout = r.isEmpty() ? QString() : r.value(0, 0).toString().trimmed();
    m_defaults->layouts.insert(company, layout);
    return layout;
}

// The key a remembered row belongs to: the row fills the header again only while
// the header's key is the same (a default changed in the parameters brings its own).
QVariant PreSaleCounter::cacheKey(PreSaleKey kind) const
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    const auto value = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n))->value(); };
    switch (kind) {
    case PreSaleKey::Company:
        return value("COP_ID");
    case PreSaleKey::TypeOperation:
        // The type is only valid within its company, so both keys are compared: the same TPT_ID
        // under another COP_ID does not match.
        return QVariantList{value("COP_ID"), value("TPT_ID")};
    case PreSaleKey::Customer:
        return value("PEO_ID");
    case PreSaleKey::Salesman:
        return value("SLM_ID");
    case PreSaleKey::Voucher:
        break;
    }
    return {};
}

// To be called only after the key was loaded successfully, because it copies whatever the header
// holds at that moment, together with the key it belongs to.
void PreSaleCounter::remember(PreSaleKey kind)
{
    QVariantMap row;
    for (const QString& name : keyFields(kind))
        row.insert(name, m_sale.cdsOrderSale->FieldByName(name)->value());
    row.insert(kCacheKey, cacheKey(kind));
    m_defaults->rows.insert(int(kind), row);
}

void PreSaleCounter::forget(PreSaleKey kind)
{
    m_defaults->rows.remove(int(kind));
}

// The key fields must be set in the header before the call. A row remembered for TPT_ID 5 is
// dropped when the header now holds 7, and false tells the caller to load and remember again.
bool PreSaleCounter::fillFromCache(PreSaleKey kind)
{
    const auto found = m_defaults->rows.constFind(int(kind));
    if (found == m_defaults->rows.constEnd())
        return false;
    if (found->value(kCacheKey) != cacheKey(kind)) {
        m_defaults->rows.remove(int(kind));
        return false;
    }
    // The entry holding the key is no header field, and FieldByName must not be asked for it.
    for (auto it = found->constBegin(); it != found->constEnd(); ++it)
        if (it.key() != kCacheKey)
            m_sale.cdsOrderSale->FieldByName(it.key())->setValue(it.value());
    return true;
}

// Reads the record behind a key already in the header and copies its fields there. It neither uses
// nor updates the remembered rows; that is left to startPreSale and KeyEntered.
Outcome PreSaleCounter::LoadKeyField(PreSaleKey kind, const Confirmations& answers)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    switch (kind) {
    case PreSaleKey::Company:
        return LoadOrderKeyField(m_sale, OrderKey::Company);
    case PreSaleKey::TypeOperation: {
        // Without a type key the query is skipped, and the empty result takes the same path as a
        // type that was not found.
        const DbResult r = o("TPT_ID")->isNull()
                               ? DbResult()
                               : m_sale.Query(QString::fromLatin1(kTypeOperationSql),
                                              {{QStringLiteral("COP_ID"), o("COP_ID")->asInteger()},
                                               {QStringLiteral("TPT_ID"), o("TPT_ID")->asInteger()}});
        if (r.isEmpty()) {
            for (const char* n : {"TPT_DESCNF", "ODS_OBS", "TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN"})
                o(n)->clear();
            return Outcome::Missing(QString(), QStringLiteral("TPT_ID"));
        }
        o("TPT_DESCNF")->setValue(r.value(0, "TPT_DESCRIPTION"));
        o("ODS_OBS")->setValue(r.value(0, "TPT_OBS"));
        for (const char* n : {"TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN", "TPT_GERESTOCK",
                              "TPT_GERECF", "TPT_TYPEOPERATION", "TPT_PRINTMAT"})
            o(n)->setValue(r.value(0, QString::fromLatin1(n)));
        return Outcome::Success();
    }
    case PreSaleKey::Customer:
        // The pre-sale takes the customer's salesman, whoever was there before.
        o("SLM_ID")->clear();
        o("SLM_NAME")->clear();
        o("PAY_ID")->clear();
        return LoadOrderKeyField(m_sale, OrderKey::Customer, false, answers);
    case PreSaleKey::Salesman:
        return LoadOrderKeyField(m_sale, OrderKey::Salesman);
    case PreSaleKey::Voucher:
        return LoadOrderKeyField(m_sale, OrderKey::Exchange);
    }
    return Outcome::Missing();
}

// Handles a key typed by the clerk and answers with the field to go to next. Remembered rows are
// forgotten before the load, so that the next pre-sale reads the record afresh instead of reusing
// an older copy.
Outcome PreSaleCounter::KeyEntered(PreSaleKey kind, const Confirmations& answers)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    // With no header row there is nothing to fill, and the key is accepted without a load.
    if (!order->Active() || !(Keying() || !order->IsEmpty()))
        return Outcome::Success();
    const auto next = [](const QString& field) {
        Outcome r = Outcome::Success();
        r.field = field;
        return r;
    };
    switch (kind) {
    case PreSaleKey::Company:
        forget(kind);
        if (const Outcome found = LoadKeyField(kind); found.ok())
            return next(QStringLiteral("SLM_ID"));
        else
            return KeyRefusal(found, QStringLiteral("O campo Empresa é inválido"));
    case PreSaleKey::Customer: {
        forget(kind);
        // The customer brings a salesman of his own, so the remembered salesman goes too.
        forget(PreSaleKey::Salesman);
        const Outcome found = LoadKeyField(kind, answers);
        // A question is passed on before the result is judged; otherwise it would be reported to
        // the clerk as an invalid customer.
        if (found.asks())
            return found;
        if (found.ok()) {
            LoadKeyField(PreSaleKey::Salesman);
            return next(QStringLiteral("SLM_ID"));
        }
        // Only while keying is the clerk told with a text; on a stored pre-sale the key is just
        // reported as missing.
        return Keying() ? Outcome::Refusal(QStringLiteral("PEO_ID"), QStringLiteral("O campo cliente é inválido"))
                        : Outcome::Missing(QString(), QStringLiteral("PEO_ID"));
    }
    case PreSaleKey::Salesman:
        forget(kind);
        if (LoadKeyField(kind).ok())
            return next(kPreSaleCodeField);
        return Outcome::Refusal(QStringLiteral("SLM_ID"), QStringLiteral("O campo Vendedor é inválido"));
    case PreSaleKey::Voucher:
        if (LoadKeyField(kind).ok())
            return next(kPreSaleCodeField);
        return Outcome::Refusal(QStringLiteral("ODB_ID"), QStringLiteral("O campo compra é inválido"));
    case PreSaleKey::TypeOperation:
        break;
    }
    return Outcome::Success();
}

// Does two jobs. Outside keying it starts a pre-sale; during keying it opens a new item line, but
// only when the panel is closed, the salesman is filled in and item entry is enabled. DeleteItem
// closes the panel, so this is also the way back to entering items after it.
Outcome PreSaleCounter::NewPreSale(const Confirmations& answers)
{
    try {
        if (!Keying())
            return startPreSale(answers);
        if (m_screen.itemPanelEnabled)
            return Outcome::Success();
        ClientDataSet* order = m_sale.cdsOrderSale;
        if (order->FieldByName(QStringLiteral("SLM_ID"))->isNull())
            return Outcome::Refusal(QStringLiteral("SLM_ID"), QStringLiteral("O Vendedor deve ser Preenchido!!!"));
        if (!m_itemEntryEnabled)
            return Outcome::Success();
        InsertItem();
        if (Parameter(QStringLiteral("UPDATEPRICE")) == QLatin1String("1"))
            EnableQuantity();
        m_screen.status[0] = QStringLiteral("Item Habilitado");
        Outcome r = Outcome::Success();
        r.field = kPreSaleCodeField;
        return r;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar btnInsertClick: ") + QString::fromUtf8(e.what()));
        return Outcome::NothingToDo();
    }
}

// Builds the new header in an appended row that is not posted here. A missing operation type, a
// question about the customer or a closed cash day drops that row again; other defaults that are
// not found only add a warning.
Outcome PreSaleCounter::startPreSale(const Confirmations& answers)
{
    m_screen.caption = QStringLiteral("Pré Venda");
    m_screen.quantityEnabled = false;
    m_screen.priceEditable = false;
    // A parameter saved since the last pre-sale counts from this one on; the rows
    // the defaults brought are kept only while their keys stay the same.
    m_defaults->parameters.clear();
    m_sale.ClearParameterCache();
    const QString company = Parameter(QStringLiteral("COMPANY"));
    const QString typeOperation = Parameter(QStringLiteral("TYPEOPERATION"));
    // Checked before OpenOrder, so a shop without this setting is refused while the order dataset
    // is still untouched.
    if (typeOperation == QLatin1String("0") || typeOperation.trimmed().isEmpty()) {
        Outcome r = Outcome::Refusal(QString(), QStringLiteral("Pré Venda não Habilitado, Parâmetro do Tipo de Operação configurado!"));
        r.reason = QStringLiteral("Informe o tipo de operação da pré venda no parâmetro TYPEOPERATION (Parâmetros do cadastro "
                                  "da empresa).");
        return r;
    }
    const QString customer = Parameter(QStringLiteral("PEOPLEPRESALE"));
    // The day and the hour are the server's, read for every pre-sale: a screen left
    // open past midnight must not key into yesterday.
    const QDate today = m_sale.ServerDate();

    m_sale.OpenOrder(0, 0);
    m_isReprint.clear();
    m_screen.printVisible = false;
    ClientDataSet* order = m_sale.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    order->Append();
    o("ODS_DATE")->setAsDate(today);
    o("ODS_DATEDELIVERY")->setAsDate(today);
    o("SYS_DATE")->setAsDate(today);
    o("ODS_ID")->setAsInteger(kPreSalePlaceholder);
    o("ODS_STATUS")->setAsString(QStringLiteral("O"));
    o("ODS_VALUEDISCOUNT")->setAsMoney(Money());
    o("USU_ID")->setAsInteger(m_user.id);
    o("USU_LOGIN")->setAsString(m_user.login);
    o("COP_ID")->setValue(company.isEmpty() ? QVariant() : QVariant(company.toInt()));

    // A default that cannot be found is reported and keying goes on; the save
    // refuses a pre-sale still lacking it.
    QStringList warnings;
    QString focus;
    // All messages are collected, but the focus stays on the first field that failed: with company
    // and customer both invalid, the clerk lands on COP_ID.
    const auto fail = [&](const QString& message, const QString& field) {
        warnings << message;
        if (focus.isEmpty())
            focus = field;
    };
    // What was said so far comes first when the step ends refused.
    const auto refused = [&warnings](const QString& field, const QString& message) {
        return Outcome::Refusal(field, (warnings + QStringList{message}).join(QLatin1Char('\n')));
    };
    // Both calls are needed: Cancel gives up the row still being edited, CancelUpdates the changes
    // already held in the dataset.
    const auto dropped = [order] {
        order->Cancel();
        order->CancelUpdates();
    };
    // The company comes first because the type's query and the type's remembered key both use
    // COP_ID.
    if (!fillFromCache(PreSaleKey::Company)) {
        if (const Outcome found = LoadKeyField(PreSaleKey::Company); found.ok())
            remember(PreSaleKey::Company);
        else
            fail(KeyRefusal(found, QStringLiteral("O campo Empresa é inválido")).text(), QStringLiteral("COP_ID"));
    }
    o("TPT_ID")->setValue(typeOperation.isEmpty() ? QVariant() : QVariant(typeOperation.toInt()));
    if (!fillFromCache(PreSaleKey::TypeOperation)) {
        if (!LoadKeyField(PreSaleKey::TypeOperation).ok()) {
            dropped();
            // The setting names a type that is no active pre-sale of this company:
            // the shop is told which one and where it is set.
            Outcome r = refused(QString(), QStringLiteral("Tipo de Operação não Habilitado Pré Venda !"));
            r.reason = QStringLiteral("O tipo de operação %1 do parâmetro TYPEOPERATION (Parâmetros do cadastro da empresa) "
                                      "deve ser ativo, desta empresa e do tipo 9 - Pré Venda.")
                           .arg(typeOperation.trimmed());
            return r;
        }
        remember(PreSaleKey::TypeOperation);
    }
    o("PEO_ID")->setValue(customer.isEmpty() ? QVariant() : QVariant(customer.toInt()));
    if (!fillFromCache(PreSaleKey::Customer)) {
        const Outcome found = LoadKeyField(PreSaleKey::Customer, answers);
        if (found.asks()) {
            // Asked before anything is kept: the answer starts the pre-sale afresh.
            dropped();
            return found;
        }
        if (found.ok())
            remember(PreSaleKey::Customer);
        else if (customer.trimmed().isEmpty() || customer == QLatin1String("0"))
            fail(QStringLiteral("O campo cliente é inválido\nInforme o cliente padrão da pré venda no parâmetro PEOPLEPRESALE "
                                "(Parâmetros do cadastro da empresa)."),
                 QStringLiteral("PEO_ID"));
        else
            fail(QStringLiteral("O campo cliente é inválido"), QStringLiteral("PEO_ID"));
    }
    o("ODS_OPEN")->setAsString(m_sale.ServerTime());
    // SLM_ID was filled by the customer step just above. A customer without a salesman is no error
    // here; the focus goes to SLM_ID at the end instead.
    if (!o("SLM_ID")->isNull() && !fillFromCache(PreSaleKey::Salesman)) {
        if (LoadKeyField(PreSaleKey::Salesman).ok())
            remember(PreSaleKey::Salesman);
        else
            fail(QStringLiteral("O campo Vendedor é inválido"), QStringLiteral("SLM_ID"));
    }
    // Must come before the hint is set, because ClearScreen empties status[1].
    ClearScreen();
    m_saleDiscount = Money();
    m_screen.status[1] = QStringLiteral("F3 - Adiciona Produto / F4 - Habilita Quantidade / F7 - Cancela Item");

    // The cash day is asked at every new pre-sale: another terminal may have closed
    // it since the last one.
    if (FieldText(o("TPT_GERFINAN")) == QLatin1String("S") && m_sale.CashDayClosed(today)) {
        dropped();
        EndKeying();
        return refused(kPreSaleNumberField,
                       QStringLiteral("Caixa do dia [ ") + DisplayFormat::DateText(today) + QStringLiteral(" ] já fechado!"));
    }
    o("ODS_PREPAID")->setAsString(QStringLiteral("N"));
    o("ODS_VALUEDESP")->setAsMoney(Money());
    // The quantity and price fields were locked at the top, so the parameter has to unlock them
    // again for each pre-sale.
    if (Parameter(QStringLiteral("UPDATEPRICE")) == QLatin1String("1"))
        EnableQuantity();
    m_itemEntryEnabled = true;
    m_screen.codeByEan = true;
    reserveItemKeys();
    InsertItem();
    m_screen.status[0] = QStringLiteral("Item Habilitado");
    Outcome r = warnings.isEmpty() ? Outcome::Success() : Outcome::Notice(warnings.join(QLatin1Char('\n')));
    // The focus goes to the first default that failed, then to an empty salesman, and only then to
    // the product code.
    if (!focus.isEmpty())
        r.field = focus;
    else if (o("SLM_ID")->isNull() && o("SLM_NAME")->asString().isEmpty())
        r.field = QStringLiteral("SLM_ID");
    else
        r.field = kPreSaleCodeField;
    return r;
}

// The panel is opened only while a pre-sale is being keyed, but the quantity and price flags are
// set in any case.
void PreSaleCounter::EnableQuantity()
{
    if (!m_screen.itemPanelEnabled && Keying())
        m_screen.itemPanelEnabled = true;
    m_screen.quantityEnabled = true;
    m_screen.priceEditable = true;
    m_screen.caption = QStringLiteral("Pré Venda -> Quantidade Habilitado!!!");
}

// Makes sure a blank item line is open. Calling it again does not add a second one: a row in edit
// or insert whose key is the placeholder or null is reused with what was already typed into it.
void PreSaleCounter::InsertItem()
{
    try {
        ClientDataSet* items = m_sale.cdsItemOrderSale;
        const auto i = [this](const char* n) { return itemField(n); };
        // The two state tests are grouped before the question mark, so the key is read only when a
        // row is really open for editing.
        const bool placeholderOpen = items->State() == DataSetState::Insert || items->State() == DataSetState::Edit
                                         ? i("IOS_ID")->asInteger() == kPreSalePlaceholder || i("IOS_ID")->isNull()
                                         : false;
        if (!placeholderOpen) {
            items->Append();
            i("IOS_ID")->setAsInteger(kPreSalePlaceholder);
            i("IOS_VALUEDISCOUNT")->setAsMoney(Money());
            i("IOS_VALUEACRESCIMO")->setAsMoney(Money());
            i("IOS_LASTPRICE")->setAsString(QStringLiteral("N"));
            i("IOS_OFFER")->setAsString(QStringLiteral("N"));
        }
        // Set only after the row exists: if the append throws, the error is logged and the flags
        // stay as they were.
        m_itemEntryEnabled = true;
        m_screen.itemPanelEnabled = true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar InsertItem: ") + QString::fromUtf8(e.what()));
    }
}

// Opens a stored pre-sale by number. It answers false while another is being keyed, when the
// number is not found, or on an error, and in these cases printing stays switched off because the
// flag is cleared first.
bool PreSaleCounter::LoadPreSale(int number)
{
    m_screen.printVisible = false;
    if (Keying())
        return false;
    try {
        m_saleDiscount = Money();
        ClientDataSet* order = m_sale.cdsOrderSale;
        // A filter or sort order left from earlier use would hide the header or change the order
        // in which the items are numbered.
        order->SetFiltered(false);
        m_sale.cdsItemOrderSale->SetIndexFieldNames(QString());
        // The fallback company is kept for the following loads too, until PickPreSale sets
        // another.
        if (m_preSaleCompanyId == 0)
            m_preSaleCompanyId = Parameter(QStringLiteral("COMPANY")).toInt();
        m_sale.OpenOrder(number, m_preSaleCompanyId);
        if (order->IsEmpty())
            return false;
        m_screen.printVisible = true;
        // The order matters: GridRows writes the heading and the status texts that ClearScreen
        // would wipe. Its returned rows are not needed here.
        ClearScreen();
        GridRows();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar Pré Venda[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
        return false;
    }
}

// Does the same as LoadPreSale for an order that is already open in the module, so nothing is read
// again and the company is not touched.
void PreSaleCounter::ShowSavedPreSale()
{
    m_screen.printVisible = false;
    if (Keying() || !m_sale.HasOrder())
        return;
    try {
        m_saleDiscount = Money();
        m_sale.cdsOrderSale->SetFiltered(false);
        m_sale.cdsItemOrderSale->SetIndexFieldNames(QString());
        m_screen.printVisible = true;
        ClearScreen();
        GridRows();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar Pré Venda[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
    }
}

void PreSaleCounter::ClearScreen()
{
    m_screen.commandText.clear();
    m_screen.status[1].clear();
    m_screen.codeByEan = true;
}

// Recalculates from the item rows on each call and keeps a copy in m_totals. With no header open
// or being keyed, only the quantity is filled in.
PreSaleTotals PreSaleCounter::Totalize()
{
    PreSaleTotals& t = m_totals;
    t = PreSaleTotals();
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    ClientDataSet* order = m_sale.cdsOrderSale;
    m_hasOfferItems = false;
    Money gross;
    if (items->Active()) {
        // Read row by row without moving the cursor: the item being keyed stays as it is.
        const int id = itemField("IOS_ID")->index();
        const int total = itemField("VALUETOTSDSCTO")->index();
        const int qty = itemField("IOS_QUANTIDY")->index();
        const int offer = itemField("IOS_OFFER")->index();
        const int rows = items->VisibleRowCount();
        for (int row = 0; row < rows; ++row) {
            const QVariant& key = items->ValueRefAt(row, id);
            if (key.isNull() || key.toInt() == kPreSalePlaceholder)
                continue;
            // The sum is built on VALUETOTSDSCTO, one amount per row, and the sale's discount is
            // taken off once, further down.
            gross += VariantMoney(items->ValueRefAt(row, total));
            t.quantity += VariantMoney(items->ValueRefAt(row, qty));
            if (!m_hasOfferItems)
                m_hasOfferItems = QStringView(items->ValueRefAt(row, offer).toString()).trimmed() == u"S";
        }
    }
    if (!order->Active() || (order->IsEmpty() && !Keying()))
        return t;
    const Money headerDiscount = FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT")));
    // The header's discount is taken over only while none is held and no item is an offer. Once it
    // is not zero it stays until one of the resets, so later calls do not overwrite it.
    if (m_saleDiscount.isZero() && !m_hasOfferItems)
        m_saleDiscount = headerDiscount;
    t.discount = m_hasOfferItems ? headerDiscount : m_saleDiscount;
    t.products = gross;
    // A discount larger than the items' sum would make the total negative, so the total is then
    // left at its initial value.
    if (headerDiscount <= gross) {
        // While keying, the total follows the items (a save that was refused leaves its
        // total behind); a stored pre-sale shows what it was saved with.
        const Money stored = FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL")));
        // With items of 100.00, a discount of 10.00 and a stored total of 85.00, keying shows
        // 90.00 and a loaded pre-sale shows 85.00. A stored total of zero is calculated as well.
        t.total = Keying() || stored.isZero() ? gross - m_saleDiscount : stored;
    }
    return t;
}

PreSaleGridRow PreSaleCounter::GridRow(int row)
{
    return gridRow(row, 0);
}

// A row still on the placeholder comes back with item left at its default, which is how GridRows
// recognises and skips it. The field indexes are looked up at the first call and reused, so the
// order of the item fields must not change afterwards.
PreSaleGridRow PreSaleCounter::gridRow(int row, int number)
{
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    if (m_gridFields.empty()) {
        for (const char* n : {"IOS_ID", "PRD_BARCODE", "PRD_ID", "PRD_DESCRIPTION", "IOS_QUANTIDY", "IOS_VALUEUNIT",
                              "VALUETOTSDSCTO"})
            m_gridFields.push_back(items->FieldByName(QString::fromLatin1(n))->index());
    }
    PreSaleGridRow r;
    const QVariant key = items->ValueAt(row, m_gridFields[0]);
    if (key.isNull() || key.toInt() == kPreSalePlaceholder)
        return r;
    r.item = key.toInt();
    // GridRows passes the number it has already counted. Only a single row asked for through
    // GridRow is counted from the top.
    r.number = number > 0 ? number : itemNumber(row);
    const QString code = items->ValueAt(row, m_gridFields[1]).toString().trimmed();
    // The product key replaces the barcode when the barcode is blank or PRINTEAN is "1".
    r.code = code.isEmpty() || Parameter(QStringLiteral("PRINTEAN")) == QLatin1String("1")
                 ? items->ValueAt(row, m_gridFields[2]).toString()
                 : code;
    r.description = items->ValueAt(row, m_gridFields[3]).toString();
    // The quantity as stored: it is never worked back from a discounted total.
    r.quantity = moneyText(VariantMoney(items->ValueAt(row, m_gridFields[4])));
    r.unitPrice = moneyText(VariantMoney(items->ValueAt(row, m_gridFields[5])));
    r.total = moneyText(VariantMoney(items->ValueAt(row, m_gridFields[6])));
    return r;
}

// Besides returning the rows it refreshes the heading, the totals and the status texts, so callers
// use it as the general redraw. After an error it returns the rows collected so far.
QList<PreSaleGridRow> PreSaleCounter::GridRows()
{
    QList<PreSaleGridRow> rows;
    ClientDataSet* order = m_sale.cdsOrderSale;
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    try {
        const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
        // A pre-sale without a number keeps its heading as it is. The number is padded to ten
        // digits, so 123 shows as 0000000123.
        if (!o("ODS_NUMBER")->isNull())
            m_screen.commandText = QStringLiteral("%1 [ Data: %2 Hora:%3 ]")
                              .arg(o("ODS_NUMBER")->asInteger(), 10, 10, QLatin1Char('0'))
                              .arg(DisplayFormat::DateText(o("ODS_DATE")->asDate()), o("ODS_OPEN")->asString());
        // A blank line left behind is removed only in browse state; in edit or insert state the
        // current row is the one being keyed and must survive.
        if (items->State() == DataSetState::Browse &&
            items->Locate(QStringLiteral("IOS_ID"), kPreSalePlaceholder))
            items->Delete();
        for (int row = 0; row < items->VisibleRowCount(); ++row) {
            const PreSaleGridRow r = gridRow(row, int(rows.size()) + 1);
            if (r.item != 0)
                rows.append(r);
        }
        Totalize();
        setLoadedStatus();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao SetaDados[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
    }
    return rows;
}

// Counts the real items up to and including the given row, which starts at 0. With the keys 11,
// placeholder, 12, row 2 gets the number 2, so the clerk sees no gap.
int PreSaleCounter::itemNumber(int row)
{
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    const int key = itemField("IOS_ID")->index();
    int number = 0;
    for (int r = 0; r <= row && r < items->VisibleRowCount(); ++r) {
        const QVariant& id = items->ValueRefAt(r, key);
        if (!id.isNull() && id.toInt() != kPreSalePlaceholder)
            ++number;
    }
    return number;
}

void PreSaleCounter::setLoadedStatus()
{
    m_screen.status = {QStringLiteral("Reenviar a Pré Venda ECF - CTR+R"), QStringLiteral("Reimprimir Pré Venda - CTR+P"),
                       QStringLiteral("Exportar Pré Venda - CTR+E")};
}

// Needs two calls when the question is still open: the first returns it and the second, with the
// answer, deletes. The line being keyed is already given up on the first call.
Outcome PreSaleCounter::DeleteItem(int itemId, const Confirmations& answers)
{
    if (!Keying())
        return Outcome::NothingToDo();
    if (itemId <= 0)
        return Outcome::Refusal(kPreSaleItemsField, QStringLiteral("Selecione o Item a ser Cancelado!"));
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    Outcome none = Outcome::NothingToDo();
    none.field = kPreSaleItemsField;
    try {
        // An open row is cancelled before Locate moves the cursor, so that a half-typed item is
        // not carried along.
        if (items->State() == DataSetState::Insert || items->State() == DataSetState::Edit)
            items->Cancel();
        m_screen.itemPanelEnabled = false;
        if (!items->Locate(QStringLiteral("IOS_ID"), itemId))
            return none;
        const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
        const QString barcode = i("PRD_BARCODE")->asString().trimmed();
        const QString code = barcode.isEmpty() ? i("PRD_ID")->asString() : barcode;
        // The number is worked out while the cursor stands on the item, and it matches the one
        // shown in the grid.
        const QString question = QStringLiteral("Deseja Excluir o Item [") + QString::number(itemNumber(items->ActiveRow())) +
                                 QStringLiteral(" - ") +
                                 code + QStringLiteral(" - ") + i("PRD_DESCRIPTION")->asString() + QStringLiteral("]");
        if (!answers.yes(question))
            return Outcome::Question(question, kPreSaleItemsField);
        items->Delete();
        GridRows();
        // Set after GridRows, which replaces all three status texts.
        m_screen.status[0] = QStringLiteral("Cancel. Item Habilitado");
        Outcome r = Outcome::Success();
        r.field = kPreSaleItemsField;
        return r;
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao excluir item [") + QString::fromUtf8(e.what()) + QStringLiteral("]"),
                                QString(), kPreSaleItemsField);
    }
}

// Drops a pre-sale that is still being keyed; a stored one goes through DeletePreSale instead. The
// voucher is handled first, because closing the order and EndKeying remove the values needed to
// decide about it.
Outcome PreSaleCounter::CancelPreSale(const Confirmations& answers)
{
    if (!Keying())
        return Outcome::NothingToDo();
    const QString question = QStringLiteral("Deseja Cancelar a Pré Venda ?");
    if (!answers.yes(question))
        return Outcome::Question(question);
    ClientDataSet* order = m_sale.cdsOrderSale;
    QString notice;
    try {
        // Only a voucher made while this pre-sale was keyed goes with it: one the
        // customer brought stays his.
        const int voucher = order->FieldByName(QStringLiteral("ODB_ID"))->asInteger();
        const int company = order->FieldByName(QStringLiteral("COP_ID"))->asInteger();
        // Both conditions count: if the clerk made voucher 40 here and then entered 38, the header
        // holds 38 and neither is voided.
        if (m_voucherMadeHere > 0 && voucher == m_voucherMadeHere) {
            // The header was not saved, so there is no order transaction to join and the voucher
            // gets its own. If voiding throws, the commit is not reached and the error is logged.
            DbTransaction tx = m_sale.Connection().begin();
            const bool found = m_buy.VoidExchangeVoucher(tx, voucher, company);
            tx.commit();
            if (!found)
                notice = QStringLiteral("Vale troca Nro [ %1 ] não encontrado; a pré venda é cancelada sem ele.").arg(voucher);
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Cancelar Venda: ") + QString::fromUtf8(e.what()));
    }
    // A block of its own, so that an error with the voucher does not keep the pre-sale on the
    // screen. The resets after it run even when the dataset calls fail.
    try {
        if (Keying())
            order->Cancel();
        order->CancelUpdates();
        order->Close();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Cancelar Venda: ") + QString::fromUtf8(e.what()));
    }
    m_screen.caption = QStringLiteral("Pré Venda");
    ClearScreen();
    EndKeying();
    m_screen.printVisible = false;
    Outcome r = notice.isEmpty() ? Outcome::Success() : Outcome::Notice(notice);
    r.field = kPreSaleNumberField;
    return r;
}

// Resets only the state held in this class. Keying() asks the order module, so the caller has to
// cancel or close the dataset itself. Clearing m_voucherMadeHere keeps a voucher of this pre-sale
// from being tied to the next, and the discount is zeroed for the same reason.
void PreSaleCounter::EndKeying()
{
    m_itemEntryEnabled = false;
    m_screen.itemPanelEnabled = false;
    m_screen.quantityEnabled = false;
    m_screen.priceEditable = false;
    m_screen.weighedItem = false;
    m_voucherMadeHere = 0;
    m_saleDiscount = Money();
}
