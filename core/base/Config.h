#pragma once
// The configuration record read from Zafiranta.ini, one instance per process, filled
// by ReadIniConfig at start-up and read anywhere afterwards (UI thread only).

#include <QString>

struct TConfig {
    QString DBType;        // DATABASE/DBType, scrambled in the file
    QString Reserved2;     // no key; always empty
    QString Database;      // DATABASE/Database: paths separated by ";"
    QString User_Name;     // DATABASE/User_Name, scrambled
    QString Password;      // DATABASE/Password, scrambled
    QString HEIGHT;
    QString WIDTH;
    QString DataBaseEcf;
    QString Login;
    bool SQLLog = false;
    bool WindowState = false;
    bool EnableMenu = false;
    bool Image = false;
    QString UPDTEDB;
    QString UPDATEEXE;     // upper-cased
    QString XML;           // upper-cased
    QString ECF;           // PROCESSECF/ECF, upper-cased
    QString Reserved18;
    QString Reserved19;
    QString FTP;
    QString PATHBASEDADOS;
    bool Reserved22 = false;   // read by the point of sale's withdrawal and supply
    QString Reserved23;        // start value of the point of sale's product-search kind
    QString Reserved24;
    QString Reserved25;
    bool BACKUP = false;
    QString PATHBACKUP;
    QString PRINTER;
    QString PRINTPORT;
    QString REMOTE;        // trimmed
    bool GAVETA = false;
};

// The process-wide record.
TConfig& Config();

// Fills Config() from ProgramDir()/Zafiranta.ini. False, with the record unchanged,
// when the file is missing, cannot be read or has no DATABASE section; `error` then
// says which of the three it was.
bool ReadIniConfig(QString* error = nullptr);

// Path of Zafiranta.ini in the program folder.
QString IniConfigPath();
