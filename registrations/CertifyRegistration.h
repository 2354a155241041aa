#pragma once
// The shop's digital certificates (CERTIFYELETRONIC): an A1 file (PKCS#12) with its
// password, or an A3 device reached through the installation's PKCS#11 module; the
// serial number, picked from the certificates the file or device holds; the expiry
// date. Companies and terminals point to a certificate by CET_ID. A delete only marks
// the row inactive. The password stays protected in the dataset and the row.
//
// Saving an A1 certificate opens its file with its password first: a file that is
// missing or no PKCS#12, a wrong password, a serial number the file does not hold, an
// expired certificate or one without a CNPJ refuses the save with the fiscal layer's
// message, so no company is left pointing at a certificate that cannot sign. Nothing
// here shows anything; UI thread.

#include "registrations/RegistrationDeclaration.h"

#include "platform/fiscal/CertificateInfo.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

class DbConnection;
class TDmBasic;

RegistrationDeclaration CertifyRegistration(TDmBasic& basic);

// The certificates the selection offers: those of the A1 file, opened with the clear
// password, or for the kind "A3" those on the devices of the PKCS#11 module the
// installation names. Throws FiscalError with the message for the user.
QList<CertificateInfo> ListCertificates(const QString& kind, const QString& path, const QString& password);

// The selection grid's rows, in list order: serial number, subject name, CNPJ,
// validity as "dd/MM/yyyy hh:mm:ss" (local time) and issuer; certificates without a
// CNPJ are left out.
QList<QStringList> CertificateChoiceRows(const QList<CertificateInfo>& certificates);
// The certificate of `certificates` with that serial number (any case); nullptr when none.
const CertificateInfo* FindCertificate(const QList<CertificateInfo>& certificates, const QString& serialNumber);

// The A1 check of a save: empty when the file opens with the password and its
// certificate `serialNumber` (the key's own when empty) is valid at `now` and carries
// a CNPJ; otherwise the message.
QString CheckA1Certificate(const QString& path, const QString& password, const QString& serialNumber,
                           const QDateTime& now = QDateTime::currentDateTimeUtc());

// "Atualizar configuração padrão": every company takes the security libraries this
// system works with (SecurityLibraries::systemDefaults). False when the statement
// failed; the day log has the reason.
bool UpdateDefaultSecurityLibraries(DbConnection& connection);
