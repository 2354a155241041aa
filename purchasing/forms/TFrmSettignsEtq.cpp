/*
 * Builds a three-page dialog that is reused from print to print, so Start must run before each
 * exec to refresh the totals and load the company's settings into the controls. Values turns the
 * controls back into settings, both for the save button and for the caller after an accepted
 * close. The combo positions stand for the enum values, which ties the order of the items to
 * LabelLanguage, LabelDpi and ShelfLayout. Saving closes with Cancel, so only the print button
 * makes the caller go on to print.
 */
#include "purchasing/forms/TFrmSettignsEtq.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/KeyPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSysInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool editable = false)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setEditable(editable);
    return c;
}

BitButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new BitButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog Qt makes push buttons auto-default, and Enter would then click one. Turned off,
    // Enter is left to InstallEnterMovesFocus, which moves the focus on.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFrmSettignsEtq::TFrmSettignsEtq(TDmProduct& products, QWidget* parent) : QDialog(parent), m_products(products)
{
    setObjectName(QStringLiteral("FrmSettignsEtq"));
    setWindowTitle(QStringLiteral("Configurações de Etiqueta(s)"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages);

    auto* labelsPage = new QWidget(pages);
    auto* lp = new QVBoxLayout(labelsPage);
    lblCompany = new QLabel(labelsPage);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblTotProducts = new QLabel(labelsPage);
    lblTotProducts->setObjectName(QStringLiteral("lblTotProducts"));
    lblTotLabels = new QLabel(labelsPage);
    lblTotLabels->setObjectName(QStringLiteral("lblTotLabels"));
    btnImprimir = button(labelsPage, QStringLiteral("&Imprimir"), "btnImprimir");
    // The casts give the braced list a single element type; with QLabel and BitButton pointers
    // mixed the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(lblCompany), static_cast<QWidget*>(lblTotProducts), static_cast<QWidget*>(lblTotLabels),
                       static_cast<QWidget*>(btnImprimir)})
        lp->addWidget(w);
    pages->addTab(labelsPage, QStringLiteral(" Etiquetas "));

    auto* settingsPage = new QWidget(pages);
    auto* form = new QFormLayout(settingsPage);
    QStringList models;
    // Item m is the name of LabelLanguage(m), so Start can select by int(s.model) and Values can
    // cast the index back. A language added to the enum needs this bound raised as well.
    for (int m = 0; m <= 5; ++m)
        models << LabelLanguageName(LabelLanguage(m));
    cbModelo = combo(settingsPage, "cbModelo", models);
    cbDpi = combo(settingsPage, "cbDpi", {QStringLiteral("dpi203"), QStringLiteral("dpi300"), QStringLiteral("dpi600")});
    const QString host = QSysInfo::machineHostName();
    // The combo is editable, so a port outside the list can be typed or loaded. One of the entries
    // is a share on this machine, made from its host name: on a machine called CAIXA1 it starts
    // with \\CAIXA1\.
    cbPorta = combo(settingsPage, "cbPorta",
                    {QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                     QStringLiteral("\\\\%1\\ZEBRA").arg(host), QStringLiteral("\\\\127.0.0.1\\ARGOX"), QStringLiteral("Digite a porta")},
                    true);
    QStringList layouts;
    // As with the models, the position of an item is its ShelfLayout value, from 0 to 4.
    for (int l = 0; l <= 4; ++l)
        layouts << ShelfLayoutName(ShelfLayout(l));
    cbColunas = combo(settingsPage, "cbColunas", layouts);
    ckPreco = new QCheckBox(QStringLiteral("Preço na Etiqueta"), settingsPage);
    ckPreco->setObjectName(QStringLiteral("ckPreco"));
    ckDescRed = new QCheckBox(QStringLiteral("Descrição Reduzida"), settingsPage);
    ckDescRed->setObjectName(QStringLiteral("ckDescRed"));
    cbFonte = combo(settingsPage, "cbFonte", {QStringLiteral("Descrição Menor "), QStringLiteral("Descrição Maior ")});
    form->addRow(QStringLiteral("Modelo"), cbModelo);
    form->addRow(QStringLiteral("DPI Impressora"), cbDpi);
    form->addRow(QStringLiteral("Porta"), cbPorta);
    form->addRow(QStringLiteral("Colunas"), cbColunas);
    form->addRow(ckPreco);
    form->addRow(ckDescRed);
    form->addRow(QStringLiteral("Fonte"), cbFonte);
    auto* buttons = new QHBoxLayout;
    btnGravar = button(settingsPage, QStringLiteral("&Gravar"), "btnGravar");
    btnSair = button(settingsPage, QStringLiteral("&Sair"), "btnSair");
    buttons->addWidget(btnGravar);
    buttons->addWidget(btnSair);
    form->addRow(buttons);
    pages->addTab(settingsPage, QStringLiteral(" Configurações "));

    auto* portPage = new QWidget(pages);
    auto* pp = new QVBoxLayout(portPage);
    btnLocalizaUsb = button(portPage, QStringLiteral("Localiza Porta USB"), "btnLocalizaUsb");
    memoUsb = new QPlainTextEdit(portPage);
    memoUsb->setObjectName(QStringLiteral("memoUsb"));
    memoUsb->setReadOnly(true);
    pp->addWidget(btnLocalizaUsb);
    pp->addWidget(memoUsb);
    pages->addTab(portPage, QStringLiteral("Porta"));

    // Printing is left to the caller, so accept and reject are connected directly. The two
    // handlers that reach the data module or the device folder go through the guard, which deals
    // with their exceptions.
    connect(btnImprimir, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnGravar, &QPushButton::clicked, this, &TFrmSettignsEtq::btnGravarClick);
    ConnectGuarded(btnLocalizaUsb, &QPushButton::clicked, this, &TFrmSettignsEtq::btnLocalizaUsbClick);
    InstallEnterMovesFocus(this); // Esc closes with Cancel as any dialog does
}

void TFrmSettignsEtq::Start(int companyId, const QString& companyName, int products, int labels)
{
    // Kept for btnGravarClick, which saves under this company. The dialog outlives a single print,
    // so the first page and the three labels are set again on each call.
    m_company = companyId;
    pages->setCurrentIndex(0);
    // The number goes in before the name, so a percent sign in a company name cannot be taken for
    // a place marker by a later arg call.
    lblCompany->setText(QStringLiteral("%1 - %2").arg(companyId).arg(companyName));
    lblTotProducts->setText(QStringLiteral("Total de Produto (s) => %1").arg(products));
    lblTotLabels->setText(QStringLiteral("Total de Etiqueta(s) => %1").arg(labels));
    const OutcomeWith<StoredLabelSettings> stored = LoadLabelSettings(m_products, companyId);
    // Only a failed load is reported. Any other result that is not ok returns quietly, and the
    // controls keep the values they hold.
    if (stored.failed())
        ShowOutcome(this, stored);
    if (!stored.ok())
        return;
    const StoredLabelSettings& s = stored.value;
    cbModelo->setCurrentIndex(int(s.model));
    cbDpi->setCurrentIndex(int(s.dpi));
    cbPorta->setCurrentText(s.port);
    cbColunas->setCurrentIndex(int(s.layout));
    ckPreco->setChecked(s.withPrice);
    ckDescRed->setChecked(s.reduced);
    // Font 2 is the second item, and any other stored number shows the first. Values does the
    // reverse: the first item gives 1 and the second gives 2.
    cbFonte->setCurrentIndex(s.font == 2 ? 1 : 0);
}

StoredLabelSettings TFrmSettignsEtq::Values() const
{
    StoredLabelSettings s;
    // A combo with nothing selected reports -1, which is no enum value here; it is raised to 0,
    // the first item.
    s.model = LabelLanguage(std::max(cbModelo->currentIndex(), 0));
    s.dpi = LabelDpi(std::max(cbDpi->currentIndex(), 0));
    s.port = cbPorta->currentText().trimmed();
    s.layout = ShelfLayout(std::max(cbColunas->currentIndex(), 0));
    s.withPrice = ckPreco->isChecked();
    s.reduced = ckDescRed->isChecked();
    s.font = cbFonte->currentIndex() == 0 ? 1 : 2;
    return s;
}

// A refused or failed save keeps the dialog open with the entries in place. A good one closes with
// Cancel, so the caller does not print and the labels have to be asked for again.
void TFrmSettignsEtq::btnGravarClick()
{
    const Outcome saved = SaveLabelSettings(m_products, m_company, Values());
    if (!saved.ok()) {
        ShowOutcome(this, saved);
        return;
    }
    reject();
}

void TFrmSettignsEtq::btnLocalizaUsbClick()
{
    // One printer to a line. The text replaces the last result, so an empty search clears the
    // memo.
    memoUsb->setPlainText(FindUsbLabelPrinters(m_usbDir).join(QLatin1Char('\n')));
}
