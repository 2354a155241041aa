#pragma once
// The dialogs the purchase invoice window opens for its entry NF-e that the
// invoicing windows build (the DANFE print and mail dialog in kind "E", the
// one-line text of a cancellation motive or a contingency justification, the
// correction letter with the invoice's letters), filled in at start-up by the
// invoicing forms' registration, so that this window needs no link to them. A
// dialog not filled in leaves the window saying so. UI thread only.

#include <QString>

#include <functional>

class ClientDataSet;
class QWidget;
class TDmDriveBuy;

struct EntryNfeDialogs {
    // Shows the DANFE dialog of the loaded invoice modally.
    std::function<void(QWidget* owner, TDmDriveBuy& dm)> print;
    // The typed text, trimmed; empty when the dialog was left without one.
    std::function<QString(QWidget* owner, const QString& caption, const QString& label)> askText;
    // Shows the letter dialog on `letters`; on OK `send` gets the two texts and
    // answers whether the letter just stored (the first row) is to be shown.
    std::function<void(QWidget* owner, ClientDataSet& letters,
                       const std::function<bool(const QString& fields, const QString& corrections)>& send)>
        correctionLetter;
};

void SetEntryNfeDialogs(EntryNfeDialogs dialogs);
const EntryNfeDialogs& CurrentEntryNfeDialogs();
