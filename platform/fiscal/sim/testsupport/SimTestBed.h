#pragma once
// Test support for every test that talks to the tax authority: a certificate
// authority made at run time, the company's A1 certificate (PKCS#12) issued by it,
// the authority's own server and signing certificates, a SimulatedAuthority that
// trusts that authority, and client settings that reach it. Later subsystems' tests
// (invoicing, point of sale) start one the same way:
//
//     SimTestBed bed(TestEnv::newDir("sim"));
//     bed.config().processingRounds = 1;   // before start()
//     bed.start();
//     NfeWebServices ws(bed.clientConfig());
//     ... bed.authority().state() ...
//
// Not thread-safe; throws std::runtime_error when a certificate cannot be made.

#include "platform/fiscal/SigningCertificate.h"
#include "platform/fiscal/sim/SimulatedAuthority.h"
#include "platform/fiscal/testsupport/TestPki.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QDateTime>
#include <QString>

#include <memory>

class SimTestBed final
{
public:
    explicit SimTestBed(const QString& dir, const QString& companyCnpj = QStringLiteral("11222333000181"));
    ~SimTestBed();

    // The authority's settings; change them before start(). resetConfig() puts back
    // those the bed was made with.
    SimAuthorityConfig& config() { return m_config; }
    void resetConfig() { m_config = m_initialConfig; }
    // Starts a new authority (a fresh state) with the settings as they are now.
    int start();
    void stop();
    SimulatedAuthority& authority() { return *m_authority; }

    TestPki& pki() { return *m_pki; }
    const QString& companyCnpj() const { return m_cnpj; }
    std::shared_ptr<const SigningCertificate> companyCertificate() const { return m_company; }
    // The company's PKCS#12 file and its password (as a shop's certificate row holds them).
    const QString& companyPkcs12() const { return m_companyP12; }
    QString companyPassword() const { return QStringLiteral("senha-teste-123"); }

    // A certificate for the client made by the same authority (another CNPJ, an
    // expired one, ...); opened as it was valid at `openedAt` (default: now).
    std::shared_ptr<const SigningCertificate> issue(const QString& name, const TestCertificateOptions& options,
                                                    const QDateTime& openedAt = QDateTime());

    // Settings of a client of the company that talk to this authority.
    NfeServiceConfig clientConfig(int model = 55, const QString& uf = QStringLiteral("SP")) const;

private:
    QString m_dir;
    QString m_cnpj;
    std::unique_ptr<TestPki> m_pki;
    SimAuthorityConfig m_config;
    SimAuthorityConfig m_initialConfig;
    std::unique_ptr<SimulatedAuthority> m_authority;
    std::shared_ptr<const SigningCertificate> m_company;
    QString m_companyP12;
};
