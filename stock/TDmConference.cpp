/*
 * Runs stock counts from opening to the correction of the stock. Opening a count writes a batch, a
 * purchase order that stands for it and one item per product in stock; scans then raise the
 * counted quantities, and closing changes the batch status alone. The stock is corrected later:
 * History lists what was counted, and UpdateInventory takes the marked rows, voids the old
 * movements and credits the counted quantities through the batch's order. m_batch holds the open
 * count, so LoadOpenConference or OpenConference has to fill it before items can be listed,
 * scanned, changed or removed. m_order is the order module shared by opening and updating.
 */
#include "stock/TDmConference.h"

#include "core/base/DayLog.h"
#include "core/lookups/BulkPosting.h"
#include "core/lookups/ReservedRows.h"
#include "core/sql/Sequences.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "purchasing/StockLedger.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/TDmOrderBuy.h"
#include "stock/StockAdjustment.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Shown by Scan when no product is found and by History when the product filter is not a plain
// number.
const QString kEanHint = QStringLiteral("Marque a Opção EAN para pesquisar pelo código de barra");

// Leaves the joined transaction however the block ends.
struct Joined {
    // While this object lives, statements run through the connection itself, such as those of the
    // order module, belong to the transaction. Its block has to end before the commit, which is
    // why the callers open an inner scope for it.
    DbConnection& db;
    Joined(DbConnection& connection, const DbTransaction& tx) : db(connection) { db.joinTransaction(tx); }
    ~Joined() { db.leaveTransaction(); }
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;
};

// The limit of nine digits keeps toInt() from overflowing: the largest text accepted, 999999999,
// is below the 32-bit maximum of 2147483647. Empty text is refused, as are signs and inner spaces.
bool digitsOnly(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Binds the Money itself, so no rounding through a double comes between the count and the column.
QVariant bound(Money m)
{
    return QVariant::fromValue(m);
}

Money amount(const QVariant& v)
{
    return AmountOf(v);
}

// A counted quantity as typed: positive, two decimals at most, within the column.
std::optional<Money> countedQuantity(const QString& typed, QString& why)
{
    // Text that does not parse is refused here, before the sign and the limits are looked at; each
    // refusal leaves its message in why and returns nothing.
    const std::optional<Money> q = Money::parse(typed.trimmed());
    if (!q) {
        why = QStringLiteral("O campo Qtde é inválido");
        return std::nullopt;
    }
    if (q->units() <= 0) {
        why = QStringLiteral("A quantidade deve ser maior que zero.");
        return std::nullopt;
    }
    // Money counts in ten-thousandths, so two decimals means a multiple of 100: 1.25 is 12500
    // units and passes, 1.255 is 12550 units, leaves 50 and is refused.
    if (q->units() % 100 != 0 || q->units() > TDmConference::kMaxCountedUnits) {
        why = QStringLiteral("Quantidade fora do limite (até 99.999.999,99 com duas decimais).");
        return std::nullopt;
    }
    return q;
}

// Voids a product's active movements up to and including the date UNTIL. Later movements stay
// active and go on counting on top of whatever replaces the voided ones. Shared by UpdateInventory
// and RemoveFromInventory.
const QString kVoidRows = QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' "
                                         "WHERE PRD_ID = :PRD_ID AND PRS_STATUS = 'A' AND SYS_DATE <= :UNTIL");

} // namespace

// The order module gets the same connection, so what it writes while a Joined is alive falls into
// that transaction too. m_batch starts empty.
TDmConference::TDmConference(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_db(connection)
    , m_order(std::make_unique<TDmOrderBuy>(connection))
{
}

// Defined here, where TDmOrderBuy is a complete type, as the unique_ptr needs that to destroy it.
TDmConference::~TDmConference() = default;

// Lists the products a new count starts with: stock-controlled, not inactive, with section, group
// and subgroup active, and with active movements that sum to more than zero. A product at zero or
// below is left out and enters the count when Scan finds it. companyId serves only to read the
// reference setting.
QList<CountProduct> TDmConference::QueryStockProducts(int companyId)
{
    const QString reference = m_db.queryValue(QStringLiteral("SELECT FIRST 1 SP_VALUE FROM SYSTEMPARAMETERSXCOMP "
                                                             "WHERE SP_CODE = 'SHOWREFENCE' AND COP_ID = :COP_ID"),
                                              {{QStringLiteral("COP_ID"), companyId}})
                                  .toString()
                                  .trimmed();
    // A missing parameter row gives an empty text, which counts as switched off.
    const bool withReference = reference == QLatin1String("1");
    const DbResult r = m_db.query(QStringLiteral(
        "SELECT PRD.PRD_ID, CAST(SUM(PRS.PRS_QTDE) AS DECIMAL(10,2)), PRD.PRD_DESCRIPTION, PRD.PRD_BARCODE, "
        "MAX(PRS.SYS_DATE), (SELECT FIRST 1 PDS.PDS_IDSUP FROM PRODUCTXSUPPLIER PDS "
        "WHERE PDS.PRD_ID = PRD.PRD_ID AND PDS.PDS_STATUS = 'A' ORDER BY PDS.PDS_ID) "
        "FROM PRODUCT PRD INNER JOIN PRODUCTXSTOCK PRS ON PRS.PRD_ID = PRD.PRD_ID AND PRS.PRS_STATUS = 'A' "
        "WHERE PRD.PRD_CONTROLSTOCK = 'S' AND PRD.PRD_STATUS IS DISTINCT FROM 'I' "
        "AND EXISTS (SELECT 1 FROM SESSIONPRODUCT SSP WHERE SSP.SSP_ID = PRD.SSP_ID AND SSP.SSP_STATUS = 'A') "
        "AND EXISTS (SELECT 1 FROM GROUPPRODUCT GRP WHERE GRP.GRP_ID = PRD.GRP_ID AND GRP.SSP_ID = PRD.SSP_ID "
        "AND GRP.GRP_STATUS = 'A') "
        "AND EXISTS (SELECT 1 FROM SUBGROUP SBG WHERE SBG.SBG_ID = PRD.SBG_ID AND SBG.SSP_ID = PRD.SSP_ID "
        "AND SBG.GRP_ID = PRD.GRP_ID AND SBG.SBG_STATUS = 'A') "
        "GROUP BY PRD.PRD_ID, PRD.PRD_DESCRIPTION, PRD.PRD_BARCODE "
        "HAVING SUM(PRS.PRS_QTDE) > 0 ORDER BY PRD.PRD_ID"));
    QList<CountProduct> out;
    out.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i) {
        CountProduct p{.productId = r.value(i, 0).toInt(), .stock = amount(r.value(i, 1)),
                       .description = r.value(i, 2).toString().trimmed(), .barcode = r.value(i, 3).toString().trimmed(),
                       .lastMove = r.value(i, 4).toDate()};
        const QString ref = r.value(i, 5).toString().trimmed();
        // The supplier reference goes at the end of the description, so it is the first part lost
        // when OpenConference cuts the text to 100 characters.
        if (withReference && !ref.isEmpty())
            p.description += QStringLiteral(" - ") + ref;
        out.append(p);
    }
    return out;
}

// Looks at the open batches of all companies, not just the current one, and asks the database
// rather than m_batch, so a count opened at another workstation is seen.
bool TDmConference::openExists()
{
    return m_db.queryValue(QStringLiteral("SELECT COUNT(*) FROM LOTCONFERENCE WHERE LCF_STATUS = 'A'")).toInt() > 0;
}

// Brings m_batch in line with the database: the open batch with the highest id, or none, which
// also drops a batch that was closed elsewhere.
std::optional<CountBatch> TDmConference::LoadOpenConference()
{
    const DbResult r = m_db.query(QStringLiteral("SELECT FIRST 1 LCF_ID, COP_ID, ODB_ID, SYS_DATE, LCF_NAME, LCF_STATUS "
                                                 "FROM LOTCONFERENCE WHERE LCF_STATUS = 'A' ORDER BY LCF_ID DESC"));
    if (r.rowCount() == 0)
        m_batch.reset();
    else
        m_batch = CountBatch{.id = r.value(0, 0).toInt(), .companyId = r.value(0, 1).toInt(),
                             .orderId = r.value(0, 2).toInt(), .date = r.value(0, 3).toDate(),
                             .name = r.value(0, 4).toString().trimmed(), .status = r.value(0, 5).toString().trimmed()};
    return m_batch;
}

// Reads the items afresh on each call, so quantities just scanned are included. Without an open
// batch the list is empty rather than an error.
QList<CountItem> TDmConference::Items() const
{
    QList<CountItem> out;
    if (!m_batch)
        return out;
    const DbResult r = m_db.query(QStringLiteral("SELECT CFS_ID, PRD_ID, PRD_DESCRIPTION, PRD_BARCODE, CFS_QTDE, CFS_ESTOCK, "
                                                 "SYS_DATE, CFS_STATUS FROM CONFERENCEXSTOCK WHERE LCF_ID = :LCF_ID "
                                                 "ORDER BY CFS_ID"),
                                  {{QStringLiteral("LCF_ID"), m_batch->id}});
    out.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i)
        out.append({.id = r.value(i, 0).toInt(), .productId = r.value(i, 1).toInt(),
                    .description = r.value(i, 2).toString().trimmed(), .barcode = r.value(i, 3).toString().trimmed(),
                    .counted = amount(r.value(i, 4)), .stock = amount(r.value(i, 5)), .lastMove = r.value(i, 6).toDate(),
                    .status = r.value(i, 7).toString().trimmed()});
    return out;
}

// Writes the purchase order that stands for the count and returns its id, or 0 on failure, with
// the reason left in the order module's LastApplyError. OpenConference calls it inside its joined
// transaction, so the order disappears again if a later step of the opening fails.
int TDmConference::CreateConferenceOrder(int companyId, int userId, const QString& login, const QDate& date)
{
    bool ok = false;
    const int id = NextSequence(m_db, QStringLiteral("ODB_ID"), &ok);
    // An id of 0 or less is refused as well, since 0 is what tells the caller that the order
    // failed.
    if (!ok || id <= 0)
        return 0;
    const int city = m_db.queryValue(QStringLiteral("SELECT CIT_ID FROM COMPANY WHERE COP_ID = :COP_ID"),
                                     {{QStringLiteral("COP_ID"), companyId}})
                         .toInt();
    // The order needs an operation type, a supplier and a payment, which a count has none of; the
    // ones used for stock adjustments stand in for them, the supplier being placed in the
    // company's city.
    const int type = EnsureAdjustTypeOperation(m_db, QString());
    const int supplier = EnsureAdjustSupplier(m_db, city);
    const int payment = EnsureAdjustPayment(m_db, QString());
    ClientDataSet* order = m_order->cdsOrderBuy;
    m_order->OpenOrder(0, 0);
    const auto f = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    order->Append();
    f("ODB_ID")->setAsInteger(id);
    // Order, delivery and system date are all the count date. UpdateInventory later reads the
    // delivery date back as the date of the stock credits.
    f("ODB_DATE")->setAsDate(date);
    f("ODB_DATEDELIVERY")->setAsDate(date);
    f("SYS_DATE")->setAsDate(date);
    f("TPT_ID")->setAsInteger(type);
    f("SUP_ID")->setAsInteger(supplier);
    f("PAY_ID")->setAsInteger(payment);
    f("ODB_STATUS")->setAsString(QStringLiteral("O"));
    f("USU_ID")->setAsInteger(userId);
    // The login field may be absent from the data set, so it is looked up with FindField and
    // skipped when null; the other fields are required.
    if (DataField* l = order->FindField(QStringLiteral("USU_LOGIN")))
        l->setAsString(login);
    f("COP_ID")->setAsInteger(companyId);
    f("ODB_PREPAID")->setAsString(QStringLiteral("N"));
    f("ODB_VALUEDESP")->setAsMoney(Money());
    // The number is the date run together: a count of 5 March 2024 gets "05032024". Two counts on
    // one day share it, so the order is told apart by ODB_ID.
    f("ODB_NUMBER")->setAsString(date.toString(QStringLiteral("ddMMyyyy")));
    f("ODB_VALUETOTUNIT")->setAsMoney(Money());
    // A nominal total of 1; the order carries no real purchase value.
    f("ODB_VALUETOTGERAL")->setAsMoney(Money::fromInt(1));
    order->Post();
    m_order->EndLookups();
    // Zero errors are tolerated, so a single refused row makes the result false. The result is
    // kept before Close, which ends the work on the data set.
    const bool applied = order->ApplyUpdates(0) == 0;
    order->Close();
    return applied ? id : 0;
}

// Opens a count in one transaction: batch, order and items are stored together or not at all.
// Refusals about the company come first, before a transaction is started.
OutcomeWith<CountBatch> TDmConference::OpenConference(const QString& companyText, int userId, const QString& login)
{
    const QString code = companyText.trimmed();
    if (code.isEmpty())
        return {Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O Campo Empresa deve ser informado um valor!"))};
    // digitsOnly stands first because toInt() in the query relies on it; text such as "12a" never
    // reaches the database.
    if (!digitsOnly(code) ||
        m_db.queryValue(QStringLiteral("SELECT COUNT(*) FROM COMPANY WHERE COP_ID = :COP_ID"),
                        {{QStringLiteral("COP_ID"), code.toInt()}})
                .toInt() == 0)
        return {Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa é inválido"))};
    const int companyId = code.toInt();
    const QString failure = QStringLiteral("Erro ao abrir a conferência de estoque");
    // Declared outside both try blocks so that the last handler can still roll it back.
    DbTransaction tx;
    // Starting has its own handler because a failure at this point is reported as another
    // workstation holding the batch table, with the advice to try again, and there is nothing yet
    // to roll back.
    try {
        // Alone on the count batches until this opening ends: a second workstation
        // waits here, then finds this count open.
        DbTransactionOptions alone;
        alone.protectedWriteTables = {QStringLiteral("LOTCONFERENCE")};
        tx = m_db.begin(alone);
    } catch (const DbError& e) {
        return {Outcome::Failure(QStringLiteral("Outra estação está abrindo uma conferência de estoque; tente novamente."),
                                 QString::fromUtf8(e.what()))};
    }
    try {
        CountBatch batch;
        QList<CountProduct> products;
        {
            Joined joined(m_db, tx);
            // Tested inside the reserved transaction: if the check came before begin, two
            // workstations could both find no open count and both open one.
            if (openExists()) {
                tx.rollback();
                return {Outcome::Refusal(QString(), QStringLiteral("Existe conferência de estoque aberta: feche-a antes de "
                                                                   "abrir outra!"))};
            }
            products = QueryStockProducts(companyId);
            const QDate date = m_order->ServerDate();
            // blocks[0] is the batch key; blocks[1] holds one key per item and exists only when
            // there are products.
            QList<SequenceBlock> blocks{{QStringLiteral("LCF_ID"), 1}};
            if (!products.isEmpty())
                blocks.append({QStringLiteral("CFS_ID"), int(products.size())});
            bool ok = false;
            NextSequenceBlocks(m_db, blocks, &ok);
            if (!ok)
                throw TivraError(QStringLiteral("Não foi possível obter as chaves da conferência."));
            const int order = CreateConferenceOrder(companyId, userId, login, date);
            // Throwing leads to the handler below, which rolls back and logs; the order module's
            // own message is preferred when it has one.
            if (order == 0)
                throw TivraError(m_order->LastApplyError().isEmpty() ? QStringLiteral("pedido da conferência não gravado")
                                                                     : m_order->LastApplyError());
            batch = {.id = blocks[0].first, .companyId = companyId, .orderId = order, .date = date,
                     .name = QStringLiteral("CONFERENCIA DE ESTOQUE - ") + date.toString(QStringLiteral("dd/MM/yyyy")),
                     .status = QStringLiteral("A")};
            tx.execute(QStringLiteral("INSERT INTO LOTCONFERENCE (LCF_ID, COP_ID, ODB_ID, LCF_NAME, LCF_STATUS, SYS_DATE) "
                                      "VALUES (:LCF_ID, :COP_ID, :ODB_ID, :LCF_NAME, 'A', :SYS_DATE)"),
                       {{QStringLiteral("LCF_ID"), batch.id}, {QStringLiteral("COP_ID"), companyId},
                        {QStringLiteral("ODB_ID"), order}, {QStringLiteral("LCF_NAME"), batch.name},
                        {QStringLiteral("SYS_DATE"), date}});
            // Prepared once and run per product. The parameters are positional, so the list passed
            // to execute must keep the column order: CFS_ID, LCF_ID, PRD_ID, CFS_ESTOCK, the two
            // texts, SYS_DATE. The counted quantity starts at 0, while CFS_ESTOCK keeps the stock
            // as it stood at opening.
            DbStatement item = m_db.prepare(QStringLiteral(
                "INSERT INTO CONFERENCEXSTOCK (CFS_ID, LCF_ID, PRD_ID, CFS_QTDE, CFS_ESTOCK, PRD_DESCRIPTION, PRD_BARCODE, "
                "CFS_STATUS, SYS_DATE) VALUES (?, ?, ?, 0, ?, ?, ?, 'N', ?)"));
            // The test guards blocks[1], which is missing when nothing is in stock. Such a count
            // still opens, without items, and Scan fills it.
            int key = products.isEmpty() ? 0 : blocks[1].first;
            for (const CountProduct& p : products)
                item.execute(tx, QVariantList{key++, batch.id, p.productId, bound(p.stock), p.description.left(100),
                                              p.barcode.left(15), p.lastMove.isValid() ? QVariant(p.lastMove) : QVariant(date)});
        }
        // The inner block has ended, so the connection has left the transaction before it is
        // committed. m_batch changes only after the commit; a failed opening leaves it as it was.
        tx.commit();
        m_batch = batch;
        return {Outcome::Notice(QStringLiteral("Conferência de Estoque aberta com Sucesso!")), batch};
    } catch (const std::exception& e) {
        tx.rollback();
        const QString reason = QString::fromUtf8(e.what());
        WriteLog(failure + QStringLiteral(": ") + reason);
        return {Outcome::Failure(failure, reason)};
    }
}

// Works in two calls: without confirmation it returns a question and changes nothing, and the
// caller comes back with confirmed set. Closing does not touch the stock; it clears the way for
// UpdateInventory, which refuses to run while a count is open.
Outcome TDmConference::CloseConference(bool confirmed)
{
    if (!m_batch)
        return Outcome::Refusal(QString(), QStringLiteral("Nenhuma conferência aberta."));
    if (!confirmed)
        return Outcome::Question(QStringLiteral("Deseja fazer o Fechamento da Conferência ? "));
    try {
        m_db.execute(QStringLiteral("UPDATE LOTCONFERENCE SET LCF_STATUS = 'C' WHERE LCF_ID = :LCF_ID"),
                     {{QStringLiteral("LCF_ID"), m_batch->id}});
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Erro ao fechar a conferência"), QString::fromUtf8(e.what()));
    }
    // Reached only after the update succeeded, so on an error the count stays open here and
    // closing can be tried again.
    m_batch.reset();
    return Outcome::Notice(QStringLiteral("Conferência fechada com sucesso!"));
}

// Finds the product's item in the open count, or adds one. For an item already there the typed
// quantity is not used: the caller gets its id and adds through AddQuantity. For a new item the
// quantity is stored at once, so passing it to AddQuantity as well would count it twice;
// scan.added tells the two cases apart.
OutcomeWith<CountScan> TDmConference::Scan(const QString& typed, bool ean, const QString& quantityText)
{
    if (!m_batch)
        return {Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Nenhuma conferência aberta."))};
    const OutcomeWith<int> found = FindStockProduct(m_db, typed, ean);
    if (!found.ok())
        return {Outcome::Refusal(QStringLiteral("PRD_ID"), kEanHint + QStringLiteral(" [") + found.message + QStringLiteral("]"))};
    const DbResult product = m_db.query(QStringLiteral("SELECT PRD_DESCRIPTION, PRD_BARCODE, PRD_STATUS FROM PRODUCT "
                                                       "WHERE PRD_ID = :PRD_ID"),
                                        {{QStringLiteral("PRD_ID"), found.value}});
    // An inactive product is refused even if it already has an item in the count.
    if (product.value(0, 2).toString().trimmed() == QLatin1String("I"))
        return {Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Produto inativo não pode ser conferido!"))};
    CountScan scan{.itemId = 0, .description = product.value(0, 0).toString().trimmed(), .added = false};
    const QVariant item = m_db.queryValue(QStringLiteral("SELECT FIRST 1 CFS_ID FROM CONFERENCEXSTOCK "
                                                         "WHERE LCF_ID = :LCF_ID AND PRD_ID = :PRD_ID ORDER BY CFS_ID"),
                                          {{QStringLiteral("LCF_ID"), m_batch->id}, {QStringLiteral("PRD_ID"), found.value}});
    if (item.isValid()) {
        scan.itemId = item.toInt();
        return {Outcome::Success(), scan};
    }
    Money quantity = Money::fromInt(1);
    const std::optional<Money> typedQuantity = Money::parse(quantityText.trimmed());
    // Blank text and a typed zero both keep the default of 1, so scanning without a quantity
    // counts one piece. Other text has to pass countedQuantity: "3" stores 3, "-2" is refused.
    if (!quantityText.trimmed().isEmpty() && !(typedQuantity && typedQuantity->isZero())) {
        QString why;
        const std::optional<Money> q = countedQuantity(quantityText, why);
        if (!q)
            return {Outcome::Refusal(QStringLiteral("CFS_QTDE"), why)};
        quantity = *q;
    }
    bool ok = false;
    // The key is taken after the checks, so a refused scan does not use one up.
    const int key = NextSequence(m_db, QStringLiteral("CFS_ID"), &ok);
    if (!ok)
        return {Outcome::Failure(QStringLiteral("Produto nao adicionado ao estoque !"),
                                 QStringLiteral("Não foi possível obter a chave do item."))};
    try {
        // CFS_ESTOCK is 0 because the product was not in the stock list taken at opening. The
        // texts are cut to the same 100 and 15 characters as there.
        m_db.execute(QStringLiteral("INSERT INTO CONFERENCEXSTOCK (CFS_ID, LCF_ID, PRD_ID, CFS_QTDE, CFS_ESTOCK, "
                                    "PRD_DESCRIPTION, PRD_BARCODE, CFS_STATUS, SYS_DATE) "
                                    "VALUES (:CFS_ID, :LCF_ID, :PRD_ID, :CFS_QTDE, 0, :DESCRIPTION, :BARCODE, 'N', CURRENT_DATE)"),
                     {{QStringLiteral("CFS_ID"), key}, {QStringLiteral("LCF_ID"), m_batch->id},
                      {QStringLiteral("PRD_ID"), found.value}, {QStringLiteral("CFS_QTDE"), bound(quantity)},
                      {QStringLiteral("DESCRIPTION"), scan.description.left(100)},
                      {QStringLiteral("BARCODE"), product.value(0, 1).toString().trimmed().left(15)}});
    } catch (const DbError& e) {
        return {Outcome::Failure(QStringLiteral("Produto nao adicionado ao estoque !"), QString::fromUtf8(e.what()))};
    }
    scan.itemId = key;
    scan.added = true;
    return {Outcome::Success(), scan};
}

// Adds to what is already counted; as countedQuantity wants more than zero, a count cannot be
// lowered this way.
Outcome TDmConference::AddQuantity(int itemId, const QString& quantityText)
{
    if (!m_batch)
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Nenhuma conferência aberta."));
    QString why;
    const std::optional<Money> quantity = countedQuantity(quantityText, why);
    if (!quantity)
        return Outcome::Refusal(QStringLiteral("CFS_QTDE"), why);
    // Searching by item and batch together refuses an item id left over from another count; the
    // update below can then go by CFS_ID alone.
    const QVariant counted = m_db.queryValue(QStringLiteral("SELECT CFS_QTDE FROM CONFERENCEXSTOCK "
                                                            "WHERE CFS_ID = :CFS_ID AND LCF_ID = :LCF_ID"),
                                             {{QStringLiteral("CFS_ID"), itemId}, {QStringLiteral("LCF_ID"), m_batch->id}});
    if (!counted.isValid())
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("Produto não encontrado na conferência."));
    // The limit applies to the sum as well as to the typed value: 99,999,999.00 counted plus 1.00
    // passes each test alone but gives 100,000,000.00 and is refused.
    const Money total = amount(counted) + *quantity;
    if (total.units() > kMaxCountedUnits)
        return Outcome::Refusal(QStringLiteral("CFS_QTDE"),
                                QStringLiteral("Quantidade fora do limite (até 99.999.999,99 com duas decimais)."));
    try {
        // The database adds to the stored value instead of receiving the total computed above, so
        // a quantity added meanwhile at another workstation is not overwritten.
        m_db.execute(QStringLiteral("UPDATE CONFERENCEXSTOCK SET CFS_QTDE = CFS_QTDE + :Q WHERE CFS_ID = :CFS_ID"),
                     {{QStringLiteral("Q"), bound(*quantity)}, {QStringLiteral("CFS_ID"), itemId}});
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Quantidade não gravada"), QString::fromUtf8(e.what()));
    }
    return Outcome::Success();
}

// Sums the counted quantities per product and count date for one company, both ends of the period
// included. Its rows are what UpdateInventory expects as marked.
OutcomeWith<QList<CountHistoryRow>> TDmConference::History(int companyId, const QDate& from, const QDate& to,
                                                           const QString& productText)
{
    if (!from.isValid() || !to.isValid())
        return {Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("Informe o período !"))};
    const QString product = productText.trimmed();
    // Empty text means no product filter; anything else must be a product id, as barcodes are not
    // searched here.
    if (!product.isEmpty() && !digitsOnly(product))
        return {Outcome::Refusal(QStringLiteral("PRD_ID"), kEanHint)};
    QVariantMap params{{QStringLiteral("COP_ID"), companyId}, {QStringLiteral("D1"), from}, {QStringLiteral("D2"), to}};
    QString filter;
    if (!product.isEmpty()) {
        filter = QStringLiteral(" AND CFS.PRD_ID = :PRD_ID");
        params.insert(QStringLiteral("PRD_ID"), product.toInt());
    }
    // Batches of the same day merge into one row that carries the highest order id: 5 pieces under
    // order 10 and 3 under order 12 become 8 pieces with orderId 12. Items still at 0 are left
    // out, so a product that was not counted does not appear as counted to zero.
    const DbResult r = m_db.query(
        QStringLiteral("SELECT SUM(CFS.CFS_QTDE), CFS.PRD_DESCRIPTION, CFS.PRD_BARCODE, CFS.PRD_ID, LCF.SYS_DATE, "
                       "MAX(LCF.ODB_ID) FROM CONFERENCEXSTOCK CFS INNER JOIN LOTCONFERENCE LCF ON LCF.LCF_ID = CFS.LCF_ID "
                       "WHERE LCF.COP_ID = :COP_ID AND LCF.SYS_DATE BETWEEN :D1 AND :D2 AND CFS.CFS_QTDE > 0") +
            filter +
            QStringLiteral(" GROUP BY CFS.PRD_ID, CFS.PRD_DESCRIPTION, CFS.PRD_BARCODE, LCF.SYS_DATE "
                           "ORDER BY LCF.SYS_DATE, CFS.PRD_ID"),
        params);
    QList<CountHistoryRow> rows;
    rows.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i)
        rows.append({.quantity = amount(r.value(i, 0)), .description = r.value(i, 1).toString().trimmed(),
                     .barcode = r.value(i, 2).toString().trimmed(), .productId = r.value(i, 3).toInt(),
                     .date = r.value(i, 4).toDate(), .orderId = r.value(i, 5).toInt()});
    return {Outcome::Success(), rows};
}

// Turns the yes-or-no result of UpdatePointSaleStock into an Outcome and logs a failure, as no
// further reason is available.
Outcome TDmConference::CatchUpPointSaleStock()
{
    if (!UpdatePointSaleStock(m_db)) {
        WriteLog(QStringLiteral("Erro ao Executar SP_UPDATEPOINTSALESTOCK "));
        return Outcome::Failure(QStringLiteral("Erro ao Executar SP_UPDATEPOINTSALESTOCK"),
                                QStringLiteral("o estoque das vendas do caixa não foi atualizado"));
    }
    return Outcome::Success();
}

// Makes the counted quantities the new stock. For each count order it voids the product's
// movements up to endDate, then appends an order item and a stock credit per row. Orders that no
// longer exist are skipped and named in the message; any other failure abandons the whole run.
Outcome TDmConference::UpdateInventory(int companyId, const QList<CountHistoryRow>& marked, const QDate& endDate)
{
    if (marked.isEmpty())
        return Outcome::Refusal(QString(), QStringLiteral("Nenhum produto selecionado."));
    if (!endDate.isValid())
        return Outcome::Refusal(QStringLiteral("END_DATE"), QStringLiteral("Informe o período !"));
    if (openExists())
        return Outcome::Refusal(QString(), QStringLiteral("Existe conferência aberta, favor fechar!"));

    // Rows in count-date order, one group per count order: a later count of a product
    // voids what an earlier one credited.
    QList<CountHistoryRow> rows = marked;
    // Stable, so rows of the same date keep the order in which the caller passed them; that order
    // decides which of two equal-dated rows wins.
    std::stable_sort(rows.begin(), rows.end(), [](const CountHistoryRow& a, const CountHistoryRow& b) { return a.date < b.date; });
    QList<int> orders;
    for (const CountHistoryRow& r : rows)
        if (!orders.contains(r.orderId))
            orders.append(r.orderId);

    const QString failure = QStringLiteral("Erro ao atualizar o estoque de inventário");
    // One item key and one stock key per marked row, taken before the transaction begins. Rows of
    // a skipped order leave their share of the keys unused.
    QList<SequenceBlock> blocks{{QStringLiteral("IOB_ID"), int(rows.size())}, {QStringLiteral("PRS_ID"), int(rows.size())}};
    bool ok = false;
    NextSequenceBlocks(m_db, blocks, &ok);
    if (!ok)
        return Outcome::Failure(failure, QStringLiteral("Não foi possível obter as chaves."));
    int itemKey = blocks[0].first;
    int stockKey = blocks[1].first;
    QStringList skipped;
    int updated = 0;
    ClientDataSet* order = m_order->cdsOrderBuy;
    try {
        DbTransaction tx = m_db.begin();
        {
            Joined joined(m_db, tx);
            DbStatement voiding = m_db.prepare(kVoidRows);
            const QDate today = m_order->ServerDate();
            // Orders are handled one after the other and applied inside the loop, which the
            // voiding depends on. Say product 7 was counted as 5 on day 1 and as 4 on day 3, with
            // endDate on day 5: the first pass credits 5, the second voids that credit and adds 4,
            // so 4 remains.
            for (int orderId : orders) {
                // Holds pointers into rows, so rows must not be changed or resorted while the loop
                // runs.
                QList<const CountHistoryRow*> group;
                for (const CountHistoryRow& r : rows)
                    if (r.orderId == orderId)
                        group.append(&r);
                m_order->OpenOrder(orderId, companyId);
                // A missing order does not stop the run: its products are noted, the data set is
                // closed for the next order, and the remaining orders go on.
                if (!m_order->HasOrder()) {
                    for (const CountHistoryRow* r : group)
                        skipped << QString::number(r->productId);
                    order->Close();
                    continue;
                }
                const QDate delivery = order->FieldByName(QStringLiteral("ODB_DATEDELIVERY"))->asDate();
                // insert overwrites, so the last position of a product stays: products 7, 9, 7
                // give 7 at 2 and 9 at 1.
                QHash<int, int> lastOfProduct;
                for (int i = 0; i < group.size(); ++i)
                    lastOfProduct.insert(group[i]->productId, i);
                QSet<int> voided;
                // Voiding comes before this order's credits are written. Afterwards it would void
                // them too whenever the delivery date is not later than endDate. Once per product
                // is enough, hence the set.
                for (const CountHistoryRow* r : group)
                    if (!voided.contains(r->productId)) {
                        voiding.execute(tx, {{QStringLiteral("PRD_ID"), r->productId}, {QStringLiteral("UNTIL"), endDate}});
                        voided.insert(r->productId);
                    }
                order->Edit();
                ClientDataSet* items = m_order->cdsItemOrderBuy;
                ClientDataSet* stock = m_order->cdsProductxStock;
                const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
                for (int n = 0; n < group.size(); ++n) {
                    const CountHistoryRow& r = *group[n];
                    items->Append();
                    i("IOB_ID")->setAsInteger(itemKey++);
                    i("ODB_ID")->setAsInteger(orderId);
                    i("PRD_ID")->setAsInteger(r.productId);
                    if (DataField* d = items->FindField(QStringLiteral("PRD_DESCRIPTION")))
                        d->setAsString(r.description);
                    i("IOB_QUANTIDY")->setAsMoney(r.quantity);
                    // Unit value and total are a nominal 1 whatever the quantity, as with the
                    // order's own total.
                    i("IOB_VALUEUNIT")->setAsMoney(Money::fromInt(1));
                    i("IOB_VALUEDISCOUNT")->setAsMoney(Money());
                    i("IOB_VALUETOT")->setAsMoney(Money::fromInt(1));
                    i("IOB_VALUEOTHERDESP")->setAsMoney(Money());
                    i("SYS_DATE")->setAsDate(today);
                    items->Post();
                    // The counted stock belongs to the count's company.
                    AppendStockRow(*stock, {.key = stockKey++, .productId = r.productId, .quantity = r.quantity,
                                            .direction = StockDirection::Credit, .date = delivery, .companyId = companyId,
                                            .documentColumn = QStringLiteral("ODB_ID"), .documentId = orderId});
                    // When a product occurs more than once under one order, only its last credit
                    // stays active; the earlier ones are kept as void rows. With 7, 9, 7 the
                    // credit at position 0 becomes 'I'. This relies on the data set still standing
                    // on the row just appended.
                    if (lastOfProduct.value(r.productId) != n) {
                        stock->Edit();
                        stock->FieldByName(QStringLiteral("PRS_STATUS"))->setAsString(QStringLiteral("I"));
                        stock->Post();
                    }
                    ++updated;
                }
                order->Post();
                m_order->EndLookups();
                // Sends the order with its new items and credits. One refused row throws, so the
                // commit is not reached and earlier orders of this run are not kept either.
                if (order->ApplyUpdates(0) > 0)
                    throw TivraError(m_order->LastApplyError().isEmpty() ? QStringLiteral("gravação recusada")
                                                                         : m_order->LastApplyError());
                order->Close();
            }
        }
        // Nothing was written in this case, since voiding too happens only for orders that were
        // found; the caller gets a refusal instead of a success message.
        if (updated == 0) {
            tx.rollback();
            return Outcome::Refusal(QString(), QStringLiteral("Pedido da conferência não encontrado: nenhum produto "
                                                              "atualizado (produto(s) ") +
                                                   skipped.join(QStringLiteral(", ")) + QStringLiteral(")."));
        }
        tx.commit();
    } catch (const std::exception& e) {
        // m_order outlives this call, so the pending rows are dropped; otherwise they would remain
        // in the data set for its next use. The failure may have come before an order was opened,
        // hence the test.
        if (order->Active()) {
            order->CancelUpdates();
            order->Close();
        }
        const QString reason = QString::fromUtf8(e.what());
        WriteLog(failure + QStringLiteral(": ") + reason);
        return Outcome::Failure(failure, reason);
    }
    // Still a success for the orders that were found, but the user has to learn which products
    // kept their old stock.
    if (!skipped.isEmpty())
        return Outcome::Notice(QStringLiteral("Estoque de Inventário Atualizado com Sucesso !\nPedido da conferência não "
                                              "encontrado; produto(s) não atualizado(s): ") +
                               skipped.join(QStringLiteral(", ")));
    return Outcome::Notice(QStringLiteral("Estoque de Inventário Atualizado com Sucesso !"));
}

// Takes the chosen products of the open count out of stock by voiding their movements up to the
// batch date; no credit replaces them. The count's own items stay unchanged.
Outcome TDmConference::RemoveFromInventory(const QList<int>& itemIds)
{
    if (!m_batch)
        return Outcome::Refusal(QString(), QStringLiteral("Nenhuma conferência aberta."));
    if (itemIds.isEmpty())
        return Outcome::Refusal(QString(), QStringLiteral("Nenhum produto selecionado."));
    const QList<CountItem> items = Items();
    QStringList products;
    qint64 voided = 0;
    try {
        DbTransaction tx = m_db.begin();
        DbStatement voiding = m_db.prepare(kVoidRows);
        for (const CountItem& item : items) {
            // Ids that are not in the open batch match nothing and are passed over, as are items
            // whose status is no longer 'N'.
            if (!itemIds.contains(item.id) || item.status != QLatin1String("N"))
                continue;
            // execute returns the number of rows changed; the sum goes into the log below.
            voided += voiding.execute(tx, {{QStringLiteral("PRD_ID"), item.productId}, {QStringLiteral("UNTIL"), m_batch->date}});
            products << QString::number(item.productId);
        }
        tx.commit();
    } catch (const DbError& e) {
        const QString reason = QString::fromUtf8(e.what());
        WriteLog(QStringLiteral("Erro ao Inativar Produto do Inventário! ") + reason);
        return Outcome::Failure(QStringLiteral("Erro ao Inativar Produto do Inventário!"), reason);
    }
    // Logged after the commit, so the entry describes movements that really were voided, and it
    // records which products and how many rows.
    WriteLog(QStringLiteral("Retirar Inventário: conferência %1, produto(s) %2, %3 movimento(s) inativado(s)")
                 .arg(m_batch->id)
                 .arg(products.join(QStringLiteral(", ")))
                 .arg(voided));
    return Outcome::Notice(QStringLiteral("Produto(s) retirado(s) do inventário!"));
}
