/*
 * Builds the fiscal panel and runs the actions wired to its buttons. The terminal kind given to
 * the constructor decides what can be used: the printer's controls are enabled for kind 'E' alone.
 * The X reading goes through the borrowed devices, activating the printer first if it is inactive,
 * while the document list is fetched by name from FormRegistry. The mouse cursor follows the
 * object's lifetime, shown by the constructor and, on terminals that lock it, hidden by the
 * destructor, so the panel should be destroyed as soon as it is done with.
 */
#include "pos/forms/TFrmReadPhiscal.h"

#include "pos/FiscalDevices.h"
#include "pos/forms/ShowMouseCursor.h"

#include "core/base/MessageBox.h"
#include "platform/base/TivraError.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/FormRegistry.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/PanelStatusBar.h"

#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

// CustomizeWindowHint with only the title hint leaves a title bar without the usual close button,
// so the operator leaves by "&Sair" or Esc. The devices are kept as a reference and must outlive
// the panel; the activation settings are moved into it.
TFrmReadPhiscal::TFrmReadPhiscal(QChar terminalKind, bool lockedMouseKey, FiscalDevices& devices,
                                 EcfActivation activation, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_kind(terminalKind),
      m_lockedMouseKey(lockedMouseKey), m_devices(devices), m_activation(std::move(activation))
{
    setObjectName(QStringLiteral("FrmReadPhiscal"));
    setWindowTitle(QStringLiteral("Painel Fiscal"));

    rgFaixaDados = new DBRadioGroup(QStringLiteral("Faixa de Dados"), this);
    rgFaixaDados->setObjectName(QStringLiteral("rgFaixaDados"));
    rgFaixaDados->setItems({QStringLiteral("0 - Período"), QStringLiteral("1 - CRZ"), QStringLiteral("2 - COO")});
    rgFaixaDados->button(0)->setChecked(true);

    GCRZ_COO = new QGroupBox(QStringLiteral("COO"), this);
    GCRZ_COO->setObjectName(QStringLiteral("GCRZ_COO"));
    edtCooCrzStart = new QLineEdit(GCRZ_COO);
    edtCooCrzStart->setObjectName(QStringLiteral("edtCooCrzStart"));
    edtCooCrzEnd = new QLineEdit(GCRZ_COO);
    edtCooCrzEnd->setObjectName(QStringLiteral("edtCooCrzEnd"));
    auto* cooLayout = new QGridLayout(GCRZ_COO);
    cooLayout->addWidget(new QLabel(QStringLiteral("Inicial"), GCRZ_COO), 0, 0);
    cooLayout->addWidget(edtCooCrzStart, 1, 0);
    cooLayout->addWidget(new QLabel(QStringLiteral("Final"), GCRZ_COO), 0, 1);
    cooLayout->addWidget(edtCooCrzEnd, 1, 1);

    gbPeriodo = new QGroupBox(QStringLiteral("Período"), this);
    gbPeriodo->setObjectName(QStringLiteral("gbPeriodo"));
    dtStart = new QDateEdit(QDate::currentDate(), gbPeriodo);
    dtStart->setObjectName(QStringLiteral("dtStart"));
    dtEnd = new QDateEdit(QDate::currentDate(), gbPeriodo);
    dtEnd->setObjectName(QStringLiteral("dtEnd"));
    auto* periodLayout = new QGridLayout(gbPeriodo);
    periodLayout->addWidget(new QLabel(QStringLiteral("Inicial"), gbPeriodo), 0, 0);
    periodLayout->addWidget(dtStart, 1, 0);
    periodLayout->addWidget(new QLabel(QStringLiteral("Final"), gbPeriodo), 0, 1);
    periodLayout->addWidget(dtEnd, 1, 1);

    RGSaida = new DBRadioGroup(QStringLiteral("Tipo de Saída"), this);
    RGSaida->setObjectName(QStringLiteral("RGSaida"));
    RGSaida->setItems({QStringLiteral("0 - Impressora"), QStringLiteral("1 - Arquivo")});
    RGSaida->button(0)->setChecked(true);
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setReadOnly(true);

    // Makes a button whose object name matches its member name. Without a hint the tooltip is
    // empty and none is shown.
    const auto button = [this](const char* name, const QString& caption, const QString& hint = {}) {
        auto* b = new BitButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        return b;
    };
    btnLx = button("btnLx", QStringLiteral("LX"), QStringLiteral("Leitura X"));
    btnLmfc = button("btnLmfc", QStringLiteral("LMFC"), QStringLiteral("Leitura da memória fiscal Completa"));
    btnLmfs = button("btnLmfs", QStringLiteral("LMFS"), QStringLiteral("Leitura da memória fiscal Simplificada"));
    btnEspelhoMfd = button("btnEspelhoMfd", QStringLiteral("Espelho MFD"));
    btnArqMfd = button("btnArqMfd", QStringLiteral("Arq. MFD"), QStringLiteral("Arquivo Nota Fiscal CPF"));
    btnLz = button("btnLz", QStringLiteral("Leitura Z"));
    btnLastReadZ = button("btnLastReadZ", QStringLiteral("Última Leitura Z"));
    BtMeiosPagto = button("BtMeiosPagto", QStringLiteral("Meio(s) de Pagto(s)"));
    btnAliqutas = button("btnAliqutas", QStringLiteral("Aliquota(s)"));
    btnIdentPaf = button("btnIdentPaf", QStringLiteral("Identificação do PAF-ECF"));
    btnSat = button("btnSat", QStringLiteral("Vendas Contábeis"));
    btnSair = button("btnSair", QStringLiteral("&Sair"));

    dlgDialogoSalvar = new QFileDialog(this, QStringLiteral("Salvar arquivo texto"), QString(),
                                       QStringLiteral("Arquivos texto (*.txt)"));
    dlgDialogoSalvar->setObjectName(QStringLiteral("dlgDialogoSalvar"));
    dlgDialogoSalvar->setDefaultSuffix(QStringLiteral("txt"));
    dlgDialogoSalvar->setAcceptMode(QFileDialog::AcceptSave);
    StatusBar1 = new PanelStatusBar({300}, this, Qt::AlignCenter);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(rgFaixaDados, 0, 0, 1, 2);
    layout->addWidget(GCRZ_COO, 1, 0);
    layout->addWidget(gbPeriodo, 1, 1);
    layout->addWidget(RGSaida, 2, 0);
    layout->addWidget(new QLabel(QStringLiteral("Arquivo Salvo em"), this), 3, 0);
    layout->addWidget(edtPath, 4, 0, 1, 2);
    // The buttons fill two columns from row 5 down. The twelve of them take rows 5 to 10, and the
    // loop ends with row at 11 and col at 0.
    int row = 5;
    int col = 0;
    for (BitButton* b : {btnLx, btnLmfc, btnLmfs, btnEspelhoMfd, btnArqMfd, btnLz, btnLastReadZ, BtMeiosPagto,
                         btnAliqutas, btnIdentPaf, btnSat, btnSair}) {
        layout->addWidget(b, row, col);
        if (++col == 2) {
            col = 0;
            ++row;
        }
    }
    // row + 1 stays clear of the buttons even for an odd number of them, when the last one would
    // still stand in row itself. With twelve the bar lands in row 12, and the empty row 11 takes
    // no height of its own.
    layout->addWidget(StatusBar1, row + 1, 0, 1, 2);

    // Creation: the readings only where there is a fiscal printer.
    const bool fiscal = m_kind == QLatin1Char('E');
    // The list type is written out because the controls have different classes, and a braced list
    // of mixed pointer types cannot be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{btnLz, btnLx, btnLmfc, btnLmfs, btnEspelhoMfd, btnArqMfd, btnIdentPaf,
                                                      btnLastReadZ, rgFaixaDados, gbPeriodo, RGSaida, BtMeiosPagto,
                                                      btnAliqutas})
        w->setEnabled(fiscal);
    // Shown on every terminal, whatever the lock setting; the destructor hides it again only where
    // m_lockedMouseKey is set.
    ShowMouseCursor(true);

    ConnectGuarded(btnLx, &QPushButton::clicked, this, &TFrmReadPhiscal::btnLxClick);
    ConnectGuarded(btnSat, &QPushButton::clicked, this, &TFrmReadPhiscal::btnSatClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmReadPhiscal::btnSairClick);
    // Esc is taken here and accepts, whereas QDialog's own Escape handling would reject. The
    // returned flag tells the preview whether the key was used up.
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] {
            if (key->key() == Qt::Key_Escape) {
                accept();
                used = true;
            } else {
                used = EnterMovesFocus(this, key);
            }
        });
        return used;
    });
}

// Hiding the cursor in the destructor covers each way of closing the panel, including an exception
// that unwinds past it.
TFrmReadPhiscal::~TFrmReadPhiscal()
{
    if (m_lockedMouseKey)
        ShowMouseCursor(false);
}

void TFrmReadPhiscal::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for example after being minimised, so the starting
    // focus is set the first time only and later moves of the operator are kept.
    if (m_shown)
        return;
    m_shown = true;
    RunGuarded(this, QStringLiteral("FormShow"), [this] {
        // Off the fiscal printer the reading controls are disabled, so the focus goes to the
        // document list button. On kind 'E' Qt's own choice of first focus stands.
        if (m_kind != QLatin1Char('E'))
            btnSat->setFocus(Qt::OtherFocusReason);
    });
}

// Failures come by two routes, an Outcome from the activation and a TivraError thrown by the
// device. Both end in a message with the same beginning, and the panel stays open for another try.
void TFrmReadPhiscal::btnLxClick()
{
    FiscalPrinter& ecf = m_devices.AcbrEcf;
    try {
        // A printer that is already active skips the activation and goes straight to the reading.
        if (!ecf.isActive()) {
            const Outcome activated = ActivateEcf(ecf, m_activation);
            if (!activated.ok()) {
                MsgError(QStringLiteral("Erro ao fazer Leitura X ") + activated.text());
                return;
            }
        }
        // The text is set only after a successful activation, so the early return above has
        // nothing to clear. Once it is set, both the normal path and the catch block empty it.
        StatusBar1->setPanelText(0, QStringLiteral("Leitura X"));
        ecf.LeituraX();
        StatusBar1->setPanelText(0, QString());
    } catch (const TivraError& e) {
        StatusBar1->setPanelText(0, QString());
        MsgError(QStringLiteral("Erro ao fazer Leitura X ") + e.message());
    }
}

void TFrmReadPhiscal::btnSatClick()
{
    // The document list is another window of the counter; until it is registered
    // the button says so.
    std::unique_ptr<QWidget> list(FormRegistry::create(QStringLiteral("TFrmSaleEcf")));
    if (!list) {
        MsgInformation(QStringLiteral("A lista de documentos (Vendas Contábeis) ainda não está disponível nesta versão."));
        return;
    }
    // A registered window that is itself a dialog runs directly. setParent replaces the window
    // flags, so Qt::Dialog has to be passed again or the list would become a child embedded in the
    // panel. The unique_ptr deletes it on return, which also detaches it from the panel.
    if (auto* dialog = qobject_cast<QDialog*>(list.get())) {
        dialog->setParent(this, Qt::Dialog);
        dialog->exec();
        return;
    }
    // A plain widget has no exec of its own, so it is placed in a temporary dialog. Its title is
    // read before release() empties the pointer.
    QDialog holder(this);
    holder.setWindowTitle(list->windowTitle());
    auto* layout = new QVBoxLayout(&holder);
    // The layout makes the widget a child of holder, which then deletes it. Without release() it
    // would be deleted twice, since holder is destroyed before the unique_ptr.
    layout->addWidget(list.release());
    holder.exec();
}

void TFrmReadPhiscal::btnSairClick()
{
    accept();
}
