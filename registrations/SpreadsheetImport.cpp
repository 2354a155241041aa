/*
 * Imports customers, products, NCM codes or suppliers from a spreadsheet by way of the
 * registration modules. Run reads the sheet row by row, and at the first row with column B filled
 * it clears the tables if asked and makes one Rows object, which takes that row and the later
 * ones. Rows reads cells through ColumnReader, saves each record in a shared batch transaction,
 * and holds what it wrote as pending until commitBatch turns it into counts or failures in the
 * ImportReport. The clear has to come before Rows, because it resets the key counters that Rows
 * draws from.
 */
#include "registrations/SpreadsheetImport.h"

#include "registrations/NcmRegistration.h"
#include "registrations/ProductReferences.h"
#include "registrations/ProductService.h"
#include "registrations/RegistrationModule.h"
#include "registrations/SupplierRegistrations.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmPeople.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include "core/base/DayLog.h"
#include "core/sql/SequenceBlockScope.h"
#include "core/helpers/TextLayout.h"
#include "platform/base/Money.h"
#include "platform/base/TivraError.h"
#include "platform/db/DbConnection.h"
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetReader.h"
#include "platform/spreadsheet/SheetValues.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Columns by position: A = 0.
enum Col { A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z };

// These captions are also the keys of ImportReport::count(), so a count made under a different
// spelling would open a new line in the summary.
const QString kCustomers = QStringLiteral("Clientes");
const QString kDeliveries = QStringLiteral("Endereços de entrega");
const QString kProducts = QStringLiteral("Produtos");
const QString kReferences = QStringLiteral("Referências de fornecedor");
const QString kNcm = QStringLiteral("NCM");
const QString kSuppliers = QStringLiteral("Fornecedores");

// Keys drawn at most this many at a time during a run.
constexpr int kKeyBlock = 256;
// One name is enough for the whole run, since a row's savepoint is released before the next row
// sets its own.
const QString kRowSavepoint = QStringLiteral("IMPORT_ROW");

// Rows no clear ever removes.
const char* const kReserved = "(999999, 888888, 777777)";

// A value the sheet holds that its column cannot take: the row fails with it.
struct CellProblem {
    // The full text shown to the user. The struct does not derive from std::exception, so a
    // handler for that class lets it pass; saveRecord() and product() catch it by its own type.
    QString reason;
};

// Names a column for an error message. Customer column 9 has a template title and gives its letter
// followed by "(CD.CIDADE)"; column 14 lies past the 14 customer titles and gives the letter
// alone.
QString columnCaption(ImportLayout layout, int column)
{
    const QStringList titles = ImportTemplateTitles(layout);
    const QString letter = SheetColumnName(column);
    return column < titles.size() ? QStringLiteral("%1 (%2)").arg(letter, titles.at(column)) : letter;
}

// Removes each listed character wherever it occurs, not only at the ends: "12.345-6" without ".-"
// becomes "123456".
QString without(QString text, QStringView characters)
{
    for (const QChar c : characters)
        text.remove(c);
    return text;
}

// Changes every comma, also in plain text: "Rua A, 10" becomes "Rua A. 10". The supplier layout
// passes most of its text columns through it.
QString commaToPoint(QString text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

// Reads a code from a numeric or a text cell without ever rounding: 12 and "12" give 12, while
// 12.5, "12.0" and a date give nothing. Negative values pass, so callers check the range they
// need.
std::optional<qint64> wholeNumber(const SheetCell& cell)
{
    if (cell.kind == SheetValueKind::Number) {
        const double v = cell.value.toDouble();
        // Below 1e15 a double still holds each whole number exactly, so the cast loses nothing.
        // The finite test comes first because infinity equals its own floor.
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
            return static_cast<qint64>(v);
        return std::nullopt;
    }
    if (cell.kind == SheetValueKind::Text) {
        bool ok = false;
        const qint64 n = cell.text.toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// An amount column: empty is zero; a number as stored; a text in either notation.
std::optional<Money> amountOf(const SheetCell& cell)
{
    if (cell.isEmpty())
        return Money();
    if (cell.kind == SheetValueKind::Number)
        return Money::parse(cell.number);
    if (cell.kind == SheetValueKind::Text)
        return Money::parse(cell.text);
    // Dates and other kinds are no amounts; amount() turns the missing value into a failed row.
    return std::nullopt;
}

// Typed access to one row by column position. A value that does not fit is thrown as CellProblem,
// so it must be used where that is caught. It keeps a reference to the row and must not outlive
// it.
class ColumnReader
{
public:
    ColumnReader(ImportLayout layout, const SheetRow& row)
        : m_layout(layout)
        , m_row(row)
    {
    }
    const SheetCell& cell(int c) const { return m_row.cell(c); }
    QString text(int c) const { return m_row.text(c); }
    bool empty(int c) const { return m_row.text(c).isEmpty(); }

    // An empty cell gives a zero amount, not null. When ncm() updates an existing code, an empty
    // rate column therefore overwrites the stored rate with zero.
    QVariant amount(int c) const
    {
        const std::optional<Money> m = amountOf(cell(c));
        if (!m)
            throw CellProblem{QStringLiteral("Coluna %1: valor inválido [%2]").arg(columnCaption(m_layout, c), text(c))};
        return QVariant::fromValue(*m);
    }
    // Null for an empty cell.
    QVariant whole(int c) const
    {
        if (empty(c))
            return {};
        // The upper bound is the largest 32-bit int, tested before the cast below: 2147483647
        // passes, while 2147483648 fails the row instead of wrapping round. Zero is a valid value
        // and stays distinct from the null of an empty cell.
        const std::optional<qint64> n = wholeNumber(cell(c));
        if (!n || *n < 0 || *n > 2147483647)
            throw CellProblem{QStringLiteral("Coluna %1: número inválido [%2]").arg(columnCaption(m_layout, c), text(c))};
        return static_cast<int>(*n);
    }
    QVariant date(int c) const
    {
        if (empty(c))
            return {};
        const SheetCell& x = cell(c);
        // Stays invalid unless one of the three kinds fills it, so a plain number in a date column
        // ends in the same error as a text that does not parse. The time part of a date with time
        // is dropped.
        QDate d;
        if (x.kind == SheetValueKind::Date)
            d = x.value.toDate();
        else if (x.kind == SheetValueKind::DateTime)
            d = x.value.toDateTime().date();
        else if (x.kind == SheetValueKind::Text)
            d = QDate::fromString(x.text, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            throw CellProblem{QStringLiteral("Coluna %1: data inválida [%2]").arg(columnCaption(m_layout, c), text(c))};
        return d;
    }

private:
    ImportLayout m_layout;
    const SheetRow& m_row;
};

} // namespace

// --- layouts ---

QString ImportLayoutName(ImportLayout layout)
{
    switch (layout) {
    case ImportLayout::Customers:
        return QStringLiteral("Clientes");
    case ImportLayout::Products:
        return QStringLiteral("Produto");
    case ImportLayout::Ncm:
        return QStringLiteral("NCM");
    case ImportLayout::Suppliers:
        return QStringLiteral("Fornecedor");
    }
    return QString();
}

// Titles in column order, so the index of a title is its Col value. A title inserted in the middle
// shifts the captions in the error messages but not the columns the row methods read. The sheet's
// own titles are not compared with these.
QStringList ImportTemplateTitles(ImportLayout layout)
{
    switch (layout) {
    case ImportLayout::Customers:
        return {QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("TIPO"), QStringLiteral("FANTASIA"),
                QStringLiteral("ENDEREÇO"), QStringLiteral("NUMERO"), QStringLiteral("COMPL."), QStringLiteral("CEP"),
                QStringLiteral("BAIRRO"), QStringLiteral("CD.CIDADE"), QStringLiteral("CIDADE"), QStringLiteral("CNPJ/CPF"),
                QStringLiteral("I.E/RG"), QStringLiteral("TELEFONE")};
    case ImportLayout::Products:
        return {QStringLiteral("COD.FISCAL"), QStringLiteral("DESCRICAO"), QStringLiteral("REDUZIDA"), QStringLiteral("EMB.COMPRA"),
                QStringLiteral("EMB.VENDA"), QStringLiteral("SESSAO"), QStringLiteral("GRUPO"), QStringLiteral("SUBGRUPO"),
                QStringLiteral("FIG FISCAL"), QStringLiteral("GENERO"), QStringLiteral("NCM"), QStringLiteral("TIPODESCTO"),
                QStringLiteral("VALOR DSCTO"), QStringLiteral("EAN"), QStringLiteral("MARGEM"), QStringLiteral("MARKUP"),
                QStringLiteral("VLR VENDA"), QStringLiteral("MARCA"), QStringLiteral("OBS"), QStringLiteral("ESTOQUE"),
                QStringLiteral("FORNECEDOR"), QStringLiteral("CUSTO"), QStringLiteral("ORIGEM"), QStringLiteral("DESTINO")};
    case ImportLayout::Ncm:
        return {QStringLiteral("NCM"), QStringLiteral("DESCRICAO"), QStringLiteral("CST ENTRADA"), QStringLiteral("PIS ENTRADA"),
                QStringLiteral("COFINS ENTRADA"), QStringLiteral("CST SAIDA"), QStringLiteral("PIS SAIDA REAL"),
                QStringLiteral("COFINS SAIDA REAL"), QStringLiteral("PIS SAIDA PRESUMIDO"), QStringLiteral("COFINS SAIDA PRESUMIDO"),
                QStringLiteral("CONTRIBUIÇÃO APURADA"), QStringLiteral("TIPO CREDITO"), QStringLiteral("NATUREZA"),
                QStringLiteral("ALIQUOTA")};
    case ImportLayout::Suppliers:
        return {QStringLiteral("TIPO"), QStringLiteral("NOME"), QStringLiteral("FANTASIA"), QStringLiteral("ENDERECO"),
                QStringLiteral("COMPLEMENTO"), QStringLiteral("NRO"), QStringLiteral("CEP"), QStringLiteral("BAIRRO"),
                QStringLiteral("CIDADE"), QStringLiteral("CNPJ/CPF"), QStringLiteral("RG/INSC."), QStringLiteral("INSC. PROD"),
                QStringLiteral("TELEFONE"), QStringLiteral("FAX"), QStringLiteral("MOVEL"), QStringLiteral("EMAIL")};
    }
    return {};
}

// Customers are the one layout that is never cleared. Run() tests this before calling Clear(),
// which answers a customer clear with an error text.
bool ImportLayoutClears(ImportLayout layout)
{
    return layout != ImportLayout::Customers;
}

// Only the first two characters decide, and their case matters: "CX12" gives "CXA", while "cx" or
// an unknown packaging gives an empty string, which product() stores as null.
QString ImportUnitCode(const QString& packaging)
{
    static const QHash<QString, QString> units{
        {QStringLiteral("UN"), QStringLiteral("UND")}, {QStringLiteral("PC"), QStringLiteral("PCT")},
        {QStringLiteral("PA"), QStringLiteral("PCT")}, {QStringLiteral("FR"), QStringLiteral("FRD")},
        {QStringLiteral("RL"), QStringLiteral("RLO")}, {QStringLiteral("LT"), QStringLiteral("LTR")},
        {QStringLiteral("LA"), QStringLiteral("LTR")}, {QStringLiteral("TB"), QStringLiteral("LTR")},
        {QStringLiteral("VD"), QStringLiteral("LTR")}, {QStringLiteral("BD"), QStringLiteral("BLD")},
        {QStringLiteral("KG"), QStringLiteral("KLG")}, {QStringLiteral("KL"), QStringLiteral("KLG")},
        {QStringLiteral("BR"), QStringLiteral("BRA")}, {QStringLiteral("CX"), QStringLiteral("CXA")},
        {QStringLiteral("DS"), QStringLiteral("DZE")}, {QStringLiteral("SC"), QStringLiteral("SCO")},
        {QStringLiteral("MT"), QStringLiteral("MT²")}, {QStringLiteral("EN"), QStringLiteral("GRM")},
        {QStringLiteral("GL"), QStringLiteral("GRM")}, {QStringLiteral("ML"), QStringLiteral("MLT")},
    };
    return units.value(packaging.left(2));
}

// --- the report ---

bool ImportReport::allImported() const
{
    // Skipped rows do not count against it. It also holds for a report in which nothing happened
    // yet, which is why Summary() asks for at least one table as well.
    return error.isEmpty() && !cancelled && failures.isEmpty();
}

// Finds the table's counter or adds one at zero, so the order of first use is the order in the
// summary. The reference points into the list and may dangle after another table is added; use it
// at once.
ImportTableCount& ImportReport::count(const QString& table)
{
    for (ImportTableCount& t : tables)
        if (t.table == table)
            return t;
    tables.append({table});
    return tables.last();
}

namespace {

// One table's line of the summary: "Produtos: 2 importado(s)", with the failed rows
// when some failed, and those updated or already registered.
QString countLine(const ImportTableCount& t, bool withFailures)
{
    QString line = QStringLiteral("%1: %2 importado(s)").arg(t.table).arg(t.imported);
    if (withFailures)
        line += QStringLiteral(", %1 com falha").arg(t.failed);
    // Updated rows are part of the imported ones, not an addition: five NCM rows of which two
    // existed read "NCM: 5 importado(s), 2 atualizado(s)".
    if (t.updated > 0)
        line += QStringLiteral(", %1 atualizado(s)").arg(t.updated);
    if (t.existing > 0)
        line += QStringLiteral(", %1 já cadastrado(s)").arg(t.existing);
    return line;
}

} // namespace

QString ImportReport::Summary() const
{
    QStringList lines;
    // Decides the form of the whole summary. On success, tables with nothing imported and nothing
    // already registered are left out and failures are not mentioned; otherwise each table is
    // listed with its failed count, even when all its numbers are zero.
    const bool success = allImported() && !tables.isEmpty();
    if (success)
        lines << QStringLiteral("Arquivo Importado com Sucesso!");
    if (!error.isEmpty())
        lines << error;
    if (cancelled)
        lines << QStringLiteral("Importação cancelada pelo usuário.");
    for (const ImportTableCount& t : tables)
        if (!success || t.imported > 0 || t.existing > 0)
            lines << countLine(t, !success);
    return lines.join(QLatin1Char('\n'));
}

QStringList ImportReport::FailureLines() const
{
    QStringList lines;
    lines.reserve(failures.size());
    // The three texts go in through one arg() call, which replaces their markers in a single pass.
    // Chained calls would treat a "%4" typed in a cell as a marker.
    for (const ImportFailure& f : failures)
        lines << QStringLiteral("Linha %1 - %2 - %3: %4").arg(f.row).arg(f.table, f.what, f.reason);
    return lines;
}

// --- the rows ---

// The registrations one run writes through, made once and kept for every row.
class SpreadsheetImport::Rows
{
public:
    // Makes only the modules its layout needs; the other pointers stay null, and import() calls
    // the row method of the same layout. The count() calls enter the tables in the report so that
    // they appear in the summary even with no rows. A batch size of zero or less becomes 1, which
    // commits after each row.
    Rows(SpreadsheetImport& owner, ImportLayout layout, ImportReport& report, int batchRows)
        : m_owner(owner)
        , m_layout(layout)
        , m_report(report)
        , m_batchRows(std::max(1, batchRows))
        , m_keys(owner.connection(), kKeyBlock)
    {
        switch (layout) {
        case ImportLayout::Customers:
            m_people = std::make_unique<TDmPeople>(owner.m_basic);
            // Prepared once and run for each customer whose city is given by name. Where several
            // cities share a name, the order makes the lowest CIT_ID win.
            m_cityByName = std::make_unique<DbStatement>(
                owner.connection().prepare(QStringLiteral("SELECT FIRST 1 CIT_ID FROM CITY WHERE UPPER(CIT_NAME) = :NAME OR UPPER(CIT_NAME) = :PLAIN "
                                                  "ORDER BY CIT_ID")));
            report.count(kCustomers);
            report.count(kDeliveries);
            break;
        case ImportLayout::Products:
            m_products = std::make_unique<ProductService>(owner.m_product);
            // A product import writes neither the system parameters nor the tables
            // a product's codes name.
            m_products->KeepRunData(true);
            report.count(kProducts);
            report.count(kReferences);
            break;
        case ImportLayout::Ncm:
            m_module = std::make_unique<RegistrationModule>(ncmDeclaration(owner.m_basic));
            report.count(kNcm);
            break;
        case ImportLayout::Suppliers:
            m_module = std::make_unique<RegistrationModule>(SupplierRegistration(owner.m_supplier));
            report.count(kSuppliers);
            break;
        }
    }

    // One row, inside the open batch (a new one begins when none is open) and behind
    // a savepoint of its own: a row that wrote nothing to keep is undone alone, the
    // rows before it stay. A full batch is committed.
    void import(const SheetRow& row)
    {
        DbConnection& db = m_owner.connection();
        const qsizetype writtenBefore = m_written.size();
        bool savepoint = false;
        // A batch that ended under it (a lost connection) fails its rows now.
        if (m_batch && !m_batch->isActive())
            commitBatch();
        try {
            if (!m_batch)
                m_batch = db.begin();
            // Set before the row does any work, so that undoing the row reaches back to exactly
            // this point and leaves the earlier rows of the batch alone.
            m_batch->setSavepoint(kRowSavepoint);
            savepoint = true;
        } catch (const DbError& e) {
            // No batch to write in: what the batch held stands or falls now, and the
            // row goes through the registration on its own (failing there with the
            // database's answer).
            WriteLog(QStringLiteral("Erro ao iniciar o lote da importação: ") + e.message());
            commitBatch();
        }
        {
            // Every check and write of the row sees the batch's earlier rows.
            struct Join {
                DbConnection& db;
                // Being a destructor, this also runs when the row method throws, so the connection
                // never stays joined to the batch. It runs at the end of this block, before the
                // savepoint is handled and before any commit.
                ~Join() { db.leaveTransaction(); }
            } join{db};
            if (savepoint)
                db.joinTransaction(*m_batch);
            switch (m_layout) {
            case ImportLayout::Customers:
                customer(row);
                break;
            case ImportLayout::Products:
                product(row);
                break;
            case ImportLayout::Ncm:
                ncm(row);
                break;
            case ImportLayout::Suppliers:
                supplier(row);
                break;
            }
        }
        // The row was written on its own, so there is no batch left to wait for; commitBatch()
        // finds none open and counts the row at once.
        if (!savepoint) {
            commitBatch();
            return;
        }
        try {
            if (m_written.size() == writtenBefore)
                m_batch->rollbackToSavepoint(kRowSavepoint);
            // Needed after a rollback too, because rolling back to a savepoint leaves the
            // savepoint itself in place.
            m_batch->releaseSavepoint(kRowSavepoint);
        } catch (const DbError& e) {
            // The batch itself broke: its commit fails and says so for every row.
            WriteLog(QStringLiteral("Erro no lote da importação: ") + e.message());
        }
        // Counts rows tried, not rows written, so failed rows fill a batch as well. With a batch
        // size of 3, two good rows and a refused one lead to a commit of the two.
        if (++m_batchCount >= m_batchRows)
            commitBatch();
    }

    // Commits the open batch; only then do its rows count as imported. A commit that
    // fails leaves none of them written: each is a failed row with the reason.
    void commitBatch()
    {
        // Reset on each path, so that a batch closed early is followed by one of full length.
        m_batchCount = 0;
        if (!m_batch) {
            // Written on their own, outside any batch.
            for (const Written& w : std::exchange(m_written, {}))
                counted(w);
            return;
        }
        QString problem;
        try {
            // The hook runs inside the try: if it throws, the commit is not reached and the
            // batch's rows are reported as failed, just as when the database refuses the commit.
            if (m_owner.m_beforeCommit)
                m_owner.m_beforeCommit();
            m_batch->commit();
        } catch (const std::exception& e) {
            problem = ErrorMessage(e);
        }
        // Ends the transaction object whether or not the commit worked; the next row then finds no
        // batch and begins a new one.
        m_batch.reset();
        // Takes the pending rows and empties the list in one step, so no row can be counted again
        // with the next batch.
        const QList<Written> written = std::exchange(m_written, {});
        if (problem.isEmpty()) {
            for (const Written& w : written)
                counted(w);
            return;
        }
        const QString reason = QStringLiteral("Erro ao gravar o lote de linhas; a linha não foi gravada.\n") + problem;
        for (const Written& w : written) {
            failed(w.row, w.table, w.what, reason, w.failLog);
            // The log already shows this row as a success, written before the commit was known.
            // The line is replaced in place, which keeps the other stored line numbers right.
            // Entries with -1 have no line of their own.
            if (w.logLine >= 0 && w.logLine < m_report.log.size())
                m_report.log[w.logLine] = w.failLog;
        }
    }

private:
    // The NCM registration over every column of the table: the sheet fills rates
    // the window does not show.
    static RegistrationDeclaration ncmDeclaration(TDmBasic& basic)
    {
        // Starts from the usual NCM declaration and only swaps its query for a wider one. The
        // column list holds every field that ncm() sets, so a field added there has to be added
        // here too. The query finds active rows only.
        RegistrationDeclaration d = NcmRegistration(basic);
        basic.Declare(d, ModuleQuery(basic.connection(), QStringLiteral("sqqNcmImport"),
                                     QStringLiteral("SELECT TBT_ID, TBT_DESC, TBT_NCM, TBT_CSTENT, TBT_PISENT, TBT_COFENT, TBT_CSTSAI, "
                                                    "TBT_PISSAIREAL, TBT_COFSAIREAL, TBT_PISSAIPRES, TBT_COFSAIPRES, TBT_CONTAPUR, "
                                                    "TBT_TPCREDITO, TBT_NATUREZA, TBT_ALQTA, TBT_STATUS, SYS_DATE "
                                                    "FROM TRIBUTEXPRODUCT WHERE TBT_ID = :TBT_ID AND TBT_STATUS = 'A'")));
        return d;
    }

    void failed(const SheetRow& row, const QString& table, const QString& what, const QString& reason, const QString& logText)
    {
        failed(row.number, table, what, reason, logText);
    }
    // The one place where a failure is recorded: the table's count, the entry for the failure list
    // and the day log stay in step. It takes a bare row number because after a failed commit the
    // sheet row itself is gone.
    void failed(int row, const QString& table, const QString& what, const QString& reason, const QString& logText)
    {
        ++m_report.count(table).failed;
        m_report.failures.append({row, table, what, reason});
        WriteLog(logText + QLatin1Char(' ') + reason);
    }

    // A row's write in the open batch, counted once the batch commits; `failLog` is
    // its day-log text (and its log page line, at `logLine`) should the commit fail.
    void wrote(const SheetRow& row, const QString& table, const QString& what, const QString& failLog, qsizetype logLine = -1,
               bool updated = false)
    {
        // Nothing is added to the report's counts here. The row number is copied rather than the
        // row, since Run() reads each sheet row into the same object.
        m_written.append({row.number, table, what, failLog, logLine, updated});
    }


    // Fills and saves one record of a registration (a new one, or the row of
    // `existingKey` updated); the refusal or error, or empty. The record is dropped
    // when it was not written.
    static QString saveRecord(RegistrationModule& m, const std::function<void()>& fill, int existingKey = 0)
    {
        // The module serves every row of the run, so each way out that did not save calls
        // Cancel(); a record left open would run into the next row. An empty result means success.
        try {
            if (existingKey == 0) {
                m.StartInsert();
            } else if (const RegistrationResult loaded = m.Load(existingKey); !loaded.ok() || !m.StartEdit()) {
                m.Cancel();
                // A refusal without a text gets a general one here and after Save(), since an
                // empty string would be taken as success by the caller.
                return loaded.text().isEmpty() ? QStringLiteral("Erro ao grava registro") : loaded.text();
            }
            // Runs with the record open for insert or edit. A bad cell leaves it by throwing
            // CellProblem, so Save() is not reached and no half-filled record is written.
            fill();
            const RegistrationResult r = m.Save(true);
            if (r.ok())
                return QString();
            m.Cancel();
            return r.text().isEmpty() ? QStringLiteral("Erro ao grava registro") : r.text();
        } catch (const CellProblem& p) {
            m.Cancel();
            return p.reason;
        } catch (const std::exception& e) {
            m.Cancel();
            return ErrorMessage(e);
        }
    }

    void customer(const SheetRow& row)
    {
        const ColumnReader c(m_layout, row);
        TDmPeople& m = *m_people;
        const QString fantasy = c.text(D).toUpper();
        const QString problem = saveRecord(m, [&] {
            // Only the exact text "PJ" gives 1; anything else, an empty cell included, gives 0.
            m.SetValue(QStringLiteral("PEO_TYPE"), c.text(C) == QLatin1String("PJ") ? 1 : 0);
            m.SetValue(QStringLiteral("PEO_NAME"), RemoveAccents(c.text(B).left(59)).toUpper());
            m.SetValue(QStringLiteral("PEO_FANTASY"), RemoveAccents(c.text(D).left(39)).toUpper());
            m.SetValue(QStringLiteral("PEO_ADDRESS"), RemoveAccents(c.text(E)).toUpper());
            m.SetValue(QStringLiteral("PEO_NUMBER"), c.text(F).toUpper());
            m.SetValue(QStringLiteral("PEO_COMPLETION"), c.text(G).toUpper());
            // The punctuation of the sheet is stripped from CEP, document, registration and
            // telephone: "12345-678" is stored as "12345678".
            m.SetValue(QStringLiteral("PEO_CEP"), without(SheetCodeText(c.cell(H), {8}), u"-").toUpper().trimmed());
            m.SetValue(QStringLiteral("PEO_NEIGHBOR"), c.text(I).toUpper());
            m.SetValue(QStringLiteral("CIT_ID"), city(c));
            m.SetValue(QStringLiteral("PEO_DOC"), without(SheetCodeText(c.cell(L), {11, 14}), u"./-").trimmed());
            m.SetValue(QStringLiteral("PEO_INSESTADUAL"), without(c.text(M), u".-"));
            m.SetValue(QStringLiteral("PEO_TELEPHONE1"), without(c.text(N), u"(-)").trimmed());
            // Columns O to R lie beyond the template's titles but are still read: credit limit,
            // note, birth date and e-mail. A sheet that ends at N gives a zero limit and a null
            // date here.
            m.SetValue(QStringLiteral("PEO_LIMITCREDIT"), c.amount(O));
            m.SetValue(QStringLiteral("PEO_NOTE"), c.text(P));
            m.SetValue(QStringLiteral("PEO_DATENASC"), c.date(Q));
            m.SetValue(QStringLiteral("PEO_EMAIL"), c.text(R));
            m.SetValue(QStringLiteral("PEO_OPTSIMPLES"), QStringLiteral("N"));
        });
        if (!problem.isEmpty()) {
            // Its delivery address goes with it: nothing is written for the row.
            failed(row, kCustomers, c.text(B), problem, QStringLiteral("Erro ao Importar o Cliente [%1]").arg(fantasy));
            return;
        }
        const QString failLog = QStringLiteral("Erro ao Importar o Cliente [%1]").arg(fantasy);
        // One save is reported under two tables. A good row adds one to each, and a failed commit
        // lists the row twice, while a row refused before this point is listed once, under
        // customers.
        wrote(row, kCustomers, c.text(B), failLog);
        wrote(row, kDeliveries, c.text(B), failLog);
    }

    // The city of a customer's column J: its code when J is a whole number, else its
    // name in upper case, as written or without its accents.
    QVariant city(const ColumnReader& c)
    {
        // Thrown inside the fill step, so a missing or unknown city fails the whole customer with
        // a message that says why.
        if (c.empty(J))
            throw CellProblem{QStringLiteral("O campo cidade é inválido")};
        // A numeric city is taken as the code without a query here. Only a value that is not a
        // whole number goes on to the search by name.
        if (const std::optional<qint64> code = wholeNumber(c.cell(J)))
            return static_cast<int>(*code);
        const QString name = c.text(J).toUpper();
        // "São Paulo" is searched as both "SÃO PAULO" and "SAO PAULO", so it is found whether or
        // not the table keeps the accent.
        const DbResult found = m_cityByName->query({{QStringLiteral("NAME"), name}, {QStringLiteral("PLAIN"), RemoveAccents(name)}});
        if (found.isEmpty())
            throw CellProblem{QStringLiteral("Cidade não encontrada [%1]").arg(c.text(J))};
        return found.value(0, 0);
    }

    static QString successLine(const SheetRow& row, const QString& description)
    {
        return QStringLiteral("Suscess - Produto: ") + PadText(QString::number(row.number), 12, QLatin1Char(' '), u"R")
               + QStringLiteral(" - Descrião: ") + PadText(description, 50, QLatin1Char(' '), u"R");
    }

    void product(const SheetRow& row)
    {
        const ColumnReader c(m_layout, row);
        ProductService& products = *m_products;
        const QString description = c.text(B);
        // Built before anything is tried, because each failure path of the row uses it, including
        // a commit that fails much later.
        const QString logText =
            QStringLiteral("Error   - Linha(") + PadText(QString::number(row.number), 12, QLatin1Char(' '), u"R")
            + QStringLiteral(" - Produto: ") + PadText(c.text(A), 12, QLatin1Char(' '), u"R") + QStringLiteral(" - Descrião: ")
            + PadText(description, 50, QLatin1Char(' '), u"R");
        const QString barcode = SheetCodeText(c.cell(N), {8, 12, 13, 14}).trimmed();

        // The supplier's reference (U, Z) is written when both are given.
        std::optional<int> supplier;
        QString reference = c.text(Z);
        QString referenceProblem;
        // An empty or "0" supplier, or an empty reference, means the row has no reference and is
        // no error. Supplier 12 with reference "A1" is kept for addReference(); a supplier of
        // "abc" sets the problem text, which fails the reference but not a new product.
        if (!c.empty(U) && c.text(U) != QLatin1String("0") && !reference.isEmpty()) {
            const std::optional<qint64> s = wholeNumber(c.cell(U));
            if (s && *s > 0 && *s <= 2147483647)
                supplier = static_cast<int>(*s);
            else
                referenceProblem = QStringLiteral("O campo Fornecedor  é inválido");
        }
        // Adds the reference to the product open in the service, so it may be called only after
        // StartInsert() or StartEdit() and only with a supplier set, as it reads the optional
        // unchecked. On refusal it drops the started reference and leaves the product open, so the
        // caller can still save or cancel it.
        auto addReference = [&]() -> bool {
            ProductReferences& refs = products.references();
            refs.StartReference();
            RegistrationResult r = refs.CheckSupplier(QString::number(*supplier));
            if (r.ok()) {
                refs.rows()->FieldByName(QStringLiteral("PDS_IDSUP"))->setAsString(reference);
                r = refs.PostReference();
            }
            if (r.ok())
                return true;
            refs.CancelReference();
            referenceProblem = r.text();
            return false;
        };

        // The barcode alone decides whether the product exists; a row without one is always
        // inserted. Such a repeated row leaves the product's own fields as they are and can only
        // add a supplier reference.
        const int existing = barcode.isEmpty() ? 0 : products.FindByBarcode(barcode);
        if (existing != 0) {
            ++m_report.count(kProducts).existing;
            m_report.log << successLine(row, description);
            if (!referenceProblem.isEmpty()) {
                failed(row, kReferences, description, referenceProblem, logText);
                return;
            }
            if (!supplier)
                return;
            // The sheet's text is first put into the form StoredReference() gives, then looked up.
            // Finding this same product means the reference is already there and the row has
            // nothing to write.
            if (products.FindByReference(*supplier, ProductReferences::StoredReference(reference)) == existing) {
                ++m_report.count(kReferences).existing;
                return;
            }
            QString problem;
            try {
                const RegistrationResult loaded = products.Load(existing);
                if (!loaded.ok() || !products.StartEdit())
                    problem = loaded.text().isEmpty() ? QStringLiteral("Produto não encontrado") : loaded.text();
                else if (addReference()) {
                    const RegistrationResult saved = products.Save({.reload = false});
                    if (!saved.ok())
                        problem = saved.text();
                } else {
                    problem = referenceProblem;
                }
            } catch (const std::exception& e) {
                problem = ErrorMessage(e);
            }
            if (problem.isEmpty()) {
                wrote(row, kReferences, description, logText);
            } else {
                // The product may have failed before editing began, for instance in Load(), so the
                // state is checked before cancelling. Without the cancel, the next row would start
                // on a product still open.
                if (products.IsEditing())
                    products.Cancel();
                failed(row, kReferences, description, problem, logText);
            }
            return;
        }

        bool referencePosted = false;
        QString problem;
        try {
            products.StartInsert();
            const QString fiscalCode = c.text(A);
            // No fiscal code of its own: the registration gives the product one.
            products.SetValue(QStringLiteral("PRD_CODFISCAL"), fiscalCode.isEmpty() || fiscalCode == QLatin1String("0") ? QVariant() : fiscalCode);
            // Trimmed before it is cut, so leading blanks do not use up the 60 and 19 characters.
            // The short description is cut from column B as well.
            const QString plain = RemoveAccents(description).trimmed();
            products.SetValue(QStringLiteral("PRD_DESCRIPTION"), plain.left(60).toUpper());
            products.SetValue(QStringLiteral("PRD_DESCRIPRED"), plain.left(19).toUpper());
            // One packaging, column D, fills both the buying and the selling unit.
            const QString unit = ImportUnitCode(c.text(D));
            products.SetValue(QStringLiteral("PRD_EMBBUY"), unit.isEmpty() ? QVariant() : unit);
            products.SetValue(QStringLiteral("PRD_EMBSALE"), unit.isEmpty() ? QVariant() : unit);
            // An empty classification keeps the shop's default for new products.
            const std::pair<int, const char*> classification[] = {{F, "SSP_ID"}, {G, "GRP_ID"}, {H, "SBG_ID"}, {I, "FGA_ID"}, {J, "PRG_ID"}};
            // A filled cell has to be a whole number that fits an int; otherwise whole() throws
            // and the product is not written.
            for (const auto& [column, field] : classification)
                if (!c.empty(column))
                    products.SetValue(QString::fromLatin1(field), c.whole(column));
            products.SetValue(QStringLiteral("PRD_NCM"), SheetCodeText(c.cell(K), {8}));
            // Only "%" makes a percentage discount; any other text, or none, is stored as "F".
            products.SetValue(QStringLiteral("PRD_TYPEDISCOUNT"), c.text(L) == QLatin1String("%") ? QStringLiteral("P") : QStringLiteral("F"));
            products.SetValue(QStringLiteral("PRD_VALUEDISCOUNT"), c.amount(M));
            products.SetValue(QStringLiteral("PRD_CONTROLSTOCK"), QStringLiteral("S"));
            products.SetValue(QStringLiteral("PRD_BARCODE"), barcode.isEmpty() ? QVariant() : barcode);
            products.SetValue(QStringLiteral("PRD_MRGLUCRO"), c.amount(O));
            products.SetValue(QStringLiteral("PRD_MARKUP"), c.amount(P));
            products.SetValue(QStringLiteral("PRD_TIKET"), QStringLiteral("S"));
            products.SetValue(QStringLiteral("PRD_STATUS"), QStringLiteral("A"));
            products.SetValue(QStringLiteral("PRD_ORIGEM"), QStringLiteral("NC"));
            products.SetValue(QStringLiteral("PRD_PESADO"), QStringLiteral("N"));
            products.SetValue(QStringLiteral("PRD_PRICESALE"), c.amount(Q));
            products.SetValue(QStringLiteral("PRD_MARK"), c.text(R));
            products.SetValue(QStringLiteral("PRD_NOTE"), c.text(S));
            // A refused reference does not stop the product. It is saved without the reference,
            // and the report then shows an imported product and, separately, a failed reference.
            if (supplier)
                referencePosted = addReference();
            const RegistrationResult saved = products.Save({.reload = false});
            if (!saved.ok())
                problem = saved.text().isEmpty() ? QStringLiteral("Erro ao grava registro") : saved.text();
        } catch (const CellProblem& p) {
            problem = p.reason;
        } catch (const std::exception& e) {
            problem = ErrorMessage(e);
        }
        if (!problem.isEmpty()) {
            // StartInsert() itself may have thrown, so there is not always an open product to
            // cancel.
            if (products.IsEditing())
                products.Cancel();
            failed(row, kProducts, description, problem, logText);
            m_report.log << logText;
            return;
        }
        // The current size of the log is the index the success line gets in the next statement, so
        // this call must stay before it. A failed commit uses that index to replace the line.
        wrote(row, kProducts, description, logText, m_report.log.size());
        m_report.log << successLine(row, description);
        if (referencePosted)
            wrote(row, kReferences, description, logText);
        else if (!referenceProblem.isEmpty())
            failed(row, kReferences, description, referenceProblem, logText);
    }

    void ncm(const SheetRow& row)
    {
        const ColumnReader c(m_layout, row);
        RegistrationModule& m = *m_module;
        const QString code = SheetCodeText(c.cell(A), {8}).trimmed();
        // A code already in the table is updated with the sheet's values, never added
        // a second time.
        const int existing = code.isEmpty() ? 0 : FindActiveNcm(m.connection(), code);
        const QString problem = saveRecord(m, [&] {
            // Exactly eight digits are required after trimming: "1234567" and "1234.567" are both
            // refused. The check sits inside the fill step so that its message travels the same
            // way as other cell problems.
            if (code.size() != 8 || !std::all_of(code.begin(), code.end(), [](QChar ch) { return ch.isDigit(); }))
                throw CellProblem{QStringLiteral("Numero do NCM fora do Padão [%1]").arg(code)};
            m.SetValue(QStringLiteral("TBT_NCM"), code);
            m.SetValue(QStringLiteral("TBT_DESC"), RemoveAccents(c.text(B)).toUpper().trimmed());
            const std::pair<int, const char*> rates[] = {
                {C, "TBT_CSTENT"},     {D, "TBT_PISENT"},     {E, "TBT_COFENT"},     {F, "TBT_CSTSAI"},
                {G, "TBT_PISSAIREAL"}, {H, "TBT_COFSAIREAL"}, {I, "TBT_PISSAIPRES"}, {J, "TBT_COFSAIPRES"},
                {K, "TBT_CONTAPUR"},   {N, "TBT_ALQTA"}};
            // These columns are read as amounts, the two CST codes included, while L and M below
            // are whole numbers that stay null when empty.
            for (const auto& [column, field] : rates)
                m.SetValue(QString::fromLatin1(field), c.amount(column));
            m.SetValue(QStringLiteral("TBT_TPCREDITO"), c.whole(L));
            m.SetValue(QStringLiteral("TBT_NATUREZA"), c.whole(M));
            m.SetValue(QStringLiteral("TBT_STATUS"), QStringLiteral("A"));
        }, existing);
        if (!problem.isEmpty()) {
            failed(row, kNcm, c.text(B), problem, QStringLiteral("Erro ao Importar Tabela IBPT"));
            return;
        }
        // The last argument marks the row as an update, which adds it to the updated count on top
        // of the imported one.
        wrote(row, kNcm, c.text(B), QStringLiteral("Erro ao Importar Tabela IBPT"), -1, existing != 0);
    }

    void supplier(const SheetRow& row)
    {
        const ColumnReader c(m_layout, row);
        RegistrationModule& m = *m_module;
        auto plain = [&c](int column) { return commaToPoint(c.text(column)).trimmed(); };
        const QString problem = saveRecord(m, [&] {
            // Negative numbers were already refused by whole(), so testing for an empty cell and
            // for more than 1 leaves just 0 and 1.
            const QVariant type = c.whole(A);
            if (!type.isValid() || type.toInt() > 1)
                throw CellProblem{QStringLiteral("Coluna %1: informe 0 (pessoa física) ou 1 (pessoa jurídica) [%2]")
                                      .arg(columnCaption(m_layout, A), c.text(A))};
            m.SetValue(QStringLiteral("SUP_TYPE"), type);
            // A city given by anything but its code finds none.
            const std::optional<qint64> city = wholeNumber(c.cell(I));
            // The range is tested before the cast, and any unusable value is set as null rather
            // than left from earlier. The lookup check below reads this field, so it has to come
            // after; checking here lets the message quote the sheet's own text.
            m.SetValue(QStringLiteral("CIT_ID"), city && *city > 0 && *city <= 2147483647 ? QVariant(static_cast<int>(*city)) : QVariant());
            if (!m.CheckLookup(QStringLiteral("CIT_ID")).ok())
                throw CellProblem{QStringLiteral("O campo cidade é inválido! [%1]").arg(c.text(I))};
            // Cleaned and trimmed first and cut last, so the limits of 59 and 39 apply to the text
            // as stored.
            m.SetValue(QStringLiteral("SUP_NAME"), RemoveAccents(c.text(B)).toUpper().trimmed().left(59));
            m.SetValue(QStringLiteral("SUP_FANTASY"), RemoveAccents(c.text(C)).toUpper().trimmed().left(39));
            m.SetValue(QStringLiteral("SUP_ADDRESS"), plain(D));
            m.SetValue(QStringLiteral("SUP_COMPLETION"), plain(E));
            m.SetValue(QStringLiteral("SUP_NUMBER"), plain(F));
            m.SetValue(QStringLiteral("SUP_CEP"), without(SheetCodeText(c.cell(G), {8}), u"-").trimmed());
            m.SetValue(QStringLiteral("SUP_NEIGHBOR"), plain(H));
            m.SetValue(QStringLiteral("SUP_DOC"), without(SheetCodeText(c.cell(J), {11, 14}), u"./-").trimmed());
            // Commas become points and the points are then removed, so both separators vanish:
            // "12,345-6" is stored as "123456".
            m.SetValue(QStringLiteral("SUP_INSESTADUAL"), without(commaToPoint(c.text(K)), u".-").trimmed());
            m.SetValue(QStringLiteral("SUP_INSPRODRURAL"), plain(L));
            m.SetValue(QStringLiteral("SUP_TELEPHONE1"), without(c.text(M), u"()-").trimmed());
            m.SetValue(QStringLiteral("SUP_TELEPHONE2"), plain(N));
            m.SetValue(QStringLiteral("SUP_MOBILE"), plain(O));
            // The template's "EMAIL" title stands over P, kept as the accounting
            // account; the address itself is read from Q.
            m.SetValue(QStringLiteral("SUP_ACCOUNTCONT"), plain(P));
            m.SetValue(QStringLiteral("SUP_EMAIL"), plain(Q));
            m.SetValue(QStringLiteral("SUP_STATUS"), QStringLiteral("A"));
        });
        if (!problem.isEmpty()) {
            failed(row, kSuppliers, c.text(B), problem,
                   QStringLiteral("Erro ao Importar o Fornecedor [%1]").arg(RemoveAccents(c.text(B)).toUpper()));
            return;
        }
        wrote(row, kSuppliers, c.text(B), QStringLiteral("Erro ao Importar o Fornecedor [%1]").arg(RemoveAccents(c.text(B)).toUpper()));
    }

    // What is needed to report a row once the fate of its batch is known, either as a count or as
    // a failure.
    struct Written {
        int row = 0;
        QString table;
        QString what;
        QString failLog;
        qsizetype logLine = -1;
        bool updated = false; // an existing row took the sheet's values
    };

    // Called only after a successful commit, or for rows written outside a batch, so the imported
    // count never includes a row that was lost.
    void counted(const Written& w)
    {
        ImportTableCount& t = m_report.count(w.table);
        ++t.imported;
        if (w.updated)
            ++t.updated;
    }

    SpreadsheetImport& m_owner;
    ImportLayout m_layout;
    ImportReport& m_report;
    const int m_batchRows;
    // Keys in blocks for the whole run; the clear, when asked, ran before.
    SequenceBlockScope m_keys;
    // Empty between batches; import() begins a new one when it finds none.
    std::optional<DbTransaction> m_batch;
    int m_batchCount = 0;
    // May be longer or shorter than the number of rows tried: a customer adds two entries, a
    // refused row none.
    QList<Written> m_written; // of the open batch
    std::unique_ptr<TDmPeople> m_people;
    std::unique_ptr<DbStatement> m_cityByName;
    std::unique_ptr<ProductService> m_products;
    std::unique_ptr<RegistrationModule> m_module;
};

// --- the import ---

SpreadsheetImport::SpreadsheetImport(TDmBasic& basic, TDmProduct& product, TDmSupplier& supplier)
    : m_basic(basic)
    , m_product(product)
    , m_supplier(supplier)
{
}

SpreadsheetImport::~SpreadsheetImport() = default;

// The batches and the clear run on the product module's connection. The other modules' writes are
// part of them only if those modules work on the same connection.
DbConnection& SpreadsheetImport::connection() const
{
    return m_product.connection();
}

ImportReport SpreadsheetImport::Run(ImportLayout layout, const QString& path, const ImportOptions& options)
{
    ImportReport report;
    report.layout = layout;
    report.path = path;
    std::unique_ptr<SheetReader> sheet;
    // Opening comes first, so a file that cannot be read ends the run before any table is touched.
    try {
        sheet = std::make_unique<SheetReader>(path, options.limits);
    } catch (const SheetError& e) {
        report.error = e.message();
        WriteLog(QStringLiteral("Erro ao importar planilha: ") + e.message());
        return report;
    }

    std::unique_ptr<Rows> rows;
    bool anyRow = false;
    bool titles = false;
    try {
        SheetRow row;
        while (sheet->next(row)) {
            anyRow = true;
            // The first sheet row holds the template's titles.
            if (row.number == 1) {
                titles = true;
                continue;
            }
            // Counts skipped rows too; subtracting the skipped ones gives the rows handed to
            // import().
            ++report.rowsRead;
            // Column B holds the name or description in all four layouts. A row without it is
            // passed over silently and is not a failure.
            if (row.text(B).isEmpty()) {
                ++report.skipped;
            } else {
                if (!rows) {
                    // Only once there is a row to import may the tables be cleared.
                    if (options.clear && ImportLayoutClears(layout)) {
                        // The clear commits on its own before the first row is written, so later
                        // failures or a cancel do not bring the old rows back. A failed clear ends
                        // the run with nothing imported.
                        const QString cleared = Clear(layout);
                        if (!cleared.isEmpty()) {
                            report.error = cleared;
                            return report;
                        }
                        report.cleared = true;
                    }
                    rows = std::make_unique<Rows>(*this, layout, report, options.batchRows);
                }
                rows->import(row);
            }
            // Asked after each data row, skipped ones included. A false answer stops the reading
            // but still reaches the commit below, so the rows imported so far are kept.
            if (options.onProgress && !options.onProgress(row.number, sheet->progress())) {
                report.cancelled = true;
                break;
            }
        }
    } catch (const SheetError& e) {
        // The rows read before the file broke stay written.
        if (rows)
            rows->commitBatch();
        report.error = e.message();
        WriteLog(QStringLiteral("Erro ao importar planilha: ") + e.message());
        return report;
    }
    // Writes the last, partly filled batch. With 7 rows and a batch size of 3, two batches were
    // committed in the loop and this call commits the seventh row.
    if (rows)
        rows->commitBatch();
    // No Rows object means that no row had column B filled, so nothing was cleared or written. The
    // message tells apart a sheet with no rows, one with only titles, and one whose data rows all
    // lack column B. A cancelled run gets no error here.
    if (!rows && !report.cancelled) {
        const SheetError::Kind kind = !anyRow ? SheetError::Kind::EmptySheet
                                      : titles && report.rowsRead == 0 ? SheetError::Kind::HeaderOnly
                                                                        : SheetError::Kind::EmptySheet;
        report.error = report.rowsRead > 0 ? QStringLiteral("Nenhuma linha da planilha tem a coluna B preenchida: nada foi importado.")
                                           : SheetError(kind, path).message();
    }
    return report;
}

// --- clearing ---

QString SpreadsheetImport::Clear(ImportLayout layout)
{
    // The deletes and counters are only collected in the switch and run together below, in one
    // transaction and in list order.
    struct Step {
        QString table;
        QString sql;
    };
    struct Counter {
        QString name;
        QString maxSql;
    };
    QList<Step> steps;
    QList<Counter> counters;
    const QString reserved = QString::fromLatin1(kReserved);
    switch (layout) {
    case ImportLayout::Customers:
        return QStringLiteral("O layout Clientes não limpa tabelas.");
    case ImportLayout::Products: {
        // A product whose stock or price history a document references stays, with
        // all its rows; every other product goes with its own rows.
        const QString removable =
            QStringLiteral("%1 NOT IN %2 "
                           "AND NOT EXISTS (SELECT 1 FROM PRODUCTXSTOCK S WHERE S.PRD_ID = %1 AND (S.DVS_ID IS NOT NULL "
                           "OR S.DVB_ID IS NOT NULL OR S.ODS_ID IS NOT NULL OR S.ODB_ID IS NOT NULL OR S.POS_ID IS NOT NULL)) "
                           "AND NOT EXISTS (SELECT 1 FROM PRICEPRODUCT H WHERE H.PRD_ID = %1 AND (H.DVB_ID IS NOT NULL "
                           "OR H.ODB_ID IS NOT NULL))");
        // The tables that carry a PRD_ID go before PRODUCT, so no row is left pointing at a
        // deleted product. The condition gives the same answer at each step: rows are deleted only
        // for products without referenced history, so no referencing row disappears along the way.
        for (const char* table : {"PRICEPRODUCT", "PRODUCTXSTOCK", "PRODUCTXSUPPLIER", "PRODUCTXIMPOST", "PRODUCTXTERMINAL"}) {
            const QString t = QString::fromLatin1(table);
            steps.append({t, QStringLiteral("DELETE FROM %1 X WHERE ").arg(t) + removable.arg(QStringLiteral("X.PRD_ID"), reserved)});
        }
        steps.append({QStringLiteral("PRODUCT"),
                      QStringLiteral("DELETE FROM PRODUCT X WHERE ") + removable.arg(QStringLiteral("X.PRD_ID"), reserved)});
        // The reserved keys are left out of the maximum, otherwise 999999 would become the counter
        // and new products would be numbered above it.
        counters = {{QStringLiteral("PRD_ID"), QStringLiteral("SELECT MAX(PRD_ID) FROM PRODUCT WHERE PRD_ID NOT IN %1").arg(reserved)},
                    {QStringLiteral("PRP_ID"), QStringLiteral("SELECT MAX(PRP_ID) FROM PRICEPRODUCT")},
                    {QStringLiteral("PRS_ID"), QStringLiteral("SELECT MAX(PRS_ID) FROM PRODUCTXSTOCK")},
                    {QStringLiteral("PDS_ID"), QStringLiteral("SELECT MAX(PDS_ID) FROM PRODUCTXSUPPLIER")}};
        break;
    }
    case ImportLayout::Ncm:
        steps = {{QStringLiteral("TRIBUTEXPRODUCT"), QStringLiteral("DELETE FROM TRIBUTEXPRODUCT")}};
        counters = {{QStringLiteral("TBT_ID"), QStringLiteral("SELECT MAX(TBT_ID) FROM TRIBUTEXPRODUCT")}};
        break;
    case ImportLayout::Suppliers: {
        // Supplier 1 stays, as the shop's own default supplier does.
        const QString removable = QStringLiteral("X.SUP_ID > 1 AND X.SUP_ID NOT IN %1").arg(reserved);
        steps = {{QStringLiteral("ACCOUNTSUPPLIER"), QStringLiteral("DELETE FROM ACCOUNTSUPPLIER X WHERE ") + removable},
                 {QStringLiteral("CONTACTXSUPPLIER"), QStringLiteral("DELETE FROM CONTACTXSUPPLIER X WHERE ") + removable},
                 {QStringLiteral("SUPPLIER"), QStringLiteral("DELETE FROM SUPPLIER X WHERE ") + removable}};
        // With only supplier 1 and reserved suppliers left, the highest key is 1 and the counter
        // is set to that.
        counters = {{QStringLiteral("SUP_ID"), QStringLiteral("SELECT MAX(SUP_ID) FROM SUPPLIER WHERE SUP_ID NOT IN %1").arg(reserved)}};
        break;
    }
    }

    // Follows the step being worked on, so that the error text can name the table that stopped the
    // clear.
    QString table;
    try {
        DbTransaction tx = connection().begin();
        for (const Step& step : steps) {
            table = step.table;
            // Inside the try, so an exception from the hook stops the clear just as a failing
            // delete does.
            if (m_beforeDelete)
                m_beforeDelete(step.table);
            tx.execute(step.sql);
        }
        // Only now that every delete went through do the counters move: new keys
        // continue above the highest key kept.
        table = QStringLiteral("SEQUENCES");
        for (const Counter& counter : counters) {
            // The maximum of an empty table is null, which reads as 0, so the counter then starts
            // from the beginning.
            const int highest = tx.query(counter.maxSql).value(0, 0).toInt();
            const QVariantMap p{{QStringLiteral("NAME"), counter.name}, {QStringLiteral("VALUE"), highest}};
            // No row updated means the counter does not exist yet, and it is then inserted with
            // the same name and value.
            if (tx.execute(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = :VALUE WHERE SEQ_NAME = :NAME"), p) == 0)
                tx.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES (:NAME, :VALUE, 'A')"), p);
        }
        tx.commit();
    } catch (const std::exception& e) {
        // The commit is the last statement of the try, so on arrival here neither deletes nor
        // counters were committed. The text goes to the log and also to the caller, for whom an
        // empty string means success.
        const QString text = QStringLiteral("Erro ao limpar a tabela %1: nada foi apagado e nada foi importado.\n%2").arg(table, ErrorMessage(e));
        WriteLog(text);
        return text;
    }
    WriteLog(QStringLiteral("Importação de planilha: tabelas do layout %1 limpas").arg(ImportLayoutName(layout)));
    return QString();
}

// --- the failures' file ---

QString SpreadsheetImport::SaveFailures(const ImportReport& report)
{
    // Skipped rows or a cancel alone make no file. The result is the path of the file written, or
    // empty both when there was nothing to save and when writing failed; the failure is told only
    // in the day log.
    if (report.failures.isEmpty() && report.error.isEmpty())
        return QString();
    const QString folder = DayLogFolder();
    // The result is not tested, since a folder that could not be made shows up when the file is
    // opened just below.
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/Importacao_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
                         + QStringLiteral(".txt");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        WriteLog(QStringLiteral("Erro ao gravar o arquivo de falhas da importação ") + file + QStringLiteral(": ") + out.errorString());
        return QString();
    }
    QTextStream s(&out);
    s.setEncoding(QStringConverter::Utf8);
    s << QStringLiteral("Importação do layout %1 - %2").arg(ImportLayoutName(report.layout), QFileInfo(report.path).fileName()) << '\n';
    for (const QString& line : report.Summary().split(QLatin1Char('\n')))
        s << line << '\n';
    for (const QString& line : report.FailureLines())
        s << line << '\n';
    // The stream buffers its text, so it must be flushed before the file's error is read;
    // otherwise a full disk could go unnoticed and the path of an incomplete file be returned.
    s.flush();
    if (out.error() != QFileDevice::NoError) {
        WriteLog(QStringLiteral("Erro ao gravar o arquivo de falhas da importação ") + file + QStringLiteral(": ") + out.errorString());
        return QString();
    }
    return file;
}
