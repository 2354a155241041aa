/*
 * Builds two report windows in code and runs their reports. Each window collects a period and its
 * filters, has the shared data module open a data set for them, and previews a report over that
 * data set when it holds rows. The helpers at the top create what both windows have in common, and
 * each constructor places those parts in its own grid. In the purchase listing the chosen
 * suppliers are kept only as text lines in the list box, and the codes are read back from those
 * lines when the report is run.
 */
#include "purchasing/forms/TFrmPurchaseReports.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/helpers/TextLayout.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "purchasing/TDmReports.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {

// Today by the database server's clock. Text that does not parse as dd/MM/yyyy gives an invalid
// QDate, and the workstation's date is used instead, so callers get a valid date either way.
QDate serverDate(DbConnection& db)
{
    const QDate d = QDate::fromString(DateTimeServer(db, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? d : QDate::currentDate();
}

// "Data Inicial" and "Data Final" on the first two rows of the screen's grid.
QGridLayout* periodGrid(TFrmPadrao& form, DBDateEdit*& start, DBDateEdit*& end)
{
    // The grid becomes the layout of pnDados and takes rows 0 and 1. Callers go on from row 2, and
    // their date members are set through the reference parameters.
    auto* grid = new QGridLayout(form.pnDados);
    start = new DBDateEdit(form.pnDados);
    start->setObjectName(QStringLiteral("dtStart"));
    end = new DBDateEdit(form.pnDados);
    end->setObjectName(QStringLiteral("dtEnd"));
    grid->addWidget(new QLabel(QStringLiteral("Data Inicial"), form.pnDados), 0, 0);
    grid->addWidget(start, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Data Final"), form.pnDados), 0, 1);
    grid->addWidget(end, 1, 1);
    return grid;
}

QCheckBox* inactiveBox(TFrmPadrao& form)
{
    auto* box = new QCheckBox(QStringLiteral("Inativo"), form.pnDados);
    box->setObjectName(QStringLiteral("cbStatus"));
    return box;
}

// The caption row and the two buttons every one of these screens has.
void addButtons(TFrmPadrao& form, BitButton*& print, BitButton*& close)
{
    // The caller places both buttons in its grid, so the standard button panel is hidden. Only
    // closing is wired here; the print handler differs from window to window.
    print = new BitButton(QStringLiteral("&Visualizar"), form.pnDados);
    print->setObjectName(QStringLiteral("SpeedButton1"));
    close = new BitButton(QStringLiteral("&Sair"), form.pnDados);
    close->setObjectName(QStringLiteral("SpeedButton2"));
    form.pnBotoes->hide();
    QObject::connect(close, &QPushButton::clicked, &form, [&form] { form.closeForm(); });
}

// The report reads its rows through the pipeline, and both are locals, so neither may be used once
// PreviewReport has returned. The pipeline is declared first and so destroyed last, after the
// report that refers to it.
void preview(ClientDataSet& rows, std::unique_ptr<Report> (*build)(ReportPipeline&), QWidget* parent)
{
    DataSetPipeline pipeline(rows);
    const std::unique_ptr<Report> report = build(pipeline);
    PreviewReport(*report, parent);
}

} // namespace

// The data module is acquired in the initializer list because the body already needs its
// connection for the server date. The period starts as today to today.
TFrmRelCompraAnalitico::TFrmRelCompraAnalitico(QWidget* parent)
    : TFrmPadrao(parent)
    , m_dm(AcquireDmReports())
{
    setObjectName(QStringLiteral("FrmRelCompraAnalitico"));
    setWindowTitle(QStringLiteral("Listagem de Compras"));
    resize(560, 360);
    QGridLayout* grid = periodGrid(*this, dtStart, dtEnd);
    grid->addWidget(new QLabel(QStringLiteral("Fornecedor"), pnDados), 2, 0);
    edtSupId = new QLineEdit(pnDados);
    edtSupId->setObjectName(QStringLiteral("edtSupId"));
    edtSupId->setMaxLength(9);
    InstallCodeField(edtSupId, Guarded(this, QStringLiteral("edtSupId"), [this] { btnOwnersClick(); }));
    grid->addWidget(edtSupId, 3, 0);
    btnOwners = new BitButton(QStringLiteral("..."), pnDados);
    btnOwners->setObjectName(QStringLiteral("btnOwners"));
    grid->addWidget(btnOwners, 3, 1, Qt::AlignLeft);
    lSupDesc = new QListWidget(pnDados);
    lSupDesc->setObjectName(QStringLiteral("lSupDesc"));
    grid->addWidget(lSupDesc, 4, 0, 1, 3);
    cbStatus = inactiveBox(*this);
    grid->addWidget(cbStatus, 5, 0);
    addButtons(*this, SpeedButton1, SpeedButton2);
    grid->addWidget(SpeedButton1, 6, 1);
    grid->addWidget(SpeedButton2, 6, 2);

    const QDate today = serverDate(m_dm->connection());
    dtStart->setDate(today);
    dtEnd->setDate(today);

    ConnectGuarded(btnOwners, &QPushButton::clicked, this, &TFrmRelCompraAnalitico::btnOwnersClick);
    ConnectGuarded(SpeedButton1, &QPushButton::clicked, this, &TFrmRelCompraAnalitico::SpeedButton1Click);
    ConnectGuarded(lSupDesc, &QListWidget::itemDoubleClicked, this, &TFrmRelCompraAnalitico::removeSupplier);
}

TFrmRelCompraAnalitico::~TFrmRelCompraAnalitico() = default;

// Setting key to 0 marks it as used. Enter on a filled supplier field adds the supplier and puts
// the focus back there, so several codes can be typed in a row; on an empty field it goes on to
// the base class.
void TFrmRelCompraAnalitico::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == edtSupId && (key == Qt::Key_Return || key == Qt::Key_Enter) && !edtSupId->text().trimmed().isEmpty()) {
        key = 0;
        if (!ValidaDescription(1))
            MsgWarning(QStringLiteral("O campo pecuárista é inválido"));
        edtSupId->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Delete removes a supplier only while the list has the focus; in the edit fields it must
    // reach the base class and keep its usual meaning.
    if (focus == lSupDesc && key == Qt::Key_Delete) {
        key = 0;
        removeSupplier();
        return;
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

bool TFrmRelCompraAnalitico::ValidaDescription(int kind)
{
    if (kind != 1)
        return false;
    const int code = edtSupId->text().trimmed().toInt();
    const QString name = Description(m_dm->connection(), QStringLiteral("SUPPLIER"), QStringLiteral("SUP_NAME"), QStringLiteral("SUP_ID"), code);
    if (name.isEmpty())
        return false;
    // The code stands in front of the name because SpeedButton1Click gets the codes from these
    // texts. Code 15 gives a line that starts with "15 - ", so a change of this format must go
    // along with ListBoxCodes.
    lSupDesc->addItem(QString::number(code) + QStringLiteral(" - ") + name.trimmed());
    return true;
}

// The search only fills in the code; Enter in the field is still needed to put the supplier on the
// list. An empty result leaves the field as it was.
void TFrmRelCompraAnalitico::btnOwnersClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Fornecedor"), skSupplier);
    if (!row.isEmpty())
        edtSupId->setText(row.value(QStringLiteral("Codigo")).toString());
    edtSupId->setFocus(Qt::OtherFocusReason);
}

void TFrmRelCompraAnalitico::removeSupplier()
{
    // Deleting a QListWidgetItem also takes it out of its list. With no current item the pointer
    // is null and the delete does nothing.
    delete lSupDesc->currentItem();
}

void TFrmRelCompraAnalitico::SpeedButton1Click()
{
    PurchaseListFilter filter;
    filter.start = dtStart->value();
    filter.end = dtEnd->value();
    filter.inactive = cbStatus->isChecked();
    QStringList items;
    for (int i = 0; i < lSupDesc->count(); ++i)
        items << lSupDesc->item(i)->text();
    // The codes come back as one comma-separated text, so "15,22" gives suppliers 15 and 22. Empty
    // parts are skipped, because toInt would turn a blank one into supplier 0.
    for (const QString& code : ListBoxCodes(items).split(QLatin1Char(','), Qt::SkipEmptyParts))
        filter.suppliers << code.trimmed().toInt();
    ClientDataSet* rows = m_dm->cdsEntriesSupp;
    try {
        m_dm->OpenEntriesSupp(filter);
        if (!rows->Active() || rows->IsEmpty()) {
            MsgWarning(QStringLiteral("Nenhum registro encontrado nesse período!"));
            return;
        }
        preview(*rows, BuildPurchaseListReport, this);
    } catch (const std::exception& e) {
        // The statement is built again from the same filter, so the day log shows the SQL that
        // belongs to the failure next to its message.
        WriteLog(QStringLiteral("Erro ao gerar relatorio: ") + BuildPurchaseListStatement(filter).sql + QStringLiteral(" - ")
                 + QString::fromUtf8(e.what()));
        MsgError(QStringLiteral("Erro ao gerar Relatório(") + windowTitle() + QStringLiteral(")\n") + QString::fromUtf8(e.what()));
    }
}

TFrmRelTablePriceStock::TFrmRelTablePriceStock(QWidget* parent)
    : TFrmPadrao(parent)
    , m_dm(AcquireDmReports())
{
    setObjectName(QStringLiteral("FrmRelTablePriceStock"));
    setWindowTitle(QStringLiteral("Tabela de Preço e Estoque"));
    resize(480, 200);
    QGridLayout* grid = periodGrid(*this, dtStart, dtEnd);
    cbStatus = inactiveBox(*this);
    grid->addWidget(cbStatus, 2, 0);
    addButtons(*this, SpeedButton1, SpeedButton2);
    grid->addWidget(SpeedButton1, 3, 0);
    grid->addWidget(SpeedButton2, 3, 1);
    ConnectGuarded(SpeedButton1, &QPushButton::clicked, this, &TFrmRelTablePriceStock::SpeedButton1Click);
}

TFrmRelTablePriceStock::~TFrmRelTablePriceStock() = default;

// The base class runs first, so the focus set here is the one that stays.
void TFrmRelTablePriceStock::FormShow()
{
    TFrmPadrao::FormShow();
    dtStart->setFocus(Qt::OtherFocusReason);
}

void TFrmRelTablePriceStock::SpeedButton1Click()
{
    // Errors reach the window's guard, which shows them and writes the day log.
    ClientDataSet* rows = m_dm->cdsTablePriceStock;
    m_dm->OpenTablePriceStock(dtStart->value(), dtEnd->value(), cbStatus->isChecked());
    if (rows->IsEmpty()) {
        MsgWarning(QStringLiteral("Nenhum registro encontrado neste período!"));
        return;
    }
    preview(*rows, BuildPriceStockReport, this);
}
