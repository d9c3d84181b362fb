// libpq's handles and the helpers every server statement goes through.
#include "catalogue/PgConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

PgResult runStatement(PGconn* conn, const char* sql, const std::vector<std::string>& parameters) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) values.push_back(parameter.c_str());
    PGresult* result =
        PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    // libpq returns null only when it could not allocate; a result object
    // carrying that failure keeps the callers' checks in one shape.
    if (result == nullptr) result = PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
    return PgResult(result);
}

bool succeeded(const PgResult& result) {
    const ExecStatusType status = PQresultStatus(result.get());
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

std::string sqlState(const PgResult& result) {
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    return state != nullptr ? state : "";
}

std::string oneLine(std::string text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
        line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line.empty() ? "unknown error" : line;
}

std::string errorText(PGconn* conn, const PgResult& result) {
    std::string text = PQresultErrorMessage(result.get());
    if (text.empty() && conn != nullptr) text = PQerrorMessage(conn);
    return oneLine(std::move(text));
}

std::string arrayLiteral(const std::vector<std::string>& items) {
    std::string literal = "{";
    std::size_t size = 2;
    for (const auto& item : items) size += item.size() + 3;
    literal.reserve(size);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) literal += ',';
        literal += '"';
        for (const char c : items[i]) {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    literal += '}';
    return literal;
}

long long parseKey(const char* text) {
    return text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
}

namespace {

// Values of `password` keys as written (key = value, a URI's ?password=),
// quoted or bare, even in a text libpq would refuse to parse.
void writtenPasswords(const std::string& text, std::vector<std::string>& secrets) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::size_t at = lower.find("password"); at != std::string::npos; at = lower.find("password", at + 1)) {
        std::size_t i = at + 8;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && text[i] == ' ') ++i;
        std::string value;
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value += text[i];
            }
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '&') value += text[i++];
        }
        secrets.push_back(value);
    }
    // postgresql://user:secret@host/...
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t at = text.find('@', start);
        const std::size_t end = text.find_first_of("/?", start);
        if (at != std::string::npos && (end == std::string::npos || at < end)) {
            const std::size_t colon = text.find(':', start);
            if (colon != std::string::npos && colon < at) secrets.push_back(text.substr(colon + 1, at - colon - 1));
        }
    }
}

}  // namespace

std::string scrubSecrets(const std::string& text, const std::string& conninfo, const std::string& password) {
    std::vector<std::string> secrets{password};
    writtenPasswords(conninfo, secrets);
    if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr)) {
        for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
            if (option->val != nullptr && std::string(option->keyword) == "password") secrets.push_back(option->val);
        }
        PQconninfoFree(options);
    }
    // Longest first, so a secret that contains another is hidden whole.
    std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::string scrubbed = text;
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = scrubbed.find(secret); at != std::string::npos; at = scrubbed.find(secret, at + 8)) {
            scrubbed.replace(at, secret.size(), "********");
        }
    }
    return scrubbed;
}

namespace {

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Where the value that starts at `at` ends: a quoted value at its closing
// quote (backslash escapes), a bare one at a blank or, in a URI, an '&'.
std::size_t valueEnd(const std::string& text, std::size_t at, bool uri) {
    if (!uri && at < text.size() && text[at] == '\'') {
        for (++at; at < text.size() && text[at] != '\''; ++at)
            if (text[at] == '\\') ++at;
        return std::min(at + 1, text.size());
    }
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && !(uri && text[at] == '&')) ++at;
    return at;
}

}  // namespace

std::string withoutPassword(const std::string& conninfo) {
    std::string text = conninfo;
    const std::size_t scheme = text.find("://");
    const bool uri = scheme != std::string::npos;
    if (uri) {
        // postgresql://user:secret@host/...: the user stays.
        const std::size_t start = scheme + 3;
        const std::size_t at = text.find('@', start);
        const std::size_t end = text.find_first_of("/?", start);
        const std::size_t colon = text.find(':', start);
        if (at != std::string::npos && (end == std::string::npos || at < end) && colon < at)
            text.erase(colon, at - colon);
    }
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::size_t from = 0, key; (key = lower.find("password", from)) != std::string::npos;) {
        from = key + 1;
        if (key > 0 && isWordCharacter(lower[key - 1])) continue;  // passfile=, a user named mypassword
        std::size_t i = key + 8;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (!uri && i < text.size() && text[i] == ' ') ++i;
        std::size_t end = valueEnd(text, i, uri);
        std::size_t begin = key;
        if (uri) {
            // "?password=x&a=b" keeps "?a=b"; "&password=x" goes with its '&'.
            if (end < text.size() && text[end] == '&' && begin > 0 && text[begin - 1] == '?')
                ++end;
            else if (begin > 0 && (text[begin - 1] == '&' || text[begin - 1] == '?'))
                --begin;
        } else {
            while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
            if (end == text.size())
                while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t')) --begin;
        }
        text.erase(begin, end - begin);
        lower.erase(begin, end - begin);
        from = begin;
    }
    return text;
}
