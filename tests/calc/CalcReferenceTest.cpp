// The evaluator held against the plain reference evaluator, bit for bit: results, faults
// and their order, over a table of formulas and many values, each formula also with its
// variables written as literals so that the parts folded while parsing are checked too.

#include "calc/CalcClass.h"
#include "tests/calc/ReferenceCalc.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = ECalcError::Kind;

// kTiny is the smallest subnormal and probes underflow, alongside kMax for overflow.
constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kMax = std::numeric_limits<long double>::max();
constexpr long double kTiny = std::numeric_limits<long double>::denorm_min();

// Multiples of 45, 90 and 180 degrees, huge and tiny magnitudes, the edges of exp and of
// the integral exponents, values that are not finite.
const std::vector<long double> &Values()
{
    // The table is built once and returned by reference. 11356.5 and 11357 lie just below and
    // above where exp overflows in this long double range, and 2147483647 and 2147483648 straddle
    // the largest exponent the reference's integral power path accepts.
    static const std::vector<long double> values = {
        0, -0.0L, 1, -1, 2, -2, 3, -3, 0.5L, -0.5L, 1.5L, -2.5L, 0.1L, 7.25L, 1e-7L,
        30, 45, 60, 90, 135, 180, 270, 360, 450, 540, 720, -45, -90, -180, -270, -360, 1e6L * 360, 1e20L,
        1e18L * 180 + 90, 123456.789L, 11355, 11356.5L, 11357, -11357, 1e300L, -1e300L, 1e2466L, 1e4000L, -1e4000L,
        kMax, -kMax, 1e-300L, 1e-4940L, kTiny, 2147483647, 2147483648.0L, -2147483647, 1e10L + 0.5L,
        kInf, -kInf, std::numeric_limits<long double>::quiet_NaN()};
    return values;
}

// Formulas in x and y; every function name appears.
const char *const kFormulas[] = {
    "cos(x)", "sin(x)", "tan(x)", "ctg(x)", "abs(x)", "sgn(x)", "sign(x)", "sqrt(x)", "ln(x)", "log(x)", "exp(x)",
    "arcsin(x)", "arccos(x)", "arctg(x)", "arctan(x)", "arcctg(x)", "sh(x)", "sinh(x)", "ch(x)", "cosh(x)", "th(x)",
    "tanh(x)", "cth(x)", "coth(x)", "int(x)", "sec(x)", "cosec(x)", "sech(x)", "sqr(x)",
    "sin(x)*cos(y)+tan(x-y)", "ctg(x*y)/sec(y)", "arcsin(x/y)+arccos(y/x)", "exp(ln(x))-sqrt(x*x)",
    "sh(x)/ch(y)-th(x*y)", "cth(x)+sech(y)", "sgn(x-y)*abs(y-x)", "int(x/y)*y+x-int(x)",
    "x^y", "x^2", "x^3", "x^4", "x^5", "x^(-1)", "x^(-3)", "x^0", "x^0.5", "x^1.5", "x^(-0.5)", "x^y^2",
    "x^2147483647", "x^2147483648", "x^(-2147483647)", "(-2)^y", "(-0.5)^y", "0^y", "(x-x)^y", "-x^2",
    "-2^y", "sqr(x)-x^2", "2^x*x^2", "(x+y)^3-x^3",
    "x+y", "x-y", "x*y", "x/y", "-x/y", "-(x+y)*(x-y)/(x*y)", "x/(y-y)", "(x-x)/(y-y)", "1/x+sqrt(-1)",
    "sqrt(x)*ln(y)", "1e4000*x*y", "x*1e4000-y*1e4000", "2*x+3*y-4", "x/3*3-x", "-x*y+1", "-(-x)",
    "sin(30)+x", "x*sin(90)+cos(90)*y", "cos(90)*sin(180)-tan(180)", "tan(45)^y", "2^10*x", "1/0+x",
    "x+1/0", "sqrt(-1)*x", "-(2)*x", "-(3+4)*y", "ln(0)+x", "x+ln(0)", "exp(20000)-exp(20000)+x",
    "sin(1e4932)+x", "1e5000+x", "x+1e5000", "(1+2)*(3+4)*x/(5-6)", "arcsin(1)+arccos(0)+arctg(1)+arcctg(1)",
    "sqr(sqr(sqr(x)))", "2^3^2+x", "0^0*x", "0^0.5+y", "(-8)^(1)", "z+x"};

// After Calc, exactly one of value and fault is set; text holds the message thrown with the fault.
struct Result
{
    std::optional<long double> value;
    std::optional<Kind> fault;
    QString text;
};

// A fresh evaluator per call keeps state from leaking between cases. A formula that fails to parse
// shows up here as a Formula-kind throw from Calc.
Result Calc(const QString &formula, const QStringList &names, const std::vector<long double> &values)
{
    Result result;
    TCalcClass calc;
    calc.SetFormula(formula);
    calc.SetVariables(names);
    try {
        result.value = calc.Calc(values);
    } catch (const ECalcError &e) {
        result.fault = e.kind();
        result.text = e.text();
    }
    return result;
}

// Maps a fault kind to the text the evaluator is expected to throw; Formula falls through to the
// general formula text.
QString FaultText(Kind kind)
{
    switch (kind) {
    case Kind::DivisionByZero: return QStringLiteral("除数为零");
    case Kind::InvalidOperation: return QStringLiteral("无效的浮点运算");
    case Kind::Overflow: return QStringLiteral("浮点溢出");
    case Kind::Formula: break;
    }
    return QStringLiteral("公式错误");
}

// Written with "." whatever the locale: formulas take no other decimal point.
std::string Literal(long double v)
{
    // 21 significant digits round-trip a long double with a 64-bit mantissa, the format the
    // ten-byte comparison below assumes. The parentheses keep a negative value as one operand, so
    // x^2 with x = -3 becomes (-3)^2 rather than -3^2.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 21);
    return "(" + std::string(text, written.ptr) + ")";
}

std::string Describe(const Result &r)
{
    // Prints a value at full precision, or otherwise the fault kind's number; a Result with
    // neither is shown as the Formula kind.
    char text[64];
    if (r.value) {
        std::snprintf(text, sizeof text, "%.21Lg", *r.value);
        return text;
    }
    return "fault " + std::to_string(static_cast<int>(r.fault.value_or(Kind::Formula)));
}

// The formula with each of the given variables replaced by its value as a literal.
std::string WithLiterals(std::string formula, const std::vector<std::pair<char, long double>> &replaced)
{
    // A one-character name is replaced only where neither neighbour is a letter or a digit, so the
    // x in exp is kept. x is replaced before y, and a literal never contains x or y, so the second
    // pass leaves the first pass's output alone.
    for (const auto &[name, value] : replaced) {
        std::string out;
        for (std::size_t i = 0; i < formula.size(); ++i) {
            const char c = formula[i];
            const bool alone = (i == 0 || !std::isalnum(static_cast<unsigned char>(formula[i - 1])))
                && (i + 1 == formula.size() || !std::isalnum(static_cast<unsigned char>(formula[i + 1])));
            out += c == name && alone ? Literal(value) : std::string(1, c);
        }
        formula = out;
    }
    return formula;
}

// Each formula is checked with every x, each paired with one partner value from the table and with
// three fixed values. A formula is run as written, then with x as a literal when x is finite, then
// with both as literals when both are finite. Constant parts folded while parsing thus meet the
// same arithmetic as evaluated ones.
TEST(CalcReference, EveryFormulaAndValueAgreesBitForBit)
{
    const QStringList names{QStringLiteral("x"), QStringLiteral("y")};
    const std::vector<long double> &values = Values();
    int failures = 0;
    int results = 0;
    int faults = 0;
    for (const char *formula : kFormulas) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // y runs over a few values against every x; the product of both lists adds little.
            for (const long double y : {values[(i * 7 + 3) % values.size()], 2.0L, -3.0L, 0.5L}) {
                const long double x = values[i];
                const std::vector<long double> given{x, y};
                std::vector<std::string> forms{formula};
                if (std::isfinite(x)) {
                    forms.push_back(WithLiterals(formula, {{'x', x}}));
                    if (std::isfinite(y))
                        forms.push_back(WithLiterals(formula, {{'x', x}, {'y', y}}));
                }
                for (const std::string &form : forms) {
                    const QString text = QString::fromStdString(form);
                    const ReferenceCalc::Outcome expected = ReferenceCalc::Evaluate(text, names, given);
                    const Result actual = Calc(text, names, given);
                    ASSERT_TRUE(expected.parsed) << form;
                    bool same = false;
                    if (expected.value) {
                        ++results;
                        // Only the ten value bytes are compared, so padding in the wider storage
                        // does not matter, while -0 and +0 are still told apart.
                        same = actual.value && std::memcmp(&*actual.value, &*expected.value, 10) == 0;
                    } else {
                        ++faults;
                        same = actual.fault == expected.fault && actual.text == FaultText(*expected.fault);
                    }
                    // Every mismatch is counted, but only the first 20 are reported, which keeps
                    // the log readable.
                    if (!same && ++failures <= 20) {
                        ADD_FAILURE() << form << " with x = " << Describe({x, {}, {}}) << ", y = "
                                      << Describe({y, {}, {}}) << ": " << Describe(actual) << ", expected "
                                      << Describe({expected.value, expected.fault, {}});
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    // Both kinds of outcome are well represented.
    EXPECT_GT(results, 10000);
    EXPECT_GT(faults, 5000);
}

// Formulas the evaluator must reject are rejected by the reference too, and the other way
// round; a few accepted ones as a control.
TEST(CalcReference, AcceptsExactlyWhatTheEvaluatorAccepts)
{
    // Only the parse verdict is compared: the reference's parsed flag against HasTree, with names
    // set as in the other test.
    const char *const formulas[] = {
        "2^-1", "2*-3", "2+-3", "+-3", "--3", "-+3", "2^(1+1)", "2^sin(1)", "2^(3", "sin 30", "sin", "2 3", "2x",
        "(2)(3)", "", "   ", "1+", "()", "sin*2", "1,5", "1\t+2", "1.5.2", "1.", "2e", "1e+", "(1+2", "1+2)",
        "((1)", "sin(30", "(1))+(2", "( -2)^2", "(- 2)^2", "-(-2)", "2^(-3)", "x^(y)", "1e5", "1.5E-3", "+3",
        "-x^2", "- 2^2"};
    const QStringList names{QStringLiteral("x"), QStringLiteral("y")};
    const std::vector<long double> values{2, 3};
    for (const char *formula : formulas) {
        const QString text = QString::fromUtf8(formula);
        TCalcClass calc;
        calc.SetFormula(text);
        calc.SetVariables(names);
        EXPECT_EQ(ReferenceCalc::Evaluate(text, names, values).parsed, calc.HasTree()) << '"' << formula << '"';
    }
}

} // namespace
