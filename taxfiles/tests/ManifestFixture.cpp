/*
 * Adds the manifest's rows to the base shop, points the global configuration and connection at the
 * same database, and starts the simulated authority. Only then are the two invoices made, through
 * the ordinary sale path, and marked authorised by SQL, so their ids are ready when a test begins.
 * TearDown takes things down in the opposite direction. The other helpers read back what a
 * manifest left in the tables and at the authority.
 */
#include "taxfiles/tests/ManifestFixture.h"

#include "core/base/Config.h"
#include "core/sql/SqlConnections.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/testsupport/TestEnv.h"

namespace invoicetest {

void ManifestFixture::SetUp()
{
    InvoiceFixture::SetUp();
    // The configuration is global, so it starts from its defaults here and returns to them in
    // TearDown; one test's settings don't reach the next.
    Config() = TConfig();
    Config().User_Name = QStringLiteral("SYSDBA");
    ASSERT_TRUE(ConnectDataBase(path));
    bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("mdfe")));
    bed->start();
    authority = std::make_unique<InvoiceAuthority>(db, *bed);
    // Conductor 1 is active and conductor 2 inactive, matching kDriver and kInactiveDriver.
    for (const char* sql : {
             "UPDATE CITY SET CIT_IDUF = 41 WHERE CIT_ID = 1",
             "UPDATE CITY SET CIT_IDUF = 35 WHERE CIT_ID = 2",
             "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE, COP_ID, TNF_STATUS) "
             "VALUES (2, '58', 'MDFE', 1, 0, 1, 'A')",
             "UPDATE COMPANY SET TNF_MFEID = 2, COP_MFEMODEEMISSION = 'NORMAL', COP_MFEDANFE = 'RETRATO', "
             "COP_MFEWEBUF = 'PR', COP_MFEWEBENVIRON = 'H' WHERE COP_ID = 1",
             "UPDATE VEHICLE SET VHC_RENAVAM = '12345678901', VHC_RNTRC = '12345678', VHC_TARA = 4500, VHC_PESOKLG = 12000, "
             "VHC_PESOMCB = 60, VHC_TYPECAM = 1, VHC_TYPECAR = 2, VHC_TYPEPROP = 3 WHERE VHC_ID = 1",
             "INSERT INTO CONDUCTOR (CND_ID, CIT_ID, CND_NAME, CND_ADDRESS, CND_DOC, CND_STATUS) "
             "VALUES (1, 1, 'PEDRO MOTORISTA', 'RUA A', '52998224725', 'A')",
             "INSERT INTO CONDUCTOR (CND_ID, CIT_ID, CND_NAME, CND_ADDRESS, CND_DOC, CND_STATUS) "
             "VALUES (2, 1, 'PAULO AFASTADO', 'RUA B', '16899535009', 'I')",
         })
        exec(QString::fromLatin1(sql));
    riceInvoice = authorisedInvoice(PurchaseKey(), kRice);
    beansInvoice = authorisedInvoice(OtherKey(), kBeans);
}

void ManifestFixture::TearDown()
{
    // The authority object was built on the bed, so it goes first. The global connection is closed
    // before the base tears down.
    authority.reset();
    bed.reset();
    SqlConection().close();
    Config() = TConfig();
    InvoiceFixture::TearDown();
}

int ManifestFixture::authorisedInvoice(const QString& key, int product)
{
    newInvoice(kSale, kAna, kCash);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(done(addItem(product, "2")));
    const OutcomeWith<int> saved = post();
    EXPECT_TRUE(done(saved));
    // No transmission takes place: status and key are written straight into the posted sale.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'P', DVS_KEYACCESS = :K WHERE DVS_ID = :ID"),
         {{QStringLiteral("K"), key}, {QStringLiteral("ID"), saved.value}});
    return saved.value;
}

QString ManifestFixture::column(const char* name, int manifestId)
{
    // A column name can't be a bound parameter, so it is put into the text; the id is bound.
    return value(QStringLiteral("SELECT %1 FROM DRIVEMANIFEST WHERE DVM_ID = :ID").arg(QLatin1String(name)),
                 {{QStringLiteral("ID"), manifestId}})
        .toString()
        .trimmed();
}

QByteArray ManifestFixture::xmlRow(int manifestId, const char* status)
{
    return value(QStringLiteral("SELECT DMX_XML FROM DRIVEMANXML WHERE DVM_ID = :ID AND DMX_STATUS = :ST"),
                 {{QStringLiteral("ID"), manifestId}, {QStringLiteral("ST"), QString::fromLatin1(status)}})
        .toByteArray();
}

int ManifestFixture::manifestsAtAuthority()
{
    return bed->authority().state().manifests.size();
}

void ManifestFixture::expectValid(const QByteArray& xml, const char* what)
{
    // An empty document stops here; otherwise every schema error becomes its own failure with its
    // path.
    ASSERT_FALSE(xml.isEmpty()) << what;
    for (const auto& f : SchemaValidator::validate(xml))
        ADD_FAILURE() << what << ": " << f.path.toStdString() << " " << f.message.toStdString();
}

} // namespace invoicetest
