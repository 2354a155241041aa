#pragma once
// Test support: the XML files suppliers send, made from an NfeDocument: signed with
// the test's certificate, as an nfeProc with the authority's protocol (or the bare
// NFe), in layout 4.00 or rewritten to 3.10, under the default namespace or the
// prefix "nfe:", in UTF-8 or ISO-8859-1 with its declaration. Every file made
// validates against the schema schemaFor names. Stateless; throws what the writer
// and the signer throw.

#include "platform/fiscal/NfeDocument.h"

#include <QByteArray>
#include <QString>

#include <functional>

class SigningCertificate;

struct SupplierFileOptions {
    enum Layout { V400, V310 };
    Layout layout = V400;
    bool prefixed = false;     // every NF-e element as "nfe:..."
    bool latin1 = false;       // ISO-8859-1, declared
    bool byteOrderMark = false; // UTF-8 preceded by its byte-order mark
    bool withProtocol = true;  // an nfeProc; false: the signed NFe alone
    QString protocol = QStringLiteral("135240000123456");
    QString reason = QStringLiteral("Autorizado o uso da NF-e");
    // Changes the written NFe before it is signed (a test's own breach of the layout).
    std::function<void(QByteArray&)> edit;
};

class TestSupplierFiles final
{
public:
    static QByteArray write(const NfeDocument& document, const SigningCertificate& certificate,
                            const SupplierFileOptions& options = {});
    // The schema file of the files `options` make.
    static QString schemaFor(const SupplierFileOptions& options);
};
