/*
 * Edits one row of a manifest list in a small modal-style dialog: an invoice, a driver or a state
 * crossed. The base class holds the buttons, the Enter and Escape handling and the dropping of an
 * unsaved row; each derived constructor builds its fields, hands them to finishLayout and
 * registers its Enter checks. Edits are bound to the row through m_source, and a search button
 * writes the chosen code into the row and then runs the same check as Enter. Saving goes through
 * m_editing, and only a successful post sets m_saved, which tells closeEvent to leave the row
 * alone.
 */
#include "taxfiles/forms/TFrmItemDriveManifest.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSource.h"
#include "taxfiles/DriveManifestEditing.h"
#include "taxfiles/TDmDriveManifest.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

DBEdit* ManifestEdit(QWidget* parent, DataSource* source, const char* name, const char* field, bool readOnly)
{
    auto* e = new DBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    // Read-only is set on the binding and on the widget. NoFocus also takes the edit out of the
    // Tab chain, so focusNextChild, used for Enter, passes over it.
    if (readOnly) {
        e->setFieldReadOnly(true);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

void DigitsOnly(DBEdit* edit)
{
    // The pattern also matches an empty text, so a code can be cleared. The validator is a child
    // of the edit and is freed with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

// Makes the buttons but doesn't place them, since the fields above them exist only once the
// derived constructor has run. The save button is connected to the pure virtual slot, so a click
// reaches the derived class's btnGravarClick.
TFrmManifestRowDialog::TFrmManifestRowDialog(DriveManifestEditing& editing, ClientDataSet* rows, QWidget* parent)
    : QDialog(parent), m_editing(editing), m_rows(rows), m_source(new DataSource(this, rows))
{
    btnGravar = new BitButton(QStringLiteral("&Gravar"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnCancelar = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    ConnectGuarded(btnGravar, &QPushButton::clicked, this, &TFrmManifestRowDialog::btnGravarClick);
    ConnectGuarded(btnCancelar, &QPushButton::clicked, this, &TFrmManifestRowDialog::btnCancelarClick);
}

// Must be called once, at the end of building the fields: it installs the dialog's own layout, and
// a widget takes only one. Without the call the buttons have no place in a layout.
void TFrmManifestRowDialog::finishLayout(QWidget* fields)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnGravar);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
}

// The pending row is dropped before the dialog closes with a rejected result. Escape comes here as
// well.
void TFrmManifestRowDialog::btnCancelarClick()
{
    m_editing.CancelRow(m_rows);
    reject();
}

// Keeps one check per edit; registering a second for the same edit replaces the first. The check
// returns true to let keyPressEvent move the focus on, and false when the focus must stay or when
// the check has already moved it.
void TFrmManifestRowDialog::onEnter(DBEdit* edit, std::function<bool()> check)
{
    m_enter.insert(edit, std::move(check));
}

void TFrmManifestRowDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        const auto it = m_enter.constFind(focus);
        bool move = true;
        // A widget without a registered check just moves on: Enter in the weight goes to the seal.
        // With a check, its answer decides.
        RunGuarded(this, QStringLiteral("Enter"), [&] { move = it == m_enter.constEnd() || it.value()(); });
        if (move)
            focusNextChild();
        // Enter ends here and isn't passed to QDialog, whose own handling would press the default
        // button and could save or cancel in the middle of typing.
        return;
    }
    // QDialog's own Escape calls reject() directly, which would close the dialog without dropping
    // the pending row.
    if (event->key() == Qt::Key_Escape) {
        btnCancelarClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Covers closing by the window frame, which doesn't pass through btnCancelarClick. After a
// successful save m_saved is true and the posted row is not cancelled.
void TFrmManifestRowDialog::closeEvent(QCloseEvent* event)
{
    if (!m_saved)
        m_editing.CancelRow(m_rows);
    QDialog::closeEvent(event);
}

// Lays out the invoice row. The edits made with a final true only display columns of the row; what
// the user enters is the invoice code, weight, seal and unloading city code. The display edits are
// not kept as members and can be reached only by object name.
TFrmItemDriveManifest::TFrmItemDriveManifest(DriveManifestEditing& editing, TDmDriveManifest& dm, QWidget* parent)
    : TFrmManifestRowDialog(editing, dm.cdsItemDriveManifest, parent)
{
    setObjectName(QStringLiteral("FrmItemDriveManifest"));
    setWindowTitle(QStringLiteral("Dados da NF-e"));
    auto* fields = new QWidget(this);
    auto* g = new QGridLayout(fields);
    g->addWidget(new QLabel(QStringLiteral("NF-e"), fields), 0, 0);
    dbeSaleId = ManifestEdit(fields, m_source, "dbeSaleId", "DVS_ID");
    DigitsOnly(dbeSaleId);
    g->addWidget(dbeSaleId, 0, 1);
    btnSale = new BitButton(QStringLiteral("..."), fields);
    btnSale->setObjectName(QStringLiteral("btnSale"));
    g->addWidget(btnSale, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Nro NF-e"), fields), 0, 3);
    g->addWidget(ManifestEdit(fields, m_source, "dbeNumber", "DVS_NUMBER", true), 0, 4);
    g->addWidget(new QLabel(QStringLiteral("Chave"), fields), 1, 0);
    g->addWidget(ManifestEdit(fields, m_source, "dbeKey", "DVS_KEYACCESS", true), 1, 1, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Cliente"), fields), 2, 0);
    g->addWidget(ManifestEdit(fields, m_source, "dbeCustomer", "PEO_NAME", true), 2, 1, 1, 2);
    g->addWidget(ManifestEdit(fields, m_source, "dbeCustomerCity", "PEOCIT_NAME", true), 2, 3, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Valor Produtos"), fields), 3, 0);
    g->addWidget(ManifestEdit(fields, m_source, "dbeValueProducts", "DVS_VALUETOTUNIT", true), 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Valor Total"), fields), 3, 3);
    g->addWidget(ManifestEdit(fields, m_source, "dbeValueTotal", "DVS_VALUETOTGERAL", true), 3, 4);
    g->addWidget(new QLabel(QStringLiteral("Peso (KG)"), fields), 4, 0);
    dbePeso = ManifestEdit(fields, m_source, "dbePeso", "IDM_PESO");
    g->addWidget(dbePeso, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("Lacre"), fields), 4, 3);
    dbeLacre = ManifestEdit(fields, m_source, "dbeLacre", "IDM_LACRE");
    g->addWidget(dbeLacre, 4, 4);
    g->addWidget(new QLabel(QStringLiteral("Cidade Descarregamento"), fields), 5, 0);
    dbeCityId = ManifestEdit(fields, m_source, "dbeCityId", "CIT_ID");
    DigitsOnly(dbeCityId);
    g->addWidget(dbeCityId, 5, 1);
    btnCity = new BitButton(QStringLiteral("..."), fields);
    btnCity->setObjectName(QStringLiteral("btnCity"));
    g->addWidget(btnCity, 5, 2);
    g->addWidget(ManifestEdit(fields, m_source, "dbeCityName", "CIT_NAME", true), 5, 3);
    g->addWidget(ManifestEdit(fields, m_source, "dbeCityUf", "CIT_UF", true), 5, 4);
    finishLayout(fields);
    resize(640, 260);

    // Returns false on both paths. A refusal keeps the focus on the code; on success the focus has
    // already gone to the weight, past the search button, and true would move it one step further.
    onEnter(dbeSaleId, [this] {
        if (!ShowOutcome(this, m_editing.CheckInvoice()))
            return false;
        dbePeso->setFocus();
        return false;
    });
    // Goes straight to the save button, passing over the unloading city, so Enter alone leads from
    // code to weight to seal to save. False keeps keyPressEvent from stepping on from the button.
    onEnter(dbeLacre, [this] {
        btnGravar->setFocus();
        return false;
    });
    onEnter(dbeCityId, [this] { return ShowOutcome(this, m_editing.CheckUnloadingCity()); });
    ConnectGuarded(btnSale, &QPushButton::clicked, this, &TFrmItemDriveManifest::btnSaleClick);
    ConnectGuarded(btnCity, &QPushButton::clicked, this, &TFrmItemDriveManifest::btnCityClick);
}

// An empty map means nothing was chosen, and the row is left untouched.
void TFrmItemDriveManifest::btnSaleClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Venda"), skDriveSale);
    if (row.isEmpty())
        return;
    // The code goes into both the edit and the field, so neither still holds an older one when
    // CheckInvoice runs.
    dbeSaleId->setText(row.value(QStringLiteral("Codigo")).toString());
    m_rows->FieldByName(QStringLiteral("DVS_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    if (ShowOutcome(this, m_editing.CheckInvoice()))
        dbePeso->setFocus();
}

void TFrmItemDriveManifest::btnCityClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Cidades"), skCity);
    if (row.isEmpty())
        return;
    // CheckUnloadingCity takes no argument, so the chosen code has to be in the row before it is
    // called.
    m_rows->FieldByName(QStringLiteral("CIT_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    ShowOutcome(this, m_editing.CheckUnloadingCity());
}

// A refused post leaves the dialog open and m_saved false, so the user can correct the row, and a
// later cancel still drops it.
void TFrmItemDriveManifest::btnGravarClick()
{
    if (!ShowOutcome(this, m_editing.PostInvoice()))
        return;
    // Set before accept(), so that a close event finds the row already marked as saved.
    m_saved = true;
    accept();
}

TFrmItemConductor::TFrmItemConductor(DriveManifestEditing& editing, TDmDriveManifest& dm, QWidget* parent)
    : TFrmManifestRowDialog(editing, dm.cdsItemConductor, parent)
{
    setObjectName(QStringLiteral("FrmItemConductor"));
    setWindowTitle(QStringLiteral("Condutor"));
    auto* fields = new QWidget(this);
    auto* g = new QGridLayout(fields);
    g->addWidget(new QLabel(QStringLiteral("Condutor"), fields), 0, 0);
    dbeConductorId = ManifestEdit(fields, m_source, "dbeConductorId", "CND_ID");
    DigitsOnly(dbeConductorId);
    g->addWidget(dbeConductorId, 0, 1);
    btnConductor = new BitButton(QStringLiteral("..."), fields);
    btnConductor->setObjectName(QStringLiteral("btnConductor"));
    g->addWidget(btnConductor, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("CPF"), fields), 1, 0);
    g->addWidget(ManifestEdit(fields, m_source, "dbeDoc", "CND_DOC", true), 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Nome"), fields), 2, 0);
    g->addWidget(ManifestEdit(fields, m_source, "dbeName", "CND_NAME", true), 2, 1, 1, 2);
    finishLayout(fields);
    resize(480, 180);
    // The outcome is the answer itself: a refused driver code keeps the focus, an accepted one
    // lets Enter move on.
    onEnter(dbeConductorId, [this] { return ShowOutcome(this, m_editing.CheckDriver()); });
    ConnectGuarded(btnConductor, &QPushButton::clicked, this, &TFrmItemConductor::btnConductorClick);
}

// Same path as the city search: the code is written to CND_ID first, then CheckDriver runs on the
// row. The focus is not moved.
void TFrmItemConductor::btnConductorClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Motorista"), skConductor);
    if (row.isEmpty())
        return;
    m_rows->FieldByName(QStringLiteral("CND_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    ShowOutcome(this, m_editing.CheckDriver());
}

// Closes only when PostDriver succeeds; otherwise the row stays pending and the dialog open.
void TFrmItemConductor::btnGravarClick()
{
    if (!ShowOutcome(this, m_editing.PostDriver()))
        return;
    m_saved = true;
    accept();
}

// The state list is not bound to m_source, unlike the edits of the other dialogs. It is filled
// from the row here and handed over only in btnGravarClick, so changing the choice doesn't touch
// the row before saving.
TFrmItemPerc::TFrmItemPerc(DriveManifestEditing& editing, TDmDriveManifest& dm, QWidget* parent)
    : TFrmManifestRowDialog(editing, dm.cdsItemPerc, parent)
{
    setObjectName(QStringLiteral("FrmItemPerc"));
    setWindowTitle(QStringLiteral("Percurso"));
    auto* fields = new QWidget(this);
    auto* g = new QGridLayout(fields);
    g->addWidget(new QLabel(QStringLiteral("UF Percurso"), fields), 0, 0);
    cbUf = new QComboBox(fields);
    cbUf->setObjectName(QStringLiteral("cbUf"));
    cbUf->addItems(DriveManifestStates());
    // Adding items to an empty combo box selects the first one. Resetting to -1 makes a row
    // without a state show no choice instead of the first state.
    cbUf->setCurrentIndex(-1);
    const DataField* uf = dm.cdsItemPerc->FindField(QStringLiteral("IMP_UF"));
    // Trimmed because the text must match a list item exactly: "SP " would find nothing, "SP" is
    // selected. A text that isn't in the list leaves the index at -1.
    if (uf && !uf->isNull())
        cbUf->setCurrentText(uf->asString().trimmed());
    g->addWidget(cbUf, 0, 1);
    finishLayout(fields);
    resize(320, 120);
}

// With nothing selected an empty string is passed, and PostRouteState's outcome decides whether
// the dialog may close.
void TFrmItemPerc::btnGravarClick()
{
    if (!ShowOutcome(this, m_editing.PostRouteState(cbUf->currentIndex() < 0 ? QString() : cbUf->currentText())))
        return;
    m_saved = true;
    accept();
}
