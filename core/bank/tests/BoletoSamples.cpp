/*
 * Supplies made-up accounts, titles and a whole remittance run for tests. SampleRemittanceRun
 * builds on the other helpers and passes their data through the real ConfigureBoletoBank and
 * BuildBoleto. Dates and times are constants, so every call gives the same input.
 */
#include "core/bank/tests/BoletoSamples.h"

BankAccountRow SampleAccount(int bank)
{
    BankAccountRow row;
    row.bankNumber = QString::number(bank);
    // Filled by position: name, document, address, number, neighbourhood, city, UF and CEP, the
    // document and CEP as bare digits.
    row.beneficiary = {QStringLiteral("LOJA EXEMPLO LTDA"), QStringLiteral("11222333000181"), QStringLiteral("RUA DAS FLORES"),
                       QStringLiteral("100"), QStringLiteral("CENTRO"), QStringLiteral("CAMPINAS"), QStringLiteral("SP"),
                       QStringLiteral("13010000")};
    switch (bank) {
    case 1:
        row.bankName = QStringLiteral("Banco do Brasil");
        row.agency = QStringLiteral("1234");
        row.agencyDigit = QStringLiteral("3");
        row.account = QStringLiteral("123456");
        // A digit that is a letter has to go out through a text field, since a numeric one skips
        // it.
        row.accountDigit = QStringLiteral("X");
        row.agreement = QStringLiteral("1234567");
        row.wallet = QStringLiteral("17");
        row.modality = QStringLiteral("19");
        break;
    case 104:
        row.agency = QStringLiteral("1234");
        row.agencyDigit = QStringLiteral("0");
        row.account = QStringLiteral("654321");
        row.wallet = QStringLiteral("1");
        break;
    // Every bank other than 1 and 104 gets this account.
    default:
        row.agency = QStringLiteral("3069");
        row.account = QStringLiteral("12345");
        row.accountDigit = QStringLiteral("6");
        row.agreement = QStringLiteral("123456");
        row.wallet = QStringLiteral("1");
        row.modality = QStringLiteral("01");
        break;
    }
    return row;
}

BoletoBank SampleBank(int bank)
{
    // The result is used without a test, so the sample account must stay one that
    // ConfigureBoletoBank accepts.
    return ConfigureBoletoBank(SampleAccount(bank), QStringLiteral("1")).value;
}

BoletoTitle SampleTitle(qint64 grouping, int resend)
{
    BoletoTitle t;
    t.title = QString::number(grouping);
    t.grouping = grouping;
    t.resend = resend;
    t.documentNumber = QStringLiteral("0000000077");
    t.documentDate = QDate(2026, 3, 2);
    t.processDate = QDate(2026, 3, 2);
    t.dueDate = QDate(2026, 4, 1);
    t.total = Money::fromInt(150);
    t.payer = {QStringLiteral("MARIA DA SILVA"), QStringLiteral("11144477735"), QStringLiteral("AV BRASIL"), QStringLiteral("20"),
               QStringLiteral("JARDIM"), QStringLiteral("SAO PAULO"), QStringLiteral("SP"), QStringLiteral("01310100")};
    t.guarantor = {QStringLiteral("LOJA EXEMPLO LTDA"), QStringLiteral("11222333000181"), QStringLiteral("RUA DAS FLORES"),
                   QStringLiteral("100"), QStringLiteral("CENTRO"), QStringLiteral("CAMPINAS"), QStringLiteral("SP"),
                   QStringLiteral("13010000")};
    t.instructions = {QStringLiteral("NAO RECEBER APOS 90 DIAS"), QStringLiteral("NOTAS FISCAIS: 10 / 11")};
    return t;
}

RemittanceRun SampleRemittanceRun(int bank)
{
    RemittanceRun run;
    run.bank = SampleBank(bank);
    run.sequence = 42;
    // Single-digit day, month, minute and second show whether zeros are padded: the time must come
    // out as 140506.
    run.generated = QDateTime(QDate(2026, 3, 9), QTime(14, 5, 6));
    // The three titles differ on purpose: the first is plain, the second has interest and accents,
    // the third a payer with a CNPJ.
    for (int i = 0; i < 3; ++i) {
        BoletoTitle t = SampleTitle(100 + i, i);
        t.documentNumber = QStringLiteral("%1").arg(500 + i, 10, 10, QLatin1Char('0'));
        t.total = Money::fromScaled(10050 + i * 100, 2); // 100,50  101,50  102,50
        t.dueDate = QDate(2026, 4, 10 + i);
        if (i == 1) {
            // Worked out from the total, so it has to follow that assignment.
            t.dailyInterest = DailyInterest(t.total, Money::fromInt(2));
            t.payer.name = QStringLiteral("JOÃO DA CONCEIÇÃO");
        }
        if (i == 2)
            t.payer.document = QStringLiteral("11222333000181");
        // The boleto is built last, once the title has all its changes.
        run.boletos.push_back(BuildBoleto(run.bank, t).value);
    }
    return run;
}
