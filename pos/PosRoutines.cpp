/*
 * Answers questions about one terminal's stored sales and lays out receipt text. Each sale
 * condition is written once and shared by a count and a list, so the two select by the same rule.
 * The emission mode goes back to normal only after the off-line count reaches zero. The functions
 * keep no state between calls; the database ones work through the caller's connection.
 */
#include "pos/PosRoutines.h"

#include "platform/db/DbConnection.h"

namespace {

// The off-line sales of one terminal, as the list and the count both take them.
const QString kOffLineCondition = QStringLiteral(
    "POS.PST_ID = :PST_ID AND POS.POS_STATUS <> 'D' AND POS.POS_MFEMODEEMISSION = 'OFF LINE' "
    "AND EXISTS (SELECT 1 FROM POINTSALEXML PSX WHERE PSX.POS_ID = POS.POS_ID AND PSX.PST_ID = POS.PST_ID)");

// The NOT EXISTS mirrors the EXISTS of the off-line condition, so no sale can meet both. COALESCE
// keeps rows whose POS_CANCEL is null, which a bare <> 'S' would drop.
const QString kUndocumentedCondition = QStringLiteral(
    "POS.PST_ID = :PST_ID AND POS.POS_STATUS IN ('C', 'Z') AND POS.POS_KEYACCESS IS NULL AND POS.POS_MESSAGE IS NOT NULL "
    "AND COALESCE(POS.POS_CANCEL, 'N') <> 'S' AND POS.POS_INUTILIZED IS NULL "
    "AND NOT EXISTS (SELECT 1 FROM POINTSALEXML PSX WHERE PSX.POS_ID = POS.POS_ID AND PSX.PST_ID = POS.PST_ID)");

// The condition is pasted into the SQL, so it must use the alias POS and the parameter PST_ID.
// Undocumented sales come back with an empty key, since their condition requires a null one.
QList<OffLineSale> listSales(DbConnection& connection, const QString& condition, int terminalId)
{
    const DbResult r = connection.query(QStringLiteral("SELECT POS.POS_ID, POS.POS_KEYACCESS FROM POINTSALE POS WHERE ") +
                                            condition + QStringLiteral(" ORDER BY POS.POS_ID"),
                                        {{QStringLiteral("PST_ID"), terminalId}});
    QList<OffLineSale> out;
    for (int row = 0; row < r.rowCount(); ++row)
        out.append({r.value(row, "POS_ID").toInt(), r.value(row, "POS_KEYACCESS").toString().trimmed()});
    return out;
}

int countSales(DbConnection& connection, const QString& condition, int terminalId)
{
    const DbResult r = connection.query(QStringLiteral("SELECT COUNT(1) AS QTDE FROM POINTSALE POS WHERE ") + condition,
                                        {{QStringLiteral("PST_ID"), terminalId}});
    return r.isEmpty() ? 0 : r.value(0, "QTDE").toInt();
}

} // namespace

// Blank or unreadable text gives an empty string, just as when no older date is found. The
// comparison is strict: "05/03/2024" leaves out sales of that day.
QString ListOpenSaleDates(DbConnection& connection, int operatorId, const QString& dateText)
{
    if (dateText.trimmed().isEmpty())
        return QString();
    const QDate before = QDate::fromString(dateText.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!before.isValid())
        return QString();
    const DbResult r = connection.query(
        QStringLiteral("SELECT COUNT(1) AS QTDE, SYS_DATE FROM POINTSALE WHERE POS_STATUS = 'C' AND UPS_ID = :UPS_ID "
                       "AND SYS_DATE < :SYS_DATE GROUP BY SYS_DATE ORDER BY SYS_DATE"),
        {{QStringLiteral("UPS_ID"), operatorId}, {QStringLiteral("SYS_DATE"), before}});
    QStringList dates;
    for (int row = 0; row < r.rowCount(); ++row)
        dates << r.value(row, "SYS_DATE").toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return dates.join(QStringLiteral(" - "));
}

int CountOffLineSales(DbConnection& connection, int terminalId)
{
    return countSales(connection, kOffLineCondition, terminalId);
}

QList<OffLineSale> ListOffLineSales(DbConnection& connection, int terminalId)
{
    return listSales(connection, kOffLineCondition, terminalId);
}

int CountUndocumentedSales(DbConnection& connection, int terminalId)
{
    return countSales(connection, kUndocumentedCondition, terminalId);
}

QList<OffLineSale> ListUndocumentedSales(DbConnection& connection, int terminalId)
{
    return listSales(connection, kUndocumentedCondition, terminalId);
}

// Undocumented sales do not hold the reset back; only off-line ones are counted.
bool ResetEmissionModeWhenSent(DbConnection& connection, int terminalId)
{
    if (CountOffLineSales(connection, terminalId) > 0)
        return false;
    connection.execute(QStringLiteral("UPDATE POSXSETTIGNS SET PST_MFEMODEEMISSION = 'NORMAL' WHERE PST_ID = :PST_ID"),
                       {{QStringLiteral("PST_ID"), terminalId}});
    return true;
}

// Centring "TOTAL" in width 35 gives position (35 - 5) / 2 + 1 = 16, so 15 blanks precede it. The
// caller's lineCount is raised, even for empty text.
void AlignReceiptText(const QString& align, int width, const QString& text, QString& line, int& lineCount)
{
    const QString trimmed = text.trimmed();
    const int length = int(trimmed.size());
    int position = 1;
    if (align == QLatin1String("C"))
        position = (width - length) / 2 + 1;
    else if (align == QLatin1String("R"))
        position = width - length + 1;
    // Text longer than the width would give a position below 1; it starts at the first column
    // instead.
    if (position < 1)
        position = 1;
    // Inserting pushes the blanks right rather than overwriting them, so the line grows until the
    // final cut to 35 characters.
    line = QString(qMax(width, 0), QLatin1Char(' '));
    line.insert(qMin(position - 1, int(line.size())), trimmed.left(qMax(width, 0)));
    line = line.left(35);
    ++lineCount;
}
