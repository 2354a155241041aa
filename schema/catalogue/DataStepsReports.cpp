#include "schema/catalogue/DataSteps.h"

#include "schema/catalogue/DataStepsSupport.h"

using namespace datasteps;

namespace {

struct ReportDefinition {
    int id;
    const char* name;
    const char* menu;
};

// IPT_DATATYPE: "SER" a lookup in IPT_TABLE showing IPT_FIELD, "DAT" a date, "INT" a number.
struct ReportFilter {
    int reportId;
    const char* filter;
    const char* dataType;
    const char* caption;
    const char* table;
    const char* field;
};

const ReportDefinition kReports[] = {
    {1, "RECEBER -> TITULOS A VENCER", "04"},
    {2, "RECEBER -> TITULOS PAGOS", "04"},
    {3, "FATURAMENTO -> RELAÇÃO DE NOTAS FISICAIS", "03"},
    {4, "A PAGAR -> TITULOS A VENCER", "04"},
    {5, "A PAGAR -> TITULOS PAGOS", "04"},
    {6, "RECEBER -> TITULOS VENCIDOS", "04"},
    {7, "PAGAR -> TITULOS VENCIDOS", "04"},
    {8, "FATURAMENTO -> RELAÇÃO VENDA POR VENDEDOR", "03"},
    {9, "MARGEM DE LUCRO POR PRODUTO", "03"},
    {10, "VENDAS ECF", "03"},
    {11, "RECEBER -> TITULOS A VENCER \\ VENCIDOS", "04"},
    {12, "A PAGAR -> TITULOS A VENCER\\VENCIDOS", "04"},
    {13, "INVENTÁRIO DE PRODUTOS", "02"},
    {14, "A PAGAR -> TITULOS PAGOS SINTETICO", "04"},
};

const ReportFilter kFilters[] = {
    {1, "PEO_ID", "SER", "Cliente", "PEOPLE", "PEO_NAME"},
    {1, "ACR_DATEVENCTO", "DAT", "Data de Vencimento", "ACCOUNTRECEIVABLE", nullptr},
    {1, "ACR_ID", "INT", "Titulo", "ACCOUNTRECEIVABLE", nullptr},
    {1, "PAY_ID", "SER", "Forma de Pagamento", "PAYMENT", "PAY_DESCRIPTION"},
    {2, "PEO_ID", "SER", "Cliente", "PEOPLE", "PEO_NAME"},
    {2, "ACR_DATEPAYMENT", "DAT", "Data de Pagamento", "ACCOUNTRECEIVABLE", nullptr},
    {2, "ACR_ID", "INT", "Titulo", "ACCOUNTRECEIVABLE", nullptr},
    {2, "PAY_ID", "SER", "Forma de Pagamento", "PAYMENT", "PAY_DESCRIPTION"},
    {3, "DVS_DATE", "DAT", "Data da Venda", "DRIVESALE", nullptr},
    {3, "SLM_ID", "SER", "Vendedor", "SALESMAN", "SLM_NAME"},
    {3, "PEO_ID", "SER", "Cliente", "PEOPLE", "PEO_NAME"},
    {3, "TPT_ID", "SER", "Tipo de Operação", "TYPEOPERATION", "TPT_DESCRIPTION"},
    {4, "SUP_ID", "SER", "Fornecedor", "SUPPLIER", "SUP_NAME"},
    {4, "ACP_DATEVENCTO", "DAT", "Data de Vencimento", "ACCOUNTPAYABLE", nullptr},
    {4, "ACP_ID", "INT", "Titulo", "ACCOUNTPAYABLE", nullptr},
    {4, "PAY_ID", "SER", "Forma de Pagamento", "PAYMENT", "PAY_DESCRIPTION"},
    {5, "COP_ID", "SER", "Empresa", "COMPANY", "COP_NAME"},
    {5, "SUP_ID", "SER", "Fornecedor", "SUPPLIER", "SUP_NAME"},
    {5, "TPT_ID", "SER", "Tipo de Operação", "TYPEOPERATION", "TPT_DESCRIPTION"},
    {5, "ACP_DATEPAYMENT", "DAT", "Data Pagto", "ACCOUNTPAYABLE", nullptr},
    {6, "PEO_ID", "SER", "Cliente", "PEOPLE", "PEO_NAME"},
    {6, "ACR_DATEVENCTO", "DAT", "Data de Vencimento", "ACCOUNTRECEIVABLE", "TPT_DESCRIPTION"},
    {6, "ACR_ID", "INT", "Titulo", "ACCOUNTRECEIVABLE", nullptr},
    {7, "SUP_ID", "SER", "Fornecedor", "SUPPLIER", "SUP_NAME"},
    {7, "ACP_DATEVENCTO", "DAT", "Data de Vencimento", "ACCOUNTPAYABLE", nullptr},
    {7, "ACP_ID", "INT", "Titulo", "ACCOUNTPAYABLE", nullptr},
    {8, "ACR_SYSDATE", "DAT", "Periodo", "ACCOUNTRECEIVABLE", nullptr},
    {8, "SLM_ID", "SER", "Vendedor", "SALESMAN", "SLM_NAME"},
    {9, "COP_ID", "SER", "Empresa", "COMPANY", "COP_NAME"},
    {9, "DVS_DATE", "DAT", "Data de Venda", "DRIVESALE", nullptr},
    {9, "PRD_ID", "SER", "Produto", "PRODUCT", "PRD_DESCRIPTION"},
    {10, "COP_ID", "SER", "Empresa", "COMPANY", "COP_NAME"},
    {10, "ODS_DATE", "DAT", "Período da Venda", "ORDERSALE", nullptr},
    {10, "PRD_ID", "SER", "Produto", "PRODUCT", "PRD_DESCRIPTION"},
    {11, "COP_ID", "SER", "Empresa", "COMPANY", "COP_NAME"},
    {11, "PEO_ID", "SER", "Cliente", "PEOPLE", "PEO_NAME"},
    {11, "ACR_DATEVENCTO", "DAT", "Vencimento", "ACCOUNTRECEIVABLE", nullptr},
    {12, "COP_ID", "SER", "Empresa", "COMPANY", "COP_NAME"},
    {12, "SUP_ID", "SER", "Fornecedor", "SUPPLIER", "SUP_NAME"},
    {12, "TPT_ID", "SER", "Tipo de Operação", "TYPEOPERATION", "TPT_DESCRIPTION"},
    {12, "ACP_DATEVENCTO", "DAT", "Vencimento", "ACCOUNTPAYABLE", nullptr},
    {13, "PRD_ID", "SER", "Produto", "PRODUCT", "PRD_DESCRIPTION"},
    {14, "COP_ID", "SER", "Empresa", "COMPANY", "COP_NAME"},
    {14, "SUP_ID", "SER", "Fornecedor", "SUPPLIER", "SUP_NAME"},
    {14, "TPT_ID", "SER", "Tipo da Operação", "TYPEOPERATION", "TPT_DESCRIPTION"},
    {14, "ACP_DATEPAYMENT", "DAT", "Data Pagto", "ACCOUNTPAYABLE", nullptr},
};

QVariant Text(const char* s)
{
    return s ? QVariant(QString::fromUtf8(s)) : QVariant();
}

} // namespace

// A definition goes in with all its filters in one statement: a run cut short leaves
// a definition whole or absent (a definition that exists is never completed, it is
// the shop's), and of two programs seeding at once only the one whose definition row
// went in first writes filters; the other meets the row's key and writes nothing.
void AddReports(SchemaContext& ctx)
{
    for (const ReportDefinition& report : kReports) {
        bool ok = false;
        const bool present =
            FirstValue(ctx, QStringLiteral("SELECT 1 FROM REPORT WHERE RPT_ID = :ID"), {{"ID", report.id}}, &ok).isValid();
        // A definition that exists is the user's: never touched, nor its filters.
        if (!ok || present)
            continue;
        QStringList header{QStringLiteral("RPT INTEGER = :RPT"), QStringLiteral("RPTNAME VARCHAR(50) = :RPTNAME"),
                           QStringLiteral("MENU VARCHAR(2) = :MENU")};
        QStringList inserts;
        QVariantMap params{{"RPT", report.id}, {"RPTNAME", Text(report.name)}, {"MENU", Text(report.menu)}};
        bool keys = true;
        int n = 0;
        for (const ReportFilter& f : kFilters) {
            if (f.reportId != report.id)
                continue;
            // The counter is shared with the counter-sale items.
            const qlonglong id = DrawKey(ctx, QStringLiteral("IPT_ID"),
                                         {QStringLiteral("ITEMPOINTSALE.IPT_ID"), QStringLiteral("ITEMREPORT.IPT_ID")});
            if (id <= 0) {
                keys = false;
                break;
            }
            const QString i = QString::number(++n);
            header << QStringLiteral("IPT%1 INTEGER = :IPT%1").arg(i) << QStringLiteral("FILTER%1 VARCHAR(50) = :FILTER%1").arg(i)
                   << QStringLiteral("KIND%1 VARCHAR(3) = :KIND%1").arg(i)
                   << QStringLiteral("CAPTION%1 VARCHAR(50) = :CAPTION%1").arg(i)
                   << QStringLiteral("TBL%1 VARCHAR(100) = :TBL%1").arg(i) << QStringLiteral("FLD%1 VARCHAR(20) = :FLD%1").arg(i);
            inserts << QStringLiteral("INSERT INTO ITEMREPORT (SYS_DATE, IPT_ID, RPT_ID, IPT_FILTER, IPT_DATATYPE, IPT_NAME, "
                                      "IPT_TABLE, IPT_FIELD) VALUES (CURRENT_DATE, :IPT%1, :RPT, :FILTER%1, :KIND%1, "
                                      ":CAPTION%1, :TBL%1, :FLD%1); ")
                           .arg(i);
            params.insert(QStringLiteral("IPT") + i, id);
            params.insert(QStringLiteral("FILTER") + i, Text(f.filter));
            params.insert(QStringLiteral("KIND") + i, Text(f.dataType));
            params.insert(QStringLiteral("CAPTION") + i, Text(f.caption));
            params.insert(QStringLiteral("TBL") + i, Text(f.table));
            params.insert(QStringLiteral("FLD") + i, Text(f.field));
        }
        if (!keys)
            continue; // its filters would go in without keys; the next upgrade tries again
        const QString sql = QStringLiteral("EXECUTE BLOCK (%1) RETURNS (DONE INTEGER) AS BEGIN DONE = 0; "
                                           "IF (NOT EXISTS (SELECT 1 FROM REPORT WHERE RPT_ID = :RPT)) THEN BEGIN "
                                           "INSERT INTO REPORT (SYS_DATE, RPT_ID, RPT_NAME, RPT_MENU, RPT_STATUS) "
                                           "VALUES (CURRENT_DATE, :RPT, :RPTNAME, :MENU, 'A'); %2"
                                           "DONE = 1; "
                                           "WHEN GDSCODE unique_key_violation DO DONE = 0; "
                                           "END SUSPEND; END")
                                .arg(header.join(QStringLiteral(", ")), inserts.join(QString()));
        FirstValue(ctx, sql, params);
    }
}

// The definitions the shop adds draw their keys from "RPT_ID", which the catalogue's
// own keys never went through: the counter is put at the largest key of REPORT (a
// missing row is created there, a lagging one raised), so the next definition saved
// takes the key above it. A counter already above is left alone: it has handed out
// keys whose rows may be on their way.
void StartReportSequence(SchemaContext& ctx)
{
    bool ok = false;
    const QVariant top = FirstValue(ctx, QStringLiteral("SELECT MAX(RPT_ID) FROM REPORT"), {}, &ok);
    if (!ok || !top.isValid() || top.toLongLong() <= 0)
        return;
    ctx.run(QStringLiteral("EXECUTE BLOCK (HIGHEST INTEGER = :HIGHEST) AS BEGIN "
                           "IF (EXISTS (SELECT 1 FROM SEQUENCES WHERE SEQ_NAME = 'RPT_ID' AND SEQ_STATUS = 'A')) THEN "
                           "UPDATE SEQUENCES SET SEQ_VALUE = :HIGHEST "
                           "WHERE SEQ_NAME = 'RPT_ID' AND SEQ_STATUS = 'A' AND COALESCE(SEQ_VALUE, 0) < :HIGHEST; "
                           "ELSE "
                           "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER) "
                           "VALUES ('RPT_ID', 1, 1, 99999999, :HIGHEST, 'A', 'ADM'); "
                           "END"),
            {{QStringLiteral("HIGHEST"), top.toLongLong()}});
}
