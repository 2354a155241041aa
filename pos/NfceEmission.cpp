/*
 * Issues the consumer note (NFC-e) of a point-of-sale sale and records the result in the database.
 * ReadNfceSale loads the sale into plain values, BuildNfce turns those into a note without
 * touching the database, and NfceRun signs, sends and stores it. The steps of a run share the
 * sale, the service setup, the last built note and a flag for a send whose answer is not settled;
 * that flag decides whether a failure may cancel the sale. A note rejected as late has its number
 * voided, and the emission starts once more with a new number and hour.
 */
#include "pos/NfceEmission.h"

#include "core/base/DayLog.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/helpers/DocumentChecks.h"
#include "core/params/SystemParameters.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "core/system/SystemInfo.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTransaction.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfceQrCode.h"
#include "platform/fiscal/NfeVoiding.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/AuthorityTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "pos/TDmBasicEcf.h"

#include <QSet>
#include <QTimeZone>

namespace {

constexpr int kMessageLimit = 2000; // POS_MESSAGE
// Compared for exact equality with the authority's xMotivo in run(), so its accents and spelling
// matter; it also serves as the voiding's justification when the authority's own text is too
// short.
const QString kLateEmission = QStringLiteral("Rejeição: NFC-e com Data-Hora de emissão atrasada");
// Goes into xJust of a contingency note, where the layout asks for at least 15 characters; this
// has 17.
const QString kOffLineReason = QStringLiteral("SEM REDE ETHERNET");


// Decomposing first splits an accented letter into its base and a combining mark, and dropping the
// marks leaves the base: "Cartão  Débito" becomes "CARTAO DEBITO", the inner run of blanks cut to
// one. The tables below compare against this form, so their entries must be upper case and without
// accents.
QString plain(const QString& text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toUpper();
    return out.simplified();
}

// Takes a column in whatever type the driver delivers it. Null, an invalid value and text that
// does not parse all become zero, so a caller cannot tell a missing amount from a zero one.
Money moneyOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    // Binary floating point cannot hold most decimal fractions exactly, so these go through the
    // rounding conversion instead of being taken digit by digit.
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return Money::fromDoubleRounded(v.toDouble());
    if (v.metaType().id() == QMetaType::QString)
        return Money::parse(v.toString().trimmed()).value_or(Money());
    // What is left is read as a whole number.
    return Money::fromInt(v.toLongLong());
}

// Null or missing reads as an empty string. The trim matters for fixed-width columns, whose
// padding blanks would break comparisons such as the one with "S".
QString textOf(const DbResult& r, int row, const char* name)
{
    const QVariant& v = r.value(row, name);
    return v.isValid() ? v.toString().trimmed() : QString();
}

// The answer switches the whole tax side of BuildNfce: CRT, the ICMS group, and whether PIS and
// COFINS carry values.
bool simplesRegime(const QString& regime)
{
    return regime == QLatin1String("SI") || regime == QLatin1String("LR");
}

// The value of a rate on its base, to the cent.
Money taxOf(Money base, Money rate)
{
    // The product is divided before the only rounding: a base of 10.00 at 18 gives 180 / 100 =
    // 1.80.
    return base.mul(rate).div(100).rounded(2);
}

// Fills a PIS or COFINS group according to its name, because each kind of group accepts different
// fields. The two field names let one routine serve both taxes.
void setTaxValues(NfeTaxGroup& g, const char* rateField, const char* valueField, Money base, Money rate)
{
    // A group ending in NT has no value fields at all; BuildNfce reads the absent value back as
    // zero when it adds up the totals.
    const QString name = g.name();
    if (name.endsWith(QLatin1String("NT")))
        return;
    // A group taxed by quantity takes a quantity and a rate per unit instead of a base and a
    // percentage; they go in as zero, and the base and rate passed in are ignored.
    if (name.endsWith(QLatin1String("Qtde"))) {
        g.set(QStringLiteral("qBCProd"), Money()).set(QStringLiteral("vAliqProd"), Money());
        g.set(QString::fromLatin1(valueField), Money());
        return;
    }
    g.set(QStringLiteral("vBC"), base.rounded(2))
        .set(QString::fromLatin1(rateField), rate)
        .set(QString::fromLatin1(valueField), taxOf(base, rate));
}

// Builds the ICMS group from the CSOSN, with 102 standing in when the product has none. The extra
// fields depend on the code: 101 gets the credit pair, 202 the substitution fields, 201 both, and
// 102 neither.
NfeTaxGroup simplesIcms(const QString& csosn)
{
    const QString code = csosn.isEmpty() ? QStringLiteral("102") : csosn;
    NfeTaxGroup g = NfeTaxGroup::icmsSimples(QStringLiteral("0"), code);
    const bool credit = code == QLatin1String("101") || code == QLatin1String("201");
    const bool substitution = code.startsWith(QLatin1Char('2'));
    if (credit)
        g.set(QStringLiteral("pCredSN"), Money()).set(QStringLiteral("vCredICMSSN"), Money());
    // The code's first digit decides, so all codes from 2xx are covered without a list.
    if (substitution)
        g.set(QStringLiteral("modBCST"), QStringLiteral("4"))
            .set(QStringLiteral("vBCST"), Money())
            .set(QStringLiteral("pICMSST"), Money())
            .set(QStringLiteral("vICMSST"), Money());
    return g;
}

} // namespace

// Maps the free text of a payment that did not go through TEF to the note's tPag. Apart from
// CHEQUE, which matches as a prefix ("Cheque pré" gives 02), the whole normalised text must match:
// "Cartão de Débito" gives 04, while "Débito Loja" falls through to 19.
QString PaymentTypeOfDescription(const QString& description)
{
    const QString d = plain(description);
    if (d == QLatin1String("DINHEIRO"))
        return QStringLiteral("01");
    if (d.startsWith(QLatin1String("CHEQUE")))
        return QStringLiteral("02");
    for (const char* t : {"CARTAO DEBITO", "CARTAO DE DEBITO", "DEBITO"})
        if (d == QLatin1String(t))
            return QStringLiteral("04");
    if (d == QLatin1String("PIX"))
        return QStringLiteral("17");
    for (const char* t : {"CARTAO CREDITO", "CARTAO DE CREDITO", "CREDITO", "CARTAO CREDITO PARCELADO", "CREDITO PARCELADO"})
        if (d == QLatin1String(t))
            return QStringLiteral("03");
    return QStringLiteral("19");
}

// Matches by prefix, so "Mastercard" and "MASTER" both reach 02 through MAST. The table is
// searched in order and the first hit wins; an empty or unknown brand gives 99.
QString CardBrandCode(const QString& brand)
{
    const QString b = plain(brand);
    static const struct {
        const char* prefix;
        const char* code;
    } brands[] = {{"VISA", "01"}, {"MAST", "02"}, {"AMER", "03"}, {"SORO", "04"},
                  {"DINE", "05"}, {"ELO", "06"},  {"HIPER", "07"}};
    for (const auto& x : brands)
        if (b.startsWith(QLatin1String(x.prefix)))
            return QString::fromLatin1(x.code);
    return QStringLiteral("99");
}

// Reads the sale's hour, which is kept as text. The four-digit year is tried before the two-digit
// one and seconds before none. An unreadable text returns an invalid QDateTime, which sign()
// replaces with the current time.
QDateTime ParseSaleDateHour(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* format : {"dd/MM/yyyy hh:mm:ss", "dd/MM/yy hh:mm:ss", "dd/MM/yyyy hh:mm", "dd/MM/yy hh:mm"}) {
        // With "yy" Qt places the year in the 1900s by default, so "05/03/25 14:20:00" parses as
        // 1925 and the step below makes it 2025.
        QDateTime d = QDateTime::fromString(t, QString::fromLatin1(format));
        if (d.isValid()) {
            // Two-digit years are of this century.
            if (d.date().year() < 2000)
                d = d.addYears(100);
            return d;
        }
    }
    return QDateTime();
}

// Gathers what BuildNfce needs in one value: head, buyer, items and payments from the queries, the
// company and terminal fields from the settings already held by `ecf`. A sale that is not there
// returns Missing; a database error is thrown to the caller.
OutcomeWith<NfceSale> ReadNfceSale(const TDmBasicEcf& ecf, int posId, int terminalId)
{
    DbConnection& db = ecf.Connection();
    NfceSale s;
    s.posId = posId;
    s.terminalId = terminalId;
    const QVariantMap key{{QStringLiteral("P"), posId}, {QStringLiteral("T"), terminalId}};
    // One read-only transaction for the sale's rows; the buyer's document comes with
    // the head and the reversal rows with the items.
    DbTransactionOptions reading;
    reading.readOnly = true;
    // The three queries run in this one transaction and it is committed as soon as the last one
    // has returned; the payment rows are read from the result afterwards.
    DbTransaction tx = db.begin(reading);
    const DbResult head = db.prepareOnce(QStringLiteral(
            "SELECT POS.POS_DATEHOUR, POS.POS_NUMBER, POS.POS_SERIE, POS.POS_SEQUENCE, POS.POS_VALUEDISCOUNT, POS.ODS_ID, "
            "POS.COP_ID, DPS.DPS_DOC, DPS.DPS_NAME FROM POINTSALE POS "
            "LEFT JOIN POINTSALEDOC DPS ON DPS.POS_ID = POS.POS_ID AND DPS.PST_ID = POS.PST_ID "
            "WHERE POS.POS_ID = :P AND POS.PST_ID = :T")).query(tx, key);
    if (head.isEmpty())
        return Outcome::Missing(QStringLiteral("Venda [ %1 ] não encontrada.").arg(posId));
    s.dateHour = textOf(head, 0, "POS_DATEHOUR");
    s.number = head.value(0, "POS_NUMBER").toLongLong();
    s.series = head.value(0, "POS_SERIE").toInt();
    // The column is numeric and loses leading zeros, yet the key needs eight digits: 1234567 comes
    // back as "01234567". Zero or null leaves the code empty, and run() then draws one.
    const qint64 code = head.value(0, "POS_SEQUENCE").toLongLong();
    if (code > 0)
        s.code = QStringLiteral("%1").arg(code, 8, 10, QLatin1Char('0'));
    s.discount = moneyOf(head.value(0, "POS_VALUEDISCOUNT"));
    s.orderId = head.value(0, "ODS_ID").toInt();

    // Settings come as text; trimming here keeps the comparisons with "S", the regime and the
    // state code from failing on padding.
    auto row = [&ecf](const char* column) { return ecf.Setting(column).trimmed(); };
    s.uf = row("CIT_UF");
    s.cityCode = row("CIT_IBGE");
    s.cityName = row("CIT_NAME");
    s.regime = row("COP_REGEST");
    s.footer = row("PST_MESSAGEFOOTER");
    // Document, registration and postal fields are cut to digits, since they may be typed with
    // dots, dashes and slashes that the note's layout does not take.
    s.cnpj = OnlyDigits(row("COP_DOC"));
    s.name = row("COP_NAME");
    s.tradeName = row("COP_FANTASY");
    s.stateRegistration = OnlyDigits(row("COP_INSESTADUAL"));
    s.cnae = OnlyDigits(row("COP_CNAEFISCAL"));
    s.phone = OnlyDigits(row("COP_TELEPHONE1"));
    s.cep = OnlyDigits(row("COP_CEP"));
    s.street = row("COP_ADDRESS");
    s.streetNumber = row("COP_NUMBER");
    s.complement = row("COP_COMPLETION");
    s.district = row("COP_NEIGHBOR");
    s.validateEan = row("PST_VALIDNCM") == QLatin1String("S");
    // Only an explicit "0" of the company's parameter turns the reduced descriptions on; any other
    // value keeps the full ones.
    s.reducedDescriptions =
        GetSystemParameter(db, QStringLiteral("PRODUTOECF"), QString::number(ecf.CompanyId())) == QLatin1String("0");

    // No document row leaves both empty.
    s.buyerDoc = OnlyDigits(textOf(head, 0, "DPS_DOC"));
    s.buyerName = textOf(head, 0, "DPS_NAME");

    // An item number with a negative row was cancelled on the screen: none of its
    // rows goes into the note, nor any row without a unit value.
    const DbResult items = db.prepareOnce(QStringLiteral(
            "SELECT IPS.IPS_ID, IPS.PRD_ID, IPS.IPS_QUANTIDY, IPS.IPS_VALUEUNIT, IPS.IPS_VALUEDISCOUNT, IPS.IPS_VALUETOT, "
            "IPS.IPS_EMBSALE, IPS.IPS_ST, IPS.IPS_ALIQICMS, IPS.IPS_VALUEBC, IPS.IPS_VALUEICMS, PRD.PRD_BARCODE, "
            "PRD.PRD_DESCRIPTION, PRD.PRD_DESCRIPRED, PRD.PRD_NCM, PRD.PRD_CEST, IFG.IFG_CSOSN, CFO.CFO_CODE, "
            "PRI.PRI_PISSAIDA, PRI.PRI_COFINSSAIDA, PRI.PRI_CSTPISSAIDA, PRI.PRI_CSTCOFINSSAIDA "
            "FROM ITEMPOINTSALE IPS INNER JOIN POINTSALE POS ON POS.POS_ID = IPS.POS_ID AND POS.PST_ID = IPS.PST_ID "
            "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IPS.PRD_ID "
            "LEFT JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID AND FGA.FGA_STATUS = 'A' "
            "LEFT JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID AND IFG.IFG_FINALITY = '17' "
            "AND IFG.IFG_STATUS = 'A' AND IFG.COP_ID = POS.COP_ID "
            "LEFT JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
            "LEFT JOIN PRODUCTXIMPOST PRI ON PRI.PRD_ID = IPS.PRD_ID AND PRI.COP_ID = POS.COP_ID "
            "WHERE IPS.POS_ID = :P AND IPS.PST_ID = :T AND IPS.IPS_VALUEUNIT <> 0 ORDER BY IPS.IPS_ID")).query(tx, key);
    // The cancelled numbers are collected in a pass of their own: rows are ordered by IPS_ID only,
    // so a reversal may come before or after the row it cancels. For item 3 with rows of 5.00 and
    // -5.00, both are skipped in the second pass.
    QSet<int> cancelled;
    for (int r = 0; r < items.rowCount(); ++r)
        if (moneyOf(items.value(r, "IPS_VALUEUNIT")) < Money())
            cancelled.insert(items.value(r, "IPS_ID").toInt());
    for (int r = 0; r < items.rowCount(); ++r) {
        NfceSaleItem it;
        it.number = items.value(r, "IPS_ID").toInt();
        // The query drops unit values of exactly zero but lets negative ones through, because the
        // first pass needs them; this test keeps them out of the note.
        if (cancelled.contains(it.number) || !(moneyOf(items.value(r, "IPS_VALUEUNIT")) > Money()))
            continue;
        it.productId = textOf(items, r, "PRD_ID");
        it.barcode = textOf(items, r, "PRD_BARCODE");
        it.description = textOf(items, r, "PRD_DESCRIPTION");
        it.reducedDescription = textOf(items, r, "PRD_DESCRIPRED");
        it.ncm = OnlyDigits(textOf(items, r, "PRD_NCM"));
        it.cfop = OnlyDigits(textOf(items, r, "CFO_CODE"));
        it.unit = textOf(items, r, "IPS_EMBSALE");
        it.st = textOf(items, r, "IPS_ST");
        it.csosn = textOf(items, r, "IFG_CSOSN");
        // Seven digits with leading zeros restored, as for the sale's code: 100100 becomes
        // "0100100". Zero leaves it empty.
        const qint64 cest = items.value(r, "PRD_CEST").toLongLong();
        if (cest > 0)
            it.cest = QStringLiteral("%1").arg(cest, 7, 10, QLatin1Char('0'));
        it.cstPis = textOf(items, r, "PRI_CSTPISSAIDA");
        it.cstCofins = textOf(items, r, "PRI_CSTCOFINSSAIDA");
        it.quantity = moneyOf(items.value(r, "IPS_QUANTIDY"));
        it.unitValue = moneyOf(items.value(r, "IPS_VALUEUNIT"));
        it.discount = moneyOf(items.value(r, "IPS_VALUEDISCOUNT"));
        it.total = moneyOf(items.value(r, "IPS_VALUETOT"));
        it.pisRate = moneyOf(items.value(r, "PRI_PISSAIDA"));
        it.cofinsRate = moneyOf(items.value(r, "PRI_COFINSSAIDA"));
        // Rate, base and value as recorded with the sale's item, while the PIS and COFINS rates
        // above come from the product's present registration.
        it.icmsRate = moneyOf(items.value(r, "IPS_ALIQICMS"));
        it.icmsBase = moneyOf(items.value(r, "IPS_VALUEBC"));
        it.icmsValue = moneyOf(items.value(r, "IPS_VALUEICMS"));
        s.items << it;
    }

    // The card's type and brand come from subselects, not from a join: several card rows under one
    // payment would otherwise multiply its row and inflate the amount paid. The lowest PTC_ID is
    // taken. The order by PSP_ID keeps the payments in sequence, which matters to callers that
    // look at the last one.
    const DbResult pays = db.prepareOnce(QStringLiteral("SELECT PSP.PAY_ID, PSP.PSP_VALUEBUY, PAY.PAY_DESCRIPTION, PAY.PAY_TEF, PAY.PAY_VINCULADO, "
                       "(SELECT FIRST 1 PTC.PTC_TYPETRANSACATION FROM POINTSALECARD PTC WHERE PTC.POS_ID = PSP.POS_ID "
                       "AND PTC.PST_ID = PSP.PST_ID AND PTC.PAY_ID = PSP.PAY_ID ORDER BY PTC.PTC_ID) AS CARDTYPE, "
                       "(SELECT FIRST 1 PTC.PTC_BANDEIRA FROM POINTSALECARD PTC WHERE PTC.POS_ID = PSP.POS_ID "
                       "AND PTC.PST_ID = PSP.PST_ID AND PTC.PAY_ID = PSP.PAY_ID ORDER BY PTC.PTC_ID) AS CARDBRAND "
                       "FROM POINTSALEXPAYMENT PSP INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID "
                       "WHERE PSP.POS_ID = :P AND PSP.PST_ID = :T ORDER BY PSP.PSP_ID")).query(tx, key);
    tx.commit();
    for (int r = 0; r < pays.rowCount(); ++r) {
        NfceSalePayment p;
        p.paymentId = pays.value(r, "PAY_ID").toInt();
        p.value = moneyOf(pays.value(r, "PSP_VALUEBUY"));
        p.description = textOf(pays, r, "PAY_DESCRIPTION");
        p.tef = pays.value(r, "PAY_TEF").toInt() == 1;
        p.linked = textOf(pays, r, "PAY_VINCULADO") == QLatin1String("S");
        const QString type = textOf(pays, r, "CARDTYPE");
        // A payment without a card row keeps a null character here, which BuildNfce treats as
        // anything other than debit.
        p.cardType = type.isEmpty() ? QChar() : type.at(0);
        p.cardBrand = textOf(pays, r, "CARDBRAND");
        s.payments << p;
    }
    return {Outcome::Success(), std::move(s)};
}

// Works from its two arguments alone: no database, clock or signature. Number, code, hours and
// emission type must therefore be settled in `params` before the call. Totals are added up from
// the same rounded figures that go into the items, so header and lines agree to the cent.
NfeDocument BuildNfce(const NfceSale& sale, const NfceNoteParams& params)
{
    NfeDocument d;
    auto& ide = d.ide;
    ide.cUF = AuthorityTable::builtIn().cUF(sale.uf);
    ide.cNF = params.code;
    ide.natOp = QStringLiteral("VENDA");
    ide.mod = 65;
    ide.serie = params.series;
    ide.nNF = params.number;
    ide.dhEmi = params.issuedAt;
    ide.tpNF = QStringLiteral("1");
    ide.idDest = QStringLiteral("1");
    // A city code that is empty or not a number becomes "0"; the address below reuses the result,
    // so both places carry the same code.
    bool numeric = false;
    sale.cityCode.toLongLong(&numeric);
    ide.cMunFG = numeric ? sale.cityCode : QStringLiteral("0");
    ide.tpImp = params.tpImp;
    ide.tpEmis = params.tpEmis;
    ide.tpAmb = params.tpAmb;
    ide.finNFe = QStringLiteral("1");
    ide.indFinal = QStringLiteral("1");
    ide.indPres = QStringLiteral("1");
    ide.procEmi = QStringLiteral("0");
    ide.verProc = params.version.isEmpty() ? QStringLiteral("Tivra") : params.version;
    // The contingency hour and reason belong only to emission type 9; in other notes they stay
    // unset.
    if (params.tpEmis == QLatin1String("9")) {
        ide.dhCont = params.contingencyAt;
        ide.xJust = kOffLineReason;
    }

    const bool simples = simplesRegime(sale.regime);
    auto& e = d.emitente;
    e.CNPJ = sale.cnpj;
    e.xNome = sale.name;
    e.xFant = sale.tradeName;
    e.IE = sale.stateRegistration;
    e.CNAE.clear(); // CNAE goes only with a municipal registration
    e.CRT = simples ? QStringLiteral("1") : QStringLiteral("3");
    NfeDocument::Address a;
    a.fone = sale.phone;
    a.CEP = sale.cep;
    a.xLgr = sale.street;
    // The street number may not be left out of the address, hence the usual "S/N" for a missing
    // one.
    a.nro = sale.streetNumber.isEmpty() ? QStringLiteral("S/N") : sale.streetNumber;
    a.xCpl = sale.complement;
    a.xBairro = sale.district;
    a.cMun = ide.cMunFG;
    a.xMun = sale.cityName;
    a.UF = sale.uf;
    a.cPais = QStringLiteral("1058");
    a.xPais = QStringLiteral("BRASIL");
    e.enderEmit = a;

    // The buyer is named only with a document; the address is not asked of a
    // consumer at the counter.
    static const QStringList placeholders{QStringLiteral("11111111111"), QStringLiteral("11111111111111"),
                                          QStringLiteral("00000000000")};
    // Digits only since ReadNfceSale, which is why the placeholders can be compared directly. With
    // an anonymous sale, no document or a placeholder, the note has no recipient at all, even if a
    // name was typed.
    const QString doc = sale.buyerDoc;
    if (!params.anonymous && !doc.isEmpty() && !placeholders.contains(doc)) {
        NfeDocument::Dest dest;
        // Fourteen digits make a CNPJ; any other length goes as CPF.
        if (doc.size() == 14)
            dest.CNPJ = doc;
        else
            dest.CPF = doc;
        dest.xNome = sale.buyerName.isEmpty() ? QStringLiteral("CONSUMIDOR FINAL") : sale.buyerName;
        dest.indIEDest = QStringLiteral("9");
        d.dest = dest;
    }

    auto& t = d.total.ICMSTot;
    for (const NfceSaleItem& it : sale.items) {
        NfeDocument::Item item;
        auto& p = item.prod;
        p.cProd = it.productId;
        // The barcode is used only when the terminal asks for the check and the code passes it.
        // With the check switched off, the item goes as "SEM GTIN" whatever its barcode.
        p.cEAN = sale.validateEan && ValidateEan(it.barcode) ? it.barcode : QStringLiteral("SEM GTIN");
        p.cEANTrib = p.cEAN;
        p.xProd = sale.reducedDescriptions && !it.reducedDescription.isEmpty() ? it.reducedDescription : it.description;
        p.NCM = it.ncm;
        p.CEST = it.cest;
        p.CFOP = it.cfop;
        const QString unit = it.unit.isEmpty() ? QStringLiteral("UN") : it.unit;
        p.uCom = unit.left(2);
        p.uTrib = unit;
        p.qCom = it.quantity;
        p.qTrib = it.quantity;
        p.vUnCom = ExactDecimal::fromMoney(it.unitValue);
        p.vUnTrib = p.vUnCom;
        // Gross value, computed from quantity and unit value instead of taken from the row's
        // total, because the discount travels separately in vDesc: 1.235 x 3.99 = 4.92765 gives
        // 4.93.
        p.vProd = it.quantity.mul(it.unitValue).rounded(2);
        // Left unset without a discount, so that the field is absent and not zero; the totals read
        // it back as zero.
        if (it.discount > Money())
            p.vDesc = it.discount.rounded(2);

        if (simples) {
            item.imposto.ICMS = simplesIcms(it.csosn);
        } else {
            const QChar st = it.st.isEmpty() ? QChar() : it.st.at(0).toUpper();
            if (st == QLatin1Char('F')) {
                item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("60"));
            } else if (st == QLatin1Char('I')) {
                item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("40"));
            } else {
                const Money base = it.icmsBase.rounded(2);
                // The value recorded with the sale wins, so the note repeats what the sale
                // registered. Only without one is it worked out: a base of 50.00 at 18 gives 9.00.
                const Money value = it.icmsValue > Money() ? it.icmsValue.rounded(2) : taxOf(base, it.icmsRate);
                item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("00"))
                                        .set(QStringLiteral("modBC"), QStringLiteral("3"))
                                        .set(QStringLiteral("vBC"), base)
                                        .set(QStringLiteral("pICMS"), it.icmsRate)
                                        .set(QStringLiteral("vICMS"), value);
                t.vBC += base;
                t.vICMS += value;
            }
        }
        // Under the simplified regime both contributions go as 49 with zero values and the
        // product's own codes and rates are not consulted; otherwise a product without a code gets
        // 01.
        if (simples) {
            item.imposto.PIS = NfeTaxGroup::pis(QStringLiteral("49"));
            setTaxValues(item.imposto.PIS, "pPIS", "vPIS", Money(), Money());
            item.imposto.COFINS = NfeTaxGroup::cofins(QStringLiteral("49"));
            setTaxValues(item.imposto.COFINS, "pCOFINS", "vCOFINS", Money(), Money());
        } else {
            item.imposto.PIS = NfeTaxGroup::pis(it.cstPis.isEmpty() ? QStringLiteral("01") : it.cstPis);
            setTaxValues(item.imposto.PIS, "pPIS", "vPIS", it.total, it.pisRate);
            // The item's total after its discount, cut (not rounded) to the cent.
            const Money cofinsBase = (it.unitValue.mul(it.quantity).rounded(3) - it.discount).rounded(2, Rounding::Truncate);
            // With 1.235 x 3.99 and no discount the base is 4.928 cut to 4.92, one cent below the
            // item's vProd of 4.93.
            item.imposto.COFINS = NfeTaxGroup::cofins(it.cstCofins.isEmpty() ? QStringLiteral("01") : it.cstCofins);
            setTaxValues(item.imposto.COFINS, "pCOFINS", "vCOFINS", cofinsBase, it.cofinsRate);
        }
        // Read back from the finished group and not recomputed, so the total matches what the item
        // declares; a group without the field counts as zero.
        t.vPIS += item.imposto.PIS.value(QStringLiteral("vPIS")).value_or(Money());
        t.vCOFINS += item.imposto.COFINS.value(QStringLiteral("vCOFINS")).value_or(Money());
        t.vProd += p.vProd;
        t.vDesc += p.vDesc.value_or(Money());
        d.det << item;
    }
    // Nothing else enters the note's value: no freight, insurance or other charges are filled in.
    t.vNF = t.vProd - t.vDesc;
    d.transp.modFrete = QStringLiteral("9");

    Money paid;
    for (const NfceSalePayment& pay : sale.payments) {
        NfeDocument::PaymentDetail detail;
        detail.vPag = pay.value.rounded(2);
        // A TEF payment is classified by its card row and not by its description: D is debit,
        // anything else, including no card row, goes as credit.
        if (pay.tef) {
            detail.tPag = pay.cardType == QLatin1Char('D') ? QStringLiteral("04") : QStringLiteral("03");
            NfeDocument::Card card;
            card.tpIntegra = QStringLiteral("2");
            card.CNPJ = sale.cnpj;
            card.tBand = CardBrandCode(pay.cardBrand);
            detail.card = card;
        } else {
            detail.tPag = PaymentTypeOfDescription(pay.description);
        }
        paid += detail.vPag;
        d.pag.detPag << detail;
    }
    // Payments of 50.00 for a note of 42.30 give 7.70 of change. When the payments add up to less
    // than the note the change is zero, and no error is raised here.
    const Money change = paid - t.vNF;
    d.pag.vTroco = change > Money() ? change : Money();
    d.infAdic.infCpl = sale.footer;
    return d;
}

namespace {

// One run of the emission of a sale: the steps share the sale, the terminal's
// setup and what the authority answered so far.
class NfceRun
{
public:
    // Keeps references to `ecf`, its connection and `hooks`, so all three must outlive the run.
    NfceRun(TDmBasicEcf& ecf, int posId, int terminalId, const QString& mode, bool anonymous, const NfceHooks& hooks)
        : m_ecf(ecf), m_db(ecf.Connection()), m_posId(posId), m_terminal(terminalId), m_mode(mode),
          m_anonymous(anonymous), m_hooks(hooks)
    {
    }

    OutcomeWith<NfceEmission> run();

private:
    // The hook lets a caller fix the clock; the steps take the time from here and never directly
    // from the system.
    QDateTime now() const { return m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime(); }
    // The machine's time as the state's legal time, with its offset from UTC.
    QDateTime local(const QDateTime& t) const { return t.toOffsetFromUtc(StateUtcOffsetSeconds(m_sale.uf)); }
    // Each text is both kept for the returned result and handed to the caller at once, so the
    // history is complete even without a hook.
    void say(const QString& text)
    {
        m_result.progress << text;
        if (m_hooks.progress)
            m_hooks.progress(text);
    }
    bool configure(const QString& mode, Outcome& refusal);
    // `keep`: the number goes onto the sale at once (a note about to be sent);
    // otherwise the store that follows writes it with the note.
    Outcome drawNumber(bool keep = true);
    QByteArray sign(const QString& tpEmis);
    std::optional<NfeDelivery> send(const QByteArray& signedXml, QString& error);
    OutcomeWith<NfceEmission> store(const QByteArray& xml, const QString& key, const QString& protocol, bool offLine);
    OutcomeWith<NfceEmission> voidAndEmitAgain(NfeWebServices& ws, const QString& message);
    OutcomeWith<NfceEmission> outerFailure(const QString& reason);
    void keepMessage(const QString& message);
    QByteArray storedOffLineXml() const;
    OutcomeWith<NfceEmission> done(NfceEmission::End end, const Outcome& o = Outcome::Success());

    TDmBasicEcf& m_ecf;
    DbConnection& m_db;
    int m_posId;
    int m_terminal;
    // Empty for a first emission, S to send a note that was left off line, R for the repetition
    // after a voiding.
    QString m_mode;
    bool m_anonymous;
    const NfceHooks& m_hooks;
    // Replaced as a whole when run() falls back to off line.
    ConsumerNfeSetup m_setup;
    NfceSale m_sale;
    // The note built by the last sign(). Its key must be read before another sign() replaces it.
    NfeDocument m_note;
    NfceEmission m_result;
    bool m_maybeAuthorised = false; // sent without a settled answer
};

// Copies the result as it stands, so a failed run still returns the progress and whatever fields
// were filled before.
OutcomeWith<NfceEmission> NfceRun::done(NfceEmission::End end, const Outcome& o)
{
    m_result.end = end;
    return {o, m_result};
}

// Called at the start of a run and again when falling back to off line. The adjust hook is applied
// each time, since the new setup would otherwise lose the caller's changes. On a refusal the
// previous setup stays in place.
bool NfceRun::configure(const QString& mode, Outcome& refusal)
{
    OutcomeWith<ConsumerNfeSetup> s = ConfigureConsumerNfe(m_ecf, QString(), QString(), mode);
    if (!s.ok()) {
        refusal = s;
        return false;
    }
    m_setup = std::move(s.value);
    if (m_hooks.adjust)
        m_hooks.adjust(m_setup.service);
    return true;
}

// Draws number and series and pairs them with a fresh random code, as the access key holds all
// three. A number of zero or less is refused like a failed draw, and the sale is left unchanged.
Outcome NfceRun::drawNumber(bool keep)
{
    int number = 0;
    int series = 0;
    if (!NextPosSequence(m_db, m_ecf.Setting("PST_KEYHARDDISK"), number, series) || number <= 0) {
        WriteLog(QStringLiteral("Erro ao Gerar Sequence e-SAT"));
        return Outcome::Failure(QStringLiteral("Erro ao Gerar Sequence e-SAT"),
                                QStringLiteral("A NFC-e não foi emitida: a venda fica concluída, sem documento."));
    }
    m_sale.number = number;
    m_sale.series = series;
    m_sale.code = AccessKey::randomCode(number);
    if (!keep)
        return Outcome::Success();
    // Written before the send: if the program stops while waiting for the answer, the sale still
    // names the number, series and code that went out.
    m_db.prepareOnce(QStringLiteral("UPDATE POINTSALE SET POS_SEQUENCE = :C, POS_NUMBER = :N, POS_SERIE = :S "
                                "WHERE POS_ID = :P AND PST_ID = :T")).execute(QVariantMap{{QStringLiteral("C"), m_sale.code.toLongLong()},
                  {QStringLiteral("N"), number},
                  {QStringLiteral("S"), series},
                  {QStringLiteral("P"), m_posId},
                  {QStringLiteral("T"), m_terminal}});
    return Outcome::Success();
}

// Turns the loaded sale into XML ready to send or store: build, sign, attach the QR code,
// validate. The signature comes before the QR code because an off-line QR code includes the
// signature's digest; the supplement lies outside the signed part and does not invalidate it.
QByteArray NfceRun::sign(const QString& tpEmis)
{
    NfceNoteParams p;
    p.number = m_sale.number;
    p.series = m_sale.series;
    p.code = m_sale.code;
    p.tpEmis = tpEmis;
    p.tpAmb = QString::number(m_setup.environment());
    p.tpImp = m_setup.tpImp;
    // The note bears the hour of the sale, not that of the signing, and that is why a sale sent
    // much later can be rejected as late.
    QDateTime issued = ParseSaleDateHour(m_sale.dateHour);
    if (!issued.isValid())
        issued = now();
    p.issuedAt = local(issued);
    p.contingencyAt = local(now());
    // The contingency may not begin before the issue. With a sale at 10:05:00 and a clock now
    // showing 10:04:50, both hours become 10:05:00.
    if (p.contingencyAt < p.issuedAt)
        p.contingencyAt = p.issuedAt;
    p.anonymous = m_anonymous;
    p.version = GetExeVersion();
    m_note = BuildNfce(m_sale, p);
    const QByteArray signedXml = XmlSigner(*m_setup.service.certificate).sign(NfeXmlWriter::write(m_note));
    NfceQrCode::Input q;
    q.key = m_note.accessKey();
    q.environment = m_setup.environment();
    q.cscId = m_setup.cscId;
    q.csc = m_setup.csc;
    // Hour, total and digest go only into the off-line QR code, which has to stand for a note the
    // authority has not seen yet.
    if (tpEmis == QLatin1String("9")) {
        q.issuedAt = p.issuedAt;
        q.total = m_note.total.ICMSTot.vNF;
        q.digestValue = NfceQrCode::digestValue(signedXml);
    }
    const NfceAddresses addresses = NfceQrCode::addresses(m_sale.uf, q.environment);
    const QByteArray full =
        NfceQrCode::attachSupplement(signedXml, NfceQrCode::build(addresses.qrCodeUrl, q), addresses.urlChave);
    // An XML that breaks the schema throws here, before it can be sent or stored; run() catches it
    // and ends in outerFailure.
    SchemaValidator::validateOrThrow(full);
    return full;
}

// Sends once. A service error comes back as no delivery plus the text in `error`, so that run()
// can still query or go off line; other exceptions pass through.
std::optional<NfeDelivery> NfceRun::send(const QByteArray& signedXml, QString& error)
{
    try {
        NfeWebServices ws(m_setup.service);
        NfeDelivery d = ws.deliver(signedXml, 1, true);
        // The flag is only ever raised, never lowered: from here on a failure in this run must not
        // cancel the sale.
        if (!d.settled())
            m_maybeAuthorised = true;
        return d;
    } catch (const FiscalServiceError& e) {
        // Not every failure is doubtful; only one that leaves the outcome unknown, such as an
        // answer lost after the send, raises the flag.
        if (e.outcomeUnknown())
            m_maybeAuthorised = true;
        error = e.message();
        return std::nullopt;
    }
}

// Writes at once, outside the transactions of the other steps, and may throw. Callers for whom the
// text is secondary catch that themselves.
void NfceRun::keepMessage(const QString& message)
{
    m_db.prepareOnce(QStringLiteral("UPDATE POINTSALE SET POS_MESSAGE = :M WHERE POS_ID = :P AND PST_ID = :T")).execute(QVariantMap{{QStringLiteral("M"), message.left(kMessageLimit)},
                  {QStringLiteral("P"), m_posId},
                  {QStringLiteral("T"), m_terminal}});
}

// The newest off-line note of the sale, in the bytes that were signed. Empty when there is none,
// which makes run() build one.
QByteArray NfceRun::storedOffLineXml() const
{
    return m_db
        .queryValue(QStringLiteral("SELECT FIRST 1 PSL_XML FROM POINTSALEXML WHERE POS_ID = :P AND PST_ID = :T "
                                   "AND PSL_TYPE = 'O' ORDER BY PSL_ID DESC"),
                    {{QStringLiteral("P"), m_posId}, {QStringLiteral("T"), m_terminal}})
        .toByteArray();
}

// Writes the XML and the sale's key, number and protocol in one transaction, so a sale never shows
// a key without its XML. It serves both authorised notes (type R, with protocol) and off-line ones
// (type O, without).
OutcomeWith<NfceEmission> NfceRun::store(const QByteArray& xml, const QString& key, const QString& protocol, bool offLine)
{
    // A note the authority holds is never listed as off line again, whatever mode the
    // terminal is in.
    const QString mode = offLine ? kOffLineMode
                                 : (m_setup.mode == kOffLineMode || m_setup.mode.isEmpty() ? QStringLiteral("NORMAL")
                                                                                            : m_setup.mode);
    bool drawn = false;
    const int xmlId = NextSequence(m_db, QStringLiteral("PSL_ID"), &drawn);
    try {
        // Throwing here sends a failed sequence down the same path as a failed write.
        if (!drawn)
            throw std::runtime_error("PSL_ID");
        DbTransaction tx = m_db.begin();
        m_db.prepareOnce(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, PSL_XML, SYS_DATE, PSL_STATUS, "
                                  "PSL_TYPE, PSL_EXPORTED) VALUES (:ID, :P, :T, :X, CURRENT_DATE, 'A', :TYPE, 'N')")).execute(tx, QVariantMap{{QStringLiteral("ID"), xmlId},
                    {QStringLiteral("P"), m_posId},
                    {QStringLiteral("T"), m_terminal},
                    {QStringLiteral("X"), xml},
                    {QStringLiteral("TYPE"), offLine ? QStringLiteral("O") : QStringLiteral("R")}});
        // This also writes number, series and code, which is what allows run() to skip saving them
        // when it only signs.
        m_db.prepareOnce(QStringLiteral("UPDATE POINTSALE SET POS_SESSION = :P, POS_KEYACCESS = :K, POS_SEQUENCE = :C, "
                                  "POS_NUMBER = :N, POS_SERIE = :S, POS_NUMBERSERECF = :PROT, POS_BOX = :T, "
                                  "POS_TYPEEQPT = 'N', POS_MFEMODEEMISSION = :MODE WHERE POS_ID = :P AND PST_ID = :T")).execute(tx, QVariantMap{{QStringLiteral("P"), m_posId},
                    {QStringLiteral("T"), m_terminal},
                    {QStringLiteral("K"), key},
                    {QStringLiteral("C"), m_sale.code.toLongLong()},
                    {QStringLiteral("N"), m_sale.number},
                    {QStringLiteral("S"), m_sale.series},
                    {QStringLiteral("PROT"), protocol.isEmpty() ? QVariant() : QVariant(protocol)},
                    {QStringLiteral("MODE"), mode}});
        tx.commit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar XML de Venda! [%1] %2").arg(key, QString::fromUtf8(e.what())));
        // A note that exists leaves its order sold.
        if (m_sale.orderId > 0)
            m_db.prepareOnce(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'S' WHERE ODS_ID = :O")).execute(QVariantMap{{QStringLiteral("O"), m_sale.orderId}});
        // Reported apart from a refusal, because the note itself may be valid and only its record
        // is lacking; the sale is not cancelled.
        return done(NfceEmission::End::NotStored,
                    Outcome::Failure(QStringLiteral("Erro ao gravar XML de Venda!"), QString::fromUtf8(e.what())));
    }
    // Filled only after the commit, so a result with these fields describes a stored note.
    m_result.key = key;
    m_result.number = m_sale.number;
    m_result.series = m_sale.series;
    m_result.protocol = protocol;
    m_result.mode = mode;
    m_result.xml = xml;
    return done(offLine ? NfceEmission::End::EmittedOffLine : NfceEmission::End::Emitted);
}

// The common end of refusals and unexpected errors. It either keeps the sale for a later query or
// cancels it and frees its order, depending on m_maybeAuthorised.
OutcomeWith<NfceEmission> NfceRun::outerFailure(const QString& reason)
{
    WriteLog(QStringLiteral("Erro ao emitir NFC-e [%1] %2").arg(m_posId).arg(reason));
    // A note sent without a settled answer may be authorised: the sale keeps its
    // order and waits for the query, never cancelled on a guess.
    if (m_maybeAuthorised) {
        // Failing to save the text must not change the outcome, so it is only logged.
        try {
            keepMessage(reason);
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao gravar a mensagem da NFC-e: ") + QString::fromUtf8(e.what()));
        }
        return done(NfceEmission::End::Unconfirmed,
                    Outcome::Failure(QStringLiteral("NFC-e enviada sem resposta conclusiva da SEFAZ: a venda fica "
                                                    "concluída e a nota será consultada."),
                                     reason));
    }
    const Outcome refused = Outcome::Failure(QStringLiteral("NFC-e não emitida: venda cancelada."), reason);
    // A caller's hook replaces the cancellation below entirely, and its answer tells whether the
    // sale was really cancelled.
    if (m_hooks.cancelSale)
        return done(m_hooks.cancelSale(reason) ? NfceEmission::End::Refused : NfceEmission::End::NotStored, refused);
    try {
        // Order and sale change together: otherwise an order could be free again while its sale
        // still counted, or stay sold for a cancelled sale.
        DbTransaction tx = m_db.begin();
        if (m_sale.orderId > 0)
            m_db.prepareOnce(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'N' WHERE ODS_ID = :O")).execute(tx, QVariantMap{{QStringLiteral("O"), m_sale.orderId}});
        m_db.prepareOnce(QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'I', POS_EXPORTED = 'N', POS_MESSAGE = :M "
                                  "WHERE POS_ID = :P AND PST_ID = :T")).execute(tx, QVariantMap{{QStringLiteral("M"), reason.left(kMessageLimit)},
                    {QStringLiteral("P"), m_posId},
                    {QStringLiteral("T"), m_terminal}});
        tx.commit();
    } catch (const std::exception& e) {
        return done(NfceEmission::End::NotStored,
                    Outcome::Failure(QStringLiteral("Erro ao gravar XML de Venda!"), QString::fromUtf8(e.what())));
    }
    return done(NfceEmission::End::Refused, refused);
}

// Asks for the late note's number to be voided, records the attempt, then emits the sale again
// with a new number and the current hour. A voiding that fails does not stop the second emission;
// it is recorded and reported instead.
OutcomeWith<NfceEmission> NfceRun::voidAndEmitAgain(NfeWebServices& ws, const QString& message)
{
    // Copied first, because drawNumber() below overwrites both in m_sale.
    const qint64 oldNumber = m_sale.number;
    const int oldSeries = m_sale.series;
    NfeVoiding v;
    v.tpAmb = QString::number(m_setup.environment());
    v.cUF = m_note.ide.cUF;
    // The year the note was issued in (a note of 31 December voided in January).
    v.ano = m_note.ide.dhEmi.date().year() % 100;
    v.CNPJ = m_sale.cnpj;
    v.mod = 65;
    v.serie = oldSeries;
    v.nNFIni = oldNumber;
    v.nNFFin = oldNumber;
    // The service takes a justification of 15 to 255 characters: a longer text is cut, a shorter
    // one replaced by the standard sentence.
    v.xJust = message.left(255);
    if (v.xJust.size() < 15)
        v.xJust = kLateEmission;
    // Stays zero when the service cannot be reached, which NumberVoidingSettled reads as not
    // voided.
    int cStat = 0;
    QString reason;
    try {
        const VoidingResult r = ws.voidNumbers(v);
        cStat = r.status.cStat;
        reason = r.status.text();
    } catch (const FiscalServiceError& e) {
        reason = e.message();
    }
    const bool voided = NumberVoidingSettled(cStat);
    const QString stamp = now().toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
    bool drawn = false;
    const int rowId = NextSequence(m_db, QStringLiteral("PSI_ID"), &drawn);
    // Bookkeeping only: a failed sequence or write is logged and the run goes on, since the
    // customer's sale still needs its note.
    if (drawn) {
        try {
            DbTransaction tx = m_db.begin();
            m_db.prepareOnce(QStringLiteral("INSERT INTO POINTSALEINUTILI (PSI_ID, POS_ID, SYS_DATE, POS_NUMBER, POS_SERIE, "
                                      "POS_MESSAGE) VALUES (:ID, :P, CURRENT_DATE, :N, :S, :M)")).execute(tx, QVariantMap{{QStringLiteral("ID"), rowId},
                        {QStringLiteral("P"), m_posId},
                        {QStringLiteral("N"), oldNumber},
                        {QStringLiteral("S"), oldSeries},
                        {QStringLiteral("M"), (voided ? message : QStringLiteral("Não inutilizada: ") + reason)
                                                  .left(kMessageLimit)}});
            // The old rejection text is cleared, so the sale does not carry it into the second
            // attempt.
            m_db.prepareOnce(QStringLiteral("UPDATE POINTSALE SET POS_INUTILIZED = :I, POS_EXPORTED = 'N', "
                                      "POS_DATEHRINUTIL = :D, POS_MESSAGE = NULL WHERE POS_ID = :P AND PST_ID = :T")).execute(tx, QVariantMap{{QStringLiteral("I"), voided ? QStringLiteral("S") : QStringLiteral("N")},
                        {QStringLiteral("D"), stamp},
                        {QStringLiteral("P"), m_posId},
                        {QStringLiteral("T"), m_terminal}});
            tx.commit();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao Cancelar NFC-e Inutilizada! ") + QString::fromUtf8(e.what()));
        }
    } else {
        WriteLog(QStringLiteral("Erro ao Cancelar NFC-e Inutilizada!"));
    }
    if (cStat == 102)
        say(QStringLiteral("NFC-e Inutilizada com sucesso!"));
    else if (voided)
        say(QStringLiteral("NFC-e já Inutilizada ou cancelada!"));
    else
        say(QStringLiteral("NFC-e não inutilizada: ") + reason);
    m_result.voided = voided;

    // Saved at once by the default argument, because the nested run reads the sale afresh from the
    // database and must find the new number there.
    if (Outcome n = drawNumber(); !n.ok())
        return done(NfceEmission::End::NotConfigured, n);
    // The new hour is what keeps the second note from being late again. It is in one of the
    // formats ParseSaleDateHour reads: "05/03/25 14:20:00" comes back as 2025.
    m_db.prepareOnce(QStringLiteral("UPDATE POINTSALE SET POS_DATEHOUR = :H, POS_NUMBERINUTIL = :N, POS_SERIEINUTIL = :S, "
                                "POS_DATEHRINUTIL = :D WHERE POS_ID = :P AND PST_ID = :T")).execute(QVariantMap{{QStringLiteral("H"), stamp},
                  {QStringLiteral("N"), oldNumber},
                  {QStringLiteral("S"), oldSeries},
                  {QStringLiteral("D"), stamp},
                  {QStringLiteral("P"), m_posId},
                  {QStringLiteral("T"), m_terminal}});
    // Mode R makes the nested run sign with emission type 9 and bars another voiding, so this
    // repeats at most once.
    OutcomeWith<NfceEmission> again = EmitConsumerNfe(m_ecf, m_posId, m_terminal, QStringLiteral("R"), m_anonymous, m_hooks);
    // The nested run begins with an empty history and, having a mode, with printing off; both are
    // put right from the outer run.
    again.value.progress = m_result.progress + again.value.progress;
    again.value.voided = voided;
    again.value.print = m_result.print;
    // Only when the second run succeeded without a message of its own, which would otherwise be
    // lost.
    if (!voided && again.ok() && again.message.isEmpty())
        again.message = QStringLiteral("Número %1 série %2 não inutilizado: %3").arg(oldNumber).arg(oldSeries).arg(reason);
    return again;
}

// Configures, loads, makes sure of a number, then signs and either stores off line or sends. After
// a send without authorisation the order is: denial, late emission, query by key, and last the
// off-line note. Each exit goes through done(), store() or outerFailure(), so the result is always
// filled the same way.
OutcomeWith<NfceEmission> NfceRun::run()
{
    // Only a first emission asks for printing; a note sent again or repeated does not by itself.
    m_result.print = m_mode.isEmpty();
    Outcome refusal;
    // A sale left without a document says why, so that the exit flow offers it again.
    const auto undocumented = [this](const Outcome& why) {
        try {
            keepMessage(why.text());
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao gravar a mensagem da venda: ") + ErrorMessage(e));
        }
        return done(NfceEmission::End::NotConfigured, why);
    };
    if (!configure(QString(), refusal))
        return undocumented(refusal);
    try {
        OutcomeWith<NfceSale> read = ReadNfceSale(m_ecf, m_posId, m_terminal);
        if (!read.ok())
            return done(NfceEmission::End::NotStored, read);
        m_sale = std::move(read.value);
        const QString terminalMode = m_ecf.Setting("PST_MFEMODEEMISSION").trimmed();
        // A terminal set to off line signs and stores without trying the network, but only on a
        // first emission; an explicit mode means that sending is wanted.
        const bool signOnly = terminalMode == kOffLineMode && m_mode.isEmpty();
        // A sale that already has a number keeps it, so trying again does not use up another one.
        if (m_sale.number <= 0) {
            if (Outcome n = drawNumber(!signOnly); !n.ok())
                return undocumented(n);
        } else if (m_sale.code.size() != 8) {
            m_sale.code = AccessKey::randomCode(m_sale.number);
        }

        if (signOnly) {
            const QByteArray xml = sign(QStringLiteral("9"));
            return store(xml, m_note.accessKey().digits(), QString(), true);
        }

        // A note signed off line goes as it was signed (its key is on the printed
        // DANFE); another is built now.
        QByteArray xml = m_mode == QLatin1String("S") && !m_anonymous ? storedOffLineXml() : QByteArray();
        const bool stored = !xml.isEmpty();
        if (!stored) {
            // A note with no usable stored XML is rebuilt, as contingency if it was off line
            // before or follows a voiding. An anonymous request also comes this way, because the
            // stored XML may name the buyer.
            const bool wasOffLine =
                m_mode == QLatin1String("R") ||
                (m_mode == QLatin1String("S") &&
                 m_db.queryValue(QStringLiteral("SELECT POS_MFEMODEEMISSION FROM POINTSALE WHERE POS_ID = :P AND "
                                                "PST_ID = :T"),
                                 {{QStringLiteral("P"), m_posId}, {QStringLiteral("T"), m_terminal}})
                         .toString()
                         .trimmed() == kOffLineMode);
            xml = sign(wasOffLine ? QStringLiteral("9") : m_setup.tpEmis);
        }
        // The key of a note signed now is the one it was built with.
        const QString key = stored ? ProcAssembly::NfeKey(xml) : m_note.accessKey().digits();
        say(QStringLiteral("Aguarde Transmitindo NFC-e [%1]").arg(m_sale.number, 8, 10, QLatin1Char('0')));
        QString error;
        const std::optional<NfeDelivery> d = send(xml, error);
        // Both are required: without the protocol there is no authorised document to store.
        if (d && d->outcome == NfeDelivery::Outcome::Authorised && d->protocol) {
            say(QStringLiteral(" Transmitida com Sucesso !"));
            return store(d->protocol->nfeProc, key, d->protocol->nProt, false);
        }
        // A denial is a final answer, so neither a query nor an off-line note follows.
        if (d && d->outcome == NfeDelivery::Outcome::Denied)
            return outerFailure(d->status.text());
        const QString message = d ? (d->message.isEmpty() ? d->status.text() : d->message) : error;
        // Recognised by status code or by the exact text, in case the rejection arrives under
        // another code.
        const bool late = d && (d->status.cStat == 704 || d->status.xMotivo == kLateEmission);
        if (late && m_mode != QLatin1String("R")) {
            NfeWebServices ws(m_setup.service);
            return voidAndEmitAgain(ws, d->status.xMotivo.isEmpty() ? kLateEmission : d->status.xMotivo);
        }
        keepMessage(message);
        say(message);
        // Where the authority stands on this key, and off line when it holds nothing.
        try {
            // The send may have been received although its answer was lost or refused; asking by
            // key recovers the authorised document instead of issuing a second one.
            NfeWebServices ws(m_setup.service);
            const NfeDelivery q = ws.recover(xml);
            if (q.outcome == NfeDelivery::Outcome::Authorised && q.protocol) {
                say(QStringLiteral(" Retransmetida com Sucesso !"));
                return store(q.protocol->nfeProc, key, q.protocol->nProt, false);
            }
        } catch (const FiscalServiceError& e) {
            // A failed query is no reason to stop: the run goes on to the off-line paths.
            WriteLog(QStringLiteral("NFC-e [%1] consulta: %2").arg(key, e.message()));
        }
        // Nothing is written here, as the XML and key are already on the sale; a second store
        // would only add a duplicate row.
        if (stored) {
            // Still off line: the same note waits for the next try.
            m_result.key = key;
            m_result.number = m_sale.number;
            m_result.series = m_sale.series;
            m_result.mode = kOffLineMode;
            m_result.xml = xml;
            return done(NfceEmission::End::EmittedOffLine, Outcome::Notice(message));
        }
        if (!configure(kOffLineMode, refusal))
            return outerFailure(refusal.text());
        // Signed anew and not reused, since the emission type is part of the access key: number
        // and series stay, the key changes.
        const QByteArray offLine = sign(QStringLiteral("9"));
        OutcomeWith<NfceEmission> r = store(offLine, m_note.accessKey().digits(), QString(), true);
        // The off-line note counts as success, but the reason it was not authorised goes along as
        // a warning.
        if (r.ok())
            r.message = message, r.warns = true;
        return r;
    } catch (const FiscalError& e) {
        // The handlers end alike and differ only in how the text is obtained. Whether the sale is
        // cancelled depends on what was sent before the throw.
        return outerFailure(e.message());
    } catch (const FiscalServiceError& e) {
        return outerFailure(e.message());
    } catch (const std::exception& e) {
        return outerFailure(QString::fromUtf8(e.what()));
    }
}

} // namespace

// Each call makes its own NfceRun with nothing carried over, so the repetition after a voiding
// starts from what the database holds.
OutcomeWith<NfceEmission> EmitConsumerNfe(TDmBasicEcf& ecf, int posId, int terminalId, const QString& mode,
                                          bool anonymousConsumer, const NfceHooks& hooks)
{
    return NfceRun(ecf, posId, terminalId, mode, anonymousConsumer, hooks).run();
}

// True when the number is out of use, whether voided now (102) or found already settled (563,
// 256). Zero, the value left by a request without an answer, is false.
bool NumberVoidingSettled(int cStat)
{
    return cStat == 102 || cStat == 563 || cStat == 256;
}
