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

    QTemporaryDir dir;
};
