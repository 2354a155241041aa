/*
 * Turns the base window into a single-date inventory form and reports its failures itself. The end
 * date is hidden, dropped from the filter values and given no control, three steps that must stay
 * together. The options travel as named settings beside the lookup codes. Printing goes through
 * the base's PrintFixed, with failed outcomes and exceptions both written to the log.
 */
#include "reports/forms/TFrmReportInventario.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/session/Session.h"
#include "platform/base/TivraError.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "reports/InventoryReport.h"
#include "reports/ReportLookupFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <exception>

namespace {

const QString kFailure = QStringLiteral("Erro ao gerar o inventário: ");

QCheckBox* checkBox(const char* name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TFrmReportInventario::TFrmReportInventario(QWidget* parent)
    : TFrmPadraoReport1(parent)
    , m_report(std::make_unique<InventoryReport>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmReportInventario"));
    setWindowTitle(QStringLiteral("Inventário"));
    sBtnPrint->setText(QStringLiteral("Visualizar"));
    lblInicial->setText(QStringLiteral("Data Inventário"));
    // Hidden, not removed: the base's FilterValues still reads the end date's control.
    lblFinal->hide();
    dtEmitionEnd->hide();

    QWidget* area = filterArea();
    cbMaior = checkBox("cbMaior", QStringLiteral("Maior"), area);
    addFilterRow(cbMaior);
    cbPriceBuy = new QComboBox(area);
    cbPriceBuy->setObjectName(QStringLiteral("cbPriceBuy"));
    // The position in this list is what FilterValues sends as the price setting, so reordering the
    // entries changes which cost is meant.
    cbPriceBuy->addItems({QStringLiteral("Custo Fornecedor"), QStringLiteral("Custo Mercadoria"), QStringLiteral("Custo Reposição")});
    cbPriceBuy->setCurrentIndex(SupplierCost);
    addFilterRow(cbPriceBuy, QStringLiteral("Preço Compra"));
    rgEstoque = new DBRadioGroup(QStringLiteral(" Estoque "), area);
    rgEstoque->setObjectName(QStringLiteral("rgEstoque"));
    // The positions match InventoryReport's stock values, used as the button index below and
    // against itemIndex in FilterValues.
    rgEstoque->setItems({QStringLiteral("Posição Atual"), QStringLiteral("Entrada / Saída NF-e")}, 2);
    rgEstoque->button(InventoryReport::CurrentPosition)->setChecked(true);
    addFilterRow(rgEstoque);
    cbStockNeg = checkBox("cbStockNeg", QStringLiteral("Estoque com Saldo Negativo"), area);
    addFilterRow(cbStockNeg);
    // Section, group and subgroup go from the widest class to the narrowest, and the lookups can
    // read the codes of the other fields through FilterValues.
    addLookupField(ReportLookups::Section(), LookupControls::Section);
    addLookupField(ReportLookups::GroupOfSection(), LookupControls::Group);
    addLookupField(ReportLookups::SubGroupOfGroup(), LookupControls::SubGroup);
    addLookupField(ReportLookups::Product(), LookupControls::Product);
    edtMark = new QLineEdit(area);
    edtMark->setObjectName(QStringLiteral("edtMark"));
    edtMark->setMaxLength(30); // PRD_MARK
    MakeUpperCase(edtMark);
    addFilterRow(edtMark, QStringLiteral("Marca"));
    cbOrdemAlfab = checkBox("cbOrdemAlfab", QStringLiteral("Ordem Alfabetica"), area);
    addFilterRow(cbOrdemAlfab);
    cbExcel = checkBox("cbExcel", QStringLiteral("Excel"), area);
    addFilterRow(cbExcel);
    cbCodFiscal = checkBox("cbCodFiscal", QStringLiteral("Código Fiscal"), area);
    addFilterRow(cbCodFiscal);
}

TFrmReportInventario::~TFrmReportInventario() = default;

ReportFilterValues TFrmReportInventario::FilterValues() const
{
    ReportFilterValues f = TFrmPadraoReport1::FilterValues();
    // The base has copied the hidden control's date; a null date keeps it from acting as an end of
    // the period the clerk cannot see.
    f.end = QDate();
    // Anything but the invoices choice counts as the current position.
    f.option = rgEstoque->itemIndex() == InventoryReport::StockByInvoices ? InventoryReport::StockByInvoices
                                                                           : InventoryReport::CurrentPosition;
    // Each value keeps its control's type: a bool for a check box, an int for the price and the
    // text as it stands for the brand.
    f.settings = {{kInventoryAfterDate, cbMaior->isChecked()},
                  {kInventoryPrice, cbPriceBuy->currentIndex()},
                  {kInventoryNegative, cbStockNeg->isChecked()},
                  {kInventoryBrand, edtMark->text()},
                  {kInventoryAlphabetical, cbOrdemAlfab->isChecked()},
                  {kExcelSetting, cbExcel->isChecked()},
                  {kInventoryFiscalCode, cbCodFiscal->isChecked()}};
    return f;
}

QWidget* TFrmReportInventario::FieldControl(const QString& field) const
{
    // Null, since a message cannot lead the clerk to a hidden control.
    if (field == kEndDateField)
        return nullptr;
    return TFrmPadraoReport1::FieldControl(field);
}

void TFrmReportInventario::sBtnPrintClick()
{
    // What goes wrong reading, showing or exporting the inventory is logged, as it
    // always was, and shown as well: the clerk must know no inventory came out.
    try {
        const Outcome printed = PrintFixed(*m_report, FilterValues());
        // PrintFixed has already shown this outcome, so it is only logged here; a message box
        // would show it twice.
        if (printed.failed())
            WriteLog(kFailure + printed.text());
    } catch (const TivraError& e) {
        // Caught ahead of the general handler so the box can use message() while the log takes
        // what(). Neither handler rethrows, so the guard around the click does not see these
        // errors.
        WriteLog(kFailure + QString::fromUtf8(e.what()));
        MsgError(kFailure + e.message());
    } catch (const std::exception& e) {
        WriteLog(kFailure + QString::fromUtf8(e.what()));
        MsgError(kFailure + QString::fromUtf8(e.what()));
    }
}
