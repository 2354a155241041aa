/*
 * Turns the plain values of a sales invoice into an NF-e document plus the texts and tax sum the
 * sender stores afterwards. The header decisions come first, because the destination code and the
 * recipient's registration settle whether the interstate ICMS groups appear at all. One pass over
 * the items then fills their tax groups and adds up rounded amounts. The document totals are taken
 * from those sums, the invoice and payment groups from the net total, and the additional text from
 * the same sums, so the order of these stages matters.
 */
#include "invoicing/DriveSaleNfe.h"

#include "invoicing/ServiceTaxGroup.h"

namespace {

// Amounts pass through here before they are added up, so a total equals the sum of the item values
// as written. Rounding at the end instead could differ: two items of 0.005 give 0.01 + 0.01 =
// 0.02, while their raw sum rounds to 0.01.
Money R2(Money m)
{
    return m.rounded(2, Rounding::HalfUp);
}

// Tells whether a stored PIS or COFINS code may be written. The item loop replaces a refused code
// with 1, so a 0 from an empty column ends up as "01".
bool validPisCst(int c)
{
    return (c >= 1 && c <= 9) || (c >= 49 && c <= 56) || (c >= 60 && c <= 67) || (c >= 70 && c <= 75) || c == 98 ||
           c == 99;
}

// The thousands point and a decimal comma with `places` places.
QString grouped(Money value, int places)
{
    // Works on a whole number of the smallest unit, so no binary fraction is involved: 1234.5 with
    // two places becomes 123450, which splits into 1234 and 50 below.
    const qint64 scaled = value.toScaled(places, Rounding::HalfUp);
    qint64 unit = 1;
    for (int i = 0; i < places; ++i)
        unit *= 10;
    // The absolute value keeps the sign out of the grouping and the remainder; it is put back in
    // front at the end.
    QString w = QString::number(qAbs(scaled) / unit);
    // Goes from right to left so that an inserted point does not shift the positions still to
    // come: "1234567" becomes "1234.567", then "1.234.567". Stopping above 0 keeps "123" from
    // getting a leading point.
    for (int i = w.size() - 3; i > 0; i -= 3)
        w.insert(i, QLatin1Char('.'));
    // The fraction is padded to its full width, so 5 cents give "05" and not "5". The sign comes
    // from the rounded number, so an amount that rounds to zero shows no minus.
    return (scaled < 0 ? QStringLiteral("-") : QString()) + w + QLatin1Char(',') +
           QStringLiteral("%1").arg(qAbs(scaled) % unit, places, 10, QLatin1Char('0'));
}

// Three places and no leading zero below one (",500").
QString noteAmount(Money value)
{
    // 0.5 is grouped as "0,500" and loses its first character, while "10,500" does not start with
    // "0," and stays whole.
    QString text = grouped(value, 3);
    if (text.startsWith(QLatin1String("0,")))
        text.remove(0, 1);
    return text;
}

// Address of the emitter. A blank street number becomes "S/N", and the country comes from the
// company values, which default to Brazil.
NfeDocument::Address companyAddress(const DriveSaleNfeCompany& c)
{
    NfeDocument::Address a;
    a.xLgr = NfeText(c.address);
    a.nro = NfeText(c.number).isEmpty() ? QStringLiteral("S/N") : NfeText(c.number);
    a.xCpl = NfeText(c.completion);
    a.xBairro = NfeText(c.neighbor);
    a.cMun = NfeNumericOrZero(c.cityIbge);
    a.xMun = NfeText(c.cityName);
    a.UF = c.uf;
    a.CEP = NfeDigits(c.cep);
    a.cPais = c.countryCode;
    a.xPais = c.countryName;
    a.fone = NfeDigits(c.phone);
    return a;
}

} // namespace

QString BrazilianAmount(Money value)
{
    return grouped(value, 2);
}

// Expects the number and the eight-digit code to be settled by the caller, since they are copied
// as they stand. Input rules such as name lengths and the item count are not tested here;
// CheckDriveSaleNfeInput covers them before the service calls this.
DriveSaleNfeBuild BuildDriveSaleNfe(const DriveSaleNfeInput& in)
{
    namespace D = DriveSaleNfeDefaults;
    DriveSaleNfeBuild out;
    NfeDocument& doc = out.document;
    const DriveSaleNfeCompany& company = in.company;
    const DriveSaleNfeCustomer& customer = in.customer;
    // Decides three things together: the finality code, which list of referenced keys is used, and
    // whether the payment is a real one or "no payment".
    const bool returning = IsReturnFinality(in.finality);
    // The state "EX" marks a foreign customer and changes the document field, city, postal code,
    // taxed unit and export group further down.
    const bool abroad = customer.uf == QLatin1String("EX");
    const QString crt = CrtOfRegime(company.regime);
    const bool simplesTest = company.regime == QLatin1String("SI") || company.regime == QLatin1String("LR");
    // Chooses the ICMS family for the goods: CSOSN groups under CRT 1, CST groups otherwise.
    const bool csosnGroups = crt == QLatin1String("1");

    // Identification.
    NfeDocument::Ide& ide = doc.ide;
    const QString cityIbge = NfeNumericOrZero(company.cityIbge);
    // An IBGE city code starts with the two digits of its state: 3550308 gives 35.
    ide.cUF = cityIbge.left(2).toInt();
    ide.cNF = in.code;
    ide.natOp = NfeText(in.operation);
    ide.mod = in.model;
    ide.serie = in.series;
    ide.nNF = in.number;
    ide.dhEmi = NfeLocalTime(in.issued, company.utcOffsetSeconds);
    ide.dhSaiEnt = NfeLocalTime(in.exit, company.utcOffsetSeconds);
    ide.tpNF = QStringLiteral("1");
    // Abroad is tested first, because "EX" also differs from the company's state and would
    // otherwise count as interstate (2).
    ide.idDest = abroad ? QStringLiteral("3") : (company.uf == customer.uf ? QStringLiteral("1") : QStringLiteral("2"));
    ide.cMunFG = cityIbge;
    ide.tpImp = D::kPrintFormat;
    const bool contingency = company.emissionMode == QLatin1String("SVCAN");
    ide.tpEmis = contingency ? D::kEmissionSvcan : D::kEmissionNormal;
    // Anything but "P", a blank setting included, selects the test environment, so production has
    // to be set explicitly.
    ide.tpAmb = company.environment == QLatin1String("P") ? QStringLiteral("1") : QStringLiteral("2");
    ide.finNFe = returning ? QStringLiteral("4") : QStringLiteral("1");
    ide.indPres = D::kPresence;
    ide.indIntermed = D::kIntermediary;
    ide.procEmi = QStringLiteral("0");
    ide.verProc = in.programVersion.left(20);
    // The justification and the contingency start go together and need both the contingency mode
    // and a reason. Without a start time of its own the contingency is dated from the issue.
    if (contingency && !in.contingencyReason.trimmed().isEmpty()) {
        ide.xJust = NfeText(in.contingencyReason);
        ide.dhCont = NfeLocalTime(in.contingencySince.isValid() ? in.contingencySince : in.issued,
                                company.utcOffsetSeconds);
    }
    // Returns refer to the returned invoices, other invoices to the linked counter sales; the list
    // not chosen is ignored even when filled.
    for (const QString& key : returning ? in.returnKeys : in.counterKeys)
        if (!key.trimmed().isEmpty())
            ide.NFref.append({key.trimmed(), QString()});

    // Accountant allowed to download the XML.
    if (const QString acc = NfeDigits(company.accountantDoc); !acc.isEmpty())
        doc.autXML << acc;

    // Emitter.
    NfeDocument::Emit& e = doc.emitente;
    // Eleven digits make a CPF; any other length goes to the CNPJ field. The recipient and the
    // carrier are sorted by the same test.
    const QString cdoc = NfeDigits(company.doc);
    (cdoc.size() == 11 ? e.CPF : e.CNPJ) = cdoc;
    e.xNome = NfeText(company.name);
    e.xFant = NfeText(company.fantasy);
    e.IE = NfeDigits(company.ie);
    e.IM = NfeText(company.im);
    // The CNAE goes out only along with a municipal registration, so it is dropped when that one
    // is blank.
    e.CNAE = e.IM.isEmpty() ? QString() : NfeDigits(company.cnae);
    e.enderEmit = companyAddress(company);
    e.CRT = crt;

    // Recipient.
    NfeDocument::Dest dest;
    const QString pdoc = NfeDigits(customer.doc);
    if (abroad)
        dest.idEstrangeiro = pdoc;
    else
        (pdoc.size() == 11 ? dest.CPF : dest.CNPJ) = pdoc;
    dest.xNome = NfeText(customer.name);
    NfeDocument::Address a;
    a.xLgr = NfeText(customer.address);
    a.nro = NfeText(customer.number).isEmpty() ? QStringLiteral("S/N") : NfeText(customer.number);
    a.xCpl = NfeText(customer.completion);
    a.xBairro = NfeText(customer.neighbor);
    // A foreign address takes the layout's fixed city code and name in place of the customer's own
    // city, and no postal code.
    a.cMun = abroad ? QStringLiteral("9999999") : NfeNumericOrZero(customer.cityIbge);
    a.xMun = abroad ? QStringLiteral("EXTERIOR") : NfeText(customer.cityName);
    a.UF = customer.uf;
    a.CEP = abroad ? QString() : NfeDigits(customer.cep);
    a.cPais = customer.countryCode.trimmed().isEmpty() ? QStringLiteral("1058") : customer.countryCode.trimmed();
    a.xPais = customer.countryName.trimmed().isEmpty() ? QStringLiteral("BRASIL") : NfeText(customer.countryName);
    a.fone = NfeDigits(customer.phone).isEmpty() ? NfeDigits(customer.mobile) : NfeDigits(customer.phone);
    dest.enderDest = a;
    // Starts from a final consumer who does not contribute ICMS; the two steps below change that
    // when a state registration is found.
    dest.indIEDest = QStringLiteral("9");
    ide.indFinal = QStringLiteral("1");
    // A domestic company with a real registration becomes a contributor who is not a final
    // consumer. "ISENTO" in any letter case counts as having none.
    if (customer.type == 1 && !abroad) {
        const QString ie = customer.ie.trimmed();
        if (!ie.isEmpty() && ie.compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) != 0) {
            dest.IE = NfeDigits(ie);
            dest.indIEDest = QStringLiteral("1");
            ide.indFinal = QStringLiteral("0");
        }
    }
    // A rural registration replaces the one set above, so this step must come second. It makes the
    // customer a contributor when the flag is blank or "N"; otherwise the indicator stays as the
    // step above left it. The final consumer mark is not touched here.
    if (const QString rural = NfeDigits(customer.ruralIe); !rural.isEmpty() && !abroad) {
        dest.IE = rural;
        if (customer.consCont.trimmed().isEmpty() || customer.consCont == QLatin1String("N"))
            dest.indIEDest = QStringLiteral("1");
    }
    // Copied once both registration steps are done; a later change to the local value would not
    // reach the document.
    doc.dest = dest;
    // The interstate ICMS share applies to a non-contributor in another state. The same flag
    // guards the item groups and their totals, so they appear or stay away together.
    const bool sharing = dest.indIEDest == QLatin1String("9") && ide.idDest == QLatin1String("2");

    // Transport.
    doc.transp.modFrete = in.prepaid ? QStringLiteral("1") : QStringLiteral("0");
    if (in.carrier && !in.carrier->name.trimmed().isEmpty()) {
        NfeDocument::Carrier c;
        const QString tdoc = NfeDigits(in.carrier->doc);
        (tdoc.size() == 11 ? c.CPF : c.CNPJ) = tdoc;
        c.xNome = NfeText(in.carrier->name);
        c.IE = NfeDigits(in.carrier->ie);
        c.xEnder = NfeText(in.carrier->address);
        c.xMun = NfeText(in.carrier->cityName);
        c.UF = in.carrier->uf;
        doc.transp.transporta = c;
        // Vehicle data is left out of interstate invoices (idDest 2). The plate is written without
        // hyphen and in capitals: "abc-1234" becomes "ABC1234".
        if (!in.carrier->plate.trimmed().isEmpty() && ide.idDest != QLatin1String("2")) {
            NfeDocument::Vehicle v;
            v.placa = in.carrier->plate.trimmed().remove(QLatin1Char('-')).toUpper();
            v.UF = in.carrier->plateUf;
            doc.transp.veicTransp = v;
        }
    }
    NfeDocument::Volume vol;
    // Blank or non-numeric text converts to 0, so the field holds a whole number in every case.
    vol.qVol = QString::number(in.volumes.trimmed().toLongLong());
    vol.esp = NfeText(in.species);
    vol.marca = NfeText(in.mark);
    vol.pesoL = in.netWeight.rounded(3);
    vol.pesoB = in.grossWeight.rounded(3);
    doc.transp.vol << vol;

    // Items.
    const int n = int(in.items.size());
    // Every item starts from the same share of the header amount; the last one is corrected below
    // by what the equal shares miss.
    const Money freightShare = ItemShare(in.freight, n);
    const Money insuranceShare = ItemShare(in.insurance, n);
    const Money otherShare = ItemShare(in.otherExpenses, n);
    Money freightAcc, insuranceAcc, otherAcc;
    // Running sums over the items. Most end up in the totals group; the Simples credit only feeds
    // the additional text.
    Money vProd, vServ, vDesc, vBC, vICMS, vBCST, vST, vIPI, vPIS, vCOFINS, vTotTrib, credit, ipiReturn;
    Money vFCPUFDest, vICMSUFDest, vICMSUFRemet, issBase, iss;
    for (int i = 0; i < n; ++i) {
        const DriveSaleNfeItem& it = in.items[i];
        const bool last = i == n - 1;
        // Added before the last item is worked out, so there the sum already covers all n equal
        // shares.
        freightAcc += freightShare;
        insuranceAcc += insuranceShare;
        otherAcc += otherShare;

        NfeDocument::Item item;
        item.nItem = i + 1;
        QString note;
        if (it.stBase > Money())
            note = QStringLiteral("BC ST ") + noteAmount(it.stBase);
        if (it.stDebit > Money())
            note += QStringLiteral(" Débito ST ") + noteAmount(it.st);
        item.infAdProd = note;

        NfeDocument::Product& p = item.prod;
        p.CFOP = NfeDigits(it.cfop);
        p.cProd = NfeText(it.code);
        p.xProd = NfeText(it.description);
        p.NCM = NfeDigits(it.ncm).isEmpty() ? QStringLiteral("00") : NfeDigits(it.ncm);
        // Drops the origin digit, so "110" is judged as "10". These four codes involve tax
        // substitution, and the CEST is written just for them, padded on the left: "100100"
        // becomes "0100100".
        const QString cstTail = it.cst.trimmed().right(2);
        const bool stCst = cstTail == QLatin1String("10") || cstTail == QLatin1String("30") ||
                           cstTail == QLatin1String("60") || cstTail == QLatin1String("70");
        if (stCst && !NfeDigits(it.cest).isEmpty())
            p.CEST = NfeDigits(it.cest).rightJustified(7, QLatin1Char('0'));
        const QString barcode = it.barcode.trimmed();
        // With the validation parameter off, a stored barcode is not sent at all. "SEM GTIN" is
        // the layout's own text for a product without one.
        p.cEAN = in.validateBarcodes && !barcode.isEmpty() ? barcode : QStringLiteral("SEM GTIN");
        p.cEANTrib = p.cEAN;
        p.qCom = it.quantity;
        p.qTrib = it.quantity;
        p.uCom = NfeText(it.unit);
        p.vUnCom = ExactDecimal::fromMoney(it.unitValue);
        p.vUnTrib = p.vUnCom;
        // This rounded value is the product amount, the PIS and COFINS base and the reference for
        // the base reduction: 3 x 1.115 = 3.345 gives 3.35.
        const Money gross = R2(it.quantity.mul(it.unitValue));
        p.vProd = gross;
        if (it.discount > Money()) {
            // For type "P" the discount column holds a percentage, so the amount comes from the
            // difference: 100.00 gross with an item total of 90.00 gives 10.00. Results of zero or
            // below are left out.
            const Money d = it.discountType == QLatin1String("P") ? R2(gross - it.itemTotal) : R2(it.discount);
            if (d > Money()) {
                p.vDesc = d;
                vDesc += d;
            }
        }
        // Exports rename two of the shop's units for the taxed unit. The taxed quantity and price
        // stay those of the sale, since the names alone differ.
        if (abroad) {
            if (it.unit == QLatin1String("KLG"))
                p.uTrib = QStringLiteral("KG");
            else if (it.unit == QLatin1String("UND"))
                p.uTrib = QStringLiteral("UN");
            else
                p.uTrib = p.uCom;
        } else {
            p.uTrib = p.uCom;
        }
        // The last item absorbs the rounding. With 10.00 over three items and a share of 3.33, the
        // sum is 9.99 and the last gets 3.33 + 0.01 = 3.34. A share rounded up gives a negative
        // correction in the same way.
        const Money freight = last ? freightShare + (in.freight - freightAcc) : freightShare;
        const Money insurance = last ? insuranceShare + (in.insurance - insuranceAcc) : insuranceShare;
        const Money other = last ? otherShare + (in.otherExpenses - otherAcc) : otherShare;
        if (freight > Money())
            p.vFrete = freight;
        if (insurance > Money())
            p.vSeg = insurance;
        if (other > Money())
            p.vOutro = other;
        if (!it.anpCode.trimmed().isEmpty()) {
            NfeDocument::Fuel f;
            f.cProdANP = NfeDigits(it.anpCode);
            f.descANP = NfeText(it.anpDescription);
            f.UFCons = it.anpUf.trimmed().isEmpty() ? customer.uf : it.anpUf.trimmed();
            p.comb = f;
        }
        // A service is marked as not counted in the products total, matching the branch below that
        // adds it to vServ instead of vProd.
        p.indTot = it.service ? QStringLiteral("0") : QStringLiteral("1");

        NfeDocument::Taxes& tax = item.imposto;
        // The origin is the first digit of a three-character code: "110" gives "1". A
        // two-character code carries no origin and falls back to "0".
        const QString origin = it.cst.trimmed().size() == 3 && it.cst.trimmed().at(0).isDigit()
                                   ? it.cst.trimmed().left(1)
                                   : QStringLiteral("0");
        const QString pisCst = QStringLiteral("%1").arg(validPisCst(it.cstPis) ? it.cstPis : 1, 2, 10, QLatin1Char('0'));
        const QString cofinsCst =
            QStringLiteral("%1").arg(validPisCst(it.cstCofins) ? it.cstCofins : 1, 2, 10, QLatin1Char('0'));
        if (!it.service) {
            vProd += gross;
            if (it.approxTax > Money()) {
                tax.vTotTrib = R2(it.approxTax);
                vTotTrib += R2(it.approxTax);
            }
            NfeTaxGroup icms;
            if (csosnGroups) {
                icms = NfeTaxGroup::icmsSimples(origin, QString::number(IsLayoutCsosn(it.csosn) ? it.csosn : 0));
                // Credit the buyer may use, for example 200.00 at 2.5 gives 200.00 x 2.5 / 100 =
                // 5.00. The sum later triggers the legal sentence in the additional text.
                if (company.regime == QLatin1String("SI") && it.csosn == 101 && company.creditRate > Money()) {
                    const Money c = R2(gross.mul(company.creditRate).div(100));
                    icms.set(QStringLiteral("pCredSN"), company.creditRate);
                    icms.set(QStringLiteral("vCredICMSSN"), c);
                    credit += c;
                } else if (it.csosn == 101 || it.csosn == 201) {
                    // These codes carry the credit fields even without a credit, so zeros are
                    // written explicitly.
                    icms.set(QStringLiteral("pCredSN"), Money());
                    icms.set(QStringLiteral("vCredICMSSN"), Money());
                }
            } else {
                icms = NfeTaxGroup::icms(origin, IcmsCstAt(IcmsCstIndex(it.cst)));
                PutTaxField(icms, "modBC", QStringLiteral("3"));
                // Reduction in percent: a gross of 100.00 with a base of 60.00 gives (1 - 0.6) x
                // 100 = 40.00. The tests avoid a division by zero and a reduction of zero or less.
                if (TaxLayoutHas(icms, "pRedBC") && gross > Money() && it.icmsBase < gross)
                    icms.set(QStringLiteral("pRedBC"),
                             (Money::fromInt(1) - it.icmsBase.div(gross)).mul(Money::fromInt(100)).rounded(2));
                PutTaxField(icms, "vBC", R2(it.icmsBase));
                PutTaxField(icms, "pICMS", it.icmsRate);
                PutTaxField(icms, "vICMS", R2(it.icms));
            }
            PutTaxField(icms, "modBCST", QStringLiteral("4"));
            if (it.mva > Money())
                PutTaxField(icms, "pMVAST", it.mva);
            PutTaxField(icms, "vBCST", R2(it.stBase));
            PutTaxField(icms, "pICMSST", it.stRate);
            PutTaxField(icms, "vICMSST", R2(it.st));
            // The sums are read back from the finished group rather than from the item, so the
            // totals follow what the group really holds.
            vBC += TaxFieldSum(icms, "vBC");
            vICMS += TaxFieldSum(icms, "vICMS");
            vBCST += TaxFieldSum(icms, "vBCST");
            vST += TaxFieldSum(icms, "vICMSST");
            tax.ICMS = icms;

            // Goods with an IPI amount get code 50, taxed; the others get 53, untaxed, with no
            // amounts.
            if (it.ipi > Money()) {
                NfeTaxGroup ipi = NfeTaxGroup::ipi(QStringLiteral("50"), D::kIpiFraming);
                ipi.set(QStringLiteral("vBC"), R2(it.valueTot));
                ipi.set(QStringLiteral("pIPI"), it.ipiRate);
                ipi.set(QStringLiteral("vIPI"), R2(it.ipi));
                vIPI += R2(it.ipi);
                tax.IPI = ipi;
            } else {
                tax.IPI = NfeTaxGroup::ipi(QStringLiteral("53"), D::kIpiFraming);
            }
        } else {
            vServ += gross;
            // A service carries ISSQN in place of ICMS and IPI, taxed in the company's own city.
            tax.ISSQN = ServiceIssqnGroup(it.issBase, it.issRate, it.iss, cityIbge);
            issBase += R2(it.issBase);
            iss += R2(it.iss);
        }

        // A service without incidence gets code 08 for both contributions. Other services keep
        // their codes, but rate and value are zero for every service.
        const bool pisExempt = it.service && it.pisIncidence == QLatin1String("N");
        NfeTaxGroup pis = NfeTaxGroup::pis(pisExempt ? QStringLiteral("08") : pisCst);
        NfeTaxGroup cofins = NfeTaxGroup::cofins(pisExempt ? QStringLiteral("08") : cofinsCst);
        const Money pisValue = it.service ? Money() : R2(it.pis);
        const Money cofinsValue = it.service ? Money() : R2(it.cofins);
        PutTaxField(pis, "vBC", gross);
        PutTaxField(pis, "pPIS", it.service ? Money() : it.pisRate);
        PutTaxField(pis, "vPIS", pisValue);
        PutTaxField(cofins, "vBC", gross);
        PutTaxField(cofins, "pCOFINS", it.service ? Money() : it.cofinsRate);
        PutTaxField(cofins, "vCOFINS", cofinsValue);
        vPIS += TaxFieldSum(pis, "vPIS");
        vCOFINS += TaxFieldSum(cofins, "vCOFINS");
        tax.PIS = pis;
        tax.COFINS = cofins;

        // Returned IPI is taken into account for the two Simples regimes and raises the invoice
        // total further down.
        if (simplesTest && it.ipiReturn > Money()) {
            item.pDevol = it.ipiReturnRate;
            item.vIPIDevol = R2(it.ipiReturn);
            ipiReturn += R2(it.ipiReturn);
        }
        if (sharing && !it.service) {
            NfeTaxGroup g(QStringLiteral("ICMSUFDest"));
            g.set(QStringLiteral("vBCUFDest"), R2(it.ufDestBase));
            // The FCP base is zero unless an FCP amount exists, whatever the general base is.
            g.set(QStringLiteral("vBCFCPUFDest"), R2(it.fcp > Money() ? it.ufDestBase : Money()));
            g.set(QStringLiteral("pFCPUFDest"), it.fcpRate);
            g.set(QStringLiteral("pICMSUFDest"), it.ufDestRate);
            g.set(QStringLiteral("pICMSInter"), it.interRate.rounded(2));
            // An unset share rate means that the whole difference belongs to the destination
            // state.
            g.set(QStringLiteral("pICMSInterPart"), it.shareRate.isZero() ? Money::fromInt(100) : it.shareRate);
            g.set(QStringLiteral("vFCPUFDest"), R2(it.fcp));
            g.set(QStringLiteral("vICMSUFDest"), R2(it.icmsUfDest));
            g.set(QStringLiteral("vICMSUFRemet"), R2(it.icmsUfRemet));
            vFCPUFDest += R2(it.fcp);
            vICMSUFDest += R2(it.icmsUfDest);
            vICMSUFRemet += R2(it.icmsUfRemet);
            tax.ICMSUFDest = g;
        }
        doc.det << item;
    }

    // Totals: built from the items so that the published rules hold.
    NfeDocument::IcmsTotals& t = doc.total.ICMSTot;
    t.vBC = vBC;
    t.vICMS = vICMS;
    t.vBCST = vBCST;
    t.vST = vST;
    t.vProd = vProd;
    // The header amounts can be used directly, because the last item's correction makes the item
    // shares add up to them.
    t.vFrete = in.freight;
    t.vSeg = in.insurance;
    t.vOutro = in.otherExpenses;
    t.vDesc = vDesc;
    t.vIPI = vIPI;
    t.vIPIDevol = ipiReturn;
    t.vPIS = vPIS;
    t.vCOFINS = vCOFINS;
    if (vTotTrib > Money())
        t.vTotTrib = vTotTrib;
    if (sharing) {
        t.vFCPUFDest = vFCPUFDest;
        t.vICMSUFDest = vICMSUFDest;
        t.vICMSUFRemet = vICMSUFRemet;
    }
    // Services are added apart because vProd leaves them out. ICMS, PIS and COFINS are not added.
    // Example: goods 100.00, discount 5.00, ST 3.00, freight 10.00 and IPI 2.00 make 110.00.
    t.vNF = vProd - vDesc + vST + in.freight + in.insurance + in.otherExpenses + vIPI + ipiReturn + vServ;
    if (vServ > Money()) {
        NfeDocument::IssqnTotals s;
        s.vServ = vServ;
        if (issBase > Money())
            s.vBC = issBase;
        if (iss > Money())
            s.vISS = iss;
        s.dCompet = in.issued.date();
        doc.total.ISSQNtot = s;
    }

    // Collection and payment.
    if (returning) {
        // A return is not charged: code 90 with a zero amount, and no invoice or instalments.
        NfeDocument::PaymentDetail pay;
        pay.tPag = QStringLiteral("90");
        pay.vPag = Money();
        doc.pag.detPag << pay;
    } else {
        NfeDocument::Invoice fat;
        fat.nFat = QString::number(in.number);
        // The discount is added back so that original minus discount equals net: 95.00 + 5.00 =
        // 100.00.
        fat.vOrig = t.vNF + vDesc;
        fat.vDesc = vDesc;
        fat.vLiq = t.vNF;
        doc.cobr.fat = fat;
        Money placed;
        for (int i = 0; i < in.instalments.size(); ++i) {
            const DriveSaleNfeInstalment& d = in.instalments[i];
            Money v = R2(d.value);
            // The stored value of the last instalment is overridden. Three of 33.33 on a net of
            // 100.00 become 33.33, 33.33 and 33.34, and a single one takes the whole net.
            if (i == in.instalments.size() - 1)
                v = t.vNF - placed; // the duplicates add up to the net value
            placed += v;
            doc.cobr.dup.append({QStringLiteral("%1").arg(d.parcel, 3, 10, QLatin1Char('0')), d.due, v});
        }
        NfeDocument::PaymentDetail pay;
        pay.tPag = PaymentKind(in.paymentDescription);
        // Code 99 means "other" and needs a description, cut to 60 characters.
        if (pay.tPag == QLatin1String("99"))
            pay.xPag = NfeText(in.paymentDescription).left(60);
        pay.vPag = t.vNF;
        if (pay.tPag == QLatin1String("03") || pay.tPag == QLatin1String("04") || pay.tPag == QLatin1String("17")) {
            NfeDocument::Card card;
            card.tpIntegra = D::kCardIntegration;
            pay.card = card;
        }
        doc.pag.detPag << pay;
    }

    if (abroad)
        doc.exporta = NfeDocument::Export{company.uf, NfeText(company.cityName), NfeText(company.cityName)};

    // Additional information.
    QString note;
    // Each part appears only with a positive sum, and its leading blanks separate it from the text
    // before it.
    if (vFCPUFDest > Money())
        note += QStringLiteral("  FCP->") + BrazilianAmount(vFCPUFDest);
    if (vICMSUFDest > Money())
        note += QStringLiteral("  DIFAL DEST->") + BrazilianAmount(vICMSUFDest);
    if (vICMSUFRemet > Money())
        note += QStringLiteral("  DIFAL REM->") + BrazilianAmount(vICMSUFRemet);
    if (credit > Money())
        note += QStringLiteral(" Permite o Aproveitamento do Credito de ICms Correspondente a Aliquota de ") +
                BrazilianAmount(company.creditRate) + QStringLiteral("%nos termos de Artigo 23 da LC 123");
    if (ipiReturn > Money())
        note += QStringLiteral(" IpiDev ->") + BrazilianAmount(ipiReturn);
    // Delivery address, user's notes and computed parts, in this order. The cut at 5000 takes from
    // the end, so the computed parts go first when the notes are very long.
    QString info = NfeText(in.deliveryText);
    if (!in.notes.trimmed().isEmpty())
        info += QLatin1Char(' ') + in.notes.trimmed();
    info += note;
    doc.infAdic.infCpl = NfeText(info).left(5000);
    // Handed back uncut and apart from the user's notes, so that the sender can append it to the
    // stored notes.
    out.noteText = note;
    out.approxTax = vTotTrib;
    return out;
}
