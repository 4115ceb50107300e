// The backends this build has: CSV always, SQLite and PostgreSQL when they
// were found.
#include "CsvStore.h"
#include "Store.h"

#include <algorithm>
#include <cctype>
#if defined(KORDA_HAVE_SQLITE)
#include "SqliteStore.h"
#endif
#if defined(KORDA_HAVE_POSTGRES)
#include "ForwardingStore.h"
#endif

namespace korda::tool::store {

namespace {

bool endsWith(const std::string& s, const char* tail) {
    const std::string t = tail;
    if (s.size() < t.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i])
            return false;
    return true;
}

} // namespace

bool isCsvTarget(const std::string& target) {
    return endsWith(target, ".csv");
}

bool isPostgresTarget(const std::string& target) {
    if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0) return true;
    // libpq's key=value form, told by its first word.
    for (const char* key : {"host=", "hostaddr=", "port=", "dbname=", "user=", "service="})
        if (target.rfind(key, 0) == 0) return true;
    return false;
}

std::string withoutPasswords(const std::string& text) {
    std::string out = text;
    const auto mask = [&out](std::size_t from, std::size_t to) {
        out.replace(from, to - from, "***");
        return from + 3;
    };
    // postgresql://user:password@host...
    for (std::size_t at = 0; (at = out.find("://", at)) != std::string::npos;) {
        at += 3;
        const std::size_t end = out.find_first_of("/ ?", at);
        const std::size_t userEnd = out.rfind('@', end == std::string::npos ? out.size() : end);
        if (userEnd == std::string::npos || userEnd < at) continue;
        const std::size_t colon = out.find(':', at);
        if (colon != std::string::npos && colon < userEnd) at = mask(colon + 1, userEnd);
    }
    // password=... in a URI's query or libpq's words.
    for (std::size_t at = 0; (at = out.find("password=", at)) != std::string::npos;) {
        at += 9;
        at = mask(at, std::min(out.find_first_of("& '\"", at), out.size()));
    }
    return out;
}

bool havePostgres() {
#if defined(KORDA_HAVE_POSTGRES)
    return true;
#else
    return false;
#endif
}

bool haveSqlite() {
#if defined(KORDA_HAVE_SQLITE)
    return true;
#else
    return false;
#endif
}

std::unique_ptr<Store> openStore(const std::string& target) {
    if (isPostgresTarget(target)) {
#if defined(KORDA_HAVE_POSTGRES)
        return openForwardingStore(target);
#else
        throw UnsupportedTarget(target + ": this korda was built without PostgreSQL (libpq); "
                                         "record to an SQLite file and export from it");
#endif
    }
    if (isCsvTarget(target)) return openCsvStore(target);
#if defined(KORDA_HAVE_SQLITE)
    return openSqliteStore(target);
#else
    throw UnsupportedTarget(target +
                            ": this korda was built without SQLite; record to a .csv file");
#endif
}

} // namespace korda::tool::store
