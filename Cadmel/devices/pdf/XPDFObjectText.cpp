#include "pdf/XPDFObjectText.h"

#include <charconv>
#include <unordered_map>

namespace {

constexpr size_t kNone = std::string_view::npos;
// Nesting of dictionaries and arrays this reader follows.
constexpr int kMaxDepth = 32;

size_t SkipSpace(std::string_view t, size_t i) {
    while (i < t.size()) {
        if (IsPDFWhite(t[i])) {
            ++i;
        } else if (t[i] == '%') {
            while (i < t.size() && t[i] != '\n' && t[i] != '\r')
                ++i;
        } else {
            break;
        }
    }
    return i;
}

size_t TokenEnd(std::string_view t, size_t i) {
    while (i < t.size() && !IsPDFWhite(t[i]) && !IsPDFDelimiter(t[i]))
        ++i;
    return i;
}

bool AllDigits(std::string_view t) {
    if (t.empty())
        return false;
    for (char c : t)
        if (!IsPDFDigit(c))
            return false;
    return true;
}

// Position after the object that starts at `i`, or kNone when the text there is not an object.
size_t ObjectEnd(std::string_view t, size_t i, int depth);

// Calls `entry(keyStart, keyEnd, valueStart, valueEnd)` for each top-level entry of the dictionary at
// `i`; returns the position of its closing ">>", or kNone when the text is not a dictionary.
template <typename Entry> size_t ScanDictionary(std::string_view t, size_t i, int depth, Entry entry) {
    if (depth > kMaxDepth || t.substr(i, 2) != "<<")
        return kNone;
    i += 2;
    while (true) {
        i = SkipSpace(t, i);
        if (i >= t.size())
            return kNone;
        if (t.substr(i, 2) == ">>")
            return i;
        if (t[i] != '/')
            return kNone;
        size_t keyEnd = ObjectEnd(t, i, depth + 1);
        size_t valueStart = SkipSpace(t, keyEnd);
        size_t valueEnd = ObjectEnd(t, valueStart, depth + 1);
        if (valueEnd == kNone)
            return kNone;
        entry(i, keyEnd, valueStart, valueEnd);
        i = valueEnd;
    }
}

size_t ObjectEnd(std::string_view t, size_t i, int depth) {
    if (depth > kMaxDepth || i >= t.size())
        return kNone;
    if (t.substr(i, 2) == "<<") {
        size_t close = ScanDictionary(t, i, depth, [](size_t, size_t, size_t, size_t) {});
        return close == kNone ? kNone : close + 2;
    }
    if (t[i] == '[') {
        ++i;
        while (true) {
            i = SkipSpace(t, i);
            if (i >= t.size())
                return kNone;
            if (t[i] == ']')
                return i + 1;
            i = ObjectEnd(t, i, depth + 1);
            if (i == kNone)
                return kNone;
        }
    }
    const XPDFToken token = NextPDFToken(t, i);
    switch (token.kind) {
    case XPDFToken::kName:
        return token.end;
    case XPDFToken::kLiteralString:
    case XPDFToken::kHexString:
        return token.whole ? token.end : kNone;
    case XPDFToken::kRegular:
        break;
    default:
        return kNone;
    }
    const size_t end = token.end;
    // An indirect reference is three tokens: object number, generation, R.
    if (AllDigits(token.Text(t))) {
        size_t generation = SkipSpace(t, end);
        size_t generationEnd = TokenEnd(t, generation);
        if (generationEnd > generation && AllDigits(t.substr(generation, generationEnd - generation))) {
            size_t r = SkipSpace(t, generationEnd);
            if (r < t.size() && t[r] == 'R' && TokenEnd(t, r) == r + 1)
                return r + 1;
        }
    }
    return end;
}

std::string_view Trimmed(std::string_view t) {
    size_t start = SkipSpace(t, 0);
    size_t end = t.size();
    while (end > start && IsPDFWhite(t[end - 1]))
        --end;
    return t.substr(start, end - start);
}

} // namespace

XPDFToken NextPDFToken(std::string_view text, size_t at) {
    XPDFToken token;
    token.begin = SkipSpace(text, at);
    size_t i = token.begin;
    if (i >= text.size()) {
        token.begin = token.end = text.size();
        return token;
    }
    const char c = text[i];
    if (c == '(') {
        token.kind = XPDFToken::kLiteralString;
        int open = 0;
        for (; i < text.size(); ++i) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '(') {
                ++open;
            } else if (text[i] == ')' && --open == 0) {
                token.end = i + 1;
                return token;
            }
        }
        token.end = text.size();
        token.whole = false;
        return token;
    }
    if (text.substr(i, 2) == "<<" || text.substr(i, 2) == ">>") {
        token.kind = XPDFToken::kDelimiter;
        token.end = i + 2;
        return token;
    }
    if (c == '<') {
        token.kind = XPDFToken::kHexString;
        const size_t close = text.find('>', i);
        token.whole = close != kNone;
        token.end = close != kNone ? close + 1 : text.size();
        return token;
    }
    if (c == '/' || !IsPDFDelimiter(c)) {
        token.kind = c == '/' ? XPDFToken::kName : XPDFToken::kRegular;
        token.end = TokenEnd(text, c == '/' ? i + 1 : i);
        token.whole = token.end < text.size();
        return token;
    }
    token.kind = XPDFToken::kDelimiter;
    token.end = i + 1;
    // A '>' alone only ends a hex string; more text could make it ">>".
    token.whole = c != '>' || token.end < text.size();
    return token;
}

XPDFToken FindPDFKeyword(std::string_view text, std::initializer_list<std::string_view> keywords, size_t at) {
    for (XPDFToken token = NextPDFToken(text, at); token.kind != XPDFToken::kEnd && token.whole;
         token = NextPDFToken(text, token.end)) {
        if (token.kind != XPDFToken::kRegular)
            continue;
        for (std::string_view keyword : keywords)
            if (token.Text(text) == keyword)
                return token;
    }
    return XPDFToken{XPDFToken::kEnd, text.size(), text.size(), true};
}

std::optional<std::string_view> PDFDictionaryValue(std::string_view dict, std::string_view key) {
    dict = Trimmed(dict);
    std::optional<std::string_view> found;
    size_t close = ScanDictionary(dict, 0, 0, [&](size_t k0, size_t k1, size_t v0, size_t v1) {
        if (!found && dict.substr(k0, k1 - k0) == key)
            found = dict.substr(v0, v1 - v0);
    });
    if (close == kNone)
        return std::nullopt;
    return found;
}

std::optional<std::string> PDFDictionaryWithEntry(std::string_view dict, std::string_view key,
                                                  std::string_view value) {
    dict = Trimmed(dict);
    size_t valueStart = kNone;
    size_t valueEnd = kNone;
    size_t close = ScanDictionary(dict, 0, 0, [&](size_t k0, size_t k1, size_t v0, size_t v1) {
        if (valueStart == kNone && dict.substr(k0, k1 - k0) == key) {
            valueStart = v0;
            valueEnd = v1;
        }
    });
    if (close == kNone || close + 2 != dict.size())
        return std::nullopt;
    std::string out;
    if (valueStart != kNone) {
        out.append(dict.substr(0, valueStart)).append(value).append(dict.substr(valueEnd));
    } else {
        out.append(dict.substr(0, close));
        if (out.back() != '\n')
            out += '\n';
        out.append(key).append(" ").append(value).append("\n>>");
    }
    return out;
}

std::optional<std::string> PDFDictionaryWithoutRepeatedKeys(std::string_view dict) {
    dict = Trimmed(dict);
    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, size_t> indices;
    bool repeated = false;
    size_t close = ScanDictionary(dict, 0, 0, [&](size_t k0, size_t k1, size_t v0, size_t v1) {
        const std::string_view key = dict.substr(k0, k1 - k0);
        const std::string_view value = dict.substr(v0, v1 - v0);
        const auto [found, added] = indices.emplace(key, entries.size());
        if (added) {
            entries.push_back({key, value});
        } else {
            entries[found->second].value = value;
            repeated = true;
        }
    });
    if (close == kNone || close + 2 != dict.size() || !repeated)
        return std::nullopt;
    std::string out = "<<";
    for (const Entry &entry : entries)
        out.append(" ").append(entry.key).append(" ").append(entry.value);
    out += " >>";
    return out;
}

std::optional<int32_t> PDFReferenceNumber(std::string_view value) {
    value = Trimmed(value);
    size_t numberEnd = TokenEnd(value, 0);
    if (!AllDigits(value.substr(0, numberEnd)) || ObjectEnd(value, 0, 0) != value.size() ||
        value.back() != 'R')
        return std::nullopt;
    int32_t number = 0;
    auto result = std::from_chars(value.data(), value.data() + numberEnd, number);
    if (result.ec != std::errc() || number <= 0)
        return std::nullopt;
    return number;
}

std::optional<std::vector<int32_t>> PDFReferenceArray(std::string_view array) {
    array = Trimmed(array);
    if (array.empty() || array.front() != '[' || ObjectEnd(array, 0, 0) != array.size())
        return std::nullopt;
    std::vector<int32_t> numbers;
    size_t i = 1;
    while (true) {
        i = SkipSpace(array, i);
        if (array[i] == ']')
            return numbers;
        size_t end = ObjectEnd(array, i, 1);
        std::optional<int32_t> number = PDFReferenceNumber(array.substr(i, end - i));
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        i = end;
    }
}

std::optional<int64_t> PDFUnsignedInteger(std::string_view value) {
    value = Trimmed(value);
    int64_t number = 0;
    auto result = std::from_chars(value.data(), value.data() + value.size(), number);
    if (!AllDigits(value) || result.ec != std::errc() || result.ptr != value.data() + value.size())
        return std::nullopt;
    return number;
}
