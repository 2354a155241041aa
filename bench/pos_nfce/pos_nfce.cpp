// The counter's NFC-e on loopback against the simulated authority, two figures:
//  1. a 30-item sale authorised by EmitConsumerNfe (the terminal's configuration and
//     certificate, the number drawn, the sale read, the note built, signed with its
//     QR code, validated, delivered, the nfeProc and the sale's fields stored) beside
//     the fiscal layer's own build, signature, QR code, validation and synchronous
//     authorisation of the same note with the certificate already open, a client of
//     its own per note (aim: at most 1.2 times);
//  2. the same sale emitted by an off-line terminal (signed and stored, not sent)
//     beside signing and validating its note (aim: at most 1.2 times).
// The counter's test shop with its terminal made an NFC-e one; each pair runs in
// alternating rounds. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_pos_nfce [rounds]

#include "bench/support/NfceShopBench.h"
#include "core/base/Config.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/system/SystemInfo.h"
#include "platform/fiscal/NfceQrCode.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "pos/ConsumerNfe.h"
#include "pos/NfceEmission.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kItems = 30;

// The layer's own work on a note of the sale: written, signed, its QR code
// attached, validated.
QByteArray signedNote(const NfeDocument& note, const ConsumerNfeSetup& setup, const QString& uf)
{
    const QByteArray signedXml = XmlSigner(*setup.service.certificate).sign(NfeXmlWriter::write(note));
    NfceQrCode::Input q;
    q.key = note.accessKey();
    q.environment = setup.environment();
    q.cscId = setup.cscId;
    q.csc = setup.csc;
    if (note.ide.tpEmis == QLatin1String("9")) {
        q.issuedAt = note.ide.dhEmi;
        q.total = note.total.ICMSTot.vNF;
        q.digestValue = NfceQrCode::digestValue(signedXml);
    }
    const NfceAddresses a = NfceQrCode::addresses(uf, q.environment);
    const QByteArray full = NfceQrCode::attachSupplement(signedXml, NfceQrCode::build(a.qrCodeUrl, q), a.urlChave);
    SchemaValidator::validateOrThrow(full);
    return full;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/shop.fdb");
    if (!QFile::copy(postest::PosTemplate(), path)) {
        std::fprintf(stderr, "no shop template\n");
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DbConnection db(ScratchDbParams(path));
    SimTestBed bed(dir.path() + QStringLiteral("/pki"));
    bed.start();
    bed.authority().installAsDefault();
    const QString ini = IniConfigPath();
    const bool iniExisted = QFile::exists(ini);
    NfceShopBench::SetUpTerminal(db, bed);
    const auto terminal = [&db](const char* mode) { NfceShopBench::SetTerminalMode(db, mode); };
    int ok = 0;
    const auto finish = [&] {
        if (!iniExisted)
            QFile::remove(ini);
        return ok;
    };

    for (const char* mode : {"NORMAL", "OFF LINE"}) {
        const bool offLine = QLatin1String(mode) == QLatin1String("OFF LINE");
        terminal(mode);
        TDmBasicEcf ecf(db);
        if (!ecf.LoadTerminal(GetVolumeSerial()).ok()) {
            std::fprintf(stderr, "no terminal\n");
            ok = 1;
            return finish();
        }
        const OutcomeWith<ConsumerNfeSetup> setup = ConfigureConsumerNfe(ecf, QString(), QString(), QString());
        if (!setup.ok()) {
            std::fprintf(stderr, "configuration: %s\n", qPrintable(setup.text()));
            ok = 1;
            return finish();
        }
        const int base = offLine ? 2000 : 1000;
        for (int i = 0; i <= rounds; ++i)
            NfceShopBench::WriteSale(db, base + i, kItems);
        // The bare side's note: the same sale read once, numbers of its own.
        OutcomeWith<NfceSale> sale = ReadNfceSale(ecf, base, 1);
        NfceNoteParams params;
        params.series = 9;
        params.tpEmis = offLine ? QStringLiteral("9") : QStringLiteral("1");
        params.issuedAt = QDateTime::currentDateTime().toOffsetFromUtc(StateUtcOffsetSeconds(QStringLiteral("SP")));
        params.contingencyAt = params.issuedAt;
        params.version = QStringLiteral("bench");

        // Warm-up: schemas compiled, statements and tables read.
        if (const auto r = EmitConsumerNfe(ecf, base, 1, QString(), false); !r.ok()) {
            std::fprintf(stderr, "emission refused: %s\n", qPrintable(r.text()));
            ok = 1;
            return finish();
        }
        qint64 routine = 0;
        qint64 bare = 0;
        for (int i = 1; i <= rounds; ++i) {
            QElapsedTimer t;
            t.start();
            const OutcomeWith<NfceEmission> r = EmitConsumerNfe(ecf, base + i, 1, QString(), false);
            routine += t.nsecsElapsed();
            const auto expected = offLine ? NfceEmission::End::EmittedOffLine : NfceEmission::End::Emitted;
            if (r.value.end != expected) {
                std::fprintf(stderr, "emission %d: %s\n", i, qPrintable(r.text()));
                ok = 1;
                return finish();
            }
            params.number = 50000 + base + i;
            params.code = AccessKey::randomCode(params.number);
            t.restart();
            const QByteArray note = signedNote(BuildNfce(sale.value, params), setup.value, QStringLiteral("SP"));
            if (!offLine) {
                NfeWebServices client(setup.value.service);
                const AuthorisationResult a = client.authorise({note}, i, true);
                if (a.protocols.isEmpty() || !a.protocols.first().authorised()) {
                    std::fprintf(stderr, "bare %d not authorised\n", i);
                    ok = 1;
                    return finish();
                }
            }
            bare += t.nsecsElapsed();
        }
        if (offLine)
            std::printf("an off-line %d-item NFC-e: EmitConsumerNfe %.1f ms, sign and validate %.1f ms, ratio %.2f "
                        "(aim <= 1.2)\n",
                        kItems, routine / 1e6 / rounds, bare / 1e6 / rounds, double(routine) / double(bare));
        else
            std::printf("a %d-item NFC-e authorised on loopback: EmitConsumerNfe %.1f ms, layer's build, sign, validate "
                        "and send %.1f ms, ratio %.2f (aim <= 1.2)\n",
                        kItems, routine / 1e6 / rounds, bare / 1e6 / rounds, double(routine) / double(bare));
    }
    return finish();
}
