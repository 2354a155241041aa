#pragma once
// The NFC-e (model 65) of a completed counter sale: the note built from the
// terminal's row, the sale, its buyer document, items and payments, signed,
// validated and sent synchronously through the fiscal layer (`deliver` settles a
// lost answer), or only signed when the terminal works off line; a rejection falls
// back to off-line emission (its text kept in POS_MESSAGE), a late emission (704)
// voids the number and emits again under a new one; the XML row and the sale's
// document fields are stored. The routine's outcome names how it ended; printing is
// the caller's (the DANFE builders of NfceDanfe.h). QtCore only; UI thread only.
//
//     OutcomeWith<NfceEmission> r = EmitConsumerNfe(ecf, posId, ecf.TerminalId(), QString(), false);
//     if (r.value.end == NfceEmission::End::Emitted) ... print r.value.xml

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/fiscal/NfeDocument.h"
#include "pos/ConsumerNfe.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DbConnection;
class TDmBasicEcf;

// tPag of a payment by its description (accents and case ignored): "DINHEIRO" 01,
// "CHEQUE..." 02, the debit texts 04, "PIX" 17, the credit texts 03, else 19.
QString PaymentTypeOfDescription(const QString& description);
// tBand by the beginning of the card brand: VISA 01, MAST 02, AMER 03, SORO 04, DINE
// 05, ELO 06, HIPER 07, else 99.
QString CardBrandCode(const QString& brand);
// POS_DATEHOUR in either of its forms ("dd/MM/yyyy hh:mm:ss", "dd/MM/yy hh:mm:ss").
QDateTime ParseSaleDateHour(const QString& text);

struct NfceSaleItem {
    int number = 0; // IPS_ID
    QString productId, barcode, description, reducedDescription, ncm, cfop, unit, st, csosn, cest;
    QString cstPis, cstCofins;
    Money quantity, unitValue, discount, total;
    Money pisRate, cofinsRate;
    Money icmsBase, icmsRate, icmsValue; // IPS_VALUEBC, IPS_ALIQICMS, IPS_VALUEICMS
};

struct NfceSalePayment {
    int paymentId = 0;
    QString description;
    Money value;
    bool tef = false;    // PAY_TEF 1
    bool linked = false; // PAY_VINCULADO 'S'
    // The card row of a TEF payment.
    QChar cardType;      // PTC_TYPETRANSACATION ('D' debit)
    QString cardBrand;   // PTC_BANDEIRA
};

// What the note is made of, read once from the database.
struct NfceSale {
    int posId = 0;
    int terminalId = 0;
    int orderId = 0;      // ODS_ID, 0 for none
    QString dateHour;     // POS_DATEHOUR
    qint64 number = 0;    // POS_NUMBER, 0 before the first emission
    int series = 0;
    QString code;         // POS_SEQUENCE as cNF
    Money discount;       // POS_VALUEDISCOUNT
    QString buyerDoc, buyerName;
    QList<NfceSaleItem> items; // cancelled items and rows without a unit value left out
    QList<NfceSalePayment> payments;

    // The terminal's and company's part.
    QString uf, cityCode, cityName, regime, footer;
    QString cnpj, name, tradeName, stateRegistration, cnae, phone, cep, street, streetNumber, complement, district;
    bool reducedDescriptions = false; // PRODUTOECF "0"
    bool validateEan = false;         // PST_VALIDNCM 'S'
};

OutcomeWith<NfceSale> ReadNfceSale(const TDmBasicEcf& ecf, int posId, int terminalId);

struct NfceNoteParams {
    qint64 number = 0;
    int series = 0;
    QString code;
    QString tpEmis = QStringLiteral("1");
    QString tpAmb = QStringLiteral("2");
    QString tpImp = QStringLiteral("4");
    QDateTime issuedAt;   // with the state's offset
    QDateTime contingencyAt;
    bool anonymous = false;
    QString version;      // verProc
};

// The note of the sale (unsigned). Throws FiscalError for a field the layout refuses.
NfeDocument BuildNfce(const NfceSale& sale, const NfceNoteParams& params);

struct NfceEmission {
    enum class End {
        Emitted,        // authorised (or sent and settled by the query)
        EmittedOffLine, // signed and stored, to be sent later
        Refused,        // not emitted: the sale was cancelled ('I')
        Unconfirmed,    // sent without a settled answer and not made off line: the
                        // sale stays completed (its order sold), to be asked again
        NotConfigured,  // the terminal cannot emit now: the sale stays completed
        NotStored,      // the document or the sale's new state was not stored
    };
    End end = End::NotConfigured;
    QString key;
    qint64 number = 0;
    int series = 0;
    QString protocol;
    QString mode;          // POS_MFEMODEEMISSION stored
    QByteArray xml;        // the stored note (nfeProc when authorised)
    bool print = false;    // a sale just paid: the caller prints the DANFE
    bool voided = false;   // a late number was voided on the way
    QStringList progress;  // what the wait window showed
};

struct NfceHooks {
    std::function<void(const QString&)> progress; // the wait window's text
    std::function<QDateTime()> now;                // none: the system clock
    std::function<void(NfeServiceConfig&)> adjust; // tests: the client's settings
    // Cancels the sale whose note cannot be made ('I', an imported order handed
    // back); false when that was not stored. None: the routine's own statements.
    std::function<bool(const QString& reason)> cancelSale;
};

// The voiding answers after which the number counts as voided: 102 voided now, 563
// and 256 voided before (any other answer keeps the number, with its reason).
bool NumberVoidingSettled(int cStat);

// Mode: empty for a sale just paid, "S" retransmission, "R" re-emission under a
// new number (off-line type, sent at once, not printed). The outcome is Done for
// Emitted and EmittedOffLine (a message to show when something went wrong on the
// way), Refused for NotConfigured (the operator is told), Failed otherwise.
OutcomeWith<NfceEmission> EmitConsumerNfe(TDmBasicEcf& ecf, int posId, int terminalId, const QString& mode,
                                          bool anonymousConsumer, const NfceHooks& hooks = {});
