#pragma once
// The shop's manifestation, as the recipient, on a supplier's NF-e: awareness
// (210210), confirmation (210200), unknown operation (210220) or operation not
// performed (210240, with its justification of 15 to 255 characters; the other kinds
// carry none). The issuer's state comes from the key's first two digits (the IBGE
// codes of the cities), the company's client is set up for that state, the key is
// asked for at its authority and the event goes to the national environment (the
// layer routes it, organ 91). The kind is always an explicit choice. The answer is
// kept with the company: the procEventoNFe of a registered event (else the
// authority's answer) as a file in the company's XML folder, or in the program's
// data folder when the company has none. Nothing changes in the database. QtCore
// only; UI thread.

#include "core/base/Outcome.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class DbConnection;
class TDmConexao;

// The choices in their order on the form, and the event type of each.
const QStringList& ManifestationChoices();
QString ManifestationEventType(const QString& choice);

struct NfeManifestationAnswer {
    QByteArray xml;   // what the form shows: the procEventoNFe, or the answer
    QString file;     // where it was kept
};

class NfeManifestation final
{
public:
    NfeManifestation(DbConnection& db, TDmConexao& conexao);

    void SetConfigAdjust(std::function<void(NfeServiceConfig&)> adjust) { m_adjust = std::move(adjust); }
    // Where answers go when the company has no XML folder (default: the program's
    // writable data folder).
    void SetDataFolder(const QString& folder) { m_dataFolder = folder; }

    // Done ("NF-e manifestada com sucesso!") with the answer and where it was kept;
    // Refused for bad input (field "company", "key", "kind" or "justification");
    // Failed with the authority's code and reason, and its answer when one came.
    OutcomeWith<NfeManifestationAnswer> Manifest(int companyId, const QString& key, const QString& choice,
                                                 const QString& justification);

private:
    QString keep(int companyId, const QString& key, const QString& type, const QByteArray& xml) const;

    DbConnection& m_db;
    TDmConexao& m_conexao;
    std::function<void(NfeServiceConfig&)> m_adjust;
    QString m_dataFolder;
};

// The XML as indented text for reading.
QString PrettyXml(const QByteArray& xml);
