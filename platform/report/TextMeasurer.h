#pragma once
// How wide a text is and how tall a line, in millimetres, for the device a report is
// laid out for: the painting side measures with the device's fonts, tests with a
// fixed pitch. WrapText breaks a text into lines that fit a width (at blanks, a word
// longer than the width at characters; line breaks in the text are kept).

#include "platform/report/ReportFont.h"

#include <QString>
#include <QStringList>

class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    virtual double textWidth(const ReportFont& font, const QString& text) = 0;
    virtual double lineHeight(const ReportFont& font) = 0;
};

QStringList WrapText(const QString& text, double width, const ReportFont& font, TextMeasurer& measurer);
