#include "sales/presale/PreSaleCounter.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/lookups/ReadShapes.h"
#include "platform/dataset/DisplayFormat.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/OrderKeyFields.h"
#include "sales/TDmOrderSale.h"

#include <QHash>

namespace {

const char* const kTypeOperationSql =
    "SELECT TPT_DESCRIPTION, TPT_OBS, TPT_GERSINTEG, TPT_GERBOOKFISC, TPT_GERCONT, TPT_GERFINAN, TPT_GERESTOCK, "
    "TPT_GERECF, TPT_TYPEOPERATION, TPT_PRINTMAT FROM TYPEOPERATION "
    "WHERE TPT_TYPEOPERATION = 9 AND TPT_STATUS <> 'I' AND COP_ID = :COP_ID AND TPT_ID = :TPT_ID";

const char* const kLayoutSql =
    "SELECT FIRST 1 CBL_PREFIXBAL FROM COMPANYXBALANCE WHERE COP_ID = :COP_ID AND COALESCE(CBL_STATUS, 'A') = 'A' "
    "ORDER BY CBL_ID";

// What each key copies into the header, remembered for the next F3 of this opening.
const QStringList& keyFields(PreSaleKey kind)
{
    static const QStringList& company = CompanyForDocumentFields();
    static const QStringList type{"TPT_DESCNF", "ODS_OBS", "TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT",
                                  "TPT_GERFINAN", "TPT_GERESTOCK", "TPT_GERECF", "TPT_TYPEOPERATION", "TPT_PRINTMAT"};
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

QString moneyText(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

} // namespace

struct PreSaleCounter::Defaults {
    QHash<int, QHash<QString, QString>> parameters; // company -> code -> value
    QHash<int, QVariantMap> rows; // PreSaleKey -> the fields it copied
    QHash<int, QString> layouts;  // company -> CBL_PREFIXBAL
};

PreSaleCounter::PreSaleCounter(TDmOrderSale& sale, TDmOrderBuy& buy, const PreSaleUser& user)
    : m_sale(sale), m_buy(buy), m_user(user), m_defaults(std::make_unique<Defaults>())
{
    Caption = QStringLiteral("Pre - Venda");
}

PreSaleCounter::~PreSaleCounter() = default;

bool PreSaleCounter::Keying() const
{
    return m_sale.Editing();
}

QString PreSaleCounter::Parameter(const QString& code)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    int company = 0;
    if (code.compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) != 0) {
        const DataField* cop = order->Active() ? order->FindField(QStringLiteral("COP_ID")) : nullptr;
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
    values.insert(code.toUpper(), value);
    return value;
}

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

void PreSaleCounter::remember(PreSaleKey kind)
{
    QVariantMap row;
    for (const QString& name : keyFields(kind))
        row.insert(name, m_sale.cdsOrderSale->FieldByName(name)->value());
    m_defaults->rows.insert(int(kind), row);
}

void PreSaleCounter::forget(PreSaleKey kind)
{
    m_defaults->rows.remove(int(kind));
}

bool PreSaleCounter::fillFromCache(PreSaleKey kind)
{
    const auto found = m_defaults->rows.constFind(int(kind));
    if (found == m_defaults->rows.constEnd())
        return false;
    for (auto it = found->constBegin(); it != found->constEnd(); ++it)
        m_sale.cdsOrderSale->FieldByName(it.key())->setValue(it.value());
    return true;
}

bool PreSaleCounter::LoadKeyField(PreSaleKey kind)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    switch (kind) {
    case PreSaleKey::Company:
        return LoadOrderKeyField(m_sale, OrderKey::Company) == KeyLookup::Found;
    case PreSaleKey::TypeOperation: {
        const DbResult r = o("TPT_ID")->isNull()
                               ? DbResult()
                               : m_sale.Query(QString::fromLatin1(kTypeOperationSql),
                                              {{QStringLiteral("COP_ID"), o("COP_ID")->asInteger()},
                                               {QStringLiteral("TPT_ID"), o("TPT_ID")->asInteger()}});
        if (r.isEmpty()) {
            for (const char* n : {"TPT_DESCNF", "ODS_OBS", "TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN"})
                o(n)->clear();
            return false;
        }
        o("TPT_DESCNF")->setValue(r.value(0, "TPT_DESCRIPTION"));
        o("ODS_OBS")->setValue(r.value(0, "TPT_OBS"));
        for (const char* n : {"TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN", "TPT_GERESTOCK",
                              "TPT_GERECF", "TPT_TYPEOPERATION", "TPT_PRINTMAT"})
            o(n)->setValue(r.value(0, QString::fromLatin1(n)));
        return true;
    }
    case PreSaleKey::Customer: {
        // The pre-sale takes the customer's salesman, whoever was there before.
        o("SLM_ID")->clear();
        o("SLM_NAME")->clear();
        o("PAY_ID")->clear();
        const KeyLookup found = LoadOrderKeyField(m_sale, OrderKey::Customer);
        if (found == KeyLookup::Refused) {
            CancelPreSale();
            return false;
        }
        return found == KeyLookup::Found;
    }
    case PreSaleKey::Salesman:
        return LoadOrderKeyField(m_sale, OrderKey::Salesman) == KeyLookup::Found;
    case PreSaleKey::Voucher:
        return LoadOrderKeyField(m_sale, OrderKey::Exchange) == KeyLookup::Found;
    }
    return false;
}

PreSaleStep PreSaleCounter::KeyEntered(PreSaleKey kind)
{
    ClientDataSet* order = m_sale.cdsOrderSale;
    if (!order->Active() || !(Keying() || !order->IsEmpty()))
        return {};
    switch (kind) {
    case PreSaleKey::Company:
        forget(kind);
        if (LoadKeyField(kind))
            return {true, QStringLiteral("dbeIdSalesMan")};
        MsgWarning(QStringLiteral("O campo Empresa é inválido"));
        return PreSaleStep::refused(QStringLiteral("dbeIdCompany"));
    case PreSaleKey::Customer:
        forget(kind);
        forget(PreSaleKey::Salesman);
        if (LoadKeyField(kind)) {
            LoadKeyField(PreSaleKey::Salesman);
            return {true, QStringLiteral("dbeIdSalesMan")};
        }
        if (Keying())
            MsgWarning(QStringLiteral("O campo cliente é inválido"));
        return PreSaleStep::refused(QStringLiteral("dbePeop"));
    case PreSaleKey::Salesman:
        forget(kind);
        if (LoadKeyField(kind))
            return {true, QStringLiteral("dbeCodigoProduto")};
        MsgWarning(QStringLiteral("O campo Vendedor é inválido"));
        return PreSaleStep::refused(QStringLiteral("dbeIdSalesMan"));
    case PreSaleKey::Voucher:
        if (LoadKeyField(kind))
            return {true, QStringLiteral("dbeCodigoProduto")};
        MsgWarning(QStringLiteral("O campo compra é inválido"));
        return PreSaleStep::refused(QStringLiteral("dbeDvbId"));
    case PreSaleKey::TypeOperation:
        break;
    }
    return {};
}

PreSaleStep PreSaleCounter::NewPreSale()
{
    try {
        if (!Keying())
            return startPreSale();
        if (ItemPanelEnabled)
            return {};
        ClientDataSet* order = m_sale.cdsOrderSale;
        if (order->FieldByName(QStringLiteral("SLM_ID"))->isNull()) {
            MsgWarning(QStringLiteral("O Vendedor deve ser Preenchido!!!"));
            return PreSaleStep::refused(QStringLiteral("dbeIdSalesMan"));
        }
        if (!ItemEntryEnabled)
            return {};
        InsertItem();
        if (Parameter(QStringLiteral("UPDATEPRICE")) == QLatin1String("1"))
            EnableQuantity();
        Status[0] = QStringLiteral("Item Habilitado");
        return {true, QStringLiteral("dbeCodigoProduto")};
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar btnInsertClick: ") + QString::fromUtf8(e.what()));
        return PreSaleStep::refused();
    }
}

PreSaleStep PreSaleCounter::startPreSale()
{
    Caption = QStringLiteral("Pré Venda");
    QuantityEnabled = false;
    PriceEditable = false;
    const QString company = Parameter(QStringLiteral("COMPANY"));
    const QString typeOperation = Parameter(QStringLiteral("TYPEOPERATION"));
    if (typeOperation == QLatin1String("0")) {
        MsgWarning(QStringLiteral("Pré Venda não Habilitado, Parâmetro do Tipo de Operação configurado!"));
        return PreSaleStep::refused();
    }
    const QString customer = Parameter(QStringLiteral("PEOPLEPRESALE"));
    // The day and the hour are the server's, read for every pre-sale: a screen left
    // open past midnight must not key into yesterday.
    const QDate today = m_sale.ServerDate();

    m_sale.OpenOrder(0, 0);
    IsReprint.clear();
    PrintVisible = false;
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
    QString focus;
    const auto fail = [&focus](const QString& message, const QString& control) {
        MsgWarning(message);
        if (focus.isEmpty())
            focus = control;
    };
    if (!fillFromCache(PreSaleKey::Company)) {
        if (LoadKeyField(PreSaleKey::Company))
            remember(PreSaleKey::Company);
        else
            fail(QStringLiteral("O campo Empresa é inválido"), QStringLiteral("dbeIdCompany"));
    }
    o("TPT_ID")->setValue(typeOperation.isEmpty() ? QVariant() : QVariant(typeOperation.toInt()));
    if (!fillFromCache(PreSaleKey::TypeOperation)) {
        if (!LoadKeyField(PreSaleKey::TypeOperation)) {
            order->Cancel();
            order->CancelUpdates();
            MsgWarning(QStringLiteral("Tipo de Operação não Habilitado Pré Venda !"));
            return PreSaleStep::refused();
        }
        remember(PreSaleKey::TypeOperation);
    }
    o("PEO_ID")->setValue(customer.isEmpty() ? QVariant() : QVariant(customer.toInt()));
    if (!fillFromCache(PreSaleKey::Customer)) {
        if (LoadKeyField(PreSaleKey::Customer)) {
            remember(PreSaleKey::Customer);
        } else {
            if (!Keying())
                return PreSaleStep::refused(QStringLiteral("edtCodigo"));
            fail(QStringLiteral("O campo cliente é inválido"), QStringLiteral("dbePeop"));
        }
    }
    o("ODS_OPEN")->setAsString(m_sale.ServerTime());
    if (!o("SLM_ID")->isNull() && !fillFromCache(PreSaleKey::Salesman)) {
        if (LoadKeyField(PreSaleKey::Salesman))
            remember(PreSaleKey::Salesman);
        else
            fail(QStringLiteral("O campo Vendedor é inválido"), QStringLiteral("dbeIdSalesMan"));
    }
    ClearScreen();
    SaleDiscount = Money();
    Status[1] = QStringLiteral("F3 - Adiciona Produto / F4 - Habilita Quantidade / F7 - Cancela Item");

    // The cash day is asked at every new pre-sale: another terminal may have closed
    // it since the last one.
    if (FieldText(o("TPT_GERFINAN")) == QLatin1String("S") && m_sale.CashDayClosed(today)) {
        MsgInformation(QStringLiteral("Caixa do dia [ ") + DisplayFormat::DateText(today) + QStringLiteral(" ] já fechado!"));
        order->Cancel();
        order->CancelUpdates();
        EndKeying();
        return PreSaleStep::refused(QStringLiteral("edtCodigo"));
    }
    o("ODS_PREPAID")->setAsString(QStringLiteral("N"));
    o("ODS_VALUEDESP")->setAsMoney(Money());
    if (Parameter(QStringLiteral("UPDATEPRICE")) == QLatin1String("1"))
        EnableQuantity();
    ItemEntryEnabled = true;
    CodeByEan = true;
    reserveItemKeys();
    InsertItem();
    Status[0] = QStringLiteral("Item Habilitado");
    if (!focus.isEmpty())
        return {true, focus};
    if (o("SLM_ID")->isNull() && o("SLM_NAME")->asString().isEmpty())
        return {true, QStringLiteral("dbeIdSalesMan")};
    return {true, QStringLiteral("dbeCodigoProduto")};
}

void PreSaleCounter::EnableQuantity()
{
    if (!ItemPanelEnabled && Keying())
        ItemPanelEnabled = true;
    QuantityEnabled = true;
    PriceEditable = true;
    Caption = QStringLiteral("Pré Venda -> Quantidade Habilitado!!!");
}

void PreSaleCounter::InsertItem()
{
    try {
        ClientDataSet* items = m_sale.cdsItemOrderSale;
        const auto i = [this](const char* n) { return itemField(n); };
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
        ItemEntryEnabled = true;
        ItemPanelEnabled = true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar InsertItem: ") + QString::fromUtf8(e.what()));
    }
}

bool PreSaleCounter::LoadPreSale(int number)
{
    PrintVisible = false;
    if (Keying())
        return false;
    try {
        SaleDiscount = Money();
        ClientDataSet* order = m_sale.cdsOrderSale;
        order->SetFiltered(false);
        m_sale.cdsItemOrderSale->SetIndexFieldNames(QString());
        if (PreSaleCompanyId == 0)
            PreSaleCompanyId = Parameter(QStringLiteral("COMPANY")).toInt();
        m_sale.OpenOrder(number, PreSaleCompanyId);
        if (order->IsEmpty())
            return false;
        PrintVisible = true;
        ClearScreen();
        GridRows();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar Pré Venda[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
        return false;
    }
}

void PreSaleCounter::ShowSavedPreSale()
{
    PrintVisible = false;
    if (Keying() || !m_sale.HasOrder())
        return;
    try {
        SaleDiscount = Money();
        m_sale.cdsOrderSale->SetFiltered(false);
        m_sale.cdsItemOrderSale->SetIndexFieldNames(QString());
        PrintVisible = true;
        ClearScreen();
        GridRows();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar Pré Venda[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
    }
}

void PreSaleCounter::ClearScreen()
{
    CommandText.clear();
    Status[1].clear();
    CodeByEan = true;
}

PreSaleTotals PreSaleCounter::Totalize()
{
    PreSaleTotals& t = Totals;
    t = PreSaleTotals();
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    ClientDataSet* order = m_sale.cdsOrderSale;
    HasOfferItems = false;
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
            gross += VariantMoney(items->ValueRefAt(row, total));
            t.quantity += VariantMoney(items->ValueRefAt(row, qty));
            if (!HasOfferItems)
                HasOfferItems = QStringView(items->ValueRefAt(row, offer).toString()).trimmed() == u"S";
        }
    }
    if (!order->Active() || (order->IsEmpty() && !Keying()))
        return t;
    const Money headerDiscount = FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT")));
    if (SaleDiscount.isZero() && !HasOfferItems)
        SaleDiscount = headerDiscount;
    t.discount = HasOfferItems ? headerDiscount : SaleDiscount;
    t.products = gross;
    if (headerDiscount <= gross) {
        const Money stored = FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL")));
        t.total = stored.isZero() ? gross - SaleDiscount : stored;
    }
    return t;
}

PreSaleGridRow PreSaleCounter::GridRow(int row)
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
    const QString code = items->ValueAt(row, m_gridFields[1]).toString().trimmed();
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

QList<PreSaleGridRow> PreSaleCounter::GridRows()
{
    QList<PreSaleGridRow> rows;
    ClientDataSet* order = m_sale.cdsOrderSale;
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    try {
        const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
        if (!o("ODS_NUMBER")->isNull())
            CommandText = QStringLiteral("%1 [ Data: %2 Hora:%3 ]")
                              .arg(o("ODS_NUMBER")->asInteger(), 10, 10, QLatin1Char('0'))
                              .arg(DisplayFormat::DateText(o("ODS_DATE")->asDate()), o("ODS_OPEN")->asString());
        if (items->State() == DataSetState::Browse &&
            items->Locate(QStringLiteral("IOS_ID"), kPreSalePlaceholder))
            items->Delete();
        for (int row = 0; row < items->VisibleRowCount(); ++row) {
            const PreSaleGridRow r = GridRow(row);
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

void PreSaleCounter::setLoadedStatus()
{
    Status[0] = QStringLiteral("Reenviar a Pré Venda ECF - CTR+R");
    Status[1] = QStringLiteral("Reimprimir Pré Venda - CTR+P");
    Status[2] = QStringLiteral("Exportar Pré Venda - CTR+E");
}

PreSaleStep PreSaleCounter::DeleteItem(int itemId)
{
    if (!Keying())
        return PreSaleStep::refused();
    if (itemId <= 0) {
        MsgWarning(QStringLiteral("Selecione o Item a ser Cancelado!"));
        return PreSaleStep::refused(QStringLiteral("dbgProdutos"));
    }
    ClientDataSet* items = m_sale.cdsItemOrderSale;
    try {
        if (items->State() == DataSetState::Insert || items->State() == DataSetState::Edit)
            items->Cancel();
        ItemPanelEnabled = false;
        if (!items->Locate(QStringLiteral("IOS_ID"), itemId))
            return PreSaleStep::refused(QStringLiteral("dbgProdutos"));
        const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
        const QString barcode = i("PRD_BARCODE")->asString().trimmed();
        const QString code = barcode.isEmpty() ? i("PRD_ID")->asString() : barcode;
        if (!MsgConfirm(QStringLiteral("Deseja Excluir o Item [") + QString::number(itemId) + QStringLiteral(" - ") + code +
                        QStringLiteral(" - ") + i("PRD_DESCRIPTION")->asString() + QStringLiteral("]")))
            return PreSaleStep::refused(QStringLiteral("dbgProdutos"));
        items->Delete();
        GridRows();
        Status[0] = QStringLiteral("Cancel. Item Habilitado");
        return {true, QStringLiteral("dbgProdutos")};
    } catch (const std::exception& e) {
        MsgError(QStringLiteral("Erro ao excluir item [") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
        return PreSaleStep::refused(QStringLiteral("dbgProdutos"));
    }
}

PreSaleStep PreSaleCounter::CancelPreSale()
{
    if (!Keying())
        return PreSaleStep::refused();
    if (!MsgConfirm(QStringLiteral("Deseja Cancelar a Pré Venda ?")))
        return PreSaleStep::refused();
    ClientDataSet* order = m_sale.cdsOrderSale;
    try {
        // Only a voucher made while this pre-sale was keyed goes with it: one the
        // customer brought stays his.
        const int voucher = order->FieldByName(QStringLiteral("ODB_ID"))->asInteger();
        const int company = order->FieldByName(QStringLiteral("COP_ID"))->asInteger();
        if (VoucherMadeHere > 0 && voucher == VoucherMadeHere) {
            DbTransaction tx = m_sale.Connection().begin();
            const bool found = m_buy.VoidExchangeVoucher(tx, voucher, company);
            tx.commit();
            if (!found)
                MsgWarning(QStringLiteral("Vale troca Nro [ %1 ] não encontrado; a pré venda é cancelada sem ele.").arg(voucher));
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Cancelar Venda: ") + QString::fromUtf8(e.what()));
    }
    try {
        if (Keying())
            order->Cancel();
        order->CancelUpdates();
        order->Close();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Cancelar Venda: ") + QString::fromUtf8(e.what()));
    }
    Caption = QStringLiteral("Pré Venda");
    ClearScreen();
    EndKeying();
    PrintVisible = false;
    return {true, QStringLiteral("edtCodigo")};
}

void PreSaleCounter::EndKeying()
{
    ItemEntryEnabled = false;
    ItemPanelEnabled = false;
    QuantityEnabled = false;
    PriceEditable = false;
    IsWeighedItem = false;
    VoucherMadeHere = 0;
    SaleDiscount = Money();
}
