#include "schema/catalogue/DataSteps.h"
#include "schema/catalogue/tests/DataStepFixture.h"

namespace {

class Reports : public DataStepFixture
{
protected:
    void SetUp() override
    {
        DataStepFixture::SetUp();
        tables({"REPORT", "ITEMREPORT", "SEQUENCES", "ITEMPOINTSALE"});
    }
};

TEST_F(Reports, ANewDatabaseGetsEveryDefinitionWithItsFilters)
{
    runTwice(AddReports);

    EXPECT_EQ(value("SELECT COUNT(*) FROM REPORT WHERE RPT_STATUS = 'A' AND RPT_QUERY IS NULL").toInt(), 14);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMREPORT").toInt(), 46);
    EXPECT_EQ(rows("SELECT RPT_ID, RPT_NAME, RPT_MENU FROM REPORT WHERE RPT_ID IN (3, 11, 12, 13) ORDER BY 1"),
              QStringList({"3|FATURAMENTO -> RELAÇÃO DE NOTAS FISICAIS|03",
                           "11|RECEBER -> TITULOS A VENCER \\ VENCIDOS|04",
                           "12|A PAGAR -> TITULOS A VENCER\\VENCIDOS|04",
                           "13|INVENTÁRIO DE PRODUTOS|02"}));
    // Keys in the order of insertion; a filter without a lookup column has none.
    EXPECT_EQ(rows("SELECT IPT_ID, IPT_FILTER, IPT_DATATYPE, IPT_NAME, IPT_TABLE, IPT_FIELD FROM ITEMREPORT "
                   "WHERE RPT_ID = 6 ORDER BY IPT_ID"),
              QStringList({"21|PEO_ID|SER|Cliente|PEOPLE|PEO_NAME",
                           "22|ACR_DATEVENCTO|DAT|Data de Vencimento|ACCOUNTRECEIVABLE|TPT_DESCRIPTION",
                           "23|ACR_ID|INT|Titulo|ACCOUNTRECEIVABLE|null"}));
    EXPECT_EQ(rows("SELECT RPT_ID, IPT_NAME FROM ITEMREPORT WHERE IPT_ID IN (1, 46) ORDER BY IPT_ID"),
              QStringList({"1|Cliente", "14|Data Pagto"}));
    EXPECT_EQ(rows("SELECT SEQ_NAME, SEQ_VALUE FROM SEQUENCES"), QStringList({"IPT_ID|46"}));
}

TEST_F(Reports, FilterKeysContinueTheCounterOfTheCounterSaleItems)
{
    exec("INSERT INTO ITEMPOINTSALE (POS_ID, PST_ID, IPT_ID) VALUES (1, 1, 120)");
    AddReports(*ctx);
    EXPECT_EQ(rows("SELECT MIN(IPT_ID), MAX(IPT_ID) FROM ITEMREPORT"), QStringList({"121|166"}));

    exec("UPDATE SEQUENCES SET SEQ_VALUE = 500");
    exec("DELETE FROM ITEMREPORT WHERE RPT_ID = 13");
    exec("DELETE FROM REPORT WHERE RPT_ID = 13");
    AddReports(*ctx);
    EXPECT_EQ(rows("SELECT IPT_ID FROM ITEMREPORT WHERE RPT_ID = 13"), QStringList({"501"}));
}

TEST_F(Reports, DefinitionsTheShopChangedStayAndDeletedOnesComeBack)
{
    AddReports(*ctx);
    exec("UPDATE REPORT SET RPT_NAME = 'PAGOS DO MES', RPT_STATUS = 'I' WHERE RPT_ID = 5");
    exec("DELETE FROM ITEMREPORT WHERE RPT_ID = 9");
    exec("DELETE FROM REPORT WHERE RPT_ID = 9");
    exec("DELETE FROM ITEMREPORT WHERE RPT_ID = 3 AND IPT_FILTER = 'SLM_ID'");

    AddReports(*ctx);

    EXPECT_EQ(rows("SELECT RPT_NAME, RPT_STATUS FROM REPORT WHERE RPT_ID = 5"), QStringList({"PAGOS DO MES|I"}));
    EXPECT_EQ(rows("SELECT IPT_ID, IPT_FILTER, IPT_NAME FROM ITEMREPORT WHERE RPT_ID = 9 ORDER BY IPT_ID"),
              QStringList({"47|COP_ID|Empresa", "48|DVS_DATE|Data de Venda", "49|PRD_ID|Produto"}));
    // Filters come only with their definition.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMREPORT WHERE RPT_ID = 3").toInt(), 3);
}

// A definition whose filters cannot all be written is not left half seeded: an
// upgrade cut there, or one that failed there, leaves it out, and the next run writes
// it whole.
TEST_F(Reports, ADefinitionGoesInWithAllItsFiltersOrNotAtAll)
{
    exec("CREATE EXCEPTION NOFILTER 'filtro recusado'");
    exec("CREATE TRIGGER ITEMREPORT_REFUSE FOR ITEMREPORT BEFORE INSERT AS BEGIN "
         "IF (NEW.RPT_ID = 4 AND NEW.IPT_FILTER = 'ACP_ID') THEN EXCEPTION NOFILTER; END");
    AddReports(*ctx);
    ASSERT_EQ(ctx->failures.size(), 1);
    EXPECT_TRUE(ctx->failures.first().contains(QLatin1String("NOFILTER")));
    ctx->failures.clear();
    EXPECT_EQ(value("SELECT COUNT(*) FROM REPORT WHERE RPT_ID = 4").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMREPORT WHERE RPT_ID = 4").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM REPORT").toInt(), 13);

    exec("DROP TRIGGER ITEMREPORT_REFUSE");
    AddReports(*ctx);
    EXPECT_EQ(rows("SELECT IPT_FILTER FROM ITEMREPORT WHERE RPT_ID = 4 ORDER BY IPT_ID"),
              QStringList({"SUP_ID", "ACP_DATEVENCTO", "ACP_ID", "PAY_ID"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMREPORT").toInt(), 46);
}

// The definitions the shop saves draw "RPT_ID": the counter starts at the catalogue's
// largest key, or at the shop's own when it added some by hand, so the first save
// does not meet a seeded key; a counter ahead is never put back.
TEST_F(Reports, TheDefinitionCounterStartsAboveEveryKeyOfTheCatalogue)
{
    struct Case {
        const char* name;
        const char* before; // statement run after the seeding, or null
        const char* counter;
    };
    const Case cases[] = {
        {"missingCounter", nullptr, "14"},
        {"handMadeDefinition", "INSERT INTO REPORT (RPT_ID, RPT_NAME, RPT_STATUS) VALUES (40, 'DA LOJA', 'A')", "40"},
        {"laggingCounter", "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('RPT_ID', 3, 'A')", "14"},
        {"counterAhead", "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('RPT_ID', 90, 'A')", "90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM SEQUENCES");
        exec("DELETE FROM ITEMREPORT");
        exec("DELETE FROM REPORT");
        AddReports(*ctx);
        if (c.before)
            exec(QString::fromLatin1(c.before));
        runTwice(StartReportSequence);
        EXPECT_EQ(rows("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'RPT_ID'"), QStringList({c.counter}));
    }
    // Nothing to start from: the first draw makes the row.
    exec("DELETE FROM SEQUENCES");
    exec("DELETE FROM ITEMREPORT");
    exec("DELETE FROM REPORT");
    runTwice(StartReportSequence);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SEQUENCES").toInt(), 0);
}

} // namespace
