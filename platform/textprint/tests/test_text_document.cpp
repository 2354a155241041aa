// Lines written by columns, pages ended only where the writer says, and the same
// pages drawn into a PDF file and shown in the preview.
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Covers the open-line rules in one list: three writes share the second line, a rule closes
// itself, and a line left open is closed by ending the document.
TEST(TextDocument, ColumnsFillWithBlanksAndOverwriteWhatIsThere)
{
    TextDocument d;
    d.beginDoc(QStringLiteral("Lista"));
    d.setFontSize(14);
    d.printAt(0, QStringLiteral("Titulo"));
    d.setFontSize(8);
    d.printAt(0, QStringLiteral("Codigo"), false);
    // "Codigo" ends at column 6, so 4 blanks fill the gap up to column 10.
    d.printAt(10, QStringLiteral("Cidade"), false);
    // Columns 12 and 13 hold the "da" of "Cidade", which turns into "CiXYde"; this write also ends
    // the line.
    d.printAt(12, QStringLiteral("XY"));
    d.printRule(5);
    d.printAt(3, QStringLiteral("fim"), false);
    d.endDoc();
    // Writing after endDoc is still accepted and starts a fifth line instead of overwriting "
    // fim".
    d.printAt(0, QStringLiteral("nova linha"));

    ASSERT_EQ(d.pageNumber(), 1);
    EXPECT_EQ(d.pageText(0), (QStringList{QStringLiteral("Titulo"), QStringLiteral("Codigo    CiXYde"), QStringLiteral("-----"),
                                          QStringLiteral("   fim"), QStringLiteral("nova linha")}));
    EXPECT_EQ(d.pages()[0].lines[0].pointSize, 14);
    EXPECT_EQ(d.pages()[0].lines[1].pointSize, 8);
    // The widest line is the second: 10 columns before "CiXYde" plus its 6 characters.
    EXPECT_EQ(d.maxColumns(), 16);
}

TEST(TextDocument, PagesEndOnlyWhenAsked)
{
    TextDocument d;
    d.beginDoc();
    for (int i = 0; i < 200; ++i)
        d.printAt(0, QString::number(i));
    d.newPage();
    d.printAt(0, QStringLiteral("b"));
    EXPECT_EQ(d.pageNumber(), 2);
    EXPECT_EQ(d.pageText(0).size(), 200);
    EXPECT_EQ(d.pageText(1), QStringList{QStringLiteral("b")});
    // Starting again drops both pages and leaves a single empty one.
    d.beginDoc();
    EXPECT_EQ(d.pageNumber(), 1);
    EXPECT_TRUE(d.pageText(0).isEmpty());
}

TEST(TextDocument, PreviewWritesEveryPageIntoAPdfFile)
{
    TextDocument d;
    d.beginDoc(QStringLiteral("Listagem"));
    d.setOrientation(TextDocument::Orientation::Landscape);
    // A line of 200 characters makes the wide case, and the two short pages after it are drawn at
    // the same scale.
    d.printAt(0, QString(200, QLatin1Char('x')));
    d.newPage();
    d.printAt(0, QStringLiteral("segunda"));
    d.newPage();
    d.printAt(0, QStringLiteral("terceira"));
    TextPrintPreview preview(d);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Visualização"));
    const QString path = TestEnv::newDir(QStringLiteral("pdf")) + QStringLiteral("/lista.pdf");
    ASSERT_TRUE(preview.savePdfTo(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The character after "/Page" keeps the "/Type /Pages" tree node out of the count; the three
    // variants accept different separators.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 3) << "one sheet per page";
}

} // namespace
