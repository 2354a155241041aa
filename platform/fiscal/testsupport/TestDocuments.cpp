/*
 * Builds invented but numerically consistent fiscal documents for tests. The two invoice builders
 * start from one shared base, append items, and add each item into the document's totals as it
 * goes in; the note value, invoice, instalments and payments are then derived from those totals,
 * so they must come last. The manifest builder works apart from that base: it takes an access key
 * for each invoice carried and sums value and weight in its own loop. Amounts on the items are
 * literals worked out by hand, so changing a price, rate or discount means recalculating the
 * amounts that depend on it.
 */
#include "platform/fiscal/testsupport/TestDocuments.h"

#include "platform/fiscal/AccessKey.h"

#include <QTimeZone>

namespace {

// Shorthand for amounts written as literals. Text that does not parse becomes a zero amount
// instead of an error, so a mistyped literal shows up only as a total that is too low.
Money M(const char* text)
{
    return Money::parse(QString::fromLatin1(text)).value_or(Money());
}

NfeDocument::Address CompanyAddress()
{
    NfeDocument::Address a;
    a.xLgr = QStringLiteral("RUA DAS FLORES");
    a.nro = QStringLiteral("100");
    a.xCpl = QStringLiteral("SALA 2");
    a.xBairro = QStringLiteral("CENTRO");
    a.cMun = QStringLiteral("3550308");
    a.xMun = QStringLiteral("SAO PAULO");
    a.UF = QStringLiteral("SP");
    a.CEP = QStringLiteral("01001000");
    a.cPais = QStringLiteral("1058");
    a.xPais = QStringLiteral("BRASIL");
    a.fone = QStringLiteral("1133334444");
    return a;
}

// Fills what both invoice models share; nfe() and nfce() then overwrite what differs, such as
// natOp and CRT for the NFC-e. The same CNPJ serves as issuer and as technical contact, so a test
// that changes the issuer changes both.
NfeDocument Base(int model, const QString& cnpj, qint64 number)
{
    NfeDocument d;
    d.ide.cUF = 35;
    // Derived from the number by a fixed formula, so the same number gives the same code on each
    // run: number 1 gives 7919 + 13 = 7932, padded to "00007932". The modulus keeps it within
    // eight digits.
    d.ide.cNF = QStringLiteral("%1").arg((number * 7919 + 13) % 100000000, 8, 10, QLatin1Char('0'));
    if (d.ide.cNF == QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')))
        d.ide.cNF = QStringLiteral("87654321");
    d.ide.natOp = QStringLiteral("VENDA DE MERCADORIA");
    d.ide.mod = model;
    d.ide.serie = 1;
    d.ide.nNF = number;
    // A fixed moment with an explicit offset of minus three hours, so the document does not depend
    // on the clock or the time zone of the machine running the test. The instalment dates in nfe()
    // are fixed to follow it.
    d.ide.dhEmi = QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), QTimeZone(-3 * 3600));
    d.ide.cMunFG = QStringLiteral("3550308");
    d.ide.tpAmb = QStringLiteral("2");
    d.ide.verProc = QStringLiteral("Tivra 1.0.0");
    d.emitente.CNPJ = cnpj;
    d.emitente.xNome = QStringLiteral("EMPRESA TESTE LTDA");
    d.emitente.xFant = QStringLiteral("LOJA TESTE");
    d.emitente.enderEmit = CompanyAddress();
    d.emitente.IE = QStringLiteral("110042490114");
    d.emitente.IM = QStringLiteral("12345");
    d.emitente.CNAE = QStringLiteral("4711302");
    d.emitente.CRT = QStringLiteral("3");
    d.infRespTec = NfeDocument::TechResponsible{cnpj, QStringLiteral("SUPORTE TIVRA"),
                                                QStringLiteral("suporte@tivra.com.br"), QStringLiteral("1133334444")};
    return d;
}

// Adds one item to the running totals. It reads the item as it stands at the call, so later
// changes to the item are not counted; that is why nfe() sets the freight and nfce() drops the
// discount beforehand. Tax values are looked up by field name, and a group without that field adds
// zero. The note value vNF and the interstate sharing totals are left to the caller.
void AddTotalsOf(NfeDocument& d, const NfeDocument::Item& item)
{
    auto& t = d.total.ICMSTot;
    const auto& p = item.prod;
    // Items marked "0" stay out of the goods total. ServiceItem() uses this: its 50.00 reaches the
    // note through the ISSQN totals, and counting it here as well would charge it twice.
    if (p.indTot == QLatin1String("1"))
        t.vProd += p.vProd;
    t.vDesc += p.vDesc.value_or(Money());
    t.vFrete += p.vFrete.value_or(Money());
    const auto& icms = item.imposto.ICMS;
    t.vBC += icms.value(QStringLiteral("vBC")).value_or(Money());
    t.vICMS += icms.value(QStringLiteral("vICMS")).value_or(Money());
    t.vBCST += icms.value(QStringLiteral("vBCST")).value_or(Money());
    t.vST += icms.value(QStringLiteral("vICMSST")).value_or(Money());
    t.vIPI += item.imposto.IPI.value(QStringLiteral("vIPI")).value_or(Money());
    t.vPIS += item.imposto.PIS.value(QStringLiteral("vPIS")).value_or(Money());
    t.vCOFINS += item.imposto.COFINS.value(QStringLiteral("vCOFINS")).value_or(Money());
    // The total is optional and stays unset until an item brings a value, so a document of service
    // items alone would have none, which differs from a total of zero.
    if (item.imposto.vTotTrib)
        t.vTotTrib = t.vTotTrib.value_or(Money()) + *item.imposto.vTotTrib;
}

// Makes one goods line. The kind selects the ICMS group and, for some kinds, product codes, fuel
// data or IPI; quantity, price, discount, PIS and COFINS are the same for each kind. Here n shapes
// only the code and description, so n = 7 gives "P00007".
NfeDocument::Item GoodsItem(int n, int kind)
{
    NfeDocument::Item item;
    auto& p = item.prod;
    p.cProd = QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0'));
    // The accented letters and the ampersand make the text pass through both character encoding
    // and XML escaping when the document is written.
    p.xProd = QStringLiteral("PRODUTO DE TESTE %1 - AÇÚCAR & CIA").arg(n);
    p.NCM = QStringLiteral("17019900");
    p.CFOP = QStringLiteral("5102");
    p.uCom = QStringLiteral("UN");
    p.uTrib = QStringLiteral("UN");
    p.qCom = M("2.5");
    p.qTrib = p.qCom;
    // Ten decimals are kept in the unit price, and the line value is rounded: 2.5 × 4.1234567890 =
    // 10.3086…, giving 10.31. The parse result is dereferenced unchecked, so this literal has to
    // be a valid number.
    p.vUnCom = *ExactDecimal::parse(QStringLiteral("4.1234567890"));
    p.vUnTrib = p.vUnCom;
    p.vProd = M("10.31");
    p.vDesc = M("0.31");
    item.imposto.vTotTrib = M("1.25");
    // Line value less discount, 10.31 - 0.31 = 10.00. The ICMS and IPI amounts below are worked on
    // this base: 18% gives 1.80 and 5% gives 0.50.
    const Money base = M("10.00");
    switch (kind) {
    case 0:
        item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("00"))
                                .set(QStringLiteral("modBC"), QStringLiteral("3"))
                                .set(QStringLiteral("vBC"), base)
                                .set(QStringLiteral("pICMS"), M("18"))
                                .set(QStringLiteral("vICMS"), M("1.80"));
        item.imposto.IPI = NfeTaxGroup::ipi(QStringLiteral("50"))
                               .set(QStringLiteral("vBC"), base)
                               .set(QStringLiteral("pIPI"), M("5"))
                               .set(QStringLiteral("vIPI"), M("0.50"));
        break;
    case 1:
        p.CEST = QStringLiteral("1709400");
        // Tax substitution on top of the normal ICMS. The margin of 40.5% raises the base from
        // 10.00 to 14.05; 18% of that is 2.53, and taking off the 1.80 already charged leaves
        // 0.73.
        item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("10"))
                                .set(QStringLiteral("modBC"), QStringLiteral("3"))
                                .set(QStringLiteral("vBC"), base)
                                .set(QStringLiteral("pICMS"), M("18"))
                                .set(QStringLiteral("vICMS"), M("1.80"))
                                .set(QStringLiteral("modBCST"), QStringLiteral("4"))
                                .set(QStringLiteral("pMVAST"), M("40.5"))
                                .set(QStringLiteral("vBCST"), M("14.05"))
                                .set(QStringLiteral("pICMSST"), M("18"))
                                .set(QStringLiteral("vICMSST"), M("0.73"));
        item.imposto.IPI = NfeTaxGroup::ipi(QStringLiteral("53"));
        break;
    case 2:
        // The Simples credit is 1.25% of 10.00, which is 0.125 and rounds to 0.13. The group has
        // no vBC or vICMS, so these items add nothing to the ICMS totals. nfce() builds all its
        // lines from this kind.
        item.imposto.ICMS = NfeTaxGroup::icmsSimples(QStringLiteral("0"), QStringLiteral("101"))
                                .set(QStringLiteral("pCredSN"), M("1.25"))
                                .set(QStringLiteral("vCredICMSSN"), M("0.13"));
        break;
    case 3:
        p.CEST = QStringLiteral("0600500");
        p.NCM = QStringLiteral("27101259");
        p.CFOP = QStringLiteral("5656");
        p.uCom = QStringLiteral("L");
        p.uTrib = QStringLiteral("L");
        p.comb = NfeDocument::Fuel{QStringLiteral("320102001"), QStringLiteral("GASOLINA C COMUM"), {}, {}, {}, {},
                                   QString(), {}, QStringLiteral("SP")};
        item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("60"));
        break;
    // Reached with kind 4 from nfe(). The group carries no amounts; the substitution figures
    // appear for this kind only as free text in infAdProd and do not enter the totals.
    default:
        item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("1"), QStringLiteral("41"));
        break;
    }
    // PIS and COFINS are worked on the line value before the discount, unlike ICMS: 1.65% of 10.31
    // is 0.17 and 7.6% is 0.78.
    item.imposto.PIS = NfeTaxGroup::pis(QStringLiteral("01"))
                           .set(QStringLiteral("vBC"), p.vProd)
                           .set(QStringLiteral("pPIS"), M("1.65"))
                           .set(QStringLiteral("vPIS"), M("0.17"));
    item.imposto.COFINS = NfeTaxGroup::cofins(QStringLiteral("01"))
                              .set(QStringLiteral("vBC"), p.vProd)
                              .set(QStringLiteral("pCOFINS"), M("7.6"))
                              .set(QStringLiteral("vCOFINS"), M("0.78"));
    if (kind == 4)
        item.infAdProd = QStringLiteral("BC ST 14,050 Débito ST 0,730");
    return item;
}

// One service line of 50.00, taxed by ISSQN at 5%, which gives 2.50. nfe() recomputes the service
// totals from these same two amounts, so they must change together. The PIS and COFINS groups hold
// no values and add zero.
NfeDocument::Item ServiceItem(int n)
{
    NfeDocument::Item item;
    auto& p = item.prod;
    p.cProd = QStringLiteral("S%1").arg(n, 5, 10, QLatin1Char('0'));
    p.xProd = QStringLiteral("INSTALACAO");
    p.NCM = QStringLiteral("00");
    p.CFOP = QStringLiteral("5933");
    p.uCom = QStringLiteral("UN");
    p.uTrib = QStringLiteral("UN");
    p.qCom = Money::fromInt(1);
    p.qTrib = p.qCom;
    p.vUnCom = ExactDecimal::fromMoney(M("50"));
    p.vUnTrib = p.vUnCom;
    p.vProd = M("50.00");
    p.indTot = QStringLiteral("0");
    item.imposto.ISSQN = NfeTaxGroup(QStringLiteral("ISSQN"))
                             .set(QStringLiteral("vBC"), M("50"))
                             .set(QStringLiteral("vAliq"), M("5"))
                             .set(QStringLiteral("vISSQN"), M("2.50"))
                             .set(QStringLiteral("cMunFG"), QStringLiteral("3550308"))
                             .set(QStringLiteral("cListServ"), QStringLiteral("09.01"))
                             .set(QStringLiteral("indISS"), QStringLiteral("1"))
                             .set(QStringLiteral("indIncentivo"), QStringLiteral("2"));
    item.imposto.PIS = NfeTaxGroup::pis(QStringLiteral("08"));
    item.imposto.COFINS = NfeTaxGroup::cofins(QStringLiteral("08"));
    return item;
}

} // namespace

// Builds the NF-e. Items must be at least 1, because the interstate sharing totals are fixed
// amounts that belong to the first item. With the default of six, the goods come to 51.55, less
// 1.55 discount, plus 5.00 freight, 0.73 substitution and 0.50 IPI, or 56.23; the service brings
// the note to 106.23.
NfeDocument TestDocuments::nfe(int items, const QString& cnpj, qint64 number)
{
    NfeDocument d = Base(55, cnpj, number);
    d.ide.idDest = QStringLiteral("2");
    d.ide.indFinal = QStringLiteral("1");
    d.ide.indPres = QStringLiteral("9");
    d.ide.NFref << NfeDocument::Reference{QStringLiteral("35240311222333000181650010000000071876543214"), QString()};
    NfeDocument::Dest dest;
    dest.CPF = QStringLiteral("12345678909");
    dest.xNome = QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    // The customer reuses the company's address with another city and state, to agree with the
    // interstate idDest. Street, district and CEP stay those of the company.
    NfeDocument::Address a = CompanyAddress();
    a.cMun = QStringLiteral("3304557");
    a.xMun = QStringLiteral("RIO DE JANEIRO");
    a.UF = QStringLiteral("RJ");
    a.xCpl.clear();
    dest.enderDest = a;
    dest.indIEDest = QStringLiteral("9");
    dest.email = QStringLiteral("cliente@example.com");
    d.dest = dest;
    d.autXML << QStringLiteral("99888777000166");

    bool service = false;
    for (int i = 1; i <= items; ++i) {
        // Every sixth item is a service and the five before it take kinds 0 to 4 in turn. Items 1
        // to 6 therefore give kinds 0, 1, 2, 3, 4 and a service, and item 7 starts again at kind
        // 0.
        NfeDocument::Item item = (i % 6 == 0) ? ServiceItem(i) : GoodsItem(i, (i - 1) % 6);
        service = service || !item.imposto.ISSQN.isEmpty();
        // Interstate sharing on a base of 10.00: the fund takes 2%, or 0.20, and the difference
        // between 20% and 12% gives 0.80. With 100% assigned to the destination, nothing is left
        // for the origin state.
        if (i == 1)
            item.imposto.ICMSUFDest = NfeTaxGroup(QStringLiteral("ICMSUFDest"))
                                          .set(QStringLiteral("vBCUFDest"), M("10"))
                                          .set(QStringLiteral("pFCPUFDest"), M("2"))
                                          .set(QStringLiteral("pICMSUFDest"), M("20"))
                                          .set(QStringLiteral("pICMSInter"), M("12"))
                                          .set(QStringLiteral("pICMSInterPart"), M("100"))
                                          .set(QStringLiteral("vFCPUFDest"), M("0.20"))
                                          .set(QStringLiteral("vICMSUFDest"), M("0.80"))
                                          .set(QStringLiteral("vICMSUFRemet"), M("0"));
        // The whole freight goes on the last item, whatever its kind; with six items that is the
        // service line. It has to be set before the totals are added, or the note value would lack
        // the 5.00.
        if (i == items)
            item.prod.vFrete = M("5.00");
        AddTotalsOf(d, item);
        d.det << item;
    }
    auto& t = d.total.ICMSTot;
    // Set directly, since AddTotalsOf() does not read the sharing group and only the first item
    // has one. They repeat that item's 0.20, 0.80 and zero.
    t.vFCPUFDest = M("0.20");
    t.vICMSUFDest = M("0.80");
    t.vICMSUFRemet = Money();
    t.vNF = t.vProd - t.vDesc + t.vFrete + t.vST + t.vIPI;
    if (service) {
        NfeDocument::IssqnTotals s;
        // Whole-number division counts the service lines: 13 items hold two, numbers 6 and 12, so
        // the service total is 100.00 and the ISS 5.00.
        s.vServ = M("50") * (items / 6);
        s.vBC = s.vServ;
        s.vISS = M("2.50") * (items / 6);
        s.dCompet = d.ide.dhEmi.date();
        d.total.ISSQNtot = s;
        // Completes the note value, since services were kept out of vProd. The invoice,
        // instalments and payment below copy vNF and must come after this.
        t.vNF += *s.vServ;
    }
    d.transp.modFrete = QStringLiteral("0");
    d.transp.transporta = NfeDocument::Carrier{QStringLiteral("55666777000188"), QString(),
                                               QStringLiteral("TRANSPORTES RAPIDOS LTDA"), QStringLiteral("ISENTO"),
                                               QStringLiteral("AV BRASIL 500"), QStringLiteral("SAO PAULO"),
                                               QStringLiteral("SP")};
    d.transp.veicTransp = NfeDocument::Vehicle{QStringLiteral("ABC1D23"), QStringLiteral("SP"), QString()};
    d.transp.vol << NfeDocument::Volume{QStringLiteral("3"), QStringLiteral("CAIXA"), QStringLiteral("TIVRA"), QString(),
                                        M("12.5"), M("13.125")};
    d.cobr.fat = NfeDocument::Invoice{QString::number(number), t.vNF + t.vDesc, t.vDesc, t.vNF};
    // Truncating to cents and giving the second instalment the remainder makes the two add up
    // exactly: 106.23 splits into 53.11 and 53.12. Rounding both halves could be a cent off.
    const Money half = t.vNF.div(2, Rounding::Truncate).rounded(2, Rounding::Truncate);
    d.cobr.dup << NfeDocument::Instalment{QStringLiteral("001"), QDate(2024, 4, 15), half}
               << NfeDocument::Instalment{QStringLiteral("002"), QDate(2024, 5, 15), t.vNF - half};
    NfeDocument::PaymentDetail pay;
    pay.indPag = QStringLiteral("1");
    pay.tPag = QStringLiteral("15");
    pay.vPag = t.vNF;
    d.pag.detPag << pay;
    // Repeats the sharing totals as text, so it has to be edited along with them. The ">" also has
    // to survive XML escaping.
    d.infAdic.infCpl = QStringLiteral("Dados de Entrega: RUA B N.1 Cep: 01001000  FCP->0,20  DIFAL DEST->0,80");
    return d;
}

// Builds an NFC-e of three identical Simples lines without discount: 3 × 10.31 = 30.93, paid with
// 40.00 in cash, so the change is 9.07. The payment is a fixed amount; a fourth line would make
// 41.24 and turn the change negative.
NfeDocument TestDocuments::nfce(const QString& cnpj, qint64 number, bool offline)
{
    NfeDocument d = Base(65, cnpj, number);
    d.ide.natOp = QStringLiteral("VENDA");
    d.ide.tpImp = QStringLiteral("4");
    d.ide.indFinal = QStringLiteral("1");
    d.ide.indPres = QStringLiteral("1");
    // An offline note differs in three fields: the emission type, the time contingency began, here
    // equal to the issue time, and the reason. Otherwise they keep what Base() left.
    if (offline) {
        d.ide.tpEmis = QStringLiteral("9");
        d.ide.dhCont = d.ide.dhEmi;
        d.ide.xJust = QStringLiteral("SEM REDE ETHERNET");
    }
    d.emitente.CRT = QStringLiteral("1");
    for (int i = 1; i <= 3; ++i) {
        NfeDocument::Item item = GoodsItem(i, 2);
        // Without the discount the note value is simply the sum of the lines. PIS and COFINS are
        // replaced by zero-valued groups for the same reason of order: AddTotalsOf() has to see
        // the final item.
        item.prod.vDesc.reset();
        item.imposto.PIS = NfeTaxGroup::pis(QStringLiteral("49"))
                               .set(QStringLiteral("vBC"), Money())
                               .set(QStringLiteral("pPIS"), Money())
                               .set(QStringLiteral("vPIS"), Money());
        item.imposto.COFINS = NfeTaxGroup::cofins(QStringLiteral("49"))
                                  .set(QStringLiteral("vBC"), Money())
                                  .set(QStringLiteral("pCOFINS"), Money())
                                  .set(QStringLiteral("vCOFINS"), Money());
        AddTotalsOf(d, item);
        d.det << item;
    }
    auto& t = d.total.ICMSTot;
    t.vNF = t.vProd;
    NfeDocument::PaymentDetail cash;
    cash.tPag = QStringLiteral("01");
    cash.vPag = M("40.00");
    d.pag.detPag << cash;
    d.pag.vTroco = cash.vPag - t.vNF;
    d.infAdic.infCpl = QStringLiteral("OBRIGADO PELA PREFERENCIA");
    return d;
}

// Builds a key for an invoice that exists only as a reference. Its state, model, series and issue
// month are fixed, so it does not match the key of a document made by nfe(), which is dated March
// 2024.
QString TestDocuments::nfeKey(const QString& issuerCnpj, qint64 number)
{
    AccessKey::Parts p;
    p.cUF = 35;
    p.issued = QDate(2026, 12, 1);
    p.issuerDocument = issuerCnpj;
    p.model = 55;
    p.series = 1;
    p.number = number;
    p.code = AccessKey::randomCode(number);
    return AccessKey::build(p).digits();
}

MdfeDocument TestDocuments::mdfe(int nfes, const QString& issuerCnpj, qint64 number)
{
    MdfeDocument d;
    d.ide.cUF = 35;
    d.ide.tpAmb = 2;
    d.ide.tpEmit = 2;
    d.ide.series = 1;
    d.ide.number = number;
    d.ide.code = AccessKey::randomCode(number);
    // Uses today's date, unlike the invoices, so the manifest changes from day to day; a test
    // should not compare it with a stored copy. Only the time and offset are fixed.
    d.ide.dhEmi = QDateTime(QDate::currentDate(), QTime(10, 20, 30), QTimeZone(-3 * 3600));
    d.ide.tpEmis = 1;
    d.ide.verProc = QStringLiteral("Tivra 1.0");
    d.ide.UFIni = QStringLiteral("SP");
    d.ide.UFFim = QStringLiteral("SC");
    d.ide.loading << MdfeDocument::Ide::LoadingCity{QStringLiteral("3550308"), QStringLiteral("SÃO PAULO")};
    d.ide.route << QStringLiteral("PR");
    // Filled by position, so the empty strings hold the place of fields left blank. Reordering the
    // struct's members would silently shift these values; the same holds for the owner and product
    // below.
    d.emitente = {issuerCnpj, QString(), QStringLiteral("111222333444"), QStringLiteral("COMERCIAL TIVRA & FILHOS LTDA"),
                  QStringLiteral("TIVRA"), QStringLiteral("RUA DAS FLORES"), QStringLiteral("100"), QStringLiteral("SALA 2"),
                  QStringLiteral("CENTRO"), QStringLiteral("3550308"), QStringLiteral("SÃO PAULO"), QStringLiteral("01001-000"),
                  QStringLiteral("SP"), QStringLiteral("(11) 3333-4444"), QString()};
    d.road.RNTRC = QStringLiteral("12345678");
    d.road.CIOT = QStringLiteral("123456789012");
    d.road.cInt = QStringLiteral("7");
    d.road.placa = QStringLiteral("ABC1D23");
    d.road.RENAVAM = QStringLiteral("123456789");
    d.road.tara = 8000;
    d.road.capKG = 20000;
    d.road.capM3 = 80;
    d.road.hasOwner = true;
    d.road.owner = {QString(), QStringLiteral("52998224725"), QStringLiteral("87654321"), QStringLiteral("JOSÉ PROPRIETÁRIO"),
                    QStringLiteral("ISENTO"), QStringLiteral("SP"), 1};
    d.road.drivers << MdfeDocument::Driver{QStringLiteral("JOÃO MOTORISTA"), QStringLiteral("52998224725")}
                   << MdfeDocument::Driver{QStringLiteral("MARIA CONDUTORA"), QStringLiteral("11144477735")};
    d.road.tpRod = QStringLiteral("03");
    d.road.tpCar = QStringLiteral("02");
    d.road.UF = QStringLiteral("SP");
    Money value;
    Money weight;
    // Invoices alternate between the two cities by index, so three give two for the first city and
    // one for the second, and a single one leaves the second city out. Keys are numbered from
    // 1000.
    for (int i = 0; i < nfes; ++i) {
        const bool first = i % 2 == 0;
        d.carry(first ? QStringLiteral("4205407") : QStringLiteral("4209102"),
                first ? QStringLiteral("FLORIANÓPOLIS") : QStringLiteral("JOINVILLE"),
                {nfeKey(issuerCnpj, 1000 + i), QStringLiteral("1"), d.road.placa, QStringLiteral("L%1").arg(i + 1)});
        // Each value is one cent above the previous, so mixing up two invoices changes the sums:
        // 1234.56 + 1234.57 + 1234.58 = 3703.71 for three. The weight is the same for each,
        // 1500.25, or 4500.75 in all.
        value += Money::fromScaled(123456 + i, 2);
        weight += Money::fromScaled(150025, 2);
    }
    d.hasProduct = true;
    d.product = {QStringLiteral("05"), QStringLiteral("PAPEL A4 500 FOLHAS"), QStringLiteral("7891234567895"),
                 QStringLiteral("48025610"), QStringLiteral("01001000"), QStringLiteral("88010000")};
    d.tot.qNFe = nfes;
    d.tot.vCarga = value;
    d.tot.qCarga = weight;
    d.infCpl = QStringLiteral("Entrega em horário comercial");
    d.qrCodeBase = QStringLiteral("https://dfe-portal.svrs.rs.gov.br/mdfe/qrCode");
    return d;
}
