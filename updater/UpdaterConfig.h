#pragma once
// The updater's own settings, section ATUALIZADOR of TivraUpdater.ini in its program
// folder: the update service's account (Usuario, Senha), the scheme it is reached by
// (Protocolo: https, the default, or http), an optional bundle of trusted
// authorities (CertificadosCA) and the maker's public key that every package must be
// signed with (ChavePublica). Files are named relative to the program folder or
// absolutely. Senha is kept in the protected form of stored secrets; a clear value
// is read and replaced by its protected form on the spot. UI thread; never throws.

#include <QString>

struct UpdaterConfig {
    QString user;
    QString password; // clear, in memory only
    QString scheme = QStringLiteral("https");
    QString caFile;
    QString publicKeyFile;
    // What went wrong reading it (a password that does not open), for the log.
    QString problem;
};

UpdaterConfig ReadUpdaterConfig(const QString& iniPath);

// The default place: ProgramFile("TivraUpdater.ini").
QString UpdaterConfigPath();
