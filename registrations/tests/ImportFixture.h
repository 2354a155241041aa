#pragma once
// The shop of ProductFixture made ready for the spreadsheet import: the connection
// module with the shop's company loaded (the customer rules read it), the key
// counters of customers, suppliers and the NCM table above the seeded rows, and
// workbooks written into a scratch folder.

#include "registrations/SpreadsheetImport.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"
#include "registrations/tests/ImportSheets.h"
#include "registrations/tests/ProductFixture.h"

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "platform/dataset/ClientDataSet.h"

#include <QTemporaryDir>

class ImportFixture : public ProductFixture
{
protected:
    void SetUp() override
    {
        ProductFixture::SetUp();
        conexao = std::make_unique<TDmConexao>();
        Config().User_Name = QStringLiteral("SYSDBA");
        conexao->cdsCompany->Close();
        conexao->cdsCompany->Open();
        for (const char* name : {"PEO_ID", "PPD_ID", "PER_ID", "PPA_ID", "SUP_ID", "TBT_ID", "ACC_ID", "CTS_ID"})
            setSequence(QString::fromLatin1(name), 20);
    }
    void TearDown() override
    {
        DmBasic().cdsPeople->Close();
        DmSupplier().cdsSupplier->Close();
        ProductFixture::TearDown();
    }

    QString sheet(const QString& name, const SheetTable& rows, ImportSheetFormat format = ImportSheetFormat::Xlsx)
    {
        const QString path =
            dir.filePath(name + (format == ImportSheetFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls")));
        const QString error = WriteImportSheet(path, rows, format);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

    static ImportReport run(ImportLayout layout, const QString& path, const ImportOptions& options = {})
    {
        SpreadsheetImport import(DmBasic(), DmProduct(), DmSupplier());
        return import.Run(layout, path, options);
    }

    static const ImportTableCount& counted(const ImportReport& r, const QString& table)
    {
        for (const ImportTableCount& t : r.tables)
            if (t.table == table)
                return t;
        static const ImportTableCount none;
        ADD_FAILURE() << "no count for " << table.toStdString();
        return none;
    }

public:
    // A product row, A to Z, with the classification the shop has (section 1, group
    // 5, subgroup 7, figure 3, genre 22), discount "%" 1,5, margin 40, markup 30.
    static QVariantList ProductSheetRow(const QVariant& fiscalCode, const QString& description, const QString& packaging,
                                        const QVariant& ncm, const QVariant& ean, const QVariant& price,
                                        const QVariant& supplier = {}, const QVariant& reference = {})
    {
        QVariantList row(26);
        row[0] = fiscalCode;
        row[1] = description;
        row[3] = packaging;
        row[5] = 1;
        row[6] = 5;
        row[7] = 7;
        row[8] = 3;
        row[9] = 22;
        row[10] = ncm;
        row[11] = QStringLiteral("%");
        row[12] = QStringLiteral("1,5");
        row[13] = ean;
        row[14] = QStringLiteral("40");
        row[15] = 30;
        row[16] = price;
        row[17] = QStringLiteral("PILAO");
        row[18] = QStringLiteral("Torrado");
        row[20] = supplier;
        row[25] = reference;
        return row;
    }
    // The layout's template titles as the sheet's first row.
    static QVariantList TemplateRow(ImportLayout layout)
    {
        QVariantList row;
        for (const QString& title : ImportTemplateTitles(layout))
            row << title;
        return row;
    }

protected:
    QTemporaryDir dir;
};
