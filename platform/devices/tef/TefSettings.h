#pragma once
// The settings of one TEF gateway's file exchange: the request and response folders
// with the files' names (under the program folder by default), the wait for the
// gateway's status (7 s) and the longest wait for its answer, the folder where
// answers stay until confirmed, the log file, and the program's identification sent
// with each request. Value type.

#include <QString>

// The gateways the terminals use: PAY_TEF 1 and 2.
enum class TefGateway { gpTefDial = 1, gpTefDisc = 2 };

struct TefIdentification {
    QString applicationName = QStringLiteral("Pelvan - Sistema Ponto de Venda");
    QString applicationVersion = QStringLiteral("3.0");
    QString softwareHouse = QStringLiteral("Velthora");
    QString companyName = QStringLiteral("Velthora Sistema de Gestão");
};

struct TefSettings {
    TefGateway gateway = TefGateway::gpTefDial;
    QString name;           // "TEF_DIAL", "TEF_DISC"
    QString requestFolder;  // holds the temporary file and the request
    QString responseFolder; // holds the status and the answer
    QString tempFile = QStringLiteral("intpos.tmp");
    QString requestFile = QStringLiteral("intpos.001");
    QString statusFile = QStringLiteral("intpos.sts");
    QString responseFile = QStringLiteral("intpos.001");
    QString pendingFolder; // answers kept until confirmed or cancelled
    QString logFile;
    int statusWaitSeconds = 7;
    int responseWaitSeconds = 180;
    TefIdentification identification;

    // The defaults of a gateway under `programFolder`: TEF_DIAL/req, TEF_DIAL/resp,
    // TEF_DIAL/pendentes and TEF_DIAL.log (TEF_Disc likewise).
    static TefSettings defaults(TefGateway gateway, const QString& programFolder);
};
