#pragma once
// The counter's mail of receipts without its window: the kinds the mail dialog takes
// (its TypeEmail), their file patterns, the HTML body that tells the customer where
// to consult the document, the day's mail folder and the subject. The consultation
// address of a state is the setting Zafiranta.ini [EMAIL] CONSULTA<UF> (CONSULTASP,
// ...), by default the state's NFC-e query address of the fiscal layer's table; a
// SAT terminal's is [EMAIL] SATQUERY (the CF-e's public query page). A state with
// neither gets no address line. QtCore.

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

// TypeEmail of the counter's mail dialog.
enum CounterMailKind : int {
    cmFiscalMemory = 0, // the fiscal printer's memory file, *.txt
    cmReceipts = 1,     // electronic receipts, *.pdf and *.xml
    cmZippedReceipts = 2, // *.zip
};
QStringList CounterMailPatterns(int kind);

// The company of the mail: the terminal's.
struct CounterMailShop {
    QString fantasy;  // COP_FANTASY
    QString document; // COP_DOC
    QString uf;       // CIT_UF
    QChar terminalKind; // 'S' SAT, 'N' NFC-e, 'E' fiscal printer
};

// The address a customer of that state consults the document at; empty when none is
// known.
QString ConsultationAddress(const CounterMailShop& shop);

// The body's lines before the footer; the key quoted is the mailed sale's.
QStringList CounterMailBody(int kind, const CounterMailShop& shop, const QString& keyAccess);

// The program folder's "email/ddMMyyyy".
QString ReceiptMailFolder(const QDate& day = QDate::currentDate());
// "COMPRA MERCADORIA " + the day + " - " + the shop's fantasy name.
QString ReceiptMailSubject(const QString& day, const QString& fantasy);
