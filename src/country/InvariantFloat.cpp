#include "country/InvariantFloat.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace velmora {

namespace {

constexpr std::string_view CurrencySymbol = "\xC2\xA4";  // "¤", the invariant culture's currency symbol

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    char Peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
    bool AtEnd() const { return position_ >= text_.size(); }
    void Advance(std::size_t count = 1) { position_ += count; }
    bool Match(std::string_view token) {
        if (text_.substr(position_, token.size()) != token) return false;
        position_ += token.size();
        return true;
    }
    std::size_t position() const { return position_; }
    void Reset(std::size_t position) { position_ = position; }
    std::string_view Rest() const { return text_.substr(std::min(position_, text_.size())); }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

std::optional<float> ParseInvariantFloat(std::string_view text) {
    Cursor in(text);
    bool negative = false;
    bool sawSign = false;
    bool inParentheses = false;
    bool sawCurrency = false;

    // Leading part, as .NET reads it: white space (not between a sign and the number, unless a currency symbol
    // came first), one sign or an opening parenthesis, one currency symbol.
    while (!in.AtEnd()) {
        char c = in.Peek();
        if (IsWhite(c) && !(sawSign && !sawCurrency)) {
            in.Advance();
        } else if (!sawSign && (c == '+' || c == '-')) {
            sawSign = true;
            negative = c == '-';
            in.Advance();
        } else if (!sawSign && c == '(') {
            sawSign = true;
            inParentheses = true;
            negative = true;
            in.Advance();
        } else if (!sawCurrency && in.Match(CurrencySymbol)) {
            sawCurrency = true;
        } else {
            break;
        }
    }

    // Digits with an optional decimal point; thousands separators only after a digit and before the point.
    std::string number;  // normalised for from_chars: digits, ".", digits, "e", exponent
    bool sawDigit = false;
    bool sawPoint = false;
    while (!in.AtEnd()) {
        char c = in.Peek();
        if (IsDigit(c)) {
            sawDigit = true;
            number += c;
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
            number += '.';
        } else if (c == ',' && sawDigit && !sawPoint) {
            // a thousands separator: skipped
        } else {
            break;
        }
        in.Advance();
    }
    if (!sawDigit) return std::nullopt;

    // Exponent: taken only when digits follow; otherwise the "e" is left for the trailing part (and fails there).
    if (in.Peek() == 'e' || in.Peek() == 'E') {
        std::size_t mark = in.position();
        in.Advance();
        bool negativeExponent = false;
        if (in.Peek() == '+') {
            in.Advance();
        } else if (in.Peek() == '-') {
            negativeExponent = true;
            in.Advance();
        }
        if (IsDigit(in.Peek())) {
            long exponent = 0;
            while (IsDigit(in.Peek())) {
                // Beyond this every float has over- or underflowed; the value stays put so it cannot wrap.
                if (exponent < 100000) exponent = exponent * 10 + (in.Peek() - '0');
                in.Advance();
            }
            number += 'e';
            if (negativeExponent) number += '-';
            number += std::to_string(exponent);
        } else {
            in.Reset(mark);
        }
    }

    // Trailing part: white space, a sign if none came first, the closing parenthesis, a currency symbol.
    while (!in.AtEnd()) {
        char c = in.Peek();
        if (IsWhite(c)) {
            in.Advance();
        } else if (!sawSign && (c == '+' || c == '-')) {
            sawSign = true;
            negative = c == '-';
            in.Advance();
        } else if (c == ')' && inParentheses) {
            inParentheses = false;
            in.Advance();
        } else if (!sawCurrency && in.Match(CurrencySymbol)) {
            sawCurrency = true;
        } else {
            break;
        }
    }
    if (inParentheses) return std::nullopt;
    for (char c : in.Rest())
        if (c != '\0') return std::nullopt;

    float value = 0.0f;
    const char* begin = number.data();
    const char* end = begin + number.size();
    // "5." and ".5" are numbers here; from_chars wants a digit before the point.
    std::string withLeadingZero;
    if (number.front() == '.') {
        withLeadingZero = "0" + number;
        begin = withLeadingZero.data();
        end = begin + withLeadingZero.size();
    }
    auto [last, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Under- or overflow. The decimal exponent of the leading digit tells which: an underflow is a zero, an
        // overflow is not a finite number and so is not accepted.
        std::size_t exponentAt = number.find('e');
        std::string_view digits = std::string_view(number).substr(0, exponentAt);
        long exponent = exponentAt == std::string::npos ? 0 : std::stol(number.substr(exponentAt + 1));
        std::size_t point = digits.find('.');
        long integerDigits = static_cast<long>(point == std::string_view::npos ? digits.size() : point);
        long leading = 0;  // position of the first non-zero digit, counting digits only
        for (char c : digits) {
            if (c == '.') continue;
            if (c != '0') break;
            ++leading;
        }
        long magnitude = integerDigits - leading - 1 + exponent;
        if (magnitude >= 0) return std::nullopt;
        return negative ? -0.0f : 0.0f;
    }
    if (error != std::errc() || last != end || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace velmora
