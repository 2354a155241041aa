/*
 * Saves a manual customer credit as a pair of rows, one in ORDEREXTRACT and one in CLOSINGCASH,
 * and totals a customer's statement. SaveManualCredit() runs the checks that need no query on the
 * credit's connection first, then looks up the payment and the cash row, draws keys for a new
 * credit, and only then opens the transaction. Every outcome it decides itself is a
 * RegistrationResult built by refused() or failed(), or a default one for success. The
 * point-of-sale catch-up is a process-wide hook that must be installed before
 * SyncPointSaleCredit() has anything to run.
 */
#include "registrations/CustomerCredit.h"

#include "core/base/DayLog.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/Sequences.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"

namespace {

PointSaleCatchUp& catchUpHook()
{
    // Being local to the function, the hook is constructed on first use, so it can be installed
    // even during static initialisation elsewhere. It starts out empty.
    static PointSaleCatchUp hook;
    return hook;
}

RegistrationResult refused(const char* field, const QString& message)
{
    RegistrationResult r;
    r.kind = RegistrationResult::Refused;
    r.field = QString::fromLatin1(field);
    r.message = message;
    return r;
}

RegistrationResult failed(const QString& reason)
{
    // The day log gets what the database said, never the credit's values.
    WriteLog(QStringLiteral("Erro ao grava registro [Crédito Cliente] ") + reason);
    // The user sees the fixed message, while the database's own text travels separately in reason.
    RegistrationResult r;
    r.kind = RegistrationResult::Failed;
    r.message = QStringLiteral("Erro ao grava registro");
    r.reason = reason;
    return r;
}

bool isNew(int key)
{
    // Both 0 and the placeholder 999999 mean that no row exists yet, so such a key must not be
    // used to search for one.
    return key == 0 || key == kNewCreditKey;
}

} // namespace

bool CashDayIsClosed(const QDate& date)
{
    if (!DmConexao)
        throw TivraError(QStringLiteral("O módulo de conexão não foi criado."));
    return DmConexao->CashHasMovement(date);
}

QString ClosedCashDayMessage(const QDate& date)
{
    return QStringLiteral("Caixa do dia [ %1 ] já fechado!").arg(date.toString(QStringLiteral("dd/MM/yyyy")));
}

bool CreditHasCashRow(DbConnection& connection, int creditId)
{
    // A missing row gives an invalid QVariant, so validity alone answers the question. Type 'O' is
    // the type SaveManualCredit() writes, which keeps other kinds of cash row from counting.
    return connection
        .queryValue(QStringLiteral("SELECT FIRST 1 CLC_ID FROM CLOSINGCASH WHERE ODX_ID = :ODX_ID AND CLC_TYPE = 'O'"),
                    {{QStringLiteral("ODX_ID"), creditId}})
        .isValid();
}

RegistrationResult SaveManualCredit(DbConnection& connection, ManualCredit& credit, const CashDayClosed& cashClosed)
{
    if (!credit.date.isValid())
        return refused("SYS_DATE", QStringLiteral("O Campo Data deve ser preenchido!"));
    // This call stands outside the try block, so an exception thrown by cashClosed reaches the
    // caller instead of becoming a Failed result.
    if (cashClosed(credit.date))
        return refused("SYS_DATE", ClosedCashDayMessage(credit.date));
    const QString code = credit.paymentCode.trimmed();
    if (code.isEmpty())
        return refused("PAY_ID", QStringLiteral("O Campo F de Pagto deve ser preenchido!"));
    // The code is typed text, so it has to convert as a whole: " 12 " is trimmed and becomes 12,
    // while "12a" is refused here without a query.
    bool number = false;
    const int payment = code.toInt(&number);
    if (!number)
        return refused("PAY_ID", QStringLiteral("O campo F de Pagto é inválido"));
    if (credit.value.isZero() || credit.value.isNegative())
        return refused("ODX_VALUETOTGERAL", QStringLiteral("O Campo Valor deve ser maior que zero!"));

    try {
        if (!connection.queryValue(QStringLiteral("SELECT PAY_ID FROM PAYMENT WHERE PAY_ID = :PAY_ID"),
                                   {{QStringLiteral("PAY_ID"), payment}})
                 .isValid())
            return refused("PAY_ID", QStringLiteral("O campo F de Pagto é inválido"));

        const bool adding = isNew(credit.creditId);
        QVariant cashId;
        // A correction needs the key of its existing cash row, because the second UPDATE below
        // addresses that row by CLC_ID. Finding none means the credit was not entered manually,
        // and it is refused before anything is written.
        if (!adding) {
            cashId = connection.queryValue(
                QStringLiteral("SELECT FIRST 1 CLC_ID FROM CLOSINGCASH WHERE ODX_ID = :ODX_ID AND CLC_TYPE = 'O'"),
                {{QStringLiteral("ODX_ID"), credit.creditId}});
            if (!cashId.isValid())
                return refused("", QStringLiteral("Crédito sem lançamento de caixa não pode ser alterado!"));
        }
        int creditId = credit.creditId;
        if (adding) {
            bool drawn = false;
            creditId = NextSequence(connection, QStringLiteral("ODX_ID"), &drawn);
            // The cash key is drawn only if the credit key was, and drawn is reused for both, so
            // the single test below covers a failure of either.
            int cash = drawn ? NextSequence(connection, QStringLiteral("CLC_ID"), &drawn) : 0;
            if (!drawn)
                return failed(QStringLiteral("Não foi possível gerar a chave do registro."));
            cashId = cash;
        }

        // The parameter names in both maps serve the INSERT and the UPDATE alike. The date and
        // value are taken from the same credit fields in each map, which keeps the two rows equal.
        const QVariantMap values{{QStringLiteral("ODX_ID"), creditId},
                                 {QStringLiteral("PEO_ID"), credit.customerId},
                                 {QStringLiteral("SYS_DATE"), credit.date},
                                 {QStringLiteral("VALUE"), QVariant::fromValue(credit.value)},
                                 {QStringLiteral("PAY_ID"), payment}};
        const QVariantMap cash{{QStringLiteral("CLC_ID"), cashId},
                               {QStringLiteral("CLC_SYSDATE"), credit.date},
                               {QStringLiteral("VALUE"), QVariant::fromValue(credit.value)},
                               {QStringLiteral("USU_ID"), credit.userId},
                               {QStringLiteral("ODX_ID"), creditId}};
        DbTransaction tx = connection.begin();
        if (adding) {
            connection.prepare(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, SYS_DATE, ODX_STATUS, ODX_VALUETOTGERAL, PAY_ID) "
                                              "VALUES (:ODX_ID, :PEO_ID, :SYS_DATE, 'A', :VALUE, :PAY_ID)"))
                .execute(tx, values);
            connection.prepare(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE, ODX_ID) "
                                              "VALUES (:CLC_ID, :CLC_SYSDATE, :VALUE, :USU_ID, 'O', :ODX_ID)"))
                .execute(tx, cash);
        } else {
            const qint64 rows =
                connection.prepare(QStringLiteral("UPDATE ORDEREXTRACT SET SYS_DATE = :SYS_DATE, ODX_STATUS = 'A', "
                                                  "ODX_VALUETOTGERAL = :VALUE, PAY_ID = :PAY_ID "
                                                  "WHERE ODX_ID = :ODX_ID AND PEO_ID = :PEO_ID"))
                    .execute(tx, values);
            // The WHERE clause also asks for the customer, so a credit that was deleted or belongs
            // to someone else matches no row. Returning here skips both the cash update and the
            // commit.
            if (rows != 1)
                return failed(QStringLiteral("Registro não encontrado ou alterado por outro usuário"));
            connection.prepare(QStringLiteral("UPDATE CLOSINGCASH SET CLC_SYSDATE = :CLC_SYSDATE, CLC_VALUE = :VALUE, "
                                              "USU_ID = :USU_ID WHERE CLC_ID = :CLC_ID AND ODX_ID = :ODX_ID"))
                .execute(tx, cash);
        }
        tx.commit();
        // The key is handed back only after the commit. If a new credit fails, it keeps its
        // placeholder, and a retry is treated as new again and draws fresh keys.
        credit.creditId = creditId;
        return {};
    } catch (const DbError& e) {
        return failed(e.message());
    }
}

Money CreditStatementBalance(ClientDataSet& statement)
{
    Money total;
    if (!statement.Active())
        return total;
    DataField* value = statement.FieldByName(QStringLiteral("Valor"));
    // Summing moves the dataset's cursor, so the current row is remembered here and restored after
    // the loop if its bookmark is still valid. The field object is fetched once and reads
    // whichever row is current. Rows of 100, null and -30 give 70.
    const ClientDataSet::Bookmark here = statement.GetBookmark();
    for (statement.First(); !statement.Eof(); statement.Next())
        if (!value->isNull())
            total += value->asMoney();
    if (statement.BookmarkValid(here))
        statement.GotoBookmark(here);
    return total;
}

void SetPointSaleCatchUp(PointSaleCatchUp catchUp)
{
    // A later call replaces the earlier hook, and passing an empty function removes it.
    catchUpHook() = std::move(catchUp);
}

void SyncPointSaleCredit(DbConnection& connection, int companyId)
{
    const PointSaleCatchUp& hook = catchUpHook();
    if (hook && !hook(connection, companyId))
        WriteLog(QStringLiteral("Erro ao sincronizar Financeiro PointSale com Zafiranta..."));
}
