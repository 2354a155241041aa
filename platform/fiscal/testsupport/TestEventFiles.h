#pragma once
// Test support: the procEventoNFe files the shop keeps of its events, signed with the
// test's certificate and answered as the authority registers them (status 135).
// Stateless; throws what the event writer and the signer throw.
#include <QByteArray>
#include <QString>

class SigningCertificate;

class TestEventFiles final
{
public:
    // A correction letter of the NF-e `key` issued by `cnpj`.
    static QByteArray correctionLetter(const SigningCertificate& certificate, const QString& key, int sequence,
                                       const QString& correction, const QString& cnpj = QStringLiteral("11222333000181"));
};
