/*
 * Builds the customer window over a TDmPeople module and guards the steps that change a customer.
 * Editing and deletion ask for a supervisor's password before the base form acts, and the nested
 * dialogs go through readyForDetail, which may itself start the editing. RecordShown brings the
 * type, photograph and credit amounts into line with the record, but leaves the last two alone
 * during editing. A captured photograph is held in the module, in m_pendingPhoto and in the work
 * folder; dropPhoto empties them together, for instance after a save, a cancel or an attempt to
 * close.
 */
#include "registrations/forms/TFrmPeople.h"

#include "registrations/CustomerCredit.h"
#include "registrations/Customers.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmPeople.h"
#include "registrations/forms/LookupRows.h"
#include "registrations/forms/PersonTypeView.h"
#include "registrations/forms/TF_Imagem.h"
#include "registrations/forms/TFrmExtract.h"
#include "registrations/forms/TFrmPeopleAccess.h"
#include "registrations/forms/TFrmPeopleDelivery.h"
#include "registrations/forms/TFrmReferenceCommerce.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/lookups/BusinessLookups.h"
#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// dropPhoto spells this name out again, so a change here must be made there too, or the captured
// file stays behind in the work folder.
const QString kPhotoFile = QStringLiteral("WebCam.jpg");

// Without a work folder the result is empty rather than "/WebCam.jpg", and spbStartCamClick takes
// an empty path as a failed capture.
QString photoPath()
{
    const QString dir = WorkDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + kPhotoFile;
}

QLineEdit* readOnlyAmount(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TFrmPeople::TFrmPeople(QWidget* parent)
    : TFrmRegistration(new TDmPeople(DmBasic()), parent)
{
    setWindowTitle(QStringLiteral("Cliente"));
    // The choice is stored as its position, and position 1 is the company: RecordShown tests the
    // field and dbrTypeClick the item index for that same 1, so the order of PersonTypes()
    // matters.
    dbrType = addRadioGroup(QStringLiteral("dbrType"), QStringLiteral(" Tipo "), QStringLiteral("PEO_TYPE"), PersonTypes(), 0, 0, 2,
                            {ChoiceStorage::Position, {}});
    cbOptSimples = addCheckBox(QStringLiteral("cbOptSimples"), QStringLiteral("Optante pelo Simples"), QStringLiteral("PEO_OPTSIMPLES"),
                               QStringLiteral("S"), QStringLiteral("N"), 0, 2);
    cbConsCont = addCheckBox(QStringLiteral("cbConsCont"), QStringLiteral("Consumidor Final / Não Contribiuinte"),
                             QStringLiteral("PEO_CONSCONT"), QStringLiteral("S"), QStringLiteral("N"), 0, 3);
    const AddressEdits address = addAddressRows(*this, QStringLiteral("PEO"), 1);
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
    dbeDoc = addEdit(QStringLiteral("dbeDoc"), QStringLiteral("CPF"), QStringLiteral("PEO_DOC"), 5, 0, 2);
    dbeInsEstadual = addEdit(QStringLiteral("dbeInsEstadual"), QStringLiteral("R.G"), QStringLiteral("PEO_INSESTADUAL"), 5, 2, 1,
                             DBEdit::CharCase::Upper);
    lblDoc = labelFor(dbeDoc);
    lblInscEst = labelFor(dbeInsEstadual);
    dbeInsProdRural = addEdit(QStringLiteral("dbeInsProdRural"), QStringLiteral("Insc. Produtor Rural"),
                              QStringLiteral("PEO_INSPRODRURAL"), 5, 3, 1, DBEdit::CharCase::Upper);
    dtNascto = addDateEdit(QStringLiteral("dtNascto"), QStringLiteral("Data Nascto"), QStringLiteral("PEO_DATENASC"), 5, 4);
    dbeFather = addEdit(QStringLiteral("dbeFather"), QStringLiteral("Pai"), QStringLiteral("PEO_FATHER"), 6, 0, 2, DBEdit::CharCase::Upper);
    dbeMother = addEdit(QStringLiteral("dbeMother"), QStringLiteral("Mãe"), QStringLiteral("PEO_MOTHER"), 6, 2, 2, DBEdit::CharCase::Upper);
    dbeTelephone1 = addEdit(QStringLiteral("dbeTelephone1"), QStringLiteral("Telefone"), QStringLiteral("PEO_TELEPHONE1"), 7, 0);
    dbeTelephone2 = addEdit(QStringLiteral("dbeTelephone2"), QStringLiteral("Tel. Comercial"), QStringLiteral("PEO_TELEPHONE2"), 7, 1);
    dbeMobile = addEdit(QStringLiteral("dbeMobile"), QStringLiteral("Celular"), QStringLiteral("PEO_MOBILE"), 7, 2);
    dbeTelephone1->setEditMask(QString::fromLatin1(MaskPhone));
    dbeTelephone2->setEditMask(QString::fromLatin1(MaskPhone));
    dbeMobile->setEditMask(QString::fromLatin1(MaskMobile));
    dbeEmail = addEdit(QStringLiteral("dbeEmail"), QStringLiteral("E-mail"), QStringLiteral("PEO_EMAIL"), 7, 3, 2, DBEdit::CharCase::Lower);
    const LookupRow salesman = addLookupRow(QStringLiteral("dbeVendedorId"), QStringLiteral("Vendedor"), QStringLiteral("SLM_ID"),
                                            QStringLiteral("btnVendedor"),
                                            {{QStringLiteral("dbeVendedorName"), QStringLiteral("SLM_NAME")}}, 8);
    dbeVendedorId = salesman.code;
    btnVendedor = salesman.button;
    dbeVendedorName = salesman.shown[0];
    dbeAccountCont = addEdit(QStringLiteral("dbeAccountCont"), QStringLiteral("Conta Contábil"), QStringLiteral("PEO_ACCOUNTCONT"), 8, 3,
                             1, DBEdit::CharCase::Upper);
    dbeSuframa = addEdit(QStringLiteral("dbeSuframa"), QStringLiteral("Suframa"), QStringLiteral("PEO_SUFRAMA"), 8, 4, 1,
                         DBEdit::CharCase::Upper);
    const LookupRow payment = addLookupRow(QStringLiteral("dbePaymentId"), QStringLiteral("F. de Pagto"), QStringLiteral("PAY_ID"),
                                           QStringLiteral("btnPagamento"),
                                           {{QStringLiteral("dbePaymentDesc"), QStringLiteral("PAY_DESCRIPTION")}}, 9);
    dbePaymentId = payment.code;
    btnPagamento = payment.button;
    dbePaymentDesc = payment.shown[0];
    rxLimitCredit = addCurrencyEdit(QStringLiteral("rxLimitCredit"), QStringLiteral("L. Crédito"), QStringLiteral("PEO_LIMITCREDIT"), 10, 0);
    rxAcrescimo = addCurrencyEdit(QStringLiteral("rxAcrescimo"), QStringLiteral("Acréscimo"), QStringLiteral("PEO_ACRESCIMO"), 10, 1);
    rxDiscount = addCurrencyEdit(QStringLiteral("rxDiscount"), QStringLiteral("Desconto"), QStringLiteral("PEO_DISCOUNT"), 10, 2);
    rcDevedor = readOnlyAmount(QStringLiteral("rcDevedor"), fields().panel());
    rcLimiteDisponivel = readOnlyAmount(QStringLiteral("rcLimiteDisponivel"), fields().panel());
    fields().place(rcDevedor, QStringLiteral("Devedor"), 10, 3);
    fields().place(rcLimiteDisponivel, QStringLiteral("Disponível"), 10, 4);
    // The notes stand in the column of the photograph, below it, so that the window
    // fits a small screen.
    dbmNote = new DBMemo(fields().panel());
    dbmNote->setObjectName(QStringLiteral("dbmNote"));
    dbmNote->setDataSource(dataSource());
    dbmNote->setDataField(QStringLiteral("PEO_NOTE"));
    auto* noteLabel = new QLabel(QStringLiteral("Observações"), fields().panel());
    noteLabel->setBuddy(dbmNote);
    // Grid rows are given directly here: in column 5 the photograph takes rows 0 to 5, this
    // caption row 6 and the notes rows 7 to 21 (15 rows from 7). Moving one means moving the
    // others.
    fields().grid()->addWidget(noteLabel, 6, 5);
    fields().grid()->addWidget(dbmNote, 7, 5, 15, 1);

    pnImagem = new QWidget(fields().panel());
    pnImagem->setObjectName(QStringLiteral("pnImagem"));
    PeopleImagem = new QLabel(pnImagem);
    PeopleImagem->setObjectName(QStringLiteral("PeopleImagem"));
    PeopleImagem->setFixedSize(160, 120);
    PeopleImagem->setFrameShape(QFrame::Box);
    PeopleImagem->setAlignment(Qt::AlignCenter);
    spbStartCam = new BitButton(QStringLiteral("Capturar Imagem"), pnImagem);
    spbStartCam->setObjectName(QStringLiteral("spbStartCam"));
    auto* photoLayout = new QVBoxLayout(pnImagem);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->addWidget(PeopleImagem);
    photoLayout->addWidget(spbStartCam);
    fields().grid()->addWidget(pnImagem, 0, 5, 6, 1, Qt::AlignTop);

    btnCredito = addButton(QStringLiteral("btnCredito"), QStringLiteral("Crédito"));
    btnRefComercial = addButton(QStringLiteral("btnRefComercial"), QStringLiteral("Ref. Com."));
    BitBtn1 = addButton(QStringLiteral("BitBtn1"), QStringLiteral("End. Entrega"));
    btnControlAcess = addButton(QStringLiteral("btnControlAcess"), QStringLiteral("Acesso"));
    ConnectGuarded(btnCredito, &QPushButton::clicked, this, &TFrmPeople::btnCreditoClick);
    ConnectGuarded(btnRefComercial, &QPushButton::clicked, this, &TFrmPeople::btnRefComercialClick);
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TFrmPeople::BitBtn1Click);
    ConnectGuarded(btnControlAcess, &QPushButton::clicked, this, &TFrmPeople::btnControlAcessClick);
    ConnectGuarded(spbStartCam, &QPushButton::clicked, this, &TFrmPeople::spbStartCamClick);
    ConnectGuarded(dbrType, &DBRadioGroup::clicked, this, &TFrmPeople::dbrTypeClick);
    for (DBCurrencyEdit* e : {rxLimitCredit, rxAcrescimo, rxDiscount})
        ConnectGuarded(e, &QLineEdit::editingFinished, this, &TFrmPeople::rxLimitCreditExit);

    // The statement belongs to shops that sell on credit; the access list to those
    // that keep their customers' remote machines.
    btnCredito->setVisible(people()->Parameter(QStringLiteral("PRESALE")) == QLatin1String("1"));
    btnControlAcess->setVisible(people()->Parameter(QStringLiteral("CONTROLACESS")) == QLatin1String("1"));
    setFirstControl(dbeName);
    // These calls need the finished form: showType uses the captions and the photograph panel,
    // showCredit the two amount boxes. dropPhoto also clears work files left by an earlier window.
    dropPhoto();
    showType(false);
    showCredit(false);
    resize(900, 640);
}

// The body runs before the base class is torn down, so the module can still be reached by Cancel
// and by dropPhoto.
TFrmPeople::~TFrmPeople()
{
    // The customer chain outlives the window; what the window left unsaved goes.
    module()->Cancel();
    dropPhoto();
}

TDmPeople* TFrmPeople::people() const
{
    return static_cast<TDmPeople*>(module());
}

bool TFrmPeople::supervisorAgrees()
{
    return AskSupervisorPassword(this, module()->connection(), CurrentSession().user().login);
}

void TFrmPeople::showType(bool company)
{
    ShowPersonType(company, lblDoc, dbeDoc, lblInscEst);
    // What only a person has.
    for (QWidget* w : std::initializer_list<QWidget*>{dtNascto, dbeInsProdRural, dbeFather, dbeMother}) {
        // A field hidden without its caption would leave the caption standing alone. The list
        // above names its element type because the controls are of different classes, so the type
        // could not be deduced.
        w->setVisible(!company);
        labelFor(w)->setVisible(!company);
    }
    pnImagem->setVisible(!company);
}

void TFrmPeople::lockDocument(bool locked)
{
    LockDocumentEdit(dbeDoc, locked);
}

void TFrmPeople::showPhoto()
{
    // Cleared first, so a customer without a photograph, or with bytes that do not decode as JPEG,
    // shows an empty box and not the previous customer's picture.
    PeopleImagem->clear();
    if (!module()->HasRecord())
        return;
    const DataField* blob = module()->Field(QStringLiteral("PEO_IMAGEM"));
    if (!blob || blob->isNull())
        return;
    QImage image;
    // The aspect ratio is kept inside the 160 by 120 box: a 640 by 480 picture fills it, a 480 by
    // 640 one becomes 90 by 120.
    if (image.loadFromData(blob->asBytes(), "JPG"))
        PeopleImagem->setPixmap(QPixmap::fromImage(image.scaled(PeopleImagem->size(), Qt::KeepAspectRatio)));
}

void TFrmPeople::showCredit(bool read)
{
    // With read false, or without a customer code, both keep their initial value and no balance is
    // queried. A limit of 500.00 with 120.50 owed leaves 379.50 available; a debt above the limit
    // gives a negative amount.
    Money owed, limit;
    if (read && module()->HasRecord() && !module()->IsBlank(QStringLiteral("PEO_ID"))) {
        owed = GetCustomerBalance(module()->connection(), module()->Field(QStringLiteral("PEO_ID"))->asInteger());
        if (!module()->IsBlank(QStringLiteral("PEO_LIMITCREDIT")))
            limit = module()->Field(QStringLiteral("PEO_LIMITCREDIT"))->asMoney();
    }
    rcDevedor->setText(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), owed));
    rcLimiteDisponivel->setText(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), limit - owed));
}

void TFrmPeople::dropPhoto()
{
    // The path and the module's pending bytes are cleared before the folder is looked up, so they
    // go even when there is no work folder.
    m_pendingPhoto.clear();
    people()->ClearPendingPhoto();
    const QString dir = WorkDir();
    if (dir.isEmpty())
        return;
    for (const char* name : {"WebCam.jpg", "WebCam.bmp"})
        QFile::remove(dir + QLatin1Char('/') + QLatin1String(name));
}

void TFrmPeople::RecordShown()
{
    const bool loaded = module()->HasRecord();
    // No record or a blank type is shown as a person; both are tested before the field is read.
    showType(loaded && !module()->IsBlank(QStringLiteral("PEO_TYPE")) && module()->Field(QStringLiteral("PEO_TYPE"))->asInteger() == 1);
    // During editing the picture may be a capture not saved yet, and reading the record again here
    // would put the stored photograph in its place.
    if (!module()->IsEditing()) {
        showPhoto();
        showCredit(loaded);
    }
}

void TFrmPeople::btnInsertClick()
{
    TFrmRegistration::btnInsertClick();
    if (!module()->IsEditing())
        return;
    dropPhoto();
    PeopleImagem->clear();
    lockDocument(false);
    // btnEditClick disables the type for a saved customer; a new one still has to choose it.
    dbrType->setEnabled(true);
    showType(false);
    showCredit(false);
}

void TFrmPeople::btnEditClick()
{
    // Tested before the password, so the supervisor is not asked when no edit can start.
    if (!module()->HasRecord() || module()->IsEditing())
        return;
    if (!supervisorAgrees())
        return;
    TFrmRegistration::btnEditClick();
    if (!module()->IsEditing())
        return;
    // The type of a saved customer stays.
    dbrType->setEnabled(false);
    // The document can be locked only under the value "0", and then only when exactly one active
    // customer holds it: a count of 1 locks, while 0 or 2 leave it open. Under another value the
    // customers are not counted.
    if (GetSystemParameter(module()->connection(), QStringLiteral("UPDATEDOC"), QString()).trimmed() == QLatin1String("0")) {
        lockDocument(false);
        lockDocument(CountActiveCustomersByDocument(module()->connection(), module()->Text(QStringLiteral("PEO_DOC")).trimmed()) == 1);
    }
}

void TFrmPeople::btnCancelClick()
{
    // Read before the base call, which may end the editing; afterwards there would be no telling
    // whether an edit had been under way.
    const bool editing = module()->IsEditing();
    TFrmRegistration::btnCancelClick();
    if (!editing)
        return;
    lockDocument(false);
    dropPhoto();
    showCredit(false);
}

void TFrmPeople::btnDeleteClick()
{
    if (!module()->HasRecord() || module()->IsEditing())
        return;
    if (!supervisorAgrees())
        return;
    TFrmRegistration::btnDeleteClick();
}

void TFrmPeople::btnSearchClick()
{
    // The amounts belong to the customer on show, so they are reset before the search; RecordShown
    // reads them again for a record shown outside editing.
    showCredit(false);
    TFrmRegistration::btnSearchClick();
}

void TFrmPeople::FormCloseQuery(bool& canClose)
{
    TFrmRegistration::FormCloseQuery(canClose);
    // Leaving, or trying to while editing: a photograph not saved is not kept.
    dropPhoto();
}

void TFrmPeople::AfterSave()
{
    // Once saved, the document edit is unlocked for whichever record comes next, and the pending
    // photograph goes so that it is not left over for another customer's save.
    lockDocument(false);
    dropPhoto();
}

void TFrmPeople::dbrTypeClick()
{
    showType(dbrType->itemIndex() == 1);
}

void TFrmPeople::rxLimitCreditExit()
{
    showCredit(true);
}

void TFrmPeople::spbStartCamClick()
{
    // The enabled save button stands for editing here, so no photograph is taken for a record that
    // cannot be saved at that moment.
    if (!btnPost->isEnabled())
        return;
    TF_Imagem dialog(this);
    dialog.exec();
    const QImage picture = dialog.image();
    if (picture.isNull())
        return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    const QString path = photoPath();
    // The order of the tests matters: the JPEG is encoded into memory first, so a failed encoding
    // writes no file, and an empty path is caught before a save to it. On failure the return comes
    // before the pending bytes, the path and the preview are changed.
    if (!picture.save(&buffer, "JPG") || path.isEmpty() || !picture.save(path, "JPG")) {
        MsgWarning(QStringLiteral("Não foi possível gravar a foto na pasta de trabalho [%1]; a foto anterior foi mantida.")
                       .arg(WorkDir()));
        return;
    }
    people()->SetPendingPhoto(jpeg);
    m_pendingPhoto = path;
    PeopleImagem->setPixmap(QPixmap::fromImage(picture.scaled(PeopleImagem->size(), Qt::KeepAspectRatio)));
}

bool TFrmPeople::readyForDetail()
{
    if (!DmBasic().cdsPeople->Active() || !module()->HasRecord() || module()->IsBlank(QStringLiteral("PEO_ID"))
        || module()->Field(QStringLiteral("PEO_ID"))->asInteger() < 1)
        return false;
    // The nested rows are written with the customer: it goes into editing first.
    if (!module()->IsEditing())
        btnEditClick();
    // btnEditClick returns nothing, so a refused password, or a base form that did not start the
    // editing, shows only in this state.
    if (!module()->IsEditing())
        return false;
    // Checked before the nested dialog opens, so an invalid customer is reported first. On failure
    // the customer stays in editing, where the problem can be corrected.
    const RegistrationResult r = module()->Check();
    if (!r.ok()) {
        showResult(r);
        return false;
    }
    return true;
}

void TFrmPeople::BitBtn1Click()
{
    if (!readyForDetail())
        return;
    TFrmPeopleDelivery dialog(this);
    dialog.exec();
}

void TFrmPeople::btnRefComercialClick()
{
    if (!readyForDetail())
        return;
    TFrmReferenceCommerce dialog(this);
    dialog.exec();
}

void TFrmPeople::btnControlAcessClick()
{
    if (!readyForDetail())
        return;
    TFrmPeopleAccess dialog(this);
    dialog.exec();
}

void TFrmPeople::btnCreditoClick()
{
    // Unlike the nested dialogs, the statement needs the customer out of editing: the callback
    // given to it below loads the record afresh, which does not go with unsaved changes.
    if (!DmBasic().cdsPeople->Active() || !module()->HasRecord() || module()->IsEditing() || module()->IsBlank(QStringLiteral("PEO_ID"))
        || module()->Field(QStringLiteral("PEO_ID"))->asInteger() < 1)
        return;
    SyncPointSaleCredit(module()->connection(), CurrentSession().company().id);
    // The code is copied out because the callback runs later, when the dialog calls it; holding
    // the value, it reloads this customer whichever record the module has by then.
    const int customer = module()->Field(QStringLiteral("PEO_ID"))->asInteger();
    TFrmExtract dialog(DmBasic(), [this, customer] { module()->LoadByCode(QString::number(customer)); }, this);
    dialog.exec();
}
