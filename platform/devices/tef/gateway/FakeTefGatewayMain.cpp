// A TEF gateway of our own for the tests and the benchmark, on folders the caller
// gives: it takes each request file, writes its status and answers as its script
// says, and records every request it took (one line: header, identification, NSU,
// value) so that tests see what was confirmed, not confirmed and cancelled.
//
//   TivraFakeTefGateway REQ_FOLDER RESP_FOLDER RECORD_FILE [SCRIPT_FILE]
//
// The script holds one answer per transaction (CRT, CHQ, ADM, CNC), in order, the
// last repeating; words joined by '+':
//   approved denied nostatus statusonly withdrawal discount vouchers1 vouchers2
//   debit credit noadmin badline no999 otherid stop
// "stop" ends the gateway right after it answered, the transaction left pending.

#include "platform/devices/tef/FileWait.h"
#include "platform/devices/tef/TefFields.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// Writes to a temporary name in the same folder and renames it, so that whoever watches for `name`
// finds the whole text and not a part of it. The old file is removed first because QFile::rename
// does not overwrite an existing one.
void writeAtomically(const QString& folder, const QString& name, const QByteArray& text)
{
    const QString temp = folder + QStringLiteral("/gateway.tmp");
    QFile f(temp);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(text);
        f.close();
        QFile::remove(folder + QLatin1Char('/') + name);
        QFile::rename(temp, folder + QLatin1Char('/') + name);
    }
}

// Appends one line of four fields separated by spaces. Their order matters: the tests pick the NSU
// as the third field and compare the value as the last.
void record(const QString& file, const TefFields& req, const QString& nsu)
{
    QFile f(file);
    if (f.open(QIODevice::Append)) {
        const QString line = QStringList{req.value(QStringLiteral("000-000")), req.value(QStringLiteral("001-000")),
                                         nsu, req.value(QStringLiteral("003-000"))}
                                 .join(QLatin1Char(' '));
        f.write(line.toUtf8() + '\n');
    }
}

// Builds an approved answer unless the script says "denied"; the other words only alter single
// fields, so a line such as "withdrawal" alone is still an approval.
TefFields answerFor(const TefFields& req, const QStringList& words, int nsu)
{
    TefFields a;
    const bool denied = words.contains(QStringLiteral("denied"));
    a.set(QStringLiteral("000-000"), req.value(QStringLiteral("000-000")));
    a.set(QStringLiteral("001-000"),
          words.contains(QStringLiteral("otherid")) ? QStringLiteral("1") : req.value(QStringLiteral("001-000")));
    if (req.has(QStringLiteral("002-000")))
        a.set(QStringLiteral("002-000"), req.value(QStringLiteral("002-000")));
    Money value = req.amount(QStringLiteral("003-000"));
    Money withdrawal, discount;
    if (words.contains(QStringLiteral("withdrawal")))
        withdrawal = Money::fromInt(20);
    if (words.contains(QStringLiteral("discount")))
        discount = Money::fromInt(5);
    // For a request of 100.00 this gives 12000 with a withdrawal of 20.00 and 9500 with a discount
    // of 5.00.
    a.set(QStringLiteral("003-000"), TefFields::amountText(value + withdrawal - discount));
    a.set(QStringLiteral("009-000"), denied ? QStringLiteral("5") : QStringLiteral("0"));
    a.set(QStringLiteral("010-000"), QStringLiteral("REDE TESTE"));
    a.set(QStringLiteral("011-000"), words.contains(QStringLiteral("debit")) ? QStringLiteral("20") : QStringLiteral("10"));
    a.set(QStringLiteral("012-000"), QString::number(nsu));
    a.set(QStringLiteral("027-000"), QStringLiteral("FIN%1").arg(nsu));
    a.set(QStringLiteral("030-000"), denied ? QStringLiteral("TRANSACAO NEGADA") : QStringLiteral("TRANSACAO APROVADA"));
    if (!denied && !words.contains(QStringLiteral("noadmin")))
        a.set(QStringLiteral("040-000"), words.contains(QStringLiteral("debit")) ? QStringLiteral("MAESTRO") : QStringLiteral("VISA"));
    if (!discount.isZero()) {
        a.set(QStringLiteral("707-000"), TefFields::amountText(value));
        a.set(QStringLiteral("709-000"), TefFields::amountText(discount));
    }
    if (!withdrawal.isZero()) {
        a.set(QStringLiteral("708-000"), TefFields::amountText(withdrawal));
        a.set(QStringLiteral("709-000"), QStringLiteral("0"));
    }
    if (!denied) {
        const QStringList body{QStringLiteral("COMPROVANTE TEF"), QStringLiteral("NSU %1").arg(nsu),
                               QStringLiteral("VALOR %1").arg((value + withdrawal - discount).toPlain(2))};
        // Writes one voucher: the heading `who` and the three body lines make 4, stored in
        // group-000, then the quoted lines go to group-001 to group-004, the number padded to
        // three digits.
        const auto put = [&](const QString& group, const QString& who) {
            const QStringList lines = QStringList{who} + body;
            a.set(group + QStringLiteral("-000"), QString::number(lines.size()));
            for (int i = 0; i < lines.size(); ++i)
                a.set(group + QStringLiteral("-%1").arg(i + 1, 3, 10, QLatin1Char('0')), QLatin1Char('"') + lines.at(i) + QLatin1Char('"'));
        };
        // Two separate copies, the establishment's copy alone, or a single voucher in group 029,
        // which is the default when the script names no voucher word.
        if (words.contains(QStringLiteral("vouchers2"))) {
            put(QStringLiteral("713"), QStringLiteral("VIA CLIENTE"));
            put(QStringLiteral("715"), QStringLiteral("VIA ESTABELECIMENTO"));
        } else if (words.contains(QStringLiteral("vouchers1"))) {
            put(QStringLiteral("715"), QStringLiteral("VIA ESTABELECIMENTO"));
        } else {
            put(QStringLiteral("029"), QStringLiteral("VIA UNICA"));
        }
    }
    return a;
}

} // namespace

// Serves one request at a time: take the file, record it, write the status, then the answer. Each
// `continue` ends the work on the current request at the stage that its kind or its script line
// calls for.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "uso: TivraFakeTefGateway REQ RESP REGISTRO [ROTEIRO]\n");
        return 2;
    }
    const QString req = QString::fromLocal8Bit(argv[1]);
    const QString resp = QString::fromLocal8Bit(argv[2]);
    const QString recordFile = QString::fromLocal8Bit(argv[3]);
    // Stays empty when no script is given or it cannot be opened; each transaction is then
    // approved.
    QStringList script;
    if (argc > 4) {
        QFile f(QString::fromLocal8Bit(argv[4]));
        if (f.open(QIODevice::ReadOnly))
            script = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QDir().mkpath(req);
    QDir().mkpath(resp);
    const QString requestPath = req + QStringLiteral("/intpos.001");
    int nsu = 1000;
    for (;;) {
        // An hour without a request is no reason to end; the wait simply starts again.
        if (WaitForFile(requestPath, 3600 * 1000) != FileWaitResult::Appeared)
            continue;
        QFile f(requestPath);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(f.readAll());
        f.close();
        // Removed before the status is written, so that the next wait does not take the same
        // request twice and a request that the client writes after the status is not deleted here.
        QFile::remove(requestPath);
        TefFields in;
        try {
            in = TefFields::parse(text);
        } catch (...) {
            // A request that does not parse is dropped without a record or a status, so its sender
            // sees a gateway that does not react.
            continue;
        }
        const QString header = in.value(QStringLiteral("000-000"));
        const bool transaction = header == QLatin1String("CRT") || header == QLatin1String("CHQ") ||
                                 header == QLatin1String("ADM") || header == QLatin1String("CNC");
        QStringList words;
        if (transaction) {
            // Lines are used up until one is left, which then repeats: with "denied" and
            // "approved" the first transaction is denied and all later ones approved. ATV, CNF and
            // NCN use up no line, so they do not shift the script.
            const QString line = script.isEmpty() ? QStringLiteral("approved")
                                 : script.size() > 1 ? script.takeFirst() : script.first();
            words = line.trimmed().split(QLatin1Char('+'));
        }
        // The first transaction gets 1001. Other requests draw no number; the record shows the NSU
        // they carry themselves in 012-000.
        const int thisNsu = transaction ? ++nsu : 0;
        // Recorded before the status goes out, so that a client that has seen its status can rely
        // on the record being there.
        record(recordFile, in, transaction ? QString::number(thisNsu) : in.value(QStringLiteral("012-000")));
        if (words.contains(QStringLiteral("nostatus")))
            continue;
        TefFields status;
        status.set(QStringLiteral("000-000"), header);
        status.set(QStringLiteral("001-000"), in.value(QStringLiteral("001-000")));
        writeAtomically(resp, QStringLiteral("intpos.sts"), status.toText());
        if (header == QLatin1String("ATV")) {
            continue;
        }
        // Requests such as CNF and NCN end with the status; only the four transaction kinds get an
        // answer file.
        if (!transaction || words.contains(QStringLiteral("statusonly")))
            continue;
        // The damage is done on the finished text because toText() always writes well-formed lines
        // and the closing field. "badline" leaves the 030-000 line without an equals sign, and
        // "no999" cuts off the end.
        QByteArray answer = answerFor(in, words, thisNsu).toText();
        if (words.contains(QStringLiteral("badline")))
            answer.replace("030-000 =", "030000 esta linha nao e campo");
        if (words.contains(QStringLiteral("no999")))
            answer.replace("999-999 = 0\r\n", "");
        writeAtomically(resp, QStringLiteral("intpos.001"), answer);
        // Checked only after the answer is in place, so the client can still read the approval
        // while nobody is left to take its confirmation.
        if (words.contains(QStringLiteral("stop")))
            return 0;
    }
}
