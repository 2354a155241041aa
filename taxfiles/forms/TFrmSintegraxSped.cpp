/*
 * Produces two tax files from one window, Sintegra on the first tab and SPED Fiscal on the second,
 * and mails the Sintegra result. The process button looks at the current tab, gathers that tab's
 * controls into a request and passes it to the matching generator. Each generator hands back an
 * outcome with a path, and the file is read from there into the tab's text view. The Sintegra text
 * also acts as state: mailing needs it to be filled, and a sent mail clears it and removes the
 * text files from the folder.
 */
#include "taxfiles/forms/TFrmSintegraxSped.h"

#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "registrations/TDmBasic.h"
#include "taxfiles/SintegraRunner.h"
#include "taxfiles/SpedFiscalFile.h"
#include "taxfiles/forms/TFrmImportTxt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Goes through DmBasic() each time, so the form stores no connection.
DbConnection& connection()
{
    return DmBasic().connection();
}

// The Sintegra e-mail kind of the e-mail dialog.
constexpr int kSintegraMail = 6;

// The end of the month comes from LastOfMonth; together they give the default period of both tabs.
QDate FirstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

// Takes the length of the month from the date itself, so leap years come out right: 10 February
// 2024 gives the 29th, and the same day in 2023 gives the 28th.
QDate LastOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

// Ties the wait cursor to a block. The destructor restores it on any way out, an exception
// included, which keeps Qt's stack of override cursors balanced.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression. The name is read as Latin-1, which suits the plain ASCII names used here.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The caption is decoded as UTF-8 because several captions carry accents.
QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool checked)
{
    auto* box = Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
    box->setChecked(checked);
    return box;
}

// The items go in before the index is set; on an empty combo the index would not take.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items, int current)
{
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItems(items);
    combo->setCurrentIndex(current);
    return combo;
}

// Runs the dialog's own loop and leaves the object alive, so btnAdjustClick can still read
// MailSent afterwards.
void ShowModally(TFrmSendEmail& dialog)
{
    dialog.exec();
}

// The screen mails from its own company through the connection module, which the
// other windows read for theirs: the module is put back on its company afterwards.
class ConnectionCompanyKept
{
public:
    // Remembers the company, the filter text and whether the filter was on. With the dataset
    // closed or empty the company stays 0, which tells the destructor that there is nothing to go
    // back to.
    ConnectionCompanyKept()
    {
        if (!DmConexao)
            return;
        ClientDataSet* c = DmConexao->cdsCompany;
        m_company = c->Active() && !c->IsEmpty() ? c->FieldByName(QStringLiteral("COP_ID"))->asInteger() : 0;
        m_filter = c->Filter();
        m_filtered = c->Filtered();
    }
    // Loads the remembered company again, then restores the filter with filtering switched off, so
    // the old text takes effect only once it is in place. Locate comes last, because the row has
    // to be found among those the restored filter lets through.
    ~ConnectionCompanyKept()
    {
        // The module pointer is tested again here, as it may have changed while the mail dialog
        // was open.
        if (!DmConexao || m_company == 0)
            return;
        DmConexao->LoadCompanyMail(m_company);
        ClientDataSet* c = DmConexao->cdsCompany;
        c->SetFiltered(false);
        c->SetFilter(m_filter);
        c->SetFiltered(m_filtered);
        c->Locate(QStringLiteral("COP_ID"), m_company);
    }
    // Copying is ruled out because two objects holding the same state would restore it twice.
    ConnectionCompanyKept(const ConnectionCompanyKept&) = delete;
    ConnectionCompanyKept& operator=(const ConnectionCompanyKept&) = delete;

private:
    int m_company = 0;
    QString m_filter;
    bool m_filtered = false;
};

// The record switches in the order of the list and of SintegraSwitches.
const char* const kSwitches[SintegraSwitches::Count] = {"Gerar 50",  "Gerar 51",  "Gerar 53",   "Gerar 54", "Gerar 60M/A",
                                                         "Gerar 60D", "Gerar 60I", "Gerar 60R", "Gerar 70", "Gerar 74"};

} // namespace

// Builds one company row for either tab and hands the three widgets back through the reference
// parameters, which fill the form's own members. The search callback can be passed before those
// members are set, since it reads them when it is called and not when it is created.
QHBoxLayout* TFrmSintegraxSped::companyRow(QWidget* page, const char* codeName, const char* buttonName, const char* nameName,
                                           QLineEdit*& code, BitButton*& button, QLineEdit*& name,
                                           const std::function<void()>& search)
{
    auto* row = new QHBoxLayout;
    code = Named(new QLineEdit(page), codeName);
    code->setMaxLength(10);
    InstallCodeField(code, Guarded(this, QLatin1String(codeName), search));
    button = Named(new BitButton(QStringLiteral("..."), page), buttonName);
    name = Named(new QLineEdit(page), nameName);
    name->setReadOnly(true);
    // The name is filled by lookUpCompany, so it is read-only and skipped when tabbing.
    name->setFocusPolicy(Qt::NoFocus);
    name->setStyleSheet(QStringLiteral("background: silver"));
    row->addWidget(new QLabel(QStringLiteral("Empresa"), page));
    row->addWidget(code);
    row->addWidget(button);
    row->addWidget(name, 1);
    return row;
}

// Lays out both tabs, then connects the signals, then sets the inventory group's visibility by
// hand. The indexes chosen in the combos are defaults that processSintegra and processSped
// translate into codes.
TFrmSintegraxSped::TFrmSintegraxSped(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmSintegraxSped"));
    setWindowTitle(QStringLiteral("Sintegra"));
    setFixedSize(860, 570);
    setBorderIcons(biSystemMenu | biMinimize);

    auto* layout = new QVBoxLayout(pnDados);
    pgSintegraxSped = Named(new QTabWidget(pnDados), "pgSintegraxSped");
    layout->addWidget(pgSintegraxSped);

    // ---- Sintegra
    tbSintegra = Named(new QWidget, "tbSintegra");
    pgSintegraxSped->addTab(tbSintegra, QStringLiteral("Sintegra"));
    auto* s = new QGridLayout(tbSintegra);
    const auto label = [](QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); };
    s->addLayout(companyRow(tbSintegra, "edtEmpId", "btnIdCompany", "edtDescEmp", edtEmpId, btnIdCompany, edtDescEmp,
                            [this] { btnIdCompanyClick(); }),
                 0, 0, 1, 4);

    // The request takes the index plus one, so the items must stay in the order 1, 2, 3. Index 2,
    // the default, is sent as 3.
    cbConvenio = Combo(tbSintegra, "cbConvenio",
                       {QStringLiteral("1 - Convênio 57/95 Versão 31/99 Alt. 30/02"),
                        QStringLiteral("2 - Convênio 57/95 Versão 69/02 Alt. 142/02  "),
                        QStringLiteral("3 - Convênio 57/95 Alt. 76/03")},
                       2);
    cbNatOperacaoInformada = Combo(
        tbSintegra, "cbNatOperacaoInformada",
        {QStringLiteral("1 - Interestaduais - Somente operações sujeitas ao regime de Substituição Tributária"),
         QStringLiteral("2 - Interestaduais - Operações com ou sem Substituição Tributária"),
         QStringLiteral("3 - Totalidade das operações do informante")},
        2);
    // Here the code is the first character of the text and not the position: the third item is
    // sent as "5". A new item has to begin with its one-digit code.
    cbFinalidade = Combo(tbSintegra, "cbFinalidade",
                         {QStringLiteral("1 - Normal"), QStringLiteral("2 - Retificação Total de Arquivo"),
                          QStringLiteral("5 - Desfazimento de Arquivo")},
                         0);
    s->addWidget(label(tbSintegra, "Convênio"), 1, 0);
    s->addWidget(cbConvenio, 1, 1, 1, 3);
    s->addWidget(label(tbSintegra, "Natureza das Operações"), 2, 0);
    s->addWidget(cbNatOperacaoInformada, 2, 1, 1, 3);
    s->addWidget(label(tbSintegra, "Finalidade"), 3, 0);
    s->addWidget(cbFinalidade, 3, 1, 1, 3);

    edtResponsavel = Named(new QLineEdit(tbSintegra), "edtResponsavel");
    edtResponsavel->setMaxLength(28);
    MakeUpperCase(edtResponsavel);
    s->addWidget(label(tbSintegra, "Responsável"), 4, 0);
    s->addWidget(edtResponsavel, 4, 1, 1, 3);

    auto* period = new QHBoxLayout;
    dtInicial = Named(new DBDateEdit(tbSintegra), "dtInicial");
    dtFinal = Named(new DBDateEdit(tbSintegra), "dtFinal");
    cbEntrada = Check(tbSintegra, "cbEntrada", "Entrada", true);
    cbSaida = Check(tbSintegra, "cbSaida", "Saída", true);
    period->addWidget(label(tbSintegra, "Inicial"));
    period->addWidget(dtInicial);
    period->addWidget(label(tbSintegra, "Final"));
    period->addWidget(dtFinal);
    period->addSpacing(20);
    period->addWidget(cbEntrada);
    period->addWidget(cbSaida);
    period->addStretch(1);
    s->addLayout(period, 5, 0, 1, 4);

    cbRecord = Check(tbSintegra, "cbRecord", "Todos", true);
    clbRecord = Named(new QListWidget(tbSintegra), "clbRecord");
    // Items run down a column before starting the next. With cells of 150 by 22 the list is fixed
    // at 458 by 96, which puts the ten switches in columns of four, four and two.
    clbRecord->setFlow(QListView::TopToBottom);
    clbRecord->setWrapping(true);
    clbRecord->setResizeMode(QListView::Adjust);
    clbRecord->setGridSize(QSize(150, 22));
    clbRecord->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbRecord->setFixedSize(3 * 150 + 8, 4 * 22 + 8); // three columns of four
    // The row of an item equals its index in SintegraSwitches, and processSintegra copies the
    // ticks both ways on that basis. The array is sized by Count, so a name left out would leave a
    // null pointer here.
    for (const char* name : kSwitches) {
        auto* item = new QListWidgetItem(QString::fromLatin1(name), clbRecord);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    s->addWidget(cbRecord, 6, 0);
    s->addWidget(clbRecord, 7, 0, 1, 3);

    // Shown only while the "Gerar 74" switch is ticked; see clbRecordClick.
    pn74 = Named(new QGroupBox(QStringLiteral(" Período Inventário "), tbSintegra), "pn74");
    auto* inventory = new QHBoxLayout(pn74);
    dtInvStart = Named(new DBDateEdit(pn74), "dtInvStart");
    dtInvEnd = Named(new DBDateEdit(pn74), "dtInvEnd");
    inventory->addWidget(label(pn74, "Inicial"));
    inventory->addWidget(dtInvStart);
    inventory->addWidget(label(pn74, "Final"));
    inventory->addWidget(dtInvEnd);
    s->addWidget(pn74, 7, 3);

    reSintegra = Named(new QPlainTextEdit(tbSintegra), "reSintegra");
    reSintegra->setReadOnly(true);
    reSintegra->setLineWrapMode(QPlainTextEdit::NoWrap);
    reSintegra->setFont(QFont(QStringLiteral("Monospace")));
    s->addWidget(reSintegra, 8, 0, 1, 4);
    s->setRowStretch(8, 1);

    // ---- SPED Fiscal
    tbSpedPisCofins = Named(new QWidget, "tbSpedPisCofins");
    pgSintegraxSped->addTab(tbSpedPisCofins, QStringLiteral(" Sped Fiscal "));
    auto* p = new QGridLayout(tbSpedPisCofins);
    p->addLayout(companyRow(tbSpedPisCofins, "edtEmpSped", "btnEmpSped", "edtEmpDescSped", edtEmpSped, btnEmpSped,
                            edtEmpDescSped, [this] { btnEmpSpedClick(); }),
                 0, 0, 1, 4);

    auto* spedPeriod = new QHBoxLayout;
    dtStart = Named(new DBDateEdit(tbSpedPisCofins), "dtStart");
    dtEnd = Named(new DBDateEdit(tbSpedPisCofins), "dtEnd");
    cbPerfil = Combo(tbSpedPisCofins, "cbPerfil", {QStringLiteral("Perfil A"), QStringLiteral("Perfil B")}, 0);
    spedPeriod->addWidget(label(tbSpedPisCofins, " Período  "));
    spedPeriod->addWidget(dtStart);
    spedPeriod->addWidget(label(tbSpedPisCofins, "Até"));
    spedPeriod->addWidget(dtEnd);
    spedPeriod->addSpacing(20);
    spedPeriod->addWidget(label(tbSpedPisCofins, "Perfil Sped"));
    spedPeriod->addWidget(cbPerfil);
    spedPeriod->addStretch(1);
    p->addLayout(spedPeriod, 1, 0, 1, 4);

    rgCodProduto = Named(new QGroupBox(QStringLiteral(" Código Produto "), tbSpedPisCofins), "rgCodProduto");
    auto* code = new QHBoxLayout(rgCodProduto);
    rbEan = Named(new QRadioButton(QStringLiteral("EAN"), rgCodProduto), "rbEan");
    rbCodFiscal = Named(new QRadioButton(QStringLiteral("Codigo Fiscal"), rgCodProduto), "rbCodFiscal");
    // One button is checked from the start, so processSped can read rbCodFiscal alone and take the
    // other answer as EAN.
    rbCodFiscal->setChecked(true);
    code->addWidget(rbEan);
    code->addWidget(rbCodFiscal);
    p->addWidget(rgCodProduto, 2, 0);

    rgFinalidade = Named(new QGroupBox(QStringLiteral(" Finalidade do Arquivo "), tbSpedPisCofins), "rgFinalidade");
    auto* finality = new QHBoxLayout(rgFinalidade);
    auto* original = new QRadioButton(QStringLiteral("Original "), rgFinalidade);
    original->setChecked(true);
    finality->addWidget(original);
    finality->addWidget(new QRadioButton(QStringLiteral("Retificação"), rgFinalidade));
    p->addWidget(rgFinalidade, 2, 1);

    auto* options = new QGroupBox(tbSpedPisCofins);
    auto* o = new QGridLayout(options);
    // Of the boxes in this group, processSped reads cbApEntrada, and that one is left enabled
    // below. It starts unticked, so purchases have to be asked for explicitly.
    cbApEntrada = Check(options, "cbApEntrada", "Entrada", false);
    cbApSaida = Check(options, "cbApSaida", "Saída", false);
    cbApuracao = Check(options, "cbApuracao", "Gerar registro E500 (Apuração IPI)", false);
    cbGeraST = Check(options, "cbGeraST", "Gerar ST C100/C170", false);
    cbGeraC170 = Check(options, "cbGeraC170", "Gerar C170 saídas", false);
    cbGeraE220 = Check(options, "cbGeraE220", "Gerar E220 (Apuração ICMS )", false);
    cbGera5929 = Check(options, "cbGera5929", "Gerar 5929 Zerados", false);
    o->addWidget(cbApEntrada, 0, 0);
    o->addWidget(cbApSaida, 0, 1);
    o->addWidget(cbApuracao, 1, 0);
    o->addWidget(cbGeraST, 1, 1);
    o->addWidget(cbGeraC170, 2, 0);
    o->addWidget(cbGeraE220, 2, 1);
    o->addWidget(cbGera5929, 3, 0);
    p->addWidget(options, 3, 0, 1, 2);

    gbInventario = Named(new QGroupBox(QStringLiteral(" Inventário "), tbSpedPisCofins), "gbInventario");
    auto* h = new QGridLayout(gbInventario);
    cbGeraRegH001 = Check(gbInventario, "cbGeraRegH001", "Gerar registro H001 (Inventário) ", false);
    dtInventario = Named(new DBDateEdit(gbInventario), "dtInventario");
    cbMotInventario = Combo(gbInventario, "cbMotInventario",
                            {QStringLiteral("01 - Final de periodo"), QStringLiteral("02 - Mudança de tributação"),
                             QStringLiteral("03 - Baixa cadastral"), QStringLiteral("04 - Alteracao regime imposto"),
                             QStringLiteral("05 - Determinação do fisco")},
                            0);
    h->addWidget(cbGeraRegH001, 0, 0, 1, 2);
    h->addWidget(label(gbInventario, "Data Inventário"), 1, 0);
    h->addWidget(dtInventario, 1, 1);
    h->addWidget(label(gbInventario, "Mot. Inventário - H005"), 2, 0);
    h->addWidget(cbMotInventario, 2, 1);
    p->addWidget(gbInventario, 2, 2, 2, 1);

    auto* icms = new QHBoxLayout;
    edtCodIcms = Named(new QLineEdit(tbSpedPisCofins), "edtCodIcms");
    dtVencIcms = Named(new DBDateEdit(tbSpedPisCofins), "dtVencIcms");
    // The two labels are kept in variables so that they can be disabled together with their
    // fields.
    auto* icmsCode = label(tbSpedPisCofins, "Cód. ICMS");
    auto* icmsDue = label(tbSpedPisCofins, "Venc. ICMS");
    icms->addWidget(icmsCode);
    icms->addWidget(edtCodIcms);
    icms->addWidget(icmsDue);
    icms->addWidget(dtVencIcms);
    icms->addStretch(1);
    p->addLayout(icms, 4, 0, 1, 3);

    auto* progress = new QGroupBox(QStringLiteral(" Visualização do andamento da geração do Arquivo "), tbSpedPisCofins);
    auto* pv = new QVBoxLayout(progress);
    rEtxt = Named(new QPlainTextEdit(progress), "rEtxt");
    rEtxt->setReadOnly(true);
    rEtxt->setLineWrapMode(QPlainTextEdit::NoWrap);
    pv->addWidget(rEtxt);
    p->addWidget(progress, 5, 0, 1, 3);
    p->setRowStretch(5, 1);

    // The file is made of the month's purchases only: what would ask for anything
    // else is shown, and kept from being changed.
    for (QWidget* unused : std::initializer_list<QWidget*>{rgFinalidade, cbApSaida, cbApuracao, cbGeraST, cbGeraC170, cbGeraE220,
                                                          cbGera5929, gbInventario, edtCodIcms, dtVencIcms, icmsCode, icmsDue})
        unused->setEnabled(false);

    BitBtn1 = addButton(QStringLiteral("BitBtn1"), QStringLiteral("&Processar"));
    btnAdjust = addButton(QStringLiteral("btnAdjust"), QStringLiteral("&Enviar E-mail"));
    btnImport = addButton(QStringLiteral("btnImport"), QStringLiteral("Importar Arquivo"));
    // Hidden at first because the form opens on the Sintegra tab; pgSintegraxSpedChange shows it
    // for SPED.
    btnImport->setVisible(false);

    // Can be replaced by another function, which then has to leave MailSent set as the real dialog
    // would.
    showMail = ShowModally;
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TFrmSintegraxSped::BitBtn1Click);
    ConnectGuarded(btnAdjust, &QPushButton::clicked, this, &TFrmSintegraxSped::btnAdjustClick);
    ConnectGuarded(btnImport, &QPushButton::clicked, this, &TFrmSintegraxSped::btnImportClick);
    ConnectGuarded(cbRecord, &QCheckBox::clicked, this, &TFrmSintegraxSped::cbRecordClick);
    ConnectGuarded(clbRecord, &QListWidget::itemChanged, this, &TFrmSintegraxSped::clbRecordClick);
    ConnectGuarded(pgSintegraxSped, &QTabWidget::currentChanged, this, &TFrmSintegraxSped::pgSintegraxSpedChange);
    ConnectGuarded(btnIdCompany, &QPushButton::clicked, this, &TFrmSintegraxSped::btnIdCompanyClick);
    ConnectGuarded(btnEmpSped, &QPushButton::clicked, this, &TFrmSintegraxSped::btnEmpSpedClick);
    // The two code fields get the same behaviour. The lambdas take the pointers by value, since
    // code and name end with each pass of the loop. The lookup just rewrites the name, so it does
    // no harm when Return sets off both signals.
    for (auto [code, name] : {std::pair{edtEmpId, edtDescEmp}, std::pair{edtEmpSped, edtEmpDescSped}}) {
        ConnectGuarded(code, &QLineEdit::returnPressed, this, [this, code, name] { lookUpCompany(code, name); });
        ConnectGuarded(code, &QLineEdit::editingFinished, this, [this, code, name] { lookUpCompany(code, name); });
        ConnectGuarded(code, &QLineEdit::textChanged, this, [name](const QString& text) {
            if (text.isEmpty())
                name->clear();
        });
    }
    // The items were ticked before itemChanged was connected, so the group's visibility still has
    // to be brought into line with them.
    clbRecordClick();
}

// Returns to the Sintegra tab and resets its period to the current month at each showing. The SPED
// fields are left alone; they get their defaults when that tab is opened.
void TFrmSintegraxSped::FormShow()
{
    TFrmPadrao::FormShow();
    pgSintegraxSped->setCurrentWidget(tbSintegra);
    const QDate today = QDate::currentDate();
    dtInicial->setDate(FirstOfMonth(today));
    dtFinal->setDate(LastOfMonth(today));
    edtEmpId->setText(GetSystemParameter(connection(), QStringLiteral("COMPANY"), QString()).trimmed());
    // Called directly because setText emits neither returnPressed nor editingFinished.
    lookUpCompany(edtEmpId, edtDescEmp);
    cbConvenio->setCurrentIndex(2);
    FocusControl(edtResponsavel);
}

// Each item that changes already runs clbRecordClick through itemChanged. The call at the end
// settles the inventory group even when no item changed.
void TFrmSintegraxSped::cbRecordClick()
{
    const Qt::CheckState state = cbRecord->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < clbRecord->count(); ++i)
        clbRecord->item(i)->setCheckState(state);
    clbRecordClick();
}

// Looks at the R74 item whichever item changed, so it also serves the calls from the constructor
// and from cbRecordClick, which have no item to pass.
void TFrmSintegraxSped::clbRecordClick()
{
    pn74->setVisible(clbRecord->item(SintegraSwitches::R74)->checkState() == Qt::Checked);
}

// Fills in the SPED defaults when its tab is opened, and only where a field is blank or a date
// invalid. What the user typed therefore survives a trip to the other tab and back.
void TFrmSintegraxSped::pgSintegraxSpedChange(int page)
{
    // Compares the page itself and not its number. An index without a page gives a null widget,
    // which counts as not SPED.
    const bool sped = pgSintegraxSped->widget(page) == tbSpedPisCofins;
    btnImport->setVisible(sped);
    if (!sped)
        return;
    const QDate today = QDate::currentDate();
    if (!dtStart->value().isValid())
        dtStart->setDate(FirstOfMonth(today));
    if (!dtEnd->value().isValid())
        dtEnd->setDate(LastOfMonth(today));
    if (edtEmpSped->text().trimmed().isEmpty())
        edtEmpSped->setText(GetSystemParameter(connection(), QStringLiteral("COMPANY"), QString()).trimmed());
    // Runs even when the code was already there, so the name matches the company's current record.
    lookUpCompany(edtEmpSped, edtEmpDescSped);
}

// Shows the name for the code in the field. An empty code clears the name without a query; text
// that is not a number is looked up as 0, and a code with no result leaves the name empty.
void TFrmSintegraxSped::lookUpCompany(QLineEdit* code, QLineEdit* name)
{
    const QString text = code->text().trimmed();
    if (text.isEmpty()) {
        name->clear();
        return;
    }
    // The code is bound as a parameter and converted to a number first, so the typed text never
    // becomes part of the SQL.
    const QVariant found = connection().queryValue(QStringLiteral("SELECT COP_NAME FROM COMPANY WHERE COP_ID = :COP_ID"),
                                                   {{QStringLiteral("COP_ID"), text.toInt()}});
    name->setText(found.isValid() ? found.toString().trimmed() : QString());
}

// An empty row means nothing was picked, and both fields stay as they were. Otherwise the name is
// read again by code, so it comes from the same query as for a typed one.
void TFrmSintegraxSped::searchCompany(QLineEdit* code, QLineEdit* name)
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Empresa"), skCompany);
    if (row.isEmpty())
        return;
    code->setText(row.value(QStringLiteral("COP_ID")).toString());
    lookUpCompany(code, name);
}

void TFrmSintegraxSped::btnIdCompanyClick()
{
    searchCompany(edtEmpId, edtDescEmp);
}

void TFrmSintegraxSped::btnEmpSpedClick()
{
    searchCompany(edtEmpSped, edtEmpDescSped);
}

// Decides by the visible tab. With two tabs, anything other than Sintegra is SPED.
void TFrmSintegraxSped::BitBtn1Click()
{
    if (pgSintegraxSped->currentWidget() == tbSintegra)
        processSintegra();
    else
        processSped();
}

// The one place that names the folder, so the path attached to the mail and the folder emptied
// after sending cannot drift apart.
QString TFrmSintegraxSped::sintegraFolder() const
{
    return ProgramFile(QStringLiteral("Sintegra"));
}

// Clears the view before opening the file, so a file that cannot be read leaves it empty instead
// of showing older text. The caller chooses the decoding, since a wrong one would spoil accented
// letters.
void TFrmSintegraxSped::showFile(QPlainTextEdit* view, const QString& path, bool latin1)
{
    view->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    view->setPlainText(latin1 ? QString::fromLatin1(content) : QString::fromUtf8(content));
}

// Collects the first tab into a request, runs it under the wait cursor, brings the ticks in line
// with what ran, and then reports and shows the file.
void TFrmSintegraxSped::processSintegra()
{
    SintegraRequest request;
    // An alias into the request, so the fields set through run travel with it.
    SintegraRun& run = request.run;
    run.company = edtEmpId->text().trimmed().toInt();
    run.start = dtInicial->value();
    run.end = dtFinal->value();
    // The combos count from 0 and the codes from 1, so the defaults of index 2 are sent as
    // agreement 3 and nature 3.
    run.agreement = cbConvenio->currentIndex() + 1;
    run.nature = cbNatOperacaoInformada->currentIndex() + 1;
    // Keeps just the leading digit: "2 - Retificação Total de Arquivo" becomes "2".
    run.finality = cbFinalidade->currentText().left(1);
    run.responsible = edtResponsavel->text().trimmed();
    run.inventoryStart = dtInvStart->value();
    run.inventoryEnd = dtInvEnd->value();
    request.purchases = cbEntrada->isChecked();
    request.sales = cbSaida->isChecked();
    for (int i = 0; i < SintegraSwitches::Count; ++i)
        request.switches.on[i] = clbRecord->item(i)->checkState() == Qt::Checked;

    // Declared outside the block, so the result outlives the wait cursor, which is gone before any
    // message is shown.
    OutcomeWith<QString> written;
    {
        WaitCursor wait;
        written = WriteSintegraFile(connection(), request, ProgramDir());
    }
    // The switches the run checked itself, as the user sees them.
    for (int i = 0; i < SintegraSwitches::Count; ++i)
        if (request.switches.on[i])
            clbRecord->item(i)->setCheckState(Qt::Checked);
    // Built after the ticks are updated. If the run turned the 74 on, itemChanged has already made
    // the inventory dates visible by the time a message may point at dtInvStart.
    const FieldControls controls = [this](const QString& field) -> QWidget* {
        if (field == QLatin1String("INVENTORY_START"))
            return dtInvStart;
        if (field == QLatin1String("COMPANY"))
            return edtEmpId;
        if (field == QLatin1String("START_DATE"))
            return dtInicial;
        if (field == QLatin1String("RESPONSIBLE"))
            return edtResponsavel;
        return nullptr;
    };
    // A refused request leaves the text of the last run in place, so it can still be mailed. Any
    // other outcome clears it, and it is filled again only if a path came back.
    if (!written.refused())
        reSintegra->clear();
    ShowOutcome(this, written, controls);
    if (!written.value.isEmpty())
        showFile(reSintegra, written.value, false);
}

// Follows the same course as processSintegra with the second tab's controls. Of these it sends the
// company, the period, the profile, the kind of product code and the purchases tick.
void TFrmSintegraxSped::processSped()
{
    SpedFiscalRequest request;
    request.company = edtEmpSped->text().trimmed().toInt();
    request.start = dtStart->value();
    request.end = dtEnd->value();
    // Profile B needs index 1; any other index is sent as A.
    request.profile = cbPerfil->currentIndex() == 1 ? QStringLiteral("B") : QStringLiteral("A");
    request.fiscalCode = rbCodFiscal->isChecked();
    request.purchases = cbApEntrada->isChecked();
    // Held outside the inner block so that the cursor is back to normal before the outcome is
    // shown.
    OutcomeWith<QString> written;
    {
        WaitCursor wait;
        written = GenerateSpedFiscal(connection(), request, ProgramDir());
    }
    const FieldControls controls = [this](const QString& field) -> QWidget* {
        if (field == QLatin1String("COMPANY"))
            return edtEmpSped;
        if (field == QLatin1String("START_DATE"))
            return dtStart;
        if (field == QLatin1String("PURCHASES"))
            return cbApEntrada;
        return nullptr;
    };
    ShowOutcome(this, written, controls);
    // Without a path the view keeps its previous text, because the clearing is done inside
    // showFile.
    if (!written.value.isEmpty())
        showFile(rEtxt, written.value, true);
}

// Mails the Sintegra folder for the company on the first tab. An empty text view means there is no
// result to send, and the method ends at once.
void TFrmSintegraxSped::btnAdjustClick()
{
    if (reSintegra->toPlainText().isEmpty())
        return;
    const int company = edtEmpId->text().trimmed().toInt();
    // Must come before LoadCompanyMail, which changes the state it remembers. It is also declared
    // before the dialog, so the dialog is destroyed first and the old company comes back only
    // after that, on the early return too.
    ConnectionCompanyKept kept;
    if (DmConexao)
        DmConexao->LoadCompanyMail(company);
    const QVariant fantasy = connection().queryValue(QStringLiteral("SELECT COP_FANTASY FROM COMPANY WHERE COP_ID = :COP_ID"),
                                                     {{QStringLiteral("COP_ID"), company}});
    TFrmSendEmail dialog(this);
    dialog.TypeEmail = kSintegraMail;
    // The dialog is given the folder, not the path of the last file written.
    dialog.PathAttach = sintegraFolder();
    // A company without a trade name gives an empty first part, so the subject then starts with "-
    // Sintegra Período". The dates are the ones in the fields now, which may have been changed
    // since the run.
    dialog.edtSubject->setText(fantasy.toString().trimmed() + QStringLiteral("- Sintegra Período ") + dtInicial->text()
                               + QStringLiteral(" à ") + dtFinal->text());
    showMail(dialog);
    if (!dialog.MailSent)
        return; // cancelled or refused: the file stays for another try
    // Removes the .txt files lying directly in the folder, whichever run wrote them; subfolders
    // and other file types stay. The list of names is taken once, before the first file is
    // removed.
    QDir folder(sintegraFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files))
        folder.remove(name);
    // With the text gone, another click on the mail button does nothing until a new file has been
    // made.
    reSintegra->clear();
}

// Opens the import window as a modal dialog that lives on the stack, so nothing of it remains
// after closing, and its result is not used here.
void TFrmSintegraxSped::btnImportClick()
{
    TFrmImportTxt viewer(this);
    viewer.exec();
}
