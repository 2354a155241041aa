// The reserved rows: each created once however often it is asked for, with the
// columns the postings rely on; the counter-sale operation type and payments by
// description found or created with a drawn key; failures in the day log without
// stopping the caller.
#include "core/lookups/ReservedRows.h"
#include "core/lookups/tests/LookupsFixture.h"

#include <functional>

namespace {

class ReservedRows : public LookupsFixture
{
protected:
    // Reads a check query's single text, without surrounding blanks, for comparison with the
    // expected one.
    QString row(const QString& sql) { return value(sql).toString().trimmed(); }
};

TEST_F(ReservedRows, FixedRowsAreCreatedOnceWithTheirColumns)
{
    // The key follows from the function and its selector text: EnsureAdjustPeople gives 999999 for
    // S and 888888 for E, EnsureAdjustTypeOperation 999999 for an empty text, 888888 for C and
    // 777777 for I.
    const struct {
        const char* name;
        std::function<int(DbConnection&)> ensure;
        int key;
        const char* table;
        // In SQL, joining a NULL with || gives NULL, so a column left empty by mistake spoils the
        // whole text; columns expected to be NULL go through COALESCE and show as -. A SYS_DATE of
        // today reads as hoje, which keeps the expected text the same whatever the day.
        const char* check; // one text over the row's columns, as the postings read them
        const char* expected;
    } cases[] = {
        {"adjustment supplier", [](DbConnection& c) { return EnsureAdjustSupplier(c, 1); }, 999999, "SUPPLIER",
         "SELECT SUP_NAME || '|' || CIT_ID || '|' || IIF(SYS_DATE = CURRENT_DATE, 'hoje', SYS_DATE) FROM SUPPLIER "
         "WHERE SUP_ID = 999999",
         "AJUSTE DE ESTOQUE|1|hoje"},
        {"adjustment customer", [](DbConnection& c) { return EnsureAdjustPeople(c, 1, "S"); }, 999999, "PEOPLE",
         "SELECT PEO_NAME || '|' || CIT_ID || '|' || IIF(SYS_DATE = CURRENT_DATE, 'hoje', SYS_DATE) FROM PEOPLE "
         "WHERE PEO_ID = 999999",
         "AJUSTE DE ESTOQUE|1|hoje"},
        {"counter customer", [](DbConnection& c) { return EnsureAdjustPeople(c, 1, "E"); }, 888888, "PEOPLE",
         "SELECT PEO_NAME || '|' || CIT_ID FROM PEOPLE WHERE PEO_ID = 888888", "CONSUMIDOR FINAL - ECF|1"},
        {"adjustment operation type", [](DbConnection& c) { return EnsureAdjustTypeOperation(c, ""); }, 999999,
         "TYPEOPERATION",
         "SELECT TPT_DESCRIPTION || '|' || TPT_STATUS || '|' || COALESCE(TPT_GERESTOCK, '-') FROM TYPEOPERATION "
         "WHERE TPT_ID = 999999",
         "AJUSTE DE ESTOQUE|A|-"},
        {"fiscal-coupon operation type", [](DbConnection& c) { return EnsureAdjustTypeOperation(c, "C"); }, 888888,
         "TYPEOPERATION",
         "SELECT TPT_DESCRIPTION || '|' || TPT_STATUS || '|' || TPT_GERFINAN || TPT_GERCONT || TPT_GERSINTEG || "
         "TPT_GERESTOCK || '|' || COALESCE(TPT_GERECF, '-') FROM TYPEOPERATION WHERE TPT_ID = 888888",
         "EMISSOR CUPOM FISCAL|A|SSSS|-"},
        {"number-voiding operation type", [](DbConnection& c) { return EnsureAdjustTypeOperation(c, "I"); }, 777777,
         "TYPEOPERATION", "SELECT TPT_DESCRIPTION || '|' || TPT_STATUS FROM TYPEOPERATION WHERE TPT_ID = 777777",
         "INUTILIZAÇÃO DE NFE|A"},
        {"adjustment payment", [](DbConnection& c) { return EnsureAdjustPayment(c, ""); }, 999999, "PAYMENT",
         "SELECT PAY_DESCRIPTION || '|' || PAY_STATUS || '|' || PAY_QTDEPARCEL || '|' || PAY_INTBILLET || '|' || "
         "PAY_GERBILLET FROM PAYMENT WHERE PAY_ID = 999999",
         "AJUSTE DE ESTOQUE|A|0|0|N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromLatin1(c.table);
        const int before = count(table);
        EXPECT_EQ(c.ensure(db), c.key);
        // The second call has to find the row the first one made: together they may add one row,
        // not two.
        EXPECT_EQ(c.ensure(db), c.key);
        EXPECT_EQ(count(table), before + 1);
        EXPECT_EQ(row(QString::fromUtf8(c.check)), QString::fromUtf8(c.expected));
    }
    // Neither creating nor finding a row may leave a line in the day log.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

TEST_F(ReservedRows, CounterSaleTypeIsTheHighestActiveOne)
{
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERECF) "
                        "VALUES (50, 'CUPOM', 'A', 'S')"));
    // No TPT_GERECF is given here: TPT_TYPEOPERATION = 8 is what makes this row count as a
    // counter-sale type.
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION) "
                        "VALUES (60, 'NFC-E', 'A', 8)"));
    // The highest key of the three, kept out by its status I; ignoring the status would give 70
    // instead of 60.
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERECF) "
                        "VALUES (70, 'CUPOM ANTIGO', 'I', 'S')"));
    const int before = count(QStringLiteral("TYPEOPERATION"));
    EXPECT_EQ(EnsureAdjustTypeOperation(db, QStringLiteral("E")), 60);
    EXPECT_EQ(count(QStringLiteral("TYPEOPERATION")), before);
}

TEST_F(ReservedRows, CounterSaleTypeIsCreatedWithADrawnKeyWhenThereIsNone)
{
    // SEQ_VALUE holds the last key given out, so a counter at 40 makes 41 the next one.
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('TPT_ID', 40, 'A')"));
    const int key = EnsureAdjustTypeOperation(db, QStringLiteral("E"));
    EXPECT_EQ(key, 41);
    // Unlike the fixed 888888 row, whose TPT_GERECF stays NULL, the drawn row gets TPT_GERECF S
    // and TPT_TYPEOPERATION 8, which mark it for later calls.
    EXPECT_EQ(row(QStringLiteral("SELECT TPT_DESCRIPTION || '|' || TPT_STATUS || '|' || TPT_GERFINAN || TPT_GERCONT || "
                                 "TPT_GERSINTEG || TPT_GERESTOCK || '|' || TPT_GERECF || '|' || TPT_TYPEOPERATION "
                                 "FROM TYPEOPERATION WHERE TPT_ID = 41")),
              QStringLiteral("EMISSOR CUPOM FISCAL|A|SSSS|S|8"));
    // Found this time, not created: a fresh draw would have given 42.
    EXPECT_EQ(EnsureAdjustTypeOperation(db, QStringLiteral("E")), 41);
    EXPECT_EQ(count(QStringLiteral("TYPEOPERATION"), QStringLiteral("TPT_GERECF = 'S'")), 1);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

TEST_F(ReservedRows, ADrawnKeyThatIsAlreadyTakenIsNotHandedOut)
{
    // The counter lags behind the table: the drawn 2 belongs to a type that has
    // nothing to do with counter sales.
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (2, 'DEVOLUCAO', 'A')"));
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('TPT_ID', 1, 'A')"));
    // 0 means that there is no key to use; returning the drawn 2 would book counter sales under
    // DEVOLUCAO.
    EXPECT_EQ(EnsureAdjustTypeOperation(db, QStringLiteral("E")), 0);
    EXPECT_EQ(row(QStringLiteral("SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = 2")), QStringLiteral("DEVOLUCAO"));
    // The log is searched, not compared as a whole, since the failed insert may have logged a line
    // of its own.
    EXPECT_TRUE(logLines().contains(QStringLiteral("Erro ao atualizar TypeOperation Ajuste de Saida")))
        << logLines().join('\n').toStdString();
}

TEST_F(ReservedRows, PaymentByDescriptionIsFoundOrCreated)
{
    exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) "
                        "VALUES (7, 'DINHEIRO', 'I', 1, 0)"));
    const int before = count(QStringLiteral("PAYMENT"));
    EXPECT_EQ(EnsureAdjustPayment(db, QStringLiteral("DINHEIRO")), 7) << "any status counts";
    EXPECT_EQ(count(QStringLiteral("PAYMENT")), before);

    // The counter row is written only now, as finding DINHEIRO draws no key; from 7 the next key
    // is 8.
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PAY_ID', 7, 'A')"));
    EXPECT_EQ(EnsureAdjustPayment(db, QStringLiteral("CARTÃO DÉBITO")), 8);
    EXPECT_EQ(EnsureAdjustPayment(db, QStringLiteral("CARTÃO DÉBITO")), 8);
    // A payment created by description gets PAY_QTDEPARCEL 1, whereas the fixed 999999 row has 0.
    EXPECT_EQ(row(QStringLiteral("SELECT PAY_DESCRIPTION || '|' || PAY_STATUS || '|' || PAY_QTDEPARCEL || '|' || "
                                 "PAY_INTBILLET || '|' || PAY_GERBILLET || '|' || IIF(SYS_DATE = CURRENT_DATE, 'hoje', "
                                 "SYS_DATE) FROM PAYMENT WHERE PAY_ID = 8")),
              QStringLiteral("CARTÃO DÉBITO|A|1|0|N|hoje"));
    EXPECT_EQ(count(QStringLiteral("PAYMENT")), before + 1);
}

TEST_F(ReservedRows, AFailedInsertIsLoggedAndTheFixedKeyStillReturned)
{
    // City 404 does not exist, so the inserts break the city key.
    EXPECT_EQ(EnsureAdjustSupplier(db, 404), 999999);
    EXPECT_EQ(EnsureAdjustPeople(db, 404, QStringLiteral("S")), 999999);
    // An empty selector gives the counter customer 888888, the same as E does; its failure is
    // logged with the same text as that of the adjustment customer.
    EXPECT_EQ(EnsureAdjustPeople(db, 404, QString()), 888888);
    // The keys came back although no row was written, so a fixed key is no proof that its row
    // exists.
    EXPECT_EQ(count(QStringLiteral("SUPPLIER")), 0);
    EXPECT_EQ(count(QStringLiteral("PEOPLE")), 0);
    // Lines with the OpenQuery prefix are left out, so that the remaining ones can be compared
    // exactly, order included.
    QStringList ours;
    for (const QString& l : logLines())
        if (!l.startsWith(QStringLiteral("Erro na função OpenQuery")))
            ours << l;
    EXPECT_EQ(ours, QStringList({QStringLiteral("Erro ao atualizar Supplier Ajuste de Entrada"),
                                 QStringLiteral("Erro ao atualizar People Ajuste de Saida"),
                                 QStringLiteral("Erro ao atualizar People Ajuste de Saida")}));
}

TEST_F(ReservedRows, WithoutADatabaseOnlyTheFixedKeysComeBack)
{
    DbConnection& broken = brokenConnection();
    const struct {
        const char* name;
        std::function<int()> ensure;
        // The customer case gives 0 here, although a failed insert on a working database gives
        // 999999, so callers have to be ready for 0 from EnsureAdjustPeople.
        int result;
        const char* line;
    } cases[] = {
        {"supplier", [&] { return EnsureAdjustSupplier(broken, 1); }, 999999,
         "Erro ao atualizar Supplier Ajuste de Entrada"},
        {"customer", [&] { return EnsureAdjustPeople(broken, 1, "S"); }, 0, "Erro ao atualizar People Ajuste de Saida"},
        {"fixed operation type", [&] { return EnsureAdjustTypeOperation(broken, "I"); }, 777777,
         "Erro ao atualizar TypeOperation Ajuste de Saida"},
        {"counter-sale operation type", [&] { return EnsureAdjustTypeOperation(broken, "E"); }, 0,
         "Erro ao atualizar TypeOperation Ajuste de Saida"},
        {"fixed payment", [&] { return EnsureAdjustPayment(broken, ""); }, 999999,
         "Erro ao atualizar Payment Ajuste de Saida"},
        {"payment by description", [&] { return EnsureAdjustPayment(broken, "PIX"); }, 0,
         "Erro ao atualizar Payment Ajuste de Saida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The day log grows from case to case, so just the lines added after this point belong to
        // the current one.
        const qsizetype before = logLines().size();
        EXPECT_EQ(c.ensure(), c.result);
        const QStringList lines = logLines().mid(before);
        // Calling last() on an empty list is not allowed, so the test stops here when nothing was
        // logged.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.line));
    }
}

} // namespace
