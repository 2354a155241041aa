// The counter's document list worked as the operator works it, on a copy of the test
// shop with sales of two terminals: the search with its refusals and totals, ticks
// and sorting, the period reports read back from their PDF, the sale's data with the
// retransmission of an off-line NFC-e, and the numbers kept for voiding sent to a
// simulated authority each test starts.
#include "pos/forms/TFrmDataTicket.h"
#include "pos/forms/TFrmSaleEcf.h"
#include "pos/NfceEmission.h"
#include "pos/SaleDocuments.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/NfceTerminal.h"
#include "pos/testsupport/PosFixture.h"

#include "core/base/Config.h"
#include "core/base/testsupport/TestQueries.h"
#include "core/base/testsupport/TrustedMailServer.h"
#include "core/conexao/TDmConexao.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/sql/SqlConnections.h"
#include "core/conexao/SecretProtection.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/system/SystemInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/fiscal/NfeVoiding.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/net/ZipArchive.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PanelStatusBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QDir>
#include <QFile>
#include <QAbstractItemModel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// Works the counter's sale list through FormDriver on a copied shop: tests insert sales with a
// chosen terminal, number, CCF and date, search, and compare list, status bar, boxes, PDFs, mail
// and database. SetUp gives the program a home directory of its own and load() builds the terminal
// module; open() then puts the form on that module. Because load() destroys the form, terminal
// settings are changed and NFC-e sales emitted before open(). Emission, voiding and mail talk to a
// simulated authority and a local mail server.
class SaleDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = TestEnv::newDir(QStringLiteral("documents-home"));
        previousHome = qgetenv("TIVRA_HOME");
        qputenv("TIVRA_HOME", home.toLocal8Bit());
        // The settings outlive a single test, so they are replaced by fresh ones once the home
        // directory has changed; TearDown does the same after restoring it, so that the next test
        // inherits nothing.
        Config() = TConfig();
        path = CopyPosShop(QStringLiteral("documents"));
        db.open(ScratchDbParams(path));
        load();
    }
    void TearDown() override
    {
        // The form works on *ecf and ecf on db, so they go in that order and the connection is
        // closed after them.
        f.reset();
        ecf.reset();
        bed.reset();
        db.close();
        // qgetenv gives an empty array for a variable that was unset as well as for an empty one;
        // both end up unset here.
        if (previousHome.isEmpty())
            qunsetenv("TIVRA_HOME");
        else
            qputenv("TIVRA_HOME", previousHome);
        QDir(home).removeRecursively();
        Config() = TConfig();
    }

    void load()
    {
        // The form has to go first, since it was built on the module replaced in the next line. A
        // new module reads the terminal from the database again, which is how settings changed by
        // SQL take effect. Afterwards f is empty until open() is called.
        f.reset();
        ecf = std::make_unique<TDmBasicEcf>(db);
        ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
        ASSERT_TRUE(ecf->OpenOperator(kOperator));
    }
    void exec(const QString& sql, const QVariantMap& params = {}) { ExecOrFail(db, sql, params); }
    QString value(const QString& sql, const QVariantMap& params = {})
    {
        // Trimmed, so that blanks padding a column do not enter the comparisons.
        return db.queryValue(sql, params).toString().trimmed();
    }

    // A sale of `terminal` with its document number, CCF and total; `cancelled` 'S'.
    void sale(int posId, int terminal, int number, qint64 cents, bool cancelled = false, int ccf = 1,
              const QDate& day = QDate::currentDate(), const QString& mode = QStringLiteral("NORMAL"))
    {
        // A single cash payment equal to the total, so there is no change and the amount can be
        // read straight from the cents passed in.
        InsertSale(db, {.posId = posId, .terminal = terminal, .date = day, .total = Cents(cents),
                        .payments = {{kCash, Cents(cents)}}, .mode = mode});
        // Matched by sale and terminal together, because the same POS_ID can exist on two
        // terminals, as sale 5 does in one test. The series is 1 for every sale made here.
        exec(QStringLiteral("UPDATE POINTSALE SET POS_NUMBER = :N, POS_SERIE = 1, POS_CCF = :C, POS_CANCEL = :X "
                            "WHERE POS_ID = :P AND PST_ID = :T"),
             {{"N", number}, {"C", ccf}, {"X", cancelled ? "S" : "N"}, {"P", posId}, {"T", terminal}});
    }
    // A documented sale: a key and a stored XML row.
    void document(int posId, int terminal, const QString& key)
    {
        exec(QStringLiteral("UPDATE POINTSALE SET POS_KEYACCESS = :K WHERE POS_ID = :P AND PST_ID = :T"),
             {{"K", key}, {"P", posId}, {"T", terminal}});
        // The row's id is built from sale and terminal, as in 61 on terminal 1 giving 611. It
        // stays unique as long as terminal numbers have one digit.
        exec(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, SYS_DATE, PSL_XML, PSL_STATUS, PSL_TYPE) "
                            "VALUES (:ID, :P, :T, CURRENT_TIMESTAMP, '<nfeProc/>', 'A', 'R')"),
             {{"ID", posId * 10 + terminal}, {"P", posId}, {"T", terminal}});
    }

    void open()
    {
        f = std::make_unique<FormDriver>(new TFrmSaleEcf(*ecf));
    }
    // Needs open() first, as it goes through f.
    TFrmSaleEcf* form() const { return f->as<TFrmSaleEcf>(); }
    QString panel(int i) const { return form()->StatusBar1->panelText(i); }
    // Returns the texts as the grid shows them, so a cancelled sale reads SIM and not S. Rows are
    // read by index instead of stepping the cursor, and an empty list gives an empty result.
    QStringList column(ClientDataSet& list, const char* name)
    {
        QStringList out;
        const int field = list.FieldByName(QString::fromLatin1(name))->index();
        for (int r = 0; r < list.VisibleRowCount(); ++r)
            out << list.DisplayTextAt(r, field).trimmed();
        return out;
    }

    // The NFC-e terminal against a simulated authority.
    void nfceTerminal()
    {
        // The authority is running and installed as the default before the terminal is set up for
        // it. load() comes last so that the module sees the new terminal settings; it also drops
        // an open form.
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("documents-sim")));
        bed->start();
        bed->authority().installAsDefault();
        UseNfceTerminal(db, *bed);
        load();
    }

    // Sale `posId` of this terminal emitted (authorised, or signed off line with the
    // terminal back to normal afterwards).
    void offLineSale(int posId) { nfceSale(posId, true); }
    void nfceSale(int posId, bool offLine)
    {
        // An empty text means success, anything else is the reason for the failure. load() then
        // rebuilds the module from the database as the emission left it, so a form has to be
        // opened after this and not before.
        const QString failure = EmitTestNfce(db, posId, offLine);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        load();
    }

    QString home, path;
    QByteArray previousHome;
    // Declared ahead of the module and the form: members are destroyed in reverse order, so those
    // two would go before the connection even without the resets in TearDown.
    DbConnection db;
    std::unique_ptr<TDmBasicEcf> ecf;
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<FormDriver> f;
};

TEST_F(SaleDocumentsTest, SearchListsEveryTerminalsSalesWithTheirTotals)
{
    sale(1, kTerminal, 101, 1000, true); // cancelled
    sale(2, kTerminal, 102, 2000);
    sale(3, kTerminal, 103, 3000);
    sale(4, kOtherTerminal, 201, 4000);
    sale(5, kTerminal, 104, 5000, false, 0);                                               // no CCF
    sale(6, kTerminal, 105, 6000, false, 1, QDate::currentDate(), QStringLiteral("OFF LINE")); // off line
    sale(7, kTerminal, 106, 7000, false, 1, QDate::currentDate().addDays(-3));                // before the period
    // Left out for its status alone: the UPDATE that follows gives it a CCF and marks it as not
    // cancelled, like the sales that are listed.
    InsertSale(db, {.posId = 8, .status = QLatin1Char('D'), .total = Cents(8000), .payments = {{kCash, Cents(8000)}}});
    exec(QStringLiteral("UPDATE POINTSALE SET POS_CCF = 1, POS_CANCEL = 'N' WHERE POS_ID = 8"));
    open();
    EXPECT_EQ(form()->dtStartEcf->value(), QDate::currentDate());
    EXPECT_FALSE(form()->cdsSaleEcf->Active()); // nothing searched on opening

    f->press(QStringLiteral("btnSeach"));
    EXPECT_EQ(column(*form()->cdsSaleEcf, "POS_NUMBER"), QStringList({"102", "103", "201"}));
    EXPECT_EQ(column(*form()->cdsSaleEcf, "PST_ID"), QStringList({"1", "1", "2"}));
    // Sales 102, 103 and 201 pass the filters: 20,00 + 30,00 + 40,00 = 90,00, and 90,00 / 3 =
    // 30,00 for the average. The count is padded to two digits.
    EXPECT_EQ(panel(0), QStringLiteral("Qtde Vendas: 03 - Ticket Médio: R$ 30,00"));
    EXPECT_EQ(panel(1), QStringLiteral("Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 90,00   /   Venda Liquida: R$ 90,00"));

    f->choose(QStringLiteral("cbVendaCancel"), QStringLiteral("Sim"));
    f->press(QStringLiteral("btnSeach"));
    EXPECT_EQ(column(*form()->cdsSaleEcf, "POS_NUMBER"), QStringList({"101"}));
    EXPECT_EQ(column(*form()->cdsSaleEcf, "POS_CANCEL"), QStringList({"SIM"}));
    EXPECT_EQ(panel(0), QStringLiteral("Qtde Cancelada: 01"));
    // The cancelled 10,00 counts both as sold and as cancelled, so the net is 10,00 - 10,00 =
    // 0,00.
    EXPECT_EQ(panel(1), QStringLiteral("Valor Cancel: R$ 10,00   /    Valor Vendas: R$ 10,00   /   Venda Liquida: R$ 0,00"));
    // Every row cancelled: no sale to average, the ticket is zero.
    EXPECT_EQ(SaleCountPanelText(SumSaleDocuments(*form()->cdsSaleEcf), false),
              QStringLiteral("Qtde Vendas: 00 - Ticket Médio: R$ 0,00"));

    f->choose(QStringLiteral("cbVendaCancel"), QStringLiteral("Não"));
    f->choose(QStringLiteral("cbStatus"), QStringLiteral("Off Line"));
    f->press(QStringLiteral("btnSeach"));
    EXPECT_EQ(column(*form()->cdsSaleEcf, "POS_NUMBER"), QStringList({"105"}));
    f->choose(QStringLiteral("cbStatus"), QStringLiteral("Processado"));
    // The code field is matched with the document number and not with POS_ID: 201 finds sale 4.
    f->type(QStringLiteral("edtCodigo"), QStringLiteral("201"));
    f->press(QStringLiteral("btnSeach"));
    EXPECT_EQ(column(*form()->cdsSaleEcf, "POS_ID"), QStringList({"4"}));
    f->type(QStringLiteral("edtCodigo"), QString());
    // All sales here are in series 1, so nothing is found; the totals panel is then blank instead
    // of showing zeros.
    f->type(QStringLiteral("edtSerie"), QStringLiteral("2"));
    f->press(QStringLiteral("btnSeach"));
    EXPECT_TRUE(form()->cdsSaleEcf->IsEmpty());
    EXPECT_TRUE(panel(1).isEmpty());

    // A missing date: the warning, that date focused, the list as it was.
    f->type(QStringLiteral("edtSerie"), QString());
    // Fills the list with the three sales again, so the checks below can tell a list left as it
    // was from one emptied by the refusal.
    f->press(QStringLiteral("btnSeach"));
    const struct {
        const char* date;
        const char* shown;
    } missing[] = {{"dtStartEcf", "Informe a Data Inicial !"}, {"dtEndEcf", "Informe a Data Final !"}};
    for (const auto& m : missing) {
        f->boxes().clear();
        // Both dates are set again in each round, so that only the one being tried is missing and
        // its own warning appears.
        form()->dtStartEcf->setDate(QDate::currentDate());
        form()->dtEndEcf->setDate(QDate::currentDate());
        f->type(QString::fromLatin1(m.date), QString());
        f->press(QStringLiteral("btnSeach"));
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(m.shown)});
        EXPECT_EQ(f->focused(), QString::fromLatin1(m.date));
        EXPECT_EQ(form()->cdsSaleEcf->RecordCount(), 3);
    }
}

TEST_F(SaleDocumentsTest, TicksFollowMarkAllAndTheTitleSortsBothWays)
{
    sale(1, kTerminal, 101, 1000);
    sale(2, kTerminal, 102, 2000);
    sale(3, kOtherTerminal, 103, 3000);
    open();
    f->press(QStringLiteral("btnSeach"));
    ClientDataSet& list = *form()->cdsSaleEcf;
    f->tick(QStringLiteral("cbMarca"), true);
    EXPECT_EQ(form()->cbMarca->text(), QStringLiteral("Desmarcar Todos"));
    EXPECT_EQ(column(list, "X"), QStringList({"X", "X", "X"}));
    // Unticks the middle row alone, leaving X, blank, X. Space must not move the cursor on to the
    // next row.
    list.SetRecNo(2);
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_Space);
    EXPECT_EQ(list.RecNo(), 2);
    f->tick(QStringLiteral("cbMarca"), false);
    EXPECT_EQ(form()->cbMarca->text(), QStringLiteral("Marcar Todos"));
    // The box turns each row's tick around instead of clearing them all: X, blank, X becomes
    // blank, X, blank.
    EXPECT_EQ(column(list, "X"), QStringList({"", "X", ""}));

    // "Nro Nota" twice: descending, then ascending.
    emit form()->dbgConsultEcf->titleClicked(2);
    // The rows came in ascending order from the search, so the first click on the title has to
    // turn them round and the second brings them back.
    EXPECT_EQ(column(list, "POS_NUMBER"), QStringList({"103", "102", "101"}));
    emit form()->dbgConsultEcf->titleClicked(2);
    EXPECT_EQ(column(list, "POS_NUMBER"), QStringList({"101", "102", "103"}));
    // A new search clears the ticks and the box.
    f->press(QStringLiteral("btnSeach"));
    EXPECT_EQ(column(list, "X"), QStringList({"", "", ""}));
    EXPECT_FALSE(form()->cbMarca->isChecked());

    // A double click offers the row's receipt again (left here).
    QString offered;
    f->modals().then([&](QWidget* d) {
        offered = d->windowTitle();
        f->within(d, [&] { f->press(QStringLiteral("btnSair")); });
    });
    // Record numbers start at 1 and grid rows at 0, so record 2 and row index 1 in the double
    // click are the same sale.
    list.SetRecNo(2);
    emit form()->dbgConsultEcf->doubleClicked(form()->dbgConsultEcf->model()->index(1, 1));
    EXPECT_EQ(offered, QStringLiteral("CF-e"));
    EXPECT_EQ(list.RecNo(), 2);
}

TEST_F(SaleDocumentsTest, PeriodReportsGroupByDayWithRunningTotalsOnEveryPage)
{
    // Makes the terminal an NFC-e one, which the report titles below depend on; load() is needed
    // for the module to notice the change.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'N' WHERE PST_ID = 1"));
    load();
    const QDate today = QDate::currentDate();
    const QDate yesterday = today.addDays(-1);
    // 60 documented sales of 1,00 yesterday and one of 30,00 paid 20,00 cash and 15,00
    // card with 5,00 change today (counted once: 30,00); a sale without a key is left out.
    for (int i = 1; i <= 60; ++i) {
        // Sixty rows are enough to push the detailed report on to a second page, and at 1,00 each
        // a running total equals the number of rows printed so far.
        sale(i, kTerminal, i, 100, false, 1, yesterday);
        // 3526 followed by the number padded with zeros to 40 digits gives a distinct key of 44
        // digits for each sale.
        document(i, kTerminal, QStringLiteral("3526%1").arg(i, 40, 10, QLatin1Char('0')));
    }
    InsertSale(db, {.posId = 61, .total = Cents(3000), .change = Cents(500),
                    .payments = {{kCash, Cents(2000)}, {kCard, Cents(1500)}}});
    exec(QStringLiteral("UPDATE POINTSALE SET POS_NUMBER = 61, POS_CCF = 1, POS_CANCEL = 'N' WHERE POS_ID = 61"));
    document(61, kTerminal, QStringLiteral("3526%1").arg(61, 40, 10, QLatin1Char('0')));
    // Never passed to document(), so it has no key; its 99,00 is a sum that would stand out if the
    // sale slipped into the report.
    sale(62, kTerminal, 62, 9900);
    open();
    // Only the start is moved; the end keeps the form's own default, today.
    form()->dtStartEcf->setDate(yesterday);

    const QString period = QStringLiteral("Periodo: ") + yesterday.toString(QStringLiteral("dd/MM/yyyy")) +
                           QStringLiteral(" à ") + today.toString(QStringLiteral("dd/MM/yyyy"));
    f->choose(QStringLiteral("cbType"), QStringLiteral("Sintético"));
    ASSERT_TRUE(form()->PrintPeriodReport(false));
    EXPECT_EQ(form()->lastReportFile(), TFrmSaleEcf::MailFolder() + QStringLiteral("/01TOTALIZADOR_SINTETICO.pdf"));
    const PdfText synthetic = ReadPdfText(form()->lastReportFile());
    ASSERT_TRUE(synthetic.error.isEmpty()) << synthetic.error.toStdString();
    ASSERT_EQ(synthetic.pageCount(), 1);
    // One group per day, each with its total, and then the whole: 60,00 + 30,00 = 90,00. Sale 61
    // adds its total and not the 35,00 handed over.
    EXPECT_TRUE(synthetic.inOrder({"VENDAS NFC-e SINTETICO", "Página 1 de 1", period, "Data da Venda " +
                                       yesterday.toString("dd/MM/yyyy"), "NFC-e DINHEIRO 60,00", "Total 60,00",
                                   "Data da Venda " + today.toString("dd/MM/yyyy"), "Total 30,00", "Total 90,00"}))
        << synthetic.pages.join("\n----\n").toStdString();

    f->choose(QStringLiteral("cbType"), QStringLiteral("Analítico"));
    ASSERT_TRUE(form()->PrintPeriodReport(false));
    const PdfText analytic = ReadPdfText(form()->lastReportFile());
    ASSERT_GE(analytic.pageCount(), 2) << analytic.pages.join("\n----\n").toStdString();
    EXPECT_EQ(analytic.pageOf(QStringLiteral("Página 2 de %1").arg(analytic.pageCount())), 2);
    EXPECT_TRUE(analytic.inOrder({"VENDAS NFC-e ANALITICO", "Terminal", "Forma de Pagamento", "Valor Total",
                                  "Chave de Acesso"}));
    // The first page's footer carries the running total of its rows; the last, the whole.
    const QStringList first = analytic.lines(1);
    // Counted from the page and not fixed, so a change in row height does not break the test: with
    // 45 rows on the page the footer would have to read 45,00. Only yesterday's rows match this
    // text, as today's cash reads 15,00.
    const int rowsOnFirst = int(first.filter(QStringLiteral("DINHEIRO 1,00")).size());
    ASSERT_GT(rowsOnFirst, 20);
    EXPECT_EQ(first.last(), QStringLiteral("Total %1,00").arg(rowsOnFirst)) << first.join('\n').toStdString();
    EXPECT_EQ(analytic.lines(analytic.pageCount()).last(), QStringLiteral("Total 90,00"));
    // The 5,00 change comes off the cash, 20,00 - 5,00 = 15,00, which with 15,00 on the card makes
    // the day's 30,00.
    EXPECT_TRUE(analytic.inOrder({"Total 60,00", "CARTAO 15,00", "DINHEIRO 15,00", "Total 30,00"}))
        << analytic.pages.join("\n----\n").toStdString();
    // pageOf counts pages from 1, and 0 means that the text is on none of them.
    EXPECT_EQ(analytic.pageOf(QStringLiteral("99,00")), 0);

    // Cancelled sales only: none documented in the period, nothing printed, nothing said.
    f->choose(QStringLiteral("cbVendaCancel"), QStringLiteral("Sim"));
    f->boxes().clear();
    EXPECT_FALSE(form()->PrintPeriodReport(false));
    EXPECT_TRUE(f->boxes().texts().isEmpty());
    f->type(QStringLiteral("dtEndEcf"), QString());
    EXPECT_FALSE(form()->PrintPeriodReport(false));
    // One warning names both dates, even though only the end date is missing here.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Informe a Data Inicial e Data Final !")});
}

TEST_F(SaleDocumentsTest, SaleDataShowsTheRowsOwnTerminalsSaleAndRefreshesOnlyOnOk)
{
    // Sale 5 exists on both terminals: the list's row of terminal 2 opens terminal 2's.
    sale(5, kTerminal, 301, 1000);
    sale(5, kOtherTerminal, 302, 2000);
    // The reason for the rejection is kept apart from the sale, under number 300 of series 1. The
    // UPDATE below points terminal 2's sale at it and leaves terminal 1's alone, so the window
    // shows this text only if it opened the right sale.
    exec(QStringLiteral("INSERT INTO POINTSALEINUTILI (PSI_ID, POS_ID, POS_NUMBER, SYS_DATE, POS_SERIE, POS_MESSAGE) "
                        "VALUES (1, 5, 300, CURRENT_DATE, 1, 'Rejeição: CPF do destinatário inválido')"));
    exec(QStringLiteral("UPDATE POINTSALE SET POS_NUMBERINUTIL = 300, POS_SERIEINUTIL = 1 WHERE PST_ID = 2"));
    open();
    f->press(QStringLiteral("btnSeach"));
    // Located by terminal, since both rows carry the same POS_ID.
    ASSERT_TRUE(form()->cdsSaleEcf->Locate(QStringLiteral("PST_ID"), 2));
    QString number, rejection;
    // Starts as true so that the check below fails if the window never opened, instead of passing
    // on an untouched value.
    bool transmitVisible = true;
    f->modals().then([&](QWidget* d) {
        auto* ticket = qobject_cast<TFrmDataTicket*>(d);
        ASSERT_NE(ticket, nullptr);
        number = ticket->edtNroCupom->text();
        rejection = ticket->mRejeicao->toPlainText();
        transmitVisible = ticket->btnTransmitir->isVisible();
        EXPECT_EQ(ticket->edtVlrProdutos, nullptr); // the back office's fields only there
        // Changes the sale behind the open window so that a new search can be recognised: the list
        // leaves cancelled sales out and would drop from two rows to one. After Esc it still has
        // two, after the Sair button one.
        exec(QStringLiteral("UPDATE POINTSALE SET POS_CANCEL = 'S' WHERE POS_ID = 5 AND PST_ID = 2"));
        f->within(d, [&] { f->key(QStringLiteral("edtCliente"), Qt::Key_Escape); });
    });
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_F10);
    EXPECT_EQ(number, QStringLiteral("302"));
    EXPECT_EQ(rejection, QStringLiteral("Rejeição: CPF do destinatário inválido"));
    EXPECT_FALSE(transmitVisible); // a sale emitted normally
    EXPECT_EQ(form()->cdsSaleEcf->RecordCount(), 2); // Esc: no new search

    f->modals().then([&](QWidget* d) { f->within(d, [&] { f->press(QStringLiteral("btnSair")); }); });
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_F10);
    EXPECT_EQ(form()->cdsSaleEcf->RecordCount(), 1); // "&Sair": searched again
}

TEST_F(SaleDocumentsTest, BackOfficeDataShowsPaymentsProductsSumAndTheXmlRows)
{
    // Made without LoadTerminal: the back office shows a sale of any terminal, and ShowSaleData is
    // told which one along with the company.
    TDmBasicEcf office(db, TDmBasicEcf::Variant::BackOffice);
    // Payments of 20,00 and 15,00 less 1,60 change make 33,40. The items below come to the same:
    // 25,90 plus 8,49 - 0,99 = 7,50.
    InsertSale(db, {.posId = 9, .total = Cents(3340), .change = Cents(160),
                    .payments = {{kCash, Cents(2000)}, {kCard, Cents(1500)}}});
    for (const char* values : {"91, 9, 1, 1, 1, 1, 25.90, 0, 25.90", "92, 9, 1, 2, 2, 1, 8.49, 0.99, 7.50"})
        exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                            "IPS_VALUEUNIT, IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_EMBSALE, IPS_ST) VALUES (%1, 'UN', 'T')")
                 .arg(QLatin1String(values)));
    document(9, kTerminal, QStringLiteral("35260000000000000000000000000000000000000009"));
    QString products, xml;
    int payments = 0;
    const bool ok = ShowSaleData(nullptr, office, 9, kTerminal, kCompany, DataTicketProgram::BackOffice,
                                 [&](TFrmDataTicket& d) {
                                     // The callback gets the window before it runs. A zero timer
                                     // puts the work off until the window's own event loop is
                                     // turning, so the clicks, the closing one included, happen in
                                     // the live window. With d as context the timer is dropped if
                                     // the window goes away.
                                     QTimer::singleShot(0, &d, [&] {
                                         products = d.edtVlrProdutos->text();
                                         payments = office.cdsPaymentxPointSale->RecordCount();
                                         // Clicked twice on purpose: each click adds the stored
                                         // XML below what is already shown, so the text expected
                                         // at the end holds it twice, on two lines.
                                         emit d.DBGrid2->clicked(d.DBGrid2->model()->index(0, 0));
                                         emit d.DBGrid2->clicked(d.DBGrid2->model()->index(0, 0));
                                         xml = d.RichEdit1->toPlainText();
                                         d.btnSair->click();
                                     });
                                 });
    EXPECT_TRUE(ok);
    EXPECT_EQ(products, QStringLiteral("33,40"));
    EXPECT_EQ(payments, 2);
    EXPECT_EQ(xml, QStringLiteral("<nfeProc/>\n<nfeProc/>"));
}

TEST_F(SaleDocumentsTest, TransmitSendsAnOffLineNfceOfTheRowsTerminal)
{
    nfceTerminal();
    offLineSale(20);
    open();
    // The sale is still off line and the list does not show such sales under its usual status, so
    // the filter has to be set before the search.
    f->choose(QStringLiteral("cbStatus"), QStringLiteral("Off Line"));
    f->press(QStringLiteral("btnSeach"));
    ASSERT_EQ(form()->cdsSaleEcf->RecordCount(), 1);
    // A failing emission keeps the dialog open and says which sale.
    form()->setDataTicketHook([](TFrmDataTicket& d) {
        // Stands in for the transmission and reports a sale that stayed off line, without
        // contacting the authority. The window has to treat that as not transmitted.
        d.setTransmit([](TDmBasicEcf&, const SaleToEmit&) {
            SaleEmissionReport r;
            r.end = EmissionEnd::EmittedOffLine;
            return r;
        });
    });
    bool stayed = false;
    f->modals().then([&](QWidget* d) {
        f->within(d, [&] {
            EXPECT_TRUE(f->isEnabled(QStringLiteral("btnTransmitir")));
            f->press(QStringLiteral("btnTransmitir"));
            // Read while the step is still running; the Esc that follows closes the window and
            // would make the answer meaningless.
            stayed = d->isVisible();
            f->key(QStringLiteral("edtCliente"), Qt::Key_Escape);
        });
    });
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_F10);
    EXPECT_TRUE(stayed);
    // The sale number is padded to ten digits, so 20 reads 0000000020.
    EXPECT_EQ(f->boxes().texts().last(), QStringLiteral("Venda [ 0000000020 não transmitida ! ]"));

    // The real one: authorised, closed with OK, the list searched again.
    form()->setDataTicketHook({});
    f->boxes().clear();
    // No closing button is pressed here: the window has to close by itself after a successful
    // transmission, or the key press below would not return.
    f->modals().then([&](QWidget* d) { f->within(d, [&] { f->press(QStringLiteral("btnTransmitir")); }); });
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_F10);
    EXPECT_EQ(value(QStringLiteral("SELECT POS_MFEMODEEMISSION FROM POINTSALE WHERE POS_ID = 20")),
              QStringLiteral("NORMAL"))
        << f->boxes().texts().join('\n').toStdString();
    // The status filter is still Off Line, so the sale, now NORMAL, drops out once the list has
    // been searched again.
    EXPECT_TRUE(form()->cdsSaleEcf->IsEmpty());
}

TEST_F(SaleDocumentsTest, BackOfficeTransmitsWithTheSalesTerminalAndCompany)
{
    nfceTerminal();
    offLineSale(21);
    // The back office has no terminal of its own: the sale's is loaded for it.
    TDmBasicEcf office(db, TDmBasicEcf::Variant::BackOffice);
    TerminalModules terminals(office);
    // Returns an outcome with the module in value; value may be used only after ok() has been
    // checked, and the unknown terminal 99 below gives a failure.
    const OutcomeWith<TDmBasicEcf*> module = terminals.of(kTerminal);
    ASSERT_TRUE(module.ok()) << module.text().toStdString();
    // The sale's terminal gets a module of its own, so the office's is left as it was, but the new
    // one keeps the BackOffice variant.
    ASSERT_NE(module.value, &office);
    EXPECT_EQ(module.value->variant(), TDmBasicEcf::Variant::BackOffice);
    EXPECT_FALSE(terminals.of(99).ok());
    bool visible = false;
    const bool ok = ShowSaleData(nullptr, *module.value, 21, kTerminal, kCompany, DataTicketProgram::BackOffice,
                                 [&](TFrmDataTicket& d) {
                                     QTimer::singleShot(0, &d, [&] {
                                         visible = d.btnTransmitir->isVisible();
                                         // As at the counter, a successful transmission closes the
                                         // window; ShowSaleData then returns true.
                                         d.btnTransmitir->click();
                                     });
                                 });
    EXPECT_TRUE(visible);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value(QStringLiteral("SELECT POS_MFEMODEEMISSION FROM POINTSALE WHERE POS_ID = 21")), QStringLiteral("NORMAL"));
}

TEST_F(SaleDocumentsTest, AccountantFilesHoldBothReportsAndEachTickedSalesXmlAndPdfZipped)
{
    nfceTerminal();
    // Each call rebuilds the module, so all three sales are emitted before the form is opened.
    nfceSale(30, false);
    nfceSale(31, false);
    nfceSale(32, false);
    const QString key30 = value(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 30"));
    const QString key32 = value(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 32"));
    ASSERT_EQ(key30.size(), 44);
    open();
    f->press(QStringLiteral("btnSeach"));
    ASSERT_EQ(form()->cdsSaleEcf->RecordCount(), 3);
    const QString folder = TFrmSaleEcf::MailFolder();
    QDir().mkpath(folder);
    // A leftover file from some earlier export. The listings below name each file expected in the
    // folder, so it must be gone once the export has run.
    QFile stale(folder + QStringLiteral("/antigo.xml"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    // Nothing ticked: the two reports only.
    EXPECT_EQ(form()->ExportAccountantFiles(), 0);
    // The date in the name is written without separators, so the seventh of March 2026 would give
    // NFCE_07032026.zip.
    const QString zip = AccountantZipName(QLatin1Char('N'), QDate::currentDate());
    EXPECT_EQ(zip, QStringLiteral("NFCE_") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) + ".zip");
    const QStringList reports{QStringLiteral("01TOTALIZADOR_ANALITICO.pdf"), QStringLiteral("01TOTALIZADOR_SINTETICO.pdf")};
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList(reports) << zip);

    // The first and last rows are ticked and the middle one is not, so an export that ignored the
    // ticks would bring in sale 31 as well.
    form()->cdsSaleEcf->First();
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_Space);
    form()->cdsSaleEcf->Last();
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_Space);
    f->boxes().clear();
    // The return value counts the sales exported and not the files: two sales add four files to
    // the two reports.
    EXPECT_EQ(form()->ExportAccountantFiles(), 2);
    EXPECT_TRUE(f->boxes().texts().isEmpty()) << f->boxes().texts().join('\n').toStdString();
    const QStringList files{key30 + "-Processado.xml", key30 + ".pdf", key32 + "-Processado.xml", key32 + ".pdf"};
    // The folder holds seven files: two reports, an XML and a PDF for each of the two sales, and
    // the zip. The zip itself lists the other six and not its own name.
    QStringList expected = QStringList(reports) + files;
    expected << zip;
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    QStringList zipped = ZipEntryNames(folder + '/' + zip);
    zipped.sort();
    QStringList unzipped = QStringList(reports) + files;
    unzipped.sort();
    EXPECT_EQ(zipped, unzipped);
    QFile xml(folder + '/' + key30 + "-Processado.xml");
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().contains("<nfeProc"));
    EXPECT_EQ(ReadPdfText(folder + '/' + key32 + ".pdf").pageOf(key32.mid(0, 4)), 1);

    // A sale of the terminal still off line stops the export.
    InsertSale(db, {.posId = 33, .total = Cents(100), .payments = {{kCash, Cents(100)}},
                    .mode = QStringLiteral("OFF LINE"), .withXml = true});
    f->boxes().clear();
    // -1 sets a refused export apart from 0, which means that nothing was ticked. Sale 33 was
    // added after the search and is neither listed nor ticked, yet it stops the export; the count
    // in the message has three digits.
    EXPECT_EQ(form()->ExportAccountantFiles(), -1);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Há [ 001 ] Venda(s) não transmitida(s) ! ]")});
    CleanMailFolder(folder);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(SaleDocumentsTest, TheAccountantGetsThePeriodsFilesOverStartTlsFromTheTerminalsCompany)
{
    nfceTerminal();
    nfceSale(40, false);
    nfceSale(41, false);
    const QString key41 = value(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 41"));
    // db is the fixture's own connection; this opens the program's shared one on the same copy.
    // TearDown closes only db, so the shared one is closed at the end of this test.
    ASSERT_TRUE(ConnectDataBase(path));
    TDmConexao conexao;
    exec(QStringLiteral("INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_EMAIL, COU_STATUS) SELECT 1, CIT_ID, "
                        "1, 'Contábil Exata', 'contador@escritorio.com.br', 'A' FROM COMPANY WHERE COP_ID = 1"));
    // Kept in a local variable that TearDown knows nothing about, hence the removal at the end.
    const QString out = TestEnv::newDir(QStringLiteral("documents-smtp"));
    std::unique_ptr<LocalServer> server = StartTrustedMailServer(out);
    ASSERT_TRUE(server && server->started()) << (server ? server->errors().toStdString() : "no certificate");
    // Written after the server has started, because its port is part of the account. The load()
    // that follows builds a new module on the changed company row and has to come before open().
    exec(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = 'loja@exemplo.com.br', COP_USEREMAIL = 'loja@exemplo.com.br', "
                        "COP_PASSWORDEMAIL = :PW, COP_HOSTEMAIL = '127.0.0.1', COP_PORTEMAIL = :PORT, "
                        "COP_AUTHSECURITY = 'S', COP_AUTHTSL = 'N', COP_FANTASY = 'LOJA MODELO' WHERE COP_ID = 1"),
         {{"PW", ProtectSecret(QStringLiteral("Mail-S3nha"))}, {"PORT", QString::number(server->port())}});
    load();
    // Whatever company the connection module held, the terminal's is the account.
    conexao.LoadCompanyMail(999);
    open();
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnSendEmail"))); // an NFC-e terminal mails
    f->press(QStringLiteral("btnSeach"));
    ASSERT_TRUE(form()->cdsSaleEcf->Locate(QStringLiteral("POS_ID"), 41));
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_Space);
    const QString folder = TFrmSaleEcf::MailFolder();
    const QString zip = AccountantZipName(QLatin1Char('N'), QDate::currentDate());
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));

    // Queues the step and then presses the button that opens the dialog. The inner step holds
    // references to both lists, which is sound because it runs during the press, before this
    // lambda returns. The zip is read while the dialog is up, as the folder is emptied once the
    // mail is done.
    const auto mail = [&](QStringList& offered, QStringList& zipped) {
        f->modals().then([&](QWidget* w) {
            auto* d = qobject_cast<TFrmSendEmail*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->edtSubject->text(), QStringLiteral("LOJA MODELO- Relação [ NFC-e ] Consumidor Final do Período ") +
                                                 today + QStringLiteral(" à ") + today);
            EXPECT_EQ(d->reSendTo->toPlainText(), QStringLiteral("contador@escritorio.com.br"));
            for (int i = 0; i < d->cbAnexo->count(); ++i)
                offered << d->cbAnexo->item(i)->text();
            zipped = ZipEntryNames(folder + QLatin1Char('/') + zip);
            zipped.sort();
            d->reCopia->setPlainText(QStringLiteral("gerente@exemplo.com.br"));
            d->btnSendEmail->click();
            d->btnSair->click();
        });
        f->press(QStringLiteral("btnSendEmail"));
    };
    QStringList offered, zipped;
    mail(offered, zipped);
    EXPECT_EQ(offered, QStringList{zip});
    EXPECT_EQ(zipped, (QStringList{QStringLiteral("01TOTALIZADOR_ANALITICO.pdf"), QStringLiteral("01TOTALIZADOR_SINTETICO.pdf"),
                                   key41 + QStringLiteral("-Processado.xml"), key41 + QStringLiteral(".pdf")}))
        << zipped.join(' ').toStdString();
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("e-mail enviado com sucesso!")});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the folder is cleaned after the mail";

    // Not compacted: the files one by one.
    f->tick(QStringLiteral("cbXmlZip"), false);
    // The step appends to this list, so the zip's name from the first mail has to be cleared out.
    offered.clear();
    mail(offered, zipped);
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("01TOTALIZADOR_ANALITICO.pdf"), QStringLiteral("01TOTALIZADOR_SINTETICO.pdf"),
                                    key41 + QStringLiteral("-Processado.xml"), key41 + QStringLiteral(".pdf")}))
        << offered.join(' ').toStdString();
    QList<QJsonObject> mails;
    for (const QString& name : QDir(out).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(out + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        mails << QJsonDocument::fromJson(file.readAll()).object();
    }
    // One message per round: the accountant and the copy address share an envelope. The first
    // carries the zip alone, the second the two reports with the XML and PDF of sale 41.
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0][QStringLiteral("rcpt_tos")].toArray(),
              (QJsonArray{"contador@escritorio.com.br", "gerente@exemplo.com.br"}));
    EXPECT_TRUE(mails[0][QStringLiteral("mail_from")].toString().contains(QStringLiteral("loja@exemplo.com.br")));
    EXPECT_EQ(mails[0][QStringLiteral("attachments")].toArray().size(), 1);
    EXPECT_EQ(mails[1][QStringLiteral("attachments")].toArray().size(), 4);
    // Stopped before its folder is removed, so that it is no longer writing there.
    server.reset();
    QDir(out).removeRecursively();
    SqlConection().close();
}

TEST_F(SaleDocumentsTest, VoidingSendsEachRowsSeriesAndRecordsTheAnswer)
{
    nfceTerminal();
    // Number 7 of series 1 is carried by an authorised sale.
    sale(70, kTerminal, 7, 1000);
    exec(QStringLiteral("UPDATE POINTSALE SET POS_TYPEEQPT = 'N', POS_KEYACCESS = "
                        "'35260000000000000000650010000000071000000070' WHERE POS_ID = 70"));
    open();
    f->press(QStringLiteral("btnSeach"));
    // Adds one number through the small window opened by the button. The step is queued before the
    // press, since the press returns only after that window has closed; number and series are
    // copied into the step.
    const auto add = [this](const QString& number, const QString& series) {
        f->modals().then([&, number, series](QWidget* d) {
            f->within(d, [&] {
                EXPECT_EQ(f->focused(), QStringLiteral("edtNro"));
                f->type(QStringLiteral("edtNro"), number);
                f->type(QStringLiteral("edtSerie"), series);
                f->press(QStringLiteral("btnOk"));
            });
        });
        f->press(QStringLiteral("btnAdicionar"));
    };
    // The numbers to void are on the second page, which has to be the current one before its
    // buttons are pressed.
    form()->pgNfce->setCurrentIndex(1);
    // Two refusals made by the program itself: an empty field, and a number that a sale already
    // carries. Each shows one box, and the count after the loop proves that neither left a row
    // behind.
    const struct {
        const char* number;
        const char* series;
        const char* shown;
    } refused[] = {
        {"", "1", "O Campo Numero e Série deve ser preenchido!"},
        {"7", "1", "A NFC-e 7 da série 1 já foi emitida (chave 35260000000000000000650010000000071000000070) e não "
                   "pode ser inutilizada!"},
    };
    for (const auto& r : refused) {
        f->boxes().clear();
        add(QString::fromLatin1(r.number), QString::fromLatin1(r.series));
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(r.shown)});
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POINTSALEINUTILI")), QStringLiteral("0"));

    // Two series are mixed on purpose. If one series were sent for the whole list, the answers for
    // 6 and 8 would not come out as checked below.
    add(QStringLiteral("5"), QStringLiteral("3"));
    add(QStringLiteral("6"), QStringLiteral("3"));
    add(QStringLiteral("8"), QStringLiteral("1"));
    ASSERT_EQ(column(*form()->cdsInutilized, "POS_NUMBER"), QStringList({"5", "6", "8"}));
    EXPECT_EQ(column(*form()->cdsInutilized, "POS_SERIE"), QStringList({"3", "3", "1"}));

    // 6 of series 3 was voided before (563 only when series 3 is sent); 8 of series 1
    // was used by a note the authority holds (241).
    NfeWebServices ws(bed->clientConfig(65));
    NfeVoiding v;
    v.cUF = 35;
    // The request takes a two-digit year, so 2026 gives 26.
    v.ano = QDate::currentDate().year() % 100;
    v.CNPJ = bed->companyCnpj();
    v.mod = 65;
    v.serie = 3;
    // First and last are the same, which makes a range of one number.
    v.nNFIni = v.nNFFin = 6;
    v.xJust = QStringLiteral("NUMERO PULADO NO CAIXA");
    // 102 is the answer to a voiding that was accepted. It has to succeed here, or the later
    // request for 6 would find nothing voided before it.
    ASSERT_EQ(ws.voidNumbers(v).status.cStat, 102);
    SampleNfe used;
    used.model = 65;
    used.number = 8;
    used.recipientDoc.clear();
    // The authority must really hold note 8 as authorised, because that is what makes it refuse to
    // void the number.
    ASSERT_EQ(ws.deliver(XmlSigner(*bed->companyCertificate()).sign(used.xml()), 1, true).outcome,
              NfeDelivery::Outcome::Authorised);

    f->tick(QStringLiteral("cbMarca"), true);
    f->boxes().clear();
    f->press(QStringLiteral("BtnInutilizar"));
    // All answers come in one box with a line per number, in the order of the list; the one
    // already voided does not keep the next from being sent.
    ASSERT_EQ(f->boxes().texts().size(), 1);
    const QStringList lines = f->boxes().texts().first().split('\n');
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("NFC-e Inutilizada com sucesso! [ 5 ]"));
    EXPECT_EQ(lines[1], QStringLiteral("NFC-e já Inutilizada ou cancelada! [ 6 ]"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("NFC-e não inutilizada: 241"))) << lines[2].toStdString();

    // The inner join returns a number only if it has a POINTSALE row to go with it, so three rows
    // show that each added number got one. Sorted by number they are 5, 6 and 8.
    const DbResult rows = db.query(QStringLiteral(
        "SELECT PSI.POS_NUMBER, POS.POS_INUTILIZED, POS.POS_NUMBERINUTIL, POS.POS_SERIEINUTIL, PSI.POS_MESSAGE "
        "FROM POINTSALEINUTILI PSI INNER JOIN POINTSALE POS ON POS.POS_ID = PSI.POS_ID ORDER BY PSI.POS_NUMBER"));
    ASSERT_EQ(rows.rowCount(), 3);
    // Number 6 counts as voided although the authority turned the request down, since it had been
    // voided before. Number 8 is in use by a note and stays N.
    const char* const voided[] = {"S", "S", "N"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rows.value(r, 1).toString(), QLatin1String(voided[r])) << r;
        EXPECT_EQ(rows.value(r, 2).toInt(), rows.value(r, 0).toInt());
    }
    // Row 1 is number 6, so the series stored must be the 3 typed for it.
    EXPECT_EQ(rows.value(1, 3).toInt(), 3);
    EXPECT_TRUE(rows.value(0, 4).toString().startsWith(QStringLiteral("102"))) << rows.value(0, 4).toString().toStdString();
    // The authority's code is kept in the message whether it accepted or refused, so the reason
    // can still be read later.
    EXPECT_TRUE(rows.value(2, 4).toString().startsWith(QStringLiteral("Não inutilizada: 241")));
    // The list shows the answers as "Rejeição".
    EXPECT_TRUE(column(*form()->cdsInutilized, "POS_MESSAGE")[2].startsWith(QStringLiteral("Não inutilizada: 241")));
    // The day log tells what happened to each.
    QFile log(ProgramDir() + QStringLiteral("/Log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
              QStringLiteral(".log"));
    // The file is named after today's date and lies in the program's Log directory, so other
    // entries of the day may be in it; the checks look for lines and not for the whole content.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral(" NFC-e Inutilizada [5 ] série 3: 102")));
    EXPECT_TRUE(logged.contains(QStringLiteral(" NFC-e não Inutilizada [8 ] série 1: 241")));
    // A refusal by the authority is an answer and is logged as one; the error text must not appear
    // for it.
    EXPECT_FALSE(logged.contains(QStringLiteral("Erro ao Inutilizar NFC-e")));
}

} // namespace
