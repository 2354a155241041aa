/*
 * Lists the receipts of a period and lets the operator reprint one or mail several. Everything
 * works on the one dataset cdsSaleEcf: btnSeachClick fills it from the filters, the grid shows it,
 * Space marks rows in its X field, and the reprint and mail handlers read it. Its cursor is also
 * the grid's current row, so code that scans the rows has to put it back. Showing the window sets
 * today's dates and searches at once. The counter reaches the window through the command set by
 * ProvideReceiptReprint, which therefore has to run first.
 */
#include "pos/forms/TFrmReprintEmail.h"

#include "pos/forms/CounterProgram.h"
#include "pos/forms/ReceiptReprintCommand.h"
#include "pos/ReceiptList.h"
#include "pos/ReceiptMail.h"
#include "pos/ReceiptReprint.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/PanelStatusBar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// gives it even when an exception leaves the block, and copying is deleted because a copy would
// restore twice.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Deletes only the XML and PDF files directly inside the folder; other files, subfolders and the
// folder itself stay. A missing folder gives an empty list and nothing happens.
void removeMailFiles(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml"), QStringLiteral("*.pdf")}, QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
}

} // namespace

TFrmReprintEmail::TFrmReprintEmail(TDmBasicEcf& ecf, QWidget* parent) : QDialog(parent), m_ecf(ecf)
{
    setObjectName(QStringLiteral("FrmReprintEmail"));
    setWindowTitle(QStringLiteral("e-mail / Reimprimir"));
    setModal(true);
    resize(900, 520);
    cdsSaleEcf = MakeDataSetChain(this, ecf.Connection(), QStringLiteral("SaleEcf"), kReceiptListSql, m_query, m_provider);
    for (const char* money : {"VALOR_TOTAL", "POS_VLRRECEBIDO", "POS_VLRRTROCO"})
        cdsSaleEcf->DeclareField(QString::fromLatin1(money))->setDisplayFormat(QStringLiteral(",0.00"));
    m_source = new DataSource(this);
    m_source->setDataSet(cdsSaleEcf);

    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    auto* period = new QGroupBox(QStringLiteral(" Data Venda "), this);
    auto* periodGrid = new QGridLayout(period);
    dtStartEcf = new DBDateEdit(period);
    dtStartEcf->setObjectName(QStringLiteral("dtStartEcf"));
    dtEndEcf = new DBDateEdit(period);
    dtEndEcf->setObjectName(QStringLiteral("dtEndEcf"));
    periodGrid->addWidget(new QLabel(QStringLiteral("Inicial"), period), 0, 0);
    periodGrid->addWidget(new QLabel(QStringLiteral("Final"), period), 0, 1);
    periodGrid->addWidget(dtStartEcf, 1, 0);
    periodGrid->addWidget(dtEndEcf, 1, 1);
    filters->addWidget(period);
    edtCodigo = new QLineEdit(this);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    // The property gives the edit a field name. When a filter is refused, btnSeachClick passes the
    // refused field's name to FocusField.
    edtCodigo->setProperty("field", QStringLiteral("SALE"));
    edtCodigo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtCodigo));
    edtSerie = new QLineEdit(this);
    edtSerie->setObjectName(QStringLiteral("edtSerie"));
    edtSerie->setProperty("field", QStringLiteral("SERIES"));
    for (auto [caption, edit] : {std::pair{"Venda", edtCodigo}, std::pair{"Série", edtSerie}}) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromUtf8(caption), this));
        box->addWidget(edit);
        filters->addLayout(box);
    }
    btnSeach = new BitButton(QStringLiteral("&Pesquisar"), this);
    btnSeach->setObjectName(QStringLiteral("btnSeach"));
    filters->addWidget(btnSeach, 0, Qt::AlignBottom);
    filters->addStretch(1);
    layout->addLayout(filters);

    dbgConsultEcf = new DBGrid(this);
    dbgConsultEcf->setObjectName(QStringLiteral("dbgConsultEcf"));
    dbgConsultEcf->setDataSource(m_source);
    dbgConsultEcf->setSortOnTitleClick(true);
    // The X column is the mark for mailing: Space changes it in eventFilter, and btnSendEmailClick
    // collects the rows where it is not blank.
    DBGridColumn tick{QStringLiteral("X"), QStringLiteral(" X "), 30};
    tick.tick = true;
    dbgConsultEcf->setColumns({tick,
                               {QStringLiteral("PST_ID"), QStringLiteral("Terminal"), 60},
                               {QStringLiteral("POS_NUMBER"), QStringLiteral("Nro Nota"), 80},
                               {QStringLiteral("POS_SERIE"), QStringLiteral("Série"), 50},
                               {QStringLiteral("PEO_NAME"), QStringLiteral("Consumidor"), 200},
                               {QStringLiteral("SYS_DATE"), QStringLiteral("Data"), 80},
                               {QStringLiteral("VALOR_TOTAL"), QStringLiteral("Vlr Cupom"), 80},
                               {QStringLiteral("POS_VLRRECEBIDO"), QStringLiteral("Vlr Recebido"), 80},
                               {QStringLiteral("POS_VLRRTROCO"), QStringLiteral("Vlr Troco"), 80},
                               {QStringLiteral("POS_KEYACCESS"), QStringLiteral("Chave"), 300},
                               {QStringLiteral("POS_ID"), QStringLiteral("Nro ECF"), 70}});
    dbgConsultEcf->installEventFilter(this);
    layout->addWidget(dbgConsultEcf, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSendEmail = new BitButton(QStringLiteral("Enviar E-mail"), this);
    btnSendEmail->setObjectName(QStringLiteral("btnSendEmail"));
    // Hidden until FormShow has looked at the terminal kind.
    btnSendEmail->setVisible(false);
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    buttons->addWidget(btnSendEmail);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons);
    StatusBar1 = new PanelStatusBar({250, 600}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);

    ConnectGuarded(btnSeach, &QPushButton::clicked, this, &TFrmReprintEmail::btnSeachClick);
    ConnectGuarded(btnSendEmail, &QPushButton::clicked, this, &TFrmReprintEmail::btnSendEmailClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] {
        cdsSaleEcf->Close();
        reject();
    });
    // The clicked index is ignored because the handler reads the dataset's current row.
    ConnectGuarded(dbgConsultEcf, &QAbstractItemView::doubleClicked, this,
                   [this](const QModelIndex&) { dbgConsultEcfDblClick(); });
    dtStartEcf->installEventFilter(this);
    dtEndEcf->installEventFilter(this);
}

void TFrmReprintEmail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Running FormShow for them would reset the dates and replace the list, losing the
    // marks.
    if (!event->spontaneous())
        RunGuarded(this, QStringLiteral("FormShow"), [this] { FormShow(); });
}

// Gives the dates and the grid their own keys: Enter goes from the first date to the second, and
// from there starts the search. Returning true keeps that Enter from also pressing a default
// button of the dialog.
bool TFrmReprintEmail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == dtStartEcf && enter) {
        dtEndEcf->setFocus();
        return true;
    }
    if (watched == dtEndEcf && enter) {
        RunGuarded(this, QStringLiteral("dtEndEcfKeyDown"), [this] { btnSeachClick(); });
        return true;
    }
    // Edit needs a current row, so Space is taken over only with an open list that has rows;
    // otherwise the grid gets the key as usual.
    if (watched == dbgConsultEcf && key == Qt::Key_Space && cdsSaleEcf->Active() && !cdsSaleEcf->IsEmpty()) {
        RunGuarded(this, QStringLiteral("dbgConsultEcfKeyDown"), [this] {
            DataField* x = cdsSaleEcf->FieldByName(QStringLiteral("X"));
            // The field can be changed only between Edit and Post, and Post puts the new mark into
            // the row.
            cdsSaleEcf->Edit();
            x->setAsString(ToggleSelection(x->asString()));
            cdsSaleEcf->Post();
        });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmReprintEmail::FormShow()
{
    // The dates must be in place before the search at the end, which reads them as its filters.
    dtStartEcf->setDate(QDate::currentDate());
    dtEndEcf->setDate(QDate::currentDate());
    // Set on each showing, so the mail button follows the terminal kind of the moment; terminals
    // of kind 'E' do not get it.
    btnSendEmail->setVisible(m_ecf.TerminalKind() != QLatin1Char('E'));
    dtStartEcf->setFocus();
    btnSeachClick();
}

// Checks the filters, reloads the list and adds up its totals. Both the button and Enter in the
// end date come here, as does the first showing.
void TFrmReprintEmail::btnSeachClick()
{
    // Cleared first, so that a refused or empty search does not leave the totals of an earlier one
    // on the bar.
    StatusBar1->setPanelText(1, QString());
    const OutcomeWith<QVariantMap> params =
        ReceiptListParams({dtStartEcf->value(), dtEndEcf->value(), edtCodigo->text(), edtSerie->text()});
    // A refused filter returns before the dataset is touched, so the previous list stays on screen
    // while the operator corrects the field.
    if (!params.ok()) {
        ShowOutcome(this, params);
        FocusField(this, params.field);
        return;
    }
    {
        // The inner block ends the wait cursor before the focus moves to the grid.
        WaitCursor wait;
        // The query has to be closed and opened again for the new parameters to take effect.
        cdsSaleEcf->Close();
        for (auto it = params.value.cbegin(); it != params.value.cend(); ++it)
            cdsSaleEcf->SetParam(it.key(), it.value());
        // Drops a sort order left from the previous list, so the new one comes up in the order of
        // its query.
        cdsSaleEcf->SetIndexFieldNames(QString());
        cdsSaleEcf->Open();
        if (!cdsSaleEcf->IsEmpty()) {
            Money sales, cancelled;
            for (cdsSaleEcf->First(); !cdsSaleEcf->Eof(); cdsSaleEcf->Next()) {
                const Money value = cdsSaleEcf->FieldByName(QStringLiteral("VALOR_TOTAL"))->asMoney();
                sales += value;
                // A cancelled receipt counts in both sums. Receipts of 100, 50 cancelled and 25
                // give sales of 175 and cancelled of 50.
                if (cdsSaleEcf->FieldByName(QStringLiteral("POS_CANCEL"))->asString() == QLatin1String("SIM"))
                    cancelled += value;
            }
            StatusBar1->setPanelText(1, ReceiptListTotalsText(sales, cancelled));
            // The loop ends past the last row, so the cursor is taken back to the top for the
            // grid.
            cdsSaleEcf->First();
        }
    }
    dbgConsultEcf->setFocus();
}

// Reprints the current row, which is identified by receipt and terminal together, whether or not
// it is marked.
void TFrmReprintEmail::dbgConsultEcfDblClick()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty())
        return;
    const ClientDataSet::Bookmark row = cdsSaleEcf->GetBookmark();
    ReprintReceipt(this, m_ecf,
                   {.posId = cdsSaleEcf->FieldByName(QStringLiteral("POS_ID"))->asInteger(),
                    .terminalId = cdsSaleEcf->FieldByName(QStringLiteral("PST_ID"))->asInteger()});
    // The bookmark is checked first because the row may no longer be there when the reprint
    // returns.
    if (cdsSaleEcf->BookmarkValid(row))
        cdsSaleEcf->GotoBookmark(row);
}

// Gathers the marked receipts, writes their files into the mail folder, opens the mail window on
// that folder and clears the files afterwards.
void TFrmReprintEmail::btnSendEmailClick()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty())
        return;
    const QString folder = ReceiptMailFolder();
    // The mail window is given the whole folder, not a list of files, so leftovers of an earlier
    // mail have to go before new files are written.
    QDir(folder).removeRecursively();
    const ClientDataSet::Bookmark row = cdsSaleEcf->GetBookmark();
    QList<ReprintTarget> ticked;
    QString lastDay;
    for (cdsSaleEcf->First(); !cdsSaleEcf->Eof(); cdsSaleEcf->Next()) {
        lastDay = cdsSaleEcf->FieldByName(QStringLiteral("SYS_DATE"))->asDate().toString(QStringLiteral("dd/MM/yyyy"));
        if (cdsSaleEcf->FieldByName(QStringLiteral("X"))->asString().trimmed().isEmpty())
            continue;
        ticked << ReprintTarget{cdsSaleEcf->FieldByName(QStringLiteral("POS_ID"))->asInteger(),
                                cdsSaleEcf->FieldByName(QStringLiteral("PST_ID"))->asInteger()};
    }
    // The scan moved the shared cursor to the end, so the operator's row is restored before
    // anything is shown.
    if (cdsSaleEcf->BookmarkValid(row))
        cdsSaleEcf->GotoBookmark(row);
    // With no row marked it stops without a message; the current row alone does not count as a
    // choice.
    if (ticked.isEmpty())
        return;
    // Declared outside the block so that the result outlives the wait cursor, which is gone before
    // a message or the mail window opens.
    OutcomeWith<ReceiptMailFiles> files;
    {
        WaitCursor wait;
        files = WriteReceiptMailFiles(m_ecf, ticked, folder,
                                      [](const Report& report, const QString& name) { RenderReportPdf(report, name); });
    }
    // The skipped receipts are logged before the result is checked, so they are recorded even when
    // the whole step fails.
    for (const QString& skipped : files.value.skipped)
        WriteLog(skipped);
    if (!files.ok()) {
        ShowOutcome(this, files);
        // A failure can come after some files were already written, so these are removed as well.
        removeMailFiles(folder);
        return;
    }
    try {
        ShowCounterMail(this, m_ecf,
                        {.TypeEmail = cmReceipts,
                         .PathAttach = folder,
                         .KeyAccess = files.value.keys.join(QStringLiteral(", ")),
                         .subject = ReceiptMailSubject(lastDay, m_ecf.Setting("COP_FANTASY").trimmed())});
    } catch (...) {
        // Clears the files and passes the exception on unchanged, so the guard around the click
        // still handles it. The call after the block does the same cleaning for the normal return.
        removeMailFiles(folder);
        throw;
    }
    removeMailFiles(folder);
}

void ProvideReceiptReprint()
{
    CounterCommands().reprintEmail = [](QWidget* owner) {
        // DmBasicEcf is read when the command runs, not when it is set, so the command can be
        // provided before the data module exists. Until then it does nothing.
        if (!DmBasicEcf)
            return;
        // A new form for each call means that the filters, list and marks start afresh each time.
        TFrmReprintEmail form(*DmBasicEcf, owner);
        form.exec();
    };
}
