// The label-printer settings of a company: read back as saved, the row edited when
// there is one and inserted when not, and a refused write shown with its reason.
#include "purchasing/LabelSettingsStore.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "platform/dataset/ClientDataSet.h"

namespace {

using namespace purchasetest;

// Saves and loads a company's label settings through the real table and derives the printer's
// values from them. SaveLabelSettings takes the data module, the company and a settings record;
// LoadLabelSettings returns an Outcome with the record, or NotFound before the first save. The
// tests look at the table directly as well, so that an error made alike in saving and loading
// would still show.
class LabelSettingsStore : public PurchaseFixture
{
};

TEST_F(LabelSettingsStore, SavedSettingsReadBackAndTheCompanysRowIsEditedNotDoubled)
{
    EXPECT_EQ(LoadLabelSettings(*productData, kCompany).kind, Outcome::NotFound);
    StoredLabelSettings s;
    s.model = LabelLanguage::Ppla;
    s.dpi = LabelDpi::Dpi300;
    s.port = QStringLiteral("USB:/dev/usb/lp0");
    s.layout = ShelfLayout::Three;
    s.withPrice = true;
    s.font = 2;
    ASSERT_TRUE(SaveLabelSettings(*productData, kCompany, s).ok());
    // The second save changes the port and the reduced flag; it must update the row the first one
    // inserted.
    s.port = QStringLiteral("capture:etq");
    s.reduced = true;
    ASSERT_TRUE(SaveLabelSettings(*productData, kCompany, s).ok());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TICKETARGOX WHERE COP_ID = 1")), 1);
    // Read in the order of the query: status A, price 1, reduced description 1, font 2, then 1 for
    // 300 dpi and 1 for the three-column layout.
    EXPECT_EQ(value(QStringLiteral("SELECT TTA_STATUS || TTA_PRICE || TTA_DESCRED || TTA_FONT || TTA_DPIPRINT || TTA_COLPRINT "
                                   "FROM TICKETARGOX WHERE COP_ID = 1"))
                  .toString(),
              QStringLiteral("A11211"));

    const auto back = LoadLabelSettings(*productData, kCompany);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value.model, LabelLanguage::Ppla);
    EXPECT_EQ(back.value.dpi, LabelDpi::Dpi300);
    EXPECT_EQ(back.value.port, QStringLiteral("capture:etq"));
    EXPECT_EQ(back.value.layout, ShelfLayout::Three);
    EXPECT_TRUE(back.value.withPrice);
    EXPECT_TRUE(back.value.reduced);
    EXPECT_EQ(back.value.font, 2);
    EXPECT_EQ(PrinterSettingsFor(back.value).advance, 600);

    // Only the model is set, so the printer values come from the record's defaults and the ZPL
    // language: millimetres and an advance of 0, against 600 for the PPLA settings above.
    StoredLabelSettings zpl;
    zpl.model = LabelLanguage::Zpl;
    const LabelSettings printer = PrinterSettingsFor(zpl);
    EXPECT_EQ(printer.unit, LabelUnit::Millimetres);
    EXPECT_EQ(printer.marginLeft, 10);
    EXPECT_EQ(printer.temperature, 10);
    EXPECT_EQ(printer.advance, 0);
}

// PPLA is stored as model 1, so company 1's insert collides with the row company 2 already holds.
TEST_F(LabelSettingsStore, AWriteTheDatabaseRefusesIsShownAndLeavesNothing)
{
    // Another company already holds model 1, the table's key.
    exec(QStringLiteral("INSERT INTO TICKETARGOX (TTA_MODELPRINT, COP_ID, TTA_DPIPRINT, TTA_COLPRINT, TTA_STATUS) VALUES (1, 2, 0, 0, 'A')"));
    StoredLabelSettings s;
    s.model = LabelLanguage::Ppla;
    const Outcome saved = SaveLabelSettings(*productData, kCompany, s);
    ASSERT_TRUE(saved.failed());
    EXPECT_EQ(saved.message, QStringLiteral("Erro ao gravar configurações de etiqueta"));
    EXPECT_FALSE(saved.reason.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TICKETARGOX WHERE COP_ID = 1")), 0);
    // The refused row must also leave the client dataset, or it would remain there as a pending
    // change for a later apply.
    EXPECT_EQ(productData->cdsTicketArgox->ChangeCount(), 0);
}

} // namespace
