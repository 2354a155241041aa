// The libcurl transport against an HTTPS server on loopback that demands client
// certificates: mutual TLS, the trust store and the TLS policy, and which failures
// count as "not sent" and which as "answer lost".
#include "platform/fiscal/sim/testsupport/GTestQtPrinters.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/OpenSslSupport.h"
#include "platform/fiscal/sim/SimHttpsServer.h"
#include "platform/fiscal/testsupport/TestPki.h"
#include "platform/fiscal/ws/CurlSoapTransport.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Kind = FiscalServiceError::Kind;

// The certificate authority and both certificates are created once and shared by the tests of the
// suite, while the server, its port and the request counter belong to a single test. The shared
// objects are plain pointers owned by the suite's set-up and tear-down.
class TransportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QString(TestEnv::newDir(QStringLiteral("transport")));
        pki = new TestPki(*dir);
        TestCertificateOptions server;
        server.server = true;
        serverCert = new TestIssuedCertificate(pki->issue(QStringLiteral("server"), server));
        const TestIssuedCertificate client = pki->issue(QStringLiteral("client"));
        clientCert = new std::shared_ptr<const SigningCertificate>(std::make_shared<const SigningCertificate>(
            CertificateStore::openPkcs12(pki->writePkcs12(client, QStringLiteral("pw"), QStringLiteral("client.pfx")),
                                         QStringLiteral("pw"))));
    }
    static void TearDownTestSuite()
    {
        delete clientCert;
        delete serverCert;
        delete pki;
        delete dir;
    }

    // Starts a server that requires a client certificate issued by the test authority and echoes
    // each body. The delivery decides what becomes of the answer once the request has been taken
    // and counted. A second call replaces the earlier server and its port, so request() has to be
    // called after this, not before.
    void startServer(SimHttpReply::Delivery delivery = SimHttpReply::Delivery::Send)
    {
        server = std::make_unique<SimHttpsServer>(
            SimTlsFiles{serverCert->certPath, serverCert->keyPath, {pki->caCertPath()}},
            [this, delivery](const SimHttpRequest& r) {
                ++handled;
                lastRequest = r;
                SimHttpReply reply;
                reply.body = "echo:" + r.body;
                reply.delivery = delivery;
                return reply;
            });
        port = server->start();
    }

    SoapRequest request(int timeoutMs = 5000) const
    {
        return SoapRequest{QStringLiteral("https://127.0.0.1:%1/55/SP/homologation/status").arg(port),
                           "application/soap+xml; charset=utf-8; action=\"urn:x\"", "<body/>", timeoutMs};
    }

    TransportSettings trusted() const
    {
        TransportSettings s;
        s.caFile = pki->caCertPath();
        return s;
    }

    // Returns the error as a value so that the test can look at several of its properties. If the
    // post succeeds, the failure is recorded and a Configuration error is returned, a kind none of
    // the callers expects.
    FiscalServiceError failure(CurlSoapTransport& t, const SoapRequest& r)
    {
        try {
            t.post(r);
        } catch (const FiscalServiceError& e) {
            return e;
        }
        ADD_FAILURE() << "the post should have failed";
        return FiscalServiceError(Kind::Configuration, QString());
    }

    static QString* dir;
    static TestPki* pki;
    static TestIssuedCertificate* serverCert;
    static std::shared_ptr<const SigningCertificate>* clientCert;
    std::unique_ptr<SimHttpsServer> server;
    int port = 0;
    std::atomic<int> handled{0};
    SimHttpRequest lastRequest;
};

QString* TransportTest::dir = nullptr;
TestPki* TransportTest::pki = nullptr;
TestIssuedCertificate* TransportTest::serverCert = nullptr;
std::shared_ptr<const SigningCertificate>* TransportTest::clientCert = nullptr;

TEST_F(TransportTest, PostsWithTheClientCertificateOverVerifiedTls)
{
    startServer();
    CurlSoapTransport t(trusted(), *clientCert);
    const SoapResponse r = t.post(request());
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_EQ(r.body, QByteArray("echo:<body/>"));
    EXPECT_EQ(lastRequest.contentType, QByteArray("application/soap+xml; charset=utf-8; action=\"urn:x\""));
    ASSERT_FALSE(lastRequest.clientCertificateDer.isEmpty());
    // Compares the certificate as the server received it with the one configured, which proves
    // that the client presented it during the handshake.
    fiscal_detail::X509Ptr seen = fiscal_detail::FromDer(lastRequest.clientCertificateDer);
    EXPECT_EQ(fiscal_detail::DescribeCertificate(seen.get()).cnpj, (*clientCert)->info().cnpj);
    // The connection is kept for the next exchange.
    EXPECT_EQ(t.post(request()).body, QByteArray("echo:<body/>"));
    EXPECT_EQ(handled.load(), 2);
}

// Each case breaks one thing in an otherwise working set-up: the trust store, the client
// certificate, the TLS versions, the port or the proxy. All of them must end as NotSent, the kind
// that tells the caller no document can have been processed.
TEST_F(TransportTest, FailuresBeforeTheRequestLeftAreNotSent)
{
    startServer();
    TestPki stranger(TestEnv::newDir(QStringLiteral("stranger")), QStringLiteral("AC DESCONHECIDA"));
    TransportSettings otherTrust;
    otherTrust.caFile = stranger.caCertPath();
    TransportSettings oldTls = trusted();
    oldTls.tls = TlsPolicy{TlsVersion::Tls10, TlsVersion::Tls11};
    TransportSettings viaDeadProxy = trusted();
    viaDeadProxy.proxyHost = QStringLiteral("127.0.0.1");
    viaDeadProxy.proxyPort = 1;
    viaDeadProxy.proxyUser = QStringLiteral("loja");
    viaDeadProxy.proxyPassword = QStringLiteral("segredo-do-proxy");

    const struct {
        const char* name;
        TransportSettings settings;
        bool withCertificate;
        int port;
    } cases[] = {
        {"server certificate from an authority we do not trust", otherTrust, true, port},
        {"no client certificate", trusted(), false, port},
        {"TLS versions the server refuses", oldTls, true, port},
        {"nobody listening", trusted(), true, 1},
        {"proxy that does not answer", viaDeadProxy, true, port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null certificate makes the client connect without one, which this server refuses.
        CurlSoapTransport t(c.settings, c.withCertificate ? *clientCert : nullptr);
        SoapRequest r = request();
        r.url = QStringLiteral("https://127.0.0.1:%1/x").arg(c.port);
        const FiscalServiceError e = failure(t, r);
        EXPECT_EQ(e.kind(), Kind::NotSent) << qPrintable(e.message());
        EXPECT_FALSE(e.outcomeUnknown());
        // The proxy password is in the settings of the last case, and error messages end up in
        // logs and on screens, so it must not appear in them.
        EXPECT_FALSE(e.message().contains(QLatin1String("segredo-do-proxy")));
    }
    EXPECT_EQ(handled.load(), 0) << "none of them reached the service";
}

// The counterpart of the test above: the server has taken the request, so the client cannot know
// the result and must say so through outcomeUnknown().
TEST_F(TransportTest, FailuresAfterTheRequestWentOutAreLostAnswers)
{
    for (auto delivery : {SimHttpReply::Delivery::Drop, SimHttpReply::Delivery::Hold}) {
        SCOPED_TRACE(delivery == SimHttpReply::Delivery::Drop ? "dropped" : "held past the time-out");
        // Both turns share one fixture object, so the counter is set back for the final check to
        // see exactly one request per turn.
        handled = 0;
        startServer(delivery);
        CurlSoapTransport t(trusted(), *clientCert);
        // Long enough for the request to leave on a loaded machine; the held answer
        // then waits it out.
        const FiscalServiceError e = failure(t, request(3000));
        EXPECT_EQ(e.kind(), Kind::AnswerLost) << qPrintable(e.message());
        EXPECT_TRUE(e.outcomeUnknown());
        EXPECT_EQ(handled.load(), 1) << "the service did take the request";
        server->stop();
    }
}

} // namespace
