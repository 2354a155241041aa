/*
 * Edits an electronic manifest with its invoices, drivers and route states, and drives its
 * sending, closing, cancelling and printing. The window keeps little state of its own: m_dm holds
 * the datasets, m_editing changes them, and m_service handles the fiscal steps. Dataset signals
 * lead back to refresh, which sets buttons, captions and totals from the current data. The access
 * key in DVM_KEYACCESS decides much of the behaviour: without it the main button sends and delete
 * removes the manifest, with it they print and cancel. The transport and end-state combos are not
 * bound, so load fills them and saving reads them.
 */
#include "taxfiles/forms/TFrmDriveManifestEletronic.h"

#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "invoicing/PrintSaleDocument.h"
#include "invoicing/forms/TFrmPrintSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/PanelStatusBar.h"
#include "taxfiles/DriveManifestEditing.h"
#include "taxfiles/DriveManifestService.h"
#include "taxfiles/TDmDriveManifest.h"
#include "taxfiles/forms/TFrmItemDriveManifest.h"
#include "taxfiles/forms/TitledColumn.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Shows the wait cursor for the life of the object, so it is taken back on each return path and on
// an exception. Qt stacks override cursors, so this nests with the one set by the service's busy
// callback.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Name under which the invoice grid's columns are kept for a user. The constructor and
// ColunasClick must use the same one, or a chosen layout would not be found again.
const char* const kGridName = "GRIDMANIF";

// The transport combo's items and the letters they store.
const QStringList& TransportItems()
{
    // The order must match kTransportLetters, because load and btnPostClick translate between the
    // two by index alone.
    static const QStringList items{QStringLiteral("RODOVIARIO"), QStringLiteral("AEREO"), QStringLiteral("AQUAVIARIO"),
                                   QStringLiteral("FERROVIARIO")};
    return items;
}
// Stored letter for each combo index. AQUAVIARIO at index 2 is stored as 'Q', as 'A' already
// stands for AEREO.
const char kTransportLetters[] = {'R', 'A', 'Q', 'F'};

// Trimmed text of a field. A closed dataset, an absent field and a null value all give an empty
// string, so callers can test isEmpty() without checking the dataset first.
QString text(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.Active() ? ds.FindField(QString::fromLatin1(name)) : nullptr;
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// Asks for the reason of a cancellation. Dismissing the dialog and entering only blanks both give
// an empty string, which cancelManifest takes as a change of mind.
QString askReason(QWidget* parent)
{
    bool ok = false;
    const QString reason = QInputDialog::getMultiLineText(parent, QStringLiteral("Motivo de Cancelamento"),
                                                          QStringLiteral("Motivo"), QString(), &ok);
    return ok ? reason.trimmed() : QString();
}

} // namespace

TFrmDriveManifestEletronic::TFrmDriveManifestEletronic(QWidget* parent)
    : TFrmPadraoCad1(parent), m_dm(std::make_unique<TDmDriveManifest>(CurrentSession().connection())), m_conexao(DmConexao)
{
    setObjectName(QStringLiteral("FrmDriveManifestEletronic"));
    setWindowTitle(QStringLiteral("Manifesto Eletrônico"));
    resize(1000, 600);
    // Without a shared connection module the window creates its own and keeps it in m_ownConexao;
    // m_conexao is the plain pointer used from here on in both cases.
    if (!m_conexao) {
        m_ownConexao = std::make_unique<TDmConexao>();
        m_conexao = m_ownConexao.get();
    }
    // The service has to exist before the editing object, which is given a reference to it.
    m_service = std::make_unique<DriveManifestService>(*m_dm, *m_conexao);
    // Each call with true pushes a cursor and each call with false pops one, so the calls must
    // come in pairs or the wait cursor stays on.
    m_service->SetBusy([](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    m_editing = std::make_unique<DriveManifestEditing>(*m_dm, *m_conexao, *m_service);
    // Held in a member so that the prompt can be replaced; cancelManifest goes through the member
    // and does not call askReason directly.
    askCancelReason = askReason;
    m_source = new DataSource(this, m_dm->cdsDriveManifest);

    auto* layout = new QVBoxLayout(pnDados);
    auto* header = new QWidget(pnDados);
    header->setObjectName(QStringLiteral("pnHeader"));
    auto* g = new QGridLayout(header);
    const auto label = [header, g](const char* t, int row, int col) { g->addWidget(new QLabel(QString::fromUtf8(t), header), row, col); };
    const auto button = [header](const char* name) {
        auto* b = new BitButton(QStringLiteral("..."), header);
        b->setObjectName(QString::fromLatin1(name));
        // Without a focus policy a click on the button leaves the focus in the field being edited.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(b->sizeHint().width());
        return b;
    };
    label("Empresa", 0, 0);
    dbeCompanyId = ManifestEdit(header, m_source, "dbeCompanyId", "COP_ID");
    DigitsOnly(dbeCompanyId);
    g->addWidget(dbeCompanyId, 0, 1);
    btnCompany = button("btnCompany");
    g->addWidget(btnCompany, 0, 2);
    g->addWidget(ManifestEdit(header, m_source, "dbeCompanyName", "COP_NAME", true), 0, 3, 1, 3);
    g->addWidget(ManifestEdit(header, m_source, "dbeCompanyCity", "CITCOMPANY", true), 0, 6);
    g->addWidget(ManifestEdit(header, m_source, "dbeCompanyUf", "CITUF", true), 0, 7);
    label("Cliente", 1, 0);
    dbeCustomerId = ManifestEdit(header, m_source, "dbeCustomerId", "PEO_ID");
    DigitsOnly(dbeCustomerId);
    g->addWidget(dbeCustomerId, 1, 1);
    btnCustomer = button("btnCustomer");
    g->addWidget(btnCustomer, 1, 2);
    g->addWidget(ManifestEdit(header, m_source, "dbeCustomerName", "PEO_NAME", true), 1, 3, 1, 2);
    g->addWidget(ManifestEdit(header, m_source, "dbeCustomerDoc", "PEO_DOC", true), 1, 5);
    g->addWidget(ManifestEdit(header, m_source, "dbeCustomerCity", "CIT_NAME", true), 1, 6);
    g->addWidget(ManifestEdit(header, m_source, "dbeCustomerUf", "CIT_UF", true), 1, 7);
    label("Data Emissão", 2, 0);
    dbeDate = new DBDateEdit(header);
    dbeDate->setObjectName(QStringLiteral("dbeDate"));
    dbeDate->setDataSource(m_source);
    dbeDate->setDataField(QStringLiteral("DVM_DATE"));
    g->addWidget(dbeDate, 2, 1);
    label("Veículo", 2, 3);
    dbeVehicleId = ManifestEdit(header, m_source, "dbeVehicleId", "VHC_ID");
    DigitsOnly(dbeVehicleId);
    g->addWidget(dbeVehicleId, 2, 4);
    btnVehicle = button("btnVehicle");
    g->addWidget(btnVehicle, 2, 5);
    g->addWidget(ManifestEdit(header, m_source, "dbeOwnerName", "VHC_NAMEPROP", true), 2, 6);
    g->addWidget(ManifestEdit(header, m_source, "dbePlaque", "VHC_PLAQUE", true), 2, 7);
    label("CIOT", 3, 0);
    dbeCiot = ManifestEdit(header, m_source, "dbeCiot", "DVM_CIOT");
    dbeCiot->setCharLimit(12);
    g->addWidget(dbeCiot, 3, 1);
    label("Modal", 3, 3);
    cbTransport = new QComboBox(header);
    cbTransport->setObjectName(QStringLiteral("cbTransport"));
    cbTransport->addItems(TransportItems());
    // Index -1 shows no choice. The combo has no data binding, so it stays blank until load or
    // btnInsertClick selects an entry.
    cbTransport->setCurrentIndex(-1);
    g->addWidget(cbTransport, 3, 4);
    label("UF Encerramento", 3, 6);
    cbUfEnd = new QComboBox(header);
    cbUfEnd->setObjectName(QStringLiteral("cbUfEnd"));
    cbUfEnd->addItems(DriveManifestStates());
    cbUfEnd->setCurrentIndex(-1);
    g->addWidget(cbUfEnd, 3, 7);
    rgEmitter = new DBRadioGroup(QStringLiteral(" Transporte "), header);
    rgEmitter->setObjectName(QStringLiteral("rgEmitter"));
    rgEmitter->setItems({QStringLiteral("Carga Própria"), QStringLiteral("Transportadora")}, 2);
    // The stored letters follow the order of the items: "C" for Carga Própria, "T" for
    // Transportadora.
    rgEmitter->setStorage({ChoiceStorage::Values, {QStringLiteral("C"), QStringLiteral("T")}});
    rgEmitter->setDataSource(m_source);
    rgEmitter->setDataField(QStringLiteral("DVM_MFETYPEEMITENTE"));
    g->addWidget(rgEmitter, 4, 0, 1, 4);
    lblNumber = new QLabel(QStringLiteral("Nro MF-E"), header);
    g->addWidget(lblNumber, 4, 4);
    dbeNumber = ManifestEdit(header, m_source, "dbeNumber", "DVM_NUMBER", true);
    g->addWidget(dbeNumber, 4, 5);
    lblKey = new QLabel(QStringLiteral("Chave"), header);
    g->addWidget(lblKey, 5, 4);
    dbeKey = ManifestEdit(header, m_source, "dbeKey", "DVM_KEYACCESS", true);
    g->addWidget(dbeKey, 5, 5, 1, 3);
    layout->addWidget(header);

    pgcItens = new QTabWidget(pnDados);
    pgcItens->setObjectName(QStringLiteral("pgcItens"));
    // Builds one tab with a grid over `rows` and its three buttons, returns the grid and hands the
    // buttons back through the reference parameters. Object names come from the prefix: "Nfe"
    // gives btnIncluirNfe, btnAlterarNfe and btnExcluirNfe. The order of the calls fixes the tab
    // numbers, and editRow, deleteRow and btnPostClick rely on 0 for invoices, 1 for drivers and 2
    // for route states.
    const auto page = [this](const char* title, ClientDataSet* rows, const char* gridName, QList<DBGridColumn> columns,
                             const char* prefix, BitButton*& add, BitButton*& edit, BitButton*& del) {
        auto* w = new QWidget(pgcItens);
        auto* v = new QVBoxLayout(w);
        auto* grid = new DBGrid(w);
        grid->setObjectName(QString::fromLatin1(gridName));
        grid->setDataSource(new DataSource(this, rows));
        grid->setColumns(columns);
        v->addWidget(grid);
        auto* buttons = new QWidget(w);
        buttons->setObjectName(QStringLiteral("pn") + QString::fromLatin1(prefix));
        auto* h = new QHBoxLayout(buttons);
        add = new BitButton(QStringLiteral("Incluir"), buttons);
        add->setObjectName(QStringLiteral("btnIncluir") + QString::fromLatin1(prefix));
        edit = new BitButton(QStringLiteral("Alterar"), buttons);
        edit->setObjectName(QStringLiteral("btnAlterar") + QString::fromLatin1(prefix));
        del = new BitButton(QStringLiteral("Excluir"), buttons);
        del->setObjectName(QStringLiteral("btnExcluir") + QString::fromLatin1(prefix));
        h->addWidget(add);
        h->addWidget(edit);
        h->addWidget(del);
        h->addStretch();
        v->addWidget(buttons);
        pgcItens->addTab(w, QString::fromUtf8(title));
        return grid;
    };
    grdNfe = page("Dados da Nota", m_dm->cdsItemDriveManifest, "grdNfe",
                  {TitledColumn("DVS_NUMBER", "Nro NF-e"), TitledColumn("DVS_KEYACCESS", "Chave NFe"),
                   TitledColumn("CIT_NAME", "Cidade Descarregamento"), TitledColumn("CIT_UF", "UF"),
                   TitledColumn("IDM_PESO", "Peso (KG)"), TitledColumn("IDM_LACRE", "Lacre"),
                   TitledColumn("DVS_VALUETOTGERAL", "Total NF-e")},
                  "Nfe", btnIncluirNfe, btnAlterarNfe, btnExcluirNfe);
    grdConductor = page("Condutor", m_dm->cdsItemConductor, "grdConductor",
                        {TitledColumn("CND_DOC", "CPF"), TitledColumn("CND_NAME", "Nome Condutor")}, "Condutor",
                        btnIncluirCondutor, btnAlterarCondutor, btnExcluirCondutor);
    grdPerc = page(" Percurso ", m_dm->cdsItemPerc, "grdPerc", {TitledColumn("IMP_UF", "UF Percurso")}, "Perc",
                   btnIncluirPerc, btnAlterarPerc, btnExcluirPerc);
    auto* notes = new QWidget(pgcItens);
    auto* nv = new QVBoxLayout(notes);
    dbmNote = new DBMemo(notes);
    dbmNote->setObjectName(QStringLiteral("dbmNote"));
    dbmNote->setDataSource(m_source);
    dbmNote->setDataField(QStringLiteral("DVM_NOTE"));
    nv->addWidget(dbmNote);
    // This becomes tab 3, the index refresh uses to enable the notes only while editing.
    pgcItens->addTab(notes, QStringLiteral("Observações"));
    layout->addWidget(pgcItens, 1);

    auto* totals = new QWidget(pnDados);
    totals->setObjectName(QStringLiteral("pnTotals"));
    auto* th = new QHBoxLayout(totals);
    // Adds a caption and an empty value label side by side; refresh fills the returned label.
    const auto total = [totals, th](const char* caption, const char* name) {
        th->addWidget(new QLabel(QString::fromUtf8(caption), totals));
        auto* l = new QLabel(totals);
        l->setObjectName(QString::fromLatin1(name));
        th->addWidget(l);
        return l;
    };
    lblQtdeNfe = total("Qtde NF-e", "lblQtdeNfe");
    lblQtdeProduto = total("Qtde Produto(s)", "lblQtdeProduto");
    lblPeso = total("Peso (KG)", "lblPeso");
    lblValorTotal = total("Valor Total NF-e(s)", "lblValorTotal");
    th->addStretch();
    layout->addWidget(totals);
    stbManifest = new PanelStatusBar({220, 220, 240}, pnDados);
    stbManifest->setObjectName(QStringLiteral("stbManifest"));
    stbManifest->setSizeGripEnabled(false);
    layout->addWidget(stbManifest);

    btnMfe = addButton(QStringLiteral("btnMfe"), QStringLiteral("&Processar MF-e"));
    btnEncerrar = addButton(QStringLiteral("btnEncerrar"), QStringLiteral("Encer&rar"));
    // Closing makes sense only for a transmitted manifest, so the button stays hidden until
    // refresh finds an access key.
    btnEncerrar->hide();

    TestService1 = new QAction(QStringLiteral("Testar Serviço"), this);
    TestService1->setObjectName(QStringLiteral("TestService1"));
    Colunas1 = new QAction(QStringLiteral("Definir Colunas"), this);
    Colunas1->setObjectName(QStringLiteral("Colunas1"));
    addAction(TestService1);
    addAction(Colunas1);
    // With this policy Qt builds the context menu from the window's own actions, which is why the
    // two were added to it above.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    ConnectGuarded(btnMfe, &QPushButton::clicked, this, &TFrmDriveManifestEletronic::btnMfeClick);
    ConnectGuarded(btnEncerrar, &QPushButton::clicked, this, &TFrmDriveManifestEletronic::btnEncerrarClick);
    ConnectGuarded(TestService1, &QAction::triggered, this, &TFrmDriveManifestEletronic::TestServiceClick);
    ConnectGuarded(Colunas1, &QAction::triggered, this, &TFrmDriveManifestEletronic::ColunasClick);
    ConnectGuarded(btnCompany, &QPushButton::clicked, this, [this] { searchLookup(dbeCompanyId); });
    ConnectGuarded(btnCustomer, &QPushButton::clicked, this, [this] { searchLookup(dbeCustomerId); });
    ConnectGuarded(btnVehicle, &QPushButton::clicked, this, [this] { searchLookup(dbeVehicleId); });
    // The first argument is the tab number, which editRow and deleteRow use as an index into their
    // dataset arrays.
    ConnectGuarded(btnIncluirNfe, &QPushButton::clicked, this, [this] { editRow(0, true); });
    ConnectGuarded(btnAlterarNfe, &QPushButton::clicked, this, [this] { editRow(0, false); });
    ConnectGuarded(btnExcluirNfe, &QPushButton::clicked, this, [this] { deleteRow(0); });
    ConnectGuarded(btnIncluirCondutor, &QPushButton::clicked, this, [this] { editRow(1, true); });
    ConnectGuarded(btnAlterarCondutor, &QPushButton::clicked, this, [this] { editRow(1, false); });
    ConnectGuarded(btnExcluirCondutor, &QPushButton::clicked, this, [this] { deleteRow(1); });
    ConnectGuarded(btnIncluirPerc, &QPushButton::clicked, this, [this] { editRow(2, true); });
    ConnectGuarded(btnAlterarPerc, &QPushButton::clicked, this, [this] { editRow(2, false); });
    ConnectGuarded(btnExcluirPerc, &QPushButton::clicked, this, [this] { deleteRow(2); });

    // The window follows the manifest and its rows as they change.
    for (ClientDataSet* ds : {m_dm->cdsDriveManifest, m_dm->cdsItemDriveManifest, m_dm->cdsItemConductor, m_dm->cdsItemPerc}) {
        // As these signals call refresh, refresh must not write to any of the four datasets, or it
        // would set itself off again.
        connect(ds, &ClientDataSet::stateChanged, this, [this] { refresh(); });
        connect(ds, &ClientDataSet::dataChanged, this, [this] { refresh(); });
        connect(ds, &ClientDataSet::fieldChanged, this, [this] { refresh(); });
    }
    pgcItens->setCurrentIndex(0);
    // Runs after the grid got its default columns, so that the user's own layout is applied over
    // them.
    ApplyGridColumns(m_dm->Connection(), grdNfe, QString::fromLatin1(kGridName), QString::number(CurrentSession().user().id));
    refresh();
}

TFrmDriveManifestEletronic::~TFrmDriveManifestEletronic()
{
    // Closed in the destructor body, while the widgets and m_editing still exist, because a change
    // signal from the dataset runs refresh, which uses both.
    m_dm->cdsDriveManifest->Close();
}

// Derives the whole look of the window from the datasets and the editing state, so it can be
// called at any time and in any order. With no manifest the text lookups give empty strings and
// the dependent parts are hidden, blank or disabled.
void TFrmDriveManifestEletronic::refresh()
{
    const ClientDataSet& h = *m_dm->cdsDriveManifest;
    const bool has = m_dm->HasManifest();
    const bool editing = m_editing->Editing();
    const bool items = m_editing->ItemsEnabled();
    for (BitButton* b : {btnIncluirNfe, btnAlterarNfe, btnExcluirNfe, btnIncluirCondutor, btnAlterarCondutor,
                         btnExcluirCondutor, btnIncluirPerc, btnAlterarPerc, btnExcluirPerc})
        b->setEnabled(items);
    // An access key marks the manifest as transmitted. This one flag switches the main button from
    // sending to printing, shows the key and the closing button, and turns delete into cancel; the
    // click handlers test the same field, so captions and actions agree.
    const bool transmitted = has && !text(h, "DVM_KEYACCESS").isEmpty();
    btnMfe->setEnabled(has && !editing);
    btnMfe->setText(transmitted ? QStringLiteral("&DAMF-e") : QStringLiteral("&Processar MF-e"));
    lblKey->setVisible(transmitted);
    dbeKey->setVisible(transmitted);
    btnEncerrar->setVisible(transmitted);
    const bool numbered = has && !text(h, "DVM_NUMBER").isEmpty();
    // A manifest can have a number before it has a key; the number is then shown while the key
    // stays hidden.
    lblNumber->setVisible(numbered || transmitted);
    dbeNumber->setVisible(numbered || transmitted);
    pgcItens->setTabEnabled(3, editing);
    btnDelete->setText(transmitted ? QStringLiteral("Canc. MF-&E") : QStringLiteral("&Excluir"));
    const QString status = DriveManifestStatusText(text(h, "DVM_STATUS"));
    stbManifest->setPanelText(0, has && !status.isEmpty() && status != QLatin1String("Encerrado")
                                     ? QStringLiteral("Situação: ") + status
                                     : (has ? QStringLiteral("Situação: ") : QString()));
    const QString environment = text(h, "COP_MFEWEBENVIRON");
    // Only "H" and "P" are known here; another value or none leaves the panel empty.
    stbManifest->setPanelText(1, environment == QLatin1String("H")   ? QStringLiteral(" WebServer: HOMOLOGAÇÃO")
                                 : environment == QLatin1String("P") ? QStringLiteral(" WebServer: PRODUÇÃO")
                                                                     : QString());
    const QString mode = text(h, "DVM_MODEEMISSION");
    stbManifest->setPanelText(2, mode.isEmpty() ? QString() : QStringLiteral(" Forma de Emissão: ") + mode);
    const ClientDataSet& rows = *m_dm->cdsItemDriveManifest;
    // Unlike text(), this takes displayText(), so the totals appear with the formatting of their
    // field.
    const auto aggregate = [&rows](const char* name) {
        const DataField* f = rows.Active() ? rows.FindField(QString::fromLatin1(name)) : nullptr;
        return f && !f->isNull() ? f->displayText() : QString();
    };
    // A closed dataset shows a blank count, an open one without rows shows 0.
    lblQtdeNfe->setText(rows.Active() ? QString::number(rows.RecordCount()) : QString());
    lblQtdeProduto->setText(aggregate("TOTALQTDE"));
    lblPeso->setText(aggregate("TOTALPESO"));
    lblValorTotal->setText(aggregate("TOTALGERAL"));
}

// Loads a manifest through m_editing and then sets the two unbound combos from its fields. When
// loading fails the focus goes to the code field and the combos keep their former choice.
void TFrmDriveManifestEletronic::load(int manifestId, int companyId)
{
    const Outcome loaded = m_editing->Load(manifestId, companyId);
    if (!loaded.ok()) {
        edtCodigo->setFocus();
        refresh();
        return;
    }
    const QString letter = text(*m_dm->cdsDriveManifest, "DVM_MFETYPETRANSPORT");
    // Reset first, so that an empty or unknown letter leaves the combo blank. A stored "Q" matches
    // at i = 2 and selects AQUAVIARIO.
    cbTransport->setCurrentIndex(-1);
    for (int i = 0; i < 4; ++i)
        if (letter == QLatin1Char(kTransportLetters[i]))
            cbTransport->setCurrentIndex(i);
    // findText gives -1 for a state that is not in the list, which clears the combo.
    cbUfEnd->setCurrentIndex(cbUfEnd->findText(text(*m_dm->cdsDriveManifest, "DVM_UFDESC")));
    refresh();
}

void TFrmDriveManifestEletronic::btnInsertClick()
{
    const Session& s = CurrentSession();
    // The COMPANY parameter comes first; if it is missing or no number, toInt gives 0 and the
    // session's company is used.
    int company = GetSystemParameter(m_dm->Connection(), QStringLiteral("COMPANY"), QString()).toInt();
    if (company <= 0)
        company = s.company().id;
    const Outcome started = m_editing->New(s.user().id, s.user().login, company);
    if (!ShowOutcome(this, started))
        return;
    TFrmPadraoCad1::btnInsertClick();
    edtCodigo->clear();
    // A new manifest starts with the first entry, RODOVIARIO, so it is saved with the letter 'R'
    // unless the user picks another.
    cbTransport->setCurrentIndex(0);
    cbUfEnd->setCurrentIndex(-1);
    pgcItens->setCurrentIndex(0);
    // A company name already filled in means that the company was accepted, so typing starts at
    // the customer.
    FocusControl(text(*m_dm->cdsDriveManifest, "COP_NAME").isEmpty() ? static_cast<QWidget*>(dbeCompanyId) : dbeCustomerId);
    refresh();
}

void TFrmDriveManifestEletronic::btnEditClick()
{
    const Outcome edit = m_editing->Edit();
    // Nothing ends the click without a message; other failures are shown and leave the form out of
    // editing.
    if (edit.kind == Outcome::Nothing || !ShowOutcome(this, edit))
        return;
    TFrmPadraoCad1::btnEditClick();
    edtCodigo->clear();
    refresh();
}

void TFrmDriveManifestEletronic::btnPostClick()
{
    // No choice, index -1, is passed on as an empty letter, and the end state likewise, so that
    // Save decides whether they may be missing.
    const int index = cbTransport->currentIndex();
    const QString letter = index >= 0 && index < 4 ? QString(QLatin1Char(kTransportLetters[index])) : QString();
    const QString endState = cbUfEnd->currentIndex() < 0 ? QString() : cbUfEnd->currentText();
    const OutcomeWith<int> saved = m_editing->Save(endState, letter);
    if (saved.kind == Outcome::Nothing)
        return;
    if (saved.refused()) {
        // A manifest without invoices or drivers points at the page to add them.
        const int page = saved.field == QLatin1String("IDM_ID") ? 0 : saved.field == QLatin1String("CND_ID") ? 1 : -1;
        if (page < 0) {
            ShowOutcome(this, saved);
            return;
        }
        pgcItens->setCurrentIndex(page);
        // The missing rows have no edit field to focus, so the lambda names the page's add button
        // as the widget to go to.
        ShowOutcome(this, saved, [this, page](const QString&) -> QWidget* { return page == 0 ? btnIncluirNfe : btnIncluirCondutor; });
        return;
    }
    if (!ShowOutcome(this, saved))
        return; // stays in editing
    TFrmPadraoCad1::btnPostClick();
    // Read while the saved manifest is still the current one, since the reload below needs its
    // company as well as its number.
    const int company = m_dm->CompanyId();
    edtCodigo->setText(QString::number(saved.value));
    if (MsgConfirm(QStringLiteral("Deseja Processar MF-e ?")))
        processManifest();
    else
        MsgInformation(QStringLiteral("MF-e não processada !"));
    // Reloaded whichever answer was given, so the window shows the manifest as it is stored after
    // saving and processing.
    load(saved.value, company);
}

void TFrmDriveManifestEletronic::btnCancelClick()
{
    // The dataset changes are dropped before the base form leaves editing. The combos are cleared
    // by hand because no data binding does it for them.
    m_editing->Cancel();
    TFrmPadraoCad1::btnCancelClick();
    cbTransport->setCurrentIndex(-1);
    cbUfEnd->setCurrentIndex(-1);
    edtCodigo->setFocus();
    refresh();
}

void TFrmDriveManifestEletronic::btnDeleteClick()
{
    if (!m_dm->HasManifest())
        return;
    // A manifest with an access key is not deleted: it takes the cancelling path, just as the
    // button's caption then says.
    if (!text(*m_dm->cdsDriveManifest, "DVM_KEYACCESS").isEmpty()) {
        cancelManifest();
        return;
    }
    // The action is called with the answers collected so far, so Delete learns whether the user
    // has confirmed.
    const Outcome deleted = RunConfirmed(this, [this](const Confirmations& answers) { return m_editing->Delete(answers.any()); });
    if (deleted.ok())
        TFrmPadraoCad1::btnDeleteClick();
    refresh();
}

void TFrmDriveManifestEletronic::cancelManifest()
{
    const QString status = text(*m_dm->cdsDriveManifest, "DVM_STATUS");
    if (status == QLatin1String("C")) {
        MsgWarning(QStringLiteral("MF-e Cancelado! "));
        return;
    }
    if (status == QLatin1String("E")) {
        MsgWarning(QStringLiteral("MF-e Encerrado! "));
        return;
    }
    // Only a processed manifest, status "P", can be cancelled. "C" and "E" were explained above,
    // and the remaining values end here without a message.
    if (status != QLatin1String("P"))
        return;
    if (!MsgConfirm(QStringLiteral("Manifesto fiscal já processado, Deseja Cancelar ? ")))
        return;
    // With no prompt set the reason stays empty, and an empty reason means that nothing is
    // cancelled.
    const QString reason = askCancelReason ? askCancelReason(this) : QString();
    if (reason.trimmed().isEmpty()) {
        MsgInformation(QStringLiteral("MF-e não Cancelado !"));
        edtCodigo->setFocus();
        return;
    }
    // Created only after the questions, so that the dialogs above appear with the normal cursor.
    const WaitCursor wait;
    ShowOutcome(this, m_service->CancelDriveManifest(reason));
    edtCodigo->setFocus();
    refresh();
}

// Puts the chosen code into the field and remembers its company, but does not load the manifest.
// Loading happens on Enter in FormKeyDown, which uses both values.
void TFrmDriveManifestEletronic::btnSearchClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Manifesto"), skDriveManifest);
    if (row.isEmpty())
        return;
    edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
    m_searchedCompany = row.value(QStringLiteral("Empresa")).toInt();
}

void TFrmDriveManifestEletronic::processManifest()
{
    const ClientDataSet& h = *m_dm->cdsDriveManifest;
    const int company = m_dm->CompanyId();
    // Fills cdsCompany, from which the folder and the emission mode are read below; the call
    // therefore has to come before those reads.
    m_conexao->LoadCompanyMail(company);
    const ClientDataSet& row = *m_conexao->cdsCompany;
    const QString folder = row.IsEmpty() ? QString() : text(row, "COP_PATHXML");
    // mkpath creates missing parent folders and also succeeds when the folder already exists, so
    // this stops only when it cannot be made. An empty path skips the step.
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        MsgError(QStringLiteral(" Diretório inexiste para Gerar MF-E: ") + folder);
        return;
    }
    // A manifest made in normal mode is not sent while the company is set to SVCAN; the two modes
    // have to agree before anything is transmitted.
    if (!row.IsEmpty() && text(row, "COP_MODEEMISSION") == QLatin1String("SVCAN") &&
        text(h, "COP_MFEMODEEMISSION") == QLatin1String("NORMAL")) {
        MsgWarning(QStringLiteral("MF-e feita em Modo NORMAL e Sistema configurado pra usar Modo SCAN!"));
        return;
    }
    const Outcome sent = m_service->SendDriveManifest(m_dm->ManifestId(), company);
    // Runs before the result is looked at, so the key, the number and the status are up to date
    // even when sending failed.
    refresh();
    // Only a clean success goes on to printing; a success with warnings is shown through
    // ShowOutcome and stops there.
    if (sent.ok() && !sent.warns) {
        MsgWarning(sent.message);
        // Relies on DVM_KEYACCESS being filled by now, because btnMfeClick sends the manifest
        // again when it finds the key empty.
        btnMfeClick(); // the print, now that the manifest has its key
        return;
    }
    ShowOutcome(this, sent);
}

// One button for two steps: without an access key it sends the manifest, with one it prints the
// document. Unsaved edits block both, so what is sent or printed is what was saved.
void TFrmDriveManifestEletronic::btnMfeClick()
{
    if (!m_dm->HasManifest() || m_editing->Editing())
        return;
    const ClientDataSet& h = *m_dm->cdsDriveManifest;
    if (text(h, "DVM_KEYACCESS").isEmpty()) {
        processManifest();
        return;
    }
    const QString status = text(h, "DVM_STATUS");
    if (status == QLatin1String("C")) {
        MsgWarning(QStringLiteral("MF-e Cancelado! "));
        return;
    }
    if (status == QLatin1String("N")) {
        MsgWarning(QStringLiteral("MF-e Denegado! "));
        return;
    }
    // Without a protocol number there is nothing to print, and the click ends without a message.
    if (text(h, "DVM_NUMBERPROT").isEmpty())
        return;
    // When set, this callback takes the place of the print dialog altogether.
    if (printDocument) {
        printDocument();
        return;
    }
    auto* dialog = new TFrmPrintSale(this, ReadManifestDocument(*m_dm->cdsDriveManifest, *m_dm->cdsDriveManXml));
    dialog->setWindowTitle(QStringLiteral("DAMFE"));
    dialog->TypeDocument = QStringLiteral("M");
    dialog->exec();
}

void TFrmDriveManifestEletronic::btnEncerrarClick()
{
    if (!m_dm->HasManifest())
        return;
    ShowOutcome(this, m_service->CloseDriveManifest());
    // Needed after failures too, as the window has to show whatever state the service left behind.
    refresh();
}

void TFrmDriveManifestEletronic::TestServiceClick()
{
    // The test can run with no manifest loaded; company 0 is passed then.
    const Outcome tested = m_service->TestMdfeService(m_dm->HasManifest() ? m_dm->CompanyId() : 0);
    if (tested.ok() && !tested.warns) {
        MsgWarning(tested.message);
        return;
    }
    ShowOutcome(this, tested);
}

void TFrmDriveManifestEletronic::ColunasClick()
{
    ChooseGridColumns(this, m_dm->Connection(), grdNfe, QString::fromLatin1(kGridName),
                      QString::number(CurrentSession().user().id));
}

// Checks the field that Enter was pressed in. True tells FormKeyDown to move to the next widget;
// false means that the focus was already set here, or must stay because the check failed. With no
// manifest there is nothing to check and Enter simply moves on.
bool TFrmDriveManifestEletronic::checkLookup(QWidget* edit)
{
    ClientDataSet& h = *m_dm->cdsDriveManifest;
    if (!m_dm->HasManifest())
        return true;
    if (edit == dbeCompanyId) {
        if (text(h, "COP_ID").isEmpty()) {
            // An emptied company code must not leave the former company's name, city and state on
            // show beside it.
            for (const char* f : {"COP_NAME", "CITCOMPANY", "CITUF"})
                if (DataField* field = h.FindField(QString::fromLatin1(f)))
                    field->clear();
            return true;
        }
        if (!ShowOutcome(this, m_editing->CheckCompany()))
            return false;
        FocusControl(dbeCustomerId);
        return false;
    }
    if (edit == dbeCustomerId) {
        if (text(h, "PEO_ID").isEmpty())
            return true;
        const Outcome customer = m_editing->CheckCustomer();
        if (!customer.ok()) {
            // Outside editing a failed customer check still holds the focus, but shows no message.
            if (m_editing->Editing())
                ShowOutcome(this, customer);
            return false;
        }
        FocusControl(dbeDate);
        return false;
    }
    // The date has no lookup of its own; it only sends the focus straight to the vehicle code,
    // past the widgets between.
    if (edit == dbeDate) {
        FocusControl(dbeVehicleId);
        return false;
    }
    if (edit == dbeVehicleId) {
        if (text(h, "VHC_ID").isEmpty())
            return true;
        if (!ShowOutcome(this, m_editing->CheckVehicle()))
            return false;
        FocusControl(dbeCiot);
        return false;
    }
    return true;
}

// Opens the search that belongs to one of the three code fields, and only while editing, since the
// result is written to the manifest. A widget that is not in the table does nothing.
void TFrmDriveManifestEletronic::searchLookup(QWidget* edit)
{
    if (!m_editing->Editing())
        return;
    struct Lookup {
        QWidget* edit;
        const char* caption;
        int kind;
        const char* field;
    };
    const Lookup lookups[] = {{dbeCompanyId, "Consulta Empresa", skCompany, "COP_ID"},
                              {dbeCustomerId, "Consulta Clientes", skPeople, "PEO_ID"},
                              {dbeVehicleId, "Consulta Veículo", skVehicle, "VHC_ID"}};
    for (const Lookup& l : lookups) {
        if (l.edit != edit)
            continue;
        const QVariantMap row = RunSearchDialog(this, QString::fromUtf8(l.caption), l.kind);
        if (row.isEmpty())
            return;
        // Written to the dataset field, not to the edit, so checkLookup below reads the new code.
        // The chosen code then passes the same check as a typed one, and the focus moves on in the
        // same way.
        m_dm->cdsDriveManifest->FieldByName(QString::fromLatin1(l.field))->setValue(row.value(QStringLiteral("Codigo")));
        checkLookup(edit);
        return;
    }
}

// Handles F9 and Enter for the fields that need a lookup and passes other keys to the base form.
// `key` is a reference: setting it to 0 marks the key as used.
void TFrmDriveManifestEletronic::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    if (key == Qt::Key_F9 && (focus == dbeCompanyId || focus == dbeCustomerId || focus == dbeVehicleId)) {
        searchLookup(focus);
        key = 0;
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter in the code field loads a manifest only outside editing, as loading would replace
        // the one being changed.
        if (focus == edtCodigo && !isEditing()) {
            key = 0;
            bool ok = false;
            const int id = edtCodigo->text().trimmed().toInt(&ok);
            if (!ok)
                return;
            // The company of the last search wins over the COMPANY parameter, so a manifest of
            // another company found by searching loads under its own company.
            const int company = m_searchedCompany > 0
                                    ? m_searchedCompany
                                    : GetSystemParameter(m_dm->Connection(), QStringLiteral("COMPANY"), QString()).toInt();
            load(id, company);
            return;
        }
        if (focus == dbeCompanyId || focus == dbeCustomerId || focus == dbeVehicleId || focus == dbeDate) {
            // Evaluated before the key is cleared, and the focus advances only on true; otherwise
            // checkLookup has already chosen where it goes.
            const bool moveOn = checkLookup(focus);
            key = 0;
            if (moveOn)
                FocusNext();
            return;
        }
    }
    TFrmPadraoCad1::FormKeyDown(key, shift);
}

void TFrmDriveManifestEletronic::editRow(int page, bool append)
{
    // Same order as the tabs: invoices, drivers, route states. A new tab would need its place
    // here, in deleteRow and in the choices below.
    ClientDataSet* rows[] = {m_dm->cdsItemDriveManifest, m_dm->cdsItemConductor, m_dm->cdsItemPerc};
    const Outcome started = append ? (page == 0   ? m_editing->AppendInvoice()
                                      : page == 1 ? m_editing->AppendDriver()
                                                  : m_editing->AppendRouteState())
                                   : m_editing->EditRow(rows[page]);
    // The row has to be in insert or edit state before its dialog opens, so a failed start ends
    // here without one.
    if (!started.ok())
        return;
    std::unique_ptr<QDialog> dialog;
    if (page == 0)
        dialog = std::make_unique<TFrmItemDriveManifest>(*m_editing, *m_dm, this);
    else if (page == 1)
        dialog = std::make_unique<TFrmItemConductor>(*m_editing, *m_dm, this);
    else
        dialog = std::make_unique<TFrmItemPerc>(*m_editing, *m_dm, this);
    dialog->exec();
    // The dialog's result is not read. Whatever way it was closed, a row still being inserted or
    // edited is given up here, so that no half-filled row stays open.
    m_editing->CancelRow(rows[page]);
    refresh();
}

// Deletes the current row of the tab's dataset. There is no question here; the buttons that lead
// to it are enabled only while m_editing allows changes to the items.
void TFrmDriveManifestEletronic::deleteRow(int page)
{
    ClientDataSet* rows[] = {m_dm->cdsItemDriveManifest, m_dm->cdsItemConductor, m_dm->cdsItemPerc};
    m_editing->DeleteRow(rows[page]);
    refresh();
}
