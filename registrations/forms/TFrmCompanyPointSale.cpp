/*
 * Edits one point-of-sale terminal, the current row of the company's terminal dataset, on four tab
 * pages. The controls write straight into that row through a shared data source, so the caller
 * must have started an insert or edit before opening the dialog. The equipment type decides which
 * of the two fiscal pages is open. Saving, cancelling, code checks and searches go through
 * TDmCompany; this class turns the results into messages, focus moves and the closing of the
 * dialog. Serial settings are also copied to the fiscal printer device in use.
 */
#include "registrations/forms/TFrmCompanyPointSale.h"

#include "registrations/CompanyLists.h"
#include "registrations/TDmCompany.h"
#include "registrations/forms/FieldPanel.h"
#include "registrations/forms/DBSecretEdit.h"
#include "registrations/forms/TFrmConfiguraSerial.h"

#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/devices/TerminalDeviceLists.h"
#include "platform/devices/scale/ScaleModel.h"
#include "platform/devices/serial/SerialLists.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Qt reports the main Enter key as Key_Return and the one on the numeric keypad as Key_Enter, so
// both have to be tested.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TFrmCompanyPointSale::TFrmCompanyPointSale(TDmCompany* company, QWidget* parent)
    : QDialog(parent)
    , m_company(company)
{
    setObjectName(QStringLiteral("FrmCompanyPointSale"));
    setWindowTitle(QStringLiteral("Parametros PDV"));
    // Sits on the same dataset as the terminal grid of the company form. Nothing is loaded into or
    // read back from the controls by hand.
    auto* source = new DataSource(this, company->cdsCompayPointSale);
    source->setObjectName(QStringLiteral("dsCompayPointSale"));
    auto* layout = new QVBoxLayout(this);
    pgPdv = new QTabWidget(this);
    pgPdv->setObjectName(QStringLiteral("pgPdv"));
    layout->addWidget(pgPdv, 1);

    // The panel adds controls to the page it was built with. Assigning a new FieldPanel to b
    // further down moves the later calls to the next page, so each block must stay below its own
    // assignment.
    FieldPanel b(tbGeral = AddTabPage(pgPdv, QStringLiteral("tbGeral"), QStringLiteral("Geral")), source);
    dbeKeyHardDisk = b.addEdit(QStringLiteral("dbeKeyHardDisk"), QStringLiteral("Chave Terminal"), QStringLiteral("PST_KEYHARDDISK"), 0, 0, 3);
    dbeTerminal = b.addEdit(QStringLiteral("dbeTerminal"), QStringLiteral("Terminal"), QStringLiteral("PST_TERMINAL"), 0, 3);
    // Installed without a search callback, as a terminal number is typed; the customer and
    // certificate codes below do get one.
    InstallCodeField(dbeTerminal);
    b.addEdit(QStringLiteral("dbeDescriptionPdv"), QStringLiteral("Descrição"), QStringLiteral("PST_DESCRIPTION"), 1, 0, 4,
              DBEdit::CharCase::Upper);
    dbePeop = b.addEdit(QStringLiteral("dbePeop"), QStringLiteral("Cliente Default"), QStringLiteral("PEO_ID"), 2, 0);
    BitButton* btnPeoId = b.addSearchButton(QStringLiteral("btnPeoId"), 2, 1);
    b.addDisplayEdit(QStringLiteral("dbePeoName"), QStringLiteral("PEO_NAME"), 2, 2, 2);
    InstallCodeField(dbePeop, Guarded(this, QStringLiteral("dbePeop"), [this] { btnPeoIdClick(); }));
    ConnectGuarded(btnPeoId, &QPushButton::clicked, this, &TFrmCompanyPointSale::btnPeoIdClick);
    b.addEdit(QStringLiteral("dbeMessageFooter"), QStringLiteral("Mensagem"), QStringLiteral("PST_MESSAGEFOOTER"), 3, 0, 4);
    dbcModel = b.addComboBox(QStringLiteral("dbcModel"), QStringLiteral("Modelo"), QStringLiteral("PST_MODEL"),
                             FiscalPrinterModelList(), 4, 0, 2);
    // The field holds the position in the list, counted from 0, not the text. Reordering the list
    // of models would change the meaning of rows already stored.
    dbcModel->setStorage({ChoiceStorage::Position, {}});
    dbcPrinter = b.addComboBox(QStringLiteral("dbcPrinter"), QStringLiteral("Impressora"), QStringLiteral("PST_SATMODELPRINT"),
                               ReceiptPrinterModelList(), 4, 2, 2);
    dbcPrinter->setStorage({ChoiceStorage::Position, {}});
    // The port is shown but not typed here; it is chosen in the dialog opened by btnSerialClick.
    ShowOnly(b.addEdit(QStringLiteral("dbePortPdv"), QStringLiteral("Porta"), QStringLiteral("PST_PORT"), 5, 0, 2));
    auto* btnSerial = new BitButton(QStringLiteral("Serial"), tbGeral);
    btnSerial->setObjectName(QStringLiteral("btnSerial"));
    b.place(btnSerial, QString(), 5, 2);
    ConnectGuarded(btnSerial, &QPushButton::clicked, this, &TFrmCompanyPointSale::btnSerialClick);
    b.addEdit(QStringLiteral("dbePrefixBalPdv"), QStringLiteral("Prefixo Balança"), QStringLiteral("PST_PREFIXBAL"), 5, 3);
    const StoredChoices& equipments = TerminalEquipments();
    dbrEquipment = b.addRadioGroup(QStringLiteral("dbrEquipment"), QStringLiteral(" Tipo Equipamento "),
                                   QStringLiteral("PST_TYPEEQUIPAMENT"), equipments.texts, 6, 0, 2);
    // Stores the value paired with the chosen text. deriveTabs compares the field with "S" and
    // "N", so those stored values matter beyond this control.
    dbrEquipment->setStorage({ChoiceStorage::Values, equipments.values});
    ConnectGuarded(dbrEquipment, &DBRadioGroup::clicked, this, &TFrmCompanyPointSale::dbrEquipmentClick);
    b.addEdit(QStringLiteral("dbeSequence"), QStringLiteral("Sequência"), QStringLiteral("PST_SEQUENCE"), 6, 2);
    b.addEdit(QStringLiteral("dbeSeriePdv"), QStringLiteral("Série"), QStringLiteral("PST_SERIE"), 6, 3);
    const QString yes = QStringLiteral("S");
    const QString no = QStringLiteral("N");
    b.addCheckBox(QStringLiteral("dbcLockValue"), QStringLiteral("Bloqueia Valor Venda"), QStringLiteral("PST_LOCKVALUEUNIT"), yes, no, 7, 0);
    b.addCheckBox(QStringLiteral("dbcCloseCash"), QStringLiteral("Valida Caixa"), QStringLiteral("PST_CLOSECASH"), yes, no, 7, 1);
    b.addCheckBox(QStringLiteral("dbcSearchEan"), QStringLiteral("Pesquisa Produto EAN"), QStringLiteral("PST_TYPPESPRODUCT"), yes, no, 7, 2);
    b.addCheckBox(QStringLiteral("dbcOpenBox"), QStringLiteral("Habilita Gaveta"), QStringLiteral("PST_OPENBOX"), yes, no, 7, 3);
    // This check box stores "1" and "0", while the others in the dialog store "S" and "N". Code
    // that reads the field must not expect the same pair.
    b.addCheckBox(QStringLiteral("dbcFullScreen"), QStringLiteral("Full Screen"), QStringLiteral("PST_FULLSCREEN"),
                  QStringLiteral("1"), QStringLiteral("0"), 8, 0);

    b = FieldPanel(tbBalanca = AddTabPage(pgPdv, QStringLiteral("tbBalanca"), QStringLiteral("Balança")), source);
    b.addComboBox(QStringLiteral("dbcScaleModel"), QStringLiteral("Modelo"), QStringLiteral("PST_MODELBALANCE"), ScaleModelList(), 0, 0)
        ->setStorage({ChoiceStorage::Position, {}});
    // Typed letters become capitals, so com3 is entered as COM3.
    b.addEdit(QStringLiteral("dbePortBalance"), QStringLiteral("Porta Serial"), QStringLiteral("PST_PORTBALANCE"), 0, 1,
              1, DBEdit::CharCase::Upper);
    // The combos for baud rate, parity, stop bits and handshaking keep the control's default
    // storage, unlike the scale model above, which is stored by position.
    b.addComboBox(QStringLiteral("dbcBaudBalance"), QStringLiteral("Baud rate"), QStringLiteral("PST_BDRATBALANCE"),
                  ScaleBaudRateList(), 1, 0);
    b.addEdit(QStringLiteral("dbeDataBitsBalance"), QStringLiteral("Data Bits"), QStringLiteral("PST_DATBTBALANCE"), 1, 1);
    b.addComboBox(QStringLiteral("dbcParityBalance"), QStringLiteral("Parity"), QStringLiteral("PST_PARITBALANCE"),
                  ScaleParityTexts(), 2, 0);
    b.addComboBox(QStringLiteral("dbcStopBalance"), QStringLiteral("Stop Bits"), QStringLiteral("PST_STPBIBALANCE"),
                  ScaleStopBitsTexts(), 2, 1);
    b.addComboBox(QStringLiteral("dbcHandBalance"), QStringLiteral("Handshaking"), QStringLiteral("PST_HANDSBALANCE"),
                  ScaleHandshakeTexts(), 3, 0);
    b.addEdit(QStringLiteral("dbeTimeOutBalance"), QStringLiteral("TimeOut"), QStringLiteral("PST_TMOUTBALANCE"), 3, 1);
    b.addEdit(QStringLiteral("dbeMessageBalance"), QStringLiteral("Mensagem"), QStringLiteral("PST_MSAGEBALANCE"), 4, 0);
    b.addCheckBox(QStringLiteral("dbcMonitorBalance"), QStringLiteral("Monitor Balança"), QStringLiteral("PST_MONTRBALANCE"), yes, no, 4, 1);

    b = FieldPanel(tbSat = AddTabPage(pgPdv, QStringLiteral("tbSat"), QStringLiteral(" Dados do SAT CFe ")), source);
    b.addComboBox(QStringLiteral("dbcSatDll"), QStringLiteral("Sat DLL"), QStringLiteral("PST_SATDLL"), SatLibraryKinds(), 0, 0)
        ->setStorage({ChoiceStorage::Position, {}});
    b.addComboBox(QStringLiteral("dbcSatLocation"), QStringLiteral("Ambiente"), QStringLiteral("PST_SATLOCATION"),
                  FiscalEnvironments(), 0, 1)
        ->setStorage({ChoiceStorage::Position, {}});
    b.addEdit(QStringLiteral("dbeSatPathDll"), QStringLiteral("Caminho Dll"), QStringLiteral("PST_SATPATHDLL"), 1, 0, 2);
    auto* btnSatPathDll = new BitButton(QStringLiteral("..."), tbSat);
    btnSatPathDll->setObjectName(QStringLiteral("btnSatPathDll"));
    // The button is not bound to a field, so it is placed by hand with an empty caption in column
    // 2, right after the path edit that fills columns 0 and 1.
    b.place(btnSatPathDll, QString(), 1, 2);
    ConnectGuarded(btnSatPathDll, &QPushButton::clicked, this, &TFrmCompanyPointSale::btnSatPathDllClick);
    b.addEdit(QStringLiteral("dbeSatSignature"), QStringLiteral("Assinatura"), QStringLiteral("PST_SATSIGNATURE"), 2, 0, 2);
    // The activation code goes into a secret edit instead of a plain one, as does the CSC key on
    // the next page.
    b.addSecretEdit(QStringLiteral("dbeSatActivation"), QStringLiteral("Cód. de Ativação"), QStringLiteral("PST_SATATIVATION"), 3, 0);
    // The numbers are minimum, maximum, step, row and column: here 0 to 65001 in steps of 1 at row
    // 3, column 1. The timeout on the next page runs from 1000 to 999999 in steps of 10.
    b.addSpinEdit(QStringLiteral("spnSatPgCode"), QStringLiteral("Pág.Código"), QStringLiteral("PST_SATPGCODE"), 0, 65001, 1, 3, 1);
    b.addEdit(QStringLiteral("dbeSatVersion"), QStringLiteral("Versão"), QStringLiteral("PST_SATVERSION"), 4, 0);

    b = FieldPanel(tbNfce = AddTabPage(pgPdv, QStringLiteral("tbNfce"), QStringLiteral("Dados do CF-e")), source);
    dbeCetIdPdv = b.addEdit(QStringLiteral("dbeCetIdPdv"), QStringLiteral("Certificado Digital"), QStringLiteral("CET_ID"), 0, 0);
    BitButton* btnCetPdv = b.addSearchButton(QStringLiteral("btnCetPdv"), 0, 1);
    b.addDisplayEdit(QStringLiteral("dbeCetPathPdv"), QStringLiteral("CET_PATH"), 0, 2);
    b.addDisplayEdit(QStringLiteral("dbeCetSeriePdv"), QStringLiteral("CET_SERIE"), 0, 3);
    // The code field and the search button share one handler, so a search started from either ends
    // in the same place.
    InstallCodeField(dbeCetIdPdv, Guarded(this, QStringLiteral("dbeCetIdPdv"), [this] { btnCetPdvClick(); }));
    ConnectGuarded(btnCetPdv, &QPushButton::clicked, this, &TFrmCompanyPointSale::btnCetPdvClick);
    b.addComboBox(QStringLiteral("dbcVersionNfce"), QStringLiteral("Versão"), QStringLiteral("PST_VERSIONNFCE"),
                  NfeLayoutVersions(), 1, 0);
    b.addComboBox(QStringLiteral("dbcNfceModeEmission"), QStringLiteral("Forma de Emissão"), QStringLiteral("PST_MFEMODEEMISSION"),
                  NfceEmissionModes(), 1, 1);
    b.addComboBox(QStringLiteral("dbcNfceDanfe"), QStringLiteral("DANFCE"), QStringLiteral("PST_MFEDANFE"), DanfceLayouts(), 1, 2);
    b.addComboBox(QStringLiteral("dbcNfcLocation"), QStringLiteral("Ambiente"), QStringLiteral("PST_NFCLOCATION"),
                  FiscalEnvironments(), 1, 3)
        ->setStorage({ChoiceStorage::Position, {}});
    b.addEdit(QStringLiteral("dbeIdKeyCertify"), QStringLiteral("ID CSC"), QStringLiteral("PST_IDKEYCERTIFY"), 2, 0);
    b.addSecretEdit(QStringLiteral("dbeKeyCertify"), QStringLiteral("Chave CSC"), QStringLiteral("PST_KEYCERTIFY"), 2, 1, 2);
    b.addSpinEdit(QStringLiteral("spnTimeOutNfce"), QStringLiteral("TimeOut"), QStringLiteral("PST_TIMEOUTNFCE"), 1000, 999999, 10, 3, 0);
    b.addCheckBox(QStringLiteral("dbcPrintQrCode"), QStringLiteral("Imprime QR Code"), QStringLiteral("PST_PRINTQRCODE"), yes, no, 3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto make = [&](const char* name, const char* text) {
        auto* button = new BitButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(button);
        return button;
    };
    btnPostPdv = make("btnPostPdv", "&Gravar");
    btnCancelPdv = make("btnCancelPdv", "&Cancelar");
    btnSairPdv = make("btnSairPdv", "&Sair");
    layout->addLayout(buttons);
    ConnectGuarded(btnPostPdv, &QPushButton::clicked, this, &TFrmCompanyPointSale::btnPostPdvClick);
    ConnectGuarded(btnCancelPdv, &QPushButton::clicked, this, &TFrmCompanyPointSale::btnCancelPdvClick);
    // Closes without saving or cancelling the row, just as Escape does in keyPressed.
    ConnectGuarded(btnSairPdv, &QPushButton::clicked, this, [this] { accept(); });
    // The return value tells the preview whether the key was used up. The flag lives outside the
    // guarded call and starts as false, so if keyPressed does not finish, the key still counts as
    // unused.
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = false;
        Guarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(key); })();
        return used;
    });
    resize(720, 460);
}

void TFrmCompanyPointSale::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first page is brought forward before deriveTabs runs, since Qt moves to another tab when
    // the current one is disabled. The focus comes last because the edit's page has to be in
    // front.
    pgPdv->setCurrentWidget(tbGeral);
    deriveTabs();
    dbeKeyHardDisk->setFocus(Qt::OtherFocusReason);
}

void TFrmCompanyPointSale::deriveTabs()
{
    // "S" opens only the SAT page and "N" only the page tbNfce. With an empty or different value
    // both stay closed, so the two are not open together.
    const QString equipment = m_company->cdsCompayPointSale->FieldByName(QStringLiteral("PST_TYPEEQUIPAMENT"))->asString().trimmed();
    pgPdv->setTabEnabled(pgPdv->indexOf(tbSat), equipment == QLatin1String("S"));
    pgPdv->setTabEnabled(pgPdv->indexOf(tbNfce), equipment == QLatin1String("N"));
}

void TFrmCompanyPointSale::dbrEquipmentClick()
{
    // The tabs are derived from the field and not from the radio group, so the choice must be in
    // the row by the time this runs.
    deriveTabs();
}

// Returns true when the key has been dealt with here and must not reach the focused control.
bool TFrmCompanyPointSale::keyPressed(QKeyEvent* key)
{
    QWidget* focus = QApplication::focusWidget();
    if (key->key() == Qt::Key_Escape) {
        // Leaves the row as it stands; the company's save checks it.
        accept();
        return true;
    }
    if (key->key() == Qt::Key_Delete && (focus == dbcModel || focus == dbcPrinter)) {
        auto* combo = static_cast<DBComboBox*>(focus);
        if (m_company->IsTerminalEditing() && combo->field()) {
            // Both combos store positions, where 0 is already the first model, so -1 stands for no
            // choice. Outside an edit, or without a field, the key is left to the control.
            combo->field()->setAsInteger(-1);
            return true;
        }
        return false;
    }
    if (!isEnter(key->key()))
        return false;
    // The customer is checked before the focus leaves the field. An accepted code jumps to
    // Terminal and uses up the key; any other result goes on to the normal Enter handling, and a
    // failure shows its message first.
    if (focus == dbePeop) {
        const RegistrationResult r = m_company->CheckTerminalCustomer(dbePeop->text());
        if (r.kind == RegistrationResult::Failed)
            MsgError(r.text());
        if (r.kind == RegistrationResult::Done) {
            dbeTerminal->setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (focus == dbeCetIdPdv) {
        // The certificate code is checked in the same way, but there is no jump: the focus moves
        // on in the normal order whatever the result.
        const RegistrationResult r = m_company->CheckTerminalCertificate(dbeCetIdPdv->text());
        if (r.kind == RegistrationResult::Failed)
            MsgError(r.text());
    }
    return EnterMovesFocus(this, key);
}

void TFrmCompanyPointSale::focusField(const QString& field)
{
    // A result may name no field, and then the focus stays put. The control can be on a page that
    // is not in front, hence the helper that deals with its page too.
    if (!field.isEmpty())
        FocusOnItsPage(ControlOfField(this, field), this);
}

void TFrmCompanyPointSale::btnPostPdvClick()
{
    // A control still being typed in writes what it holds when it is left.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const RegistrationResult r = m_company->SaveTerminal();
    // The dialog closes only when the row was accepted. After a refusal or a failure it stays
    // open, with the entries still there to be corrected.
    switch (r.kind) {
    case RegistrationResult::Done:
        accept();
        break;
    case RegistrationResult::Refused:
        // The focus is moved before the message appears, so the box opens over the page that holds
        // the refused field.
        focusField(r.field);
        // The duplicate key is recognised by its message, compared with the module's own constant;
        // the text may be reworded there, but the module must return that same constant. It is
        // shown as an error, other refusals as warnings.
        if (r.message == TDmCompany::kDuplicateTerminalKey)
            MsgError(r.message);
        else
            MsgWarning(r.message);
        break;
    case RegistrationResult::Failed:
        MsgError(r.text());
        break;
    default:
        break;
    }
}

void TFrmCompanyPointSale::btnCancelPdvClick()
{
    // The row is undone by this call and not by reject, because the company form ignores the
    // result of the dialog.
    m_company->CancelTerminal();
    reject();
}

// Shared by the customer and certificate searches. The field name selects the request in the
// module and also the field that receives the chosen code, so both steps must get the same name.
void TFrmCompanyPointSale::search(const QString& field, DBEdit* edit)
{
    const RegistrationSearchRequest request = m_company->TerminalSearch(field);
    if (!request.open)
        return;
    const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
    // A search closed without a choice gives an empty row and leaves the old code in place. The
    // focus returns to the edit in both cases.
    if (!row.isEmpty())
        m_company->SetTerminalCode(field, row.value(QStringLiteral("Codigo")));
    edit->setFocus(Qt::OtherFocusReason);
}

void TFrmCompanyPointSale::btnPeoIdClick()
{
    search(QStringLiteral("PEO_ID"), dbePeop);
}

void TFrmCompanyPointSale::btnCetPdvClick()
{
    search(QStringLiteral("CET_ID"), dbeCetIdPdv);
}

void TFrmCompanyPointSale::btnSatPathDllClick()
{
    // The handler writes to the dataset directly at its end, so it first makes sure that the row
    // is being edited.
    if (!m_company->IsTerminalEditing())
        return;
    QFileDialog dialog(this, QStringLiteral("Caminho Sat DLL"), ProgramDir());
    dialog.setObjectName(QStringLiteral("OpenDialogSatDll"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A name typed without an extension gets this one, so sat becomes sat.dll.
    dialog.setDefaultSuffix(QStringLiteral("dll"));
    // The second test protects first() below, which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Setting the field is enough: the path edit is bound to it and shows the new value.
    m_company->cdsCompayPointSale->FieldByName(QStringLiteral("PST_SATPATHDLL"))->setAsString(dialog.selectedFiles().first());
}

void TFrmCompanyPointSale::btnSerialClick()
{
    if (!m_company->IsTerminalEditing())
        return;
    // The dialog starts from the fiscal-printer device's own port, then the row's.
    SerialSettings device;
    // The later assignment wins. With COM1 on the device and " COM3 " in the row the dialog starts
    // on COM3; with a blank row it starts on COM1; with neither, the default of SerialSettings
    // stays. DmConexao can be null and is tested here and again below.
    if (DmConexao && !DmConexao->AcbrEcf.port.isEmpty())
        device.port = DmConexao->AcbrEcf.port;
    if (!m_company->TerminalPort().trimmed().isEmpty())
        device.port = m_company->TerminalPort().trimmed();
    // The row supplies positions in the serial lists, which are turned into real settings here,
    // with device filled in beforehand as the second source.
    TFrmConfiguraSerial serial(SerialSettingsFromPositions(m_company->TerminalSerialPositions(), device), this);
    // Leaving the serial dialog without accepting changes neither the row nor the device.
    if (serial.exec() != QDialog::Accepted)
        return;
    const SerialSettings chosen = serial.settings();
    // The row takes the choice first. The device settings below change at the same moment, without
    // waiting for the terminal to be saved.
    m_company->SetTerminalSerial(chosen);
    if (DmConexao) {
        EcfSettings& ecf = DmConexao->AcbrEcf;
        ecf.port = chosen.port;
        ecf.baud = chosen.baud;
        ecf.dataBits = chosen.dataBits;
        // Parity, stop bits and handshake are passed on as the numbers behind their enums, so
        // renumbering those enums would change what the device is given.
        ecf.parity = int(chosen.parity);
        ecf.stopBits = int(chosen.stopBits);
        ecf.handshake = int(chosen.handshake);
        // The dialog works in milliseconds and the device in whole seconds. The division drops the
        // remainder: 3000 gives 3 and 2500 gives 2.
        ecf.timeout = chosen.timeoutMs / 1000;
    }
}
