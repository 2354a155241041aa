/*
 * Rebuilds one operator's cash day from the database, books changes to it and lays out the
 * 48-column tickets. Refresh comes first: it sets the operator id, totals and status and leaves
 * cdsSangriaReforco open on the rows that writeRows edits later. The booking methods and Close ask
 * NextCashDayStatus for the new status and hand whole-day totals, not differences, to writeRows,
 * which applies them in a transaction and ends in Refresh. TicketData copies the resulting state
 * for the ticket functions, which touch no database.
 */
#include "pos/CashClosing.h"

#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/helpers/MoneyText.h"
#include "core/helpers/TextLayout.h"
#include "core/sql/Sequences.h"
#include "pos/PosRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/EditMask.h"

namespace {

const QString kDashes(48, QLatin1Char('-'));

QString amount(Money value)
{
    return FormatNumber(value, 2);
}

// A null column counts as zero, so the sums in Refresh need no test of their own.
Money moneyOf(const DataField* f)
{
    return f->isNull() ? Money() : f->asMoney();
}

// The five lines of the shop, each a label right-aligned in 10 columns and its value.
QStringList companyLines(const CashTicketData& d)
{
    QString phone = d.telephone.trimmed();
    if (!phone.isEmpty())
        phone = FormatMaskText(QStringLiteral("(99)9999-9999;0;"), phone);
    // The label takes 10 columns, so the outer cut at 48 leaves 38 for the value: a 50-character
    // shop name loses its last 12.
    return {
        (PadSpaceLeft(QStringLiteral("Empresa: "), 10) + d.fantasy.left(60)).left(48),
        (PadSpaceLeft(QStringLiteral("End: "), 10) + (d.address + QStringLiteral(" Nro: ") + d.number).left(60)).left(48),
        (PadSpaceLeft(QStringLiteral("Bairro: "), 10) + (d.neighbour + QStringLiteral(" Cep: ") + d.cep).left(55)).left(48),
        (PadSpaceLeft(QStringLiteral("Telefone: "), 10) + phone.left(60)).left(48),
        (PadSpaceLeft(QStringLiteral("Cidade: "), 10) + (d.city + QStringLiteral(" - ") + d.state).left(60)).left(48),
    };
}

QString stamp(const QDateTime& now)
{
    return now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

} // namespace

// Sums the payments per method, with a sale's change taken off one row only. The subquery picks
// that row, so a sale with several payments is not reduced several times. Card 30 and cash 50 with
// change 10: the card has PAY_CREDITDEBIT 'S' and sorts after the cash, so the cash counts 40 and
// the card 30. Status 'Z' is selected beside 'C' so that a closed day still lists its takings.
QString CashTakingsSql()
{
    // The change comes off the row SP_UPDATEFINANCPOINTSALE takes it from.
    return QStringLiteral(
        "SELECT PSP.PAY_ID, CAST(CASE WHEN COALESCE(PAY.PAY_QTDEPARCEL, 0) > 0 "
        "THEN PAY.PAY_DESCRIPTION || ' ' || PAY.PAY_QTDEPARCEL || 'X' ELSE PAY.PAY_DESCRIPTION END AS VARCHAR(63)) "
        "AS PAY_DESCRIPTION, "
        "CAST(SUM(PSP.PSP_VALUEBUY - CASE WHEN PSP.PSP_ID = (SELECT FIRST 1 P2.PSP_ID FROM POINTSALEXPAYMENT P2 "
        "INNER JOIN PAYMENT PY2 ON PY2.PAY_ID = P2.PAY_ID WHERE P2.POS_ID = POS.POS_ID AND P2.PST_ID = POS.PST_ID "
        "AND COALESCE(PY2.PAY_QTDEPARCEL, 0) <= 1 "
        "ORDER BY CASE WHEN PY2.PAY_CREDITDEBIT = 'S' THEN 1 ELSE 0 END, "
        "CASE WHEN P2.PSP_VALUEBUY >= COALESCE(POS.POS_VLRRTROCO, 0) THEN 0 ELSE 1 END, P2.PSP_ID) "
        "THEN COALESCE(POS.POS_VLRRTROCO, 0) ELSE 0 END) AS NUMERIC(15, 2)) AS PSP_VALUEBUY, "
        "POS.SYS_DATE, UPS.USU_LOGIN "
        "FROM POINTSALEXPAYMENT PSP "
        "INNER JOIN POINTSALE POS ON POS.POS_ID = PSP.POS_ID AND POS.PST_ID = PSP.PST_ID "
        "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID "
        "INNER JOIN USERS UPS ON UPS.USU_ID = POS.UPS_ID "
        "WHERE POS.POS_STATUS IN ('C', 'Z') AND UPS.USU_ID = :USU_ID AND POS.SYS_DATE = :SYS_DATE "
        "GROUP BY PSP.PAY_ID, PAY.PAY_DESCRIPTION, POS.SYS_DATE, UPS.USU_LOGIN, PAY.PAY_QTDEPARCEL "
        "ORDER BY PSP.PAY_ID");
}

CashClosing::CashClosing(TDmBasicEcf& ecf) : m_ecf(ecf)
{
}

bool CashClosing::Closed() const
{
    return m_status == QChar(CashDayStatus::Closed);
}

Outcome CashClosing::Refresh(const QDate& date, const QString& login)
{
    if (!date.isValid())
        return Outcome::NothingToDo();
    m_date = date;
    m_login = login.trimmed();
    m_takings.clear();
    // Cleared before reading, since the loops below add to these sums and a second Refresh would
    // otherwise count the day twice.
    m_takingsTotal = m_withdrawals = m_supplies = m_valueClose = Money();
    m_status = QChar();
    try {
        DbConnection& db = m_ecf.Connection();
        const DbResult user = db.query(QStringLiteral("SELECT USU_ID FROM USERS WHERE USU_LOGIN = :USU_LOGIN"),
                                       {{QStringLiteral("USU_LOGIN"), m_login}});
        // An unknown login gives id 0; writeRows refuses to write for it.
        m_operatorId = user.isEmpty() ? 0 : user.value(0, "USU_ID").toInt();

        ClientDataSet* list = m_ecf.cdsClosingCash;
        // Closed first so that Open runs the statement with the new operator and date instead of
        // keeping the rows already loaded.
        list->Close();
        list->SetCommandText(CashTakingsSql());
        list->SetParam(QStringLiteral("USU_ID"), m_operatorId);
        list->SetParam(QStringLiteral("SYS_DATE"), date);
        list->Open();
        for (list->First(); !list->Eof(); list->Next()) {
            CashTaking t;
            t.paymentId = list->FieldByName(QStringLiteral("PAY_ID"))->asInteger();
            t.description = list->FieldByName(QStringLiteral("PAY_DESCRIPTION"))->asString().trimmed();
            t.value = moneyOf(list->FieldByName(QStringLiteral("PSP_VALUEBUY")));
            t.date = list->FieldByName(QStringLiteral("SYS_DATE"))->asDate();
            t.login = list->FieldByName(QStringLiteral("USU_LOGIN"))->asString().trimmed();
            m_takingsTotal += t.value;
            m_takings.append(t);
        }
        list->First();

        // The data set stays open after the read because writeRows edits these same rows.
        ClientDataSet* rows = m_ecf.cdsSangriaReforco;
        rows->Close();
        rows->SetParam(QStringLiteral("UPS_ID"), m_operatorId);
        rows->SetParam(QStringLiteral("PCC_DATE"), date);
        rows->Open();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            m_withdrawals += moneyOf(rows->FieldByName(QStringLiteral("PCC_VALUESANGRIA")));
            m_supplies += moneyOf(rows->FieldByName(QStringLiteral("PCC_VALUEREFORCO")));
        }
        if (!rows->IsEmpty()) {
            rows->Last();
            const QString status = rows->FieldByName(QStringLiteral("PCC_STATUS"))->asString().trimmed();
            // at(0) needs a non-empty string; a blank status becomes the same null as a day
            // without a row.
            m_status = status.isEmpty() ? QChar() : status.at(0);
            // The takings as last written to the row, which can differ from m_takingsTotal once
            // more sales are completed.
            m_valueClose = moneyOf(rows->FieldByName(QStringLiteral("PCC_VALUECLOSE")));
        }
        return Outcome::Success();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar btnVendasClick: ") + ErrorMessage(e));
        return Outcome::Failure(QStringLiteral("Erro ao ler o movimento do caixa"), ErrorMessage(e));
    }
}

Outcome CashClosing::BookWithdrawal(Money amount)
{
    const std::optional<QChar> status = NextCashDayStatus(m_status, CashDayEvent::Withdrawal);
    if (!status)
        return Outcome::Refusal(QStringLiteral("PCC_VALUESANGRIA"), QStringLiteral("O caixa deste dia já está fechado!"));
    // The limit itself is allowed. With takings 300, withdrawals 50 and supplies 20 the balance is
    // 270: a request for 270 passes and 270,01 is refused.
    if (amount > Balance())
        return Outcome::Refusal(QStringLiteral("PCC_VALUESANGRIA"), QStringLiteral("Sangria maior que o saldo do caixa!"));
    // The row takes the day's sum, so 30 on top of 50 is written as 80.
    return writeRows(*status, m_takingsTotal, m_withdrawals + amount, m_supplies, false);
}

Outcome CashClosing::BookSupply(Money amount)
{
    const std::optional<QChar> status = NextCashDayStatus(m_status, CashDayEvent::Supply);
    if (!status)
        return Outcome::Refusal(QStringLiteral("PCC_VALUEREFORCO"), QStringLiteral("O caixa deste dia já está fechado!"));
    return writeRows(*status, m_takingsTotal, m_withdrawals, m_supplies + amount, false);
}

Outcome CashClosing::Close()
{
    // Looks at sales only: a day with just supplies or withdrawals stays unclosed.
    if (m_takings.isEmpty())
        return Outcome::NothingToDo();
    // The optional is read without a test, so NextCashDayStatus must give a status for Closing in
    // every state, a closed day included.
    return writeRows(*NextCashDayStatus(m_status, CashDayEvent::Closing), m_takingsTotal, m_withdrawals, m_supplies,
                     true);
}

// Changes the rows of cdsSangriaReforco in memory, sends them in one transaction and reads the day
// again. It relies on Refresh having opened that data set for the same operator and date.
Outcome CashClosing::writeRows(QChar status, Money takings, Money withdrawals, Money supplies, bool closeSales)
{
    if (m_operatorId <= 0)
        return Outcome::Refusal(QStringLiteral("USU_LOGIN"), QStringLiteral("Operador não encontrado!"));
    DbConnection& db = m_ecf.Connection();
    ClientDataSet* rows = m_ecf.cdsSangriaReforco;
    try {
        // The row's text fits its column (20 characters).
        const QString description = QStringLiteral("Operação: ") +
                                    (status == QChar(CashDayStatus::Booked) ? QStringLiteral("SANGRIA")
                                                                             : QStringLiteral("FECHAMENTO"));
        const auto fill = [&] {
            rows->FieldByName(QStringLiteral("PCC_DESCRIPTION"))->setAsString(description);
            rows->FieldByName(QStringLiteral("PCC_STATUS"))->setAsString(QString(status));
            rows->FieldByName(QStringLiteral("PCC_VALUECLOSE"))->setAsMoney(takings);
            rows->FieldByName(QStringLiteral("PCC_VALUESANGRIA"))->setAsMoney(withdrawals);
            rows->FieldByName(QStringLiteral("PCC_VALUEREFORCO"))->setAsMoney(supplies);
            rows->FieldByName(QStringLiteral("PCC_DATE"))->setAsDate(m_date.isValid() ? m_date : QDate::currentDate());
            rows->FieldByName(QStringLiteral("UPS_ID"))->setAsInteger(m_operatorId);
        };
        if (rows->IsEmpty()) {
            bool ok = false;
            // The key is taken before Append, so a failure here leaves no half-filled row in the
            // data set.
            const int key = NextSequence(db, QStringLiteral("PCC_ID"), &ok);
            if (!ok || key <= 0)
                return Outcome::Failure(QStringLiteral("Erro ao grava registro"),
                                        QStringLiteral("sem chave para o movimento do caixa (PCC_ID)"));
            rows->Append();
            rows->FieldByName(QStringLiteral("PCC_ID"))->setAsInteger(key);
            fill();
            rows->Post();
        } else {
            for (rows->First(); !rows->Eof(); rows->Next()) {
                // Edit and Post change only the client-side copy; the database sees it at
                // ApplyUpdates.
                rows->Edit();
                fill();
                rows->Post();
            }
        }
        DbTransaction tx = db.begin();
        // Joined so that ApplyUpdates and the sales UPDATE below run inside tx and stand or fall
        // together.
        db.joinTransaction(tx);
        try {
            // Zero tolerates no rejected row. A rejection is reported as a count, so it is turned
            // into an exception to reach the rollback.
            const int refused = rows->ApplyUpdates(0);
            if (refused != 0)
                throw TivraError(QStringLiteral("o movimento do caixa foi recusado pelo banco de dados"));
            // The update matches only 'C', so closing a day again touches just the sales completed
            // since.
            if (closeSales)
                db.execute(QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'Z' WHERE POS_STATUS = 'C' "
                                          "AND UPS_ID = :UPS_ID AND SYS_DATE = :SYS_DATE"),
                           {{QStringLiteral("UPS_ID"), m_operatorId}, {QStringLiteral("SYS_DATE"), m_date}});
            db.leaveTransaction();
            tx.commit();
        } catch (...) {
            db.leaveTransaction();
            tx.rollback();
            throw;
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar InsertOrUpdateClosingCash: ") + ErrorMessage(e));
        // Built before Refresh, and the result of that re-read is dropped, so the caller sees the
        // first error. Reopening the data set also discards the edits that were not applied.
        const Outcome failed = Outcome::Failure(QStringLiteral("Erro ao grava registro"), ErrorMessage(e));
        Refresh(m_date, m_login);
        return failed;
    }
    return Refresh(m_date, m_login);
}

CashTicketData CashClosing::TicketData() const
{
    // A copy of the day as last read: later bookings do not reach a ticket already built from it.
    CashTicketData d;
    d.fantasy = m_ecf.Setting("COP_FANTASY").trimmed();
    d.address = m_ecf.Setting("COP_ADDRESS").trimmed();
    d.number = m_ecf.Setting("COP_NUMBER").trimmed();
    d.neighbour = m_ecf.Setting("COP_NEIGHBOR").trimmed();
    d.cep = m_ecf.Setting("COP_CEP").trimmed();
    d.telephone = m_ecf.Setting("COP_TELEPHONE1").trimmed();
    d.city = m_ecf.Setting("CIT_NAME").trimmed();
    d.state = m_ecf.Setting("CIT_UF").trimmed();
    d.terminal = m_ecf.TerminalNumber();
    d.login = m_login;
    d.date = m_date;
    d.fiscalPrinterTerminal = m_ecf.TerminalKind() == QLatin1Char('E');
    d.takings = m_takings;
    d.takingsAtClose = m_valueClose;
    d.withdrawals = m_withdrawals;
    d.supplies = m_supplies;
    return d;
}

QStringList CashTicketHeader(const CashTicketData& data)
{
    QStringList lines{kDashes};
    lines << companyLines(data);
    lines << kDashes << QStringLiteral(" ");
    return lines;
}

QStringList CashTicketFooter(const CashTicketData& data, const QDateTime& now)
{
    return {kDashes,
            (PadSpaceLeft(QStringLiteral("TERMINAL : "), 12) + QString::number(data.terminal) +
             QStringLiteral(" - Operador:") + data.login)
                .left(48),
            (PadSpaceLeft(QStringLiteral("DATA/HORA: "), 12) + stamp(now)).left(48),
            AlignPrintText(1, 48, QStringLiteral("** NAO E DOCUMENTO FISCAL **")),
            kDashes,
            QStringLiteral(" "),
            QStringLiteral(" "),
            QStringLiteral(" ")};
}

// value is the single movement being printed; data.withdrawals and data.supplies hold the day's
// sums.
QStringList CashMovementTicket(const CashTicketData& data, CashMovement kind, Money value, const QDateTime& now)
{
    QStringList lines = CashTicketHeader(data);
    lines << (kind == CashMovement::Withdrawal ? QStringLiteral("SANGRIA R$ ") : QStringLiteral("REFORCO R$ ")) +
                 amount(value);
    lines << QStringLiteral(" ");
    lines << CashTicketFooter(data, now);
    return lines;
}

QStringList ClosingTicket(const CashTicketData& data, const QDateTime& now)
{
    QStringList lines;
    if (!data.fiscalPrinterTerminal) {
        lines << AlignPrintText(1, 48, QStringLiteral("Data Fechamento:") + data.date.toString(QStringLiteral("dd/MM/yyyy")));
        lines << kDashes << companyLines(data) << kDashes;
    }
    for (const CashTaking& t : data.takings) {
        QString line;
        int count = 0;
        // Number in 5 columns, name in 20 and a space put the amount at offset 26: method 1,
        // Dinheiro, 150 gives "01", three spaces, the name padded to 20, a space and "150,00".
        AlignReceiptText(QStringLiteral("L"), 40,
                         PadText(ZeroPadLeft(QString::number(t.paymentId), 2), 5, QLatin1Char(' '), u"R") +
                             PadText(t.description, 20, QLatin1Char(' '), u"R") + QStringLiteral(" ") + amount(t.value),
                         line, count);
        lines << line;
    }
    // The 26 blanks put the dashes under the amounts. The next labels end at the same offset: 17 +
    // 9 for Sangria and Reforço, 19 + 7 for Total.
    lines << QString(26, QLatin1Char(' ')) + QStringLiteral("----------");
    lines << QString(17, QLatin1Char(' ')) + QStringLiteral("Sangria: ") + amount(data.withdrawals);
    lines << QString(17, QLatin1Char(' ')) + QStringLiteral("Reforço: ") + amount(data.supplies);
    // Starts from the value stored in the cash row, not from the lines above: 500 stored, 80
    // withdrawn and 30 supplied print 450,00.
    lines << QString(19, QLatin1Char(' ')) + QStringLiteral("Total: ") +
                 amount(data.takingsAtClose - data.withdrawals + data.supplies);
    lines << kDashes;
    lines << QStringLiteral("Terminal: ") + ZeroPadLeft(QString::number(data.terminal), 2);
    lines << QStringLiteral("Operador: ") + data.login;
    lines << QStringLiteral("Data Hora: ") + stamp(now);
    for (int i = 0; i < 3; ++i)
        lines << QString(48, QLatin1Char(' '));
    return lines;
}
