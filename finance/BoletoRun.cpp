/*
 * Turns the marked receivables of a search into bank billets, saves their digitable lines and
 * writes the remittance file for the bank. CheckSingleBank looks over the search result, and
 * BuildBoletos then makes one billet per grouped title, filling cdsBillet for display or printing
 * and a BoletoRun for later steps. That BoletoRun carries the bank, the account id and the marked
 * title ids, which MarkBoletosPrinted and the two remittance functions work from. Billets are
 * built completely before any digitable line is written, so a refused title leaves the receivables
 * unchanged.
 */
#include "finance/BoletoRun.h"

#include "core/bank/RemittanceStore.h"
#include "core/base/DayLog.h"
#include "finance/ReceivableSearch.h"
#include "finance/TDmAccReceivable.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/db/DbConnection.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Every live title of one grouped title, first title first, with its payment form's
// bank account (the title's own form, else its invoice's or its order's), the
// customer and the company.
const char* const kGroupSql =
    "SELECT ACR.ACR_ID, ACR.ACR_SYSDATE, ACR.ACR_DATEVENCTO, ACR.ACR_NOTE, ACR.ACR_REENVIO, ACR.ACR_LINDIGIT, "
    "CAST(COALESCE(ACR.ACR_VALUE, 0) - COALESCE(ACR.ACR_VALUEDOWNLOADED, 0) + COALESCE(ACR.ACR_VALUEJURO, 0) "
    "+ COALESCE(ACR.ACR_VALUEMULTA, 0) + COALESCE(ACR.ACR_VALUEACRESCIMO, 0) - COALESCE(ACR.ACR_VALUEDISCOUNT, 0) "
    "AS DECIMAL(15,2)) AS TOTAL, DVS.DVS_NUMBER, "
    "BAN.BAN_ID, BAN.BAN_AGEN, BAN.BAN_AGENDIGIT, BAN.BAN_ACCOUNT, BAN.BAN_DIGIT, BAN.BAN_CONV, BAN.BAN_CART, "
    "BAN.BAN_MOD, BAN.BAN_NOTE, AGB.AGB_NUMBER, AGB.AGB_DESCRIPTION, AGB.AGB_LOCPAYMENT, "
    "PEO.PEO_NAME, PEO.PEO_ADDRESS, PEO.PEO_NEIGHBOR, PEO.PEO_NUMBER, PEO.PEO_CEP, PEO.PEO_DOC, PEO.PEO_EMAIL, "
    "CIT.CIT_NAME, CIT.CIT_UF, COP.COP_NAME, COP.COP_FANTASY, COP.COP_ADDRESS, COP.COP_NEIGHBOR, COP.COP_NUMBER, "
    "COP.COP_CEP, COP.COP_DOC, COP.COP_TYPE, CITCOP.CIT_NAME AS CITCOMPANY, CITCOP.CIT_UF AS CITUF "
    "FROM ACCOUNTRECEIVABLE ACR "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ACR.TPT_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = ACR.COP_ID "
    "LEFT JOIN CITY CITCOP ON CITCOP.CIT_ID = COP.CIT_ID "
    "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = ACR.DVS_ID "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACR.PAY_ID, DVS.PAY_ID, ODS.PAY_ID) "
    "LEFT JOIN BANK BAN ON BAN.BAN_ID = PAY.BAN_ID "
    "LEFT JOIN AGENCYABANK AGB ON AGB.AGB_ID = BAN.AGB_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ACR.PEO_ID "
    "LEFT JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
    "WHERE ACR.ACR_STATUS <> 'I' AND ACR.COP_ID = :COP_ID AND ACR.PEO_ID = :PEO_ID AND ACR.ACR_GROUPED = :GROUPED "
    "ORDER BY ACR.ACR_ID";

// The three masks have 8, 14 and 11 digit places and expect bare digits, which is why readGroup
// strips punctuation from documents and postal codes before they get here.
const char* const kCepMask = "99.999-999;0;_";
const char* const kCnpjMask = "99.999.999/9999-99;0;_";
const char* const kCpfMask = "999.999.999-99;0;_";
const char* const kDefaultPlace = "PAGAVEL EM QUALQUER AGENCIA BANCÁRIA ATÉ O VECIMENTO";

// The columns of the billet dataset, built once and shared. stage() fills them by name, so a name
// changed here must change there too. Amounts and dates are text columns because they are stored
// already formatted.
const std::vector<FieldDef>& billetFields()
{
    static const std::vector<FieldDef> fields = [] {
        std::vector<FieldDef> f{FieldDef::of(QStringLiteral("CodCliente"), FieldType::Integer)};
        const struct {
            const char* name;
            int size;
        } texts[] = {{"Cedente", 100},       {"CedenteEnd", 70},  {"CedenteBairro", 40},   {"CedenteCity", 50},
                     {"CedenteUf", 2},       {"CedenteCep", 10},  {"CedenteDoc", 15},      {"CedenteNro", 20},
                     {"Pagavel", 100},       {"CodigoBanco", 10}, {"Agencia", 10},         {"DigitoAg", 2},
                     {"ContaCorrente", 10},  {"DigitoCC", 2},     {"Convenio", 10},        {"Valor", 15},
                     {"NossoNumero", 20},    {"Carteira", 10},    {"DataDoc", 15},         {"Vencimento", 15},
                     {"Nome", 200},          {"Endereco", 200},   {"Cidade", 2000},        {"AgenCodCedente", 20},
                     {"NomeBanco", 50},      {"Numbancario", 20}, {"Digitavel", 100},      {"Barras", 100},
                     {"Instrucao", 200},     {"Instrucao1", 200}, {"Instrucao2", 200},     {"EspecieDoc", 2},
                     {"Aceite", 1},          {"DataProcess", 15}, {"Vlr", 14},             {"RazaoSocial", 30},
                     {"Email", 100},         {"Modalidade", 5}};
        for (const auto& t : texts)
            f.push_back(FieldDef::of(QString::fromLatin1(t.name), FieldType::String, t.size));
        return f;
    }();
    return fields;
}

QString digits(const QString& text)
{
    QString d = text;
    d.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return d;
}

// Reads a column as trimmed text. Byte arrays are decoded as UTF-8 so that accents survive, and a
// null column gives an empty string, which callers treat as "not given".
QString str(const DbResult& r, int row, const char* column)
{
    const QVariant& v = r.value(row, column);
    if (v.userType() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray()).trimmed();
    return v.toString().trimmed();
}

// A grouped number identifies a billet just within one company and customer, so the three values
// go together here, in the group query and in the update of the digitable line.
struct GroupKey {
    int company = 0;
    int customer = 0;
    qint64 grouped = 0;
    bool operator==(const GroupKey& o) const
    {
        return company == o.company && customer == o.customer && grouped == o.grouped;
    }
};

// Uses the same three fields as operator==, so equal keys have equal hashes; a field added to one
// must be added to the other.
size_t qHash(const GroupKey& k, size_t seed = 0)
{
    return ::qHash(k.company, seed) ^ ::qHash(k.customer, seed << 1) ^ ::qHash(k.grouped, seed << 2);
}

// One grouped title, read and summed.
struct Group {
    GroupKey key;
    QString title;          // the number that names it
    BankAccountRow account;
    // Stays 0 when none of the group's titles leads to a bank account.
    int bankAccountId = 0;
    BoletoTitle boleto;
    QString storedLine;     // a digitable line of one of its titles
    QString note;
    QString bankNote;
    QStringList invoices;
};

// Reads every live title of the group, marked or not, because the billet charges the group as a
// whole. Sums, dates and invoices are gathered over the rows, while the due date, notes, account
// and addresses come from the first row, the lowest ACR_ID.
Group readGroup(DbConnection& db, const GroupKey& key)
{
    const DbResult r = db.query(QString::fromLatin1(kGroupSql), {{QStringLiteral("COP_ID"), key.company},
                                                                 {QStringLiteral("PEO_ID"), key.customer},
                                                                 {QStringLiteral("GROUPED"), key.grouped}});
    Group g;
    g.key = key;
    g.title = QString::number(key.grouped);
    BoletoTitle& t = g.boleto;
    t.title = g.title;
    t.grouping = key.grouped;
    for (int i = 0; i < r.rowCount(); ++i) {
        // TOTAL is the open amount of one title: value less what was paid, plus interest, fine and
        // surcharge, less discount. With 100.00, 30.00, 2.00, 1.00, 0.00 and 5.00 it is 68.00.
        if (r.value(i, "TOTAL").isValid())
            t.total += r.value(i, "TOTAL").value<Money>();
        // One title marked for resending is enough to raise the whole group to that value.
        t.resend = qMax(t.resend, r.value(i, "ACR_REENVIO").toInt());
        // Keeps the earliest entry date: titles entered on 10 and 3 March give 3 March. Rows
        // without a date are ignored.
        const QDate entry = r.value(i, "ACR_SYSDATE").toDate();
        if (entry.isValid() && (!t.documentDate.isValid() || entry < t.documentDate))
            t.documentDate = entry;
        // The first title that already has a line supplies it; BuildBoletos takes the earlier
        // sequence from it.
        if (g.storedLine.isEmpty())
            g.storedLine = str(r, i, "ACR_LINDIGIT");
        const QString invoice = str(r, i, "DVS_NUMBER");
        // Several instalments often share an invoice, so its number is listed once.
        if (!invoice.isEmpty() && !g.invoices.contains(invoice))
            g.invoices << invoice;
        if (g.bankAccountId == 0 && r.value(i, "BAN_ID").isValid())
            g.bankAccountId = r.value(i, "BAN_ID").toInt();
    }
    // Without rows just the key, the title number and the grouping are set, and the row 0 reads
    // below must not be reached.
    if (r.isEmpty())
        return g;
    t.dueDate = r.value(0, "ACR_DATEVENCTO").toDate();
    g.note = str(r, 0, "ACR_NOTE");
    g.bankNote = str(r, 0, "BAN_NOTE");
    BankAccountRow& a = g.account;
    a.bankNumber = str(r, 0, "AGB_NUMBER");
    a.bankName = str(r, 0, "AGB_DESCRIPTION");
    a.agency = str(r, 0, "BAN_AGEN");
    a.agencyDigit = str(r, 0, "BAN_AGENDIGIT");
    a.account = str(r, 0, "BAN_ACCOUNT");
    a.accountDigit = str(r, 0, "BAN_DIGIT");
    a.agreement = str(r, 0, "BAN_CONV");
    a.wallet = str(r, 0, "BAN_CART");
    a.modality = str(r, 0, "BAN_MOD");
    a.placeOfPayment = str(r, 0, "AGB_LOCPAYMENT");
    if (a.placeOfPayment.isEmpty())
        a.placeOfPayment = QString::fromUtf8(kDefaultPlace);
    // Filled by position: name, document, address, number, neighbourhood, city, state, postal
    // code. The payer below uses the same order, so reordering the struct's fields would silently
    // mix up both.
    a.beneficiary = {str(r, 0, "COP_NAME"),    digits(str(r, 0, "COP_DOC")), str(r, 0, "COP_ADDRESS"),
                     str(r, 0, "COP_NUMBER"),  str(r, 0, "COP_NEIGHBOR"),    str(r, 0, "CITCOMPANY"),
                     str(r, 0, "CITUF"),       digits(str(r, 0, "COP_CEP"))};
    a.beneficiaryLegal = r.value(0, "COP_TYPE").toInt() == 1;
    t.payer = {str(r, 0, "PEO_NAME"),   digits(str(r, 0, "PEO_DOC")), str(r, 0, "PEO_ADDRESS"), str(r, 0, "PEO_NUMBER"),
               str(r, 0, "PEO_NEIGHBOR"), str(r, 0, "CIT_NAME"),      str(r, 0, "CIT_UF"),      digits(str(r, 0, "PEO_CEP"))};
    // The company stands as its own guarantor on the billet.
    t.guarantor = a.beneficiary;
    t.email = str(r, 0, "PEO_EMAIL");
    // Padded with zeros to ten digits, so group 1234 becomes 0000001234; a longer number is not
    // cut.
    t.documentNumber = QStringLiteral("%1").arg(key.grouped, 10, 10, QLatin1Char('0'));
    // The instructions keep a fixed order of bank note, title note and invoices, and empty ones
    // are left out instead of leaving blank lines.
    if (!g.bankNote.isEmpty())
        t.instructions << g.bankNote;
    if (!g.note.isEmpty())
        t.instructions << g.note;
    if (!g.invoices.isEmpty())
        t.instructions << QStringLiteral("NOTAS FISCAIS: ") + g.invoices.join(QStringLiteral(" / "));
    return g;
}

QString masked(const char* mask, const QString& value)
{
    return FormatMaskText(QString::fromLatin1(mask), value);
}

// Adds one billet as a row of the dataset, which must already be open with the columns of
// billetFields(). The payer's document takes the CNPJ mask when it has more than 11 digits and the
// CPF mask otherwise. Vlr holds the cents in ten digits, so 150.75 is written as 0000015075, while
// Valor holds the same amount formatted for reading.
void stage(ClientDataSet& b, const Group& g, const BoletoBank& bank, const Boleto& boleto)
{
    // The title is taken from the finished boleto and not from the group, so the row shows the
    // values the bar code was built with; the account and the notes still come from the group.
    const BoletoTitle& t = boleto.title;
    const BankAccountRow& a = g.account;
    const auto set = [&b](const char* name, const QString& value) {
        b.FieldByName(QString::fromLatin1(name))->setAsString(value);
    };
    b.Append();
    b.FieldByName(QStringLiteral("CodCliente"))->setAsInteger(g.key.customer);
    set("Cedente", a.beneficiary.name);
    set("CedenteEnd", a.beneficiary.address);
    set("CedenteBairro", a.beneficiary.neighbourhood);
    set("CedenteCity", a.beneficiary.city);
    set("CedenteUf", a.beneficiary.uf);
    set("CedenteCep", masked(kCepMask, a.beneficiary.cep));
    set("CedenteDoc", a.beneficiary.document);
    set("CedenteNro", a.beneficiary.number);
    set("Pagavel", a.placeOfPayment);
    set("ContaCorrente", a.account);
    set("Agencia", a.agency);
    set("DigitoAg", a.agencyDigit);
    set("Convenio", a.agreement);
    set("DigitoCC", a.accountDigit);
    set("Carteira", a.wallet);
    set("Modalidade", a.modality);
    set("CodigoBanco", a.bankNumber);
    set("NomeBanco", a.bankName.isEmpty() ? bank.bankName : a.bankName);
    set("Valor", DisplayFormat::FormatMoney(QStringLiteral(",0.00"), t.total));
    set("NossoNumero", boleto.ourNumberText);
    set("DataDoc", DisplayFormat::DateText(t.documentDate));
    set("Vencimento", DisplayFormat::DateText(t.dueDate));
    set("RazaoSocial", t.payer.name.left(30));
    set("Nome", t.payer.name + QStringLiteral(" - ")
                    + masked(t.payer.document.size() > 11 ? kCnpjMask : kCpfMask, t.payer.document));
    set("Endereco", t.payer.address + QStringLiteral(", ") + t.payer.number + QStringLiteral(" - ") + t.payer.neighbourhood);
    set("Cidade", masked(kCepMask, t.payer.cep) + QLatin1Char('-') + t.payer.city + QLatin1Char('-') + t.payer.uf);
    set("AgenCodCedente", a.agency + QLatin1Char('-') + a.agencyDigit + QStringLiteral(" / ") + a.account + QLatin1Char('-')
                              + a.accountDigit);
    set("Numbancario", a.agreement + t.documentNumber);
    set("Digitavel", boleto.digitableLine);
    set("Barras", boleto.barCode);
    set("Instrucao", g.bankNote);
    set("Instrucao1", g.note);
    // Without invoices the column is left unset, so the heading does not stand alone on the
    // billet.
    if (!g.invoices.isEmpty())
        set("Instrucao2", QStringLiteral("NOTAS FISCAIS: ") + g.invoices.join(QStringLiteral(" / ")));
    set("EspecieDoc", QStringLiteral("DM"));
    set("Aceite", QStringLiteral("N"));
    set("DataProcess", DisplayFormat::DateText(t.processDate));
    set("Email", t.email);
    set("Vlr", QStringLiteral("%1").arg(boleto.cents, 10, 10, QLatin1Char('0')));
    b.Post();
}

// The form kept in the database has blanks for dots: 12345.67890 becomes 12345 67890. BuildBoletos
// hands this stored form to BarCodeFromLine on a later run.
QString storedLine(const QString& line)
{
    return QString(line).replace(QLatin1Char('.'), QLatin1Char(' '));
}

} // namespace

// Copies the billets in the order of the items, which is the order in which their groups were
// first met in the search.
std::vector<Boleto> BoletoRun::boletos() const
{
    std::vector<Boleto> list;
    list.reserve(items.size());
    for (const BoletoRunItem& i : items)
        list.push_back(i.boleto);
    return list;
}

// Compares the bank number of all rows in the search, marked or not. BuildBoletos later applies a
// stricter test to the marked ones, since two accounts of one bank pass here but differ in BAN_ID.
Outcome CheckSingleBank(TDmAccReceivable& dm)
{
    ClientDataSet& s = *dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return Outcome::NothingToDo();
    // The scan moves the dataset's own cursor, so the user's place is remembered first and
    // restored before either result is returned.
    const ClientDataSet::Bookmark here = s.GetBookmark();
    // The field reads from whichever row is current, so one pointer serves the whole scan.
    const DataField* bank = s.FieldByName(QStringLiteral("AGB_NUMBER"));
    s.First();
    const QString first = bank->asString().trimmed();
    bool one = true;
    // Stops at the first different bank. Blank numbers count as a value too, so a row without a
    // bank next to one with a bank is refused.
    for (; !s.Eof() && one; s.Next())
        one = bank->asString().trimmed() == first;
    if (here && s.BookmarkValid(here))
        s.GotoBookmark(here);
    if (!one)
        return Outcome::Refusal(
            QString(), QStringLiteral("A emissão de boleto só pode ser gerado para um unico banco por vez, filtrar pela Conta!"));
    return Outcome::Success();
}

// Builds the billets of the marked rows, then stores their digitable lines. Rows staged before a
// refusal stay in cdsBillet until the next call recreates it, so a caller should use the dataset
// just after success.
OutcomeWith<BoletoRun> BuildBoletos(TDmAccReceivable& dm, const QDate& processDate)
{
    using Result = OutcomeWith<BoletoRun>;
    DbConnection& db = dm.Connection();
    ClientDataSet& billet = *dm.cdsBillet;
    // Closed and created again so that billets of an earlier run cannot mix with this one.
    billet.Close();
    billet.CreateDataSet(billetFields());

    BoletoRun run;
    // Holds an index and not a pointer, because the items vector moves its elements as it grows.
    QHash<GroupKey, int> built; // group -> item index
    Money rate;
    bool rateRead = false;
    try {
        for (const ReceivableRow& row : dm.SearchRows()) {
            if (!row.marked)
                continue;
            // Read at the first marked row, so a search with nothing marked costs no query for the
            // rate.
            if (!rateRead) {
                const OutcomeWith<Money> r = ReadRiseDay(db, row.companyId);
                if (!r.ok())
                    return Result(r);
                rate = r.value;
                rateRead = true;
            }
            const GroupKey key{row.companyId, row.customerId, row.grouped};
            // Another marked title of a group already built adds just its id: rows 11 and 12 of
            // one group give one billet with markedTitles 11 and 12. The amount needs no change,
            // as readGroup has already summed the whole group.
            if (const auto it = built.constFind(key); it != built.constEnd()) {
                run.items[size_t(*it)].markedTitles << row.id;
                continue;
            }
            Group g = readGroup(db, key);
            const OutcomeWith<BoletoBank> bank = ConfigureBoletoBank(g.account, g.title);
            if (!bank.ok())
                return Result(bank);
            // The first billet fixes the bank and account for the run, and later groups must have
            // the same account id, because the remittance is saved under one account.
            if (run.items.empty()) {
                run.bank = bank.value;
                run.bankAccountId = g.bankAccountId;
            } else if (g.bankAccountId != run.bankAccountId) {
                return Result(Outcome::Refusal(
                    QStringLiteral("BAN_ID"),
                    TitleMessage(g.title, QStringLiteral("é de outra conta bancária; gere os boletos de uma conta por vez, "
                                                         "filtrar pela Conta!"))));
            }
            BoletoTitle& t = g.boleto;
            t.processDate = processDate;
            // With a zero or negative rate the daily interest keeps its default value.
            if (rate > Money())
                t.dailyInterest = DailyInterest(t.total, rate);
            // A group billed before has a stored line, and the sequence inside it is passed on so
            // that printing again need not take a new number. It must be set before BuildBoleto,
            // which receives the title.
            if (!g.storedLine.isEmpty())
                t.keptSequence = SequenceFromBarCode(bank.value, BarCodeFromLine(g.storedLine));
            const OutcomeWith<Boleto> boleto = BuildBoleto(bank.value, t);
            if (!boleto.ok())
                return Result(boleto);
            // Staged after BuildBoleto has succeeded, so a title that was refused leaves no row.
            stage(billet, g, bank.value, boleto.value);
            BoletoRunItem item;
            item.boleto = boleto.value;
            item.companyId = key.company;
            item.customerId = key.customer;
            item.customerName = t.payer.name;
            item.email = t.email;
            item.pdfName = BoletoPdfName(boleto.value);
            // Just the title that the user marked is noted here, not the other titles of its
            // group.
            item.markedTitles << row.id;
            // The index is the size before the push, so these two lines must keep their order;
            // swapped, the index would point one past the new item.
            built.insert(key, int(run.items.size()));
            run.items.push_back(std::move(item));
        }
    } catch (const DbError& e) {
        return Result(Outcome::Failure(QStringLiteral("Não foi possível ler os títulos dos boletos."), e.message()));
    }
    // Reached when no row was marked; the dataset is then open but empty.
    if (run.items.empty())
        return Result(Outcome::NothingToDo());

    // Declared outside the try so that the log entry can name the line being written when the
    // update failed.
    QString line;
    try {
        // One commit covers the whole run, so the lines are not confirmed billet by billet.
        DbTransaction tx = db.begin();
        for (const BoletoRunItem& item : run.items) {
            line = storedLine(item.boleto.digitableLine);
            // Matches on the three parts of the group key, so the titles of the group that were
            // not marked get the line too, and a later run finds it whichever title is marked.
            tx.execute(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_LINDIGIT = :LINE WHERE ACR_GROUPED = :GROUPED "
                                      "AND PEO_ID = :PEO_ID AND COP_ID = :COP_ID"),
                       {{QStringLiteral("LINE"), line},
                        {QStringLiteral("GROUPED"), item.boleto.title.grouping},
                        {QStringLiteral("PEO_ID"), item.customerId},
                        {QStringLiteral("COP_ID"), item.companyId}});
        }
        tx.commit();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao Atualizar Linha Digitavel[ ") + line + QLatin1Char(']'));
        return Result(Outcome::Failure(QStringLiteral("Não foi possível gravar a linha digitável dos títulos."), e.message()));
    }
    // Staging leaves the cursor on the last billet; readers of the dataset start at the first.
    billet.First();
    return Result(Outcome::Success(), std::move(run));
}

// Marks titles by ACR_ID, the kind of id collected in markedTitles, in one transaction. An empty
// list changes nothing and still succeeds.
Outcome MarkBoletosPrinted(DbConnection& db, const QList<int>& titles)
{
    const QString sql = QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_PRINTBILLET = 'S' WHERE ACR_ID = :ID");
    try {
        DbTransaction tx = db.begin();
        for (int id : titles)
            tx.execute(sql, {{QStringLiteral("ID"), id}});
        tx.commit();
        return Outcome::Success();
    } catch (const DbError& e) {
        // The log shows the statement with its :ID placeholder, so it does not tell which title
        // failed; the engine's reason travels in the Outcome.
        WriteLog(QStringLiteral("Erro ao atualizar Boleto(s) [ ") + sql + QStringLiteral(" ]"));
        return Outcome::Failure(QStringLiteral("Não foi possível marcar os boletos como impressos."), e.message());
    }
}

namespace {

// Leaves the sequence unset: SaveRunRemittanceAs fills it in itself, while SaveRunRemittance
// passes the account id on to SaveRemittance. The time stamp is the moment of saving, not the
// billets' process date.
RemittanceRun remittanceOf(const BoletoRun& run)
{
    RemittanceRun remittance;
    remittance.bank = run.bank;
    remittance.generated = QDateTime::currentDateTime();
    remittance.boletos = run.boletos();
    return remittance;
}

} // namespace

OutcomeWith<QString> SaveRunRemittance(DbConnection& db, const BoletoRun& run, const QString& folder)
{
    return SaveRemittance(db, run.bankAccountId, folder, remittanceOf(run));
}

OutcomeWith<QString> SaveRunRemittanceAs(DbConnection& db, const BoletoRun& run, const QString& path)
{
    using Result = OutcomeWith<QString>;
    // Checked before a number is requested, so refusing to overwrite a file does not touch the
    // account's numbering.
    if (QFileInfo::exists(path))
        return Result(Outcome::Refusal(QString(), QStringLiteral("O arquivo %1 já existe; nada foi gravado.").arg(path)));
    RemittanceRun remittance = remittanceOf(run);
    // The number has to be known before the file is built, because BuildRemittance gets it as part
    // of its input.
    const OutcomeWith<int> number = NextRemittanceNumber(db, run.bankAccountId);
    if (!number.ok())
        return Result(number);
    remittance.sequence = number.value;
    const OutcomeWith<QByteArray> bytes = BuildRemittance(remittance);
    if (!bytes.ok())
        return Result(bytes);
    const Outcome written = WriteRemittanceFile(path, bytes.value);
    // The path is returned just when the file was written; otherwise the outcome carries the error
    // and the path is empty.
    return Result(written, written.ok() ? path : QString());
}
