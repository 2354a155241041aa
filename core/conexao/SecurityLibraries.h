#pragma once
// The five security-library choices of a fiscal web-service component (SSL, crypto,
// HTTP, XML signature, SSL protocol), set from the company's columns by their exact
// names ("libOpenSSL", "cryOpenSSL", ...). A name that matches none exactly, a
// different letter case included, leaves that choice as it was. Value type.

#include <QString>

struct SecurityLibraries {
    enum SslLib { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };
    enum CryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
    enum HttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
    enum XmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
    enum SslType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2 };

    SslLib sslLib = libNone;
    CryptLib cryptLib = cryNone;
    HttpLib httpLib = httpNone;
    XmlSignLib xmlSign = xsNone;
    SslType sslType = LT_all;

    // Each true when the name was one of its kind (and was applied).
    bool setSslLib(const QString& name);
    bool setCryptLib(const QString& name);
    bool setHttpLib(const QString& name);
    bool setXmlSign(const QString& name);
    bool setSslType(const QString& name);
    // COP_SSLLIB, COP_CRYPTLIB, COP_HTTPLIB, COP_XMLSIGN, COP_SSLTYPE in that order.
    void setAll(const QString& ssl, const QString& crypt, const QString& http, const QString& xmlSign,
                const QString& sslType);

    // The choices this system's fiscal layer really works with: OpenSSL for TLS and
    // keys, libcurl over OpenSSL for HTTP, xmlsec1 for signatures, and TLS 1.2 or
    // newer ("LT_all", see MapSecurityLibraries). What "Atualizar configuração
    // padrão" writes into every company.
    static SecurityLibraries systemDefaults();

    static QString sslLibName(SslLib v);
    static QString cryptLibName(CryptLib v);
    static QString httpLibName(HttpLib v);
    static QString xmlSignName(XmlSignLib v);
    static QString sslTypeName(SslType v);
};
