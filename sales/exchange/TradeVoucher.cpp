/*
 * Turns goods a customer brings back into an exchange voucher, then lists, marks and prints
 * vouchers. Products found by barcode or key gather in an in-memory list with one line per
 * product; generating copies that list into a single purchase order with its items, trade links,
 * price rows and, where the operation type moves stock, stock credits, written by one apply.
 * Quantities and unit values sit in the list as text and are parsed back when needed, while the
 * line total is kept as money and is what the voucher is worth. A company with a known name must
 * be entered before generating does anything.
 */
#include "sales/exchange/TradeVoucher.h"

#include "core/base/DayLog.h"
#include "core/helpers/TextLayout.h"
#include "core/lookups/ReadShapes.h"
#include "core/lookups/ReservedRows.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DisplayFormat.h"
#include "purchasing/StockLedger.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/OrderReceipt.h"
#include "sales/ReceiptPrinting.h"
#include "sales/TDmOrderSale.h"

#include <optional>

namespace {

// Ends inside the WHERE clause, so the search can append its conditions with AND.
QString productSql()
{
    return QStringLiteral("SELECT PRD.PRD_ID, ") + ProductForSaleColumns(u"PRD") +
           QStringLiteral(" FROM PRODUCT PRD WHERE PRD.PRD_STATUS = 'A'");
}

// Text made here goes into the list's string columns and is read back by parsed(), so a change of
// format must stay readable by Money::parse.
QString amount(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

// Text that does not parse counts as zero instead of stopping the work.
Money parsed(const DataField* f)
{
    return Money::parse(f->asString()).value_or(Money());
}

FieldDef def(const char* name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

} // namespace

TradeVoucher::TradeVoucher(TDmOrderSale& sale, TDmOrderBuy& buy, int userId)
    : m_list(std::make_unique<ClientDataSet>()), m_sale(sale), m_buy(buy), m_userId(userId)
{
    ClientDataSet* cdsProductTrade = m_list.get();
    cdsProductTrade->setObjectName(QStringLiteral("cdsProductTrade"));
    // IOS_QUANTIDY and IOS_VALUEUNIT are strings of 12 characters, so they need amount() to write
    // and parsed() to read; IOS_VALUETOT alone is a money field.
    cdsProductTrade->CreateDataSet({def("PRD_ID", FieldType::Integer), def("PRD_BARCODE", FieldType::String, 15),
                                    def("PRD_DESCRIPTION", FieldType::String, 50),
                                    def("IOS_QUANTIDY", FieldType::String, 12), def("IOS_VALUEUNIT", FieldType::String, 12),
                                    def("IOS_VALUETOT", FieldType::Money)});
    cdsProductTrade->FieldByName(QStringLiteral("IOS_VALUETOT"))->setDisplayFormat(QStringLiteral(",0.00"));
}

TradeVoucher::~TradeVoucher() = default;

// Starts from the company in the COMPANY parameter; when that is empty, the company already held
// stays as it is.
void TradeVoucher::Open()
{
    const QString company = m_sale.Parameter(QStringLiteral("COMPANY"));
    if (!company.isEmpty())
        CompanyEntered(company.toInt());
}

// The key is kept even when no name is found, and false tells the caller so. Generate() tests both
// key and name, so an unknown company stops it there.
bool TradeVoucher::CompanyEntered(int companyId)
{
    m_companyId = companyId;
    m_companyName = Description(m_sale.Connection(), QStringLiteral("COMPANY"), QStringLiteral("COP_NAME"),
                                QStringLiteral("COP_ID"), companyId > 0 ? QVariant(companyId) : QVariant());
    return !m_companyName.isEmpty();
}

// Barcode and key narrow the same statement, so when both are given a product must match both.
// Returns how many products were put in the list, a repeat that only raised a quantity included.
int TradeVoucher::SearchProducts(const QString& ean, const QString& code)
{
    const QString barcode = ean.trimmed();
    const QString id = code.trimmed();
    if (barcode.isEmpty() && id.isEmpty())
        return 0;
    QString sql = productSql();
    QVariantMap params;
    if (!barcode.isEmpty()) {
        sql += QStringLiteral(" AND PRD.PRD_BARCODE = :EAN");
        // A 12-digit UPC code is the 13-digit EAN with its leading zero dropped, so the zero is
        // put back before the search: 123456789012 is looked up as 0123456789012.
        params.insert(QStringLiteral("EAN"), barcode.size() == 12 ? QLatin1Char('0') + barcode : barcode);
    }
    if (!id.isEmpty()) {
        bool number = false;
        const int key = id.toInt(&number);
        // A key that is not a number ends the search with nothing added, even when a barcode was
        // given too.
        if (!number)
            return 0;
        sql += QStringLiteral(" AND PRD.PRD_ID = :ID");
        params.insert(QStringLiteral("ID"), key);
    }
    int added = 0;
    try {
        const DbResult r = m_sale.Query(sql, params);
        for (int row = 0; row < r.rowCount(); ++row, ++added)
            AddTradeProduct(r.value(row, "PRD_ID").toInt(), r.value(row, "PRD_BARCODE").toString(),
                            r.value(row, "PRD_DESCRIPTION").toString(), VariantMoney(r.value(row, "PRD_PRICESALE")),
                            VariantMoney(r.value(row, "PRD_PRPROMOTION")));
    } catch (const std::exception& e) {
        // A product that cannot be read is left out; the list stays as it was.
        WriteLog(QStringLiteral("Erro ao pesquisar produto da troca[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
    }
    return added;
}

// Keeps one line per product: a first scan appends it with quantity one, a later scan adds one to
// it.
void TradeVoucher::AddTradeProduct(int productId, const QString& barcode, const QString& description, Money salePrice,
                                   Money promotionPrice)
{
    ClientDataSet* list = m_list.get();
    const auto f = [list](const char* n) { return list->FieldByName(QString::fromLatin1(n)); };
    // A repeat keeps the line's own unit value, one typed in by ChangeCurrentLine() included, and
    // ignores the prices passed in. A line of 2 at 9.90 becomes 3 with a total of 29.70.
    if (list->Locate(QStringLiteral("PRD_ID"), productId)) {
        list->Edit();
        const Money quantity = parsed(f("IOS_QUANTIDY")) + Money::fromInt(1);
        f("IOS_QUANTIDY")->setAsString(amount(quantity));
        f("IOS_VALUETOT")->setAsMoney(quantity.mul(parsed(f("IOS_VALUEUNIT")), Rounding::HalfEven).rounded(2, Rounding::HalfEven));
        list->Post();
        return;
    }
    // The promotion price counts whatever its date: the customer paid it.
    const Money unit = promotionPrice > Money() ? promotionPrice : salePrice;
    list->Append();
    f("PRD_ID")->setAsInteger(productId);
    f("PRD_BARCODE")->setAsString(barcode);
    f("PRD_DESCRIPTION")->setAsString(description);
    f("IOS_QUANTIDY")->setAsString(QStringLiteral("01"));
    f("IOS_VALUEUNIT")->setAsString(amount(unit));
    f("IOS_VALUETOT")->setAsMoney(unit);
    list->Post();
}

// Works in two calls: the first returns the question, the second carries the answer and deletes.
// The answer is matched by the question's text, which names the product, so the cursor must stay
// on the same line in between.
Outcome TradeVoucher::RemoveCurrentLine(const Confirmations& answers)
{
    ClientDataSet* list = m_list.get();
    if (list->IsEmpty())
        return Outcome::NothingToDo();
    const QString question = QStringLiteral("Deseja apagar o produto [") +
                             list->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->asString() + QStringLiteral("]");
    if (!answers.yes(question))
        return Outcome::Question(question);
    list->Delete();
    return Outcome::Success();
}

// Stores both figures as given and recomputes the total from them, not from their text. A zero
// quantity gives a zero total, and Generate() then writes that item with a zero unit value.
void TradeVoucher::ChangeCurrentLine(Money quantity, Money unitValue)
{
    ClientDataSet* list = m_list.get();
    if (list->IsEmpty())
        return;
    list->Edit();
    list->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsString(amount(quantity));
    list->FieldByName(QStringLiteral("IOS_VALUEUNIT"))->setAsString(amount(unitValue));
    // Half a cent goes to the even cent: 0.50 x 0.25 = 0.125 is stored as 0.12.
    list->FieldByName(QStringLiteral("IOS_VALUETOT"))
        ->setAsMoney(quantity.mul(unitValue, Rounding::HalfEven).rounded(2, Rounding::HalfEven));
    list->Post();
}

// Gathers everything the order needs first (operation type, company, payment, supplier, keys),
// then fills the order and its nested rows in memory, and writes them with a single ApplyUpdates
// at the end. A failure before that point therefore leaves no voucher behind, and the product list
// is kept for another try.
Outcome TradeVoucher::Generate()
{
    ClientDataSet* list = m_list.get();
    // Cleared before the first check, so a refused or failed run does not keep the mark of an
    // earlier one.
    m_madeForPreSale = false;
    if (list->IsEmpty())
        return Outcome::Refusal(QString(), QStringLiteral("Valor de trca deve ser maior que zero!"));
    if (m_companyId <= 0 || m_companyName.isEmpty())
        return Outcome::NothingToDo();
    DbConnection& db = m_sale.Connection();
    ClientDataSet* order = m_buy.cdsOrderBuy;
    try {
        // Finality 6 is what ClaimExchangeVoucher() asks of a voucher, so one made with this type
        // can later pay a sale. With several such types the lowest key is taken.
        const DbResult type = m_sale.Query(QStringLiteral("SELECT FIRST 1 TPT_ID, TPT_GERFINAN, TPT_GERESTOCK FROM TYPEOPERATION "
                                                          "WHERE TPT_FINALITY = '6' ORDER BY TPT_ID"),
                                           {});
        if (type.isEmpty())
            return Outcome::Refusal(QString(), QStringLiteral("Tipo de Operação não configurado para Troca de Mercadoria!"));
        const bool moveStock = type.value(0, "TPT_GERESTOCK").toString().trimmed() == QLatin1String("S");
        // The inner join gives no row for a company without a city; the code then goes on with
        // city 0 for the supplier and null state and registration fields.
        const DbResult company = m_sale.Query(QStringLiteral("SELECT COP.CIT_ID, CIT.CIT_UF, COP.COP_REGFED FROM COMPANY COP "
                                                             "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :ID"),
                                              {{QStringLiteral("ID"), m_companyId}});
        const int payment = EnsureAdjustPayment(db, QString());
        const int supplier = EnsureAdjustSupplier(db, company.isEmpty() ? 0 : company.value(0, 0).toInt());
        const QVariant supplierState = db.queryValue(QStringLiteral("SELECT CIT.CIT_UF FROM SUPPLIER SUP INNER JOIN CITY CIT "
                                                                    "ON CIT.CIT_ID = SUP.CIT_ID WHERE SUP.SUP_ID = :ID"),
                                                     {{QStringLiteral("ID"), supplier}});
        const int lines = list->RecordCount();
        // Each list line needs a trade link, an item and a price row, plus a stock row when stock
        // moves: 3 lines take 10 keys, or 13 with stock. The blocks are read back by position
        // below, so their order matters, and the optional one must stay last.
        QList<SequenceBlock> blocks{{QStringLiteral("ODB_ID"), 1}, {QStringLiteral("TSL_ID"), lines},
                                    {QStringLiteral("IOB_ID"), lines}, {QStringLiteral("PRP_ID"), lines}};
        if (moveStock)
            blocks.append({QStringLiteral("PRS_ID"), lines});
        bool ok = false;
        NextSequenceBlocks(db, blocks, &ok);
        if (!ok)
            throw TivraError(QStringLiteral("Erro ao gerar as chaves da troca: a troca não foi gravada."));
        int trade = blocks[1].first, item = blocks[2].first, price = blocks[3].first,
            stock = moveStock ? blocks[4].first : 0;
        const int id = blocks[0].first;
        const QDate today = m_sale.ServerDate();

        m_buy.OpenOrder(0, 0);
        const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
        // The order stays in insert while the rows below are appended to its nested datasets; its
        // totals are known after the loop, and it is posted then.
        order->Append();
        o("ODB_ID")->setAsInteger(id);
        o("TPT_ID")->setValue(type.value(0, "TPT_ID"));
        o("ODB_DATE")->setAsDate(today);
        o("ODB_DATEDELIVERY")->setAsDate(today);
        o("SYS_DATE")->setAsDate(today);
        o("PAY_ID")->setAsInteger(payment);
        o("SUP_ID")->setAsInteger(supplier);
        o("UFSUPPLIER")->setValue(supplierState);
        o("COP_ID")->setAsInteger(m_companyId);
        o("CITUF")->setValue(company.isEmpty() ? QVariant() : company.value(0, 1));
        o("COP_REGFED")->setValue(company.isEmpty() ? QVariant() : company.value(0, 2));
        // 'O' is one of the statuses ClaimExchangeVoucher() accepts.
        o("ODB_STATUS")->setAsString(QStringLiteral("O"));
        o("USU_ID")->setAsInteger(m_userId);
        o("ODB_PREPAID")->setAsString(QStringLiteral("N"));
        o("ODB_NUMBER")->setAsString(QString::number(id));
        o("ODB_VALUEDISCOUNT")->setAsMoney(Money());

        ClientDataSet* items = m_buy.cdsItemOrderBuy;
        ClientDataSet* prices = m_buy.cdsPriceProduct;
        ClientDataSet* links = m_buy.cdsTradeSale;
        ClientDataSet* stocks = m_buy.cdsProductxStock;
        const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
        const auto l = [list](const char* n) { return list->FieldByName(QString::fromLatin1(n)); };
        Money quantities;
        Money unitValues;
        Money totals;
        // One pass writes the nested rows of each list line and adds up the order's totals.
        for (list->First(); !list->Eof(); list->Next()) {
            const int product = l("PRD_ID")->asInteger();
            const Money quantity = parsed(l("IOS_QUANTIDY"));
            const Money lineValue = l("IOS_VALUETOT")->asMoney();
            links->Append();
            links->FieldByName(QStringLiteral("TSL_ID"))->setAsInteger(trade++);
            links->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(product);
            links->FieldByName(QStringLiteral("SYS_DATE"))->setAsDate(today);
            links->Post();

            items->Append();
            i("IOB_ID")->setAsInteger(item++);
            i("PRD_ID")->setAsInteger(product);
            i("PRD_DESCRIPTION")->setAsString(l("PRD_DESCRIPTION")->asString());
            i("IOB_QUANTIDY")->setAsMoney(quantity);
            // Worked back from the line total, which is the figure the customer was shown: 19.80
            // for 2 gives 9.90. The zero test avoids a division by zero.
            i("IOB_VALUEUNIT")->setAsMoney(quantity.isZero() ? Money() : lineValue.div(quantity, Rounding::HalfEven));
            i("IOB_VALUEDISCOUNT")->setAsMoney(Money());
            i("IOB_VALUEOTHERDESP")->setAsMoney(Money());
            i("SYS_DATE")->setAsDate(today);
            // VALUETOTITEM is not set here but read from the dataset, so quantity, unit value,
            // discount and other expenses must be filled in before this line.
            i("IOB_VALUETOT")->setAsMoney(i("VALUETOTITEM")->asMoney());
            items->Post();

            const DbResult figure = m_sale.Query(QStringLiteral("SELECT FGA_ID, PRD_MRGLUCRO, PRD_MARKUP FROM PRODUCT WHERE PRD_ID = :ID"),
                                                 {{QStringLiteral("ID"), product}});
            prices->Append();
            prices->FieldByName(QStringLiteral("FGA_ID"))->setValue(figure.value(0, 0));
            prices->FieldByName(QStringLiteral("PRD_MRGLUCRO"))->setValue(figure.value(0, 1));
            prices->FieldByName(QStringLiteral("PRP_PERCMARKUP"))->setValue(figure.value(0, 2));
            // Without a sale price the whole voucher is given up: nothing has been applied yet, so
            // cancelling the updates is enough. The keys already drawn are not given back.
            if (!m_buy.FillPriceRow(price++)) {
                order->CancelUpdates();
                order->Close();
                return Outcome::Failure(QStringLiteral("Erro ao gerar Preço de Venda, Preço não calculado!"));
            }
            // Returned goods enter the stock as a credit, on the voucher's date and company.
            if (moveStock)
                AppendStockRow(*stocks, {.key = stock++, .productId = product, .quantity = quantity,
                                         .direction = StockDirection::Credit, .date = today, .companyId = m_companyId});
            quantities += quantity;
            // Unit values are added without their quantities. Lines of 2 at 9.90 and 1 at 5.00
            // give 3 for the quantity, 14.90 here and 24.80 for the total. The item just posted
            // must still be the current row.
            unitValues += i("IOB_VALUEUNIT")->asMoney();
            totals += i("IOB_VALUETOT")->asMoney();
        }
        o("ODB_QUANTIDY")->setAsMoney(quantities);
        o("ODB_VALUETOTUNIT")->setAsMoney(unitValues);
        o("ODB_VALUETOTGERAL")->setAsMoney(totals);
        order->Post();
        // No error is tolerated, so a count above zero means the order was not written.
        if (order->ApplyUpdates(0) > 0) {
            order->CancelUpdates();
            order->Close();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"));
        }
        const Money value = FieldMoney(o("ODB_VALUETOTGERAL"));
        // On entry m_exchangeId may hold the request for a pre-sale voucher, and the next line
        // overwrites it with the new key, so it must be tested first. A pre-sale run ends here
        // with the list kept and the voucher list not reloaded.
        const bool forPreSale = m_exchangeId == kForPreSale;
        m_exchangeId = id;
        m_exchangeValue = value;
        if (forPreSale) {
            m_madeForPreSale = true;
            return Outcome::Success();
        }
        const Outcome announced = Outcome::Success(QStringLiteral("Troca / Vale Presente Nro [") + o("ODB_NUMBER")->asString() +
                                                   QStringLiteral("] gerado com sucesso!"));
        // The goods are on a voucher now: the list goes, so a second press cannot make
        // a second voucher of the same goods.
        while (!list->IsEmpty()) {
            list->First();
            list->Delete();
        }
        SearchVouchers(QString::number(id));
        return announced;
    } catch (const std::exception& e) {
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        // The error may come before the order was opened, so the dataset is tested before its
        // changes are dropped.
        if (order->Active())
            order->CancelUpdates();
        return Outcome::Failure(QStringLiteral("Erro ao grava registro: ") + (t ? t->message() : QString::fromUtf8(e.what())));
    }
}

// Starts each time from the provider's own statement, so an earlier number filter does not pile
// up. Text that is not a number lists the vouchers without that filter.
void TradeVoucher::SearchVouchers(const QString& number)
{
    ClientDataSet* vouchers = m_sale.cdsPrintTrade;
    QString sql = m_sale.sqqPrintTrade->SQL();
    vouchers->Close();
    // Drops the ODB_ID of an earlier search, which an unfiltered statement has no place for.
    vouchers->ClearParams();
    bool isNumber = false;
    const int id = number.trimmed().toInt(&isNumber);
    if (isNumber) {
        // The condition has to go before the sorting, at the end when there is none. It begins
        // with AND, so the base statement must already have a WHERE clause.
        const int order = sql.lastIndexOf(QStringLiteral(" ORDER BY"));
        sql.insert(order < 0 ? sql.size() : order, QStringLiteral(" AND ODB.ODB_ID = :ODB_ID"));
        vouchers->SetParam(QStringLiteral("ODB_ID"), id);
    }
    vouchers->SetCommandText(sql);
    vouchers->Open();
}

// The mark is posted to the dataset in memory and not applied here; PrintMarked() prints the rows
// whose X field reads "X".
void TradeVoucher::ToggleMark()
{
    ClientDataSet* vouchers = m_sale.cdsPrintTrade;
    if (!vouchers->Active() || vouchers->IsEmpty())
        return;
    DataField* mark = vouchers->FieldByName(QStringLiteral("X"));
    vouchers->Edit();
    mark->setAsString(ToggleSelection(mark->asString()));
    vouchers->Post();
}

// Prints one receipt per marked voucher and returns how many came out, also alongside a refusal:
// with 3 marked and the second failing, the answer is a refusal and 2.
OutcomeWith<int> TradeVoucher::PrintMarked()
{
    ClientDataSet* vouchers = m_sale.cdsPrintTrade;
    if (!vouchers->Active())
        return {Outcome::Success(), 0};
    int printed = 0;
    // What the printer said the first time a receipt would not print.
    std::optional<Outcome> unprinted;
    try {
        ReceiptOrder nobody;
        nobody.customerName = QStringLiteral("CONSUMIDOR FINAL");
        for (vouchers->First(); !vouchers->Eof(); vouchers->Next()) {
            if (vouchers->FieldByName(QStringLiteral("X"))->asString().trimmed() != QLatin1String("X"))
                continue;
            QStringList lines;
            m_sale.PrintReceiptHeader(lines, QStringLiteral("T"));
            lines << AlignPrintText(AlignCentre, kReceiptColumns,
                                    QStringLiteral("CREDITO EM MERCADORIA:  ") +
                                        amount(FieldMoney(vouchers->FieldByName(QStringLiteral("VALOR")))))
                  << QString(kReceiptColumns, QLatin1Char('-'))
                  << AlignPrintText(AlignCentre, kReceiptColumns, QStringLiteral("PRAZO DE VALIDADE [ 07 ] DIAS "));
            // A voucher names no customer: the footer has no signature block.
            PrintReceiptFooter(lines, nobody, {});
            // A receipt that fails does not stop the others; the first failure is kept for the
            // message at the end.
            if (const Outcome r = PrintReceiptLines(lines); !r.ok()) {
                if (!unprinted)
                    unprinted = r;
                continue;
            }
            ++printed;
        }
    } catch (const std::exception& e) {
        // An exception ends the loop and goes to the log; the receipts printed before it still
        // count.
        WriteLog(QStringLiteral("Erro a imprimir[ ") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    vouchers->SetIndexFieldNames(QString());
    if (unprinted) {
        // The printer's own words, when there are any, come before the fixed line, each on a line
        // of its own.
        QStringList said;
        if (!unprinted->message.isEmpty())
            said << unprinted->text();
        said << QStringLiteral("Impressora não configurada!");
        return {Outcome::Refusal(QString(), said.join(QLatin1Char('\n'))), printed};
    }
    return {Outcome::Success(), printed};
}
