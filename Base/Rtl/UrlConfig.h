// Site roots and server domains: every address the program opens or connects to starts with one
// of these, and no other file names them.
#pragma once

namespace UrlConfig {

// Web sites, without a trailing slash.
inline constexpr const char* PRODUCT_SITE = "https://www.halvane.example";
inline constexpr const char* ACCOUNT_SITE = "https://account.halvane.example";
inline constexpr const char* HELP_SITE = "https://help.halvane.example";
inline constexpr const char* WIKI_SITE = "https://wiki.halvane.example";
inline constexpr const char* STORE_SITE = "https://store.halvane.example";
inline constexpr const char* COMPANION_SITE = "https://companion.halvane.example";

// The publisher's password-help pages: the regional ones by language id, the regional
// publisher's account page, and the general page for every other language.
inline constexpr const char* PASSWORD_HELP_FR = "https://support.publisher.example/fr/password-help";
inline constexpr const char* PASSWORD_HELP_DE = "https://support.publisher.example/de/password-help";
inline constexpr const char* PASSWORD_HELP_UK = "https://support.publisher.example/uk/password-help";
inline constexpr const char* PASSWORD_HELP_ES = "https://support.publisher.example/es/password-help";
inline constexpr const char* PASSWORD_HELP_REGIONAL = "https://account.regional-publisher.example/password";
inline constexpr const char* PASSWORD_HELP_GENERAL = "https://support.publisher.example/password-help";

// Server base domains, by the dnsBase number of DnsNameBuild: the maker's servers, then the
// publisher's platform.
inline constexpr const char* SERVER_DOMAIN = "halvane.example";
inline constexpr const char* PLATFORM_DOMAIN = "publisher.example";

}  // namespace UrlConfig
