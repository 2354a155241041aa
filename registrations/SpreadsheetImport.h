#pragma once
// Bulk load of master data from the first sheet of a workbook: customers, products
// with a supplier reference, the NCM tax table and suppliers, each laid out by
// column position (the titles of row 1 are a template and are never compared).
// Every row is filled into its registration (TDmPeople, ProductService, the NCM and
// supplier registrations) and saved through it, so it passes the same checks a
// clerk's record passes; a row that fails is reported with its reason and the next
// row goes on. Rows written stay written: the import is no all-or-nothing batch.
// The rows are written in batches (ImportOptions::batchRows), each one transaction
// that the registrations' checks and saves join (so a check sees the batch's earlier
// rows), each row behind a savepoint (a failed row is undone alone); a batch counts
// once it commits, at its end, at the end of the file and at a cancel. A batch whose
// commit fails reports each of its rows as failed, never as imported.
//
// Clearing the tables first is a separate, explicit request (the caller asked the
// user and checked the right): it runs in one transaction before the first row and,
// when any delete fails, nothing is cleared and nothing is imported. It never
// removes the reserved rows (999999, 888888, 777777), stock movements or price rows
// that a document references, nor the products that such rows belong to; the key
// counters it touches continue above the highest key kept.
//
//     SpreadsheetImport import(DmBasic(), DmProduct(), DmSupplier());
//     ImportReport r = import.Run(ImportLayout::Products, path, {.clear = false});
//     ShowOutcome(this, Outcome::Notice(r.Summary()));   // the form shows the summary
//
// UI thread only (the data modules' thread). Run() reports every failure in the
// report and throws nothing but programming errors.

#include "platform/spreadsheet/SheetLimits.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DbConnection;
class TDmBasic;
class TDmProduct;
class TDmSupplier;
struct SheetRow;

enum class ImportLayout { Customers = 0, Products = 1, Ncm = 2, Suppliers = 3 };

// The layout's name as the choice shows it ("Clientes", "Produto", "NCM",
// "Fornecedor"), and the titles of its template row.
QString ImportLayoutName(ImportLayout layout);
QStringList ImportTemplateTitles(ImportLayout layout);
// Whether the layout offers clearing its tables first (not the customers).
bool ImportLayoutClears(ImportLayout layout);
// The packaging unit that a product's column D begins with ("KG..." -> "KLG");
// empty for any other beginning (compared exactly, upper case).
QString ImportUnitCode(const QString& packaging);

// One row that failed, or the part of it that failed (a product's reference).
struct ImportFailure {
    int row = 0;       // the sheet's row number
    QString table;     // "Produtos", "Referências de fornecedor", ...
    QString what;      // the row's identification (its description or name)
    QString reason;
};

struct ImportTableCount {
    QString table;
    int imported = 0;
    int existing = 0; // already registered: found and kept (products by bar code)
    int updated = 0;  // of the imported, rows already registered that took the sheet's values (NCM codes)
    int failed = 0;
};

struct ImportReport {
    ImportLayout layout = ImportLayout::Customers;
    QString path;
    // The file could not be read, had nothing to import, or the clear failed;
    // nothing was written then, unless the file broke after rows were imported.
    QString error;
    bool cleared = false;
    bool cancelled = false;
    int rowsRead = 0;  // data rows handed over by the reader
    int skipped = 0;   // rows with an empty column B, passed over
    QList<ImportTableCount> tables;
    QList<ImportFailure> failures;
    // The lines of the form's log page: a product row's "Suscess" or "Error" line.
    QStringList log;

    // Every row imported: no error, no cancel, no failure.
    bool allImported() const;
    // The final message: "Arquivo Importado com Sucesso!" when every row was
    // imported, else the counts per table (and the error or the cancel).
    QString Summary() const;
    // One line per failed row: "Linha 7 - Produtos - AGUA: O campo NCM ...".
    QStringList FailureLines() const;
    ImportTableCount& count(const QString& table);
};

struct ImportOptions {
    // Clear the layout's tables before the first row (see above).
    bool clear = false;
    // After each row: the row's number and how far the file was read (0 to 1).
    // Answering false cancels before the next row.
    std::function<bool(int rowNumber, double progress)> onProgress;
    SheetLimits limits;
    // Rows per transaction (at least 1).
    int batchRows = 500;
};

class SpreadsheetImport final
{
public:
    SpreadsheetImport(TDmBasic& basic, TDmProduct& product, TDmSupplier& supplier);
    ~SpreadsheetImport();
    SpreadsheetImport(const SpreadsheetImport&) = delete;
    SpreadsheetImport& operator=(const SpreadsheetImport&) = delete;

    ImportReport Run(ImportLayout layout, const QString& path, const ImportOptions& options = {});

    // The clear alone, in one transaction: empty when done, else why nothing was
    // cleared.
    QString Clear(ImportLayout layout);

    // Runs before each delete of a clear with the table's name; an exception it
    // throws fails that delete. For tests of the rollback.
    void SetBeforeDelete(std::function<void(const QString& table)> hook) { m_beforeDelete = std::move(hook); }
    // Runs before each batch's commit; an exception it throws fails that commit. For
    // tests of a batch that could not be committed.
    void SetBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

    // The failed rows written to a file beside the day log; its path, or empty when
    // there was nothing to write or it could not be written (the day log tells).
    static QString SaveFailures(const ImportReport& report);

private:
    class Rows;

    DbConnection& connection() const;

    TDmBasic& m_basic;
    TDmProduct& m_product;
    TDmSupplier& m_supplier;
    std::function<void(const QString& table)> m_beforeDelete;
    std::function<void()> m_beforeCommit;
};
