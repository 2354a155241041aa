/*
 * Turns the plain values of a purchase invoice into the document model of an entry NF-e, and tells
 * beforehand whether those values are fit for it. CheckEntryNfeInput stops at the first rule that
 * fails and returns it as a refusal; BuildEntryNfe repeats none of these checks, so it relies on
 * the caller having run them. The build makes one pass: identification, issuer and recipient
 * first, because they decide which tax groups the items carry, then the items, whose rounded
 * values are summed as they are written. Totals, billing and payment come last, from those sums.
 * Nothing is kept between calls; the result is all in the returned EntryNfeBuild.
 */
#include "purchasing/EntryNfe.h"

#include "core/helpers/DocumentChecks.h"
#include "platform/fiscal/NfeCodes.h"

namespace {

// Each item value is brought to cents before it is both written and summed. Rounding only the sum
// could leave a total one cent away from the items it must match.
Money R2(Money m)
{
    return m.rounded(2, Rounding::HalfUp);
}

// PIS and COFINS of an entry by the product's liability.
QString contributionCst(const QString& incidence)
{
    // The incidence is compared exactly, so an empty or unknown value ends in "50" below, the
    // acquisition with credit.
    if (incidence == QLatin1String("E"))
        return QStringLiteral("99");
    if (incidence == QLatin1String("N"))
        return QStringLiteral("70");
    return QStringLiteral("50");
}

// The layout's codes are the list positions plus one (way 12 is "Handcarry").
QString listCode(int position, int last)
{
    // With last 12, position 0 gives "1" and position 12 gives "13". Positions outside the list
    // are clamped, not refused: -1 gives "1" and 40 gives "13".
    return QString::number(qBound(0, position, last) + 1);
}

} // namespace

EntryNfeBuild BuildEntryNfe(const EntryNfeInput& in)
{
    namespace D = EntryNfeDefaults;
    EntryNfeBuild out;
    NfeDocument& doc = out.document;
    const EntryNfeCompany& company = in.company;
    const EntryNfeSupplier& supplier = in.supplier;
    // Decides three things further down: the finality "4", the note listing the referenced
    // documents, and a payment without value in place of billing.
    const bool returning = IsReturnFinality(in.finality);
    const bool abroad = supplier.uf == QLatin1String("EX");
    const QString crt = CrtOfRegime(company.regime);
    // Under CRT 1 the items carry CSOSN groups; every other regime code takes the CST groups.
    const bool csosnGroups = crt == QLatin1String("1");

    NfeDocument::Ide& ide = doc.ide;
    const QString cityIbge = NfeNumericOrZero(company.cityIbge);
    // An IBGE city code begins with its state's two-digit code, so "3550308" gives 35.
    ide.cUF = cityIbge.left(2).toInt();
    ide.cNF = in.code;
    ide.natOp = NfeText(in.operation);
    ide.mod = in.model;
    ide.serie = in.series;
    ide.nNF = in.number;
    ide.dhEmi = NfeLocalTime(in.issued, company.utcOffsetSeconds);
    ide.dhSaiEnt = NfeLocalTime(in.entered, company.utcOffsetSeconds);
    ide.tpNF = QStringLiteral("0");
    // Abroad is tested first: "EX" also differs from the company's state and would otherwise be
    // taken for an interstate operation, "2".
    ide.idDest = abroad ? QStringLiteral("3") : (company.uf == supplier.uf ? QStringLiteral("1") : QStringLiteral("2"));
    ide.cMunFG = cityIbge;
    const bool contingency = company.emissionMode == QLatin1String("SVCAN");
    ide.tpEmis = contingency ? D::kEmissionSvcan : D::kEmissionNormal;
    ide.tpAmb = company.environment == QLatin1String("P") ? QStringLiteral("1") : QStringLiteral("2");
    ide.finNFe = returning ? QStringLiteral("4") : QStringLiteral("1");
    ide.indPres = D::kPresence;
    ide.indIntermed = D::kIntermediary;
    ide.procEmi = QStringLiteral("0");
    // The layout limits verProc to 20 characters.
    ide.verProc = in.programVersion.left(20);
    // The start of the contingency is taken to be the moment of issue, so dhEmi must already be
    // set here. A blank reason leaves both fields out.
    if (contingency && !in.contingencyReason.trimmed().isEmpty()) {
        ide.xJust = NfeText(in.contingencyReason);
        ide.dhCont = ide.dhEmi;
    }
    QStringList noted;
    // References go into NFref whatever the finality; only the note text depends on the return. A
    // coupon with ecf "001" and key "000123" is noted as " - 001/000123", an NF-e by its key
    // alone.
    for (const EntryNfeReference& r : in.references) {
        NfeDocument::Reference ref;
        if (r.model == 0) {
            ref.refECF = NfeDocument::CouponReference{QStringLiteral("2D"), NfeDigits(r.ecf), NfeDigits(r.key)};
            noted << QStringLiteral(" - ") + r.ecf.trimmed() + QLatin1Char('/') + r.key.trimmed();
        } else {
            ref.refNFe = NfeDigits(r.key);
            noted << QStringLiteral(" - ") + r.key.trimmed();
        }
        ide.NFref << ref;
    }
    if (returning)
        out.noteText = QStringLiteral(" NF-e Compra(s): [ ") + noted.join(QString()) + QStringLiteral(" ]");

    NfeDocument::Emit& e = doc.emitente;
    // Eleven digits are a CPF; any other length is written as CNPJ, without a check of its own.
    const QString cdoc = NfeDigits(company.doc);
    (cdoc.size() == 11 ? e.CPF : e.CNPJ) = cdoc;
    e.xNome = NfeText(company.name);
    e.xFant = NfeText(company.fantasy);
    e.IE = NfeDigits(company.ie);
    e.IM = NfeText(company.im);
    // The layout accepts CNAE only together with the municipal registration, so without IM it is
    // left empty.
    e.CNAE = e.IM.isEmpty() ? QString() : NfeDigits(company.cnae);
    NfeDocument::Address& ea = e.enderEmit;
    ea.xLgr = NfeText(company.address);
    ea.nro = NfeText(company.number).isEmpty() ? QStringLiteral("S/N") : NfeText(company.number);
    ea.xCpl = NfeText(company.completion);
    ea.xBairro = NfeText(company.neighbor);
    ea.cMun = cityIbge;
    ea.xMun = NfeText(company.cityName);
    ea.UF = company.uf;
    ea.CEP = NfeDigits(company.cep);
    ea.cPais = QStringLiteral("1058");
    ea.xPais = QStringLiteral("BRASIL");
    ea.fone = NfeDigits(company.phone);
    e.CRT = crt;

    NfeDocument::Dest dest;
    const QString sdoc = NfeDigits(supplier.doc);
    // A supplier abroad has neither CPF nor CNPJ, so its document goes to idEstrangeiro with no
    // regard to its length.
    if (abroad)
        dest.idEstrangeiro = sdoc;
    else
        (sdoc.size() == 11 ? dest.CPF : dest.CNPJ) = sdoc;
    dest.xNome = NfeText(supplier.name);
    NfeDocument::Address a;
    a.xLgr = NfeText(supplier.address);
    a.nro = NfeText(supplier.number).isEmpty() ? QStringLiteral("S/N") : NfeText(supplier.number);
    a.xBairro = NfeText(supplier.neighbor);
    // The fixed code and name "EXTERIOR" are the layout's values for a city outside Brazil.
    a.cMun = abroad ? QStringLiteral("9999999") : NfeNumericOrZero(supplier.cityIbge);
    a.xMun = abroad ? QStringLiteral("EXTERIOR") : NfeText(supplier.cityName);
    a.UF = supplier.uf;
    a.CEP = abroad ? QString() : NfeDigits(supplier.cep);
    a.cPais = supplier.countryCode.trimmed().isEmpty() ? QStringLiteral("1058") : supplier.countryCode.trimmed();
    a.xPais = supplier.countryName.trimmed().isEmpty() ? QStringLiteral("BRASIL") : NfeText(supplier.countryName);
    a.fone = NfeDigits(supplier.phone);
    dest.enderDest = a;
    // The recipient starts as a non-contributor ("9") and final consumer ("1"). Only a domestic
    // legal entity with a registration other than "ISENTO" changes both. A rural registration
    // fills IE but leaves the indicator at "9".
    dest.indIEDest = QStringLiteral("9");
    ide.indFinal = QStringLiteral("1");
    if (supplier.type == 1 && !abroad) {
        const QString ie = supplier.ie.trimmed();
        if (!ie.isEmpty() && ie.compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) != 0) {
            dest.IE = NfeDigits(ie);
            dest.indIEDest = QStringLiteral("1");
            ide.indFinal = QStringLiteral("0");
        }
    } else if (!abroad && !NfeDigits(supplier.ruralIe).isEmpty()) {
        dest.IE = NfeDigits(supplier.ruralIe);
    }
    doc.dest = dest;
    // Needs dest.indIEDest and ide.idDest in their final state, so it stays after the recipient. A
    // company in SP buying from a non-contributor in MG has "2" and "9" and gets the ICMSUFDest
    // group; a supplier abroad has idDest "3" and does not.
    const bool sharing = dest.indIEDest == QLatin1String("9") && ide.idDest == QLatin1String("2");
    doc.transp.modFrete = QStringLiteral("9");

    const int n = int(in.items.size());
    const Money freightShare = ItemShare(in.freight, n);
    const Money insuranceShare = ItemShare(in.insurance, n);
    const Money otherShare = ItemShare(in.otherExpenses, n);
    // Running sums of what the items have received so far, from which the last item's remainder is
    // worked out.
    Money placedFreight, placedInsurance, placedOther;
    Money vProd, vDesc, vBC, vICMS, vBCST, vST, vIPI, vPIS, vCOFINS;
    Money vFCPUFDest, vICMSUFDest, vICMSUFRemet;
    for (int i = 0; i < n; ++i) {
        const EntryNfeItem& it = in.items[i];
        const bool last = i == n - 1;
        NfeDocument::Item item;
        item.nItem = i + 1;
        item.infAdProd = NfeText(it.description);

        NfeDocument::Product& p = item.prod;
        p.CFOP = NfeDigits(it.cfop);
        p.cProd = NfeText(it.code);
        p.xProd = NfeText(it.description);
        p.NCM = NfeDigits(it.ncm).isEmpty() ? QStringLiteral("00") : NfeDigits(it.ncm);
        // The last two digits are the tax situation without the origin: "060" gives "60". The four
        // situations listed involve tax substitution, for which the item's CEST is sent, padded to
        // seven digits: "100100" becomes "0100100".
        const QString cstTail = it.cst.trimmed().right(2);
        const bool stCst = cstTail == QLatin1String("10") || cstTail == QLatin1String("30") ||
                           cstTail == QLatin1String("60") || cstTail == QLatin1String("70");
        if (sharing)
            p.CEST = QStringLiteral("0100100");
        else if (stCst && !NfeDigits(it.cest).isEmpty())
            p.CEST = NfeDigits(it.cest).rightJustified(7, QLatin1Char('0'));
        const QString barcode = it.barcode.trimmed();
        // "SEM GTIN" is the layout's literal for a product without a code. With validation off, a
        // bar code on the item is not sent, since CheckEntryNfeInput has not tested it.
        p.cEAN = in.validateBarcodes && !barcode.isEmpty() ? barcode : QStringLiteral("SEM GTIN");
        p.cEANTrib = p.cEAN;
        p.qCom = p.qTrib = it.quantity;
        p.uCom = p.uTrib = NfeText(it.unit);
        p.vUnCom = p.vUnTrib = ExactDecimal::fromMoney(it.unitValue);
        // Rounded per item: 3 x 1.335 = 4.005 becomes 4.01. This value is also the base of IPI,
        // PIS and COFINS, before any discount.
        const Money gross = R2(it.quantity.mul(it.unitValue));
        p.vProd = gross;
        // The total grows in the same branch that writes the item's discount, so the two cannot
        // drift apart.
        if (const Money d = R2(it.discount); d > Money()) {
            p.vDesc = d;
            vDesc += d;
        }
        // Freight of 10.00 over three items with a share of 3.33 leaves 10.00 - 6.66 = 3.34 for
        // the last one. This is what lets the totals use the header amounts directly.
        const Money freight = last ? in.freight - placedFreight : freightShare;
        const Money insurance = last ? in.insurance - placedInsurance : insuranceShare;
        const Money other = last ? in.otherExpenses - placedOther : otherShare;
        placedFreight += freight;
        placedInsurance += insurance;
        placedOther += other;
        if (freight > Money())
            p.vFrete = freight;
        if (insurance > Money())
            p.vSeg = insurance;
        if (other > Money())
            p.vOutro = other;
        // Each item repeats the same declaration with a single addition. EntryNfeImport holds no
        // dates, so the issue date serves as the declaration's date and the entry date as the
        // clearance's.
        if (abroad) {
            NfeDocument::ImportDeclaration di;
            di.nDI = NfeText(in.import.number);
            di.dDI = in.issued.date();
            di.xLocDesemb = NfeText(in.import.place);
            di.UFDesemb = in.import.placeUf.trimmed();
            di.dDesemb = in.entered.date();
            di.tpViaTransp = listCode(in.import.transportWay, 12);
            di.tpIntermedio = listCode(in.import.intermediation, 2);
            di.cExportador = QString::number(supplier.id);
            di.adi << NfeDocument::ImportAddition{QStringLiteral("1"), QStringLiteral("1"), QString::number(supplier.id),
                                                  std::nullopt, QString()};
            p.DI << di;
        }
        vProd += gross;

        NfeDocument::Taxes& tax = item.imposto;
        // A three-character CST starting with a digit gives the origin: "160" has origin "1". Any
        // other form counts as origin "0".
        const QString origin = it.cst.trimmed().size() == 3 && it.cst.trimmed().at(0).isDigit()
                                   ? it.cst.trimmed().left(1)
                                   : QStringLiteral("0");
        NfeTaxGroup icms;
        if (csosnGroups) {
            // A CSOSN outside the layout's list is sent as 900.
            icms = NfeTaxGroup::icmsSimples(origin, QString::number(IsLayoutCsosn(it.csosn) ? it.csosn : 900));
        } else {
            icms = NfeTaxGroup::icms(origin, IcmsCstAt(IcmsCstIndex(it.cst)));
            PutTaxField(icms, "modBC", QStringLiteral("3"));
        }
        PutTaxField(icms, "vBC", R2(it.icmsBase));
        PutTaxField(icms, "pICMS", it.icmsRate);
        PutTaxField(icms, "vICMS", R2(it.icms));
        PutTaxField(icms, "modBCST", QStringLiteral("4"));
        if (it.mva > Money())
            PutTaxField(icms, "pMVAST", it.mva);
        PutTaxField(icms, "vBCST", R2(it.stBase));
        PutTaxField(icms, "pICMSST", it.stRate);
        PutTaxField(icms, "vICMSST", R2(it.st));
        // The totals are read back from the group, not from the item, so they add up what the
        // group really holds for its tax situation.
        vBC += TaxFieldSum(icms, "vBC");
        vICMS += TaxFieldSum(icms, "vICMS");
        vBCST += TaxFieldSum(icms, "vBCST");
        vST += TaxFieldSum(icms, "vICMSST");
        tax.ICMS = icms;

        // Base, rate and value go only with situation 00, and vIPI grows only here, so an item
        // under 03 adds nothing to the total.
        if (it.ipi > Money()) {
            NfeTaxGroup ipi = NfeTaxGroup::ipi(QStringLiteral("00"), D::kIpiFraming);
            ipi.set(QStringLiteral("vBC"), gross);
            ipi.set(QStringLiteral("pIPI"), it.ipiRate);
            ipi.set(QStringLiteral("vIPI"), R2(it.ipi));
            vIPI += R2(it.ipi);
            tax.IPI = ipi;
        } else {
            tax.IPI = NfeTaxGroup::ipi(QStringLiteral("03"), D::kIpiFraming);
        }

        const QString contribution = contributionCst(it.incidence);
        NfeTaxGroup pis = NfeTaxGroup::pis(contribution);
        NfeTaxGroup cofins = NfeTaxGroup::cofins(contribution);
        PutTaxField(pis, "vBC", gross);
        PutTaxField(pis, "pPIS", it.pisRate);
        PutTaxField(pis, "vPIS", R2(it.pis));
        PutTaxField(cofins, "vBC", gross);
        PutTaxField(cofins, "pCOFINS", it.cofinsRate);
        PutTaxField(cofins, "vCOFINS", R2(it.cofins));
        vPIS += TaxFieldSum(pis, "vPIS");
        vCOFINS += TaxFieldSum(cofins, "vCOFINS");
        tax.PIS = pis;
        tax.COFINS = cofins;

        // The FCP base and rate are written only when the item has an FCP value, but vFCPUFDest is
        // written even when zero. The 100 in pICMSInterPart assigns the whole difference to the
        // destination state.
        if (sharing) {
            NfeTaxGroup g(QStringLiteral("ICMSUFDest"));
            g.set(QStringLiteral("vBCUFDest"), R2(it.ufDestBase));
            if (it.fcp > Money()) {
                g.set(QStringLiteral("vBCFCPUFDest"), R2(it.ufDestBase));
                g.set(QStringLiteral("pFCPUFDest"), it.fcpRate);
            }
            g.set(QStringLiteral("pICMSUFDest"), it.ufDestRate);
            g.set(QStringLiteral("pICMSInter"), it.interRate.rounded(2));
            g.set(QStringLiteral("pICMSInterPart"), Money::fromInt(100));
            g.set(QStringLiteral("vFCPUFDest"), R2(it.fcp));
            g.set(QStringLiteral("vICMSUFDest"), R2(it.icmsUfDest));
            g.set(QStringLiteral("vICMSUFRemet"), R2(it.icmsUfRemet));
            vFCPUFDest += R2(it.fcp);
            vICMSUFDest += R2(it.icmsUfDest);
            vICMSUFRemet += R2(it.icmsUfRemet);
            tax.ICMSUFDest = g;
        }
        // Summed as stored, without rounding, and kept outside the document.
        out.approxTax += it.approxTax;
        doc.det << item;
    }

    NfeDocument::IcmsTotals& t = doc.total.ICMSTot;
    t.vBC = vBC;
    t.vICMS = vICMS;
    t.vBCST = vBCST;
    t.vST = vST;
    t.vProd = vProd;
    // The header amounts are used as they are; they equal the items' sums because the last item
    // took the remainder.
    t.vFrete = in.freight;
    t.vSeg = in.insurance;
    t.vOutro = in.otherExpenses;
    t.vDesc = vDesc;
    t.vIPI = vIPI;
    t.vPIS = vPIS;
    t.vCOFINS = vCOFINS;
    if (sharing) {
        t.vFCPUFDest = vFCPUFDest;
        t.vICMSUFDest = vICMSUFDest;
        t.vICMSUFRemet = vICMSUFRemet;
    }
    // ICMS, PIS and COFINS are not added. Products 100.00, discount 10.00, ST 5.00, freight 8.00,
    // other 2.00 and IPI 4.00 give 109.00; the billing below then shows 119.00 less 10.00, net
    // 109.00.
    t.vNF = vProd - vDesc + vST + in.freight + in.insurance + in.otherExpenses + vIPI;

    if (returning) {
        NfeDocument::PaymentDetail pay;
        // "90" means no payment, so a return carries neither a value nor billing.
        pay.tPag = QStringLiteral("90");
        doc.pag.detPag << pay;
    } else {
        NfeDocument::Invoice fat;
        fat.nFat = QString::number(in.number);
        fat.vOrig = t.vNF + vDesc;
        fat.vDesc = vDesc;
        fat.vLiq = t.vNF;
        doc.cobr.fat = fat;
        // One instalment for the full vNF; without a valid first due date it falls on the day of
        // issue.
        doc.cobr.dup.append({QStringLiteral("001"), in.firstDue.isValid() ? in.firstDue : in.issued.date(), t.vNF});
        NfeDocument::PaymentDetail pay;
        pay.tPag = PaymentKind(in.paymentDescription);
        // Code "99" is "other", for which the layout wants a description, of at most 60
        // characters.
        if (pay.tPag == QLatin1String("99"))
            pay.xPag = NfeText(in.paymentDescription).left(60);
        pay.vPag = t.vNF;
        // Credit card, debit card and PIX are the kinds that carry the card group here.
        if (pay.tPag == QLatin1String("03") || pay.tPag == QLatin1String("04") || pay.tPag == QLatin1String("17")) {
            NfeDocument::Card card;
            card.tpIntegra = D::kCardIntegration;
            pay.card = card;
        }
        doc.pag.detPag << pay;
    }

    QString info = NfeText(in.deliveryText);
    if (!in.notes.trimmed().isEmpty())
        info += QLatin1Char(' ') + in.notes.trimmed();
    // The notes were joined as typed, so the whole text passes through NfeText once more before
    // the cut to the layout's 5000 characters. noteText is not part of it.
    doc.infAdic.infCpl = NfeText(info).left(5000);
    return out;
}

Outcome CheckEntryNfeInput(const EntryNfeInput& in)
{
    // Each refusal pairs a field name with the user's message. Later checks are not reached, so
    // the user sees one problem at a time.
    if (in.items.isEmpty())
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("A nota não tem itens."));
    if (in.items.size() > 990)
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("A NF-e aceita no máximo 990 itens."));
    if (in.validateBarcodes)
        for (const EntryNfeItem& it : in.items)
            if (!ValidateEan(it.barcode.trimmed()))
                return Outcome::Refusal(QStringLiteral("PRD_BARCODE"), QStringLiteral("Codigo EAN do produto [") +
                                                                           it.description +
                                                                           QStringLiteral("] inválido! "));
    const EntryNfeSupplier& s = in.supplier;
    const bool abroad = s.uf == QLatin1String("EX");
    if (!abroad) {
        const QString doc = NfeDigits(s.doc);
        // Any length other than 11 or 14 digits is invalid without calling a validator.
        const bool valid = doc.size() == 11 ? ValidateCPF(doc) : doc.size() == 14 && ValidateCNPJ(doc);
        if (!valid)
            return Outcome::Refusal(QStringLiteral("SUP_DOC"),
                                    QStringLiteral("CNPJ/CPF do fornecedor inválido: [%1]").arg(s.doc));
        bool numeric = false;
        // toLongLong sets `numeric` in the first operand, so the order of the tests matters. Text
        // that is not a number yields 0 and is refused, as is "355030", which has only six digits.
        if (s.cityIbge.trimmed().toLongLong(&numeric) <= 0 || !numeric || s.cityIbge.trimmed().size() != 7)
            return Outcome::Refusal(QStringLiteral("CIT_IBGE"),
                                    QStringLiteral("Código IBGE da cidade do fornecedor inválido: [%1]").arg(s.cityName));
    } else {
        // For a supplier abroad these checks replace those of document and city, which the build
        // does not take from a foreign supplier in the domestic form.
        if (in.import.number.trimmed().isEmpty())
            return Outcome::Refusal(QStringLiteral("DVB_PROTDI"),
                                    QStringLiteral("Fornecedor do exterior: informe o número da declaração de importação."));
        if (in.import.place.trimmed().isEmpty())
            return Outcome::Refusal(QStringLiteral("DVB_DIDESEMB"),
                                    QStringLiteral("Fornecedor do exterior: informe o local do desembaraço."));
        // Clearance takes place in a Brazilian state, so "EX" is refused even though it has two
        // letters.
        if (in.import.placeUf.trimmed().size() != 2 || in.import.placeUf.trimmed() == QLatin1String("EX"))
            return Outcome::Refusal(QStringLiteral("DVB_DIDESEMBUF"),
                                    QStringLiteral("Fornecedor do exterior: informe a UF do desembaraço."));
    }
    // The minimum counts the trimmed name, so "A " is refused; the maximum counts the name as
    // given, outer blanks included.
    if (s.name.trimmed().size() < 2 || s.name.size() > 60)
        return Outcome::Refusal(QStringLiteral("SUP_NAME"),
                                QStringLiteral("Nome do fornecedor deve ter de 2 a 60 caracteres: [%1]").arg(s.name));
    if (IsReturnFinality(in.finality) && in.references.isEmpty())
        return Outcome::Refusal(QStringLiteral("IVR_KEY"),
                                QStringLiteral("Devolução sem documento referenciado: informe a nota ou o cupom "
                                               "devolvido."));
    // The build silently leaves out a blank justification, so this is where a contingency without
    // one is stopped.
    if (in.company.emissionMode == QLatin1String("SVCAN") && in.contingencyReason.trimmed().size() < 15)
        return Outcome::Refusal(QStringLiteral("xJust"),
                                QStringLiteral("Emissão em contingência: a justificativa deve ter ao menos 15 "
                                               "caracteres."));
    return Outcome::Success();
}
