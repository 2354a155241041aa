/*
 * Builds a supplier's NF-e from a test's short item list and turns it into signed XML bytes or a
 * file on disk. SupplierDocument starts from a ready test document, replaces its recipient, items,
 * totals and payment, and passes each listed item through item(); the totals are summed from the
 * built items, so duplicate and payment agree with them. Both SupplierFile overloads end in the
 * schema check, which UncheckedSupplierFile leaves out. Every file is signed with the certificate
 * of one shared signer.
 */
#include "purchasing/tests/SupplierXmlFiles.h"

#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace purchasetest {

namespace {

// The text must parse as Money, since the result is dereferenced without a check.
Money M(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Created on the first call and kept until the process ends, so later files reuse the same
// certificate.
TestSigner& signer()
{
    static std::unique_ptr<TestSigner> s = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("supplier-signer")));
    return *s;
}

NfeDocument::Item item(const XmlItem& x)
{
    NfeDocument::Item it;
    NfeDocument::Product& p = it.prod;
    p.cProd = x.reference;
    p.cEAN = x.ean;
    p.cEANTrib = x.ean;
    p.xProd = x.description.isEmpty() ? QStringLiteral("ITEM ") + x.reference : x.description;
    p.NCM = x.ncm;
    p.CFOP = QStringLiteral("5102");
    p.uCom = QStringLiteral("UN");
    p.uTrib = QString::fromLatin1(x.taxUnit);
    p.qCom = M(x.quantity);
    p.qTrib = x.taxQuantity ? M(x.taxQuantity) : p.qCom;
    // The unit price is read here as an exact decimal and below as Money, so the text must suit
    // both.
    p.vUnCom = *ExactDecimal::parse(QString::fromLatin1(x.unit));
    // A given total is taken as it stands, even if it differs from quantity times unit. Otherwise
    // the product is rounded half-even to cents: 3 x 0.335 = 1.005 becomes 1.00.
    p.vProd = x.total ? M(x.total) : p.qCom.mul(M(x.unit), Rounding::HalfEven).rounded(2, Rounding::HalfEven);
    // Taxed in another unit: the total over the taxed quantity.
    p.vUnTrib = p.vUnCom;
    // A total of 24.00 for 2 boxes taxed as 24 units gives 1.00 here, while vUnCom stays 12. A
    // taxed quantity of zero keeps the commercial price and avoids the division.
    if (x.taxQuantity && !p.qTrib.isZero())
        p.vUnTrib = ExactDecimal::fromMoney(p.vProd.div(p.qTrib, Rounding::HalfEven));
    if (x.discount)
        p.vDesc = M(x.discount);
    switch (x.icms) {
    case XmlItem::Cst00: {
        // The discount lowers the base: 100.00 less 10.00 gives a base of 90.00 and, at 18
        // percent, 16.20 of ICMS.
        const Money base = p.vProd - p.vDesc.value_or(Money());
        it.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("00"))
                              .set(QStringLiteral("modBC"), QStringLiteral("3"))
                              .set(QStringLiteral("vBC"), base)
                              .set(QStringLiteral("pICMS"), M("18"))
                              .set(QStringLiteral("vICMS"), base.mul(M("0.18"), Rounding::HalfEven).rounded(2, Rounding::HalfEven));
        break;
    }
    // No base or tax amount is set for this case or the next.
    case XmlItem::Csosn102:
        it.imposto.ICMS = NfeTaxGroup::icmsSimples(QStringLiteral("0"), QStringLiteral("102"));
        break;
    case XmlItem::Cst41:
        it.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("41"));
        break;
    }
    it.imposto.PIS = NfeTaxGroup::pis(QStringLiteral("08"));
    it.imposto.COFINS = NfeTaxGroup::cofins(QStringLiteral("08"));
    return it;
}

} // namespace

NfeDocument SupplierDocument(const XmlDocument& wanted)
{
    NfeDocument d = TestDocuments::nfe(1, wanted.issuerCnpj.isEmpty() ? QStringLiteral("11222333000181") : wanted.issuerCnpj,
                                       wanted.number);
    // A CPF wins even when a CNPJ is given too; the CNPJ is cleared because the layout lets an
    // issuer carry just one of them.
    if (!wanted.issuerCpf.isEmpty()) {
        d.emitente.CNPJ.clear();
        d.emitente.CPF = wanted.issuerCpf;
    }
    d.emitente.xNome = QStringLiteral("Distribuidora Paulista");
    d.emitente.xFant = QStringLiteral("Paulista");
    d.emitente.IM = wanted.issuerMunicipal;
    d.ide.idDest = QStringLiteral("1");
    d.ide.indFinal = QStringLiteral("0");
    d.ide.NFref.clear();
    NfeDocument::Dest dest;
    dest.CNPJ = QStringLiteral("12345678000195");
    dest.xNome = QStringLiteral("LOJA MATRIZ LTDA");
    // The recipient's address starts as a copy of the issuer's, so whatever is not overwritten
    // below stays the same for both.
    NfeDocument::Address a = d.emitente.enderEmit;
    a.xLgr = QStringLiteral("RUA DA CONSOLACAO");
    a.xCpl.clear();
    a.CEP = QStringLiteral("01301000");
    dest.enderDest = a;
    dest.indIEDest = QStringLiteral("1");
    dest.IE = QStringLiteral("111222333444");
    d.dest = dest;
    d.autXML.clear();
    // Items and totals are emptied first, so the sums below count the wanted items alone.
    d.det.clear();
    d.total = {};
    auto& t = d.total.ICMSTot;
    for (const XmlItem& x : wanted.items) {
        NfeDocument::Item it = item(x);
        t.vProd += it.prod.vProd;
        t.vDesc += it.prod.vDesc.value_or(Money());
        // Groups without a base or tax, and items without a discount, count as zero.
        t.vBC += it.imposto.ICMS.value(QStringLiteral("vBC")).value_or(Money());
        t.vICMS += it.imposto.ICMS.value(QStringLiteral("vICMS")).value_or(Money());
        d.det << it;
    }
    // Must follow the loop and precede the duplicate and the payment, which copy it. Items of
    // 100.00 and 50.00 with one discount of 10.00 give 140.00.
    t.vNF = t.vProd - t.vDesc;
    d.transp.transporta.reset();
    d.transp.veicTransp.reset();
    if (!wanted.volumes)
        d.transp.vol.clear();
    d.cobr = {};
    // A duplicate of nothing has no place in the layout.
    if (wanted.duplicates && t.vNF > Money()) {
        // vNF is already net of the item discounts, so it stands as both amounts, with no further
        // discount.
        d.cobr.fat = NfeDocument::Invoice{QString::number(wanted.number), t.vNF, std::nullopt, t.vNF};
        d.cobr.dup << NfeDocument::Instalment{QStringLiteral("001"), QDate(2024, 4, 15), t.vNF};
    }
    d.pag.detPag.clear();
    NfeDocument::PaymentDetail pay;
    pay.indPag = QStringLiteral("1");
    pay.tPag = QStringLiteral("15");
    pay.vPag = t.vNF;
    d.pag.detPag << pay;
    d.infAdic.infCpl = wanted.additionalInfo;
    return d;
}

QByteArray SupplierFile(const NfeDocument& document, const SupplierFileOptions& options)
{
    const QByteArray xml = TestSupplierFiles::write(document, signer().certificate, options);
    // The options pick the schema as well as the writing, so both must come from the same value.
    // Each failure is reported without ending the test, and the bytes are still returned.
    for (const SchemaFailure& f : SchemaValidator::validate(xml, TestSupplierFiles::schemaFor(options)))
        ADD_FAILURE() << "supplier file " << document.ide.nNF << ": " << f.message.toStdString() << " | "
                      << f.detail.toStdString();
    return xml;
}

QByteArray SupplierFile(const XmlDocument& wanted)
{
    return SupplierFile(SupplierDocument(wanted), wanted.file);
}

QByteArray UncheckedSupplierFile(const XmlDocument& wanted)
{
    return TestSupplierFiles::write(SupplierDocument(wanted), signer().certificate, wanted.file);
}

QString WriteSupplierFile(const XmlDocument& wanted, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    // Closed by its destructor on return, so the content is on disk when the caller uses the path.
    // An existing file of that name is replaced.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(SupplierFile(wanted));
    return path;
}

} // namespace purchasetest
