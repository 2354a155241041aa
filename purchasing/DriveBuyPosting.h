#pragma once
// "Gravar" of a purchase invoice: the header's checks in order (each refusal names
// the field whose control takes the focus, and nothing is written), the duplicate
// of a supplier's document, the totals from the items, every key the save needs
// drawn at once, the payables split from the total to the cent, the stock credits
// rebuilt from the current items, one apply of the whole tree, the supplier's XML
// file moved to XML/IMPORTADO under the data folder, and the invoice loaded again.
//
//     DriveBuyPosting posting(dm);
//     const Outcome r = posting.Post({.transportWay = 6, .importedXml = path, .dataFolder = WorkDir()});
//     ShowOutcome(this, r);           // refused: warn and focus r.field; failed: the database's words
//
// A failed apply leaves the invoice in edit with everything typed, so "Gravar" can
// be pressed again; the keys drawn for it are spent. QtCore only; UI thread only;
// never throws: database and dataset failures come back as Failed.

#include "core/base/Outcome.h"
#include "core/helpers/Instalments.h"

#include <QString>

class TDmDriveBuy;

struct DriveBuyPostInput {
    int transportWay = -1;   // the "Transpote" list's index, -1 when none is chosen
    QString importedXml;     // the supplier's XML file this invoice was imported from
    QString dataFolder;      // where XML/IMPORTADO lives
    int rememberedCompany = 0;
};

class DriveBuyPosting final
{
public:
    explicit DriveBuyPosting(TDmDriveBuy& module);

    // Done (with what the user should know: the notes cut to fit, the XML moved) and
    // the invoice loaded again; Refused with its field; Failed with the reason.
    Outcome Post(const DriveBuyPostInput& input);
    // The saved invoice's key (after Done).
    int InvoiceId() const { return m_invoiceId; }

private:
    Outcome check(const DriveBuyPostInput& input, bool& notesCut);
    Outcome duplicate();
    void totals();
    Outcome drawKeys();
    Outcome splitPayables();
    void payables();
    void stock();
    QString moveImportedXml(const DriveBuyPostInput& input);

    TDmDriveBuy& m_dm;
    int m_invoiceId = 0;
    struct Keys {
        int invoice = 0;
        int items = 0;
        int prices = 0;
        int returns = 0;
        int payables = 0;
        int stock = 0;
    } m_next;
    // The payables of the total as the payment method splits it.
    struct Split {
        QList<Instalment> parts;
        int paymentId = 0;
    } m_split;
};
