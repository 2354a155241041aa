// The invoice window's processing button and service test against a simulated
// authority: what the clerk sees after a send, a refused send and a paused service.

#include "invoicing/forms/TFrmDriveSale.h"
#include "invoicing/forms/tests/DriveSaleFormFixture.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/testsupport/QtTestPrinters.h"

namespace invoicetest {
namespace {

// These tests run the invoice window against a simulated authority, so that a press of the
// processing button goes through a whole send and its answer. The set-up builds the shop and the
// window first, then the test bed, then the authority that joins the database to the bed; the
// tear-down goes the other way. Each test saves an open invoice, discards the boxes of that save,
// arranges the authority's faults and then compares the messages, the stored status and the
// window's captions.
class DriveSaleNfeFormTest : public DriveSaleFormFixture
{
protected:
    void SetUp() override
    {
        DriveSaleFormFixture::SetUp();
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("nfe-form")));
        bed->start();
        authority = std::make_unique<InvoiceAuthority>(db, *bed);
    }
    void TearDown() override
    {
        // The authority was built on the bed and the database, so it has to go before either of
        // them.
        authority.reset();
        bed.reset();
        DriveSaleFormFixture::TearDown();
    }
    QString status(int id)
    {
        return value(QStringLiteral("SELECT DVS_STATUS FROM DRIVESALE WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }
    // Reading also empties the list, so each call gives only the messages since the last one; a
    // bare call throws away those of the save.
    QStringList shown()
    {
        const QStringList t = f->boxes().texts();
        f->boxes().clear();
        return t;
    }

    // Declared before the authority, so that it is destroyed after it, since members go in reverse
    // order.
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
};

TEST_F(DriveSaleNfeFormTest, ProcessingSendsTheSavedInvoiceAndShowsWhatTheAuthorityDecided)
{
    const int id = enterInvoice(kSale, {{kRice, "2"}});
    ASSERT_GT(id, 0);
    shown();
    // The answer is set before the press because the question comes up while the press is still
    // running; with No, the DANFE is not opened.
    f->boxes().answer(mrNo);
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja Visualizar o DANFE ? ")}) << "asked once it is authorised";
    EXPECT_EQ(status(id), QStringLiteral("P"));
    EXPECT_EQ(window()->StatusBar1->panelText(1), QStringLiteral("Situação: Processado"));
    EXPECT_EQ(window()->btnNfe->text(), QStringLiteral("&DANFE"));

    // The service test answers from the authority.
    window()->TestService1->trigger();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("WebServer Ativo")});
}

TEST_F(DriveSaleNfeFormTest, APausedServiceLeavesTheInvoiceOpenAndSaysWhy)
{
    const int id = enterInvoice(kSale, {{kRice, "1"}});
    ASSERT_GT(id, 0);
    shown();
    // With -1 the pause does not wear off, so the send and the later service test both meet the
    // same 109.
    bed->authority().addFault({SimFault::Kind::Pause109, QString(), -1});
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    const QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("109"))) << boxes.first().toStdString();
    // A paused service leaves the invoice open rather than waiting, so it can be processed again
    // later.
    EXPECT_EQ(status(id), QStringLiteral("O"));
    EXPECT_EQ(window()->StatusBar1->panelText(1), QStringLiteral("Situação: Aberto"));

    window()->TestService1->trigger();
    const QStringList tested = shown();
    ASSERT_EQ(tested.size(), 1);
    EXPECT_TRUE(tested.first().startsWith(QStringLiteral("109"))) << tested.first().toStdString();
}

TEST_F(DriveSaleNfeFormTest, LoadingAWaitingInvoiceAsksTheAuthorityForItsProtocol)
{
    const int id = enterInvoice(kSale, {{kRice, "1"}});
    ASSERT_GT(id, 0);
    shown();
    // The answer and every query are lost: the invoice waits.
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("authorisation"), 1});
    // The queries need a lasting fault, as a single answered one would settle the invoice and it
    // would not stay at W.
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("protocol-query"), -1});
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    shown();
    ASSERT_EQ(status(id), QStringLiteral("W"));

    // Loaded again with the authority reachable: its protocol is recorded.
    bed->authority().clearFaults();
    load(id);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(status(id), QStringLiteral("P"));
    EXPECT_EQ(window()->btnNfe->text(), QStringLiteral("&DANFE"));
    // The lost send had still reached the authority, so its one document is enough for the load to
    // move the invoice from W to P.
    EXPECT_EQ(bed->authority().state().documents.size(), 1) << "asked, never sent again";
}

} // namespace
} // namespace invoicetest
