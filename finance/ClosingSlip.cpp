/*
 * Builds the printed slip of a cash closing as plain text lines for a 48-column layout.
 * LoadClosingSlip collects the day's figures in three queries: money by payment form, sales by
 * salesman, and cash movements. LoadSlipCompany reads the company for the heading.
 * ClosingSlipLines then lays everything out without touching the database, keeping its own running
 * totals, so the data must be loaded before it is called.
 */
#include "finance/ClosingSlip.h"

#include "core/helpers/TextLayout.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/db/DbConnection.h"

namespace finance {

namespace {

// The payment form of a closed title: its own, else its invoice's, order's or
// counter line's.
const char* const kClosedTitles =
    "FROM CLOSINGCASH CLC "
    "INNER JOIN ACCOUNTRECEIVABLE ACR ON ACR.ACR_ID = CLC.ACR_ID "
    "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = ACR.DVS_ID "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID AND ODS.COP_ID = ACR.COP_ID "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = ACR.POS_ID AND POS.PST_ID = ACR.PST_ID "
    "LEFT JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = ACR.POS_ID AND PSP.PST_ID = ACR.PST_ID AND PSP.PSP_ID = ACR.PSP_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACR.PAY_ID, DVS.PAY_ID, ODS.PAY_ID, PSP.PAY_ID) "
    "WHERE CLC.CLC_SYSDATE = :DAY ";

// CLC_TYPE stands without an alias, so this fits queries where just one table has that column. The
// cast gives the word the same VARCHAR(50) as the payment names it is united with.
const char* const kTypeWord = "CAST(CASE CLC_TYPE WHEN 'C' THEN 'REFORCO' WHEN 'D' THEN 'SANGRIA' ELSE '' END AS VARCHAR(50))";

QString amount(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

// Counts go through the money format as well, with two decimals but without the leading comma that
// amount uses.
QString count(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral("0.00"), value);
}

// Returns exactly `width` characters. The cut is needed because leftJustified alone pads a short
// text but leaves a long one at full length, which would push the next columns to the right.
QString fit(const QString& text, int width)
{
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString left(const QString& text, int width)
{
    return AlignPrintText(AlignLeft, width, text);
}

QString right(const QString& text, int width)
{
    return AlignPrintText(AlignRight, width, text);
}

QString centre(const QString& text)
{
    return AlignPrintText(AlignCentre, 48, text);
}

QString dashes(int n = 48)
{
    return QString(n, QLatin1Char('-'));
}

// The final fit holds label and text together to 48 columns, so it, and not the longer cuts made
// by the callers, decides how much of a long address is printed.
QString companyLine(const char* label, const QString& text)
{
    return fit(PadSpaceLeft(QString::fromUtf8(label), 10) + text, 48);
}

} // namespace

// All three queries go by CLC_SYSDATE, the day of the closing row, except the exchange part, which
// goes by the order date.
ClosingSlipData LoadClosingSlip(DbConnection& db, const QDate& day)
{
    ClosingSlipData d;
    const QVariantMap p{{QStringLiteral("DAY"), day}};
    // Three sets are united: closed titles by payment form, exchanges as one TROCA row, and the
    // rows that are not of type 'Z'. Only TROCA has a real count; the others carry 0. Ordering by
    // date, count and name therefore puts the exchanges after the rest of their date, and
    // ClosingSlipLines relies on that to find where a group ends.
    const DbResult money = db.query(
        QStringLiteral("SELECT ACR.ACR_DATEPAYMENT AS D, CAST(PAY.PAY_DESCRIPTION AS VARCHAR(50)) AS PAY_DESCRIPTION, "
                       "CAST(SUM(CLC.CLC_VALUE) AS NUMERIC(15,2)) AS VALOR, 0 AS QTDE ")
            + QString::fromLatin1(kClosedTitles)
            + QStringLiteral("GROUP BY ACR.ACR_DATEPAYMENT, PAY.PAY_DESCRIPTION "
                             "UNION ALL "
                             "SELECT ODS.ODS_DATE, CAST('TROCA' AS VARCHAR(50)), "
                             "CAST(SUM(COALESCE(ODB.ODB_VALUETOTGERAL, 0)) AS NUMERIC(15,2)), COUNT(ODB.ODB_ID) "
                             "FROM ORDERSALE ODS INNER JOIN ORDERBUY ODB ON ODB.ODB_ID = ODS.ODB_ID AND ODB.COP_ID = ODS.COP_ID "
                             "WHERE ODS.ODB_ID IS NOT NULL AND ODS.ODS_DATE = :DAY AND ODS.ODS_STATUS <> 'I' "
                             "GROUP BY ODS.ODS_DATE "
                             "UNION ALL "
                             "SELECT CLC_SYSDATE, ")
            + QString::fromLatin1(kTypeWord)
            + QStringLiteral(", CAST(SUM(CLC_VALUE) AS NUMERIC(15,2)), 0 FROM CLOSINGCASH "
                             "WHERE CLC_SYSDATE = :DAY AND CLC_TYPE <> 'Z' GROUP BY CLC_SYSDATE, CLC_TYPE "
                             "ORDER BY 1, 4, 2"),
        p);
    // Columns are read by position, in the order date, name, value, count that every part of the
    // union must keep.
    for (int i = 0; i < money.rowCount(); ++i)
        d.money.append({money.value(i, 0).toDate(), money.value(i, 1).toString().trimmed(),
                        money.value(i, 2).value<Money>(), money.value(i, 3).toInt()});

    // The salesman join is slipped in ahead of the WHERE of kClosedTitles. replace acts on each
    // occurrence, so that text must contain the word just once. The salesman comes from the order,
    // else from the counter sale; the join is inner, so titles with neither are left out and this
    // total can be lower than the one by payment form. QTDE counts closing rows: an order received
    // through two titles counts as 2.
    const DbResult salesmen = db.query(
        QStringLiteral("SELECT SLM.SLM_ID, SLM.SLM_NAME, COUNT(1) AS QTDE, CAST(SUM(CLC.CLC_VALUE) AS NUMERIC(15,2)) AS TOTAL ")
            + QString::fromLatin1(kClosedTitles).replace(
                QStringLiteral("WHERE"),
                QStringLiteral("INNER JOIN SALESMAN SLM ON SLM.SLM_ID = COALESCE(ODS.SLM_ID, POS.UPS_ID) WHERE"))
            + QStringLiteral("GROUP BY SLM.SLM_ID, SLM.SLM_NAME ORDER BY SLM.SLM_NAME, SLM.SLM_ID"),
        p);
    for (int i = 0; i < salesmen.rowCount(); ++i) {
        SlipSalesmanRow s;
        s.id = salesmen.value(i, "SLM_ID").toInt();
        s.name = salesmen.value(i, "SLM_NAME").toString().trimmed();
        s.count = salesmen.value(i, "QTDE").toInt();
        s.total = salesmen.value(i, "TOTAL").value<Money>();
        // The average per title, guarded against division by zero: 100.00 over 3 titles gives
        // 33.33.
        s.ticket = s.count ? s.total.div(s.count).rounded(2) : Money();
        d.salesmen << s;
    }

    // Rows with the same type and description are merged into one line, ordered by type word and
    // then by description.
    const DbResult movements = db.query(QStringLiteral("SELECT CLC_DESCRIPTION, ") + QString::fromLatin1(kTypeWord)
                                            + QStringLiteral(" AS TIPO, CAST(SUM(CLC_VALUE) AS NUMERIC(15,2)) AS VALOR "
                                                             "FROM CLOSINGCASH WHERE CLC_SYSDATE = :DAY AND CLC_TYPE <> 'Z' "
                                                             "GROUP BY CLC_SYSDATE, CLC_TYPE, CLC_DESCRIPTION ORDER BY 2, 1"),
                                        p);
    for (int i = 0; i < movements.rowCount(); ++i)
        d.movements.append({movements.value(i, 0).toString().trimmed(), movements.value(i, 1).toString().trimmed(),
                            movements.value(i, 2).value<Money>()});
    return d;
}

// An unknown company gives an empty record, so the slip can still be laid out with blank heading
// fields. The city is a left join, so a company without one is still found.
ReceiptCompany LoadSlipCompany(DbConnection& db, int companyId)
{
    const DbResult r = db.query(QStringLiteral("SELECT COP.COP_FANTASY, COP.COP_ADDRESS, COP.COP_NUMBER, COP.COP_NEIGHBOR, "
                                               "COP.COP_CEP, COP.COP_TELEPHONE1, CIT.CIT_NAME, CIT.CIT_UF FROM COMPANY COP "
                                               "LEFT JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :ID"),
                                {{QStringLiteral("ID"), companyId}});
    ReceiptCompany c;
    if (r.rowCount() == 0)
        return c;
    // Fields are taken by position: the numbers below must follow the order of the SELECT list.
    const auto text = [&r](int column) { return r.value(0, column).toString().trimmed(); };
    c.fantasy = text(0);
    c.address = text(1);
    c.number = text(2);
    c.neighbour = text(3);
    c.cep = text(4);
    c.telephone = text(5);
    c.city = text(6);
    c.state = text(7);
    return c;
}

QString SlipPaymentText(const SlipMoneyRow& row)
{
    QString text = row.payment;
    if (row.count >= 0)
        text += QStringLiteral(" - [ QTDE: ") + count(Money::fromInt(row.count)) + QStringLiteral(" ]");
    return text;
}

// The order of the blocks is the order on paper: heading, payment forms, salesmen, movements,
// operator.
QStringList ClosingSlipLines(const ClosingSlipData& data, const ClosingSlipHeader& h)
{
    QStringList lines;
    const ReceiptCompany& c = h.company;
    // An empty telephone skips the mask, so no bare punctuation is printed.
    const QString phone = c.telephone.isEmpty() ? QString() : FormatMaskText(QStringLiteral("(99)9999-9999;0;"), c.telephone);
    lines << dashes() << centre(QStringLiteral("** FECHAMENTO DE CAIXA **"))
          << centre(QStringLiteral("** ") + h.day.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" **")) << dashes()
          << companyLine("Empresa: ", c.fantasy.left(60))
          << companyLine("End: ", (c.address + QStringLiteral(" Nro: ") + c.number).left(60))
          << companyLine("Bairro: ", (c.neighbour + QStringLiteral(" Cep: ") + c.cep).left(55))
          << companyLine("Telefone: ", phone.left(60))
          << companyLine("Cidade: ", (c.city + QStringLiteral(" - ") + c.state).left(60)) << dashes()
          << left(QStringLiteral("Forma de Pagamento"), 35) + QLatin1Char(' ') + left(QStringLiteral("Valor"), 10) << dashes();

    // The value keeps every digit: right-aligned in the 12 columns that end under
    // the subtotal's rule.
    Money group;
    for (int i = 0; i < data.money.size(); ++i) {
        const SlipMoneyRow& row = data.money[i];
        // A change of count marks a new group. The subtotal is printed before the current row is
        // added, so it covers just the rows above it: with counts 0, 0 and 3, the first two are
        // summed and printed ahead of the third. The test on i protects the look back at the
        // previous row.
        if (i > 0 && row.count != data.money[i - 1].count) {
            lines << right(dashes(18), 45) << right(amount(group), 42) << dashes();
            group = Money();
        }
        group += row.value;
        // The line takes 32 + 1 + 13 = 46 columns. The value is right-aligned in 12 and so ends at
        // column 45, where the subtotal's dashes also end.
        lines << fit(SlipPaymentText(row), 32) + QLatin1Char(' ') + fit(right(amount(row.value), 12), 13);
    }

    lines << dashes()
          << left(QStringLiteral("Vendedor"), 15) + QLatin1Char(' ') + left(QStringLiteral("Qtde"), 10) + QLatin1Char(' ')
                 + left(QStringLiteral("Tk Médio"), 15) + QLatin1Char(' ') + left(QStringLiteral("Total"), 5)
          << dashes();
    int counted = 0;
    Money tickets, totals;
    // The last column of a line goes without its fill.
    const auto salesmanLine = [](const QString& name, int n, Money ticket, Money total) {
        // Name, count and ticket with their blanks fill 14 + 1 + 13 + 1 + 10 + 1 = 40 columns, and
        // the total starts at column 41. The totals line below uses the same function with an
        // empty name, so it keeps the same columns.
        return fit(name, 14) + QLatin1Char(' ') + left(count(Money::fromInt(n)), 13) + QLatin1Char(' ')
               + left(amount(ticket), 10) + QLatin1Char(' ') + amount(total);
    };
    for (const SlipSalesmanRow& s : data.salesmen) {
        lines << salesmanLine(s.name, s.count, s.ticket, s.total);
        counted += s.count;
        tickets += s.ticket;
        totals += s.total;
    }
    // The pieces add up to the full line: 12 + 8 + 6 + 10 + 2 + 10 = 48.
    lines << QString(12, QLatin1Char(' ')) + dashes(8) + QString(6, QLatin1Char(' ')) + dashes(10) + QString(2, QLatin1Char(' '))
                 + dashes(10)
          << salesmanLine(QString(), counted, tickets, totals);

    lines << dashes()
          << left(QStringLiteral("Descrição"), 25) + QLatin1Char(' ') + left(QStringLiteral("Tipo"), 15) + QLatin1Char(' ')
                 + left(QStringLiteral("Valor"), 5);
    Money moved;
    for (const SlipMovementRow& m : data.movements) {
        lines << fit(m.description, 25) + QLatin1Char(' ') + left(m.type, 15) + QLatin1Char(' ') + amount(m.value);
        // Amounts keep their stored sign, so a supply of 50 and a withdrawal of -30 leave 20 as
        // the net movement.
        moved += m.value;
    }
    lines << right(dashes(11), 48) << right(amount(moved), 46) << dashes()
          << centre(QStringLiteral("** Operador: ") + h.login + QStringLiteral(" **"))
          << centre(QStringLiteral("** Data Hora: ") + h.printedAt + QStringLiteral(" **"));
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral(" ");
    return lines;
}

} // namespace finance
