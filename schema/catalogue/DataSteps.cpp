/*
 * Corrects and fills rows of the application's tables during a schema upgrade, and removes a few
 * constraints and a table that stand in the way. The steps reach the database through the
 * SchemaContext they are given and keep no state of their own, so what one run leaves for the next
 * is in the data alone. Many updates therefore select just the rows still lacking a value, which
 * lets a repeated run pass over finished work. Steps that read first check the ok flag where an
 * empty answer and a failed read must be told apart. The table at the end ties the functions to
 * their names.
 */
#include "schema/catalogue/DataSteps.h"

#include "core/helpers/StateCodes.h"
#include "core/params/ParameterSeeding.h"
#include "core/params/ParameterSession.h"
#include "core/params/SystemParameterCatalogue.h"
#include "schema/catalogue/DataStepsSupport.h"

#include <QDate>
#include <QSet>

#include <exception>

using namespace datasteps;

namespace {

// Key for the :COP placeholder in the parameter maps, written without the colon.
const QString kCop = QStringLiteral("COP");

// The parameter seeding over the upgrade's context, so the library and the log-on
// run the same seeding.
class ContextParameterSession final : public ParameterSession
{
public:
    // Keeps a reference and takes no ownership, so the context must outlive this object.
    explicit ContextParameterSession(SchemaContext& ctx) : m_ctx(ctx) {}
    bool run(const QString& sql, const QVariantMap& params) override { return m_ctx.run(sql, params); }
    QList<QVariantList> rows(const QString& sql, const QVariantMap& params, bool* ok) override
    {
        return m_ctx.rows(sql, params, ok);
    }

private:
    SchemaContext& m_ctx;
};

// Null, empty and all-blank texts count alike as not filled in.
bool IsBlank(const QVariant& v)
{
    return !v.isValid() || v.toString().trimmed().isEmpty();
}

} // namespace

// The session is a local object that lives just for this seeding call. DataStep02 comes through
// here too, so both names in the step table do the same work.
void SeedSystemParameters(SchemaContext& ctx)
{
    ContextParameterSession session(ctx);
    SeedSystemParameterRows(session, kUpgradeSystemParameterCount);
}

// Chooses the library set for active companies from the series of their certificate. The inner
// join leaves out a company that has no certificate row.
void DataStep01(SchemaContext& ctx)
{
    bool ok = false;
    const QList<QVariantList> companies = ctx.rows(
        QStringLiteral("SELECT COP.COP_ID, COP.COP_SSLLIB, COP.COP_CRYPTLIB, COP.COP_HTTPLIB, COP.COP_XMLSIGN, "
                       "CET.CET_SERIE FROM COMPANY COP INNER JOIN CERTIFYELETRONIC CET ON (COP.CET_ID = CET.CET_ID) "
                       "WHERE COP.COP_STATUS = 'A'"),
        {}, &ok);
    for (const QVariantList& c : companies) {
        // One blank among the four is enough to go on; the update then writes the whole set,
        // replacing values already present, so that the choices belong together.
        if (!IsBlank(c[1]) && !IsBlank(c[2]) && !IsBlank(c[3]) && !IsBlank(c[4]))
            continue;
        // Names of the fiscal layer's library choices, stored as text; an A3 card
        // signs through the Windows certificate store, an A1 file through OpenSSL.
        const bool a3 = c[5].toString() == QLatin1String("A3");
        // Any series other than A3, a null one included, takes the OpenSSL set. The NULL given for
        // SSLTYPE is a text of four letters, not a database null.
        const QVariantMap values{
            {"SSL", a3 ? "libCapicom" : "libOpenSSL"},
            {"CRYPT", a3 ? "cryCapicom" : "cryOpenSSL"},
            {"HTTP", a3 ? "httpWinINet" : "httpOpenSSL"},
            {"SIGN", a3 ? "xsMsXmlCapicom" : "xsXmlSec"},
            {"SSLTYPE", a3 ? "NULL" : "LT_all"},
            {kCop, c[0]},
        };
        // The WHERE repeats the blank test on the row as it stands now, so a company completed
        // since the read is not overwritten.
        ctx.run(QStringLiteral("UPDATE COMPANY SET COP_SSLLIB = :SSL, COP_CRYPTLIB = :CRYPT, COP_HTTPLIB = :HTTP, "
                               "COP_XMLSIGN = :SIGN, COP_SSLTYPE = :SSLTYPE WHERE COP_ID = :COP "
                               "AND (COALESCE(COP_SSLLIB, '') = '' OR COALESCE(COP_CRYPTLIB, '') = '' "
                               "OR COALESCE(COP_HTTPLIB, '') = '' OR COALESCE(COP_XMLSIGN, '') = '')"),
                values);
    }
}

void DataStep02(SchemaContext& ctx)
{
    SeedSystemParameters(ctx);
}

// Gives terminals without a company to company 1, after making sure that this company exists.
void DataStep03(SchemaContext& ctx)
{
    bool ok = false;
    const QVariant orphans = FirstValue(ctx, QStringLiteral("SELECT COUNT(1) FROM POSXSETTIGNS WHERE COP_ID IS NULL"), {}, &ok);
    if (!ok || orphans.toLongLong() == 0)
        return;
    // An invalid value can mean no such row or a failed read; ok separates them, and the message
    // about the missing company is logged only in the first case.
    if (!FirstValue(ctx, QStringLiteral("SELECT 1 FROM COMPANY WHERE COP_ID = 1"), {}, &ok).isValid()) {
        if (ok)
            ctx.log(QStringLiteral("Empresa 1 não encontrada: terminais sem empresa não foram atualizados"));
        return;
    }
    ctx.run(QStringLiteral("UPDATE POSXSETTIGNS SET COP_ID = 1 WHERE COP_ID IS NULL"));
}

// Both country columns are set together, but the test looks at CIT_CODPAIS alone: a city with a
// code keeps its name as it is.
void DataStep04(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE CITY SET CIT_CODPAIS = 1058, CIT_NAMEPAIS = 'BRASIL' WHERE CIT_CODPAIS IS NULL"));
}

// Empties the reference column first and then drops the constraint. The constraint is looked up
// beforehand because Firebird refuses to drop one that does not exist.
void DataStep05(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE USERSXOPTIONS SET UPC_ID = NULL WHERE UPC_ID IS NOT NULL"));
    // The key to the menu pages is made again by the table block on every run.
    if (ConstraintExists(ctx, QStringLiteral("USERSXOPTIONS"), QStringLiteral("FK_USERSXOPTIONS_USERS")))
        ctx.run(QStringLiteral("ALTER TABLE USERSXOPTIONS DROP CONSTRAINT FK_USERSXOPTIONS_USERS"));
}

// Hands ownerless invoice models to the company, which is unambiguous only when there is exactly
// one. The numbers are carried over in the same run; once no model lacks a company, the step ends
// at its second check.
void DataStep06(SchemaContext& ctx)
{
    bool ok = false;
    if (FirstValue(ctx, QStringLiteral("SELECT COUNT(1) QTDE FROM COMPANY"), {}, &ok).toLongLong() != 1 || !ok)
        return;
    if (FirstValue(ctx, QStringLiteral("SELECT COUNT(1) QTDE FROM TEMPLATENF WHERE COP_ID IS NULL"), {}, &ok).toLongLong() <= 0
        || !ok)
        return;
    const QList<QVariantList> company =
        ctx.rows(QStringLiteral("SELECT FIRST 1 COP_ID, COP_NUMBERNFE FROM COMPANY"), {}, &ok);
    if (!ok || company.isEmpty())
        return;
    const QVariant cop = company[0][0];
    // The company has to be set before the numbering below, which finds its models by COP_ID. If
    // this update fails, the numbers are left alone.
    if (!ctx.run(QStringLiteral("UPDATE TEMPLATENF SET COP_ID = :COP WHERE COP_ID IS NULL"), {{kCop, cop}}))
        return;
    // A null number converts to 0 and ends the step here. With 1200 in the company, a model at 950
    // or at null moves to 1200 and one at 1300 stays. IS DISTINCT FROM also lets models with a
    // null series through, which a plain <> would drop.
    const qlonglong number = company[0][1].toLongLong();
    if (number <= 0)
        return;
    // A model already past the company's number keeps its own: going back would
    // issue numbers the tax authority has seen.
    ctx.run(QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = :NUM WHERE COP_ID = :COP "
                           "AND TNF_SERIE IS DISTINCT FROM 999 AND (TNF_SEQNFE IS NULL OR TNF_SEQNFE < :NUM)"),
            {{kCop, cop}, {"NUM", number}});
}

// Marks people of type 0 whose city lies in another state than the active company's. With no
// active company the inner query gives null, the comparison is not true and nobody is changed.
void DataStep07(SchemaContext& ctx)
{
    try {
        // The first condition skips people already marked, so a later run does not write them
        // again.
        ctx.run(QStringLiteral(
            "UPDATE PEOPLE SET PEO_CONSCONT = 'S' WHERE PEO_CONSCONT IS DISTINCT FROM 'S' AND PEO_ID IN ("
            "SELECT PEO.PEO_ID FROM PEOPLE PEO INNER JOIN CITY CIT ON (PEO.CIT_ID = CIT.CIT_ID) "
            "WHERE CIT.CIT_UF <> (SELECT CIT1.CIT_UF FROM COMPANY COP INNER JOIN CITY CIT1 ON (COP.CIT_ID = CIT1.CIT_ID) "
            "WHERE COP.COP_STATUS = 'A') AND PEO.PEO_TYPE = 0)"));
    } catch (const std::exception& e) {
        ctx.log(QStringLiteral("Erro ao atualizar cliente Final[%1 ]").arg(QString::fromLocal8Bit(e.what())));
    }
}

void DataStep08(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE PRODUCT SET PRD_TYPEDISCOUNT = 'P' WHERE PRD_TYPEDISCOUNT IS NULL"));
}

// In Firebird a comparison with '' also matches a value made only of blanks, so those are filled
// along with the nulls.
void DataStep09(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE PAYMENT SET PAY_CHECKLIMIT = 'S' WHERE PAY_CHECKLIMIT IS NULL OR PAY_CHECKLIMIT = ''"));
}

// Works state by state rather than city by city: the code is looked up once for each distinct
// CIT_UF and written to its cities in one statement.
void DataStep10(SchemaContext& ctx)
{
    bool ok = false;
    const QList<QVariantList> states = ctx.rows(QStringLiteral("SELECT DISTINCT CIT_UF FROM CITY"), {}, &ok);
    for (const QVariantList& row : states) {
        const QString uf = row.value(0).toString();
        const int code = IbgeStateCode(uf);
        // Zero means the state has no known code. It is logged and skipped, which keeps 0 out of
        // CIT_IDUF and lets the other states go on.
        if (code == 0) {
            ctx.log(QStringLiteral("Código IBGE da UF não encontrado: [%1]").arg(uf));
            continue;
        }
        // Wrong codes are corrected as well as missing ones filled, and rows that already hold the
        // right code are not written.
        ctx.run(QStringLiteral("UPDATE CITY SET CIT_IDUF = :CODE WHERE CIT_UF = :UF AND CIT_IDUF IS DISTINCT FROM :CODE"),
                {{"CODE", code}, {"UF", uf}});
    }
}

void DataStep11(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE DRIVESALE SET DVS_SEQLETCOR = 1 WHERE DVS_SEQLETCOR IS NULL"));
    // Four conditions must hold together: a row changes from C to P only if it is later than
    // :SINCE, has no DVS_NUMBERPROTCAN and does have a DVS_KEYACCESS.
    ctx.run(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'P' WHERE SYS_DATE > :SINCE AND DVS_STATUS = 'C' "
                           "AND DVS_NUMBERPROTCAN IS NULL AND DVS_KEYACCESS IS NOT NULL"),
            {{"SINCE", QDate(2013, 11, 1)}});
}

void DataStep12(SchemaContext& ctx)
{
    const QString table = QStringLiteral("ITEMDRIVESALE");
    for (const char* column : {"IDS_QUANTIDY", "IDS_VALUEUNIT", "IDS_VALUETOT", "IDS_VALUEICMS"})
        CopyFromOldColumn(ctx, table, QString::fromLatin1(column));
    // Items without their DRIVESALE row would make the server refuse a foreign key between the two
    // tables. An item whose DVS_ID is null finds no match either and is deleted too.
    ctx.run(QStringLiteral("DELETE FROM ITEMDRIVESALE IDS WHERE NOT EXISTS "
                           "(SELECT 1 FROM DRIVESALE DVS WHERE IDS.DVS_ID = DVS.DVS_ID)"));
}

// Prepares DRIVEXML for its primary key. SYS_DATE is filled first because a primary key column may
// not hold nulls.
void DataStep13(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE DRIVEXML SET SYS_DATE = CURRENT_DATE WHERE SYS_DATE IS NULL"));

    // Older databases carry a primary key the server named itself (INTEG_nnn, its
    // number differing between databases) over other columns; it has to go before
    // PK_DRIVEXML over (DVS_ID, DVL_STATUS, SYS_DATE) can be made. A key over
    // those very columns is kept, whatever its name.
    bool ok = false;
    // Gives one row for each column of the key, all carrying the same constraint name. TRIM
    // removes the padding of the catalogue's fixed-length names, without which the comparison
    // below would fail.
    const QList<QVariantList> segments = ctx.rows(
        QStringLiteral("SELECT TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                       "INNER JOIN RDB$INDEX_SEGMENTS S ON (S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME) "
                       "WHERE RC.RDB$RELATION_NAME = 'DRIVEXML' AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
        {}, &ok);
    // No rows means the table has no primary key, so there is nothing to drop.
    if (!ok || segments.isEmpty())
        return;
    const QString name = segments[0][0].toString();
    QSet<QString> columns;
    for (const QVariantList& s : segments)
        columns.insert(s[1].toString());
    // Compared as sets, so the same three columns in another order also count as the wanted key.
    if (columns == QSet<QString>{"DVS_ID", "DVL_STATUS", "SYS_DATE"})
        return;
    // The name goes into the statement as a quoted identifier, which must match the stored name
    // exactly; a quote inside it is doubled, as SQL requires.
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    ctx.run(QStringLiteral("ALTER TABLE DRIVEXML DROP CONSTRAINT \"%1\"").arg(quoted));
}

// Adds the missing link rows between DRIVESALE and its orders. The list is read before the first
// insert, so two DRIVESALE rows sharing an unlinked ODS_ID each get a row in the same run.
void DataStep14(SchemaContext& ctx)
{
    bool ok = false;
    const QList<QVariantList> invoices = ctx.rows(
        QStringLiteral("SELECT DVS_ID, ODS_ID, DVS.SYS_DATE FROM DRIVESALE DVS WHERE ODS_ID IS NOT NULL AND NOT EXISTS "
                       "(SELECT 1 FROM DRIVESALEXORDERXPOINT DOP WHERE DOP.ODS_ID = DVS.ODS_ID)"),
        {}, &ok);
    for (const QVariantList& inv : invoices) {
        const qlonglong id = DrawKey(ctx, QStringLiteral("DOP_ID"), {QStringLiteral("DRIVESALEXORDERXPOINT.DOP_ID")});
        // Without a usable key the insert is not attempted. Either failure logs the same message,
        // and the loop goes on with the next row.
        if (id <= 0
            || !ctx.run(QStringLiteral("INSERT INTO DRIVESALEXORDERXPOINT (SYS_DATE, DVS_ID, DOP_ID, ODS_ID) "
                                       "VALUES (CURRENT_DATE, :DVS, :DOP, :ODS)"),
                        {{"DVS", inv[0]}, {"DOP", id}, {"ODS", inv[1]}}))
            ctx.log(QStringLiteral("Erro ao Atualizar DRIVESALEXORDERXPOINT"));
    }
}

// The existence test lets the step run again after the table is gone, when a DROP would fail.
void DataStep15(SchemaContext& ctx)
{
    if (TableExists(ctx, QStringLiteral("NOTEINUTILIZED")))
        ctx.run(QStringLiteral("DROP TABLE NOTEINUTILIZED"));
}

void DataStep16(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE CODEFISCOOPERATION SET CFO_STATUS = 'A' WHERE CFO_STATUS IS NULL"));
}

// Reuses the row's own ODS_ID as its number, so the filled numbers cannot repeat among themselves
// as long as the IDs are unique.
void DataStep17(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE ORDERSALE SET ODS_NUMBER = ODS_ID WHERE ODS_NUMBER IS NULL"));
}

// Payments are matched on both POS_ID and PST_ID. Rows with PAY_ID 3 and 3 count as one form and
// give 3; 3 and 5 count as two and leave the null. A sale without payments counts zero and is left
// too. MAX only reduces the equal values to the single one a subquery may return.
void DataStep18(SchemaContext& ctx)
{
    // A sale paid with several payment forms gives no single form to its credit
    // row: such rows stay as they are, and the others are filled.
    ctx.run(QStringLiteral(
        "UPDATE ORDEREXTRACT ODX SET ODX.PAY_ID = (SELECT MAX(PSP.PAY_ID) FROM POINTSALEXPAYMENT PSP "
        "WHERE PSP.POS_ID = ODX.POS_ID AND PSP.PST_ID = ODX.PST_ID) "
        "WHERE ODX.PAY_ID IS NULL AND ODX.ODX_VALUETOTGERAL > 0 AND (SELECT COUNT(DISTINCT PSP.PAY_ID) "
        "FROM POINTSALEXPAYMENT PSP WHERE PSP.POS_ID = ODX.POS_ID AND PSP.PST_ID = ODX.PST_ID) = 1"));
}

void DataStep19(SchemaContext& ctx)
{
    CopyFromOldColumn(ctx, QStringLiteral("ITEMORDERSALE"), QStringLiteral("IOS_QUANTIDY"));
}

void DataStep20(SchemaContext& ctx)
{
    CopyFromOldColumn(ctx, QStringLiteral("ITEMORDERBUY"), QStringLiteral("IOB_QUANTIDY"));
    // Takes OCC_ID from the order's operation type. The EXISTS keeps out orders whose type has
    // none, which would only have null written over null.
    ctx.run(QStringLiteral("UPDATE ORDERBUY ODB SET ODB.OCC_ID = (SELECT TPT.OCC_ID FROM TYPEOPERATION TPT "
                           "WHERE TPT.TPT_ID = ODB.TPT_ID) WHERE ODB.OCC_ID IS NULL AND EXISTS (SELECT 1 FROM "
                           "TYPEOPERATION TPT WHERE TPT.TPT_ID = ODB.TPT_ID AND TPT.OCC_ID IS NOT NULL)"));
}

// Copies the product's bar code to supplier rows that have none; a code already entered for the
// supplier is kept, and products without one are passed over.
void DataStep21(SchemaContext& ctx)
{
    if (!ctx.run(QStringLiteral("UPDATE PRODUCTXSUPPLIER PDS SET PDS.PDS_BARCODE = (SELECT PRD.PRD_BARCODE FROM PRODUCT PRD "
                                "WHERE PRD.PRD_ID = PDS.PRD_ID) WHERE PDS.PDS_BARCODE IS NULL AND EXISTS (SELECT 1 FROM "
                                "PRODUCT PRD WHERE PRD.PRD_ID = PDS.PRD_ID AND PRD.PRD_BARCODE IS NOT NULL)")))
        ctx.log(QStringLiteral("Erro ao Atualizar PRODUCTXSUPPLIER BarCode"));
}

void DataStep22(SchemaContext& ctx)
{
    // Ordering by COP_ID makes the choice definite: the lowest one is used, where FIRST 1 alone
    // could return any company.
    ctx.run(QStringLiteral("UPDATE PRICEPRODUCT SET COP_ID = (SELECT FIRST 1 COP_ID FROM COMPANY ORDER BY COP_ID) "
                           "WHERE COP_ID IS NULL AND EXISTS (SELECT 1 FROM COMPANY)"));
    ctx.run(QStringLiteral("UPDATE PRICEPRODUCT SET PRP_INCIDE = 'N' WHERE PRP_INCIDE IS NULL"));
    // A margin is kept only beside a markup; where PRP_MARKUP is null, PRP_MARGIN is cleared.
    ctx.run(QStringLiteral("UPDATE PRICEPRODUCT SET PRP_MARGIN = NULL WHERE PRP_MARKUP IS NULL AND PRP_MARGIN IS NOT NULL"));
}

void DataStep23(SchemaContext& ctx)
{
    CopyFromOldColumn(ctx, QStringLiteral("PRODUCTXSTOCK"), QStringLiteral("PRS_QTDE"));
    // Debits hold negative quantities. A positive counter-sale debit above 99 is
    // voided before the others are turned negative.
    ctx.run(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE PRS_DC = 'D' AND PRS_QTDE > 99 "
                           "AND POS_ID IS NOT NULL AND PRS_STATUS = 'A'"));
    // Must come after the voiding, since it takes rows still at status A. A counter-sale debit of
    // 150 was voided and stays positive, while one of 40 becomes -40. The test for more than 0
    // keeps a second run from turning -40 back.
    ctx.run(QStringLiteral("UPDATE PRODUCTXSTOCK PRS SET PRS_QTDE = (PRS_QTDE * -1) WHERE PRS.PRS_DC = 'D' "
                           "AND PRS.PRS_QTDE > 0 AND PRS.PRS_STATUS = 'A'"));
}

void DataStep24(SchemaContext& ctx)
{
    if (!ctx.run(QStringLiteral("UPDATE ITEMTYPEOPERATION SET ITP_STATUS = 'A' WHERE ITP_STATUS IS NULL")))
        ctx.log(QStringLiteral("Erro ao atualizar ITEMTYPEOPERATION [ITP_STATUS]"));
}

void DataStep25(SchemaContext& ctx)
{
    try {
        bool ok = false;
        const QList<QVariantList> orders = ctx.rows(
            QStringLiteral("SELECT ODB.ODB_ID, ODB.COP_ID FROM ORDERBUY ODB INNER JOIN TYPEOPERATION TPT ON "
                           "(ODB.TPT_ID = TPT.TPT_ID) WHERE ODB.ODB_STATUS <> 'I' AND TPT.TPT_FINALITY = 6 "
                           "AND ODB.SUP_ID = 999999 AND NOT EXISTS (SELECT 1 FROM ORDERSALE ODS WHERE "
                           "ODS.ODB_ID = ODB.ODB_ID AND ODS.COP_ID = ODB.COP_ID AND ODS.ODS_STATUS <> 'I')"),
            {}, &ok);
        for (const QVariantList& o : orders) {
            const QVariantMap key{{"ODB", o[0]}, {kCop, o[1]}};
            if (!ctx.run(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'I' WHERE ODB_ID = :ODB AND COP_ID = :COP"), key)) {
                ctx.log(QStringLiteral("Erro ao atualizar ORDERBUY [TRADEOF]"));
                // An order that could not be voided keeps its stock rows, so stock is not taken
                // away from an order still in force. It is selected again on the next run.
                continue;
            }
            if (!ctx.run(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE ODB_ID = :ODB "
                                        "AND PRS_STATUS IS DISTINCT FROM 'I'"),
                         {{"ODB", o[0]}}))
                ctx.log(QStringLiteral("Erro ao atualizar PRODUCTXSTOCK [TRADEOF]"));
        }
    } catch (const std::exception& e) {
        ctx.log(QStringLiteral("Erro ao Executar TradeOf %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void DataStep26(SchemaContext& ctx)
{
    FillCsosn(ctx);
}

// Fills company and status on the fiscal rules, then points the finality 17 rules at CFOP row 544
// if that row exists.
void DataStep27(SchemaContext& ctx)
{
    ctx.run(QStringLiteral("UPDATE ITEMFIGUREAUDITING SET COP_ID = (SELECT FIRST 1 COP_ID FROM COMPANY ORDER BY COP_ID) "
                           "WHERE COP_ID IS NULL AND EXISTS (SELECT 1 FROM COMPANY)"));
    ctx.run(QStringLiteral("UPDATE ITEMFIGUREAUDITING SET IFG_STATUS = 'A' WHERE IFG_STATUS IS NULL"));

    // Fiscal-coupon rules point at the CFOP row 544 of the base data.
    bool ok = false;
    // Counting first means that a database with nothing to change does not log a missing CFOP row.
    const QVariant pending = FirstValue(
        ctx, QStringLiteral("SELECT COUNT(1) FROM ITEMFIGUREAUDITING WHERE IFG_FINALITY = 17 AND IFG_TRIBECF = 'FF' "
                            "AND CFO_ID IS DISTINCT FROM 544"),
        {}, &ok);
    if (!ok || pending.toLongLong() == 0)
        return;
    // Checked before the update so that rules are not pointed at a row that is absent; they keep
    // their CFO_ID and the log says so.
    if (!FirstValue(ctx, QStringLiteral("SELECT 1 FROM CODEFISCOOPERATION WHERE CFO_ID = 544"), {}, &ok).isValid()) {
        if (ok)
            ctx.log(QStringLiteral("CFOP 544 não encontrado: regras da finalidade 17 mantêm o CFOP"));
        return;
    }
    ctx.run(QStringLiteral("UPDATE ITEMFIGUREAUDITING SET CFO_ID = 544 WHERE IFG_FINALITY = 17 AND IFG_TRIBECF = 'FF' "
                           "AND CFO_ID IS DISTINCT FROM 544"));
}

void DataStep28(SchemaContext& ctx)
{
    AddReports(ctx);
}

// Derives IFG_CSOSN from IFG_OPERATION and, for some codes, the credit switch. Only null values
// are filled, so a code already chosen survives later runs.
void FillCsosn(SchemaContext& ctx)
{
    struct Rule {
        const char* cst;     // the IN list of IFG_OPERATION
        const char* credit;  // IFG_CREDITFISC, or null where any switch will do
        int csosn;
    };
    // No row of ITEMFIGUREAUDITING fits two of these rules, so their order does not affect the
    // result. Operation '10' gives 201 with credit S and 202 with N, while '60' gives 500 either
    // way. A new rule should keep the groups apart, as the first to match would win.
    static const Rule rules[] = {
        {"'00', '20'", "S", 101},
        {"'10'", "S", 201},
        {"'30'", "S", 202},
        {"'40', '41', '50', '51'", "S", 102},
        {"'60'", nullptr, 500},
        {"'70'", "S", 201},
        {"'90'", nullptr, 900},
        {"'00', '20'", "N", 103},
        {"'10'", "N", 202},
        {"'30'", "N", 203},
        {"'40', '41', '50', '51'", "N", 103},
        {"'70'", "N", 202},
    };
    for (const Rule& r : rules) {
        // An IN list cannot be bound as one parameter, so the list is placed in the text; it comes
        // from the constants above, never from data.
        QString sql = QStringLiteral("UPDATE ITEMFIGUREAUDITING SET IFG_CSOSN = %1 WHERE IFG_CSOSN IS NULL "
                                     "AND IFG_OPERATION IN (%2)")
                          .arg(r.csosn)
                          .arg(QLatin1String(r.cst));
        // Without this condition a null switch is accepted too. Where a rule names S or N, a row
        // with a null switch matches neither and stays unfilled.
        if (r.credit)
            sql += QStringLiteral(" AND IFG_CREDITFISC = '%1'").arg(QLatin1String(r.credit));
        ctx.run(sql);
    }
}

// Pairs names with functions, so a function missing here cannot be found through the table. Some
// work has two entries: FillCsosn is reachable directly and as DataStep26, AddReports as
// DataStep28.
const SchemaDataStepEntry kCatalogueDataSteps[] = {
    {"DataStep01", DataStep01},
    {"DataStep02", DataStep02},
    {"DataStep03", DataStep03},
    {"DataStep04", DataStep04},
    {"DataStep05", DataStep05},
    {"DataStep06", DataStep06},
    {"DataStep07", DataStep07},
    {"DataStep08", DataStep08},
    {"DataStep09", DataStep09},
    {"DataStep10", DataStep10},
    {"DataStep11", DataStep11},
    {"DataStep12", DataStep12},
    {"DataStep13", DataStep13},
    {"DataStep14", DataStep14},
    {"DataStep15", DataStep15},
    {"DataStep16", DataStep16},
    {"DataStep17", DataStep17},
    {"DataStep18", DataStep18},
    {"DataStep19", DataStep19},
    {"DataStep20", DataStep20},
    {"DataStep21", DataStep21},
    {"DataStep22", DataStep22},
    {"DataStep23", DataStep23},
    {"DataStep24", DataStep24},
    {"DataStep25", DataStep25},
    {"DataStep26", DataStep26},
    {"DataStep27", DataStep27},
    {"DataStep28", DataStep28},
    {"FillCsosn", FillCsosn},
    {"AddReports", AddReports},
    {"StartReportSequence", StartReportSequence},
    {"SeedSystemParameters", SeedSystemParameters},
};

// Computed from the array itself, so adding or removing an entry needs no second change.
const int kCatalogueDataStepCount = int(sizeof(kCatalogueDataSteps) / sizeof(kCatalogueDataSteps[0]));
