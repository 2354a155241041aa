#pragma once
// One thing printed in a band: a fixed text, a field, a memo that wraps and grows, a
// line, a box, an image (from a blob field or a file), a bar code, a total, a system
// value (page number, "Página N de M", print date) or a sub-report. Positions are in
// millimetres from the band's top-left corner. Setters return the element so a
// declaration reads as one statement. Owned by its band; the report that holds it
// must outlive every run of it.

#include "platform/report/ReportFont.h"

#include <QByteArray>
#include <QLineF>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class Report;
class ReportContext;

enum class ElementKind { Label, Field, Memo, Line, Box, Image, Barcode, Total, SystemValue, SubReport };

enum class SystemValue {
    PageNumber,    // "3"
    PageCount,     // "12"
    PageSetDesc,   // "Página 3 de 12"
    PrintDate,     // "dd/mm/yyyy" (or the element's format)
    PrintTime,     // "hh:nn"
    PrintDateTime, // "dd/mm/yyyy hh:nn"
};

enum class BarcodeType {
    Ean13,    // 12 digits (check digit added) or 13 (check digit verified)
    Code128,  // any printable ASCII; digit runs packed in subset C
    Code128C, // digits only, an even count (access keys of fiscal documents)
    QrCode,
    Code93,   // digits, capitals and " -.$/+%" (short shelf codes); two check characters added
    Interleaved2of5, // digits only, an even count (the 44 digits of a boleto)
};

enum class ImageFit {
    Stretch,      // fills the frame
    Proportional, // as large as fits, centred, keeping its proportions
};

class ReportElement final
{
public:
    using TextRule = std::function<QString(const ReportContext&)>;
    using VisibleRule = std::function<bool(const ReportContext&)>;

    ReportElement(ElementKind kind, const QRectF& rect);
    ~ReportElement();
    ReportElement(const ReportElement&) = delete;
    ReportElement& operator=(const ReportElement&) = delete;

    ElementKind kind() const { return m_kind; }
    const QRectF& rect() const { return m_rect; }
    ReportElement& setRect(const QRectF& rect);

    // The component's name (ppLabel12, ppDBText85...), for findElement.
    const QString& name() const { return m_name; }
    ReportElement& setName(const QString& name);

    // Labels: the caption; bar codes: fixed data when no field is named.
    const QString& text() const { return m_text; }
    ReportElement& setText(const QString& text);

    // Data elements: the field, and the pipeline by name (empty: the pipeline the
    // band's report walks).
    const QString& pipeline() const { return m_pipeline; }
    const QString& field() const { return m_field; }
    ReportElement& setField(const QString& pipeline, const QString& field);

    const ReportFont& font() const { return m_font; }
    ReportElement& setFont(const ReportFont& font);
    Qt::Alignment alignment() const { return m_alignment; }
    ReportElement& setAlignment(Qt::Alignment alignment);

    // Display format of the value (",0.00", "dd/mm/yyyy") or edit mask of its text
    // ("99999-999;0;_"); without either a field prints its own display text.
    const QString& displayFormat() const { return m_displayFormat; }
    ReportElement& setDisplayFormat(const QString& format);
    const QString& editMask() const { return m_editMask; }
    ReportElement& setEditMask(const QString& mask);

    // Word wrap within the width; with stretch the band grows to show every line.
    bool wordWrap() const { return m_wordWrap; }
    ReportElement& setWordWrap(bool on);
    bool stretch() const { return m_stretch; }
    ReportElement& setStretch(bool on);

    // A text computed when printed, in place of the caption or the field's text.
    const TextRule& textRule() const { return m_textRule; }
    ReportElement& setTextRule(TextRule rule);

    bool visible() const { return m_visible; }
    ReportElement& setVisible(bool on);
    const VisibleRule& visibleRule() const { return m_visibleRule; }
    ReportElement& setVisibleRule(VisibleRule rule);

    // Lines: from one point to another within the band; lines and boxes: pen width.
    const QLineF& line() const { return m_line; }
    ReportElement& setLine(const QLineF& line);
    double penWidth() const { return m_penWidth; }
    ReportElement& setPenWidth(double millimetres);

    // Images: bytes of a picture (fixed images) or a file; a field names a blob.
    const QByteArray& imageData() const { return m_imageData; }
    ReportElement& setImageData(const QByteArray& data);
    const QString& imageFile() const { return m_imageFile; }
    ReportElement& setImageFile(const QString& path);
    ImageFit imageFit() const { return m_imageFit; }
    ReportElement& setImageFit(ImageFit fit);

    BarcodeType barcodeType() const { return m_barcodeType; }
    ReportElement& setBarcodeType(BarcodeType type);
    // Linear codes: the human-readable digits under the bars.
    bool showText() const { return m_showText; }
    ReportElement& setShowText(bool on);

    // Totals: the declared total printed.
    const QString& totalName() const { return m_totalName; }
    ReportElement& setTotalName(const QString& name);

    SystemValue systemValue() const { return m_systemValue; }
    ReportElement& setSystemValue(SystemValue value);

    // Sub-reports: the report laid out in the band's flow, over its own pipeline.
    Report* subReport() const { return m_subReport.get(); }
    // Only the detail rows whose field equals the master row's field (for pipelines
    // that do not follow their master by themselves).
    const QList<QPair<QString, QString>>& masterLink() const { return m_masterLink; }
    ReportElement& addMasterLink(const QString& masterField, const QString& detailField);
    // A sub-report without rows prints nothing unless this is on.
    bool printWhenEmpty() const { return m_printWhenEmpty; }
    ReportElement& setPrintWhenEmpty(bool on);

private:
    friend class ReportBand;
    void setSubReport(std::unique_ptr<Report> report);

    ElementKind m_kind;
    QRectF m_rect;
    QString m_name;
    QString m_text;
    QString m_pipeline;
    QString m_field;
    ReportFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    QString m_displayFormat;
    QString m_editMask;
    bool m_wordWrap = false;
    bool m_stretch = false;
    TextRule m_textRule;
    bool m_visible = true;
    VisibleRule m_visibleRule;
    QLineF m_line;
    double m_penWidth = 0.2;
    QByteArray m_imageData;
    QString m_imageFile;
    ImageFit m_imageFit = ImageFit::Stretch;
    BarcodeType m_barcodeType = BarcodeType::Code128;
    bool m_showText = true;
    QString m_totalName;
    SystemValue m_systemValue = SystemValue::PageNumber;
    std::unique_ptr<Report> m_subReport;
    QList<QPair<QString, QString>> m_masterLink;
    bool m_printWhenEmpty = false;
};
