#pragma once
// The .xlsx reader: checks every part's checksum first, resolves the first
// worksheet through the package's relationships, keeps the shared strings and the cell styles' number formats, and
// streams the worksheet part through SheetXmlScanner, one row per call. Names are
// matched by local name, so transitional and strict files, with or without
// prefixes, read alike. Owns the archive; throws SheetError.

#include "platform/spreadsheet/NumberFormatStyle.h"
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetLimits.h"
#include "platform/spreadsheet/SheetSource.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct zip;
class SheetXmlScanner;
class ZipEntryDevice;

class XlsxSheetSource final : public SheetSource
{
public:
    XlsxSheetSource(const QString& path, const SheetLimits& limits);
    ~XlsxSheetSource() override;

    bool next(SheetRow& row) override;
    double progress() const override;

private:
    struct Relationship
    {
        QString id, type, target;
    };
    struct ZipCloser
    {
        void operator()(zip* z) const;
    };

    [[noreturn]] void fail(SheetError::Kind kind, const QString& detail = {}) const;
    // Reads every part to its end once, so that libzip compares its checksum.
    void verifyChecksums() const;
    std::unique_ptr<ZipEntryDevice> openPart(const QString& name, qint64 byteLimit, bool required) const;
    // Raises the failure of a part's device or XML, if any.
    void check(const SheetXmlScanner& xml, const ZipEntryDevice& device, const QString& part) const;
    std::vector<Relationship> readRelationships(const QString& part) const;
    // The first sheet's relationship ids, in tab order, with their names.
    QList<QPair<QString, QString>> readWorkbook(const QString& part);
    void readStyles(const QString& part);
    void readSharedStrings(const QString& part);
    void openSheet(const QString& part);
    void readCell(SheetRow& row, int& column);

    QString m_path;
    SheetLimits m_limits;
    std::unique_ptr<zip, ZipCloser> m_zip;
    bool m_date1904 = false;
    std::vector<NumberFormatStyle> m_cellStyles;
    std::vector<QString> m_strings;
    std::unique_ptr<ZipEntryDevice> m_sheet;
    QString m_sheetPart;
    std::unique_ptr<SheetXmlScanner> m_xml;
    int m_lastRow = 0;
    bool m_done = false;
};
