#include "platform/fiscal/sim/testsupport/SimTestBed.h"

#include "platform/fiscal/CertificateStore.h"

#include <QDir>

#include <stdexcept>

namespace {

std::shared_ptr<const SigningCertificate> open(const QString& path, const QString& password, const QDateTime& at)
{
    return std::make_shared<const SigningCertificate>(
        CertificateStore::openPkcs12(path, password, at.isValid() ? at : QDateTime::currentDateTimeUtc()));
}

} // namespace

SimTestBed::SimTestBed(const QString& dir, const QString& companyCnpj) : m_dir(dir), m_cnpj(companyCnpj)
{
    QDir().mkpath(dir);
    m_pki = std::make_unique<TestPki>(dir);

    TestCertificateOptions server;
    server.server = true;
    server.companyName = QStringLiteral("SEFAZ SIMULADA");
    const TestIssuedCertificate serverCert = m_pki->issue(QStringLiteral("authority-server"), server);
    m_config.tls.serverCertPath = serverCert.certPath;
    m_config.tls.serverKeyPath = serverCert.keyPath;
    m_config.tls.trustedCaPaths = QStringList{m_pki->caCertPath()};

    TestCertificateOptions signer;
    signer.companyName = QStringLiteral("SECRETARIA DA FAZENDA SIMULADA");
    signer.cnpj = QStringLiteral("46377222000129");
    const TestIssuedCertificate signerCert = m_pki->issue(QStringLiteral("authority-signer"), signer);
    m_config.signer = open(m_pki->writePkcs12(signerCert, companyPassword(), QStringLiteral("authority-signer.pfx")),
                           companyPassword(), QDateTime());

    TestCertificateOptions company;
    company.cnpj = companyCnpj;
    const TestIssuedCertificate companyCert = m_pki->issue(QStringLiteral("company"), company);
    m_companyP12 = m_pki->writePkcs12(companyCert, companyPassword(), QStringLiteral("company.pfx"));
    m_company = open(m_companyP12, companyPassword(), QDateTime());
    m_initialConfig = m_config;
}

SimTestBed::~SimTestBed()
{
    stop();
}

int SimTestBed::start()
{
    stop();
    m_authority = std::make_unique<SimulatedAuthority>(m_config);
    return m_authority->start();
}

void SimTestBed::stop()
{
    if (m_authority)
        m_authority->stop();
}

std::shared_ptr<const SigningCertificate> SimTestBed::issue(const QString& name, const TestCertificateOptions& options,
                                                            const QDateTime& openedAt)
{
    const TestIssuedCertificate cert = m_pki->issue(name, options);
    return open(m_pki->writePkcs12(cert, companyPassword(), name + QStringLiteral(".pfx")), companyPassword(), openedAt);
}

NfeServiceConfig SimTestBed::clientConfig(int model, const QString& uf) const
{
    if (!m_authority)
        throw std::runtime_error("SimTestBed::clientConfig before start()");
    NfeServiceConfig c;
    c.model = model;
    c.uf = uf;
    c.environment = TaxEnvironment::Homologation;
    c.certificate = m_company;
    c.transport.caFile = m_pki->caCertPath();
    c.timeoutMs = 5000;
    c.endpoints = m_authority->endpoints();
    return c;
}
