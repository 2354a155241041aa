/*
 * Builds the supplier window over the SUP_ fields and adds to the usual registration the person
 * type view, a lock on the document number and two dialogs for banks and contacts. showType
 * follows the type from a click or from the record shown. The document lock is decided when an
 * edit starts and lifted by an insert or a cancel. The two dialogs open only while the supplier
 * itself is being edited, so editsForDetail starts that edit when needed.
 */
#include "registrations/forms/TFrmSupplier.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SupplierRegistrations.h"
#include "registrations/TDmSupplier.h"
#include "registrations/forms/LookupRows.h"
#include "registrations/forms/PersonTypeView.h"
#include "registrations/forms/TFrmAccountSupplier.h"
#include "registrations/forms/TFrmContactSup.h"

#include "core/forms/FormGuard.h"
#include "core/params/SystemParameters.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/EditMask.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"

#include <QApplication>
#include <QLabel>

TFrmSupplier::TFrmSupplier(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(SupplierRegistration(DmSupplier())), parent)
{
    setWindowTitle(QStringLiteral("Fornecedor"));
    // Stored by position: 1 is the company, as dbrTypeClick and RecordShown read it, so the order
    // of PersonTypes() must not change.
    dbrType = addRadioGroup(QStringLiteral("dbrType"), QStringLiteral(" Tipo "), QStringLiteral("SUP_TYPE"), PersonTypes(), 0, 0, 3,
                            {ChoiceStorage::Position, {}});
    cbOptSimples = addCheckBox(QStringLiteral("cbOptSimples"), QStringLiteral("Optante pelo Simples Nacional"),
                               QStringLiteral("SUP_OPTSIMPLES"), QStringLiteral("S"), QStringLiteral("N"), 0, 3);
    // The prefix selects the supplier's own fields. The rows begin at 1 and must end before row 4,
    // where the city goes.
    const AddressEdits address = addAddressRows(*this, QStringLiteral("SUP"), 1);
    dbeName = address.name;
    dbeFantasy = address.fantasy;
    dbeAddress = address.address;
    dbeNumber = address.number;
    dbeCompletion = address.completion;
    dbeNeighbor = address.neighbor;
    dbeCep = address.cep;
    const LookupRow city = addCityRow(*this, 4);
    dbeCityId = city.code;
    btnCity = city.button;
    dbeCityName = city.shown[0];
    dbeUf = city.shown[1];
    dbeDoc = addEdit(QStringLiteral("dbeDoc"), QStringLiteral("CPF"), QStringLiteral("SUP_DOC"), 5, 0, 2);
    dbeInsEstadual = addEdit(QStringLiteral("dbeInsEstadual"), QStringLiteral("R.G"), QStringLiteral("SUP_INSESTADUAL"), 5, 2, 1,
                             DBEdit::CharCase::Upper);
    dtNascto = addDateEdit(QStringLiteral("dtNascto"), QStringLiteral("Data Nascto"), QStringLiteral("SUP_DATENASC"), 5, 3);
    dbeInsProdRural = addEdit(QStringLiteral("dbeInsProdRural"), QStringLiteral("Insc. Produtor Rural"),
                              QStringLiteral("SUP_INSPRODRURAL"), 5, 4);
    dbeTelephone1 = addEdit(QStringLiteral("dbeTelephone1"), QStringLiteral("Telefone"), QStringLiteral("SUP_TELEPHONE1"), 6, 0);
    dbeTelephone2 = addEdit(QStringLiteral("dbeTelephone2"), QStringLiteral("Fax"), QStringLiteral("SUP_TELEPHONE2"), 6, 1);
    dbeMobile = addEdit(QStringLiteral("dbeMobile"), QStringLiteral("Celular"), QStringLiteral("SUP_MOBILE"), 6, 2);
    dbeTelephone1->setEditMask(QString::fromLatin1(MaskMobile));
    dbeTelephone2->setEditMask(QString::fromLatin1(MaskMobile));
    dbeMobile->setEditMask(QString::fromLatin1(MaskPhone));
    dbeEmail = addEdit(QStringLiteral("dbeEmail"), QStringLiteral("E-mail"), QStringLiteral("SUP_EMAIL"), 6, 3, 2, DBEdit::CharCase::Lower);
    dbeAccountCont = addEdit(QStringLiteral("dbeAccountCont"), QStringLiteral("Conta Contábil"), QStringLiteral("SUP_ACCOUNTCONT"), 7, 0,
                             1, DBEdit::CharCase::Upper);
    dbeSuframa = addEdit(QStringLiteral("dbeSuframa"), QStringLiteral("Suframa"), QStringLiteral("SUP_SUFRAMA"), 7, 1, 1,
                         DBEdit::CharCase::Upper);
    dbmAnot = addMemo(QStringLiteral("dbmAnot"), QStringLiteral("Anotações"), QStringLiteral("SUP_NOTE"), 8, 0, 5);

    // The ampersands make Alt+B and Alt+O the keys of these two buttons.
    BtnBankSup = addButton(QStringLiteral("BtnBankSup"), QStringLiteral("&Banco(s)"));
    BtnContactSup = addButton(QStringLiteral("BtnContactSup"), QStringLiteral(" Contat&os"));
    ConnectGuarded(BtnBankSup, &QPushButton::clicked, this, &TFrmSupplier::BtnBankSupClick);
    ConnectGuarded(BtnContactSup, &QPushButton::clicked, this, &TFrmSupplier::BtnContactSupClick);
    ConnectGuarded(dbrType, &DBRadioGroup::clicked, this, &TFrmSupplier::dbrTypeClick);
    setFirstControl(dbeName);
    // showType needs the document edits, the date and their labels, so it runs after they are
    // made.
    showType(false);
    resize(760, 560);
}

// This body runs before the base class is destroyed, so module() can still be used here.
TFrmSupplier::~TFrmSupplier()
{
    // The supplier data module outlives the window; what the window left unsaved goes.
    module()->Cancel();
}

void TFrmSupplier::showType(bool company)
{
    ShowPersonType(company, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsEstadual));
    // A birth date belongs to a person.
    dtNascto->setVisible(!company);
    labelFor(dtNascto)->setVisible(!company);
}

void TFrmSupplier::lockDocument(bool locked)
{
    LockDocumentEdit(dbeDoc, locked);
}

void TFrmSupplier::btnInsertClick()
{
    TFrmRegistration::btnInsertClick();
    // An earlier edit may have left the document locked and the type disabled; a new supplier
    // needs both open.
    lockDocument(false);
    dbrType->setEnabled(true);
    showType(false);
}

void TFrmSupplier::btnEditClick()
{
    TFrmRegistration::btnEditClick();
    // When no edit was opened, the values and locks below stay untouched.
    if (!module()->IsEditing())
        return;
    // "N" is the unticked value of cbOptSimples, so a blank field gets one of the two values the
    // box knows. This writes to the record and so has to follow the editing check.
    if (module()->IsBlank(QStringLiteral("SUP_OPTSIMPLES")))
        module()->SetValue(QStringLiteral("SUP_OPTSIMPLES"), QStringLiteral("N"));
    // The rule applies only when the parameter is "0" after trimming; a missing one yields the
    // empty default and skips the block.
    if (GetSystemParameter(module()->connection(), QStringLiteral("UPDATEDOC"), QString()).trimmed() == QLatin1String("0")) {
        lockDocument(false);
        // Locked when exactly one active supplier has this document. With a count of 2 the edit
        // stays open, so a shared number can still be corrected, and likewise with 0.
        lockDocument(DmSupplier().CountActiveByDocument(module()->Text(QStringLiteral("SUP_DOC")).trimmed()) == 1);
    }
    // The type of a saved supplier stays.
    dbrType->setEnabled(false);
}

void TFrmSupplier::btnCancelClick()
{
    // Asked before the base call, because the cancel ends the editing state this test depends on.
    if (module()->IsEditing())
        lockDocument(false);
    TFrmRegistration::btnCancelClick();
}

void TFrmSupplier::dbrTypeClick()
{
    showType(dbrType->itemIndex() == 1);
}

void TFrmSupplier::RecordShown()
{
    // Without a record the field is not read and the person view is shown. For example, SUP_TYPE 1
    // hides the birth date and its label.
    showType(module()->HasRecord() && module()->Field(QStringLiteral("SUP_TYPE"))->asInteger() == 1);
}

// Answers whether a detail dialog may open, starting the supplier's edit if none is open. It goes
// through btnEditClick, so the default value and the locks are applied just as by the button.
bool TFrmSupplier::editsForDetail()
{
    if (!DmSupplier().cdsSupplier->Active())
        return false;
    // The accounts and contacts are saved with the supplier: it goes into editing.
    if (!module()->IsEditing())
        btnEditClick();
    // Asked again, since btnEditClick can return without an edit; the dialog then does not open.
    return module()->IsEditing();
}

void TFrmSupplier::BtnBankSupClick()
{
    if (!editsForDetail())
        return;
    // exec returns when the dialog is closed, and the dialog is destroyed at the end of this
    // method. The supplier stays in editing, still to be saved or cancelled.
    TFrmAccountSupplier dialog(this);
    dialog.exec();
}

void TFrmSupplier::BtnContactSupClick()
{
    if (!editsForDetail())
        return;
    TFrmContactSup dialog(this);
    dialog.exec();
}

void TFrmSupplier::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Enter in the notes ends the typing: on to "Gravar".
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && QApplication::focusWidget() == dbmAnot) {
        // Zero marks the key as used, and the return keeps the base from acting on the same Enter.
        // In other controls Enter goes to the base as usual.
        key = 0;
        btnPost->setFocus(Qt::OtherFocusReason);
        return;
    }
    TFrmRegistration::FormKeyDown(key, shift);
}
