// The MDF-e of a transport manifest as the mapping from the manifest's values makes
// it: one row of the mapping per case, each read back from the written document,
// and what the layout would refuse caught before anything is signed, naming the
// field to fix.
#include "taxfiles/DriveManifestDocument.h"

#include "platform/fiscal/AccessKey.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Only the number varies, so different numbers give different keys and the same number gives the
// same key again. That lets a check call nfeKey(103) instead of keeping the value from the sample.
// The check digit comes from AccessKey, so the keys pass validation until a case spoils one.
QString nfeKey(qint64 number)
{
    AccessKey::Parts p;
    p.cUF = 41;
    p.issued = QDate(2026, 12, 1);
    p.issuerDocument = QStringLiteral("11222333000181");
    p.series = 1;
    p.number = number;
    p.code = QStringLiteral("12345678");
    return AccessKey::build(p).digits();
}

Money m(const char* text)
{
    // The result is dereferenced at once, so the text has to be a valid amount, written with a
    // decimal point.
    return *Money::parse(QString::fromLatin1(text));
}

// A manifest of two invoices unloaded in Curitiba and one in São Paulo, one driver,
// a truck of the company's own.
DriveManifestInput sample()
{
    // The starting point of all cases: an input the mapping accepts as it stands. Each case
    // changes a copy, so a value added here must keep the whole sample acceptable, or the refusal
    // cases would fail for the wrong reason.
    DriveManifestInput in;
    in.number = 7;
    in.code = QStringLiteral("40302010");
    in.series = 1;
    in.date = QDate(2026, 12, 28);
    in.hours = QStringLiteral("14:35:10");
    in.emitterType = QStringLiteral("C");
    in.transportType = QStringLiteral("R");
    in.ufEnd = QStringLiteral("SP");
    in.environment = QStringLiteral("H");
    in.emissionMode = QStringLiteral("NORMAL");
    in.programVersion = QStringLiteral("1.0.0");
    in.company = {41, QStringLiteral("11222333000181"), QStringLiteral("1234567890"), QStringLiteral("LOJA MODELO LTDA"),
                  QStringLiteral("LOJA MODELO"), QStringLiteral("RUA XV"), QStringLiteral("100"), QString(),
                  QStringLiteral("CENTRO"), QStringLiteral("4106902"), QStringLiteral("CURITIBA"), QStringLiteral("80020310"),
                  QStringLiteral("PR"), QStringLiteral("4133334444")};
    in.vehicle.id = 3;
    in.vehicle.plate = QStringLiteral("ABC1D23");
    in.vehicle.renavam = QStringLiteral("12345678901");
    in.vehicle.rntrc = QStringLiteral("12345678");
    // The fractions are deliberate: 4500.75 must come out as 4500 and 60.9 as 60, which shows that
    // weights and volume are cut and not rounded.
    in.vehicle.tara = m("4500.75");
    in.vehicle.capKg = m("12000");
    in.vehicle.capM3 = m("60.9");
    in.vehicle.truckType = 1;
    in.vehicle.bodyType = 2;
    // Kind 3 is neither 0 nor 1, so the truck counts as the company's own and no owner or
    // contractor is written.
    in.vehicle.ownerType = 3;
    in.drivers.append({1, QStringLiteral("PEDRO MOTORISTA"), QStringLiteral("52998224725"), QStringLiteral("A")});
    // Two invoices for Curitiba stand on either side of the one for São Paulo, so grouping by city
    // has to gather items that are not neighbours. The values and weights add up to 260.00 and
    // 201.0, and the second invoice has no seal.
    in.items.append({10, nfeKey(101), QStringLiteral("P"), m("150.00"), m("120.5"), QStringLiteral("L1"),
                     QStringLiteral("4106902"), QStringLiteral("CURITIBA")});
    in.items.append({11, nfeKey(102), QStringLiteral("P"), m("99.90"), m("80"), QString(), QStringLiteral("3550308"),
                     QStringLiteral("SAO PAULO")});
    in.items.append({12, nfeKey(103), QStringLiteral("P"), m("10.10"), m("0.5"), QStringLiteral("L3"),
                     QStringLiteral("4106902"), QStringLiteral("CURITIBA")});
    in.productDescription = QStringLiteral("ARROZ TIPO 1");
    in.productNcm = QStringLiteral("10063021");
    in.productBarcode = QStringLiteral("7891234567895");
    in.customerCep = QStringLiteral("01305000");
    in.note = QStringLiteral("ENTREGA PELA MANHA");
    return in;
}

// Used only where the input should be accepted. A refusal is recorded as a failure with its text,
// but the value is still returned, as ASSERT can't be used in a function with a result.
MdfeDocument build(const DriveManifestInput& in)
{
    const OutcomeWith<MdfeDocument> built = BuildDriveManifest(in);
    EXPECT_TRUE(built.ok()) << built.text().toStdString();
    return built.value;
}

// One row of the mapping: change adapts the sample, and check sees both the document and its
// written XML. Checking the XML matters where an element must be absent or keep its order, which
// the fields alone don't show.
struct MappingCase {
    const char* name;
    std::function<void(DriveManifestInput&)> change;
    std::function<void(const MdfeDocument&, const QByteArray& xml)> check;
};

TEST(DriveManifestDocument, EachSourceLandsInItsElement)
{
    const std::vector<MappingCase> cases{
        {"homologation unless the company emits in production", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) { EXPECT_EQ(d.ide.tpAmb, 2); }},
        {"production", [](DriveManifestInput& in) { in.environment = QStringLiteral("P"); },
         [](const MdfeDocument& d, const QByteArray&) { EXPECT_EQ(d.ide.tpAmb, 1); }},
        {"own cargo is emitter type 2", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) { EXPECT_EQ(d.ide.tpEmit, 2); }},
        {"a transport company is emitter type 1", [](DriveManifestInput& in) { in.emitterType = QStringLiteral("T"); },
         [](const MdfeDocument& d, const QByteArray&) { EXPECT_EQ(d.ide.tpEmit, 1); }},
        {"an owner of kind 0 or 1 makes the carrier a TAC with the company as contractor",
         [](DriveManifestInput& in) { in.vehicle.ownerType = 1; },
         [](const MdfeDocument& d, const QByteArray& xml) {
             // Kind 1 gives carrier type 2, and the company's own CNPJ becomes the contractor,
             // since it hires the truck's owner.
             EXPECT_EQ(d.ide.tpTransp, 2);
             EXPECT_EQ(d.road.contractors, QStringList{QStringLiteral("11222333000181")});
             EXPECT_TRUE(xml.contains("<tpTransp>2</tpTransp>"));
         }},
        {"no owner kind writes no carrier type", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray& xml) {
             // Zero stands for no carrier type: the field stays 0 and the element is left out of
             // the XML altogether.
             EXPECT_EQ(d.ide.tpTransp, 0);
             EXPECT_TRUE(d.road.contractors.isEmpty());
             EXPECT_FALSE(xml.contains("<tpTransp>"));
         }},
        {"date and time of the record with the state's offset", [](DriveManifestInput&) {},
         [](const MdfeDocument&, const QByteArray& xml) { EXPECT_TRUE(xml.contains("<dhEmi>2026-12-28T14:35:10-03:00</dhEmi>")); }},
        {"no time is midnight", [](DriveManifestInput& in) { in.hours.clear(); },
         [](const MdfeDocument&, const QByteArray& xml) { EXPECT_TRUE(xml.contains("<dhEmi>2026-12-28T00:00:00-03:00</dhEmi>")); }},
        {"the trip from the company's state to the chosen one, loaded in its city", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) {
             // The start state and the loading city both come from the company's address; only the
             // end state is chosen on the manifest.
             EXPECT_EQ(d.ide.UFIni, QStringLiteral("PR"));
             EXPECT_EQ(d.ide.UFFim, QStringLiteral("SP"));
             ASSERT_EQ(d.ide.loading.size(), 1);
             EXPECT_EQ(d.ide.loading[0].cMun, QStringLiteral("4106902"));
         }},
        {"the route in its order",
         [](DriveManifestInput& in) { in.ufEnd = QStringLiteral("BA"), in.route = {QStringLiteral("SP"), QStringLiteral("MG")}; },
         [](const MdfeDocument&, const QByteArray& xml) {
             // The two elements are matched as one string, so a swapped order fails as well as a
             // missing state.
             EXPECT_TRUE(xml.contains("<infPercurso><UFPer>SP</UFPer></infPercurso><infPercurso><UFPer>MG</UFPer></infPercurso>"));
         }},
        {"vehicle: whole weights, rolling and body types from their lists", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) {
             // The two type lists are counted differently: truck type 1 becomes "02", while body
             // type 2 also becomes "02". The vehicle has no state of its own in the sample, so PR
             // comes from the company.
             EXPECT_EQ(d.road.cInt, QStringLiteral("3"));
             EXPECT_EQ(d.road.tara, 4500);
             EXPECT_EQ(d.road.capKG, 12000);
             EXPECT_EQ(d.road.capM3, 60);
             EXPECT_EQ(d.road.tpRod, QStringLiteral("02"));
             EXPECT_EQ(d.road.tpCar, QStringLiteral("02"));
             EXPECT_EQ(d.road.UF, QStringLiteral("PR"));
             EXPECT_FALSE(d.road.hasOwner) << "the company's own truck";
         }},
        {"someone else's truck names its owner",
         [](DriveManifestInput& in) {
             // Kind 0 together with the owner's data. The document has 11 digits and must
             // therefore land in CPF, while the RNTRC is the one registered on the vehicle.
             in.vehicle.ownerType = 0;
             in.vehicle.ownerDoc = QStringLiteral("16899535009");
             in.vehicle.ownerName = QStringLiteral("JOAO CAMINHONEIRO");
             in.vehicle.ownerUf = QStringLiteral("SC");
         },
         [](const MdfeDocument& d, const QByteArray&) {
             ASSERT_TRUE(d.road.hasOwner);
             EXPECT_EQ(d.road.owner.CPF, QStringLiteral("16899535009"));
             EXPECT_EQ(d.road.owner.RNTRC, QStringLiteral("12345678"));
             EXPECT_EQ(d.road.owner.UF, QStringLiteral("SC"));
         }},
        {"invoices grouped by unloading city, each with the plate and its seal", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) {
             // The groups follow the first appearance of each city: Curitiba from item 10, then
             // São Paulo. Invoice 103, third in the input, becomes the second of the first group.
             // The sizes are asserted before indexing, so a wrong grouping fails instead of
             // reading past the end.
             ASSERT_EQ(d.unloading.size(), 2);
             EXPECT_EQ(d.unloading[0].cMunDescarga, QStringLiteral("4106902"));
             ASSERT_EQ(d.unloading[0].nfes.size(), 2);
             EXPECT_EQ(d.unloading[0].nfes[1].chNFe, nfeKey(103));
             EXPECT_EQ(d.unloading[0].nfes[0].seal, QStringLiteral("L1"));
             EXPECT_EQ(d.unloading[0].nfes[0].idUnidTransp, QStringLiteral("ABC1D23"));
             EXPECT_EQ(d.unloading[1].nfes.size(), 1);
         }},
        {"the predominant product with its bar code and the load's postal codes", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) {
             // The loading postal code is the company's and the unloading one is the customer's.
             EXPECT_TRUE(d.hasProduct);
             EXPECT_EQ(d.product.tpCarga, QStringLiteral("05"));
             EXPECT_EQ(d.product.xProd, QStringLiteral("ARROZ TIPO 1"));
             EXPECT_EQ(d.product.cEAN, QStringLiteral("7891234567895"));
             EXPECT_EQ(d.product.loadingCep, QStringLiteral("80020310"));
             EXPECT_EQ(d.product.unloadingCep, QStringLiteral("01305000"));
         }},
        {"a product without bar code leaves cEAN out", [](DriveManifestInput& in) { in.productBarcode.clear(); },
         [](const MdfeDocument&, const QByteArray& xml) { EXPECT_FALSE(xml.contains("<cEAN>")); }},
        {"totals: count, value and weight in kg", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) {
             // Value: 150.00 + 99.90 + 10.10 = 260.00. Weight: 120.5 + 80 + 0.5 = 201.0, with unit
             // "01" for kilograms.
             EXPECT_EQ(d.tot.qNFe, 3);
             EXPECT_EQ(d.tot.vCarga, m("260.00"));
             EXPECT_EQ(d.tot.cUnid, QStringLiteral("01"));
             EXPECT_EQ(d.tot.qCarga, m("201.0"));
         }},
        {"the note as complementary information", [](DriveManifestInput&) {},
         [](const MdfeDocument& d, const QByteArray&) { EXPECT_EQ(d.infCpl, QStringLiteral("ENTREGA PELA MANHA")); }},
        {"contingency emission", [](DriveManifestInput& in) { in.emissionMode = QStringLiteral("CONTINGÊNCIA"); },
         [](const MdfeDocument& d, const QByteArray&) { EXPECT_EQ(d.ide.tpEmis, 2); }},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sample each time, so no change carries over into the next case.
        DriveManifestInput in = sample();
        c.change(in);
        const MdfeDocument d = build(in);
        QByteArray xml;
        // The QR code data is put on a copy. The check receives the document exactly as the
        // mapping made it, and the XML written from the completed copy.
        MdfeDocument withQr = d;
        withQr.qrCodeBase = QStringLiteral("https://dfe-portal.svrs.rs.gov.br/mdfe/qrCode");
        // In contingency (tpEmis 2) the QR code carries a signature as well, so the copy gets a
        // placeholder text before it is written.
        if (withQr.ide.tpEmis == 2)
            withQr.qrSignature = QStringLiteral("c2lnbmF0dXJl");
        // Writing can throw; the assertion ends the test there, before a check looks for elements
        // in an empty XML.
        ASSERT_NO_THROW(xml = withQr.toXml());
        c.check(d, xml);
    }
}

TEST(DriveManifestDocument, WhatTheLayoutRefusesIsCaughtNamingItsField)
{
    // Each row spoils one value of the accepted sample, so the refusal has a single cause. The
    // wrong key keeps its first 43 digits and raises the last by one, with 9 turning into 0, so
    // only the check digit is wrong. The repeated invoice takes the valid key of the first item,
    // which leaves the repetition as the only reason to refuse it.
    const struct {
        const char* name;
        std::function<void(DriveManifestInput&)> change;
        // The database column the user has to correct, not the name of the XML element. One column
        // can serve several reasons: DVS_KEYACCESS stands for a wrong status, a wrong digit and a
        // repeated key.
        const char* field;
    } cases[] = {
        {"air transport", [](DriveManifestInput& in) { in.transportType = QStringLiteral("A"); }, "DVM_MFETYPETRANSPORT"},
        {"no invoice", [](DriveManifestInput& in) { in.items.clear(); }, "DVS_ID"},
        {"no driver", [](DriveManifestInput& in) { in.drivers.clear(); }, "CND_ID"},
        {"an inactive driver", [](DriveManifestInput& in) { in.drivers[0].status = QStringLiteral("I"); }, "CND_ID"},
        {"a driver's CPF with a wrong digit", [](DriveManifestInput& in) { in.drivers[0].cpf = QStringLiteral("52998224724"); },
         "CND_DOC"},
        {"an invoice not authorised", [](DriveManifestInput& in) { in.items[1].invoiceStatus = QStringLiteral("O"); },
         "DVS_KEYACCESS"},
        {"a key with a wrong check digit",
         [](DriveManifestInput& in) { in.items[1].key = in.items[1].key.left(43) + QString::number((in.items[1].key.right(1).toInt() + 1) % 10); },
         "DVS_KEYACCESS"},
        {"the same invoice twice", [](DriveManifestInput& in) { in.items[2].key = in.items[0].key; }, "DVS_KEYACCESS"},
        {"a weight of 0", [](DriveManifestInput& in) { in.items[0].weight = Money(); }, "IDM_PESO"},
        {"an unloading city without IBGE code", [](DriveManifestInput& in) { in.items[1].cityIbge.clear(); }, "CIT_ID"},
        {"a CIOT of 13 characters", [](DriveManifestInput& in) { in.ciot = QStringLiteral("1234567890123"); }, "DVM_CIOT"},
        {"a vehicle without plate", [](DriveManifestInput& in) { in.vehicle.plate.clear(); }, "VHC_PLAQUE"},
        {"a vehicle without RENAVAM", [](DriveManifestInput& in) { in.vehicle.renavam.clear(); }, "VHC_RENAVAM"},
        {"an NF-e contingency the manifest does not know", [](DriveManifestInput& in) { in.emissionMode = QStringLiteral("SVCAN"); },
         "COP_MFEMODEEMISSION"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriveManifestInput in = sample();
        c.change(in);
        // Called directly and not through build(), which would record the expected refusal as a
        // failure.
        const OutcomeWith<MdfeDocument> built = BuildDriveManifest(in);
        // The outcome must be a refusal in its own right, and the mapping's text is printed when
        // it isn't.
        EXPECT_TRUE(built.refused()) << built.text().toStdString();
        EXPECT_EQ(built.field, QString::fromLatin1(c.field)) << built.text().toStdString();
        // The wording is left free; it only has to be there for the user to read.
        EXPECT_FALSE(built.message.isEmpty());
    }
}

} // namespace
