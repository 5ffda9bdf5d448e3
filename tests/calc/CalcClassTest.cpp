/*
 * Exercises TCalcClass through table-driven gtest suites and a few single tests. Each case builds
 * a fresh evaluator, sets a formula and variable names, and calls Calc with a vector of values.
 * CalcValue compares results exactly or within a tolerance. CalcParseError checks that a rejected
 * formula leaves no tree and that Calc then throws a Formula-kind ECalcError. CalcFault checks
 * which arithmetic fault kind and text Calc throws. The remaining tests pin down state across
 * calls: the default formula, lower-casing, how error text persists, and how names bind whatever
 * the order of SetFormula, SetVariables and AddVariable.
 */
#include "calc/CalcClass.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// These are the expected texts, compared by value. kFormulaError is what Calc throws whenever no
// tree exists and no parse text was set. kNumberError is the parse text the Numbers suite expects
// for malformed numeric literals.
const QString kFormulaError = QStringLiteral("公式错误");
const QString kNumberError = QStringLiteral("错误的号码？");

// One evaluation case. Values are matched to names by position, so a shorter values list leaves
// later names without a value; x+y with the single value 4 is expected to give 4, so y reads 0.
struct ValueCase
{
    const char *formula;
    QStringList names;
    std::vector<long double> values;
    long double expected;
    long double tolerance; // 0: the result must be exact
};

// Lets gtest name a failing parameter by its formula instead of dumping the struct's bytes; gtest
// finds it by argument-dependent lookup in this namespace.
void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.formula;
}

// Uses the usual call order of formula, then names, then Calc; a separate test shows that names
// bind whichever of the two setters comes first.
long double Evaluate(const char *formula, const QStringList &names, const std::vector<long double> &values)
{
    TCalcClass calc;
    calc.SetFormula(QString::fromUtf8(formula));
    calc.SetVariables(names);
    return calc.Calc(values);
}

class CalcValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(CalcValue, GivesExpectedResult)
{
    const ValueCase &c = GetParam();
    const long double result = Evaluate(c.formula, c.names, c.values);
    // A zero tolerance demands exact equality of long doubles, which suits results built from
    // exact constants or integer arithmetic. Otherwise both sides are narrowed to double, because
    // EXPECT_NEAR takes doubles.
    if (c.tolerance == 0)
        EXPECT_EQ(result, c.expected) << static_cast<double>(result);
    else
        EXPECT_NEAR(static_cast<double>(result), static_cast<double>(c.expected), static_cast<double>(c.tolerance));
}

// This tolerance covers the trigonometric and hyperbolic cases. Angles are in degrees, so SIN(30)
// is expected to be 0.5 and arcsin(1) to be 90.
constexpr long double kTrig = 1e-15L;
// e is computed in long double, so the hyperbolic expectations, such as sh(1) = (e - 1/e)/2, are
// formed at the evaluator's precision.
const long double kE = std::exp(1.0L);

// Function names match without regard to case (SIN, cos). int truncates toward zero, so int(-2.7)
// is -2, and sgn(0) is 0. arcctg(0) must be exactly 90, with no tolerance.
INSTANTIATE_TEST_SUITE_P(Functions, CalcValue, ::testing::Values(
    ValueCase{"SIN(30)", {}, {}, 0.5L, kTrig},
    ValueCase{"cos(60)", {}, {}, 0.5L, kTrig},
    ValueCase{"tan(45)", {}, {}, 1, kTrig},
    ValueCase{"ctg(45)", {}, {}, 1, kTrig},
    ValueCase{"sec(60)", {}, {}, 2, kTrig},
    ValueCase{"cosec(30)", {}, {}, 2, kTrig},
    ValueCase{"arcsin(1)", {}, {}, 90, kTrig},
    ValueCase{"arccos(0)", {}, {}, 90, kTrig},
    ValueCase{"arctg(1)", {}, {}, 45, kTrig},
    ValueCase{"arctan(1)", {}, {}, 45, kTrig},
    ValueCase{"arcctg(1)", {}, {}, 45, kTrig},
    ValueCase{"arcctg(0)", {}, {}, 90, 0},
    ValueCase{"log(exp(2))", {}, {}, 2, kTrig},
    ValueCase{"ln(exp(2))", {}, {}, 2, kTrig},
    ValueCase{"sqr(3)", {}, {}, 9, 0},
    ValueCase{"sqr(-3)", {}, {}, 9, 0},
    ValueCase{"sqrt(9)", {}, {}, 3, 0},
    ValueCase{"int(-2.7)", {}, {}, -2, 0},
    ValueCase{"int(2.7)", {}, {}, 2, 0},
    ValueCase{"abs(-2.5)", {}, {}, 2.5L, 0},
    ValueCase{"sgn(-5)", {}, {}, -1, 0},
    ValueCase{"sign(5)", {}, {}, 1, 0},
    ValueCase{"sgn(0)", {}, {}, 0, 0},
    ValueCase{"sech(1)", {}, {}, 2 / (kE - 1 / kE), kTrig},
    ValueCase{"sh(1)", {}, {}, (kE - 1 / kE) / 2, kTrig},
    ValueCase{"cosh(1)", {}, {}, (kE + 1 / kE) / 2, kTrig},
    ValueCase{"tanh(1)", {}, {}, (kE - 1 / kE) / (kE + 1 / kE), kTrig},
    ValueCase{"coth(1)", {}, {}, (kE + 1 / kE) / (kE - 1 / kE), kTrig},
    ValueCase{"th(-20)", {}, {}, -1, kTrig}));

// A minus written directly before a digit at the start is part of the literal, so -2^2 is (-2)^2 =
// 4. A space (- 2^2), a variable (-x^2) or a leading 0- makes it a minus applied after the power,
// giving -4. Powers chain left to right: 2^3^2 is (2^3)^2 = 64, not 2^9. 0^0 is 1 and 0^0.5 is 0.
INSTANTIATE_TEST_SUITE_P(PowersAndSigns, CalcValue, ::testing::Values(
    ValueCase{"-2^2", {}, {}, 4, 0},
    ValueCase{"-x^2", {"x"}, {2}, -4, 0},
    ValueCase{"- 2^2", {}, {}, -4, 0},
    ValueCase{"0-2^2", {}, {}, -4, 0},
    ValueCase{"2^3^2", {}, {}, 64, 0},
    ValueCase{"(-2)^3", {}, {}, -8, 0},
    ValueCase{"2^(-1)", {}, {}, 0.5L, 0},
    ValueCase{"2^(x)", {"x"}, {10}, 1024, 0},
    ValueCase{"x^y", {"x", "y"}, {-2, -2}, 0.25L, 0},
    ValueCase{"0^0", {}, {}, 1, 0},
    ValueCase{"0^0.5", {}, {}, 0, 0},
    ValueCase{"4^0.5", {}, {}, 2, 1e-18L},
    ValueCase{"-+3", {}, {}, -3, 0},
    ValueCase{"+3", {}, {}, 3, 0},
    ValueCase{"2*(-3)", {}, {}, -6, 0},
    ValueCase{"sin(-30)", {}, {}, -0.5L, kTrig},
    ValueCase{"2+3*4", {}, {}, 14, 0},
    ValueCase{"2*3^2", {}, {}, 18, 0},
    ValueCase{"1-2-3", {}, {}, -4, 0},
    ValueCase{"8/4/2", {}, {}, 1, 0},
    ValueCase{"-x*y+1", {"x", "y"}, {2, 3}, -5, 0},
    ValueCase{"-x^2+1", {"x"}, {3}, -8, 0},
    ValueCase{"-(2+3)*2", {}, {}, -10, 0},
    ValueCase{"(1-2)*(3-5)", {}, {}, 2, 0}));

// Exponents take e in either case, with an optional sign, and the underflowing 1e-5000 reads as 0.
// Names match without regard to case, and the first equal name wins (a with names a, A gives 1).
// pi and e are plain names with no built-in value, so pi+1 is 1. Underscores and digits may follow
// the first character.
INSTANTIATE_TEST_SUITE_P(NumbersAndNames, CalcValue, ::testing::Values(
    ValueCase{"1e5", {}, {}, 100000, 0},
    ValueCase{"1.5E-3", {}, {}, 0.0015L, 0},
    ValueCase{"2.5e+1", {}, {}, 25, 0},
    ValueCase{"1e-5000", {}, {}, 0, 0},
    ValueCase{"  1 +  2 ", {}, {}, 3, 0},
    ValueCase{"h*2", {"H", "b"}, {3, 5}, 6, 0},
    ValueCase{"B*2", {"H", "b"}, {3, 5}, 10, 0},
    ValueCase{"a", {"a", "A"}, {1, 2}, 1, 0},
    ValueCase{"pi+e", {"pi", "e"}, {1, 2}, 3, 0},
    ValueCase{"pi+1", {}, {}, 1, 0},
    ValueCase{"x+y", {"x", "y"}, {4}, 4, 0},
    ValueCase{"x_1+_y", {"x_1", "_y"}, {1, 2}, 3, 0},
    ValueCase{"0.00785*(t1*(h-2*t2)+2*b*t2+0.858*r^2)", {"h", "b", "t1", "t2", "r"},
              {200, 100, 5.5L, 8, 13}, 0.00785L * (5.5L * (200 - 2 * 8) + 2 * 100 * 8 + 0.858L * 169), 1e-15L}));

// Expectations for a formula that builds no tree. error is false for unbalanced parentheses, which
// are expected to fail without setting the error flag or its text.
struct ErrorCase
{
    const char *formula;
    bool error;    // FError after the parse
    QString text;  // FErrorText after the parse (from a fresh evaluator)
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << '"' << c.formula << '"';
}

class CalcParseError : public ::testing::TestWithParam<ErrorCase>
{
};

// Calc without a tree must throw a Formula-kind error. Its text is the parse text when one was
// set, and kFormulaError otherwise, as in the Parentheses cases where ErrorText stays empty.
TEST_P(CalcParseError, LeavesNoTree)
{
    const ErrorCase &c = GetParam();
    TCalcClass calc;
    calc.SetFormula(QString::fromUtf8(c.formula));
    EXPECT_FALSE(calc.HasTree());
    EXPECT_EQ(calc.Error(), c.error);
    EXPECT_EQ(calc.ErrorText(), c.text);
    // The text is stored (lower-cased) even when it does not parse.
    EXPECT_EQ(calc.Formula(), QString::fromUtf8(c.formula).toLower());
    try {
        calc.Calc({});
        ADD_FAILURE() << "Calc without a tree returned";
    } catch (const ECalcError &e) {
        EXPECT_EQ(e.kind(), ECalcError::Kind::Formula);
        EXPECT_EQ(e.text(), c.error ? c.text : kFormulaError);
    }
}

// A sign may not follow a binary operator or another sign. An exponent must be a number or a
// variable, alone or in one pair of parentheses, so 2^(1+1) and 2^sin(1) are rejected. Functions
// need parentheses, writing two operands side by side is not multiplication, and only spaces count
// as blanks, so a tab is rejected.
INSTANTIATE_TEST_SUITE_P(Grammar, CalcParseError, ::testing::Values(
    ErrorCase{"2^-1", true, kFormulaError},
    ErrorCase{"2*-3", true, kFormulaError},
    ErrorCase{"2+-3", true, kFormulaError},
    ErrorCase{"+-3", true, kFormulaError},
    ErrorCase{"--3", true, kFormulaError},
    ErrorCase{"2^(1+1)", true, kFormulaError},
    ErrorCase{"2^sin(1)", true, kFormulaError},
    ErrorCase{"2^(3", true, kFormulaError},
    ErrorCase{"sin 30", true, kFormulaError},
    ErrorCase{"sin", true, kFormulaError},
    ErrorCase{"2 3", true, kFormulaError},
    ErrorCase{"2x", true, kFormulaError},
    ErrorCase{"(2)(3)", true, kFormulaError},
    ErrorCase{"", true, kFormulaError},
    ErrorCase{"   ", true, kFormulaError},
    ErrorCase{"1+", true, kFormulaError},
    ErrorCase{"()", true, kFormulaError},
    ErrorCase{"sin*2", true, kFormulaError},
    ErrorCase{"1,5", true, kFormulaError},
    ErrorCase{"1\t+2", true, kFormulaError},
    ErrorCase{"1.5.2", true, kFormulaError},
    ErrorCase{"长+1", true, kFormulaError}));

// A dot or an e must be followed by digits. These failures carry kNumberError rather than
// kFormulaError.
INSTANTIATE_TEST_SUITE_P(Numbers, CalcParseError, ::testing::Values(
    ErrorCase{"1.", true, kNumberError},
    ErrorCase{"2e", true, kNumberError},
    ErrorCase{"1e+", true, kNumberError},
    ErrorCase{"1.+2", true, kNumberError},
    ErrorCase{"3*2E-", true, kNumberError}));

// Unbalanced parentheses give no tree, but unlike the other cases they leave the error flag false
// and the text empty.
INSTANTIATE_TEST_SUITE_P(Parentheses, CalcParseError, ::testing::Values(
    ErrorCase{"(1+2", false, QString()},
    ErrorCase{"1+2)", false, QString()},
    ErrorCase{"((1)", false, QString()},
    ErrorCase{"sin(30", false, QString()}));

// A formula that parses with x as its only name but throws on evaluation; values supplies x.
struct FaultCase
{
    const char *formula;
    std::vector<long double> values;
    ECalcError::Kind kind;
    QString text;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.formula;
}

class CalcFault : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(CalcFault, RaisesArithmeticError)
{
    const FaultCase &c = GetParam();
    TCalcClass calc;
    calc.SetFormula(QString::fromUtf8(c.formula));
    calc.SetVariables({QStringLiteral("x")});
    // ASSERT ends the case if the formula did not parse, so a grammar failure is not mistaken for
    // a missing fault.
    ASSERT_TRUE(calc.HasTree());
    try {
        const long double result = calc.Calc(c.values);
        ADD_FAILURE() << "returned " << static_cast<double>(result);
    } catch (const ECalcError &e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.text(), c.text);
    }
}

// 0/0 is expected as InvalidOperation, while a nonzero value over zero is DivisionByZero.
const QString kDivZero = QStringLiteral("除数为零");
const QString kInvalid = QStringLiteral("无效的浮点运算");
const QString kOverflow = QStringLiteral("浮点溢出");
constexpr auto DivZero = ECalcError::Kind::DivisionByZero;
constexpr auto Invalid = ECalcError::Kind::InvalidOperation;
constexpr auto Overflow = ECalcError::Kind::Overflow;

// Faults are raised even where IEEE arithmetic would quietly give an infinity or a NaN. ln(0)
// counts as division by zero. x^3000000000 with x = -1 is invalid, since the exponent lies beyond
// the integral range and the base is negative. An infinite or NaN input value faults as soon as it
// is read, and 1e5000 faults already as a literal.
INSTANTIATE_TEST_SUITE_P(Faults, CalcFault, ::testing::Values(
    FaultCase{"1/0", {}, DivZero, kDivZero},
    FaultCase{"1/x", {0}, DivZero, kDivZero},
    FaultCase{"0/0", {}, Invalid, kInvalid},
    FaultCase{"ctg(0)", {}, DivZero, kDivZero},
    FaultCase{"cosec(0)", {}, DivZero, kDivZero},
    FaultCase{"cth(0)", {}, DivZero, kDivZero},
    FaultCase{"sech(0)", {}, DivZero, kDivZero},
    FaultCase{"ln(0)", {}, DivZero, kDivZero},
    FaultCase{"0^(-1)", {}, DivZero, kDivZero},
    FaultCase{"x^(-2)", {0}, DivZero, kDivZero},
    FaultCase{"sqrt(-1)", {}, Invalid, kInvalid},
    FaultCase{"log(-1)", {}, Invalid, kInvalid},
    FaultCase{"arcsin(1.5)", {}, Invalid, kInvalid},
    FaultCase{"arccos(-2)", {}, Invalid, kInvalid},
    FaultCase{"(-8)^0.5", {}, Invalid, kInvalid},
    FaultCase{"x^3000000000", {-1}, Invalid, kInvalid},
    FaultCase{"th(20000)", {}, Overflow, kOverflow},
    FaultCase{"sh(-20000)", {}, Overflow, kOverflow},
    FaultCase{"exp(11357)", {}, Overflow, kOverflow},
    FaultCase{"10^5000", {}, Overflow, kOverflow},
    FaultCase{"10^5000.5", {}, Overflow, kOverflow},
    FaultCase{"1e4000*1e4000", {}, Overflow, kOverflow},
    FaultCase{"1e5000", {}, Overflow, kOverflow},
    FaultCase{"x*2", {std::numeric_limits<long double>::infinity()}, Overflow, kOverflow},
    FaultCase{"x*0", {std::numeric_limits<long double>::quiet_NaN()}, Invalid, kInvalid}));

// A fault whose value would vanish or be masked later still ends the evaluation, and the
// first of several faults decides the kind.
INSTANTIATE_TEST_SUITE_P(FirstFault, CalcFault, ::testing::Values(
    FaultCase{"1/(1e4000*1e4000)", {}, Overflow, kOverflow},
    FaultCase{"2/x", {std::numeric_limits<long double>::infinity()}, Overflow, kOverflow},
    FaultCase{"(1/0)*0", {}, DivZero, kDivZero},
    FaultCase{"1e4000*1e4000-1e4000*1e4000", {}, Overflow, kOverflow},
    FaultCase{"1e4000*1e4000+1/0", {}, Overflow, kOverflow},
    FaultCase{"0/0+1/0", {}, Invalid, kInvalid},
    FaultCase{"1e4000*1e4000+sqrt(-1)", {}, Overflow, kOverflow},
    FaultCase{"2*(x+sqrt(-1))", {std::numeric_limits<long double>::infinity()}, Overflow, kOverflow},
    FaultCase{"2*(1/0)+sqrt(-1)", {}, DivZero, kDivZero}));

// A default evaluator holds the formula 0 and no names, so Calc returns 0 whatever values are
// passed.
TEST(CalcClass, NewEvaluatorIsTheConstantZero)
{
    TCalcClass calc;
    EXPECT_EQ(calc.Formula(), QStringLiteral("0"));
    EXPECT_TRUE(calc.Variables().isEmpty());
    const std::vector<long double> values{1, 2, 3};
    EXPECT_EQ(calc.Calc(values), 0);
    EXPECT_EQ(calc.Calc({}), 0);
}

// Only Latin letters are lowered in the stored text, so Ä survives. The formula is reset before
// Calc because Ä is not a letter the grammar accepts.
TEST(CalcClass, FormulaReadsBackLowerCasedOnlyForLatinLetters)
{
    TCalcClass calc;
    calc.SetFormula(QStringLiteral("SIN(30)+Ä"));
    EXPECT_EQ(calc.Formula(), QStringLiteral("sin(30)+Ä"));
    calc.SetFormula(QStringLiteral("SIN(30)"));
    EXPECT_NEAR(static_cast<double>(calc.Calc({})), 0.5, 1e-15);
}

// ErrorText keeps the last text set by a failed parse. The unbalanced (1 sets neither the flag nor
// the text, so the number error from 1. stays, and a later successful parse does not clear it
// either. The text thrown for the unbalanced formula is still kFormulaError.
TEST(CalcClass, ErrorTextSurvivesLaterParses)
{
    TCalcClass calc;
    calc.SetFormula(QStringLiteral("1."));
    EXPECT_EQ(calc.ErrorText(), kNumberError);
    calc.SetFormula(QStringLiteral("(1"));
    EXPECT_FALSE(calc.Error());
    EXPECT_EQ(calc.ErrorText(), kNumberError);
    try {
        calc.Calc({});
        ADD_FAILURE() << "Calc without a tree returned";
    } catch (const ECalcError &e) {
        EXPECT_EQ(e.text(), kFormulaError);
    }
    calc.SetFormula(QStringLiteral("1+1"));
    EXPECT_EQ(calc.Calc({}), 2);
    EXPECT_EQ(calc.ErrorText(), kNumberError);
}

// Names are bound to value positions again on SetFormula and on SetVariables, so either order
// works, and reordering the names changes which value each reads. a-b with a = 2 and b = 7 gives
// -5; with the list reversed, a reads 7 and b reads 2, giving 5.
TEST(CalcClass, NamesBindAtEveryWriteWhicheverComesFirst)
{
    const QStringList names{QStringLiteral("a"), QStringLiteral("b")};
    const std::vector<long double> values{2, 7};

    TCalcClass formulaFirst;
    formulaFirst.SetFormula(QStringLiteral("a-b"));
    EXPECT_EQ(formulaFirst.Calc(values), 0); // no names bound yet: both read 0
    formulaFirst.SetVariables(names);
    EXPECT_EQ(formulaFirst.Calc(values), -5);

    TCalcClass namesFirst;
    namesFirst.SetVariables(names);
    namesFirst.SetFormula(QStringLiteral("a-b"));
    EXPECT_EQ(namesFirst.Calc(values), -5);

    // New names rebind the stored formula.
    namesFirst.SetVariables({QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(namesFirst.Calc(values), 5);
    // The evaluator keeps its own copy of the names.
    EXPECT_EQ(namesFirst.Variables(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

// Names added one by one bind exactly as the whole list written at once: the first of
// equal names (without regard to case) wins, and names added after the formula bind it.
TEST(CalcClass, NamesAddedOneByOneBindAsTheWholeList)
{
    // The cases mix duplicate names in different cases, a name never listed (unknown reads 0), and
    // non-Latin names that collide with nothing in the formula.
    const struct
    {
        const char *formula;
        QStringList names;
    } cases[] = {
        {"a-b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"x*2+x", {QStringLiteral("y"), QStringLiteral("X"), QStringLiteral("x")}},
        {"ab+ba-a", {QStringLiteral("BA"), QStringLiteral("a"), QStringLiteral("Ab"), QStringLiteral("ab")}},
        {"q+unknown", {QStringLiteral("q"), QStringLiteral("Q")}},
        {"k+k^2", {QStringLiteral("Ä"), QStringLiteral("ä"), QStringLiteral("k")}},
    };
    // The values are 3, 13, 23, …, 73. They are distinct, so any wrong binding changes the result.
    std::vector<long double> values;
    for (int i = 0; i < 8; ++i)
        values.push_back(3 + i * 10);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.formula);
        TCalcClass whole;
        whole.SetFormula(QString::fromLatin1(c.formula));
        whole.SetVariables(c.names);
        const long double expected = whole.Calc(values);

        TCalcClass namesBefore;
        TCalcClass namesAfter;
        namesAfter.SetFormula(QString::fromLatin1(c.formula));
        for (const QString &name : c.names) {
            namesBefore.AddVariable(name);
            namesAfter.AddVariable(name);
        }
        namesBefore.SetFormula(QString::fromLatin1(c.formula));
        EXPECT_EQ(namesBefore.Calc(values), expected);
        EXPECT_EQ(namesAfter.Calc(values), expected);
        EXPECT_EQ(namesAfter.Variables(), c.names);

        // Many names later, earlier ones still win and still bind.
        for (int i = 0; i < 1000; ++i)
            namesAfter.AddVariable(QStringLiteral("n%1").arg(i));
        EXPECT_EQ(namesAfter.Calc(values), expected);
        // n999 sits at index names.size() + 999, past the eight values, so it reads 0. The result
        // is minus n0's value, and n0 sits right after the case's own names.
        namesAfter.SetFormula(QStringLiteral("n999-n0"));
        // n999 lies beyond the values and reads 0.
        EXPECT_EQ(namesAfter.Calc(values), -values[static_cast<std::size_t>(c.names.size())]);
        // With n0 and n999 at positions 0 and 1, the result is 13 - 3 = 10.
        namesAfter.SetVariables({QStringLiteral("n0"), QStringLiteral("n999")});
        EXPECT_EQ(namesAfter.Calc(values), 10);
    }
}

// One tree serves many Calc calls, and the values vector may be longer than the names list. For
// the first set, (100 + 2*(50+20))*2*7.85/1000 = 240*2*7.85/1000.
TEST(CalcClass, EvaluatesRepeatedlyWithDifferentValues)
{
    TCalcClass calc;
    calc.SetFormula(QStringLiteral("(h+2*(b+c))*t*7.85/1000"));
    calc.SetVariables({QStringLiteral("h"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("t")});
    const std::vector<long double> first{100, 50, 20, 2, 0, 0};
    const std::vector<long double> second{200, 70, 20, 3, 0, 0};
    EXPECT_NEAR(static_cast<double>(calc.Calc(first)), 240 * 2 * 7.85 / 1000, 1e-15);
    EXPECT_NEAR(static_cast<double>(calc.Calc(second)), 380 * 3 * 7.85 / 1000, 1e-15);
    // A fault leaves the evaluator usable.
    EXPECT_THROW(calc.Calc(std::vector<long double>{1e4000L, 1e4000L, 0, 1e4000L}), ECalcError);
    EXPECT_NEAR(static_cast<double>(calc.Calc(first)), 240 * 2 * 7.85 / 1000, 1e-15);
}

TEST(CalcClass, HostileSizesNeitherCrashNorOverflowTheStack)
{
    // 100000 open parentheses are expected to be rejected as a formula error, while 100 levels of
    // nesting still evaluate.
    TCalcClass calc;
    calc.SetFormula(QString(100000, QLatin1Char('(')));
    EXPECT_FALSE(calc.HasTree());
    EXPECT_TRUE(calc.Error());
    EXPECT_EQ(calc.ErrorText(), kFormulaError);

    // Deep but reasonable nesting still works.
    calc.SetFormula(QString(100, QLatin1Char('(')) + QStringLiteral("sin(30)") + QString(100, QLatin1Char(')')));
    EXPECT_NEAR(static_cast<double>(calc.Calc({})), 0.5, 1e-15);

    // Long chains make deep trees without any parentheses.
    QString sum = QStringLiteral("1");
    QString power = QStringLiteral("1");
    for (int i = 0; i < 100000; ++i) {
        sum += QStringLiteral("+1");
        power += QStringLiteral("^1");
    }
    calc.SetFormula(sum);
    EXPECT_EQ(calc.Calc({}), 100001);
    calc.SetFormula(power);
    EXPECT_EQ(calc.Calc({}), 1);
}

} // namespace
