/*
 * Serves as an independent evaluator and oracle for the TCalcClass tests. A recursive-descent
 * Reader walks the token stream once just to check the grammar, throwing Rejected on any error.
 * Only if that pass succeeds does a second Reader walk the same text computing values, throwing
 * Faulted at the first arithmetic fault it meets. Evaluate lowers ASCII capitals in the formula,
 * case-folds the names and reports parsed, value or fault in an Outcome. Each arithmetic step goes
 * through Checked, Quotient or Raised, so NaN, infinity and zero divisors become fault kinds in
 * the order they occur.
 */
#include "tests/calc/ReferenceCalc.h"

#include <QByteArray>

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ReferenceCalc {
namespace {

using Kind = ECalcError::Kind;

// FToken and FPrevToken only ever compare with End and Open.
enum Token { End = 0, Open = 1, Close, Plus, Minus, Times, Divide, Number, Variable, Power, Function };

// Thrown for any grammar failure and caught only by Evaluate's checking pass.
struct Rejected
{
};

// Thrown at the first arithmetic fault. Because evaluation runs left to right and throws at once,
// the earliest fault decides the kind, as in 1e4000*1e4000+1/0, which gives Overflow.
struct Faulted
{
    Kind kind;
};

constexpr long double kPi = 3.141592653589793238462643383279502884L;

[[noreturn]] void Raise(Kind kind)
{
    throw Faulted{kind};
}

// Turns a NaN into InvalidOperation and an infinity into Overflow, and passes any other value
// through. An infinite input therefore counts as overflow even though no operation overflowed.
long double Checked(long double v)
{
    if (std::isnan(v))
        Raise(Kind::InvalidOperation);
    if (std::isinf(v))
        Raise(Kind::Overflow);
    return v;
}

// The divisor is tested before dividing, so 0/0 is InvalidOperation and any other zero divisor,
// including -0, is DivisionByZero. The quotient is then checked for overflow.
long double Quotient(long double a, long double b)
{
    if (b == 0)
        Raise(a == 0 ? Kind::InvalidOperation : Kind::DivisionByZero);
    return Checked(a / b);
}

// Exponent 0 gives 1 for any base, 0 included. Integral exponents up to 2147483647 in magnitude
// use square-and-multiply, which lets negative bases work: for 3^5 the bits 101 multiply the
// result by 3 and then by 81, giving 243. Other exponents go through exp(exponent * log(base)),
// where a base of 0 gives 0 and a negative base is InvalidOperation.
long double Raised(long double base, long double exponent)
{
    if (exponent == 0)
        return 1;
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0L) {
        const auto n = static_cast<long long>(exponent);
        auto bits = static_cast<unsigned long long>(n < 0 ? -n : n);
        long double result = 1;
        long double square = base;
        while (bits != 0) {
            if (bits & 1U)
                result *= square;
            bits >>= 1U;
            // The final squaring is skipped because it would never be used and could overflow for
            // no reason.
            if (bits != 0)
                square *= square;
        }
        // The positive power is checked before taking its reciprocal, so 10^-5000 faults as
        // Overflow instead of giving 0. A zero power then becomes DivisionByZero in Quotient.
        Checked(result);
        return n < 0 ? Quotient(1, result) : result;
    }
    if (base == 0)
        return 0;
    if (base < 0)
        Raise(Kind::InvalidOperation);
    return Checked(std::exp(Checked(exponent * std::log(base))));
}

long double ApplyFunction(const QString &name, long double x)
{
    // Matches the lowered function name against one spelling or two alternative spellings.
    const auto is = [&name](const char *a, const char *b = nullptr) {
        return name == QLatin1String(a) || (b && name == QLatin1String(b));
    };
    // Multiplies by pi before dividing by 180 and checks the product, so a finite x too large for
    // that product faults here.
    const auto radians = [x] { return Checked(x * kPi) / 180; };
    const auto degrees = [](long double r) { return Checked(r * 180 / kPi); };
    const auto ePlus = [x] { return Checked(std::exp(x)); };
    const auto eMinus = [x] { return Checked(std::exp(-x)); };
    // cos and sin are bounded, so their results need no check.
    if (is("cos"))
        return std::cos(radians());
    if (is("sin"))
        return std::sin(radians());
    if (is("tan"))
        return Checked(std::tan(radians()));
    if (is("ctg"))
        return Quotient(1, Checked(std::tan(radians())));
    if (is("abs"))
        return std::fabs(x);
    if (is("sgn", "sign"))
        return x < 0 ? -1 : (x > 0 ? 1 : 0);
    if (is("sqrt"))
        return Checked(std::sqrt(x));
    if (is("ln", "log")) {
        if (x == 0)
            Raise(Kind::DivisionByZero);
        return Checked(std::log(x));
    }
    if (is("exp"))
        return Checked(std::exp(x));
    if (is("arcsin"))
        return degrees(Checked(std::asin(x)));
    if (is("arccos"))
        return degrees(Checked(std::acos(x)));
    if (is("arctg", "arctan"))
        return degrees(std::atan(x));
    // arcctg is 90 minus arctg, so arcctg(0) comes out as exactly 90.
    if (is("arcctg"))
        return 90 - degrees(std::atan(x));
    if (is("int"))
        return std::trunc(x);
    if (is("sec"))
        return Quotient(1, std::cos(radians()));
    if (is("cosec"))
        return Quotient(1, std::sin(radians()));
    if (is("sqr"))
        return Raised(x, 2);
    // These are reached only by the hyperbolic names, and sech is the final fall-through. Both
    // exponentials are checked even when one of them barely matters, so th(20000) is Overflow from
    // e^20000 although tanh itself would be 1.
    const long double plus = ePlus();
    const long double minus = eMinus();
    if (is("sh", "sinh"))
        return Checked(plus - minus) / 2;
    if (is("ch", "cosh"))
        return Checked(plus + minus) / 2;
    // The sum and the difference are checked before dividing, so an infinite sum faults as
    // Overflow before Quotient sees it.
    if (is("th", "tanh"))
        return Quotient(Checked(plus - minus), Checked(plus + minus));
    if (is("cth", "coth"))
        return Quotient(Checked(plus + minus), Checked(plus - minus));
    // sech
    return Quotient(2, Checked(plus - minus));
}

// Decides whether a word is a function or a variable. The text is already lowered, so a word
// spelled like a function name can never be a variable.
bool IsFunctionName(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("cos"),    QStringLiteral("sin"),    QStringLiteral("tan"),    QStringLiteral("ctg"),
        QStringLiteral("abs"),    QStringLiteral("sgn"),    QStringLiteral("sign"),   QStringLiteral("sqrt"),
        QStringLiteral("ln"),     QStringLiteral("log"),    QStringLiteral("exp"),    QStringLiteral("arcsin"),
        QStringLiteral("arccos"), QStringLiteral("arctg"),  QStringLiteral("arctan"), QStringLiteral("arcctg"),
        QStringLiteral("sh"),     QStringLiteral("sinh"),   QStringLiteral("ch"),     QStringLiteral("cosh"),
        QStringLiteral("th"),     QStringLiteral("tanh"),   QStringLiteral("cth"),    QStringLiteral("coth"),
        QStringLiteral("int"),    QStringLiteral("sec"),    QStringLiteral("cosec"),  QStringLiteral("sech"),
        QStringLiteral("sqr")};
    return names.contains(name);
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Accepts only ASCII letters and underscore; any other character, such as a tab, a comma or a
// non-Latin letter, makes Next throw Rejected.
bool IsLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// One pass over the text; computes only when asked to.
class Reader
{
public:
    // Keeps references to text and names, so the caller must keep both alive while the Reader
    // runs. maxNesting bounds the parenthesis depth and so the recursion.
    Reader(const QString &text, const QStringList &names, std::span<const long double> values, int maxNesting,
           bool computing)
        : m_text(text)
        , m_names(names)
        , m_values(values)
        , m_maxNesting(maxNesting)
        , m_computing(computing)
    {
    }

    // Primes the first token, then parses a top-level expression that must end at End.
    long double Run()
    {
        Next();
        return Expression(true);
    }

private:
    // Skips spaces only, then scans one token, storing its kind in m_token and its span in m_start
    // and m_length. m_last and m_prev shift along so Term can tell whether a sign opens an
    // expression.
    void Next()
    {
        const int n = static_cast<int>(m_text.size());
        while (m_pos < n && m_text[m_pos] == u' ')
            ++m_pos;
        if (m_pos >= n) {
            m_token = End;
            return;
        }
        const QChar c = m_text[m_pos];
        int end = m_pos + 1;
        Token token = End;
        if (c == u'(')
            token = Open;
        else if (c == u')')
            token = Close;
        else if (c == u'+')
            token = Plus;
        else if (c == u'*')
            token = Times;
        else if (c == u'/')
            token = Divide;
        else if (c == u'^')
            token = Power;
        else if (c == u'-') {
            // A minus directly before a digit belongs to the number literal when it stands first
            // or right after an open parenthesis. So -2^2 reads as (-2)^2 = 4, while - 2^2, with a
            // space, is a minus applied to the power.
            if (m_pos + 1 < n && IsDigit(m_text[m_pos + 1]) && (m_last == End || m_last == Open)) {
                token = Number;
                end = ScanNumber(m_pos + 1);
            } else {
                token = Minus;
            }
        } else if (IsDigit(c)) {
            token = Number;
            end = ScanNumber(m_pos);
        } else if (IsLetter(c)) {
            while (end < n && (IsLetter(m_text[end]) || IsDigit(m_text[end])))
                ++end;
            // A word runs over letters and digits, so 2x splits into the number 2 and the variable
            // x, which the grammar then rejects as two operands side by side.
            token = IsFunctionName(m_text.mid(m_pos, end - m_pos)) ? Function : Variable;
        } else {
            throw Rejected();
        }
        m_start = m_pos;
        m_length = end - m_pos;
        m_pos = end;
        m_prev = m_last;
        m_last = token;
        m_token = token;
    }

    // Returns where a literal ends: digits, then optionally a dot and digits, then optionally e, a
    // sign and digits. A dot or an e without following digits throws Rejected. Only a lowercase e
    // is tested because Evaluate has already lowered the text.
    int ScanNumber(int i) const
    {
        const int n = static_cast<int>(m_text.size());
        const auto digits = [&] {
            if (i >= n || !IsDigit(m_text[i]))
                throw Rejected();
            while (i < n && IsDigit(m_text[i]))
                ++i;
        };
        digits();
        if (i < n && m_text[i] == u'.') {
            ++i;
            digits();
        }
        if (i < n && m_text[i] == u'e') {
            ++i;
            if (i < n && (m_text[i] == u'+' || m_text[i] == u'-'))
                ++i;
            digits();
        }
        return i;
    }

    // Adds or subtracts terms left to right. top chooses the terminator: End for the whole
    // formula, Close inside parentheses. A stray ) at top level, or End inside parentheses, is
    // therefore Rejected.
    long double Expression(bool top)
    {
        long double value = Term();
        for (;;) {
            if (m_token == Plus || m_token == Minus) {
                const bool plus = m_token == Plus;
                Next();
                const long double term = Term();
                // Only the computing pass does arithmetic; the checking pass still walks exactly
                // the same tokens.
                if (m_computing)
                    value = Checked(plus ? value + term : value - term);
            } else if ((m_token == Close && !top) || (m_token == End && top)) {
                return value;
            } else {
                throw Rejected();
            }
        }
    }

    // A leading minus, then a plus, is taken only when the token before the term's first token is
    // End or Open. This allows -+3 but rejects +-3, --3, 2+-3 and 2*-3, whose second sign reaches
    // Primary. The sign applies to the whole product, so -x*y+1 is -(x*y)+1.
    long double Term()
    {
        bool negate = false;
        if (m_prev == End || m_prev == Open) {
            if (m_token == Minus) {
                negate = true;
                Next();
            }
            if (m_token == Plus)
                Next();
        }
        long double value = Factor();
        while (m_token == Times || m_token == Divide) {
            const bool times = m_token == Times;
            Next();
            const long double factor = Factor();
            if (m_computing)
                value = times ? Checked(value * factor) : Quotient(value, factor);
        }
        return negate ? -value : value;
    }

    // Powers chain left to right: after 2^3 the loop raises the result again, so 2^3^2 is 64.
    long double Factor()
    {
        long double value = Primary();
        while (m_token == Power) {
            Next();
            const long double exponent = Exponent();
            if (m_computing)
                value = Raised(value, exponent);
        }
        return value;
    }

    // Numbers and variables are leaves. Anything else must be an open parenthesis, or a function
    // name followed by one, and reaching m_maxNesting rejects before going deeper. The Next after
    // the inner Expression consumes the Close it stopped on.
    long double Primary()
    {
        if (m_token == Number || m_token == Variable)
            return Operand();
        if ((m_token != Open && m_token != Function) || m_nesting >= m_maxNesting)
            throw Rejected();
        QString function;
        if (m_token == Function) {
            function = m_text.mid(m_start, m_length);
            Next();
            if (m_token != Open)
                throw Rejected();
        }
        ++m_nesting;
        Next();
        const long double value = Expression(false);
        --m_nesting;
        Next();
        // The checking pass never applies the function, and ApplyFunction can only fault, never
        // reject.
        if (function.isEmpty() || !m_computing)
            return value;
        return ApplyFunction(function, value);
    }

    // An exponent is a bare number or variable, or one of these alone in parentheses. A sign can
    // appear only as part of a literal after (, as in 2^(-1).
    long double Exponent()
    {
        if (m_token == Number || m_token == Variable)
            return Operand();
        if (m_token == Open) {
            Next();
            if (m_token == Number || m_token == Variable) {
                const long double value = Operand();
                if (m_token == Close) {
                    Next();
                    return value;
                }
            }
        }
        throw Rejected();
    }

    // Number text is converted in the C locale, so the dot is the decimal point whatever the
    // process locale; a literal that converts to an infinity is Overflow. A variable not listed
    // gets -1 from indexOf, which becomes the largest size_t and fails the bound, so it reads 0,
    // as does a name with no value at its position. The first of several equal names wins, and a
    // listed NaN or infinite value faults when read.
    long double Operand()
    {
        long double value = 0;
        if (m_computing) {
            const QString text = m_text.mid(m_start, m_length);
            if (m_token == Number) {
                static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
                value = strtold_l(text.toLatin1().constData(), nullptr, c);
                if (!std::isfinite(value))
                    Raise(Kind::Overflow);
            } else {
                const auto index = static_cast<std::size_t>(m_names.indexOf(text));
                if (index < m_values.size())
                    value = Checked(m_values[index]);
            }
        }
        Next();
        return value;
    }

    const QString &m_text;
    const QStringList &m_names;
    std::span<const long double> m_values;
    int m_maxNesting;
    bool m_computing;
    int m_pos = 0;
    Token m_token = End;
    int m_start = 0;
    int m_length = 0;
    Token m_prev = End; // the kind of the token before the last one scanned
    Token m_last = End; // the kind of the last one scanned
    // The current parenthesis depth, compared with m_maxNesting in Primary.
    int m_nesting = 0;
};

} // namespace

Outcome Evaluate(const QString &formula, const QStringList &names, std::span<const long double> values,
                 int maxNesting)
{
    // Only A to Z are lowered, by adding 32, so Ä and other non-ASCII letters are left as they
    // are. Names are fully case-folded, so x matches a listed X.
    QString text = formula;
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    QStringList folded;
    for (const QString &name : names)
        folded << name.toCaseFolded();
    Outcome outcome;
    try {
        // The checking pass runs to the end before any arithmetic, so a formula with both a
        // grammar error and a fault is reported only as not parsed; its value is discarded.
        Reader(text, folded, values, maxNesting, false).Run();
    } catch (const Rejected &) {
        return outcome;
    }
    outcome.parsed = true;
    try {
        // The computing pass walks the same tokens again and can only throw Faulted, since the
        // grammar has already passed.
        outcome.value = Reader(text, folded, values, maxNesting, true).Run();
    } catch (const Faulted &fault) {
        outcome.fault = fault.kind;
    }
    return outcome;
}

} // namespace ReferenceCalc
