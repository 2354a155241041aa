// The adjustment of a Z reduction on a shop database: the terminal's company stored,
// the rate rows of a new reduction from its terminal's own reductions, the checks
// before anything is written, the soft delete and a failed apply reported.
#include "taxfiles/ZReductionAdjustment.h"

#include "registrations/TDmBasic.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

// Drives the Z reduction adjustment against a seeded database and checks both the datasets it
// fills and the rows it stores. Three terminals are set up: two with a company, a reduction and
// rates, and a third with neither. A test opens a reduction with New or Load, fills the shared
// header dataset of the basic data module, sets a rate total and calls Save. The adjustment and
// the test work on the same datasets, so values set here are what Save checks. Seeded reductions
// are dated the day before this date, which leaves the date itself free for new ones.
const QDate kDay(2026, 11, 2);

class ZAdjustment : public RegistrationsFixture
{
protected:
    // The base SetUp has to run first, since the inserts need its database.
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        exec(QStringLiteral("INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (1, 'LOJA', 1, 'A')"));
        exec(QStringLiteral("INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (7, 'FILIAL', 1, 'A')"));
        exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, COP_ID) VALUES (1, 1, 'CAIXA 1', 1)"));
        exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, COP_ID) VALUES (2, 2, 'CAIXA 2', 7)"));
        // COP_ID is left out on purpose: this terminal exists to have its save refused.
        exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION) VALUES (3, 3, 'SEM EMPRESA')"));
        // Terminal 1 has its own rates; terminal 2's are other ones.
        reduction(10, 1, kDay.addDays(-1));
        exec(QStringLiteral("INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_SEQUENCE, RDA_INDICE, RDA_TYPE, RDA_ALIQUOTA, "
                            "RDA_TOTALAQTA, RDA_STATUS) VALUES (1, 10, 1, 1, 1, 'T', 18, 100, 'A')"));
        exec(QStringLiteral("INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_SEQUENCE, RDA_INDICE, RDA_TYPE, RDA_ALIQUOTA, "
                            "RDA_TOTALAQTA, RDA_STATUS) VALUES (2, 10, 1, 2, 2, 'T', 7, 50, 'A')"));
        reduction(11, 2, kDay.addDays(-1));
        exec(QStringLiteral("INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_SEQUENCE, RDA_INDICE, RDA_TYPE, RDA_ALIQUOTA, "
                            "RDA_TOTALAQTA, RDA_STATUS) VALUES (3, 11, 2, 1, 5, 'T', 25, 10, 'A')"));
        // Sequences start above the seeded ids, so new rows cannot collide with them. With RDZ_ID
        // at 20, the next reduction gets 21, the number the first test looks for.
        setSequence(QStringLiteral("RDZ_ID"), 20);
        setSequence(QStringLiteral("RDA_ID"), 30);
    }

    // The company is 1 for every terminal, even terminal 2, whose own company is 7. A stored 7 can
    // then come from the terminal's settings alone and not from an earlier reduction. RDZ_EXPORTED
    // starts as 'S' so that a later 'N' is a visible change.
    void reduction(int id, int terminal, const QDate& day)
    {
        exec(QStringLiteral("INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_STATUS, RDZ_EXPORTED) "
                            "VALUES (:ID, :PST, 1, :DAY, 'A', 'S')"),
             {{"ID", id}, {"PST", terminal}, {"DAY", day}});
    }

    // Fills the loaded reduction with balanced totals: 150 of ICMS at its rates.
    void fill(ClientDataSet* z)
    {
        // Setting a value needs the dataset in edit or insert state, so callers must see to that
        // before they call fill.
        const auto set = [z](const char* f, const QVariant& v) { z->FieldByName(QLatin1String(f))->setValue(v); };
        set("SYS_DATE", kDay);
        for (const char* f : {"RDZ_COOINI", "RDZ_COOFIM", "RDZ_COO"})
            set(f, 100);
        set("RDZ_NUMECF", "001");
        set("RDZ_NUMLOJA", "01");
        set("RDZ_CRO", "1");
        set("RDZ_CRZ", "15");
        // Gross sale, net sale and ICMS total are equal, so both net sale balances hold while the
        // discount, addition and exempt amounts are 0. The rate rows are not touched, so the
        // caller still has to bring their sum to 150.
        for (const char* f : {"RDZ_SALEBRT", "RDZ_SALELIQ", "RDZ_TOTICMS"})
            set(f, QVariant::fromValue(Money::fromInt(150)));
    }

    TDmBasic& basic() { return DmBasic(); }
};

} // namespace

TEST_F(ZAdjustment, ANewReductionTakesItsTerminalsRatesAndCompany)
{
    ZReductionAdjustment adjustment(DmBasic().connection(), basic());
    ASSERT_TRUE(adjustment.New({2, "002", "SERIE2", "MFD2", "01"}).ok());
    ClientDataSet* rates = basic().cdsReadAdZAlqta;
    ASSERT_EQ(rates->RecordCount(), 1); // terminal 2's own rate only
    EXPECT_EQ(rates->FieldByName("RDA_ALIQUOTA")->asMoney(), Money::fromInt(25));
    // The rate is copied from the earlier reduction but its total is not: the source row holds 10
    // and the new one starts at 0.
    EXPECT_EQ(rates->FieldByName("RDA_TOTALAQTA")->asMoney(), Money());

    ClientDataSet* z = basic().cdsReadAdZ;
    if (z->State() == DataSetState::Browse)
        z->Edit();
    fill(z);
    // ICMS of 150 with its rate rows still at 0 cannot be saved.
    Outcome r = adjustment.Save("02/11/2026");
    EXPECT_EQ(r.message, "Valor Total Alquota difere Total ICMS");
    // The one row is the seeded reduction 11, so the refused save wrote nothing.
    EXPECT_EQ(count("READZDAY", "PST_ID = 2"), 1);

    // The refused save leaves the entry open: the total is corrected and saved again without a new
    // Edit or fill. With a single rate row, 150 matches the ICMS total.
    ASSERT_TRUE(adjustment.SetRateTotal(Money::fromInt(150)).ok());
    r = adjustment.Save("02/11/2026");
    ASSERT_TRUE(r.ok()) << r.message.toStdString() << " " << r.reason.toStdString();
    EXPECT_EQ(value("SELECT COP_ID FROM READZDAY WHERE PST_ID = 2 AND SYS_DATE = :D", {{"D", kDay}}).toInt(), 7);
    EXPECT_EQ(value("SELECT RDZ_ID FROM READZDAY WHERE PST_ID = 2 AND SYS_DATE = :D", {{"D", kDay}}).toInt(), 21);
    // fill never sets RDZ_DATEIMP; it comes from the text handed to Save.
    EXPECT_EQ(value("SELECT RDZ_DATEIMP FROM READZDAY WHERE PST_ID = 2 AND SYS_DATE = :D", {{"D", kDay}}).toString(),
              "02/11/2026");
    EXPECT_EQ(count("READZALQTA", "RDZ_ID = 21 AND PST_ID = 2 AND RDA_TOTALAQTA = 150 AND RDA_EXPORTED = 'N'"), 1);
}

TEST_F(ZAdjustment, ATerminalWithoutReductionsTakesEveryRate)
{
    ZReductionAdjustment adjustment(DmBasic().connection(), basic());
    ASSERT_TRUE(adjustment.New({3, "003", "SERIE3", "", "01"}).ok());
    // With no reduction of its own to copy from, the terminal gets the rates of both others: 18
    // and 7 from terminal 1 and 25 from terminal 2.
    EXPECT_EQ(basic().cdsReadAdZAlqta->RecordCount(), 3);
    ClientDataSet* z = basic().cdsReadAdZ;
    if (z->State() == DataSetState::Browse)
        z->Edit();
    fill(z);
    // SetRateTotal works on the current row, so the position is fixed first. One row gets 150 and
    // two stay at 0, which adds up to the ICMS total, so the refusal below can come only from the
    // absent company.
    basic().cdsReadAdZAlqta->SetRecNo(1);
    ASSERT_TRUE(adjustment.SetRateTotal(Money::fromInt(150)).ok());
    // Terminal 3 has no company: refused, nothing written.
    const Outcome r = adjustment.Save("02/11/2026");
    EXPECT_EQ(r.kind, Outcome::Refused) << r.message.toStdString();
    EXPECT_EQ(r.field, "PST_ID");
    EXPECT_EQ(count("READZDAY", "PST_ID = 3"), 0);
}

TEST_F(ZAdjustment, InactivatingKeepsTheRowsAndAFailedApplyIsReported)
{
    ZReductionAdjustment adjustment(DmBasic().connection(), basic());
    ASSERT_TRUE(adjustment.Load(kDay.addDays(-1), 1).ok());
    // Without the argument the call only asks, and may be repeated with no effect on the rows;
    // passing true carries it out.
    EXPECT_EQ(adjustment.Inactivate().kind, Outcome::Confirm);
    EXPECT_EQ(adjustment.Inactivate().message, "Deseja excluir o registro selecionado ?");
    ASSERT_TRUE(adjustment.Inactivate(true).ok());
    // Both tables keep their rows with status 'I', and the reduction's export mark goes from 'S'
    // back to 'N'.
    EXPECT_EQ(count("READZDAY", "RDZ_ID = 10 AND RDZ_STATUS = 'I' AND RDZ_EXPORTED = 'N'"), 1);
    EXPECT_EQ(count("READZALQTA", "RDZ_ID = 10 AND RDA_STATUS = 'I' AND RDA_EXPORTED = 'N'"), 2);
    // Load passes over inactive reductions, so the same day and terminal now count as not found.
    EXPECT_EQ(adjustment.Load(kDay.addDays(-1), 1).kind, Outcome::NotFound);

    // The reduction's row is gone under it: the save fails and says so.
    ASSERT_TRUE(adjustment.Load(kDay.addDays(-1), 2).ok());
    ASSERT_TRUE(adjustment.Edit().ok());
    fill(basic().cdsReadAdZ);
    // fill moved the date to kDay; this puts back the day the reduction was loaded with.
    basic().cdsReadAdZ->FieldByName("SYS_DATE")->setValue(kDay.addDays(-1));
    ASSERT_TRUE(adjustment.SetRateTotal(Money::fromInt(150)).ok());
    // The rows are deleted behind the loaded datasets, rates before the reduction they belong to.
    // The entry in memory still balances and its terminal has a company, so Save gets past its
    // checks and fails on applying the changes.
    exec(QStringLiteral("DELETE FROM READZALQTA WHERE RDZ_ID = 11"));
    exec(QStringLiteral("DELETE FROM READZDAY WHERE RDZ_ID = 11"));
    const Outcome r = adjustment.Save("01/11/2026");
    EXPECT_EQ(r.kind, Outcome::Failed);
    EXPECT_EQ(r.message, QString::fromUtf8("Não foi possível gravar a redução Z."));
}
