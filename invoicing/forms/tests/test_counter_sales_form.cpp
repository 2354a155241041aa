// The back office's query of the counter's sales on the seeded shop: the date check,
// each filter, the count, average ticket and amounts (an all-cancelled selection
// included), the marks, and the list printed grouped by day read back from its PDF.

#include "invoicing/CounterSales.h"
#include "invoicing/forms/TFrmSaleEcf.h"
#include "invoicing/forms/tests/BrowserFixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/PanelStatusBar.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace invoicetest {
namespace {

// Runs the window that lists the counter's sales against six hand-made sales and compares the
// rows, the status bar and the printed list with figures worked out from them. SetUp adds a second
// terminal and operator, the sales and one stored XML, then opens the window with March 2020 as
// its period. The tests then set filters, press btnSeach and read the result from the window's own
// dataset, which the report also takes as its source. Changing an amount, a date or a terminal in
// the inserts shifts the expected ids, averages and totals together.
class CounterSalesTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        // Sales 802, 804 and 805 name terminal 2 and operator 2, so both are added here before the
        // sales.
        exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION) VALUES (2, 2, 'CAIXA 02')"));
        exec(QStringLiteral("INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) "
                            "VALUES (2, 'OPERADOR DOIS', 'OP2', 'A')"));
        // March 2020: three sales of 10,00 (one with 0,50 off 10,50), one cancelled of
        // 20,00, a SAT sale of 5,00 with its XML and one without it, on terminals 1 and 2.
        const char* const sales[] = {
            "(800, 11, 1, 1, '2020-03-03', 'N', 10.00, 0, NULL, 'N', '2020-03-03 09:00')",
            "(801, 12, 1, 1, '2020-03-03', NULL, 10.50, 0.50, NULL, 'N', '2020-03-03 10:00')",
            "(802, 13, 2, 2, '2020-03-04', 'N', 10.00, 0, NULL, 'N', '2020-03-04 11:00')",
            "(803, 14, 1, 1, '2020-03-04', 'S', 20.00, 0, NULL, 'N', '2020-03-04 12:00')",
            "(804, 15, 2, 2, '2020-03-05', 'N', 5.00, 0, 'CFe35200311222333000181590000000000151234567890', 'S', '2020-03-05 13:00')",
            "(805, 16, 2, 2, '2020-03-05', 'N', 7.00, 0, 'CFe35200311222333000181590000000000161234567891', 'S', '2020-03-05 14:00')",
        };
        // Each row ends in a parenthesis that chopped(1) removes, so that the values common to all
        // six can be appended: receipt number 0, customer 1, status 'A' and company 1. Sale 800
        // thus ends in '2020-03-03 09:00', 0, 1, 'A', 1).
        for (const char* row : sales)
            exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, POS_NUMBER, PST_ID, UPS_ID, SYS_DATE, POS_CANCEL, "
                                "POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_KEYACCESS, POS_TYPEEQPT, POS_DATEHOUR, POS_CCF, "
                                "PEO_ID, POS_STATUS, COP_ID) VALUES ") +
                 QString::fromLatin1(row).chopped(1) + QStringLiteral(", 0, 1, 'A', 1)"));
        // Replaces the 0 put in above with the sale's own number, so sale 802 holds 13 in both
        // columns, the number the receipt filter is tried with.
        exec(QStringLiteral("UPDATE POINTSALE SET POS_CCF = POS_NUMBER WHERE POS_ID BETWEEN 800 AND 805"));
        // Sale 805 is also of type 'S' but gets no row here; that difference is what the cbSat
        // filter is tested on.
        exec(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, SYS_DATE, PSL_XML, PSL_STATUS, PSL_TYPE) "
                            "VALUES (1, 804, 2, '2020-03-05', '<CFe/>', 'A', 'V')"));
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmSaleEcf"));
        f->type(QStringLiteral("dtStartEcf"), QStringLiteral("01032020"));
        f->type(QStringLiteral("dtEndEcf"), QStringLiteral("31032020"));
    }

    invoicing::TFrmSaleEcf* window() const { return f->as<invoicing::TFrmSaleEcf>(); }
    // The ids in the order of the list. The walk moves the window's own cursor, so it is put back
    // on the first row for whatever the test does next.
    QList<int> listed() const
    {
        QList<int> out;
        ClientDataSet& rows = *window()->cdsSaleEcf;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << rows.FieldByName(QStringLiteral("POS_ID"))->asInteger();
        rows.First();
        return out;
    }
    // Panel 0 holds the count and the average ticket, panel 1 the amounts.
    QString panel(int i) const { return window()->StatusBar1->panelText(i); }
};

// Either date missing gives the same message and puts the focus on the start date; a reversed
// period puts it on the end date, the one to correct.
TEST_F(CounterSalesTest, aMissingOrReversedDateStopsTheSearch)
{
    const struct {
        const char* from;
        const char* to;
        const char* message;
        const char* focus;
    } cases[] = {
        {"", "31032020", "Infome a data da Venda ", "dtStartEcf"},
        {"01032020", "", "Infome a data da Venda ", "dtStartEcf"},
        {"31032020", "01032020", "A Data Final deve ser maior ou igual à Data Inicial !", "dtEndEcf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        f->type(QStringLiteral("dtStartEcf"), QString::fromLatin1(c.from));
        f->type(QStringLiteral("dtEndEcf"), QString::fromLatin1(c.to));
        // Drops boxes left from the case before, since the check below wants exactly one message.
        f->boxes().clear();
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(f->focused(), QString::fromLatin1(c.focus));
        // A dataset that was never opened passes as well as an open, empty one; Active is asked
        // first so that a closed one is not asked for its rows.
        EXPECT_FALSE(window()->cdsSaleEcf->Active() && !window()->cdsSaleEcf->IsEmpty());
    }
}

// The amounts are net of the discount: 10,00 + (10,50 - 0,50) + 10,00 + 5,00 + 7,00 = 42,00, and
// 42,00 / 5 gives the ticket of 8,40. Sale 801 has NULL as its cancel mark and still counts as not
// cancelled. For the cancelled sale the 20,00 stands in both the cancelled and the sales amount,
// so the net is 0,00, while the count leaves it out.
TEST_F(CounterSalesTest, eachFilterNarrowsTheSalesAndTheTotalsFollow)
{
    const struct {
        const char* name;
        std::function<void(FormDriver&)> set;
        QList<int> sales;
        const char* count;
        const char* amounts;
    } cases[] = {
        {"the period, not cancelled", [](FormDriver&) {}, {800, 801, 802, 804, 805},
         "Qtde Vendas: 05 - Ticket Médio: R$ 8,40",
         "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 42,00   /   Venda Liquida: R$ 42,00"},
        {"terminal 2", [](FormDriver& d) { d.type(QStringLiteral("edtCash"), QStringLiteral("2")); }, {802, 804, 805},
         "Qtde Vendas: 03 - Ticket Médio: R$ 7,33",
         "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 22,00   /   Venda Liquida: R$ 22,00"},
        {"operator 1", [](FormDriver& d) { d.type(QStringLiteral("edtIdOperador"), QStringLiteral("1")); }, {800, 801},
         "Qtde Vendas: 02 - Ticket Médio: R$ 10,00",
         "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 20,00   /   Venda Liquida: R$ 20,00"},
        {"receipt 13", [](FormDriver& d) { d.type(QStringLiteral("edtNumberEcf"), QStringLiteral("13")); }, {802},
         "Qtde Vendas: 01 - Ticket Médio: R$ 10,00",
         "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 10,00   /   Venda Liquida: R$ 10,00"},
        {"SAT with its XML", [](FormDriver& d) { d.tick(QStringLiteral("cbSat"), true); }, {804},
         "Qtde Vendas: 01 - Ticket Médio: R$ 5,00",
         "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 5,00   /   Venda Liquida: R$ 5,00"},
        // Every listed sale is cancelled: the ticket has no sale to divide by.
        {"cancelled", [](FormDriver& d) { d.choose(QStringLiteral("rgCancelado"), QStringLiteral("Sim")); }, {803},
         "Qtde Vendas: 00 - Ticket Médio: R$ 0,00",
         "Valor Cancel: R$ 20,00   /    Valor Vendas: R$ 20,00   /   Venda Liquida: R$ 0,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One window serves all the cases, so each starts from cleared filters. Otherwise terminal
        // 2 would still be set when operator 1 is tried, and no seeded sale has both.
        for (const char* name : {"edtCash", "edtIdOperador", "edtNumberEcf"})
            f->type(QString::fromLatin1(name), QString());
        f->tick(QStringLiteral("cbSat"), false);
        f->choose(QStringLiteral("rgCancelado"), QStringLiteral("Não"));
        c.set(*f);
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
        EXPECT_EQ(listed(), c.sales);
        EXPECT_EQ(panel(0), QString::fromUtf8(c.count));
        EXPECT_EQ(panel(1), QString::fromUtf8(c.amounts));
    }
}

TEST_F(CounterSalesTest, marksToggleAndAToggledRowUntiksMarkAll)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    // Unmarked rows add nothing to the joined text, so its length is the number of marked rows and
    // not their position.
    const auto marks = [this] {
        QStringList out;
        ClientDataSet& rows = *window()->cdsSaleEcf;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << rows.FieldByName(QStringLiteral("X"))->asString().trimmed();
        rows.First();
        return out.join(QString());
    };
    f->tick(QStringLiteral("cbMarca"), true);
    EXPECT_EQ(marks(), QStringLiteral("XXXXX"));
    EXPECT_EQ(window()->cbMarca->text(), QStringLiteral("Desmarcar Todos"));
    // Space works on the current row, the first one here because marks() ends by going back to it.
    // One mark of the five goes, and "mark all" no longer holds.
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_Space);
    EXPECT_EQ(marks(), QStringLiteral("XXXX"));
    EXPECT_FALSE(window()->cbMarca->isChecked());
}

// The default filter leaves out the cancelled sale 803, so 4 March totals 10,00 and not 30,00. The
// other days give 10,00 + 10,00 = 20,00 and 5,00 + 7,00 = 12,00.
TEST_F(CounterSalesTest, theListPrintsGroupedByDayWithTheirTotals)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    // The report takes the company's dataset beside the sales, so the company is loaded before the
    // report is built.
    ASSERT_TRUE(conexao->LoadCompanyMail(kCompany));
    CounterSalesReport report(*window()->cdsSaleEcf, *conexao->cdsCompany);
    const QString pdf = TestEnv::newDir(QStringLiteral("vendas-ecf")) + QStringLiteral("/vendas.pdf");
    RenderReportPdf(report.ppReport1, pdf);
    const PdfText text = ReadPdfText(pdf);
    ASSERT_TRUE(text.error.isEmpty()) << text.error.toStdString();
    // The texts have to follow one another in this order, which is what shows each total standing
    // after the sales of its own day.
    EXPECT_TRUE(text.inOrder({QStringLiteral("Vendas ECF"), QStringLiteral("Nro ECF Cliente Valor Venda Data Hora Cancelado"),
                              QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("Total 03/03/2020 20,00"),
                              QStringLiteral("13"), QStringLiteral("Total 04/03/2020 10,00"), QStringLiteral("15"),
                              QStringLiteral("16"), QStringLiteral("Total 05/03/2020 12,00"),
                              QStringLiteral("Total Geral 42,00")}))
        << text.allLines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace invoicetest
