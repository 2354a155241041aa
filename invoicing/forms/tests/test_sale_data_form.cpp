// F10 on the counter-sale page of the issued-document browser, on the counter's test
// shop whose terminal emits NFC-e to a simulated authority each test starts: the
// sale's data in its dialog, a terminal without settings, and an off-line NFC-e
// transmitted from the back office and listed authorised by the repeated search.

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/forms/InvoicingForms.h"
#include "invoicing/forms/TFrmNfeEmitidaSaida.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBGrid.h"
#include "pos/forms/TFrmDataTicket.h"
#include "pos/testsupport/NfceTerminal.h"
#include "pos/testsupport/PosFixture.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// Emits real test sales through the counter's terminal, opens the issued-document browser on them
// and presses F10 in its grid. SetUp builds the shop copy, the connections, the session and the
// simulated authority in the order in which they depend on each other, and TearDown releases them.
// Within a test, sell() comes before search() for a sale to be listed, and select() makes a row
// current for F10. The result is then read from the dialog, the list, the message boxes and the
// documents the authority holds.
class SaleDataTest : public ::testing::Test
{
protected:
    // Runs once for the suite, before any test builds the browser by its class name.
    static void SetUpTestSuite() { RegisterInvoicingForms(); }

    // Starts from a default configuration so that nothing carries over from an earlier test. The
    // shop is copied before anything connects to it; db is the test's own connection, apart from
    // the one the forms use. The terminal is set up last because it needs both the open database
    // and a started authority.
    void SetUp() override
    {
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        path = CopyPosShop(QStringLiteral("sale-data"));
        db.open(ScratchDbParams(path));
        ASSERT_TRUE(ConnectDataBase(path));
        conexao = std::make_unique<TDmConexao>();
        CurrentSession().logOn(path, {kSupervisor, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("sale-data-sim")));
        bed->start();
        bed->authority().installAsDefault();
        UseNfceTerminal(db, *bed);
    }

    // The browser goes before the data module and the connections it works on. The configuration
    // file is removed and Config() reset because both outlive the test and would reach the next
    // one.
    void TearDown() override
    {
        f.reset();
        conexao.reset();
        CurrentSession().clear();
        SqlConection().close();
        bed.reset();
        db.close();
        QFile::remove(IniConfigPath()); // the authority's CA, written by UseNfceTerminal
        Config() = TConfig();
    }

    // EmitTestNfce reports a failure as text and success as an empty string, so the reason is
    // shown when the assertion fails.
    void sell(int posId, bool offLine)
    {
        const QString failure = EmitTestNfce(db, posId, offLine);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    // Reads one value directly from the database, past the browser. The statement must contain the
    // parameter :P, which receives the sale's id, and surrounding blanks are cut so that the
    // result compares with what the form shows.
    QString value(const QString& sql, int posId)
    {
        return db.queryValue(sql, {{QStringLiteral("P"), posId}}).toString().trimmed();
    }

    // The browser on today's counter sales of every mode.
    void search()
    {
        // Each call opens a new browser. Both dates are set to today because the sales are emitted
        // during the test, and Delete empties cbStatus so that normal and off-line sales are
        // listed together.
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmNfeEmitidaSaida"));
        const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        f->type(QStringLiteral("dtBuyIni"), today);
        f->type(QStringLiteral("dtBuyFin"), today);
        f->key(QStringLiteral("cbStatus"), Qt::Key_Delete);
        f->press(QStringLiteral("btnSeach"));
    }
    TFrmNfeEmitidaSaida* browser() const { return f->as<TFrmNfeEmitidaSaida>(); }
    ClientDataSet& sales() const { return *browser()->cdsSaleEcf; }
    // Makes the sale's row current; false when it is not listed.
    bool select(int posId)
    {
        for (sales().First(); !sales().Eof(); sales().Next())
            if (sales().FieldByName(QStringLiteral("POS_ID"))->asInteger() == posId)
                return true;
        return false;
    }
    // Moves the cursor to the sale as a side effect. An unlisted sale gives the same empty string
    // as a blank field, so tests compare with a definite value or check the length.
    QString listed(int posId, const char* field)
    {
        return select(posId) ? sales().FieldByName(QString::fromLatin1(field))->asString().trimmed() : QString();
    }

    QString path;
    DbConnection db;
    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<FormDriver> f;
};

TEST_F(SaleDataTest, F10ShowsTheCurrentSalesDataAndSairSearchesAgain)
{
    sell(20, false);
    sell(21, true);
    search();
    ASSERT_EQ(sales().RecordCount(), 2);
    ASSERT_TRUE(select(20));
    const QString number = value(QStringLiteral("SELECT POS_NUMBER FROM POINTSALE WHERE POS_ID = :P"), 20);
    const QString key = value(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = :P"), 20);
    // A key of full length rules out a match of two empty texts in the dialog.
    ASSERT_EQ(key.size(), 44);

    // Both start at values the test must not end with, so a dialog that never opens fails the
    // checks below.
    bool transmitShown = true;
    int payments = -1;
    f->modals().then([&](QWidget* d) {
        // Inside within() the control names are looked up in the dialog instead of the browser.
        f->within(d, [&] {
            EXPECT_EQ(f->text(QStringLiteral("edtPosId")), QStringLiteral("20"));
            EXPECT_EQ(f->text(QStringLiteral("edtNroCupom")), number);
            EXPECT_EQ(f->text(QStringLiteral("edtChave")), key);
            EXPECT_EQ(f->text(QStringLiteral("edtVlrProdutos")), QStringLiteral("25,90"));
            transmitShown = f->control<BitButton>(QStringLiteral("btnTransmitir"))->isVisible();
            payments = f->control<DBGrid>(QStringLiteral("dbgPayment"))->model()->rowCount();
            // A sale emitted normally closes by "&Sair" only.
            EXPECT_TRUE(f->press(QStringLiteral("btnSair")));
        });
    });
    // A sale made after the search is listed only when the search runs again.
    sell(22, false);
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_F10);
    EXPECT_EQ(f->dialogs(), QStringList{QStringLiteral("Dados do Cupom ")});
    EXPECT_FALSE(transmitShown);
    EXPECT_EQ(payments, 1);
    // Two sales were listed before F10 and 22 was emitted afterwards, so a count of three proves
    // the new search.
    EXPECT_EQ(sales().RecordCount(), 3) << "closed with OK, the list is searched again";
    EXPECT_TRUE(f->boxes().texts().isEmpty()) << f->boxes().texts().join('\n').toStdString();
}

TEST_F(SaleDataTest, TransmitirSendsAnOffLineNfceWithItsTerminalAndTheListShowsItAuthorised)
{
    sell(21, true);
    search();
    ASSERT_EQ(listed(21, "POS_MFEMODEEMISSION"), QStringLiteral("OFF LINE"));
    const QString key = listed(21, "POS_KEYACCESS");
    ASSERT_EQ(key.size(), 44);
    // The off-line sale has its key, but nothing has reached the authority yet; the single
    // document found later must come from the dialog.
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());

    bool transmitShown = false;
    f->modals().then([&](QWidget* d) {
        f->within(d, [&] {
            // Read before the press, while the dialog is still in its first state.
            transmitShown = f->control<BitButton>(QStringLiteral("btnTransmitir"))->isVisible();
            f->press(QStringLiteral("btnTransmitir"));
        });
    });
    ASSERT_TRUE(select(21));
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_F10);
    EXPECT_TRUE(transmitShown);
    EXPECT_TRUE(f->boxes().texts().isEmpty()) << f->boxes().texts().join('\n').toStdString();
    ASSERT_EQ(bed->authority().state().documents.size(), 1);
    EXPECT_EQ(bed->authority().state().documents.first().key, key);
    // Status 100 is the authority's code for an authorised document.
    EXPECT_EQ(bed->authority().state().documents.first().cStat, 100);
    // The repeated search lists it sent.
    EXPECT_EQ(listed(21, "POS_MFEMODEEMISSION"), QStringLiteral("NORMAL"));
    // The key is unchanged, so the NFC-e already issued was sent and not a new one in its place.
    EXPECT_EQ(listed(21, "POS_KEYACCESS"), key);
}

TEST_F(SaleDataTest, ASaleWhoseTerminalHasNoSettingsIsSaidAndNoDialogOpens)
{
    // The sale is emitted while the terminal still has its settings; they are blanked afterwards.
    sell(20, false);
    db.execute(QStringLiteral("UPDATE POSXSETTIGNS SET PST_KEYHARDDISK = NULL WHERE PST_ID = :T"),
               {{QStringLiteral("T"), int(kTerminal)}});
    search();
    ASSERT_TRUE(select(20));
    f->key(QStringLiteral("dbgConsultEcf"), Qt::Key_F10);
    EXPECT_TRUE(f->dialogs().isEmpty());
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Terminal 1 não cadastrado !")});
    // The refusal leaves the list as it was, with its one sale.
    EXPECT_EQ(sales().RecordCount(), 1);
}

} // namespace
