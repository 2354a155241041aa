// The spreadsheet import writes its rows in batches, one transaction each: a row that
// fails inside a batch is undone alone, the registrations' uniqueness checks see the
// rows written earlier in the same batch, a cancel commits the rows done, and a batch
// whose commit fails reports its rows as failed.
#include "registrations/tests/ImportFixture.h"

#include "platform/base/TivraError.h"

namespace {

// Literals are decoded as UTF-8, so accented table names such as "Referências de fornecedor"
// compare equal to the report's text.
QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// Supplier 10 goes into the sheet only together with a reference. A row without one therefore asks
// for a product alone and adds nothing to the supplier reference counts.
QVariantList product(const QString& fiscalCode, const QString& description, const QVariant& ean = {},
                     const QVariant& reference = {})
{
    return ImportFixture::ProductSheetRow(fiscalCode, description, t("UN"), t("22011000"), ean, 2,
                                          reference.isValid() ? QVariant(10) : QVariant(), reference);
}

class ImportBatches : public ImportFixture
{
protected:
    // The template's header is the sheet's row 1, so the first product is row 2. The tests count
    // on this when they compare row numbers.
    QString products(const QList<QVariantList>& rows)
    {
        SheetTable table{TemplateRow(ImportLayout::Products)};
        for (const QVariantList& row : rows)
            table << row;
        return sheet(QStringLiteral("lote"), table);
    }
    static ImportOptions batchesOf(int rows)
    {
        ImportOptions o;
        o.batchRows = rows;
        return o;
    }
    // Ids 1 and 2 are left out, so only products above them are listed. The inner ORDER BY makes
    // LIST follow the ids, and so the order of writing. The text is split at commas, so a test
    // description must not contain one; with no product at all the result is an empty list.
    QStringList imported() { return value(QStringLiteral("SELECT LIST(PRD_DESCRIPTION, ',') FROM (SELECT PRD_DESCRIPTION FROM PRODUCT "
                                                         "WHERE PRD_ID > 2 ORDER BY PRD_ID)")).toString().split(u',', Qt::SkipEmptyParts); }
};

TEST_F(ImportBatches, AFailedRowInTheMiddleOfABatchIsUndoneAloneAndTheRowsAroundItStay)
{
    // The database refuses the third row's reference: its product went in before the
    // reference failed, and must go with it.
    exec(QStringLiteral("CREATE EXCEPTION E_REFERENCE_REFUSED 'referencia recusada'"));
    // The trigger refuses only the reference R3, so the failure comes from the database in the
    // middle of a row and not from a check made before writing.
    exec(QStringLiteral("CREATE TRIGGER T_REFUSE_R3 FOR PRODUCTXSUPPLIER BEFORE INSERT AS "
                        "BEGIN IF (NEW.PDS_IDSUP = 'R3') THEN EXCEPTION E_REFERENCE_REFUSED; END"));
    const QString path = products({product(t("801"), t("UM"), {}, t("R1")), product(t("802"), t("DOIS"), {}, t("R2")),
                                   product(t("803"), t("TRES"), {}, t("R3")), product(t("804"), t("QUATRO"), {}, t("R4")),
                                   product(t("805"), t("CINCO"))});

    // Five rows fit in a batch of ten, so the failing row shares its transaction with all the
    // others.
    const ImportReport r = run(ImportLayout::Products, path, batchesOf(10));

    EXPECT_EQ(counted(r, t("Produtos")).imported, 4);
    EXPECT_EQ(counted(r, t("Produtos")).failed, 1);
    // R1, R2 and R4 went in, R3 was refused, and the fifth row has no reference to count.
    EXPECT_EQ(counted(r, t("Referências de fornecedor")).imported, 3);
    ASSERT_EQ(r.failures.size(), 1);
    // The third product stands on sheet row 4: header on 1, products from 2 on.
    EXPECT_EQ(r.failures.at(0).row, 4);
    EXPECT_TRUE(r.failures.at(0).reason.contains(t("referencia recusada"))) << r.failures.at(0).reason.toStdString();
    EXPECT_EQ(imported(), (QStringList{t("UM"), t("DOIS"), t("QUATRO"), t("CINCO")}));
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSUPPLIER"), QStringLiteral("SUP_ID = 10 AND PDS_IDSUP IN ('R1', 'R2', 'R4')")), 3);
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSUPPLIER"), QStringLiteral("PDS_IDSUP = 'R3'")), 0);
    // The log is indexed by data row from zero, so entry 2 belongs to sheet row 4.
    EXPECT_TRUE(r.log.at(2).startsWith(t("Error"))) << r.log.at(2).toStdString();
}

TEST_F(ImportBatches, UniquenessChecksSeeTheRowsWrittenEarlierInTheSameBatch)
{
    setParameter(QStringLiteral("UPDATECODFISCAL"), QStringLiteral("1"));
    const QString path = products({
        product(t("811"), t("PRIMEIRO"), 7894900011517.0, t("P-1")),
        // The same bar code: the product just written is found, only its reference added.
        product(t("812"), t("MESMO EAN"), 7894900011517.0, t("P-2")),
        // The same fiscal code as the first row: refused by the registration.
        product(t("811"), t("MESMO CODIGO")),
        // The supplier's code the first row took, on another product: refused.
        product(t("813"), t("MESMA REFERENCIA"), {}, t("p-1")),
    });

    // All four rows share one batch, so each check has to find rows that are written but not yet
    // committed.
    const ImportReport r = run(ImportLayout::Products, path, batchesOf(10));

    // PRIMEIRO and MESMA REFERENCIA are new, MESMO EAN is the existing one, and MESMO CODIGO
    // failed.
    EXPECT_EQ(counted(r, t("Produtos")).imported, 2);
    EXPECT_EQ(counted(r, t("Produtos")).existing, 1);
    EXPECT_EQ(counted(r, t("Produtos")).failed, 1);
    EXPECT_EQ(counted(r, t("Referências de fornecedor")).imported, 2);
    // The code p-1 collides with P-1 although the case differs. This refusal costs only the
    // reference: product 813 stays, whereas a reference refused by the database in the test above
    // takes its product along.
    EXPECT_EQ(counted(r, t("Referências de fornecedor")).failed, 1);
    ASSERT_EQ(r.failures.size(), 2);
    EXPECT_EQ(r.failures.at(0).reason, t("Produto já existente no sistema com esse Código Fiscal [811]"));
    EXPECT_EQ(r.failures.at(1).table, t("Referências de fornecedor"));
    EXPECT_EQ(imported(), (QStringList{t("PRIMEIRO"), t("MESMA REFERENCIA")}));
    const int first = value(QStringLiteral("SELECT PRD_ID FROM PRODUCT WHERE PRD_DESCRIPTION = 'PRIMEIRO'")).toInt();
    // Both references must hang on the first product, so the list repeats one id: with id 3 it
    // reads "3,3", since arg fills both places of %1.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(PRD_ID) FROM PRODUCTXSUPPLIER WHERE SUP_ID = 10 AND PDS_IDSUP IN ('P-1', 'P-2')")),
              QVariant(QStringLiteral("%1,%1").arg(first)));
}

TEST_F(ImportBatches, ACancelInTheMiddleOfABatchCommitsTheRowsDone)
{
    QList<QVariantList> rows;
    // Each description carries its sheet row, i + 2, so LINHA 4 is the product on row 4.
    for (int i = 0; i < 6; ++i)
        rows << product(QString::number(820 + i), QStringLiteral("LINHA %1").arg(i + 2));
    ImportOptions options = batchesOf(2);
    // The callback returns false at row 4, which asks for the stop. The batches are rows 2-3, 4-5
    // and 6-7, so the stop falls halfway through the second one.
    options.onProgress = [](int row, double) { return row < 4; };

    const ImportReport r = run(ImportLayout::Products, products(rows), options);

    EXPECT_TRUE(r.cancelled);
    // Row 4 is still written although its own progress call asked for the cancel; rows 5 to 7 are
    // not.
    EXPECT_EQ(counted(r, t("Produtos")).imported, 3);
    // Seen from another connection: written and committed, the batch's open half too.
    EXPECT_EQ(imported(), (QStringList{t("LINHA 2"), t("LINHA 3"), t("LINHA 4")}));
}

TEST_F(ImportBatches, ABatchWhoseCommitFailsReportsItsRowsAsFailed)
{
    QList<QVariantList> rows;
    for (int i = 0; i < 5; ++i)
        rows << product(QString::number(830 + i), QStringLiteral("LINHA %1").arg(i + 2), {}, QStringLiteral("C-%1").arg(i));
    // The import is built here instead of through run(), because the hook has to be set on the
    // object before Run.
    SpreadsheetImport import(DmBasic(), DmProduct(), DmSupplier());
    int commits = 0;
    import.SetBeforeCommit([&] {
        // Only the second commit fails. The third must still be tried, which shows that one lost
        // batch does not end the import.
        if (++commits == 2)
            throw TivraError(t("disco cheio"));
    });

    const ImportReport r = import.Run(ImportLayout::Products, products(rows), batchesOf(2));

    // Five rows in batches of two make three commits: rows 2-3, rows 4-5, and row 6 alone.
    EXPECT_EQ(commits, 3);
    // Rows 4 and 5 had been written without error, so their products and references must move from
    // imported to failed once the commit throws.
    EXPECT_EQ(counted(r, t("Produtos")).imported, 3);
    EXPECT_EQ(counted(r, t("Produtos")).failed, 2);
    EXPECT_EQ(counted(r, t("Referências de fornecedor")).imported, 3);
    EXPECT_EQ(counted(r, t("Referências de fornecedor")).failed, 2);
    QList<int> failedRows;
    for (const ImportFailure& f : r.failures) {
        failedRows << f.row;
        EXPECT_TRUE(f.reason.contains(t("disco cheio"))) << f.reason.toStdString();
    }
    // Each lost row is listed twice, once for its product and once for its reference.
    EXPECT_EQ(failedRows, (QList<int>{4, 4, 5, 5}));
    EXPECT_EQ(imported(), (QStringList{t("LINHA 2"), t("LINHA 3"), t("LINHA 6")}));
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSUPPLIER"), QStringLiteral("PDS_IDSUP IN ('C-2', 'C-3')")), 0);
    // The size is asserted first because the lines below index the log. Entries 2 and 3 are the
    // lost rows 4 and 5, and entry 4 is row 6 from the batch after them.
    ASSERT_EQ(r.log.size(), 5);
    EXPECT_TRUE(r.log.at(2).startsWith(t("Error")) && r.log.at(3).startsWith(t("Error"))) << r.log.join(u'\n').toStdString();
    EXPECT_TRUE(r.log.at(4).startsWith(t("Suscess")));
    EXPECT_FALSE(r.allImported());
}

} // namespace
