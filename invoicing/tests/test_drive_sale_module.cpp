// What the invoice module shows of an invoice: the status texts and when it may be
// changed, the window's refresh states for each status, and the printable items.

#include "invoicing/DriveSaleScreen.h"
#include "invoicing/DriveSaleStates.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "sales/TDmOrderSale.h"

using namespace invoicetest;

namespace {

TEST(DriveSaleStates, StatusTextsAndWhatMayBeChanged)
{
    const struct {
        const char* status;
        const char* text;
        bool editable;         // not numbered yet
        bool editableNumbered; // with a number
    } cases[] = {
        {"O", "Aberto", true, true},
        {"W", "Aguardando Processamento", true, true},
        {"P", "Processado", true, false},
        {"C", "Cancelado", true, false},
        {"N", "Denegada", true, false},
        {"Z", "", true, false},
        {"S", "", false, false}, // a stock-adjustment document never
        {"I", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(DriveSaleStatusText(QString::fromLatin1(c.status)), QString::fromUtf8(c.text));
        EXPECT_EQ(DriveSaleEditable(QString::fromLatin1(c.status), false), c.editable);
        EXPECT_EQ(DriveSaleEditable(QString::fromLatin1(c.status), true), c.editableNumbered);
    }
}

class ScreenTest : public InvoiceFixture
{
};

TEST_F(ScreenTest, TheWindowFollowsTheInvoicesStatusKeyAndNumber)
{
    newInvoice(kSale, kAna, kCash);
    DriveSaleScreenState s = DriveSaleScreen(*dm);
    EXPECT_TRUE(s.editing);
    EXPECT_FALSE(s.nfeEnabled);
    EXPECT_TRUE(s.itemButtons);
    header("SLM_ID")->clear();
    EXPECT_FALSE(DriveSaleScreen(*dm).itemButtons);
    header("SLM_ID")->setAsInteger(kSalesman);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));

    struct Case {
        const char* name;
        const char* status;
        bool number;
        bool key;
        const char* caption;
        bool keyVisible;
        bool numberVisible;
        const char* statusText;
        const char* deleteCaption;
    };
    const Case cases[] = {
        {"saved, not sent", "O", false, false, "&Processar NF-E", false, false, "Situação: Aberto", "&Excluir"},
        {"numbered, to be processed", "O", true, false, "&Processar NF-E", false, true, "Situação: Aberto", "&Excluir"},
        {"processed", "P", true, true, "&DANFE", true, true, "Situação: Processado", "Canc. NF-&E"},
        {"awaiting processing", "W", true, true, "&DANFE", true, true, "Situação: Aguardando Processamento", "&Excluir"},
        {"cancelled", "C", true, true, "&DANFE", true, true, "Situação: Cancelado", "Canc. NF-&E"},
        {"closed by the cash closing", "Z", true, true, "&DANFE", true, true, "", "Canc. NF-&E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = :S, DVS_NUMBER = :N, DVS_KEYACCESS = :K WHERE DVS_ID = :ID"),
             {{QStringLiteral("S"), QString::fromLatin1(c.status)},
              {QStringLiteral("N"), c.number ? QVariant(15) : QVariant()},
              {QStringLiteral("K"), c.key ? QVariant(OtherKey()) : QVariant()},
              {QStringLiteral("ID"), saved.value}});
        reload(saved.value);
        s = DriveSaleScreen(*dm);
        EXPECT_TRUE(s.nfeEnabled);
        EXPECT_FALSE(s.editing);
        EXPECT_EQ(s.nfeCaption, QString::fromLatin1(c.caption));
        EXPECT_EQ(s.keyVisible, c.keyVisible);
        EXPECT_EQ(s.numberVisible, c.numberVisible);
        EXPECT_EQ(s.statusText, QString::fromUtf8(c.statusText));
        EXPECT_EQ(s.deleteCaption, QString::fromLatin1(c.deleteCaption));
        EXPECT_EQ(s.environmentText, QStringLiteral(" WebServer: HOMOLOGAÇÃO"));
        EXPECT_EQ(s.emissionText, QStringLiteral(" Forma de Emissão: NORMAL"));
    }
    dm->cdsDriveSale->Close();
    s = DriveSaleScreen(*dm);
    EXPECT_FALSE(s.nfeEnabled);
    EXPECT_TRUE(s.statusText.isEmpty());
}

TEST_F(ScreenTest, ThePrintableItemsLeaveTheServicesCompanionOut)
{
    newInvoice(kSale, kAna, kCash);
    ASSERT_TRUE(done(addItem(kService, "2")));
    ASSERT_TRUE(done(addItem(kRice, "1")));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    reload(saved.value);
    EXPECT_EQ(dm->cdsItemDriveSale->RecordCount(), 3);
    ClientDataSet* printable = dm->cdsItemDriveSale1;
    ASSERT_EQ(printable->RecordCount(), 2);
    for (printable->First(); !printable->Eof(); printable->Next())
        EXPECT_GT(FieldMoney(printable->FieldByName(QStringLiteral("IDS_QUANTIDY"))), Money());
    printable->First();
    EXPECT_EQ(FieldMoney(printable->FieldByName(QStringLiteral("VALUEUNIT"))), money("200"));
}

} // namespace
