#pragma once
// Everything the connection module sets on the NF-e component for one company
// before a fiscal call (LoadNfeConfig), plus the settings it was built with and that
// no set-up overwrites. The fiscal document layer reads it. Value type.

#include "core/conexao/FiscalEnums.h"
#include "core/conexao/SecurityLibraries.h"

#include <QString>

struct NfeSettings {
    enum class LayoutVersion { ve200, ve300, ve310, ve400 };

    SecurityLibraries libraries;

    // Certificate: its serial number; file and password for an A1 certificate (for an
    // A3 one the password is the device's PIN, on the PKCS#11 module of the ini's
    // [SETTING] NFEPKCS11).
    QString certificateSerial;
    QString certificateFile;
    QString certificatePassword; // clear, in memory only
    QString pkcs11Module;

    // Files: the three save switches and their folders.
    bool saveFiles = false;
    bool saveGeneral = false;
    bool saveWebServices = false;
    QString pathEvents;
    QString pathNfe;
    QString pathVoidings;
    QString pathGeneral;

    // DANFE: the A4 printer and its layout.
    QString danfe = QStringLiteral("ACBrNFeDANFeRL1");
    DanfeOrientation orientation = DanfeOrientation::Portrait;
    QString logoFile;
    int quantityDecimals = 4;
    int unitValueDecimals = 4;
    QString valueMask = QStringLiteral("###,###,###,##0.00");
    bool printTradeName = true;
    bool paymentAsBox = true;
    bool printInvoiceBlock = false;
    int logoWidth = 50;
    int logoHeight = 30;

    EmissionForm emissionForm = EmissionForm::Normal;
    LayoutVersion version = LayoutVersion::ve400;

    // Web services.
    QString uf;
    WebEnvironment environment = WebEnvironment::Homologation;
    bool visual = false;
    QString proxyHost;
    QString proxyPort;
    QString proxyUser;
    QString proxyPassword; // clear, in memory only
    int timeout = 0;
    // Trusted roots of the authorities' servers and signatures ([SETTING] NFECAFILE);
    // empty: the system's store.
    QString caFile;
    // Another address table for the homologation environment ([SETTING]
    // NFEENDPOINTS: a file in the layout of the fiscal layer's endpoint list), to
    // point a demo or a training shop at the simulated authority; never used in
    // production.
    QString endpointFile;

    QString alertFormat = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");

    // "ve200", "ve300", "ve310", "ve400"; other texts leave the version.
    bool setVersion(const QString& text);
};
