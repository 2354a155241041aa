/*
 * Drops and recreates the stored procedures from two fixed lists, with one SQL text per procedure
 * taken from a replaceable source, by default the Qt resources. DropProcedures compares its list
 * with the server's catalogue, while CreateProcedures walks the creators in order, merges products
 * once the merging procedure exists, and ends by running SP_UPDSEQUENCE. A failed statement is
 * logged and the loop goes on, so one bad procedure does not hold back the others. Neither
 * function returns a result; callers learn of failures from the log or the session.
 */
#include "schema/SchemaProcedures.h"

#include "schema/SchemaSession.h"

#include "platform/db/DbConnection.h"

#include <QFile>
#include <QSet>

namespace {

// A text made only of blanks and control characters comes back empty, which CreateProcedures
// treats like a text that was not found. Line breaks inside the statement are kept.
QString cleanText(QString text)
{
    // Leading and trailing blanks and control characters go; the server takes the rest
    // as one statement.
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

// Every refresh of the procedures merges the products that share a bar code; the
// procedure answers one line per merge, which goes to the day log.
void mergeProducts(SchemaSession& s)
{
    QString error;
    try {
        const DbResult r = s.connection().query(QStringLiteral("EXECUTE PROCEDURE SP_AGRUPAPRODUTO"));
        // Only the first row is read, and its second column holds the report with one merge per
        // line. No row, or fewer than two columns, logs nothing.
        const QString lines = r.isEmpty() || r.columnCount() < 2 ? QString() : r.value(0, 1).toString();
        for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            s.log(QStringLiteral("AddSp_AgrupaProduto: ") + line);
        // Leaves before the failure line at the bottom, which both handlers fall through to.
        return;
    } catch (const DbError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    s.log(QStringLiteral("ERRO AO EXECUTAR AddSp_AgrupaProduto( %1)").arg(error));
}

} // namespace

// The order is the order of creation. The second field is both the name of the procedure and the
// key to its text; the third is the start of the failure line, which CreateProcedures completes
// with the error and a closing bracket. A new procedure needs an entry here and a text in the
// source.
const QList<ProcedureCreator>& ProcedureCreators()
{
    static const QList<ProcedureCreator> list = {
        {"AddSp_Sequence", "SP_SEQUENCES", "ERRO AO CRIAR SP_SEQUENCES( "},
        {"AddSp_UpdSequence", "SP_UPDSEQUENCE", "ERRO AO CRIAR SP_UPDSEQUENCE( "},
        {"AddSp_UpdDiscountPos", "SP_UPDDISCOUNTPOS", "ERRO AO CRIAR AddSp_UpdDiscountPos( "},
        {"AddSp_UpdDiscountPosOn", "SP_UPDDISCOUNTPOSON", "ERRO AO CRIAR AddSp_UpdDiscountPosOn( "},
        {"AddSp_UpdateFinanOrderSale", "SP_UPDATEFINANORDERSALE", "ERRO AO CRIAR SP_UPDATEFINANORDERSALE( "},
        {"AddSp_UpdateDuplicateSale", "SP_UPDATEDUPLICATESALE", "ERRO AO CRIAR SP_UPDATEDUPLICATESALE( "},
        {"AddSp_UpdatePointSaleStock", "SP_UPDATEPOINTSALESTOCK", "ERRO AO CRIAR AddSp_UpdatePointSaleStock( "},
        {"AddSp_UpdateFinancPointSale", "SP_UPDATEFINANCPOINTSALE", "ERRO AO CRIAR SP_UPDATEFINANCPOINTSALE( "},
        {"AddSp_ClosingCash", "SP_CLOSINGCASH", "ERRO AO CRIAR SP_CLOSINGCASH( "},
        {"AddSp_ZeraStock", "SP_ZERASTOCK", "ERRO AO CRIAR SP_ZERASTOCK( "},
        {"AddSp_Reference", "SP_REFENCE", "ERRO AO CRIAR SP_REFENCE( "},
        {"AddSp_Sp_SaidaProdLucro", "SP_SAIDAPRODLUCRO", "ERRO AO CRIAR SP_SAIDAPRODLUCRO( "},
        {"AddSp_AgrupaProduto", "SP_AGRUPAPRODUTO", "ERRO AO CRIAR AddSp_AgrupaProduto( "},
        {"AddSp_SpStageSales", "SP_STAGESALES", "ERRO AO CRIAR SP_STAGESALES( "},
        {"AddSp_DeleteStageSale", "SP_DELETESTAGESALES", "ERRO AO EXECUTAR AddSp_DeleteStageSale( "},
        {"AddSp_FigureClone", "SP_FIGURECLONE", "ERRO AO CRIAR AddSp_FigureClone( "},
        // Kept by the library too, so that every upgrade and backup leaves them: the
        // one-date stock catch-up the back office runs, and the record-60 procedures
        // the Sintegra run reads.
        {"AddSp_UpdatePointSaleStockDate", "SP_UPDATEPOINTSALESTOCKDATE", "ERRO AO CRIAR AddSp_UpdatePointSaleStockDate( "},
        {"AddSp_Record60", "SP_RECORD60", "ERRO AO CRIAR SP_RECORD60( "},
        {"AddSp_Record60Alqta", "SP_RECORD60ALQTA", "ERRO AO CRIAR SP_RECORD60ALQTA( "},
        {"AddSp_Record60Outros", "SP_RECORD60OUTROS", "ERRO AO CRIAR SP_RECORD60OUTROS( "},
        {"AddSp_UpdateSerieMfa", "SP_UPDATESERIEMFA", "ERRO AO CRIAR SP_UPDATESERIEMFA( "},
    };
    return list;
}

// Shorter than the list of creators: SP_UPDDISCOUNTPOSON, SP_AGRUPAPRODUTO and
// SP_UPDATEPOINTSALESTOCKDATE are created but not dropped, so on a database upgraded before they
// are still there when their texts run again.
const QStringList& DroppedProcedures()
{
    static const QStringList list = {
        QStringLiteral("SP_CLOSINGCASH"),          QStringLiteral("SP_RECORD60"),
        QStringLiteral("SP_RECORD60ALQTA"),        QStringLiteral("SP_RECORD60OUTROS"),
        QStringLiteral("SP_REFENCE"),              QStringLiteral("SP_SAIDAPRODLUCRO"),
        QStringLiteral("SP_SEQUENCES"),            QStringLiteral("SP_UPDATEDUPLICATESALE"),
        QStringLiteral("SP_UPDATEFINANCPOINTSALE"), QStringLiteral("SP_UPDATEPOINTSALESTOCK"),
        QStringLiteral("SP_UPDATESERIEMFA"),       QStringLiteral("SP_UPDDISCOUNTPOS"),
        QStringLiteral("SP_UPDSEQUENCE"),          QStringLiteral("SP_ZERASTOCK"),
        QStringLiteral("SP_UPDATEFINANORDERSALE"), QStringLiteral("SP_STAGESALES"),
        QStringLiteral("SP_DELETESTAGESALES"),     QStringLiteral("SP_FIGURECLONE"),
    };
    return list;
}

// SP_ZERASTOCK, for example, is read from :/schema/procedures/SP_ZERASTOCK.sql as UTF-8. A missing
// resource gives an empty string, not an error, and the caller reports it.
QString BuiltInProcedureText(const QString& procedure)
{
    QFile f(QStringLiteral(":/schema/procedures/%1.sql").arg(procedure));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void DropProcedures(SchemaSession& s)
{
    // A procedure that is not there is not dropped: a new database would otherwise
    // fill the day log with failures that are none. When the catalogue cannot be read,
    // every drop is tried and its failure logged.
    DbResult present;
    // Firebird pads the names in its system tables with blanks. Without TRIM no name would match
    // the list below, and every procedure would be taken as absent and left in place.
    const bool known = s.catalogue(QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES"), {}, present, nullptr);
    QSet<QString> existing;
    for (int i = 0; known && i < present.rowCount(); ++i)
        existing.insert(present.value(i, 0).toString());
    for (const QString& name : DroppedProcedures()) {
        if (known && !existing.contains(name))
            continue;
        // An identifier cannot be bound as a parameter, so the name is joined into the statement;
        // it comes from the fixed list above.
        const QString sql = QStringLiteral("DROP PROCEDURE ") + name;
        QString error;
        if (!s.exec(sql, &error))
            s.log(QStringLiteral("Erro ao Executar %1 ( %2)").arg(sql, error));
    }
}

void CreateProcedures(SchemaSession& s, const ProcedureTextSource& texts)
{
    for (const ProcedureCreator& c : ProcedureCreators()) {
        const QString procedure = QLatin1String(c.procedure);
        // An unset source gives an empty text as well, so each procedure is then logged as not
        // found instead of the call failing.
        const QString text = cleanText(texts ? texts(procedure) : QString());
        QString error;
        bool created = false;
        if (text.isEmpty())
            error = QStringLiteral("texto de %1 não encontrado na biblioteca").arg(procedure);
        else
            created = s.exec(text, &error);
        // For SP_ZERASTOCK this gives "ERRO AO CRIAR SP_ZERASTOCK( ", the error and the closing
        // bracket.
        if (!created)
            s.log(QLatin1String(c.failureLine) + error + QLatin1Char(')'));
        // The merge runs only when its procedure was created just now, so an outdated one left
        // from before is not executed after a failure.
        if (created && procedure == QLatin1String("SP_AGRUPAPRODUTO"))
            mergeProducts(s);
        // Logged whether or not the creation worked: it marks that the creator was reached, not
        // that it succeeded.
        s.log(QLatin1String(c.creator));
    }
    // Has to wait for the end of the loop, which creates this procedure. If that creation failed,
    // the call is still tried and its error is logged.
    const QString realign = QStringLiteral("EXECUTE PROCEDURE SP_UPDSEQUENCE");
    QString error;
    if (!s.exec(realign, &error))
        s.log(QStringLiteral("Erro ao Executar %1 ( %2)").arg(realign, error));
}
