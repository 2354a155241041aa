// The Z-reduction map on a shop database: the period's active reductions, one row for
// a reduction stored twice, a null status shown as 'A', the company and terminal
// filters, the totals, and the refused periods.
#include "taxfiles/ZReductionMap.h"

#include "registrations/TDmBasic.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

#include <gtest/gtest.h>

namespace {

// Both tests start from the same six rows, three of which a search over November 2026 should list:
// the pair stored twice as one, the null status, and the row of company 7.
class ZMap : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        // The inserts go through the fixture, so its own set-up has to run before them.
        RegistrationsFixture::SetUp();
        // Reductions 1 and 2 are the same day of terminal 1, stored twice.
        add(1, 1, 1, QDate(2026, 11, 2), "'A'", "100.00", "90.00");
        add(2, 1, 1, QDate(2026, 11, 2), "'A'", "100.00", "90.00");
        // The status is a real SQL NULL, not text, and the first test expects it to be listed as
        // 'A'.
        add(3, 2, 1, QDate(2026, 11, 3), "NULL", "50.50", "50.00");
        // This row shares its terminal with the one above but not its company, so the two filters
        // give different results.
        add(4, 2, 7, QDate(2026, 11, 4), "'A'", "10.00", "10.00");
        // This row is in the period but has status 'I', and the next is active but a day too late.
        // Their large amounts would show in the totals if either were let in.
        add(5, 1, 1, QDate(2026, 11, 5), "'I'", "999.00", "999.00");
        add(6, 1, 1, QDate(2026, 12, 1), "'A'", "999.00", "999.00");
    }

    void add(int id, int terminal, int company, const QDate& day, const char* status, const char* gross, const char* net)
    {
        // Status and amounts become part of the SQL text, so callers pass them as SQL literals:
        // 'A' with its quotes, or NULL. The other values are bound.
        exec(QStringLiteral("INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_CRZ, RDZ_STATUS, RDZ_SALEBRT, RDZ_SALELIQ) "
                            "VALUES (:ID, :PST, :COP, :DAY, '15', %1, %2, %3)")
                 .arg(QLatin1String(status), QLatin1String(gross), QLatin1String(net)),
             {{"PST", terminal}, {"COP", company}, {"DAY", day}, {"ID", id}});
    }

    static int rows(const ZReductionMap& map) { return map.list()->RecordCount(); }
};

} // namespace

TEST_F(ZMap, ListsEachActiveReductionOnceWithTheTotals)
{
    ZReductionMap map(DmBasic().connection());
    ASSERT_TRUE(map.Search(QDate(2026, 11, 1), QDate(2026, 11, 30), 0, QString()).ok());
    EXPECT_EQ(rows(map), 3);
    // Gross is 100.00 + 50.50 + 10.00 and net is 90.00 + 50.00 + 10.00; counting the second copy
    // would give 260.50 and 240.00.
    EXPECT_EQ(map.grossTotal(), *Money::parse("160.50"));
    EXPECT_EQ(map.netTotal(), *Money::parse("150.00"));
    EXPECT_EQ(map.TotalsText(), "  Total Venda Bruta: R$ 160,50          Total Venda Liquida: R$ 150,00");
    QStringList statuses;
    for (map.list()->First(); !map.list()->Eof(); map.list()->Next())
        statuses << map.list()->FieldByName("STATUS")->asString();
    EXPECT_EQ(statuses, (QStringList{"A", "A", "A"}));

    struct Filter {
        int company;
        QString terminal;
        int rows;
    };
    // Company 0 and an empty terminal leave that filter off. Company 1 keeps days 2 and 3,
    // terminal 2 keeps days 3 and 4, and both together keep day 3. Blanks around a terminal number
    // are accepted.
    for (const Filter& f : {Filter{7, "", 1}, Filter{1, "", 2}, Filter{0, "2", 2}, Filter{1, "2", 1}, Filter{0, " 9 ", 0}}) {
        ASSERT_TRUE(map.Search(QDate(2026, 11, 1), QDate(2026, 11, 30), f.company, f.terminal).ok());
        EXPECT_EQ(rows(map), f.rows) << f.company << " " << f.terminal.toStdString();
    }
}

TEST_F(ZMap, RefusesAPeriodOrTerminalItCannotSearch)
{
    ZReductionMap map(DmBasic().connection());
    struct Case {
        QDate start, end;
        QString terminal;
        const char* field;
        const char* message;
    };
    // Each case spoils one input, so the expected field and message can be traced to it.
    const QList<Case> cases{
        {QDate(), QDate(2026, 11, 30), "", "START_DATE", "Informe a Data Inicial"},
        {QDate(2026, 11, 1), QDate(), "", "END_DATE", "Informe a Data Final"},
        {QDate(2026, 12, 1), QDate(2026, 11, 30), "", "START_DATE", "A Data Inicial deve ser anterior à Data Final"},
        {QDate(2026, 11, 1), QDate(2026, 11, 30), "1 OR 1=1", "TERMINAL", "Terminal inválido: 1 OR 1=1"},
    };
    for (const Case& c : cases) {
        const Outcome r = map.Search(c.start, c.end, 0, c.terminal);
        EXPECT_EQ(r.kind, Outcome::Refused) << c.message;
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
}
