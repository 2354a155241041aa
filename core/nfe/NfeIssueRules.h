#pragma once
// The route every NF-e the shop issues takes, whichever table holds the document
// (the sales invoice, the purchase invoice's entry document): its number, what the
// authority's answer decides, how a lost answer is settled and what a replacement of
// the authorised XML must be. The reads and writes of the document's own table stay
// with its service and come in as functions. QtCore only; UI thread.

#include "core/base/Outcome.h"
#include "platform/fiscal/ws/NfeResults.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QByteArray>
#include <QString>

#include <functional>

class DbConnection;
class NfeWebServices;
class TDmConexao;

// What the document's own protocol says, by the status list's classes: a batch or
// a transport that claims more than the protocol shows is Unknown.
enum class NfeVerdict { Authorised, Denied, Rejected, Unknown };
NfeVerdict VerdictOf(const NfeDelivery& delivery);

// The user's text of a denial (301, 302, 303 by their own words).
QString NfeDenialText(int cStat, const QString& xMotivo);

struct DrawnNfeNumber {
    qint64 number = 0;
    QString series;
    QString code; // cNF, 8 digits
};

// A new number of the company's model from NextNfeNumber (the series `fallbackSeries`
// when the model's row gives none) with its numeric code. `store` writes number,
// series and code on the document only when no other active document of the company
// and series holds the number, in one statement, and answers the rows written: a
// clash draws again, a bounded number of times.
Outcome DrawNfeNumber(DbConnection& db, int companyId, int modelId, const QString& fallbackSeries,
                      const std::function<qint64(const DrawnNfeNumber&)>& store, DrawnNfeNumber& drawn);

// Writes what a send decided on the document: 'W' with the signed bytes before they
// leave, 'P' or 'N' with the nfeProc, 'O' (open again, number and key kept) with
// nothing. False when it could not be stored.
using StoreNfeOutcome = std::function<bool(char status, const QString& protocol, const QByteArray& xml)>;

// What a delivery decided, stored through `store`: authorised 'P' (Done), denied 'N'
// (a Notice with the denial's text), a rejection 'O' (Failed "Rejeição ..."); an
// outcome still unknown stores nothing (Failed: the document waits).
Outcome SettleNfeDelivery(const QByteArray& signedNfe, const NfeDelivery& delivery, const StoreNfeOutcome& store);

// Keeps the signed bytes ('W'), delivers them (`busy` around the call) and settles
// the answer; a failure that certainly did not reach the authority opens the
// document again ('O'), one that may have reached it leaves it waiting.
Outcome DeliverSignedNfe(NfeWebServices& ws, const QByteArray& signedNfe, const StoreNfeOutcome& store,
                         const std::function<void(bool)>& busy);

// The service status asked while `prepare` runs (the document built and signed):
// with a certificate file the call goes on a thread of its own, so the answer's
// round trip and the connection's handshake cost no time beside the building; a
// token's key signs one thing at a time, so with a token the two run one after the
// other. `busy` is held around both. What the status call threw comes first, then a
// status out of operation (what `prepare` threw then does not matter), then what
// `prepare` threw.
ServiceStatusResult StatusWhilePreparing(NfeWebServices& ws, const std::function<void(bool)>& busy,
                                         const std::function<void()>& prepare);

// A document sent whose answer was lost: the stored bytes are asked for and sent
// again (the same bytes, the same number) only when the authority does not hold them.
NfeDelivery SettleWaitingNfe(NfeWebServices& ws, const QByteArray& stored);

// A document left waiting ('W') settled by its stored bytes, never rebuilt: asked for
// and sent again only when the authority does not hold them (a client of `config`,
// `busy` around the calls), what that decided stored through `storeFor` of the
// bytes' key. Without stored bytes the document is opened again ('O', through
// `storeFor` of `loadedKey`) to be sent anew. Failed when the query could not be
// made.
Outcome SettleWaitingDocument(const QByteArray& stored, const QString& loadedKey,
                              const std::function<NfeServiceConfig()>& config,
                              const std::function<StoreNfeOutcome(const QString& key)>& storeFor,
                              const std::function<void(bool)>& busy);

// The web-service client's settings of a company (its NF-e settings of the
// connection module; `uf` names another state's authority), `adjust` applied after.
// Throws FiscalServiceError (Configuration) when the settings cannot be loaded.
NfeServiceConfig CompanyNfeConfig(TDmConexao& conexao, int companyId, const QString& uf = {},
                                  const std::function<void(NfeServiceConfig&)>& adjust = {});

// An authorised document's XML given again by a person: accepted only as a
// well-formed nfeProc of `key` whose signature verifies against the trusted
// authorities ([SETTING] NFECAFILE) and whose protocol is about that very document
// (the signature's digest). Done with the protocol number as the message; Refused on
// `field` naming what is wrong.
Outcome CheckReplacementNfeProc(const QByteArray& xml, const QString& key, const QString& field);
