// Numbers and quoted names read out of reply lines, and the schemes of addresses.
#include "ftp/FtpParse.h"

#include <gtest/gtest.h>

#include <limits>

#include "ftp/FtpUrl.h"

TEST(FtpParse, IntegerSkipsBlanksReadsSignAndStopsAfterDigits) {
    std::size_t pos = 0;
    EXPECT_EQ(ParseInteger(" \t\r\n+213 x", pos), 213);
    EXPECT_EQ(pos, 8u);
    pos = 0;
    EXPECT_EQ(ParseInteger("-42-", pos), -42);
    EXPECT_EQ(pos, 3u);
    pos = 0;
    EXPECT_EQ(ParseInteger("abc", pos), 0);
    EXPECT_EQ(pos, 0u);
}

TEST(FtpParse, HostileNumberSaturates) {
    std::size_t pos = 3;
    EXPECT_EQ(ParseInteger("213 99999999999999999999", pos),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(pos, 24u);
    pos = 3;
    EXPECT_EQ(ParseInteger("213 5000000000", pos), 5000000000LL);
}

TEST(FtpParse, QuotedStringWithDoubledQuotesAndWithoutQuote) {
    EXPECT_EQ(ParseQuotedString("257 \"/a \"\"b\"\" c\" is current", 3), "/a \"b\" c");
    EXPECT_EQ(ParseQuotedString("257 /plain is current", 3), "");
    EXPECT_EQ(ParseQuotedString("257 \"/unterminated", 3), "/unterminated");
    EXPECT_EQ(ParseQuotedString("257 \"\"", 3), "");
}

// The scheme of a host box or URL chooses TLS; the rest reads as for ftp://.
TEST(FtpUrlSchemes, TlsSchemesChooseTheSecurityAndParseAlike) {
    TFtpUrl url;
    std::string error;
    ASSERT_TRUE(ParseHostAddress("FTPES://u:p%40w@host.example:2121/dir/", url, error)) << error;
    EXPECT_EQ(url.Security, ftpSecurityExplicit);
    EXPECT_EQ(url.Host, "host.example");
    EXPECT_EQ(url.Port, "2121");
    EXPECT_EQ(url.Password, "p@w");
    EXPECT_EQ(url.Path, "dir/");
    ASSERT_TRUE(ParseHostAddress("ftps://host.example", url, error)) << error;
    EXPECT_EQ(url.Security, ftpSecurityImplicit);
    EXPECT_EQ(url.Port, "");
    ASSERT_TRUE(ParseHostAddress("host.example:21", url, error));
    EXPECT_EQ(url.Security, ftpSecurityNone);
    EXPECT_FALSE(ParseHostAddress("ftps://host.example:99999", url, error));
    ASSERT_TRUE(ParseFtpUrl("sftp://host.example", url, error)) << error;
    EXPECT_TRUE(url.Sftp);
    EXPECT_FALSE(ParseFtpUrl("gopher://host.example", url, error));
}

// IPv6 literals in host boxes and URLs: the host comes without its brackets;
// malformed ones are refused with a reason.
TEST(FtpUrlIpv6, BracketedAddressesAndTheirRefusals) {
    struct Good {
        std::string text, host, port;
        TFtpSecurity security;
    };
    for (const Good& g : {Good{"[::1]", "::1", "", ftpSecurityNone}, Good{"[::1]:2121", "::1", "2121", ftpSecurityNone},
                          Good{"::1", "::1", "", ftpSecurityNone},
                          Good{"ftp://u@[2001:db8::7]:21/pub/", "2001:db8::7", "21", ftpSecurityNone},
                          Good{"ftpes://[::1]/", "::1", "", ftpSecurityExplicit},
                          Good{"ftps://[::1]:990", "::1", "990", ftpSecurityImplicit}}) {
        SCOPED_TRACE(g.text);
        TFtpUrl url;
        std::string error;
        ASSERT_TRUE(ParseHostAddress(g.text, url, error)) << error;
        EXPECT_EQ(url.Host, g.host);
        EXPECT_EQ(url.Port, g.port);
        EXPECT_EQ(url.Security, g.security);
    }
    for (const std::string bad : {"[::1", "[::1]x", "[gggg::1]", "[::1]:0", "[]:21", "ftp://::1/", "1:2:x",
                                  "ftp://[::1/"}) {
        SCOPED_TRACE(bad);
        TFtpUrl url;
        std::string error;
        EXPECT_FALSE(ParseHostAddress(bad, url, error));
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    EXPECT_EQ(HostForPort("::1"), "[::1]");
    EXPECT_EQ(HostForPort("host.example"), "host.example");
}

TEST(FtpParse, ExtendedPassiveReply) {
    int port = 0;
    EXPECT_TRUE(EpsvDataPort("229 Entering Extended Passive Mode (|||6446|)", port));
    EXPECT_EQ(port, 6446);
    EXPECT_TRUE(PassiveDataPort("229 ok (!!!21!)", port));
    EXPECT_EQ(port, 21);
    EXPECT_TRUE(PassiveDataPort("227 Entering Passive Mode (127,0,0,1,4,1)", port));
    EXPECT_EQ(port, 1025);
    for (const std::string bad : {"229 (|||0|)", "229 (|||65536|)", "229 (||6446|)", "229 (|||6446)",
                                  "229 (|||x|)", "229 (| | |1|)", "229 no parenthesis"})
        EXPECT_FALSE(EpsvDataPort(bad, port)) << bad;
}

// A password never reaches an error or the address shown for a URL, even one
// whose "/" would cut it into host, port and folder.
TEST(FtpUrlSchemes, PasswordsStayOutOfErrorsAndShownAddresses) {
    TFtpUrl url;
    std::string error;
    for (const std::string text : {"ftp://me:se/cret@host.example/dir", "ftp://me:se/12@host.example",
                                   "ftp://me:secret@host.example:99999/", "ftp://me:secret@host.example/%zz",
                                   "ftp://me:secret@:21/"}) {
        EXPECT_FALSE(ParseFtpUrl(text, url, error)) << text;
        EXPECT_EQ(error.find("se/"), std::string::npos) << error;
        EXPECT_EQ(error.find("cret"), std::string::npos) << error;
        EXPECT_EQ(ShownAddress(text).find("cret"), std::string::npos) << ShownAddress(text);
    }
    ParseFtpUrl("ftp://me:se/cret@host.example/dir", url, error);
    EXPECT_NE(error.find("%2F"), std::string::npos) << error;
    EXPECT_EQ(ShownAddress("ftp://me:p%2Fw@host.example/dir"), "me@host.example:21");
    EXPECT_EQ(ShownAddress("ftps://host.example"), "host.example:990");
    EXPECT_EQ(ShownAddress("host.example:2121"), "host.example:2121");
    EXPECT_EQ(UrlWithoutPassword("ftpes://m%40e:p@w@host.example:2121/a"), "ftpes://m%40e@host.example:2121/a");
    EXPECT_EQ(UrlWithoutPassword("ftp://me@host.example/"), "ftp://me@host.example/");
}
