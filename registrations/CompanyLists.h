#pragma once
// The fixed lists of the company, company-parameter and terminal windows, with the
// values the rows store for them: the tax regimes by short code, the environments by
// letter, the versions, emission forms and printed layouts by their text, the scale
// file formats and the SAT and NF-e choices of a terminal by position. The windows
// bind their lists through these, and the data module checks and clears by them.
// Built once and shared read-only; nothing here throws.

#include <QStringList>

// A list as shown and what the row stores for each entry (same length).
struct StoredChoices {
    QStringList texts;
    QStringList values;
};

// "Regime Estadual": "DC" "SI" "LR"; "Regime Federal": "SI" "LR" "LP" "II".
const StoredChoices& StateTaxRegimes();
const StoredChoices& FederalTaxRegimes();
// "PRODUÇÃO" 'P', "HOMOLOGAÇÃO" 'H' (NF-e, MDF-e, NFS-e and CT-e alike).
const StoredChoices& WebEnvironments();

// Stored as their text.
const QStringList& NfeLayoutVersions();  // "ve200" "ve300" "ve310" "ve400"
const QStringList& EmissionForms();      // "NORMAL" "CONTINGÊNCIA" "SVCAN" "DPEC" "FSDA"
const QStringList& DanfeLayouts();       // "RETRATO" "PAISAGEM"
const QStringList& SslLibNames();        // the stored names, then "Nenhum"
const QStringList& CryptLibNames();
const QStringList& HttpLibNames();
const QStringList& XmlSignNames();
const QStringList& SslTypeNames();

// " Formato Arquivos " of the scale export: "Filizola Smart" 1, "MGV5" 2, "MGV6 " 3.
const StoredChoices& ScaleFileFormats();
constexpr int kScaleFormatMgv5 = 2;

// A terminal's lists stored as positions.
const QStringList& SatLibraryKinds();     // "Nenhum" "Dinâmico CDECL" "Dinâmico STDCALL"
const QStringList& FiscalEnvironments();  // "Produção" "Homologação" (SAT and NFC-e)
// A terminal's lists stored as texts.
const QStringList& NfceEmissionModes();   // "NORMAL" "OFF LINE"
const QStringList& DanfceLayouts();       // "SEM GERACAO" ... "MSG ELETRONICA"
// " Tipo Equipamento ": 'S' "E-Sat", 'N' "NFC-e".
const StoredChoices& TerminalEquipments();
