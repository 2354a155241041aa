/*
 * Converts between stored library names and the enums, in both directions, through one table of
 * names per enum. The setters go through pick and the name functions through nameOf. setAll runs
 * the five setters one after another and ignores their results, so an unknown name leaves only its
 * own choice unchanged.
 */
#include "core/conexao/SecurityLibraries.h"

#include <iterator>

namespace {
// The position in each table is the enum's value, so the order must follow the enum in the header:
// "libWinCrypt" stands at index 4 and SslLib's libWinCrypt is 4. A name added on one side needs
// the same place on the other.
const char* const kSsl[] = {"libNone", "libOpenSSL", "libCapicom", "libCapicomSoap", "libWinCrypt", "libCustom"};
const char* const kCrypt[] = {"cryNone", "cryOpenSSL", "cryCapicom", "cryWinCrypt"};
const char* const kHttp[] = {"httpNone", "httpWinINet", "httpWinHttp", "httpOpenSSL", "httpIndy"};
const char* const kXml[] = {"xsNone", "xsXmlSec", "xsMsXml", "xsMsXmlCapicom", "xsLibXml2"};
const char* const kSslType[] = {"LT_all", "LT_SSLv2", "LT_SSLv3", "LT_TLSv1", "LT_TLSv1_1", "LT_TLSv1_2", "LT_SSHv2"};

template <typename E, size_t N>
bool pick(const char* const (&names)[N], const QString& name, E& target)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i])) {
            target = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

template <size_t N>
QString nameOf(const char* const (&names)[N], int v)
{
    // A value outside the table gives the empty text instead of a read past its end.
    return v >= 0 && size_t(v) < N ? QString::fromLatin1(names[v]) : QString();
}
} // namespace

bool SecurityLibraries::setSslLib(const QString& name) { return pick(kSsl, name, sslLib); }
bool SecurityLibraries::setCryptLib(const QString& name) { return pick(kCrypt, name, cryptLib); }
bool SecurityLibraries::setHttpLib(const QString& name) { return pick(kHttp, name, httpLib); }
bool SecurityLibraries::setXmlSign(const QString& name) { return pick(kXml, name, xmlSign); }
bool SecurityLibraries::setSslType(const QString& name) { return pick(kSslType, name, sslType); }

void SecurityLibraries::setAll(const QString& ssl, const QString& crypt, const QString& http, const QString& xml,
                               const QString& type)
{
    setSslLib(ssl);
    setCryptLib(crypt);
    setHttpLib(http);
    setXmlSign(xml);
    setSslType(type);
}

SecurityLibraries SecurityLibraries::systemDefaults()
{
    SecurityLibraries l;
    l.sslLib = libOpenSSL;
    l.cryptLib = cryOpenSSL;
    l.httpLib = httpOpenSSL;
    l.xmlSign = xsXmlSec;
    l.sslType = LT_all;
    return l;
}

QString SecurityLibraries::sslLibName(SslLib v) { return nameOf(kSsl, v); }
QString SecurityLibraries::cryptLibName(CryptLib v) { return nameOf(kCrypt, v); }
QString SecurityLibraries::httpLibName(HttpLib v) { return nameOf(kHttp, v); }
QString SecurityLibraries::xmlSignName(XmlSignLib v) { return nameOf(kXml, v); }
QString SecurityLibraries::sslTypeName(SslType v) { return nameOf(kSslType, v); }
