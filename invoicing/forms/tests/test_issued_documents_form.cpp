// The issued-document browser on the seeded shop: the dates' checks, the NF-e search
// under each filter with its totals and numbering gaps, the counter-sale documents
// with theirs, and the marks.

#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "core/base/Config.h"
#include "invoicing/forms/InvoicingForms.h"
#include "invoicing/forms/TFrmNfeEmitidaSaida.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ModalDriver.h"

#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace invoicetest {
namespace {

// Drives the issued-document window against a freshly seeded database and compares its lists,
// labels and printout with figures worked out from the seed. SetUp opens the connection, the data
// module and the session, inserts invoices and counter sales of March 2020, and creates the form
// last; TearDown starts from the form and works back. A test types a period, sets filters, presses
// btnSeach and reads the numbers back from the window's datasets. Modal handlers are queued before
// the action that opens the modal. The expected totals, gaps and marks depend on the seeded rows,
// so a changed row means recalculating them.
class IssuedBrowserTest : public InvoiceFixture
{
protected:
    // Registered once for the suite, because SetUp asks FormDriver for the form by its class name.
    static void SetUpTestSuite() { RegisterInvoicingForms(); }

    void SetUp() override
    {
        InvoiceFixture::SetUp();
        // Config() is shared by the whole process, so it starts from defaults here and is put back
        // in TearDown; otherwise one test's settings would reach the next.
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        // A failed connection leaves SetUp here with conexao and f still null; the reset calls in
        // TearDown accept that.
        ASSERT_TRUE(ConnectDataBase(path));
        conexao = std::make_unique<TDmConexao>();
        CurrentSession().logOn(path, {kUser, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
        // March 2020: invoices 10, 11 and 14 processed (14 with a cancellation started),
        // 12 cancelled, 13 still open; Bruno's 11 left the shop in April.
        const char* const invoices[] = {
            "(60, 1, 10, '2020-03-02', NULL, 'P', 1, 100.00, 90.00, 18.00, 2.00, 1.00, NULL)",
            "(61, 2, 11, '2020-03-05', '2020-04-02', 'P', 1, 50.50, 50.00, 9.00, 0, 0, NULL)",
            "(62, 1, 14, '2020-03-20', NULL, 'P', 4, 10.00, 10.00, 1.80, 0, 0, 'CLIENTE DESISTIU DA COMPRA')",
            "(63, 1, 12, '2020-03-10', NULL, 'C', 1, 30.00, 30.00, 0, 0, 0, 'ERRO DE DIGITACAO NO PEDIDO')",
            "(64, 1, 13, '2020-03-12', NULL, 'O', 1, 40.00, 40.00, 0, 0, 0, NULL)",
        };
        // chopped(1) drops the row's closing bracket so that the shared USU_ID, PAY_ID and COP_ID
        // can follow: "(60, ..., NULL)" becomes "(60, ..., NULL, 1, 1, 1)". A new row must
        // therefore end in its bracket, with nothing after it.
        for (const char* row : invoices)
            exec(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, DVS_NUMBER, DVS_DATE, DVS_DATEDELIVERY, "
                                "DVS_STATUS, TPT_ID, DVS_VALUETOTGERAL, DVS_VALUETOTUNIT, DVS_VALUEICMS, "
                                "DVS_VALUEICMSST, DVS_VALUEIPI, DVS_MESSAGECANCEL, USU_ID, PAY_ID, COP_ID) VALUES ") +
                 QString::fromLatin1(row).chopped(1) + QStringLiteral(", 1, 1, 1)"));
        // Counter-sale documents of the same month: two normal, one cancelled, one off-line.
        const char* const sales[] = {
            "(600, 5, 1, 'S', '2020-03-03', 'N', 'NORMAL', 12.50, '2020-03-03 10:00')",
            "(601, 6, 1, 'S', '2020-03-04', NULL, 'NORMAL', 7.50, '2020-03-04 11:00')",
            "(602, 7, 1, 'S', '2020-03-04', 'S', 'NORMAL', 20.00, '2020-03-04 12:00')",
            "(603, 8, 2, 'S', '2020-03-06', 'N', 'OFF LINE', 3.00, '2020-03-06 13:00')",
        };
        // The same bracket trick as for the invoices. Row 601 has a NULL POS_CANCEL on purpose:
        // the searches below expect it to count as not cancelled, just like 'N'.
        for (const char* row : sales)
            exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, POS_NUMBER, POS_SERIE, POS_TYPEEQPT, SYS_DATE, "
                                "POS_CANCEL, POS_MFEMODEEMISSION, POS_VALUETOTGERAL, POS_DATEHOUR, PST_ID, PEO_ID, "
                                "UPS_ID, POS_STATUS, POS_CCF, COP_ID) VALUES ") +
                 QString::fromLatin1(row).chopped(1) + QStringLiteral(", 1, 1, 1, 'A', 90, 1)"));
        // The form comes last, when the connection, the session and the rows it may read are
        // already in place.
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmNfeEmitidaSaida"));
    }

    void TearDown() override
    {
        // The form goes before the data module, and the connection is closed before the base
        // fixture takes its database down.
        f.reset();
        conexao.reset();
        CurrentSession().clear();
        SqlConection().close();
        Config() = TConfig();
        InvoiceFixture::TearDown();
    }

    TFrmNfeEmitidaSaida* window() const { return f->as<TFrmNfeEmitidaSaida>(); }

    // Types the purchase-date range as eight digits, day, month and year without separators. The
    // default covers March 2020, the month of the seed; the two exit dates are left alone.
    void period(const char* from = "01032020", const char* to = "31032020")
    {
        f->type(QStringLiteral("dtBuyIni"), QString::fromLatin1(from));
        f->type(QStringLiteral("dtBuyFin"), QString::fromLatin1(to));
    }

    // Walks the dataset from the first row and collects one integer field in row order, so
    // comparisons with the result check the order as well as the contents.
    static QList<int> column(ClientDataSet& rows, const char* field)
    {
        QList<int> out;
        // A search that was refused leaves the dataset closed; this gives an empty list, the same
        // as a search that found nothing.
        if (!rows.Active())
            return out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << rows.FieldByName(QString::fromUtf8(field))->asInteger();
        // Puts the cursor back on the first row, since the window shares this dataset and the walk
        // has left it at the end.
        rows.First();
        return out;
    }
    QList<int> numbers() const { return column(*window()->module().cdsConsultSale, "NF-E"); }
    QList<int> coupons() const { return column(*window()->cdsSaleEcf, "POS_NUMBER"); }

    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<FormDriver> f;
};

TEST_F(IssuedBrowserTest, DatesMissingOrOutOfOrderStopTheSearch)
{
    // Each case fills the four date fields and names the single message expected and the control
    // that must take the focus. With one end of a range given, the focus goes to the missing end;
    // with nothing given, it goes to the first purchase date. The last case has both ends, but 1
    // March comes before 31 March, so the final date is the one to correct.
    const struct {
        const char* buyIni;
        const char* buyFin;
        const char* saleIni;
        const char* saleFin;
        const char* message;
        const char* focus;
    } cases[] = {
        {"", "", "", "", "Informe uma Data para pesquisa !", "dtBuyIni"},
        {"01032020", "", "", "", "Informe uma Data Final para pesquisa !", "dtBuyFin"},
        {"", "31032020", "", "", "Informe uma Data Inicial para pesquisa !", "dtBuyIni"},
        {"", "", "01032020", "", "Informe uma Data Final para pesquisa !", "dtSaleFin"},
        {"", "", "", "31032020", "Informe uma Data Inicial para pesquisa !", "dtSaleIni"},
        {"31032020", "01032020", "", "", "A Data Final deve ser maior ou igual à Data Inicial !", "dtBuyFin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // All four dates are typed in each case, the empty ones too, so no date is left over from
        // the case before.
        f->type(QStringLiteral("dtBuyIni"), QString::fromLatin1(c.buyIni));
        f->type(QStringLiteral("dtBuyFin"), QString::fromLatin1(c.buyFin));
        f->type(QStringLiteral("dtSaleIni"), QString::fromLatin1(c.saleIni));
        f->type(QStringLiteral("dtSaleFin"), QString::fromLatin1(c.saleFin));
        f->boxes().clear();
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(f->focused(), QString::fromLatin1(c.focus));
        // The dataset has not been opened by this or an earlier case: a refused search stops
        // before it queries.
        EXPECT_FALSE(window()->module().cdsConsultSale->Active());
    }
}

TEST_F(IssuedBrowserTest, EachFilterNarrowsTheInvoiceList)
{
    // The expected numbers follow from the seed: person 2 owns only invoice 11, operation 4 is
    // used only by invoice 14, and company 2 has no invoices since the rows are all inserted with
    // COP_ID 1. A null control means that only the status filters.
    const struct {
        const char* status;
        const char* control;
        const char* value;
        QList<int> expected;
    } cases[] = {
        {"Processado", nullptr, nullptr, {10, 11, 14}},
        {"A Processar", nullptr, nullptr, {13}},
        {"Cancelada \\ Denagada", nullptr, nullptr, {12}},
        {"Processado", "edtCodigo", "2", {11}},
        {"Processado", "edtNfe", "14", {14}},
        {"Processado", "edtCodTypeOperation", "4", {14}},
        {"Processado", "edtEmpId", "2", {}},
    };
    period();
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2=%3").arg(QString::fromUtf8(c.status), QString::fromLatin1(c.control),
                                                      QString::fromLatin1(c.value))
                         .toStdString());
        // Clears the filters of the previous case; otherwise they would combine, and person 2 with
        // invoice 14, for example, would match nothing.
        for (const char* code : {"edtEmpId", "edtCodigo", "edtNfe", "edtCodTypeOperation"})
            f->type(QString::fromLatin1(code), QString());
        // Company 1 is the base for the cases; the last one types 2 over it.
        f->type(QStringLiteral("edtEmpId"), QStringLiteral("1"));
        f->choose(QStringLiteral("cbStatusNfe"), QString::fromUtf8(c.status));
        if (c.control)
            f->type(QString::fromLatin1(c.control), QString::fromLatin1(c.value));
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
        EXPECT_EQ(numbers(), c.expected);
    }
    // Checked after the loop, so it also covers the company 2 case: an empty result raises no
    // message box.
    EXPECT_TRUE(f->boxes().texts().isEmpty());
}

TEST_F(IssuedBrowserTest, ProcessedSearchTotalsGapsAndStartedCancellations)
{
    // No status is chosen here, so the figures also fix the state the window opens in: the 'P'
    // rows 60, 61 and 62 are the ones that count.
    period();
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    const IssuedNfeSummary& s = window()->lastSearch();
    EXPECT_EQ(window()->FirstNumber(), 10);
    EXPECT_EQ(window()->LastNumber(), 14);
    // The processed numbers are 10, 11 and 14. After 11 the next should be 12 but 14 is found,
    // which makes one gap entry covering both 12 and 13. Those numbers do exist, but as a
    // cancelled and an open invoice, outside this search.
    ASSERT_EQ(s.gaps.size(), 1u);
    EXPECT_EQ(s.gaps[0].expected, 12);
    EXPECT_EQ(s.gaps[0].found, 14);
    // Invoice 14 is pending because it is still 'P' yet already has a cancellation text. Invoice
    // 12 has a text too, but its status is already 'C'.
    EXPECT_EQ(TFrmNfeEmitidaSaida::PendingCancelNumbers(), QStringLiteral("14"));
    // Summed over rows 60, 61 and 62: ICMS 18.00 + 9.00 + 1.80 = 28.80, invoices 100.00 + 50.50 +
    // 10.00 = 160.50, products 90.00 + 50.00 + 10.00 = 150.00. ST and IPI come from row 60 alone.
    EXPECT_EQ(f->text(QStringLiteral("lblTotalizadorNfe")),
              QStringLiteral("ICMS: R$ 28,80 - ICMS ST: R$ 2,00 - IPI: R$ 1,00 - NF-E: R$ 160,50  - Produto(s): R$ 150,00"));
    EXPECT_EQ(f->text(QStringLiteral("lblQtde")),
              QStringLiteral("Qtde Marcada(s):0 - Qtde Desemarcada(s):3 - Total Marcada(s): R$ 0,00"));

    // Only the exit range: Bruno's invoice left in April.
    f->type(QStringLiteral("dtBuyIni"), QString());
    // Both purchase dates have to be emptied, since invoice 11 was issued in March and an April
    // purchase range would exclude it.
    f->type(QStringLiteral("dtBuyFin"), QString());
    f->type(QStringLiteral("dtSaleIni"), QStringLiteral("01042020"));
    f->type(QStringLiteral("dtSaleFin"), QStringLiteral("30042020"));
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    EXPECT_EQ(numbers(), QList<int>{11});
    // A single invoice has no neighbour to be compared with, so the gap found by the first search
    // must be gone.
    EXPECT_TRUE(window()->lastSearch().gaps.empty());
}

TEST_F(IssuedBrowserTest, CounterSaleDocumentsByStatusWithTheirTotals)
{
    period();
    // The sales total includes cancelled documents and the net total is sales less cancelled, so
    // the cancelled case reads 20.00 - 20.00 = 0.00. The 20.00 of the processed case is a
    // different sum: 12.50 + 7.50 from documents 5 and 6.
    const struct {
        const char* status;
        QList<int> expected;
        const char* totals;
    } cases[] = {
        {"Processado", {5, 6}, "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 20,00   /   Venda Liquida: R$ 20,00"},
        {"Off Line", {8}, "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 3,00   /   Venda Liquida: R$ 3,00"},
        {"Cancelada", {7}, "Valor Cancel: R$ 20,00   /    Valor Vendas: R$ 20,00   /   Venda Liquida: R$ 0,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        f->choose(QStringLiteral("cbStatus"), QString::fromLatin1(c.status));
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
        EXPECT_EQ(coupons(), c.expected);
        EXPECT_EQ(f->text(QStringLiteral("lblTotalNfce")), QString::fromUtf8(c.totals));
    }
    // The series and number filters, and no status at all (Delete clears it).
    f->key(QStringLiteral("cbStatus"), Qt::Key_Delete);
    // Series 2 holds only document 8, which is off-line. It can appear only because the status has
    // been cleared.
    f->type(QStringLiteral("edtSerie"), QStringLiteral("2"));
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    EXPECT_EQ(coupons(), QList<int>{8});
    // The series must be emptied before the number is tried: document 6 is in series 1, so both
    // filters together would find nothing.
    f->type(QStringLiteral("edtSerie"), QString());
    f->type(QStringLiteral("edtNroEcf"), QStringLiteral("6"));
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    EXPECT_EQ(coupons(), QList<int>{6});
}

TEST_F(IssuedBrowserTest, WithoutInvoicesTheCounterSalePageIsShown)
{
    period();
    // Number 999 matches no invoice, while the period still holds counter sales, so the window has
    // another page worth turning to.
    f->type(QStringLiteral("edtNfe"), QStringLiteral("999"));
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    EXPECT_TRUE(numbers().isEmpty());
    EXPECT_EQ(window()->pgcConsult->currentWidget(), window()->tsNfce);
    EXPECT_TRUE(window()->pnTotalNfce->isVisible());
}

TEST_F(IssuedBrowserTest, MarksOneRowAndAllRows)
{
    period();
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    ClientDataSet& list = *window()->module().cdsConsultSale;
    // Puts the cursor on invoice 10, worth 100.00, because the space key marks the current row of
    // the grid.
    list.First();
    QTest::keyClick(window()->dbgConsultSale, Qt::Key_Space);
    EXPECT_EQ(f->text(QStringLiteral("lblQtde")),
              QStringLiteral("Qtde Marcada(s):1 - Qtde Desemarcada(s):2 - Total Marcada(s): R$ 100,00"));

    // Ticking the box marks the rest and leaves the row already marked as it is: the count goes
    // from 1 to 3, not to 2. The counter-sale list follows the same box, with 12.50 + 7.50 =
    // 20.00.
    f->tick(QStringLiteral("cbMarca"), true);
    EXPECT_EQ(window()->cbMarca->text(), QStringLiteral("Desmarcar Todos"));
    EXPECT_EQ(f->text(QStringLiteral("lblQtde")),
              QStringLiteral("Qtde Marcada(s):3 - Qtde Desemarcada(s):0 - Total Marcada(s): R$ 160,50"));
    EXPECT_EQ(f->text(QStringLiteral("lblQtdeNfce")),
              QStringLiteral("Qtde Marcada(s):2 - Qtde Desemarcada(s):0 - Total Marcada(s): R$ 20,00"));
    f->tick(QStringLiteral("cbMarca"), false);
    EXPECT_EQ(window()->cbMarca->text(), QStringLiteral("Marcar Todos"));
    EXPECT_EQ(f->text(QStringLiteral("lblQtde")),
              QStringLiteral("Qtde Marcada(s):0 - Qtde Desemarcada(s):3 - Total Marcada(s): R$ 0,00"));
}

TEST_F(IssuedBrowserTest, ListPrintBreaksPagesWithTheirTotals)
{
    // 47 processed invoices in May, 1.00 each: a full page of 46 rows and one more.
    for (int i = 0; i < 47; ++i)
        exec(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, DVS_NUMBER, DVS_DATE, DVS_STATUS, TPT_ID, "
                            "DVS_VALUETOTGERAL, DVS_VALUETOTUNIT, DVS_VALUEICMS, DVS_VALUEICMSST, DVS_VALUEIPI, "
                            "USU_ID, PAY_ID, COP_ID) VALUES (:ID, 1, :NUMBER, '2020-05-04', 'P', 1, 1, 1, 0.18, 0, 0, "
                            "1, 1, 1)"),
             {{QStringLiteral("ID"), 700 + i}, {QStringLiteral("NUMBER"), 200 + i}});
    // May holds only the 47 rows just inserted, so the seeded March invoices cannot disturb the
    // page count or the totals.
    period("01052020", "31052020");
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    TextDocument doc;
    // Queued before the press, which returns only after the preview is closed. The document is
    // copied out here because the preview does not outlast its dismissal.
    f->modals().then([&doc](QWidget* m) {
        auto* preview = qobject_cast<TextPrintPreview*>(m);
        ASSERT_NE(preview, nullptr);
        doc = preview->document();
        ModalDriver::dismiss(m);
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnImprimir")));
    // After the last page this is the number of pages: 46 rows on the first and one on the second.
    ASSERT_EQ(doc.pageNumber(), 2);
    EXPECT_EQ(doc.orientation(), TextDocument::Orientation::Landscape);
    const QStringList first = doc.pageText(0);
    // Title, rule, header, rule, 46 rows, rule, page totals, page number.
    ASSERT_EQ(first.size(), 53);
    EXPECT_EQ(first[0], QStringLiteral("Notas Saída Emitidas [ Processado ]"));
    EXPECT_TRUE(first[2].startsWith(QStringLiteral("Codigo  Venda       Saída        Cliente")));
    EXPECT_TRUE(first[4].startsWith(QStringLiteral("700     04/05/2020"))) << first[4].toStdString();
    // The offsets are fixed print columns: the customer starts at 33, under "Cliente" in the
    // header, the invoice number at 85, and the amount is right-aligned in the 12 characters from
    // 105.
    EXPECT_EQ(first[4].mid(33, 12), QStringLiteral("ANA PEREIRA "));
    EXPECT_EQ(first[4].mid(85, 3), QStringLiteral("200"));
    EXPECT_EQ(first[4].mid(105, 12), QStringLiteral("        1,00"));
    // Page totals cover that page only: 46 x 1.00 = 46.00 and, for ICMS, 46 x 0.18 = 8.28.
    EXPECT_EQ(first[51].mid(98), QStringLiteral("Total: ") + QStringLiteral("       46,00       46,00        8,28"
                                                                              "        0,00        0,00"));
    EXPECT_EQ(first[52], QStringLiteral("Página 001"));
    const QStringList second = doc.pageText(1);
    // Rule, header, rule, the last row, rule, page totals, grand totals, page number.
    ASSERT_EQ(second.size(), 8);
    // The last row has code 700 + 46 = 746. It stands at index 3 rather than 4 because the title
    // is printed on the first page only.
    EXPECT_EQ(second[3].left(3), QStringLiteral("746"));
    EXPECT_EQ(second[5].mid(93), QStringLiteral("Total:            1,00           1,00        0,18        0,00        0,00"));
    // The grand total adds both pages: 46.00 + 1.00 = 47.00 and 8.28 + 0.18 = 8.46.
    EXPECT_EQ(second[6].mid(87),
              QStringLiteral("Total Geral:           47,00          47,00        8,46        0,00        0,00"));
    EXPECT_EQ(second[7], QStringLiteral("Pagina(002)"));
}

TEST_F(IssuedBrowserTest, ManualCancelledStatusInactivatesLikeACancellation)
{
    // This invoice is entered and posted through the fixture instead of being inserted as a bare
    // row, so that it has receivables and stock movements for the cancellation to inactivate.
    newInvoice();
    ASSERT_TRUE(done(addItem(kBeans, "2")));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    // Changes only the invoice header, to make it a processed one inside the searched month; its
    // receivables and movements stay as posted.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'P', DVS_NUMBER = 15, DVS_DATE = '2020-03-25' WHERE DVS_ID = :ID"),
         {{QStringLiteral("ID"), saved.value}});
    // Without these two checks the zero counts at the end could pass with nothing ever having been
    // there.
    ASSERT_GT(rows("ACCOUNTRECEIVABLE", saved.value, "ACR_STATUS <> 'I'"), 0);
    ASSERT_GT(rows("PRODUCTXSTOCK", saved.value, "PRS_STATUS <> 'I'"), 0);
    period();
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    ClientDataSet& list = *window()->module().cdsConsultSale;
    // The status change acts on the current row of the list, so the cursor must be on this invoice
    // first.
    ASSERT_TRUE(list.Locate(QStringLiteral("Codigo"), saved.value));

    // Without a choice "&Gravar" asks for one; "&Sair" leaves everything as it was.
    f->modals().then([this](QWidget* m) {
        // within() points the driver at the dialog, so that control names are looked up there and
        // not in the browser behind it.
        f->within(m, [this] {
            f->press(QStringLiteral("btnGravar"));
            EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Selecione o Tipo do Status !")});
            f->press(QStringLiteral("btnSair"));
        });
    });
    // Returns once the queued handler has left the dialog, so the stored status can be read
    // straight away.
    window()->AlterarStatusNFe1Click();
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_STATUS FROM DRIVESALE WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), saved.value}})
                  .toString(),
              QStringLiteral("P"));

    // Handlers serve one modal each, so the second opening needs its own.
    f->modals().then([this](QWidget* m) {
        f->within(m, [this] {
            f->choose(QStringLiteral("rgStatus"), QStringLiteral("Cancelado"));
            f->press(QStringLiteral("btnGravar"));
        });
    });
    window()->AlterarStatusNFe1Click();
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_STATUS FROM DRIVESALE WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), saved.value}})
                  .toString(),
              QStringLiteral("C"));
    // Rows set to 'I' no longer count, so zero means each receivable and movement was inactivated
    // or removed.
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", saved.value, "ACR_STATUS <> 'I'"), 0);
    EXPECT_EQ(rows("PRODUCTXSTOCK", saved.value, "PRS_STATUS <> 'I'"), 0);
    // The search ran again: the invoice left the processed list.
    EXPECT_FALSE(numbers().contains(15));
}

TEST_F(IssuedBrowserTest, ManualProcessedStatusDropsTheStartedCancellation)
{
    period();
    ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    // Code 62 is invoice 14, the one with a started cancellation.
    ASSERT_TRUE(window()->module().cdsConsultSale->Locate(QStringLiteral("Codigo"), 62));
    f->modals().then([this](QWidget* m) {
        f->within(m, [this] {
            f->choose(QStringLiteral("rgStatus"), QStringLiteral("Processado"));
            // The warning appears on choosing the option, before anything is saved, which is why
            // it is checked ahead of "btnGravar".
            EXPECT_EQ(f->boxes().texts(),
                      QStringList{QStringLiteral("Toda NF-e com pendência, deve ser confirmada no site do Sefaz antes "
                                                 "de Atualizar o novo Status no sistema!")});
            f->press(QStringLiteral("btnGravar"));
        });
    });
    window()->AlterarStatusNFe1Click();
    // Status and text are read as one string, with '-' standing for a NULL text. "P-" therefore
    // means processed with the text removed; a text left in place would follow the P instead.
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_STATUS || COALESCE(DVS_MESSAGECANCEL, '-') FROM DRIVESALE WHERE DVS_ID = 62"))
                  .toString(),
              QStringLiteral("P-"));
    // Invoice 14 was the only one pending, so the list of pending numbers ends up empty.
    EXPECT_TRUE(TFrmNfeEmitidaSaida::PendingCancelNumbers().isEmpty());
}

} // namespace
} // namespace invoicetest
