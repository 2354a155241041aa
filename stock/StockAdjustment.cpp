/*
 * Looks up products, posts single stock adjustments and zeroes stock, reporting bad input as a
 * refusal tied to a field. An adjustment passes its checks first, then draws three keys, and then
 * fills the document, item and stock datasets of a sales or purchase module, which one
 * ApplyUpdates on the document sends to the database. The two write helpers answer with an error
 * text, where empty means success, and the caller folds exceptions into that same text. Both the
 * adjustment and the zeroing resolve the typed company through one helper and rely on the reserved
 * customer, supplier, payment and operation rows.
 */
#include "stock/StockAdjustment.h"

#include "core/base/DayLog.h"
#include "core/lookups/ReservedRows.h"
#include "core/sql/Sequences.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "purchasing/TDmDriveBuy.h"

namespace {

const QString kEanHint = QStringLiteral("Marque a Opção EAN para pesquisar pelo código de barra");

// Accepts only the ASCII digits 0 to 9, so signs, separators, inner blanks and digits of other
// scripts fail. Empty text fails too, which spares the callers a separate test before they
// convert.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Several products may carry the same bar code; ordering by PRD_ID with FIRST 1 makes the lowest
// key win each time. An invalid QVariant means no match, and FindStockProduct tests for exactly
// that.
QVariant productByBarcode(DbConnection& db, const QString& code)
{
    const DbResult r = db.query(QStringLiteral("SELECT FIRST 1 PRD_ID FROM PRODUCT WHERE PRD_BARCODE = :CODE ORDER BY PRD_ID"),
                                {{QStringLiteral("CODE"), code}});
    return r.rowCount() > 0 ? r.value(0, 0) : QVariant();
}

// The company the user typed: its key and city, or 0 when it is none.
struct TypedCompany {
    int id = 0;
    int cityId = 0;
};

TypedCompany typedCompany(DbConnection& db, const QString& text)
{
    const QString t = text.trimmed();
    // Nine digits at most keep toInt in range: 999999999 fits a 32-bit int, while a ten-digit text
    // such as 9999999999 does not.
    if (!allDigits(t) || t.size() > 9)
        return {};
    const DbResult r = db.query(QStringLiteral("SELECT COP_ID, CIT_ID FROM COMPANY WHERE COP_ID = :COP_ID"),
                                {{QStringLiteral("COP_ID"), t.toInt()}});
    if (r.rowCount() == 0)
        return {};
    return {r.value(0, 0).toInt(), r.value(0, 1).toInt()};
}

// The result is used without a null test, so this is for columns the dataset is known to have. The
// item description columns may be absent and go through FindField instead.
DataField* field(ClientDataSet* rows, const char* name)
{
    return rows->FieldByName(QString::fromLatin1(name));
}

// Overwrites whatever the row holds, unlike zeroWhenEmpty, which leaves values that are already
// set.
void zeroFields(ClientDataSet* rows, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        field(rows, n)->setAsMoney(Money());
}

void zeroWhenEmpty(ClientDataSet* rows, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (field(rows, n)->isNull())
            field(rows, n)->setAsMoney(Money());
}

// Keys of the three rows of one adjustment. They are drawn before any row is built, because the
// stock row has to name the document's key.
struct AdjustRows {
    int document = 0;
    int item = 0;
    int stock = 0;
};

// The direction picks the document and item sequences, while PRS_ID serves both. Drawing stops at
// the first failure, and the final test also rejects a key of zero or less, so true means that all
// three keys are usable.
bool drawKeys(DbConnection& db, StockDirection direction, AdjustRows& keys)
{
    const bool debit = direction == StockDirection::Debit;
    bool ok = true;
    keys.document = NextSequence(db, debit ? QStringLiteral("DVS_ID") : QStringLiteral("DVB_ID"), &ok);
    if (ok)
        keys.item = NextSequence(db, debit ? QStringLiteral("IDS_ID") : QStringLiteral("IDB_ID"), &ok);
    if (ok)
        keys.stock = NextSequence(db, QStringLiteral("PRS_ID"), &ok);
    return ok && keys.document > 0 && keys.item > 0 && keys.stock > 0;
}

// The debit: a sales invoice of status 'S' to customer 999999.
QString applyDebit(DbConnection& db, const StockAdjustRequest& r, const TypedCompany& company, Money quantity,
                   const AdjustRows& keys, const QDate& date)
{
    TDmDriveSale dm(db);
    dm.StartNewInvoice(r.userId, r.login);
    ClientDataSet* doc = dm.cdsDriveSale;
    field(doc, "DVS_ID")->setAsInteger(keys.document);
    field(doc, "TPT_ID")->setAsInteger(EnsureAdjustTypeOperation(db, QString()));
    field(doc, "PAY_ID")->setAsInteger(EnsureAdjustPayment(db, QString()));
    field(doc, "PEO_ID")->setAsInteger(EnsureAdjustPeople(db, company.cityId, QStringLiteral("S")));
    field(doc, "COP_ID")->setAsInteger(company.id);
    field(doc, "DVS_STATUS")->setAsString(QStringLiteral("S"));
    field(doc, "DVS_DATE")->setAsDate(date);
    field(doc, "DVS_DATEDELIVERY")->setAsDate(date);
    // Post completes the row in the client dataset only; the database is written when ApplyUpdates
    // runs at the end.
    doc->Post();
    dm.AppendItemRow();
    ClientDataSet* item = dm.cdsItemDriveSale;
    field(item, "IDS_ID")->setAsInteger(keys.item);
    field(item, "PRD_ID")->setAsInteger(r.productId);
    // The description is filled only when the dataset has the column.
    if (DataField* d = item->FindField(QStringLiteral("IDS_DESCRIPTION")))
        d->setAsString(r.description);
    field(item, "IDS_QUANTIDY")->setAsMoney(quantity);
    item->Post();
    // The quantity is positive for debits as well as credits, since PostStockAdjustment refuses
    // anything else; the direction tells the two apart. documentColumn and documentId tie the
    // movement to the invoice made above.
    AppendStockRow(*dm.cdsProductxStock, {.key = keys.stock, .productId = r.productId, .quantity = quantity,
                                          .direction = StockDirection::Debit, .date = date, .companyId = company.id,
                                          .documentColumn = QStringLiteral("DVS_ID"), .documentId = keys.document,
                                          .adjustKind = r.kind});
    dm.Lookups().end();
    // Zero errors are tolerated, and a result above zero means the apply was refused. The fallback
    // text matters because the caller reads an empty string as success, so a refusal without a
    // message would otherwise pass as a posted adjustment.
    if (doc->ApplyUpdates(0) > 0)
        return dm.LastApplyError().isEmpty() ? QStringLiteral("gravação recusada") : dm.LastApplyError();
    return {};
}

// The credit: a purchase invoice of status 'S' from supplier 999999.
QString applyCredit(DbConnection& db, const StockAdjustRequest& r, const TypedCompany& company, Money quantity,
                    const AdjustRows& keys, const QDate& date)
{
    TDmDriveBuy dm(db);
    dm.OpenNew();
    ClientDataSet* doc = dm.cdsDriveBuy;
    doc->Append();
    field(doc, "DVB_ID")->setAsInteger(keys.document);
    field(doc, "TPT_ID")->setAsInteger(EnsureAdjustTypeOperation(db, QString()));
    field(doc, "DVB_DATE")->setAsDate(date);
    field(doc, "DVB_DATEDELIVERY")->setAsDate(date);
    field(doc, "SYS_DATE")->setAsDate(date);
    field(doc, "PAY_ID")->setAsInteger(EnsureAdjustPayment(db, QString()));
    field(doc, "SUP_ID")->setAsInteger(EnsureAdjustSupplier(db, company.cityId));
    field(doc, "COP_ID")->setAsInteger(company.id);
    field(doc, "DVB_STATUS")->setAsString(QStringLiteral("S"));
    // The user is set by hand here, whereas the debit hands user and login to StartNewInvoice.
    field(doc, "USU_ID")->setAsInteger(r.userId);
    field(doc, "USU_LOGIN")->setAsString(r.login);
    field(doc, "DVB_PREPAID")->setAsString(QStringLiteral("N"));
    // An adjustment moves quantity but no money, so the document's totals are zeroed. DVB_QUANTIDY
    // is zeroed with them; the adjusted quantity stands in the item and the stock row.
    zeroFields(doc, {"DVB_VALUEBASECALC", "DVB_VALUEICMS", "DVB_VALUEBCICMSST", "DVB_VALUEICMSST", "DVB_VALUEIPI",
                     "DVB_QUANTIDY", "DVB_VALUEDISCOUNT", "DVB_VALUETOTUNIT", "DVB_VALUETOTGERAL", "DVB_VALUEFRETE",
                     "DVB_VALUESEG", "DVB_VALUEDESP"});
    doc->Post();
    ClientDataSet* item = dm.cdsItemDriveBuy;
    item->Append();
    field(item, "IDB_ID")->setAsInteger(keys.item);
    field(item, "PRD_ID")->setAsInteger(r.productId);
    if (DataField* d = item->FindField(QStringLiteral("IDB_DESCRIPTION")))
        d->setAsString(r.description);
    field(item, "IDB_QUANTIDY")->setAsMoney(quantity);
    zeroFields(item, {"IDB_VALUEUNIT", "IDB_VALUEDISCOUNT", "IDB_VALUETOT", "IDB_BCICMS", "IDB_ALIQICMS",
                      "IDB_VALUEICMS", "IDB_BCST", "IDB_MVAIVA", "IDB_ICMSSTDEBIT", "IDB_ICMSDEBITST", "IDB_ICMSSTCREDIT",
                      "IDB_ICMSCREDITST", "IDB_ICMSST", "IDB_IPI", "IDB_VALUEIPI", "IDB_PIS", "IDB_VALUEFRETE",
                      "IDB_VALUEOUTDESP", "IDB_VALUEPIS", "IDB_COFINS", "IDB_VALUECOFINS"});
    field(item, "IDB_CST")->setAsString(QStringLiteral("0"));
    // These are filled only where still null, so a value the dataset has already put into the new
    // row survives.
    zeroWhenEmpty(item, {"IDB_VALUEUNITDISCOUNT", "IDB_VALUEUNITFRETE", "IDB_VALUEUNITDESPACES", "IDB_VALUEUNITICMSFONT",
                         "IDB_VALUEUNITIPIENTR", "IDB_VALUEUNITDESPADIC"});
    item->Post();
    AppendStockRow(*dm.cdsProductxStock, {.key = keys.stock, .productId = r.productId, .quantity = quantity,
                                          .direction = StockDirection::Credit, .date = date, .companyId = company.id,
                                          .documentColumn = QStringLiteral("DVB_ID"), .documentId = keys.document,
                                          .adjustKind = r.kind});
    dm.EndLookups();
    // Same contract as in applyDebit: a refused apply has to return a text that is not empty.
    if (doc->ApplyUpdates(0) > 0)
        return dm.LastApplyError().isEmpty() ? QStringLiteral("gravação recusada") : dm.LastApplyError();
    return {};
}

} // namespace

OutcomeWith<int> FindStockProduct(DbConnection& connection, const QString& typed, bool ean)
{
    const QString text = typed.trimmed();
    if (!allDigits(text))
        return {Outcome::Refusal(QStringLiteral("PRD_ID"), kEanHint)};
    QVariant key;
    if (ean) {
        if (text.size() != 8 && text.size() != 12 && text.size() != 13)
            return {Outcome::Refusal(QStringLiteral("PRD_ID"),
                                     QStringLiteral("Código de barras inválido: informe 8, 12 ou 13 dígitos."))};
        // Twelve digits are first read as a 13-digit code without its leading zero: 123456789012
        // is looked up as 0123456789012.
        if (text.size() == 12)
            key = productByBarcode(connection, QLatin1Char('0') + text);
        // Reached with no key by 8 and 13 digit codes, and by 12 digit codes whose padded form
        // found nothing.
        if (!key.isValid())
            key = productByBarcode(connection, text);
        if (!key.isValid())
            return {Outcome::Refusal(QStringLiteral("PRD_ID"), kEanHint)};
    } else {
        // The same nine-digit limit as for companies keeps toInt from overflowing.
        if (text.size() > 9)
            return {Outcome::Refusal(QStringLiteral("PRD_ID"), kEanHint)};
        const DbResult r = connection.query(QStringLiteral("SELECT PRD_ID FROM PRODUCT WHERE PRD_ID = :PRD_ID"),
                                            {{QStringLiteral("PRD_ID"), text.toInt()}});
        if (r.rowCount() == 0)
            return {Outcome::Missing(QStringLiteral("Produto não encontrado."), QStringLiteral("PRD_ID"))};
        key = r.value(0, 0);
    }
    return {Outcome::Success(), key.toInt()};
}

OutcomeWith<int> PostStockAdjustment(DbConnection& connection, const StockAdjustRequest& request)
{
    const QString companyField = QString::fromLatin1(kAdjustCompanyField);
    const QString quantityField = QString::fromLatin1(kAdjustQuantityField);
    if (request.companyText.trimmed().isEmpty())
        return {Outcome::Refusal(companyField, QStringLiteral("O Campo Empresa deve ser informado um valor!"))};
    const TypedCompany company = typedCompany(connection, request.companyText);
    if (company.id == 0)
        return {Outcome::Refusal(companyField, QStringLiteral("O campo Empresa é inválido"))};
    const QString typedQuantity = request.quantityText.trimmed();
    // Empty text becomes zero on purpose of the later test: it then gets the message that a value
    // must be given, while text that cannot be parsed is refused as invalid.
    const std::optional<Money> quantity = typedQuantity.isEmpty() ? std::optional<Money>(Money()) : Money::parse(typedQuantity);
    if (!quantity)
        return {Outcome::Refusal(quantityField, QStringLiteral("O campo Qtde é inválido"))};
    if (quantity->units() == 0)
        return {Outcome::Refusal(quantityField, QStringLiteral("O Campo Qtde deve ser informado um valor!"))};
    if (quantity->units() < 0)
        return {Outcome::Refusal(quantityField, QStringLiteral("A quantidade deve ser positiva."))};
    // Money counts in ten-thousandths, so a last digit other than zero means a fourth decimal.
    // 2,345 is 23450 units and passes; 2,3456 is 23456 units and is refused.
    if (*quantity > Money::fromInt(kMaxAdjustUnits) || quantity->units() % 10 != 0)
        return {Outcome::Refusal(quantityField, QStringLiteral("Quantidade fora do limite (até 999.999.999 com três decimais)."))};
    // The kind is an index into the list of names, so the list's size sets the upper limit.
    if (request.kind < 0 || request.kind >= StockAdjustKindNames().size())
        return {Outcome::Refusal(QString::fromLatin1(kAdjustKindField), QStringLiteral("Tipo de Ajuste inválido."))};
    // One query both proves that the product exists and supplies the description used when the
    // request has none.
    const DbResult product = connection.query(QStringLiteral("SELECT PRD_DESCRIPTION FROM PRODUCT WHERE PRD_ID = :PRD_ID"),
                                              {{QStringLiteral("PRD_ID"), request.productId}});
    if (product.rowCount() == 0)
        return {Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Produto não encontrado."))};
    // The request is const, so the description is completed in a copy; one given by the caller is
    // kept.
    StockAdjustRequest r = request;
    if (r.description.isEmpty())
        r.description = product.value(0, 0).toString();

    const bool debit = request.direction == StockDirection::Debit;
    const QString failure = debit ? QStringLiteral("Erro ao Atualizar Estoque Saída") : QStringLiteral("Erro ao Atualizar Estoque Entrada");
    AdjustRows keys;
    // Keys are drawn only after every check has passed, so a refused request uses up no sequence
    // numbers.
    if (!drawKeys(connection, request.direction, keys))
        return {Outcome::Failure(failure, QStringLiteral("Não foi possível obter a chave do documento."))};
    QString error;
    try {
        QDate date = request.date;
        // An invalid date falls back to the database server's day rather than this machine's.
        // RDB$DATABASE is Firebird's single-row system table, so the query yields exactly one
        // value.
        if (!date.isValid())
            date = connection.queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        error = debit ? applyDebit(connection, r, company, *quantity, keys, date)
                      : applyCredit(connection, r, company, *quantity, keys, date);
    } catch (const std::exception& e) {
        // Exceptions join the refused applies in one error text, so both are logged and returned
        // the same way below.
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        WriteLog(failure + QStringLiteral(": ") + error);
        return {Outcome::Failure(failure, error)};
    }
    return {Outcome::Success(), keys.document};
}

// Checks the company, makes sure the reserved rows are there and then leaves the work to the
// stored procedure. Only the customer's key is compared with the expected one; the results of the
// other three calls are not looked at.
Outcome ZeroStock(DbConnection& connection, const QString& companyText, int productId)
{
    const TypedCompany company = typedCompany(connection, companyText);
    if (company.id == 0)
        return Outcome::Refusal(QStringLiteral("Empresa"), QStringLiteral("O campo Empresa é inválido"));
    if (EnsureAdjustPeople(connection, company.cityId, QStringLiteral("S")) != kStockAdjustKey)
        return Outcome::Refusal(QString(), QStringLiteral("Erro ao zerar estoque, cliente [ 999999 ] não cadastrado!"));
    // The procedure's documents name the other reserved rows as well.
    EnsureAdjustSupplier(connection, company.cityId);
    EnsureAdjustPayment(connection, QString());
    EnsureAdjustTypeOperation(connection, QString());
    try {
        // A product key of zero or less is sent as 0, which stands for all of the company's
        // products. A caller that means a single product therefore has to pass a positive key.
        connection.execute(QStringLiteral("EXECUTE PROCEDURE SP_ZERASTOCK(:COP_ID, :PRD_ID)"),
                           {{QStringLiteral("COP_ID"), company.id}, {QStringLiteral("PRD_ID"), productId > 0 ? productId : 0}});
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        WriteLog(QStringLiteral("ERRO AO CRIAR SP_ZERASTOCK( ") + reason + QStringLiteral(")"));
        return Outcome::Failure(QStringLiteral("Erro ao zerar estoque"), reason);
    }
    return Outcome::Success(QStringLiteral("Estoque zerado com sucesso!"));
}
