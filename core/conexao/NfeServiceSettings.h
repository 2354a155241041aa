#pragma once
// How the company's NF-e settings (LoadNfeConfig's record) drive the web-service
// layer: the stored security-library names mapped to what this system really uses
// (OpenSSL with libcurl and xmlsec1, an A1 key from its PKCS#12 file or an A3 key on
// a PKCS#11 device, a TLS version policy), the certificate opened, and the client
// settings of one model (55 for the back office's NF-e, 65 for the counter's
// NFC-e). QtCore only; the certificate opening throws FiscalServiceError
// (Certificate) with a message that never holds the password.

#include "core/conexao/MdfeSettings.h"
#include "core/conexao/NfeSettings.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QString>

#include <memory>

struct NfeSecurityChoice {
    TlsPolicy tls;
    // What the stored names became, for the day log and the settings screen.
    QString description;
};

// The PKCS#11 module of the installation's A3 devices ([SETTING] NFEPKCS11 of the
// ini file); empty when none is configured.
QString ConfiguredPkcs11Module();

// Every SSL, crypto, HTTP and XML-signature name maps to the one stack this system
// has; the SSL type sets the TLS versions: "LT_TLSv1_2" exactly TLS 1.2, anything
// else TLS 1.2 or newer (the authorities accept nothing older, and SSL and TLS 1.0
// and 1.1 are not offered whatever the setting says).
NfeSecurityChoice MapSecurityLibraries(const SecurityLibraries& libraries);

// The A1 certificate from its file and password, or the A3 one by serial number on
// the configured PKCS#11 module with the password as PIN. The last A1 file opened is
// kept open (in memory only) while its path, size, modification time and password
// stay the same, so each fiscal call does not decrypt it again.
std::shared_ptr<const SigningCertificate> OpenNfeCertificate(const NfeSettings& settings);

// The legal time of a state against UTC in seconds (no daylight saving since 2019):
// Acre five hours behind; Amazonas, Rondônia, Roraima and both Mato Grosso four;
// the others three. The offset dhEmi, dhSaiEnt and dhCont carry.
int StateUtcOffsetSeconds(const QString& uf);

// The client settings of the company for a model, with its certificate opened, the
// day log as the layer's log, the XML folder for the exchanged messages when the
// company saves them, and the address table of [SETTING] NFEENDPOINTS when one is
// set (homologation only: a production client with it is a Configuration error).
NfeServiceConfig MakeNfeServiceConfig(const NfeSettings& settings, int model = 55);
// The same with the certificate the caller already opened from these settings.
NfeServiceConfig MakeNfeServiceConfig(const NfeSettings& settings, int model,
                                      std::shared_ptr<const SigningCertificate> certificate);

// The same for the company's MDF-e (model 58) from LoadMdfeConfig's record.
NfeServiceConfig MakeMdfeServiceConfig(const MdfeSettings& settings);
