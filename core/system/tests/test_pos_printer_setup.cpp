/*
 * Exercises printer maker codes, receipt printer activation and FTP folder creation without a
 * printer or an FTP server. A port beginning with "capture" sends the printer's bytes to
 * PrinterCapture, and the test takes them back by name and decodes them into text lines and
 * commands. A MessageRecorder shows whether a message box was raised, and ScriptedFtp takes the
 * client's place in FtpForceDir. The maker test changes the global Config and puts it back at its
 * end.
 */
#include "core/system/FtpForceDir.h"
#include "core/system/PosPrinterSetup.h"

#include "core/base/Config.h"
#include "core/base/MessageRecorder.h"
#include "platform/devices/PosPrinter.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const QString kActivateError = QStringLiteral("Erro ao Ativar POS, Verifique a Impressora Não Fiscal!");

TEST(PrinterMakerCode, MakerNamesGiveTheirModels)
{
    const TConfig saved = Config();
    // Case and surrounding blanks do not matter, but the whole name must match: "  epson " gives
    // 1, while "EPSON TM-T20" gives 0, the code shared by unknown and empty settings.
    const struct {
        const char* name;
        const char* setting;
        int code;
    } cases[] = {
        {"epson_lower_case_between_blanks", "  epson ", 1},
        {"bematech", "Bematech", 2},
        {"daruma", "DARUMA", 3},
        {"elgin", "elgin", 4},
        {"diebold", "Diebold", 5},
        {"maker_with_model_name", "EPSON TM-T20", 0},
        {"other_maker", "MECAF", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config().PRINTER = QString::fromUtf8(c.setting);
        EXPECT_EQ(PrinterMakerCode(), c.code);
    }
    Config() = saved;
}

TEST(ActivatePosPrinter, SetsTheReceiptLayoutAndActivates)
{
    // Captured output outlives a single printer object, so anything left under "recibo" would mix
    // with the bytes decoded below.
    PrinterCapture::clear();
    MessageRecorder boxes;
    PosPrinter printer;
    // Both settings start at true so that activation has something to override: portControl must
    // come back false, and the decoded bold and barcode commands show that tags are still
    // interpreted.
    printer.settings().portControl = true;
    printer.settings().ignoreTags = true;
    ASSERT_TRUE(ActivatePosPrinter(printer, PosModelEpson, 0, QStringLiteral("capture:recibo")).ok());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(printer.isActive());
    EXPECT_EQ(printer.settings().columns, 48);
    EXPECT_FALSE(printer.settings().portControl);

    printer.print(QStringLiteral("<n>TOTAL</n>\n<ean13>7891234567895</ean13></corte_total>"));
    const QByteArray bytes = PrinterCapture::take(QStringLiteral("recibo"));
    const DecodedPrint out = DecodePrinterOutput(bytes, PosModelEpson);
    // The tags must not leak into the text: "TOTAL" is the one printed line, while the tags around
    // it appear as commands, with the closing cut tag giving a five-line feed and a full cut.
    EXPECT_EQ(out.lines, QStringList{QStringLiteral("TOTAL")});
    EXPECT_EQ(out.commandTexts(),
              QStringList({QStringLiteral("bold(on)"), QStringLiteral("bold(off)"),
                           QStringLiteral("barcode(EAN13,7891234567895)"), QStringLiteral("feed(5)"),
                           QStringLiteral("cut(full)")}));
    EXPECT_TRUE(out.setup.contains(QStringLiteral("codepage(850)")));
    // Bars one dot wide with the digits below them.
    EXPECT_TRUE(bytes.toHex().contains("1d7701")) << bytes.toHex().constData();
    EXPECT_TRUE(bytes.toHex().contains("1d4802"));
}

TEST(ActivatePosPrinter, FailureNamesTheReason)
{
    const struct {
        const char* name;
        int model;
        const char* port;
        const char* reason;
    } cases[] = {
        {"no_port", PosModelEpson, "", "Porta da impressora não informada"},
        {"missing_device", PosModelBematech, "/dev/ttyUSB97", "Não foi possível abrir a porta /dev/ttyUSB97: "},
        {"unknown_model", 9, "capture", "Modelo de impressora inválido: 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder and printer per case keep one failure from hiding another; the reason
        // must arrive in the Outcome and not in a message box.
        MessageRecorder boxes;
        PosPrinter printer;
        const Outcome r = ActivatePosPrinter(printer, c.model, 0, QString::fromUtf8(c.port));
        EXPECT_TRUE(r.failed());
        EXPECT_FALSE(printer.isActive());
        EXPECT_TRUE(boxes.isEmpty());
        // A prefix is compared because the missing device's message goes on after its colon with
        // text that the table does not fix.
        EXPECT_TRUE(r.text().startsWith(kActivateError + QString::fromUtf8(c.reason))) << r.text().toStdString();
    }
}

// An FTP client that answers from a script.
struct ScriptedFtp {
    bool listingWorks = true;
    QStringList names;
    bool makeDirFails = false;
    QStringList made;

    bool nameList(const QString&, QStringList& out)
    {
        // The names are handed over even when the call reports failure, so a caller has to go by
        // the returned flag and not by the list.
        out = names;
        return listingWorks;
    }
    void makeDir(const QString& folder)
    {
        if (makeDirFails)
            throw std::runtime_error("550 Permission denied");
        made << folder;
    }
};

TEST(FtpForceDir, ListsAndCreatesWhenTheListingFails)
{
    // An existing but empty folder gives false and creates nothing, whereas a failed listing is
    // taken as a missing folder, which is created and gives true.
    const struct {
        const char* name;
        bool listingWorks;
        QStringList names;
        bool result;
        bool created;
    } cases[] = {
        {"folder_with_files", true, {QStringLiteral("LOJA_20240101.zip")}, true, false},
        {"existing_empty_folder", true, {}, false, false},
        {"missing_folder_is_created", false, {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtp ftp;
        ftp.listingWorks = c.listingWorks;
        ftp.names = c.names;
        EXPECT_EQ(FtpForceDir(QStringLiteral("TIVRA"), ftp), c.result);
        EXPECT_EQ(ftp.made, c.created ? QStringList{QStringLiteral("TIVRA")} : QStringList());
    }
    // When creating the folder is refused as well, the client's exception must reach the caller
    // instead of turning into a false result.
    ScriptedFtp refusing;
    refusing.listingWorks = false;
    refusing.makeDirFails = true;
    EXPECT_THROW(FtpForceDir(QStringLiteral("TIVRA"), refusing), std::runtime_error);
}

} // namespace
