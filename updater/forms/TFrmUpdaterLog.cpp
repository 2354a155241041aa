/*
 * Shows a snapshot of the updater's log in a table that can be filtered by severity, saved and
 * printed. visibleEntries applies the filter, and the table, the saved file and the printout all
 * draw on it, so they agree on what is included. The entries are copied at construction; those
 * logged later do not appear.
 */
#include "updater/forms/TFrmUpdaterLog.h"

#include "core/forms/FormGuard.h"

#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrinter.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFrmUpdaterLog::TFrmUpdaterLog(const QList<UpdaterLogEntry>& entries, QWidget* parent)
    : QDialog(parent), m_entries(entries)
{
    setWindowTitle(QStringLiteral("Tivra Updater"));
    resize(900, 480);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Severidade:"), this));
    m_filter = new QComboBox(this);
    // The names after the first must equal what severityText returns, because visibleEntries
    // compares the texts; the first must stay on top, as index 0 means no filter.
    m_filter->addItems({QStringLiteral("Todas"), QStringLiteral("Error"), QStringLiteral("Warning"),
                        QStringLiteral("Information")});
    top->addWidget(m_filter);
    top->addStretch();
    auto* save = new QPushButton(QStringLiteral("&Salvar"), this);
    auto* print = new QPushButton(QStringLiteral("&Imprimir"), this);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    top->addWidget(save);
    top->addWidget(print);
    top->addWidget(close);
    layout->addLayout(top);

    m_list = new QTableWidget(this);
    m_list->setColumnCount(4);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Severidade"), QStringLiteral("Título"),
                                       QStringLiteral("Descrição")});
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->verticalHeader()->hide();
    layout->addWidget(m_list);

    m_filter->setObjectName(QStringLiteral("cbFilter"));
    save->setObjectName(QStringLiteral("btnSave"));
    print->setObjectName(QStringLiteral("btnPrint"));
    close->setObjectName(QStringLiteral("btnClose"));
    // Connected after addItems and after m_list exists: filling an empty combo box selects its
    // first item and emits currentIndexChanged, which would run fill() on a table not yet made.
    ConnectGuarded(m_filter, &QComboBox::currentIndexChanged, this, [this] { fill(); });
    ConnectGuarded(save, &QPushButton::clicked, this, &TFrmUpdaterLog::btnSaveClick);
    ConnectGuarded(print, &QPushButton::clicked, this, &TFrmUpdaterLog::btnPrintClick);
    ConnectGuarded(close, &QPushButton::clicked, this, [this] { accept(); });
    // The first rows need an explicit call, as no index change follows.
    fill();
}

QList<UpdaterLogEntry> TFrmUpdaterLog::visibleEntries() const
{
    // Index -1, no selection, also counts as no filter.
    if (m_filter->currentIndex() <= 0)
        return m_entries;
    const QString wanted = m_filter->currentText();
    QList<UpdaterLogEntry> out;
    for (const UpdaterLogEntry& e : m_entries)
        if (UpdaterLog::severityText(e.severity) == wanted)
            out << e;
    return out;
}

void TFrmUpdaterLog::fill()
{
    const QList<UpdaterLogEntry> entries = visibleEntries();
    // Drops the surplus rows when a filter shortens the list; setItem below replaces and deletes
    // the items of the remaining rows.
    m_list->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const UpdaterLogEntry& e = entries[row];
        m_list->setItem(row, 0, new QTableWidgetItem(QLocale::system().toString(e.time, QLocale::ShortFormat)));
        m_list->setItem(row, 1, new QTableWidgetItem(UpdaterLog::severityText(e.severity)));
        m_list->setItem(row, 2, new QTableWidgetItem(e.title));
        m_list->setItem(row, 3, new QTableWidgetItem(e.text));
    }
    m_list->resizeColumnsToContents();
}

bool TFrmUpdaterLog::saveTo(const QString& path) const
{
    return UpdaterLog::writeEntries(path, visibleEntries());
}

void TFrmUpdaterLog::btnSaveClick()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar log"), QStringLiteral("TivraUpdater.log"),
                                                      QStringLiteral("Log (*.log);;Todos (*)"));
    // A cancelled dialog returns an empty path.
    if (!path.isEmpty())
        saveTo(path);
}

void TFrmUpdaterLog::btnPrintClick()
{
    TextDocument doc;
    doc.beginDoc(QStringLiteral("Tivra Updater"));
    doc.setOrientation(TextDocument::Orientation::Landscape);
    doc.setFontSize(8);
    int lines = 0;
    for (const UpdaterLogEntry& e : visibleEntries()) {
        // Sixty entries go on a page. The 61st finds the counter at 60, opens a new page and sets
        // it to 1, having taken the first place there; the next break comes at entry 121.
        if (lines++ == 60) {
            doc.newPage();
            lines = 1;
        }
        doc.printAt(0, UpdaterLog::formatLine(e).trimmed());
    }
    doc.endDoc();
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // The pages are composed before the dialog opens; cancelling discards them and prints nothing.
    if (dialog.exec() == QDialog::Accepted)
        PrintTextDocument(doc, printer);
}
