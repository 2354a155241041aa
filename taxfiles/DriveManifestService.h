#pragma once
// Sending, recovering, cancelling and closing the MDF-e of a transport manifest.
//
// `SendDriveManifest` numbers the manifest (the model's next number, stored only
// when no live manifest of the company and series holds it), builds and signs the
// document and stores the signed bytes as the manifest's waiting XML row ('W',
// with the key in DVM_KEYACCESSOLD) before anything goes out, so a number the
// authority may have authorised is never lost to a crash. Then the fiscal layer's
// `deliver` settles the outcome: authorised 'P' with the mdfeProc; denied (301 to
// 303) 'N' with its XML, never sendable again; a rejection leaves it open ('O')
// with nothing kept as authorised; an unknown outcome keeps the waiting row, and
// the manifest is neither edited nor rebuilt until the authority has been asked
// about that key (`CheckEditable`, `RecoverDriveManifest`). The cancellation
// (110111) and the closing (110112) store their procEventoMDFe and advance the
// event sequence. Outcomes are returned, never shown. QtCore only; UI thread; the
// modules are borrowed.

#include "core/base/Outcome.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QByteArray>
#include <QString>

#include <functional>

class TDmConexao;
class TDmDriveManifest;
struct NfeDelivery;

class DriveManifestService final
{
public:
    DriveManifestService(TDmDriveManifest& dm, TDmConexao& conexao);

    // After the company's client settings are made (tests shorten the time-out).
    void SetConfigAdjust(std::function<void(NfeServiceConfig&)> adjust) { m_adjust = std::move(adjust); }
    // Called with true before the authority is reached and with false after.
    void SetBusy(std::function<void(bool)> busy) { m_busy = std::move(busy); }

    // Done ("MDF-e processado com sucesso!") when authorised, also through the
    // recovery of an earlier attempt; a Notice for a denial (recorded); Refused for
    // what the manifest lacks, naming the field; Failed with the code and reason for
    // a rejection or an unknown outcome.
    Outcome SendDriveManifest(int manifestId, int companyId);
    // Asks the authority where the loaded manifest's waiting attempt stands and
    // records what it says (authorised, denied, not received); Nothing when there is
    // no waiting attempt.
    Outcome RecoverDriveManifest();
    // Whether the loaded manifest may be edited: only an open one whose signed
    // attempt, if any, the authority has been asked about.
    Outcome CheckEditable();
    // The cancellation of the loaded authorised manifest, with its reason (15 to
    // 255 characters); recorded 'C' with its protocol and event XML when registered.
    Outcome CancelDriveManifest(const QString& reason);
    // The closing event of the loaded authorised manifest in the customer's city;
    // recorded 'E' with its event XML when registered.
    Outcome CloseDriveManifest();
    // "WebServer Ativo", or the service's answer.
    Outcome TestMdfeService(int companyId);

private:
    // The company's MDF-e settings loaded, checked and made client settings.
    Outcome prepare(int companyId, NfeServiceConfig& out);
    NfeServiceConfig config(int companyId);
    Outcome number(int manifestId, int companyId);
    Outcome settle(const QByteArray& signedMdfe, const QString& key, const NfeDelivery& delivery);
    // A registered event: the status, the events sent, the cancellation protocol
    // (none for the closing) and its procEventoMDFe, in one transaction.
    void recordEvent(char status, int sequence, const QString& cancelProtocol, const QByteArray& xml);
    bool record(const QString& key, const QString& protocol, char status, const QByteArray& xml);
    void reopen();

    TDmDriveManifest& m_dm;
    TDmConexao& m_conexao;
    std::function<void(NfeServiceConfig&)> m_adjust;
    std::function<void(bool)> m_busy;
    int m_manifest = 0;
    int m_company = 0;
};
