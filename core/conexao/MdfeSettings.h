#pragma once
// Everything the connection module sets on the MDF-e component for one company
// (LoadMdfeConfig). Value type.

#include "core/conexao/FiscalEnums.h"
#include "core/conexao/SecurityLibraries.h"

#include <QString>

struct MdfeSettings {
    SecurityLibraries libraries;

    QString certificateSerial;
    QString certificateFile;
    QString certificatePassword; // clear, in memory only

    bool saveFiles = false;
    bool saveGeneral = false;
    bool saveWebServices = false;
    QString pathEvents;
    QString pathMdfe;
    QString pathGeneral;

    QString damdfe = QStringLiteral("AcbrMdfeFortes");
    DanfeOrientation orientation = DanfeOrientation::Portrait;
    QString logoFile;

    EmissionForm emissionForm = EmissionForm::Normal;

    QString uf;
    WebEnvironment environment = WebEnvironment::Homologation;
    bool visual = false;
    QString proxyHost;
    QString proxyPort;
    QString proxyUser;
    QString proxyPassword; // clear, in memory only
    int timeout = 0;
    // As for the NF-e: the trusted roots ([SETTING] NFECAFILE), the A3 devices'
    // module ([SETTING] NFEPKCS11) and a homologation address table ([SETTING]
    // NFEENDPOINTS).
    QString caFile;
    QString pkcs11Module;
    QString endpointFile;
};
