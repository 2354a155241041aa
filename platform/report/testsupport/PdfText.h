#pragma once
// Test aid for printed reports: reads a PDF file back through poppler's tools the way
// a person reads the paper. Texts come from pdftotext -layout, one string per page,
// lines with their runs of blanks squeezed to one; pictures from pdfimages -list; bar
// codes from the rendered page (pdftoppm) through zbarimg. The typographic ligatures
// the fonts draw ("ﬁ", "ﬂ"...) read back as their letters. QtCore; a tool that fails
// leaves its message in `error` and an empty result.

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

struct PdfText {
    QStringList pages;
    QString error;

    int pageCount() const { return int(pages.size()); }
    // The page's lines (1-based page), blanks squeezed, empty lines left out.
    QStringList lines(int page) const;
    // Every page's lines, in order.
    QStringList allLines() const;
    // The 1-based page whose text holds `text`; 0 when none does.
    int pageOf(const QString& text) const;
    // True when each text is found after the one before it, across pages.
    bool inOrder(const QStringList& texts) const;
};

PdfText ReadPdfText(const QString& pdfPath);

// The size of a page in points (A4 portrait is about 595 x 842).
QSizeF PdfPageSize(const QString& pdfPath, int page = 1, QString* error = nullptr);

struct PdfImage {
    int page = 0;
    QSize size;
};
std::vector<PdfImage> ListPdfImages(const QString& pdfPath, QString* error = nullptr);

// "EAN-13:4006381333931", "CODE-128:3524...", "QR-Code:https://..." as zbarimg names
// them, found on one page rendered at `dpi`.
QStringList DecodePdfBarcodes(const QString& pdfPath, int page, QString* error = nullptr, int dpi = 300);
