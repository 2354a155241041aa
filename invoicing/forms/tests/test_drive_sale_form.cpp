// The invoice window driven as a clerk drives it, on a real embedded shop database:
// goods, services with their companion rows, an interstate sale to a final consumer,
// a return with its referenced key, invoices built from orders and from counter
// sales, the header's refusals, the save's refusals with their focus, a failed save
// that keeps everything keyed, the window's states and the column chooser.

#include "invoicing/TDmDriveSale.h"
#include "invoicing/forms/TFrmDriveSale.h"
#include "invoicing/forms/tests/DriveSaleFormFixture.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "sales/TDmOrderSale.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

using namespace invoicetest;

namespace {

// Each test keys an invoice through the fixture's helpers, presses the window's own buttons and
// then checks what was left in three places: the controls, the module's datasets and the database
// rows. A dialog is scripted by queueing a callback on modals() before the press that opens it,
// because the press comes back only when the dialog is done. Message boxes pile up in boxes(), so
// a test clears them just before the step whose messages it compares. save() gives back the
// invoice's id, or 0 when the save was refused, and load() puts a stored invoice back in the
// window. The two small readers fetch a stored amount and a status panel's text.
class DriveSaleFormTest : public DriveSaleFormFixture
{
protected:
    Money stored(const char* column, int id)
    {
        // The column name is spliced into the text because SQL cannot bind an identifier, so pass
        // only literal column names here; the id is bound as a parameter.
        return money(value(QStringLiteral("SELECT %1 FROM DRIVESALE WHERE DVS_ID = :ID").arg(QLatin1String(column)),
                           {{QStringLiteral("ID"), id}}));
    }
    QString panel(int index) const { return window()->StatusBar1->panelText(index); }
    QString page() const
    {
        // With no current page the name comes back empty, so a comparison fails cleanly instead of
        // dereferencing null.
        return window()->pgcDadosNf->currentWidget() ? window()->pgcDadosNf->currentWidget()->objectName() : QString();
    }
};

TEST_F(DriveSaleFormTest, AGoodsInvoiceIsKeyedSavedReloadedAndChanged)
{
    const int id = enterInvoice(kSale, {{kRice, "2"}, {kBeans, "3", "1,50"}}, kAna, kBillet3);
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // The exact list also fixes the order: the question about processing comes first, then the
    // notice that it was not processed. The invoice is saved all the same.
    EXPECT_EQ(f->boxes().texts(), (QStringList{QStringLiteral("Deseja Processar NF-E ?"), QStringLiteral("NF-E não processada !")}));
    EXPECT_EQ(stored("DVS_VALUETOTGERAL", id), money("78.20"));
    EXPECT_EQ(rows("ITEMDRIVESALE", id), 2);
    // The three-instalment payment gives three titles, while the stock rows below follow the two
    // items.
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id), 3);
    EXPECT_EQ(rows("PRODUCTXSTOCK", id), 2);
    // Saved, the invoice is shown again as it is stored.
    EXPECT_FALSE(module().Editing());
    EXPECT_TRUE(module().HasInvoice());
    EXPECT_EQ(panel(1), QStringLiteral("Situação: Aberto"));
    // While the invoice is open the button offers processing; the same button reads "&DANFE" in
    // the other states tested further down.
    EXPECT_EQ(f->text(QStringLiteral("btnNfe")), QStringLiteral("&Processar NF-E"));
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnNfe")));
    EXPECT_FALSE(f->control(QStringLiteral("lblKeyAccess"))->isVisible());
    EXPECT_EQ(f->text(QStringLiteral("btnDelete")), QStringLiteral("&Excluir"));
    EXPECT_EQ(panel(2), QStringLiteral(" WebServer: HOMOLOGAÇÃO"));

    // Loading afresh makes the checks below read what was stored and not what was still held from
    // keying.
    load(id);
    ASSERT_TRUE(module().HasInvoice());
    // The totals panel shows the items' sums.
    EXPECT_EQ(f->text(QStringLiteral("dbeTotProducts")), QStringLiteral("77,30"));
    EXPECT_EQ(f->text(QStringLiteral("dbeTotIcms")), QStringLiteral("13,64"));
    EXPECT_EQ(f->text(QStringLiteral("dbePeopName")), QStringLiteral("ANA PEREIRA"));
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    ASSERT_TRUE(module().Editing());
    // The operation type is locked once an existing invoice is being changed.
    EXPECT_FALSE(f->isEnabled(QStringLiteral("dbeTypeOperationId")));
    // The total before the change is kept when editing begins; it must still be the stored 78,20
    // and not follow the items as they are altered.
    EXPECT_EQ(window()->formState().previousTotal, money("78.20"));
    // The first item down to one unit.
    module().cdsItemDriveSale->First();
    // The dialog edits the current row, which First() has just made the rice. One unit less takes
    // the total from 78,20 to 52,30, so a unit counts for 25,90.
    f->modals().then([this](QWidget* dialog) {
        f->within(dialog, [&] {
            f->type(QStringLiteral("dbeQuantidy"), QStringLiteral("1"));
            f->press(QStringLiteral("btnPost"));
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn3")));
    f->boxes().clear();
    // The same id must come back: a changed invoice is updated in place, not stored as a second
    // one.
    ASSERT_EQ(save(), id) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored("DVS_VALUETOTGERAL", id), money("52.30"));
    // Still three titles, and together they add up to the new total. Titles left over from the
    // first save would raise the count or leave the sum at more than 52,30.
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id), 3);
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE WHERE DVS_ID = :ID"),
                          {{QStringLiteral("ID"), id}})),
              money("52.30"));
}

TEST_F(DriveSaleFormTest, ANewInvoiceIsShownAgainFromItsOwnCompanyWhateverWasSearchedBefore)
{
    // The search last picked an invoice of another company.
    window()->SearchCompanyId = 2;
    const int id = enterInvoice(kSale, {{kRice, "1"}});
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(module().HasInvoice());
    EXPECT_EQ(module().cdsDriveSale->FieldByName(QStringLiteral("DVS_ID"))->asInteger(), id);
    // Showing the saved invoice moves the search company from 2 to the invoice's own; with 2 left
    // in place the reload would look in the wrong company.
    EXPECT_EQ(window()->SearchCompanyId, 1);
}

TEST_F(DriveSaleFormTest, AServiceKeepsItsCompanionRowWhichGoesWithIt)
{
    keyHeader(kSaleNoStock, kAna, kBillet3);
    addItemOnForm({kService, "2"});
    ClientDataSet* items = module().cdsItemDriveSale;
    // One keyed service gives two rows, the original first and its companion last; First() and
    // Last() below rely on that order.
    ASSERT_EQ(items->RecordCount(), 2);
    // The companion cannot be changed or deleted on its own.
    items->Last();
    f->boxes().clear();
    // The press itself succeeds, since the button stays enabled on a companion row; the refusal
    // comes as a message when it is clicked.
    EXPECT_TRUE(f->press(QStringLiteral("BitBtn3")));
    EXPECT_EQ(f->boxes().texts(),
              QStringList{QStringLiteral("Este Item não pode ser alterado, para alterar e necessário selecionar o item original!")});
    f->boxes().clear();
    EXPECT_TRUE(f->press(QStringLiteral("BitBtn4")));
    EXPECT_EQ(f->boxes().texts(),
              QStringList{QStringLiteral("Este Item não pode ser excluido, é necessário excluir o item original!")});
    f->boxes().clear();
    const int id = save();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // Both rows are stored, yet the service total below is 200 for the two units, so the companion
    // does not count a second time. The ISS of 10 is 5% of that 200.
    EXPECT_EQ(rows("ITEMDRIVESALE", id), 2);
    EXPECT_EQ(stored("DVS_TOTALSERVICE", id), money("200"));
    EXPECT_EQ(stored("DVS_TOTALISS", id), money("10"));

    // An invoice whose titles are still open may be changed.
    load(id);
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    ASSERT_TRUE(module().Editing());
    // Back to the original row, the only one of the pair that may be deleted.
    items->First();
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn4")));
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // One delete on the original empties the dataset, so the companion went too, and the empty box
    // list shows that neither refusal was raised.
    EXPECT_TRUE(items->IsEmpty());
}

TEST_F(DriveSaleFormTest, AnInterstateSaleToAFinalConsumerSharesItsIcms)
{
    const int id = enterInvoice(kSale, {{kRice, "2"}}, kCarla, kCash);
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // The invoice has a single item, so a query by invoice id alone reads exactly that item's row.
    EXPECT_EQ(value(QStringLiteral("SELECT CFO_ID FROM ITEMDRIVESALE WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 6);
    // Two units of rice come to 51,80. The destination share is 6% of it, 3,108 rounded to 3,11,
    // and the FCP below is 2%, 1,036 rounded to 1,04.
    EXPECT_EQ(money(value(QStringLiteral("SELECT IDS_ICMSUFDEST FROM ITEMDRIVESALE WHERE DVS_ID = :ID"),
                          {{QStringLiteral("ID"), id}})),
              money("3.11"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT IDS_FCPUFDEST FROM ITEMDRIVESALE WHERE DVS_ID = :ID"),
                          {{QStringLiteral("ID"), id}})),
              money("1.04"));
}

TEST_F(DriveSaleFormTest, AReturnTakesTheKeyOfAPurchaseInvoice)
{
    keyHeader(kReturn);
    addItemOnForm({kRice, "1"});
    f->boxes().clear();
    // A return without a referenced key is refused before anything is stored, and the window turns
    // to the page where the key is missing.
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(f->boxes().texts(),
              QStringList{QStringLiteral("Para emitir uma NF-e de Devolução de Saída deve ser informado uma NF-e de Enrada!")});
    EXPECT_EQ(page(), QStringLiteral("tsReturns"));

    // A key that is no access key is refused; "&Sair" leaves no row behind.
    f->boxes().clear();
    // The field drops what is not a digit, so "ABC-123" becomes "123" and fails on its length of 3
    // instead of 44. The refused post leaves the dialog open, which is why the script must still
    // leave through btnSair.
    f->modals().then([this](QWidget* dialog) {
        f->within(dialog, [&] {
            f->type(QStringLiteral("dbeKey"), QStringLiteral("ABC-123"));
            EXPECT_EQ(f->text(QStringLiteral("dbeKey")), QStringLiteral("123"));
            f->press(QStringLiteral("btnPost"));
            f->press(QStringLiteral("btnSair"));
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInserirInvDev")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("A Chave da NF-e deve ter 44 caracteres!")});
    // Leaving has to cancel the row begun for the dialog; a blank row left here would be taken for
    // a reference by the next save.
    EXPECT_TRUE(module().cdsInvoiceReturn->IsEmpty());

    // This time the purchase invoice's code is keyed and Return fills in its key. No btnSair is
    // needed, as an accepted post closes the dialog by itself.
    f->modals().then([this](QWidget* dialog) {
        f->within(dialog, [&] {
            f->type(QStringLiteral("edtCodigo"), QString::number(kPurchase));
            f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
            EXPECT_EQ(f->text(QStringLiteral("dbeKey")), PurchaseKey());
            f->press(QStringLiteral("btnPost"));
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInserirInvDev")));
    ASSERT_EQ(module().cdsInvoiceReturn->RecordCount(), 1);
    f->boxes().clear();
    const int id = save();
    ASSERT_GT(id, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // The stored row carries the purchase's key under the new invoice's id, so the reference was
    // saved together with the invoice.
    EXPECT_EQ(value(QStringLiteral("SELECT IVR_KEY FROM INVOICERETURN WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}}).toString(),
              PurchaseKey());
}

TEST_F(DriveSaleFormTest, AnInvoiceIsBuiltFromAnOrderAndAnotherFromACounterSale)
{
    keyHeader(kOrderImport);
    // The first press of SpeedButton1 finds nothing marked, gives its message and leaves the
    // dialog open. Space then marks the current order, which brings the marked total to 75,80 of
    // the 201,70 listed, and the second press accepts it.
    f->modals().then([this](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pedido de Venda Sem NF-e por forma de Pgto"));
        f->within(dialog, [&] {
            EXPECT_EQ(f->text(QStringLiteral("rcVlrTot")), QStringLiteral("201,70"));
            f->press(QStringLiteral("SpeedButton1"));
            // Nothing marked yet.
            f->key(QStringLiteral("dbgSaleEcfxOrder"), Qt::Key_Space);
            EXPECT_EQ(f->text(QStringLiteral("rcTotMarcado")), QStringLiteral("75,80"));
            f->press(QStringLiteral("SpeedButton1"));
        });
    });
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnOrderSale")));
    // Just one message for two presses: the first was refused and the second went through
    // silently.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Não há registro(s) marcado!")});
    EXPECT_EQ(module().cdsItemDriveSale->RecordCount(), 2);
    // One link row for the one marked order, although the order brought two items.
    EXPECT_EQ(module().cdsDrivexOrderxPoint->RecordCount(), 1);
    f->boxes().clear();
    const int fromOrder = save();
    ASSERT_GT(fromOrder, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // The title that already existed for the order now points to the invoice, so the debt is taken
    // over from the order.
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_ID FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 9001")).toInt(), fromOrder);

    // After a save the window may already be out of editing, with nothing to cancel. Either a
    // successful press or an idle module will do before the next header is keyed.
    ASSERT_TRUE(f->press(QStringLiteral("btnCancel")) || !module().Editing());
    keyHeader(kImportSale);
    f->modals().then([this](QWidget* dialog) {
        f->within(dialog, [&] {
            // Ticking the box marks all the listed sales at once and turns its caption into the
            // opposite action, so the same box can unmark them.
            f->tick(QStringLiteral("cbMarca"), true);
            EXPECT_EQ(f->text(QStringLiteral("cbMarca")), QStringLiteral("Desmarcar Todos"));
            EXPECT_EQ(f->text(QStringLiteral("rcTotMarcado")), QStringLiteral("42,00"));
            f->press(QStringLiteral("SpeedButton1"));
        });
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnEcf")));
    EXPECT_EQ(module().cdsItemDriveSale->RecordCount(), 2);
    f->boxes().clear();
    const int fromCounter = save();
    ASSERT_GT(fromCounter, 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    // As with the order, the counter sale's existing title is attached to the new invoice.
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_ID FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 9002")).toInt(), fromCounter);
}

TEST_F(DriveSaleFormTest, TheHeaderRefusesUnknownCodesAndKeepsTheFocus)
{
    struct Case {
        const char* edit;
        const char* code;
        const char* message;
    };
    // The codes are tried one after another on the same keyed header, each with its own message;
    // no case starts from a fresh window.
    const Case cases[] = {
        {"dbeIdCompany", "9", "O campo Empresa é inválido"},
        {"dbeTypeOperationId", "99", "O campo Tipo de Operação é inválido!"},
        {"dbePeop", "77", "O campo cliente é inválido"},
        {"dbePaymentId", "99", "O campo forma de pagamento é inválido"},
        {"dbeIdSalesMan", "9", "O Campo Vendedor é Inválido"},
    };
    keyHeader(kSale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        f->boxes().clear();
        f->type(QString::fromLatin1(c.edit), QString::fromLatin1(c.code));
        // Return is what sets off the lookup. A refused code must leave the focus where it was, so
        // that the clerk can correct it at once.
        f->key(QString::fromLatin1(c.edit), Qt::Key_Return);
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(f->focused(), QString::fromLatin1(c.edit));
    }
}

TEST_F(DriveSaleFormTest, TheFirstDueDateMayNotComeBeforeTheSale)
{
    keyHeader(kSale, kAna, kBillet3);
    // The limit is taken from the invoice's own sale date and not from the clock, since that is
    // the date the rule compares with.
    const QDate day = module().cdsDriveSale->FieldByName(QStringLiteral("DVS_DATE"))->asDate();
    struct Case {
        int days;
        QStringList boxes;
        const char* focus;
    };
    // The two cases sit on either side of the limit: a day before the sale is refused and holds
    // the focus, while the sale day itself is accepted and lets the focus move on.
    const Case cases[] = {
        {-1, {QStringLiteral("A Data do 1º Vencto não pode ser menor que a data da Venda")}, "dtVenctoOne"},
        {0, {}, "dbeIdSalesMan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        f->boxes().clear();
        // Picked in the calendar, then left for the salesman.
        f->key(QStringLiteral("dtVenctoOne"), Qt::Key_Home);
        window()->dtVenctoOne->setDate(day.addDays(c.days));
        // The key is sent to take the focus to the salesman, so that the date field is left and
        // its check runs. On a refusal the focus has to be back on the date.
        f->key(QStringLiteral("dbeIdSalesMan"), Qt::Key_End);
        EXPECT_EQ(f->boxes().texts(), c.boxes);
        EXPECT_EQ(f->focused(), QString::fromLatin1(c.focus));
    }
}

TEST_F(DriveSaleFormTest, TheSaveRefusesInItsOrderAndFocusesTheField)
{
    // A null message marks the case whose text holds today's date and so has to be built when the
    // check runs. setUp runs after the header and the item are keyed, which leaves its change as
    // the one thing wrong with the invoice.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"a customer without postal code",
         [this] {
             f->type(QStringLiteral("dbePeop"), QString::number(kDiego));
             f->key(QStringLiteral("dbePeop"), Qt::Key_Return);
         },
         "O Campo cep do cliente deve ser preenchido no cadastro do cliente!", "dbePeop"},
        {"a closed cash day",
         [this] {
             exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, CLC_TYPE) "
                                 "VALUES (1, CURRENT_DATE, 10, 'F')"));
         },
         nullptr, "dtVenda"},
        {"prepaid freight without a carrier", [this] { f->tick(QStringLiteral("dbcPrepaid"), true); },
         "O Transporte é inválido", "dbeIdTransp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once, so the fixture is torn down first and built again,
        // which keeps the calls paired. Without this, the cash closing inserted by the second case
        // would still be there for the third. The lambdas capture the test object and reach the
        // rebuilt form through it.
        TearDown();
        SetUp();
        keyHeader(kSale);
        addItemOnForm({kRice, "1"});
        c.setUp();
        f->boxes().clear();
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(f->boxes().texts(), QStringList{c.message ? QString::fromUtf8(c.message)
                                                            : QStringLiteral("Caixa do dia [ %1 ] já fechado!")
                                                                  .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))});
        EXPECT_EQ(f->focused(), QString::fromLatin1(c.focus));
        EXPECT_TRUE(module().Editing());
        // Only ids from 1000 up are counted, so sales with lower ids do not disturb the zero. A
        // refused save must leave no header behind.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVESALE WHERE DVS_ID >= 1000")), 0);
    }
}

TEST_F(DriveSaleFormTest, AFailedApplyShowsItsReasonAndKeepsEverythingKeyed)
{
    // The exception has to exist before the trigger that names it can be created.
    exec(QStringLiteral("CREATE EXCEPTION E_INVOICE_REFUSED 'nota recusada pelo teste'"));
    // The trigger refuses only an invoice whose note is FALHA. That lets the test fail the
    // database write on purpose and later save the same invoice by changing the note.
    exec(QStringLiteral("CREATE TRIGGER TEST_REFUSE_INVOICE FOR DRIVESALE BEFORE INSERT AS BEGIN "
                        "IF (NEW.DVS_OBS = 'FALHA') THEN EXCEPTION E_INVOICE_REFUSED; END"));
    keyHeader(kSale);
    addItemOnForm({kRice, "2"});
    // The notes page is brought to the front first, so that the note can be typed as a clerk
    // would.
    window()->pgcDadosNf->setCurrentWidget(window()->tsObs);
    f->type(QStringLiteral("reObs"), QStringLiteral("FALHA"));
    f->boxes().clear();
    EXPECT_EQ(save(), 0);
    ASSERT_EQ(f->boxes().texts().size(), 1);
    // Only the heading and the exception's own text are compared, because the database may wrap
    // its message in further details.
    EXPECT_TRUE(f->boxes().texts().first().startsWith(QStringLiteral("Erro ao grava registro\n")));
    EXPECT_TRUE(f->boxes().texts().first().contains(QStringLiteral("nota recusada pelo teste")));
    // After the failed write the module is still editing, with the item and the customer's name in
    // place, so nothing has to be keyed again.
    EXPECT_TRUE(module().Editing());
    EXPECT_EQ(module().cdsItemDriveSale->RecordCount(), 1);
    EXPECT_EQ(f->text(QStringLiteral("dbePeopName")), QStringLiteral("ANA PEREIRA"));

    window()->pgcDadosNf->setCurrentWidget(window()->tsObs);
    f->type(QStringLiteral("reObs"), QStringLiteral("ENTREGAR DE MANHA"));
    f->boxes().clear();
    // Only the note has changed since the failure, so this save succeeds with the header and the
    // item from the first attempt.
    EXPECT_GT(save(), 0) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DriveSaleFormTest, TheWindowShowsTheInvoicesStatusKeyAndNumber)
{
    const int id = enterInvoice(kSale, {{kRice, "1"}});
    ASSERT_GT(id, 0);
    // Paid at once in cash, its title is settled: the invoice is not changed any more.
    load(id);
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("NF-e já baixado no Financeiro!")});
    EXPECT_FALSE(module().Editing());
    // Each case puts a status straight into the table and loads the invoice again. All four show
    // the key and the "&DANFE" caption; the waiting state differs in its delete button, which
    // still says "&Excluir" where the others offer the cancellation.
    struct Case {
        const char* status;
        const char* statusText;
        const char* caption;
        bool key;
        const char* deleteCaption;
    } cases[] = {
        {"P", "Situação: Processado", "&DANFE", true, "Canc. NF-&E"},
        {"W", "Situação: Aguardando Processamento", "&DANFE", true, "&Excluir"},
        {"C", "Situação: Cancelado", "&DANFE", true, "Canc. NF-&E"},
        {"N", "Situação: Denegada", "&DANFE", true, "Canc. NF-&E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Number and key are written along with the status, as the checks below need both to be
        // shown and no authority takes part in this test.
        exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = :S, DVS_NUMBER = 15, DVS_KEYACCESS = :K WHERE DVS_ID = :ID"),
             {{QStringLiteral("S"), QString::fromLatin1(c.status)}, {QStringLiteral("K"), OtherKey()},
              {QStringLiteral("ID"), id}});
        // The window shows what it last loaded, so the row changed behind its back must be loaded
        // again before the checks.
        load(id);
        EXPECT_EQ(panel(1), QString::fromUtf8(c.statusText));
        EXPECT_EQ(f->text(QStringLiteral("btnNfe")), QString::fromLatin1(c.caption));
        EXPECT_EQ(f->control(QStringLiteral("dbeKeyAccess"))->isVisible(), c.key);
        EXPECT_EQ(f->control(QStringLiteral("btnCCe"))->isVisible(), c.key);
        EXPECT_TRUE(f->control(QStringLiteral("dbeNroNfe"))->isVisible());
        EXPECT_EQ(f->text(QStringLiteral("btnDelete")), QString::fromLatin1(c.deleteCaption));
        EXPECT_EQ(f->text(QStringLiteral("dbeKeyAccess")), OtherKey());
    }
    // A processed invoice is not changed any more; a stock-adjustment document never opens.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'P' WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}});
    load(id);
    // The result of the press is left unchecked: a disabled button and a refusal are both
    // acceptable, as long as editing does not begin.
    f->press(QStringLiteral("btnEdit"));
    EXPECT_FALSE(module().Editing());
    load(kAdjustment);
    // The processed invoice was on screen just before, so this also proves that a load which finds
    // nothing to open clears the old invoice and its status text.
    EXPECT_FALSE(module().HasInvoice());
    EXPECT_TRUE(panel(1).isEmpty());
}

TEST_F(DriveSaleFormTest, TheColumnChooserHidesTheColumnsTickedForTheUser)
{
    keyHeader(kSale);
    DBGrid* grid = window()->dbgItemNfe;
    // The column is looked up by its title, so the test does not depend on its position; -1 means
    // it was not found and stops the test.
    int ncm = -1;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->columnTitle(c) == QLatin1String("NCM/SH"))
            ncm = c;
    ASSERT_GE(ncm, 0);
    EXPECT_EQ(grid->gridColumnCount(), 43);
    // A tick in this list means hidden, not shown. There is no separate confirmation: closing the
    // dialog applies the choice and stores it.
    f->modals().then([](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("cbColumn"));
        ASSERT_TRUE(list);
        const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("NCM/SH"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found.first()->setCheckState(Qt::Checked);
        dialog->close();
    });
    window()->Colunas1->trigger();
    EXPECT_FALSE(grid->columnVisible(ncm));
    // The choice is stored by grid name, column title and user, so a renamed title would no longer
    // match its saved row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM COLUMNGRID WHERE CGR_NAME = 'GRIDSALE' AND CGR_COLUMN = 'NCM/SH' "
                                   "AND USU_ID = 1")),
              1);
    // The next invoice opened shows the choice too.
    f->press(QStringLiteral("btnCancel"));
    keyHeader(kSale);
    // Cancelling and keying a new header must not bring the column back.
    EXPECT_FALSE(grid->columnVisible(ncm));
}

} // namespace
