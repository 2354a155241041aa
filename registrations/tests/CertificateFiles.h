#pragma once
// The A1 files of the certificate tests, made once per test program by a certificate
// authority of its own: a valid company certificate in the current and in the older
// RC2/3DES encryption, an expired one, one without a CNPJ, and a file that is no
// PKCS#12. Nothing is checked in.

#include "platform/fiscal/testsupport/TestPki.h"
#include "platform/testsupport/TestEnv.h"

#include <QDateTime>
#include <QFile>

#include <memory>

struct CertificateFiles {
    QString password = QStringLiteral("s3nh@-Loja");
    QString cnpj = QStringLiteral("11222333000181");
    QString serial;      // of the valid certificate
    QString modern;
    QString legacy;
    QString expired;
    QString withoutCnpj;
    QString notPkcs12;
    std::unique_ptr<TestPki> pki;

    static const CertificateFiles& get()
    {
        static const CertificateFiles files = make();
        return files;
    }

private:
    static CertificateFiles make()
    {
        CertificateFiles f;
        f.pki = std::make_unique<TestPki>(TestEnv::newDir(QStringLiteral("certificates")));
        TestCertificateOptions valid;
        valid.cnpj = f.cnpj;
        const TestIssuedCertificate company = f.pki->issue(QStringLiteral("loja"), valid);
        f.serial = company.serialNumber;
        f.modern = f.pki->writePkcs12(company, f.password, QStringLiteral("loja.pfx"));
        f.legacy = f.pki->writePkcs12(company, f.password, QStringLiteral("loja-legacy.pfx"), TestPkcs12Encryption::Legacy);
        TestCertificateOptions old = valid;
        old.validFrom = QDateTime::currentDateTimeUtc().addYears(-2);
        old.validUntil = QDateTime::currentDateTimeUtc().addDays(-3);
        f.expired = f.pki->writePkcs12(f.pki->issue(QStringLiteral("vencido"), old), f.password, QStringLiteral("vencido.pfx"));
        TestCertificateOptions person;
        person.cnpjInAlternativeName = false;
        person.cnpjInCommonName = false;
        f.withoutCnpj = f.pki->writePkcs12(f.pki->issue(QStringLiteral("pessoa"), person), f.password, QStringLiteral("pessoa.pfx"));
        f.notPkcs12 = f.pki->directory() + QStringLiteral("/texto.pfx");
        QFile text(f.notPkcs12);
        if (text.open(QIODevice::WriteOnly))
            text.write("isto nao e um certificado\n");
        return f;
    }
};
