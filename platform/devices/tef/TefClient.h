#pragma once
// A TEF client of one gateway speaking the file exchange: each request is written
// to a temporary file and renamed into the request folder, the gateway's status is
// awaited for the set wait (7 s; none means the gateway is not running) and its
// answer for at most the longest wait, and answers of approved transactions are
// kept on disk until they are confirmed, so that a program that died before
// confirming finds them at its next start and cancels them. A transaction whose
// sale was not recorded is never confirmed: it gets a non-confirmation. Waits are
// woken by the file system (inotify), not by a timer. Owned by one thread; the
// operations throw TefError for what cannot be written, read or awaited.

#include "platform/devices/tef/TefAnswer.h"
#include "platform/devices/tef/TefEvents.h"
#include "platform/devices/tef/TefSettings.h"

#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TefClient final
{
public:
    TefClient(TefSettings settings, TefEvents& events);

    const TefSettings& settings() const { return m_settings; }

    // Prepares the folders and reads what answers a previous run left pending.
    void initialize();
    void deinitialize();
    bool isInitialized() const { return m_initialized; }

    // Whether the gateway answers (ATV); false when no status came in time.
    bool isActive();
    // The administrative transaction: its vouchers printed and confirmed at once.
    bool ADM();
    // A card transaction for the sale `document`: true when approved; the answer
    // stays pending until confirmed.
    bool CRT(Money value, const QString& paymentIndex, const QString& document);
    // A cheque query, kept like a card transaction.
    bool CHQ(Money value, const QString& paymentIndex, const QString& document);
    // Cancels a confirmed transaction of the gateway (CNC).
    bool CNC(const QString& network, const QString& nsu, const QString& date, Money value);

    // The answers awaiting confirmation, oldest first.
    const QList<TefAnswer>& pending() const { return m_pending; }
    // Prints every pending answer's vouchers through the events (linked coupon or
    // management report, a pause and a tear-off message between copies).
    void ImprimirTransacoesPendentes();
    // Confirms (CNF) each pending transaction whose sale `saleRecorded` says is
    // recorded and sends a non-confirmation (NCN) for the others; the stored
    // answers are removed. Answers the confirmed ones.
    QList<TefAnswer> ConfirmarTransacoesPendentes(const std::function<bool(const TefAnswer&)>& saleRecorded);
    // Non-confirmation of every pending transaction, this run's and those a
    // previous run left.
    void CancelarTransacoesPendentes();

    void BloquearMouseTeclado(bool block);

private:
    TefFields request(const QString& header);
    // Writes the request and waits for its status, and for its answer when asked.
    std::optional<TefAnswer> exchange(const TefFields& request, bool withAnswer);
    bool transaction(const QString& header, Money value, const QString& paymentIndex, const QString& document);
    void finish(const TefAnswer& answer, const QString& header);
    bool printVouchers(const TefAnswer& answer);
    void store(const TefAnswer& answer);
    void unstore(const TefAnswer& answer);
    // Kept answers: "<gateway>-<id>.json", renamed to ".cnf" once its sale is known
    // to be recorded and its confirmation is under way.
    QString pendingPath(const TefAnswer& answer, bool confirming = false) const;
    void clearExchangeFiles();
    void log(const QString& line) const;
    QString path(const QString& folder, const QString& file) const;

    TefSettings m_settings;
    TefEvents& m_events;
    bool m_initialized = false;
    QList<TefAnswer> m_pending;
    qint64 m_nextId = 0;
    // Files an earlier exchange or run may have left in the folders.
    bool m_mayHaveStaleFiles = true;
    std::unique_ptr<QFile> m_log;
};
