/*
 * Shows the given rows in a read-only grid, one whole row selectable at a time, and hands back the
 * first cell of the current row. The constructor fills the grid once; selected is meant to be read
 * after the dialog has ended, because it looks at the dialog's result first.
 */
#include "registrations/forms/TFrmSelectCertify.h"

#include "platform/ui/KeyPreview.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TFrmSelectCertify::TFrmSelectCertify(const QList<QStringList>& rows, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSelectCertify"));
    setWindowTitle(QStringLiteral("Selecione Ceriticado"));
    // With CustomizeWindowHint the title bar has just the parts named here, so no minimise or
    // maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    const QStringList titles{QStringLiteral("Num.Série"), QStringLiteral("Razão Social"), QStringLiteral("CNPJ"),
                             QStringLiteral("Validade"), QStringLiteral("Certificadora")};
    StringGrid1->setColumnCount(int(titles.size()));
    StringGrid1->setHorizontalHeaderLabels(titles);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One width for each title, to be changed together; they add up to 820 of the window's 840.
    const int widths[] = {220, 250, 120, 80, 150};
    for (int c = 0; c < int(titles.size()); ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    StringGrid1->setRowCount(rows.isEmpty() ? 1 : int(rows.size()));
    // Cells past the fifth are dropped, and a short row leaves its last cells without an item.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < titles.size(); ++c)
            StringGrid1->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    StringGrid1->setCurrentCell(0, 0);
    layout->addWidget(StringGrid1);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    InstallEnterMovesFocus(this);
    resize(840, 300);
}

QString TFrmSelectCertify::selected() const
{
    if (result() != QDialog::Accepted)
        return QString();
    const int row = StringGrid1->currentRow();
    // The placeholder row has no items, so item() is null there and the answer is empty, the same
    // as after a cancel; result() tells the two apart.
    const QTableWidgetItem* item = row >= 0 ? StringGrid1->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}
