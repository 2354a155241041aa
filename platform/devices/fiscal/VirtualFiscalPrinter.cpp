/*
 * Simulates a fiscal printer in memory: it answers decoded request frames, keeps counters, the
 * open document and the day's totals, and writes what it prints to a journal. Under the lock,
 * execute() goes through armed silences, the repeat check and armed failures before run() carries
 * out the command. run() accepts or refuses by the state, which is worked out from the open
 * document and the fiscal dates rather than stored. A coupon goes through opening, items,
 * subtotal, payment and closing in that order, and only closing moves its amounts into the day's
 * totals.
 */
#include "platform/devices/fiscal/VirtualFiscalPrinter.h"

#include <QHash>

#include <mutex>

namespace {

constexpr int kColumns = 48;

// The sign is taken off before formatting and put back in front, so minus five prints as -5,00
// with the decimal comma of the printed lines.
QString money(Money m)
{
    QString s = m.abs().toPlain(2);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return m.isNegative() ? QLatin1Char('-') + s : s;
}

// The right part is kept whole and the left part gives way, with at least one blank between them.
// A right part of 5 characters leaves room for 43, so the left text is cut at 42.
QString line(const QString& left, const QString& right)
{
    const int room = kColumns - int(right.size());
    return left.left(std::max(room - 1, 0)).leftJustified(room, QLatin1Char(' ')) + right;
}

// Text of 12 characters gets (48 - 12) / 2 = 18 blanks in front. Text wider than the paper gets
// none and is not cut.
QString centred(const QString& text)
{
    const int blanks = std::max(0, (kColumns - int(text.size())) / 2);
    return QString(blanks, QLatin1Char(' ')) + text;
}

QString number6(int n)
{
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// Serves coupons and non-fiscal documents alike; a non-fiscal item fills in only the description
// and the total.
struct Item {
    int number = 0;
    QString code, description, rate, unit;
    Money quantity, price, total;
    bool cancelled = false;
};

struct Payment {
    // Kept as the request sent it, so "3" and "03" may both occur; compare it as a number.
    QString index;
    Money value;
    bool linked = false;
};

// Report and Linked show the same printer state, and this value is what tells their line commands
// apart.
enum class Doc { None, Coupon, Report, Linked, NonFiscal };

} // namespace

QString FiscalPrinterStateName(FiscalPrinterState state)
{
    // Indexed by the enum's ordinal without a range check, so the names must stay in the order of
    // FiscalPrinterState and grow with it.
    static const char* names[] = {"estNaoInicializada", "estDesconhecido", "estLivre", "estVenda",     "estPagamento",
                                  "estRelatorio",       "estBloqueada",    "estRequerZ", "estRequerX", "estNaoFiscal"};
    return QLatin1String(names[int(state)]);
}

struct VirtualFiscalPrinter::Impl {
    // Taken by the public methods; the methods of Impl expect it to be held already. It is not
    // recursive, so calling a public method from inside Impl would deadlock.
    mutable std::mutex mutex;
    Identity id;
    QList<QPair<QString, Money>> rates{{QStringLiteral("T01"), Money::fromInt(18)},
                                       {QStringLiteral("T02"), Money::fromInt(12)},
                                       {QStringLiteral("T03"), Money::fromInt(7)},
                                       {QStringLiteral("T04"), Money::fromInt(25)}};
    QList<QPair<QString, QString>> payments{{QStringLiteral("01"), QStringLiteral("DINHEIRO")},
                                            {QStringLiteral("02"), QStringLiteral("CHEQUE")},
                                            {QStringLiteral("03"), QStringLiteral("CARTAO CREDITO")},
                                            {QStringLiteral("04"), QStringLiteral("CARTAO DEBITO")}};
    qint64 clockOffsetMs = 0;
    QDateTime frozenClock;
    bool lowPaper = false;
    // Armed answers by command name: a failure holds the message for one refusal, a silence the
    // number of requests still to be left unanswered.
    QHash<QString, QString> failures;
    QHash<QString, int> silences;
    QStringList journal;

    // header() raises coo for every document, while its callers raise ccf or gnf first, because
    // header() prints the new number. A first coupon is CCF 1, COO 1; an X reading after it is GNF
    // 1, COO 2.
    int coo = 0, ccf = 0, gnf = 0, crz = 0, cro = 1;
    int drawer = 0;
    Doc doc = Doc::None;
    bool paying = false;
    // The items, adjustment and payments belong to the document in hand. They outlast its closing
    // and are cleared when the next coupon or non-fiscal document opens.
    QList<Item> items;
    Money adjustment;
    QList<Payment> paid;
    // The last fiscal coupon closed, for its cancellation and linked coupons.
    int lastCouponCoo = 0;
    Money lastCouponTotal;
    QList<Payment> lastCouponPayments;
    bool lastCouponCancelled = false;
    // The COO of the newest document of any kind; a closed coupon can be cancelled only while this
    // still equals lastCouponCoo.
    int lastDocumentCoo = 0;
    // The fiscal day: the date of its first document, and the date a Z closed.
    QDate movementDate;
    QDate blockedDate;
    Money dayGross, dayCancelled, dayDiscounts;
    QHash<QString, Money> dayByRate;

    // Together with lastHead and lastAnswer this lets execute() recognise a repeated request. It
    // starts at -1, outside the two-digit sequence numbers.
    int lastSequence = -1;
    QString lastHead;
    FiscalFrame lastAnswer;

    QDateTime now() const
    {
        // A frozen clock wins over the offset; an invalid frozenClock means that the time runs on.
        return frozenClock.isValid() ? frozenClock : QDateTime::currentDateTime().addMSecs(clockOffsetMs);
    }

    FiscalPrinterState state() const
    {
        // An open document comes before the date checks, so a coupon left open past midnight can
        // still be finished; the pending Z shows once it is closed.
        switch (doc) {
        case Doc::Coupon: return paying ? FiscalPrinterState::estPagamento : FiscalPrinterState::estVenda;
        case Doc::Report:
        case Doc::Linked: return FiscalPrinterState::estRelatorio;
        case Doc::NonFiscal: return FiscalPrinterState::estNaoFiscal;
        case Doc::None: break;
        }
        const QDate today = now().date();
        // The block holds only while the clock shows the date of the Z, so it ends by itself at
        // midnight and nothing has to clear it.
        if (blockedDate.isValid() && blockedDate == today)
            return FiscalPrinterState::estBloqueada;
        if (movementDate.isValid() && movementDate < today)
            return FiscalPrinterState::estRequerZ;
        return FiscalPrinterState::estLivre;
    }

    void print(const QString& text) { journal << text; }

    // Opens a document: COO counts every one, and the first opens the fiscal day.
    void header(const QString& title, bool fiscal)
    {
        ++coo;
        lastDocumentCoo = coo;
        // An X reading, a withdrawal or any other document opens the day just as a coupon does.
        // Later documents leave the date alone, which is how state() notices that the day has
        // passed.
        if (!movementDate.isValid())
            movementDate = now().date();
        print(centred(id.companyName));
        print(centred(QStringLiteral("CNPJ %1 IE %2").arg(id.cnpj, id.stateRegistration)));
        print(QString(kColumns, QLatin1Char('-')));
        const QString stamp = now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        print(line(stamp, fiscal ? QStringLiteral("CCF:%1 COO:%2").arg(number6(ccf), number6(coo))
                                 : QStringLiteral("GNF:%1 COO:%2").arg(number6(gnf), number6(coo))));
        print(centred(title));
    }

    void footer()
    {
        print(QString(kColumns, QLatin1Char('-')));
        print(line(QStringLiteral("ECF-IF VIRTUAL %1").arg(id.printerNumber, 3, 10, QLatin1Char('0')),
                   QStringLiteral("FAB:%1").arg(id.serial)));
        print(QString());
    }

    std::optional<Money> rateOf(const QString& code) const
    {
        for (const auto& r : rates)
            if (r.first == code)
                return r.second;
        return std::nullopt;
    }

    QString paymentName(const QString& index) const
    {
        // The numeric comparison lets "1" find "01". An index that is not in the table gives an
        // empty name, which callers turn into a refusal.
        for (const auto& p : payments)
            if (p.first == index || p.first.toInt() == index.toInt())
                return p.second;
        return QString();
    }

    // Cancelled items stay in the list and are skipped here, so their numbers and positions do not
    // shift.
    Money subtotal() const
    {
        Money s;
        for (const Item& i : items)
            if (!i.cancelled)
                s += i.total;
        return s;
    }
    // The adjustment carries its own sign: 100,00 with an adjustment of -10,00 gives 90,00.
    Money total() const { return subtotal() + adjustment; }
    Money totalPaid() const
    {
        Money s;
        for (const Payment& p : paid)
            s += p.value;
        return s;
    }

    // Only reads the day's totals; zeroing them is left to the Z. The counter goes up before
    // header(), which prints it.
    void dayReport(const QString& title)
    {
        ++gnf;
        header(title, false);
        print(line(QStringLiteral("VENDA BRUTA DIARIA"), money(dayGross)));
        print(line(QStringLiteral("CANCELAMENTOS"), money(dayCancelled)));
        print(line(QStringLiteral("DESCONTOS"), money(dayDiscounts)));
        // A coupon of 100,00 with a discount of 10,00 that is then cancelled adds 100 to the
        // gross, 10 to the discounts and 90 to the cancellations, and 100 - 90 - 10 nets to zero.
        print(line(QStringLiteral("VENDA LIQUIDA"), money(dayGross - dayCancelled - dayDiscounts)));
        QStringList codes = dayByRate.keys();
        // The hash gives its keys in no fixed order; sorting keeps the rate lines in the same
        // order on each report.
        codes.sort();
        for (const QString& c : codes)
            print(line(c, money(dayByRate.value(c))));
        print(line(QStringLiteral("CONTADOR DE REDUCOES Z (CRZ)"), number6(crz)));
        print(line(QStringLiteral("CONTADOR DE REINICIO (CRO)"), number6(cro)));
        footer();
    }

    QStringList run(const QString& cmd, const QStringList& a);
};

namespace {

// Thrown to leave run() from any depth; execute() catches it and sends the message in an ER
// answer.
struct Refusal {
    QString message;
};

// A missing argument and one that does not parse are both refused, so neither is taken for a zero
// amount.
Money amountArg(const QStringList& a, int i)
{
    const std::optional<Money> m = i < a.size() ? Money::parse(a.at(i)) : std::nullopt;
    if (!m)
        throw Refusal{QStringLiteral("Valor inválido: %1").arg(i < a.size() ? a.at(i) : QString())};
    return *m;
}

// A missing argument reads as an empty string, so optional arguments may be left off the end of a
// request.
QString arg(const QStringList& a, int i)
{
    return i < a.size() ? a.at(i) : QString();
}

} // namespace

// Returns the fields that follow the flags in an OK answer; an empty list means that the command
// has nothing to report. The queries come first and have no state check, so they are answered even
// while a document is open or the printer is blocked.
QStringList VirtualFiscalPrinter::Impl::run(const QString& cmd, const QStringList& a)
{
    // A snapshot from before the command. It does not follow changes to doc or paying made further
    // down, and the two checks below use it.
    const FiscalPrinterState st = state();
    // For commands that open a document. The blocked day and the pending Z are tested first to
    // give their own messages; the last test would refuse them too, but with the general text.
    const auto requireFree = [&] {
        if (st == FiscalPrinterState::estBloqueada)
            throw Refusal{QStringLiteral("ECF bloqueado até as 00:00: Redução Z de hoje já emitida")};
        if (st == FiscalPrinterState::estRequerZ)
            throw Refusal{QStringLiteral("Redução Z pendente: emita a Redução Z do dia anterior")};
        if (st != FiscalPrinterState::estLivre)
            throw Refusal{QStringLiteral("Comando não permitido no estado %1").arg(FiscalPrinterStateName(st))};
    };
    const auto requireState = [&](FiscalPrinterState wanted) {
        if (st != wanted)
            throw Refusal{QStringLiteral("Comando não permitido no estado %1").arg(FiscalPrinterStateName(st))};
    };

    // Queries.
    if (cmd == QLatin1String("Estado"))
        return {QString::number(int(st))};
    if (cmd == QLatin1String("DataHora"))
        return {now().toString(QStringLiteral("yyyyMMddHHmmss"))};
    if (cmd == QLatin1String("NumSerie") || cmd == QLatin1String("NumSerieMFD"))
        return {id.serial};
    if (cmd == QLatin1String("NumECF"))
        return {QString::number(id.printerNumber)};
    if (cmd == QLatin1String("NumLoja"))
        return {QString::number(id.shopNumber)};
    if (cmd == QLatin1String("MFAdicional"))
        return {id.memoryLetter};
    if (cmd == QLatin1String("NumCOO"))
        return {QString::number(coo)};
    if (cmd == QLatin1String("NumCCF"))
        return {QString::number(ccf)};
    if (cmd == QLatin1String("NumGNF"))
        return {QString::number(gnf)};
    if (cmd == QLatin1String("NumCRZ"))
        return {QString::number(crz)};
    if (cmd == QLatin1String("NumCRO"))
        return {QString::number(cro)};
    // Includes the adjustment once the coupon is subtotalled, and is zero when no coupon is open.
    if (cmd == QLatin1String("Subtotal"))
        return {(doc == Doc::Coupon ? total() : Money()).toPlain(2)};
    // Does not look at the open document, so the payments of a closed coupon can still be read
    // until the next coupon or non-fiscal document clears them.
    if (cmd == QLatin1String("TotalPago"))
        return {totalPaid().toPlain(2)};
    // Each field pairs a code with its percentage, as in T01=18.00, with a decimal point where the
    // printed lines have a comma.
    if (cmd == QLatin1String("Aliquotas")) {
        QStringList out;
        for (const auto& r : rates)
            out << r.first + QLatin1Char('=') + r.second.toPlain(2);
        return out;
    }
    if (cmd == QLatin1String("FormasPagamento")) {
        QStringList out;
        for (const auto& p : payments)
            out << p.first + QLatin1Char('=') + p.second;
        return out;
    }

    // The fiscal coupon.
    if (cmd == QLatin1String("AbreCupom")) {
        requireFree();
        ++ccf;
        header(QStringLiteral("CUPOM FISCAL"), true);
        if (!arg(a, 0).isEmpty())
            print(QStringLiteral("CPF/CNPJ consumidor: ") + arg(a, 0));
        if (!arg(a, 1).isEmpty())
            print(QStringLiteral("NOME: ") + arg(a, 1));
        print(QStringLiteral("ITEM CODIGO DESCRICAO QTD UN VL UNIT ST VL ITEM"));
        doc = Doc::Coupon;
        paying = false;
        // Also drops what a non-fiscal document may have left, as both kinds share these fields.
        items.clear();
        paid.clear();
        adjustment = Money();
        return {};
    }
    if (cmd == QLatin1String("VendeItem")) {
        requireState(FiscalPrinterState::estVenda);
        Item item;
        // Cancelled items keep their place, so numbers are not reused: after cancelling item 2 of
        // 2, the next sale is item 3.
        item.number = int(items.size()) + 1;
        item.code = arg(a, 0);
        item.description = arg(a, 1);
        item.rate = arg(a, 2);
        item.quantity = amountArg(a, 3);
        item.price = amountArg(a, 4);
        item.unit = arg(a, 5);
        // These letters need no entry in the rate table; any other code must match one there
        // exactly.
        const bool letter = item.rate == QLatin1String("I") || item.rate == QLatin1String("N") ||
                            item.rate == QLatin1String("F") || item.rate == QLatin1String("FF") ||
                            item.rate == QLatin1String("II") || item.rate == QLatin1String("NN");
        if (!letter && !rateOf(item.rate))
            throw Refusal{QStringLiteral("Alíquota não cadastrada: %1").arg(item.rate)};
        if (item.quantity <= Money() || item.price.isNegative())
            throw Refusal{QStringLiteral("Quantidade ou valor unitário inválido")};
        // The total is cut to cents, not rounded: 0.457 at 9.99 is 4.56543 and gives 4.56. The
        // item is stored only after every check has passed, so a refused sale leaves the coupon as
        // it was.
        item.total = item.quantity.mul(item.price).rounded(2, Rounding::Truncate);
        items << item;
        print(QStringLiteral("%1 %2 %3").arg(item.number, 3, 10, QLatin1Char('0')).arg(item.code, item.description.left(30)));
        print(line(QStringLiteral("      %1 %2 X %3 %4").arg(item.quantity.toPlain(3).replace(QLatin1Char('.'), QLatin1Char(',')),
                                                         item.unit, money(item.price), item.rate),
                   money(item.total)));
        return {QString::number(item.number)};
    }
    if (cmd == QLatin1String("CancelaItemVendido")) {
        requireState(FiscalPrinterState::estVenda);
        const int n = arg(a, 0).toInt();
        // Item numbers start at 1. Text that is not a number reads as 0 and is refused here, as is
        // an item cancelled before.
        if (n < 1 || n > items.size() || items[n - 1].cancelled)
            throw Refusal{QStringLiteral("Item %1 não pode ser cancelado").arg(arg(a, 0))};
        items[n - 1].cancelled = true;
        print(line(QStringLiteral("CANCELAMENTO ITEM %1").arg(n, 3, 10, QLatin1Char('0')), money(-items[n - 1].total)));
        return {};
    }
    if (cmd == QLatin1String("SubtotalizaCupom")) {
        requireState(FiscalPrinterState::estVenda);
        // Also refuses a coupon whose items are all cancelled or priced at zero.
        if (subtotal().isZero())
            throw Refusal{QStringLiteral("Cupom sem itens vendidos")};
        const Money adjust = amountArg(a, 0);
        // The discount must leave something to pay: on a subtotal of 10,00 a discount of 9,99
        // passes and 10,00 does not.
        if (adjust.isNegative() && -adjust >= subtotal())
            throw Refusal{QStringLiteral("Desconto maior ou igual ao subtotal")};
        // Set before the printing below, since total() reads the adjustment. With paying on, the
        // state becomes estPagamento, and further items, item cancellations or a second subtotal
        // are refused.
        adjustment = adjust;
        paying = true;
        print(line(QStringLiteral("SUBTOTAL R$"), money(subtotal())));
        if (!adjust.isZero())
            print(line(adjust.isNegative() ? QStringLiteral("DESCONTO") : QStringLiteral("ACRESCIMO"), money(adjust)));
        print(line(QStringLiteral("TOTAL R$"), money(total())));
        return {};
    }
    if (cmd == QLatin1String("EfetuaPagamento")) {
        requireState(FiscalPrinterState::estPagamento);
        const QString name = paymentName(arg(a, 0));
        if (name.isEmpty())
            throw Refusal{QStringLiteral("Forma de pagamento não cadastrada: %1").arg(arg(a, 0))};
        const Money value = amountArg(a, 1);
        if (value <= Money())
            throw Refusal{QStringLiteral("Valor do pagamento inválido")};
        paid << Payment{arg(a, 0), value, arg(a, 3) == QLatin1String("S")};
        print(line(name, money(value)));
        // Answers with the sum paid so far, not with this payment alone.
        return {totalPaid().toPlain(2)};
    }
    if (cmd == QLatin1String("FechaCupom")) {
        requireState(FiscalPrinterState::estPagamento);
        // Several payments may add up to the total. Paying 60,00 on 50,00 closes the coupon and
        // prints 10,00 as change; paying 40,00 is refused with 10,00 missing.
        if (totalPaid() < total())
            throw Refusal{QStringLiteral("Pagamento insuficiente: faltam %1").arg(money(total() - totalPaid()))};
        if (totalPaid() > total())
            print(line(QStringLiteral("TROCO R$"), money(totalPaid() - total())));
        if (!arg(a, 0).isEmpty())
            for (const QString& l : arg(a, 0).split(QLatin1Char('\n')))
                print(l.left(kColumns));
        footer();
        // The gross takes the sum before the adjustment and the discount is booked apart, so
        // dayReport() can show both and subtract one from the other.
        dayGross += subtotal();
        for (const Item& i : items)
            if (!i.cancelled)
                dayByRate[i.rate] += i.total;
        if (adjustment.isNegative())
            dayDiscounts += -adjustment;
        // Copied because the working fields are cleared by the next document, while cancellation
        // and linked coupons still need these values. The counter still holds this coupon's COO,
        // as nothing else can open while it is open.
        lastCouponCoo = coo;
        lastCouponTotal = total();
        lastCouponPayments = paid;
        lastCouponCancelled = false;
        doc = Doc::None;
        paying = false;
        return {};
    }
    if (cmd == QLatin1String("CancelaCupom")) {
        // An open coupon is simply dropped: its amounts have not reached the day's totals yet, so
        // there is nothing to take back.
        if (doc == Doc::Coupon) {
            print(centred(QStringLiteral("CUPOM FISCAL CANCELADO")));
            footer();
            doc = Doc::None;
            paying = false;
            return {};
        }
        // Any document printed since moves lastDocumentCoo on: with the coupon at COO 7 and an X
        // reading at COO 8, the cancellation is refused.
        if (st != FiscalPrinterState::estLivre || lastCouponCoo == 0 || lastCouponCancelled ||
            lastDocumentCoo != lastCouponCoo)
            throw Refusal{QStringLiteral("Cancelamento não permitido: o último documento não é um cupom fiscal")};
        // The cancellation is a fiscal document of its own, with a new CCF and COO, and names the
        // COO of the coupon it cancels.
        ++ccf;
        header(QStringLiteral("CUPOM FISCAL CANCELADO"), true);
        print(line(QStringLiteral("COO DO CUPOM CANCELADO: %1").arg(number6(lastCouponCoo)), money(lastCouponTotal)));
        footer();
        dayCancelled += lastCouponTotal;
        lastCouponCancelled = true;
        return {};
    }

    // Linked coupons and management reports.
    if (cmd == QLatin1String("AbreCupomVinculado")) {
        requireFree();
        // An empty COO stands for the last closed coupon. Otherwise the number must be that
        // coupon's, and leading zeros do not matter.
        const int wanted = arg(a, 0).isEmpty() ? lastCouponCoo : arg(a, 0).toInt();
        bool found = false;
        // The coupon must have been paid, at least in part, with the payment form asked for.
        for (const Payment& p : lastCouponPayments)
            if (p.index.toInt() == arg(a, 1).toInt())
                found = true;
        if (wanted != lastCouponCoo || lastCouponCoo == 0 || !found)
            throw Refusal{QStringLiteral("Cupom vinculado não permitido: COO %1, forma %2").arg(arg(a, 0), arg(a, 1))};
        ++gnf;
        header(QStringLiteral("COMPROVANTE CREDITO OU DEBITO"), false);
        print(line(QStringLiteral("COO DO CUPOM VINCULADO: %1").arg(number6(wanted)), money(amountArg(a, 2))));
        doc = Doc::Linked;
        return {};
    }
    if (cmd == QLatin1String("AbreRelatorioGerencial")) {
        requireFree();
        ++gnf;
        header(QStringLiteral("RELATORIO GERENCIAL"), false);
        doc = Doc::Report;
        return {};
    }
    if (cmd == QLatin1String("LinhaRelatorioGerencial") || cmd == QLatin1String("LinhaCupomVinculado")) {
        requireState(FiscalPrinterState::estRelatorio);
        // Both documents pass the state check above, so the command must also match the kind that
        // is open.
        if ((doc == Doc::Linked) != (cmd == QLatin1String("LinhaCupomVinculado")))
            throw Refusal{QStringLiteral("Comando não permitido no documento aberto")};
        // One argument may hold several lines parted by line feeds; each is cut to the paper width
        // by itself.
        for (const QString& l : arg(a, 0).split(QLatin1Char('\n')))
            print(l.left(kColumns));
        return {};
    }
    if (cmd == QLatin1String("FechaRelatorio")) {
        requireState(FiscalPrinterState::estRelatorio);
        footer();
        doc = Doc::None;
        return {};
    }

    // Non-fiscal documents.
    if (cmd == QLatin1String("AbreNaoFiscal")) {
        requireFree();
        ++gnf;
        header(QStringLiteral("COMPROVANTE NAO FISCAL"), false);
        doc = Doc::NonFiscal;
        // The coupon's fields are reused here, but these amounts do not enter the day's totals.
        paid.clear();
        items.clear();
        adjustment = Money();
        return {};
    }
    if (cmd == QLatin1String("RegistraItemNaoFiscal")) {
        requireState(FiscalPrinterState::estNaoFiscal);
        Item item;
        item.description = arg(a, 0);
        item.total = amountArg(a, 1);
        items << item;
        print(line(item.description, money(item.total)));
        return {};
    }
    if (cmd == QLatin1String("SubtotalizaNaoFiscal")) {
        requireState(FiscalPrinterState::estNaoFiscal);
        // Does not change the state, so more items and payments are still accepted afterwards.
        adjustment = amountArg(a, 0);
        print(line(QStringLiteral("TOTAL R$"), money(total())));
        return {};
    }
    if (cmd == QLatin1String("EfetuaPagamentoNaoFiscal")) {
        requireState(FiscalPrinterState::estNaoFiscal);
        const QString name = paymentName(arg(a, 0));
        if (name.isEmpty())
            throw Refusal{QStringLiteral("Forma de pagamento não cadastrada: %1").arg(arg(a, 0))};
        paid << Payment{arg(a, 0), amountArg(a, 1), false};
        print(line(name, money(paid.last().value)));
        return {};
    }
    if (cmd == QLatin1String("FechaNaoFiscal") || cmd == QLatin1String("CancelaNaoFiscal")) {
        requireState(FiscalPrinterState::estNaoFiscal);
        if (cmd == QLatin1String("CancelaNaoFiscal"))
            print(centred(QStringLiteral("COMPROVANTE NAO FISCAL CANCELADO")));
        else if (!arg(a, 0).isEmpty())
            print(arg(a, 0));
        footer();
        doc = Doc::None;
        return {};
    }
    if (cmd == QLatin1String("Sangria") || cmd == QLatin1String("Suprimento")) {
        // Opens and closes its document within one command, so doc stays None and no closing
        // command follows.
        requireFree();
        ++gnf;
        header(cmd == QLatin1String("Sangria") ? QStringLiteral("SANGRIA") : QStringLiteral("SUPRIMENTO"), false);
        print(line(arg(a, 1).isEmpty() ? QStringLiteral("DINHEIRO") : arg(a, 1), money(amountArg(a, 0))));
        footer();
        return {};
    }

    // Paper and drawer.
    if (cmd == QLatin1String("PulaLinhas")) {
        // Held between 0 and 20: "50" feeds 20 lines, and a negative number or other text feeds
        // none.
        for (int i = 0; i < std::clamp(arg(a, 0).toInt(), 0, 20); ++i)
            print(QString());
        return {};
    }
    if (cmd == QLatin1String("CortaPapel")) {
        print(QStringLiteral("<corte%1>").arg(arg(a, 0) == QLatin1String("S") ? QStringLiteral(" parcial") : QString()));
        return {};
    }
    if (cmd == QLatin1String("AbreGaveta")) {
        ++drawer;
        return {};
    }

    // Readings.
    if (cmd == QLatin1String("LeituraX")) {
        // Still allowed while a Z is pending, so the old day can be read before it is closed.
        if (st != FiscalPrinterState::estLivre && st != FiscalPrinterState::estRequerZ)
            throw Refusal{QStringLiteral("Comando não permitido no estado %1").arg(FiscalPrinterStateName(st))};
        dayReport(QStringLiteral("LEITURA X"));
        return {};
    }
    if (cmd == QLatin1String("ReducaoZ")) {
        if (st == FiscalPrinterState::estBloqueada)
            throw Refusal{QStringLiteral("Redução Z de hoje já emitida")};
        if (st != FiscalPrinterState::estLivre && st != FiscalPrinterState::estRequerZ)
            throw Refusal{QStringLiteral("Comando não permitido no estado %1").arg(FiscalPrinterStateName(st))};
        const QDate today = now().date();
        // A Z of the day's own movement (or of a day without any) closes today;
        // a late Z of an earlier day leaves today open.
        const bool closesToday = !movementDate.isValid() || movementDate == today;
        // Raised before the report, so the Z prints its own number.
        ++crz;
        dayReport(QStringLiteral("REDUCAO Z"));
        // Must come after the report, because header() would set an empty movement date again and
        // leave the closed day open.
        movementDate = QDate();
        if (closesToday)
            blockedDate = today;
        // Cleared only now, as the report above prints these totals.
        dayGross = dayCancelled = dayDiscounts = Money();
        dayByRate.clear();
        return {};
    }
    // Gets back to no open document by running the command that ends the one in hand, with its
    // usual printing. A blocked day or a pending Z is not lifted.
    if (cmd == QLatin1String("CorrigeEstadoErro")) {
        if (doc == Doc::Coupon)
            return run(QStringLiteral("CancelaCupom"), {});
        if (doc == Doc::Report || doc == Doc::Linked)
            return run(QStringLiteral("FechaRelatorio"), {});
        if (doc == Doc::NonFiscal)
            return run(QStringLiteral("CancelaNaoFiscal"), {});
        return {};
    }
    throw Refusal{QStringLiteral("Comando desconhecido: %1").arg(cmd)};
}

VirtualFiscalPrinter::VirtualFiscalPrinter() : d(std::make_unique<Impl>()) {}

VirtualFiscalPrinter::VirtualFiscalPrinter(Identity identity) : d(std::make_unique<Impl>())
{
    d->id = std::move(identity);
}

VirtualFiscalPrinter::~VirtualFiscalPrinter() = default;

std::optional<FiscalFrame> VirtualFiscalPrinter::execute(const FiscalFrame& request)
{
    std::lock_guard lock(d->mutex);
    auto silent = d->silences.find(request.head);
    // A silenced request is neither run nor remembered, so sending it again later runs it for the
    // first time. With a count of 2 the first two requests get no answer and the third does.
    if (silent != d->silences.end() && *silent > 0) {
        if (--*silent == 0)
            d->silences.erase(silent);
        return std::nullopt;
    }
    // The same request again (its answer was lost): answered, not run twice.
    if (request.sequence == d->lastSequence && request.head == d->lastHead)
        return d->lastAnswer;
    FiscalFrame answer;
    answer.sequence = request.sequence;
    // The flags come first in OK and ER answers alike, empty when there is paper enough, so the
    // data or message starts at the second field.
    const QString flags = d->lowPaper ? QStringLiteral("P") : QString();
    const auto fail = d->failures.find(request.head);
    if (fail != d->failures.end()) {
        answer.head = QStringLiteral("ER");
        answer.fields = {flags, *fail};
        // Used up after one refusal, and run() is not called for it. The refusal is remembered
        // below like any answer, so a repeat of the same request is refused again.
        d->failures.erase(fail);
    } else {
        try {
            answer.fields = QStringList{flags} + d->run(request.head, request.fields);
            answer.head = QStringLiteral("OK");
        } catch (const Refusal& r) {
            answer.head = QStringLiteral("ER");
            answer.fields = {flags, r.message};
        }
    }
    d->lastSequence = request.sequence;
    d->lastHead = request.head;
    d->lastAnswer = answer;
    return answer;
}

void VirtualFiscalPrinter::setRates(const QList<QPair<QString, Money>>& rates)
{
    std::lock_guard lock(d->mutex);
    d->rates = rates;
}

void VirtualFiscalPrinter::setPayments(const QList<QPair<QString, QString>>& payments)
{
    std::lock_guard lock(d->mutex);
    d->payments = payments;
}

// Keeps the difference to the machine's clock, so an unfrozen clock runs on from the given time:
// set five minutes ahead, it stays 300000 ms ahead. Moving it to a later date while a day is open
// makes the Z pending.
void VirtualFiscalPrinter::setClock(const QDateTime& now, bool frozen)
{
    std::lock_guard lock(d->mutex);
    d->clockOffsetMs = QDateTime::currentDateTime().msecsTo(now);
    d->frozenClock = frozen ? now : QDateTime();
}

void VirtualFiscalPrinter::setLowPaper(bool low)
{
    std::lock_guard lock(d->mutex);
    d->lowPaper = low;
}

// One message is held per command; arming the same command again before it is used replaces the
// message.
void VirtualFiscalPrinter::failNext(const QString& command, const QString& message)
{
    std::lock_guard lock(d->mutex);
    d->failures.insert(command, message);
}

// Replaces any count still left for the command; zero has no effect.
void VirtualFiscalPrinter::silenceNext(const QString& command, int count)
{
    std::lock_guard lock(d->mutex);
    d->silences.insert(command, count);
}

// Hands out a copy, so the caller can read it while other threads go on printing.
QStringList VirtualFiscalPrinter::journal() const
{
    std::lock_guard lock(d->mutex);
    return d->journal;
}

void VirtualFiscalPrinter::clearJournal()
{
    std::lock_guard lock(d->mutex);
    d->journal.clear();
}

FiscalPrinterState VirtualFiscalPrinter::state() const
{
    std::lock_guard lock(d->mutex);
    return d->state();
}

int VirtualFiscalPrinter::coo() const { std::lock_guard lock(d->mutex); return d->coo; }
int VirtualFiscalPrinter::ccf() const { std::lock_guard lock(d->mutex); return d->ccf; }
int VirtualFiscalPrinter::gnf() const { std::lock_guard lock(d->mutex); return d->gnf; }
int VirtualFiscalPrinter::crz() const { std::lock_guard lock(d->mutex); return d->crz; }
int VirtualFiscalPrinter::cro() const { std::lock_guard lock(d->mutex); return d->cro; }
int VirtualFiscalPrinter::drawerOpenings() const { std::lock_guard lock(d->mutex); return d->drawer; }
