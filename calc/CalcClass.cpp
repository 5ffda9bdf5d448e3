#include "calc/CalcClass.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

namespace {

// Token kinds; the function kinds double as the function a step applies.
enum Kind : int {
    kInvalid = -1, // a character that starts no token
    kEnd = 0,
    kOpen = 1,
    kClose = 2,
    kPlus = 3,
    kMinus = 4,
    kTimes = 5,
    kDivide = 6,
    kNumber = 7,
    kVariable = 8,
    kNegate = 9,
    kCos = 10,
    kSin = 11,
    kTan = 12,
    kCtg = 13,
    kAbs = 14,
    kSgn = 15,
    kSqrt = 16,
    kLn = 17,
    kExp = 18,
    kArcSin = 19,
    kArcCos = 20,
    kArcTg = 21,
    kArcCtg = 22,
    kSh = 23,
    kCh = 24,
    kTh = 25,
    kCth = 26,
    kInt = 27,
    kSec = 28,
    kCosec = 29,
    kSech = 30,
    kPower = 31,
    kSqr = 32,
};

struct FunctionName
{
    std::string_view name;
    int kind;
};

constexpr FunctionName kFunctions[] = {
    {"cos", kCos},       {"sin", kSin},         {"tan", kTan},       {"ctg", kCtg},
    {"abs", kAbs},       {"sgn", kSgn},         {"sign", kSgn},      {"sqrt", kSqrt},
    {"ln", kLn},         {"log", kLn},          {"exp", kExp},       {"arcsin", kArcSin},
    {"arccos", kArcCos}, {"arctg", kArcTg},     {"arctan", kArcTg},  {"arcctg", kArcCtg},
    {"sh", kSh},         {"sinh", kSh},         {"ch", kCh},         {"cosh", kCh},
    {"th", kTh},         {"tanh", kTh},         {"cth", kCth},       {"coth", kCth},
    {"int", kInt},       {"sec", kSec},         {"cosec", kCosec},   {"sech", kSech},
    {"sqr", kSqr},
};

constexpr int kLongestFunctionName = 6;

// A name of up to eight ASCII letters packed into one integer, so that an identifier
// is looked up with integer comparisons.
constexpr std::uint64_t PackName(std::string_view name)
{
    std::uint64_t key = 0;
    for (const char c : name)
        key = key << 8U | static_cast<std::uint8_t>(c);
    return key;
}

constexpr auto kFunctionKeys = [] {
    std::array<std::uint64_t, std::size(kFunctions)> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = PackName(kFunctions[i].name);
    return keys;
}();

// Program instructions. The ones up to opSquare are plain arithmetic; the ones after it
// check their own operands and raise at once. A "Const" operand is an index into the
// literals, a "Var" operand a variable position.
enum Op : std::uint8_t {
    opConst,
    opVar,
    opNeg,
    opAdd,
    opSub,
    opMul,
    opDiv,
    opAddConst,
    opSubConst,
    opMulConst,
    opDivConst,
    opAddVar,
    opSubVar,
    opMulVar,
    opDivVar,
    opSquare,
    opOverflow, // a literal beyond the extended range
    opPowInt,   // index holds the integral exponent
    opPowConst,
    opPowVar,
    opPow,      // an exponent computed by the steps before
    opFunc,     // index holds the function's kind
};

// Deeper nesting than any real formula; keeps hostile input off the end of the stack.
constexpr int kMaxNesting = 256;

// Up to this many names are searched in order; more go into the hash table.
constexpr qsizetype kNamesSearchedInOrder = 8;

// Program stacks up to this depth live on the machine stack during Calc.
constexpr int kLocalStackDepth = 32;

constexpr long double kPi = 3.141592653589793238462643383279502884L;

const QString kFormulaErrorText = QStringLiteral("公式错误");
const QString kNumberErrorText = QStringLiteral("错误的号码？");

[[noreturn]] __attribute__((noinline, cold)) void Fail(ECalcError::Kind kind)
{
    switch (kind) {
    case ECalcError::Kind::DivisionByZero:
        throw ECalcError(kind, QStringLiteral("除数为零"));
    case ECalcError::Kind::InvalidOperation:
        throw ECalcError(kind, QStringLiteral("无效的浮点运算"));
    case ECalcError::Kind::Overflow:
        throw ECalcError(kind, QStringLiteral("浮点溢出"));
    case ECalcError::Kind::Formula:
        break;
    }
    throw ECalcError(kind, kFormulaErrorText);
}

// Compared with infinity rather than the largest finite value: the constant then loads
// as a short float on the x87 unit.
inline bool IsFinite(long double v)
{
    return std::fabs(v) < std::numeric_limits<long double>::infinity();
}

// Every routine below serves both runs of a program. Checking, a fault raises at once.
// Unchecked, a fault yields NotFinite instead, which the run carries to its result, and
// an operand that is not finite (a fault earlier on) yields NotFinite at once, since a
// routine could turn it back into a finite value (the sign of NaN, e to the -infinity,
// the zeroth power of infinity). So an unchecked result that is finite comes from the
// same operations on the same values as the checked one, without a fault.
constexpr long double NotFinite = std::numeric_limits<long double>::quiet_NaN();

template <bool Checking>
inline long double Fault(ECalcError::Kind kind)
{
    if constexpr (Checking)
        Fail(kind);
    else
        return NotFinite;
}

// A value that must be finite: a non-finite one is an overflow or an invalid operation.
template <bool Checking>
inline long double Finite(long double v)
{
    if (!IsFinite(v)) [[unlikely]]
        return Fault<Checking>(std::isnan(v) ? ECalcError::Kind::InvalidOperation : ECalcError::Kind::Overflow);
    return v;
}

inline long double Checked(long double v)
{
    return Finite<true>(v);
}

template <bool Checking>
inline long double Quotient(long double left, long double right)
{
    if (!Checking && !IsFinite(right))
        return NotFinite;
    if (right == 0) [[unlikely]]
        return Fault<Checking>(left == 0 ? ECalcError::Kind::InvalidOperation : ECalcError::Kind::DivisionByZero);
    return Finite<Checking>(left / right);
}

template <bool Checking>
inline long double Radians(long double degrees)
{
    return Finite<Checking>(degrees * kPi) / 180;
}

template <bool Checking>
inline long double Degrees(long double radians)
{
    return Finite<Checking>(radians * 180 / kPi);
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Repeated squaring; a negative exponent gives the reciprocal of the positive power.
template <bool Checking>
[[gnu::always_inline]] inline long double IntegralPower(long double base, long long exponent)
{
    // The result starts as the square of the lowest bit, which is the same as
    // multiplying it into 1.
    unsigned long long bits = static_cast<unsigned long long>(exponent < 0 ? -exponent : exponent);
    if (bits == 0)
        return 1;
    long double square = base;
    for (; (bits & 1U) == 0; bits >>= 1U)
        square *= square;
    long double result = square;
    while ((bits >>= 1U) != 0) {
        square *= square;
        if (bits & 1U)
            result *= square;
    }
    // Unchecked, a result that is not finite goes on as it is: the reciprocal below
    // turns it into NaN.
    if constexpr (Checking)
        result = Checked(result);
    return exponent < 0 ? Quotient<Checking>(1, result) : result;
}

bool IsIntegralExponent(long double exponent)
{
    return exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0L;
}

template <bool Checking>
[[gnu::always_inline]] inline long double Power(long double base, long double exponent)
{
    if (!Checking && !(IsFinite(base) && IsFinite(exponent)))
        return NotFinite;
    if (exponent == 0)
        return 1;
    if (IsIntegralExponent(exponent))
        return IntegralPower<Checking>(base, static_cast<long long>(exponent));
    if (base == 0)
        return 0;
    if (base < 0)
        return Fault<Checking>(ECalcError::Kind::InvalidOperation);
    return Finite<Checking>(std::exp(Finite<Checking>(exponent * std::log(base))));
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Literals of up to 19 significant digits and a decimal scale within 10^27 are exact
// integers times an exact power of ten, so one rounding gives the nearest value; the
// rest go through the C library.
long double LiteralValue(QStringView text)
{
    static constexpr long double kPowersOfTen[] = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
        1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    const auto atDigit = [&p, end] { return p < end && IsDigit(*p); };
    const bool negative = p < end && *p == u'-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    const auto addDigit = [&](char16_t c) {
        if (significant > 0 || c != u'0') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - u'0');
            ++significant;
        }
    };
    for (; atDigit(); ++p)
        addDigit(*p);
    if (p < end && *p == u'.') {
        for (++p; atDigit(); ++p) {
            addDigit(*p);
            --scale;
        }
    }
    if (p < end && *p == u'e') {
        ++p;
        const bool negativeExponent = p < end && *p == u'-';
        if (p < end && (*p == u'-' || *p == u'+'))
            ++p;
        int exponent = 0;
        for (; atDigit() && exponent < 100000; ++p)
            exponent = exponent * 10 + (*p - u'0');
        if (atDigit())
            significant = 100; // an exponent this long goes the slow way
        scale += negativeExponent ? -exponent : exponent;
    }
    if (p == end && significant <= 19 && scale >= -27 && scale <= 27) {
        const long double m = static_cast<long double>(mantissa);
        const long double value = scale >= 0 ? m * kPowersOfTen[scale] : m / kPowersOfTen[-scale];
        return negative ? -value : value;
    }
    const std::string ascii = text.toLatin1().toStdString();
    return strtold_l(ascii.c_str(), nullptr, CLocale());
}

struct Exponentials
{
    long double plus;  // e^x
    long double minus; // e^-x
};

template <bool Checking>
Exponentials BothExponentials(long double x)
{
    return {Finite<Checking>(std::exp(x)), Finite<Checking>(std::exp(-x))};
}

bool IsIdentifierStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool IsIdentifierPart(char16_t c)
{
    return IsIdentifierStart(c) || IsDigit(c);
}

// Only the letters A to Z change; the copy is made only when one of them is present.
QString AsciiLower(const QString &text)
{
    QString result = text;
    const char16_t *source = reinterpret_cast<const char16_t *>(text.constData());
    QChar *data = nullptr;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = source[i];
        if (c >= u'A' && c <= u'Z') {
            if (!data)
                data = result.data();
            data[i] = QChar(static_cast<char16_t>(c + 32));
        }
    }
    return result;
}

// Names are short: compared in place rather than with a call per name.
bool SameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Names compare without regard to case; identifiers in the formula are ASCII and
// already lower case, so only the names need folding.
QString FoldName(const QString &name)
{
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? AsciiLower(name) : name.toCaseFolded();
}

} // namespace

ECalcError::ECalcError(Kind kind, const QString &text)
    : std::runtime_error(text.toStdString())
    , m_kind(kind)
    , m_text(text)
{
}

// The program that parsing "0" gives, set up directly.
TCalcClass::TCalcClass()
    : FFormula(QStringLiteral("0"))
{
    m_literals.push_back(0);
    Emit(opConst, 0);
}

void TCalcClass::SetFormula(const QString &value)
{
    FFormula = AsciiLower(value);
    Parse();
}

void TCalcClass::SetVariables(const QStringList &value)
{
    FVariables = value;
    m_foldedNames.clear();
    m_foldedStore.clear();
    m_nameSlots.clear();
    m_nameCount = 0;
    m_foldedNames.reserve(FVariables.size());
    for (const QString &name : std::as_const(FVariables)) {
        m_foldedNames.push_back(Folded(name));
        EnterName(static_cast<int>(m_foldedNames.size() - 1));
    }
    // The names decide nothing but the positions the variables refer to, so binding
    // them anew gives the program a second parse of the stored text would give.
    for (Step &step : m_program) {
        if (step.nameLength > 0)
            step.index = VariableIndex(step.nameStart, step.nameLength);
    }
    m_unboundCollected = false;
}

void TCalcClass::AddVariable(const QString &name)
{
    FVariables.append(name);
    m_foldedNames.push_back(Folded(FVariables.constLast()));
    const int position = static_cast<int>(m_foldedNames.size() - 1);
    if (!EnterName(position))
        return;
    if (!m_unboundCollected)
        CollectUnbound();
    if (m_unbound.empty())
        return;
    const auto waiting = m_unbound.find(m_foldedNames.back());
    if (waiting == m_unbound.end())
        return;
    for (const std::size_t step : waiting->second)
        m_program[static_cast<qsizetype>(step)].index = position;
    m_unbound.erase(waiting);
}

// Only a sheet that adds names one by one needs the steps by unbound name, so they are
// gathered at the first added name after a parse or a new list of names.
void TCalcClass::CollectUnbound()
{
    m_unbound.clear();
    for (qsizetype i = 0; i < m_program.size(); ++i) {
        const Step &step = m_program[i];
        if (step.nameLength > 0 && step.index < 0)
            m_unbound[QStringView(FFormula).mid(step.nameStart, step.nameLength)].push_back(static_cast<std::size_t>(i));
    }
    m_unboundCollected = true;
}

// A name that folding leaves as it is (ASCII without capitals) is viewed where it is;
// folded names are kept in m_foldedStore, whose strings keep their text when it grows.
QStringView TCalcClass::Folded(const QString &name)
{
    const bool unchanged = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x80 && !(u >= u'A' && u <= u'Z');
    });
    if (unchanged)
        return name;
    m_foldedStore.push_back(FoldName(name));
    return m_foldedStore.back();
}

void TCalcClass::Parse()
{
    m_program.clear();
    m_program.reserve(FFormula.size() / 2 + 2);
    m_literals.clear();
    m_stackDepth = 0;
    m_maxStackDepth = 0;
    FError = false;
    FPrevToken = 0;
    FToken = 0;
    FPos = 1;
    FDepth = 0;
    m_nesting = 0;
    NextToken();
    ParseExpression();
    if (FDepth != 0 || FError)
        m_program.clear();
    m_unboundCollected = false;
}

void TCalcClass::FormulaError(const QString &text)
{
    FError = true;
    FErrorText = text;
}

int TCalcClass::VariableIndex(int start, int length) const
{
    return FindName(QStringView(FFormula).mid(start, length));
}

std::size_t TCalcClass::ViewHash::operator()(QStringView view) const noexcept
{
    return std::hash<std::u16string_view>()(std::u16string_view(view.utf16(), static_cast<std::size_t>(view.size())));
}

int TCalcClass::FirstName(QStringView folded, int count) const
{
    for (int i = 0; i < count; ++i) {
        if (SameName(m_foldedNames[i], folded))
            return i;
    }
    return -1;
}

std::uint32_t TCalcClass::NameHash(QStringView name)
{
    return static_cast<std::uint32_t>(ViewHash()(name));
}

int TCalcClass::FindName(QStringView folded) const
{
    if (m_nameSlots.empty())
        return FirstName(folded, static_cast<int>(m_foldedNames.size()));
    const std::uint32_t hash = NameHash(folded);
    const std::size_t mask = m_nameSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const NameSlot &slot = m_nameSlots[i];
        if (slot.position < 0)
            return -1;
        if (slot.hash == hash && SameName(m_foldedNames[slot.position], folded))
            return slot.position;
    }
}

// The first of equal names is the one found; a later one is not entered.
bool TCalcClass::EnterName(int position)
{
    const QStringView folded = m_foldedNames[position];
    if (m_nameSlots.empty()) {
        if (FirstName(folded, position) >= 0)
            return false;
        ++m_nameCount;
        if (m_foldedNames.size() <= kNamesSearchedInOrder)
            return true;
        // Too many to search in order: every name found so far goes into the table.
        m_nameSlots.assign(16, NameSlot());
        m_nameCount = 0;
        for (int i = 0; i <= position; ++i) {
            if (FindName(m_foldedNames[i]) < 0)
                InsertSlot(NameHash(m_foldedNames[i]), i);
        }
        return true;
    }
    if (FindName(folded) >= 0)
        return false;
    InsertSlot(NameHash(folded), position);
    return true;
}

void TCalcClass::InsertSlot(std::uint32_t hash, int position)
{
    if (2 * (m_nameCount + 1) > m_nameSlots.size()) {
        std::vector<NameSlot> old(2 * m_nameSlots.size());
        old.swap(m_nameSlots);
        const std::size_t mask = m_nameSlots.size() - 1;
        for (const NameSlot &slot : old) {
            if (slot.position < 0)
                continue;
            std::size_t i = slot.hash & mask;
            while (m_nameSlots[i].position >= 0)
                i = (i + 1) & mask;
            m_nameSlots[i] = slot;
        }
    }
    const std::size_t mask = m_nameSlots.size() - 1;
    std::size_t i = hash & mask;
    while (m_nameSlots[i].position >= 0)
        i = (i + 1) & mask;
    m_nameSlots[i] = {hash, position};
    ++m_nameCount;
}

int TCalcClass::ScanNumber(int start)
{
    const QChar *s = FFormula.constData();
    const int n = static_cast<int>(FFormula.size());
    int i = start;
    // Stops at the character that should have been a digit.
    const auto digits = [&]() {
        if (i >= n || !IsDigit(s[i].unicode())) {
            FormulaError(kNumberErrorText);
            return false;
        }
        while (i < n && IsDigit(s[i].unicode()))
            ++i;
        return true;
    };
    digits();
    if (i < n && s[i] == u'.') {
        ++i;
        if (!digits())
            return i;
    }
    if (i < n && s[i] == u'e') {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        digits();
    }
    return i;
}

void TCalcClass::NextToken()
{
    const QChar *s = FFormula.constData();
    const int n = static_cast<int>(FFormula.size());
    int i = FPos - 1;
    while (i < n && s[i] == u' ')
        ++i;
    if (i >= n) {
        m_token = {kEnd, i, 0};
        return;
    }
    const char16_t c = s[i].unicode();
    int kind = kInvalid;
    int end = i + 1;
    switch (c) {
    case u'(': kind = kOpen; break;
    case u')': kind = kClose; break;
    case u'+': kind = kPlus; break;
    case u'*': kind = kTimes; break;
    case u'/': kind = kDivide; break;
    case u'^': kind = kPower; break;
    case u'-':
        if (i + 1 < n && IsDigit(s[i + 1].unicode()) && (FToken == kEnd || FToken == kOpen)) {
            kind = kNumber;
            end = ScanNumber(i + 1);
        } else {
            kind = kMinus;
        }
        break;
    default:
        if (IsDigit(c)) {
            kind = kNumber;
            end = ScanNumber(i);
        } else if (IsIdentifierStart(c)) {
            while (end < n && IsIdentifierPart(s[end].unicode()))
                ++end;
            kind = kVariable;
            const int length = end - i;
            if (length <= kLongestFunctionName) {
                std::uint64_t key = 0;
                for (int k = 0; k < length; ++k)
                    key = key << 8U | static_cast<std::uint8_t>(s[i + k].unicode());
                const auto *found = std::find(kFunctionKeys.begin(), kFunctionKeys.end(), key);
                if (found != kFunctionKeys.end())
                    kind = kFunctions[found - kFunctionKeys.begin()].kind;
            }
        } else {
            FormulaError(kFormulaErrorText);
        }
        break;
    }
    m_token = {kind, i, end - i};
    FPos = end + 1;
    FPrevToken = FToken;
    FToken = kind;
}

// A program that will be discarded is not built.
void TCalcClass::Emit(std::uint8_t op, int index, int nameStart, int nameLength)
{
    if (FError)
        return;
    m_program.push_back({op, index, nameStart, nameLength});
    m_maxStackDepth = std::max(m_maxStackDepth, ++m_stackDepth);
}

// Appends the operation whose operands are already emitted; a literal or variable
// right operand is read straight into the operation.
void TCalcClass::EmitOperation(int kind)
{
    if (FError || m_program.empty() || FoldLiterals(kind))
        return;
    Step &last = m_program.back();
    const bool literal = last.op == opConst;
    const long double value = literal ? m_literals[last.index] : 0;
    const bool variable = last.op == opVar;
    switch (kind) {
    case kPlus:
    case kMinus:
    case kTimes:
    case kDivide: {
        const int offset = kind - kPlus;
        --m_stackDepth;
        if (literal || variable)
            last.op = static_cast<std::uint8_t>((literal ? opAddConst : opAddVar) + offset);
        else
            m_program.push_back({static_cast<std::uint8_t>(opAdd + offset), 0, 0, 0});
        break;
    }
    case kPower:
        --m_stackDepth;
        if (literal && value == 2) {
            last.op = opSquare;
        } else if (literal && IsIntegralExponent(value) && value != 0) {
            last.op = opPowInt;
            last.index = static_cast<std::int32_t>(value);
        } else if (literal || variable) {
            last.op = literal ? opPowConst : opPowVar;
        } else {
            m_program.push_back({opPow, 0, 0, 0});
        }
        break;
    case kNegate:
        m_program.push_back({opNeg, 0, 0, 0});
        break;
    default:
        m_program.push_back({opFunc, kind, 0, 0});
        break;
    }
}

// An operation whose operands are literals is done once here, by the routine Calc would
// use on the same values, and becomes a literal itself. A fault stays in the program, so
// that Calc reports it in its place; a complete operand that ends in a literal is that
// literal alone.
bool TCalcClass::FoldLiterals(int kind)
{
    const bool unary = kind != kPlus && kind != kMinus && kind != kTimes && kind != kDivide && kind != kPower;
    const qsizetype operands = unary ? 1 : 2;
    const qsizetype size = m_program.size();
    if (size < operands || m_program[size - 1].op != opConst || (!unary && m_program[size - 2].op != opConst))
        return false;
    const long double right = m_literals[m_program[size - 1].index];
    long double &left = m_literals[m_program[size - operands].index];
    long double value = 0;
    switch (kind) {
    case kPlus: value = left + right; break;
    case kMinus: value = left - right; break;
    case kTimes: value = left * right; break;
    case kDivide: value = left / right; break;
    case kPower: value = Power<false>(left, right); break;
    case kNegate: value = -right; break;
    default: value = EvalNode<false>(kind, right); break;
    }
    if (!IsFinite(value))
        return false;
    left = value;
    m_program.resize(size - operands + 1);
    m_stackDepth -= static_cast<int>(operands) - 1;
    return true;
}

// A sum or product whose left operand is a lone literal takes it as its right operand
// instead, read straight into the operation rather than kept on the stack. Both orders
// give the same value, and reading a literal cannot fault, so the first fault stays.
void TCalcClass::CommuteLiteral(qsizetype leftStart, qsizetype leftEnd)
{
    if (!FError && leftEnd == leftStart + 1 && m_program[leftStart].op == opConst) {
        const auto left = m_program.begin() + leftStart;
        std::rotate(left, left + 1, m_program.end());
    }
}

// A number or a variable from the current token.
void TCalcClass::ParseOperand()
{
    if (!FError) {
        const int start = m_token.start;
        const int length = m_token.length;
        if (m_token.kind == kNumber) {
            // The room comes first and the value goes straight into it: an extended
            // value kept across a call is stored and read back before the store has
            // completed, which stalls. Resizing grows to the exact size, so the room
            // is doubled first.
            const int index = static_cast<int>(m_literals.size());
            if (m_literals.size() == m_literals.capacity())
                m_literals.reserve(2 * m_literals.capacity());
            m_literals.resize(m_literals.size() + 1);
            const long double value = LiteralValue(QStringView(FFormula).mid(start, length));
            m_literals.back() = value;
            Emit(IsFinite(value) ? opConst : opOverflow, index);
        } else {
            Emit(opVar, VariableIndex(start, length), start, length);
        }
    }
    NextToken();
}

void TCalcClass::ParseExpression()
{
    const qsizetype start = m_program.size();
    ParseTerm();
    for (;;) {
        if (FError)
            return;
        switch (m_token.kind) {
        case kPlus:
        case kMinus: {
            const int kind = m_token.kind;
            const qsizetype leftEnd = m_program.size();
            NextToken();
            ParseTerm();
            if (kind == kPlus)
                CommuteLiteral(start, leftEnd);
            EmitOperation(kind);
            break;
        }
        case kClose:
            --FDepth;
            return;
        case kEnd:
            return;
        default:
            FormulaError(kFormulaErrorText);
            return;
        }
    }
}

void TCalcClass::ParseTerm()
{
    bool negate = false;
    if (FPrevToken == kEnd || FPrevToken == kOpen) {
        if (m_token.kind == kMinus) {
            negate = true;
            NextToken();
        }
        if (m_token.kind == kPlus)
            NextToken();
    }
    const qsizetype start = m_program.size();
    ParseFactor();
    while (m_token.kind == kTimes || m_token.kind == kDivide) {
        const int kind = m_token.kind;
        const qsizetype leftEnd = m_program.size();
        NextToken();
        ParseFactor();
        if (kind == kTimes)
            CommuteLiteral(start, leftEnd);
        EmitOperation(kind);
    }
    if (negate)
        EmitOperation(kNegate);
}

void TCalcClass::ParseFactor()
{
    ParsePrimary();
    while (m_token.kind == kPower) {
        NextToken();
        ParseExponent();
        EmitOperation(kPower);
    }
}

void TCalcClass::ParsePrimary()
{
    const int kind = m_token.kind;
    if (kind == kNumber || kind == kVariable) {
        ParseOperand();
        return;
    }
    const bool function = kind >= kCos && kind <= kSqr && kind != kPower;
    if ((kind != kOpen && !function) || m_nesting >= kMaxNesting) {
        FormulaError(kFormulaErrorText);
        return;
    }
    if (function) {
        NextToken();
        if (m_token.kind != kOpen) {
            FormulaError(kFormulaErrorText);
            return;
        }
    }
    ++FDepth;
    ++m_nesting;
    NextToken();
    ParseExpression();
    --m_nesting;
    NextToken();
    if (function)
        EmitOperation(kind);
}

// After "^": a number or a variable, bare or in parentheses that do not count as depth.
void TCalcClass::ParseExponent()
{
    if (m_token.kind == kNumber || m_token.kind == kVariable) {
        ParseOperand();
        return;
    }
    if (m_token.kind == kOpen) {
        NextToken();
        if (m_token.kind == kNumber || m_token.kind == kVariable) {
            ParseOperand();
            if (m_token.kind == kClose) {
                NextToken();
                return;
            }
        }
    }
    FormulaError(kFormulaErrorText);
}

template <bool Checking>
long double TCalcClass::EvalNode(int kind, long double x)
{
    if (!Checking && !IsFinite(x))
        return NotFinite;
    switch (kind) {
    case kCos: return std::cos(Radians<Checking>(x));
    case kSin: return std::sin(Radians<Checking>(x));
    case kTan: return Finite<Checking>(std::tan(Radians<Checking>(x)));
    case kCtg: return Quotient<Checking>(1, Finite<Checking>(std::tan(Radians<Checking>(x))));
    case kAbs: return std::fabs(x);
    case kSgn: return x < 0 ? -1 : (x > 0 ? 1 : 0);
    case kSqrt:
        if (x < 0)
            return Fault<Checking>(ECalcError::Kind::InvalidOperation);
        return std::sqrt(x);
    case kLn:
        if (x < 0)
            return Fault<Checking>(ECalcError::Kind::InvalidOperation);
        if (x == 0)
            return Fault<Checking>(ECalcError::Kind::DivisionByZero);
        return std::log(x);
    case kExp: return Finite<Checking>(std::exp(x));
    case kArcSin:
    case kArcCos:
        if (x < -1 || x > 1)
            return Fault<Checking>(ECalcError::Kind::InvalidOperation);
        return Degrees<Checking>(kind == kArcSin ? std::asin(x) : std::acos(x));
    case kArcTg: return Degrees<Checking>(std::atan(x));
    case kArcCtg: return 90 - Degrees<Checking>(std::atan(x));
    case kSh: {
        const Exponentials e = BothExponentials<Checking>(x);
        return Finite<Checking>(e.plus - e.minus) / 2;
    }
    case kCh: {
        const Exponentials e = BothExponentials<Checking>(x);
        return Finite<Checking>(e.plus + e.minus) / 2;
    }
    case kTh: {
        const Exponentials e = BothExponentials<Checking>(x);
        return Quotient<Checking>(Finite<Checking>(e.plus - e.minus), Finite<Checking>(e.plus + e.minus));
    }
    case kCth: {
        const Exponentials e = BothExponentials<Checking>(x);
        return Quotient<Checking>(Finite<Checking>(e.plus + e.minus), Finite<Checking>(e.plus - e.minus));
    }
    case kInt: return std::trunc(x);
    case kSec: return Quotient<Checking>(1, std::cos(Radians<Checking>(x)));
    case kCosec: return Quotient<Checking>(1, std::sin(Radians<Checking>(x)));
    case kSech: {
        const Exponentials e = BothExponentials<Checking>(x);
        return Quotient<Checking>(2, Finite<Checking>(e.plus - e.minus));
    }
    case kSqr: return Power<Checking>(x, 2);
    default: return 0;
    }
}

// Checking, every step tests its result and the first fault raises. Unchecked, the
// arithmetic runs bare: a fault then leaves a value that is not finite, and such a value
// reaches the result through every operation but one, as a divisor, where it turns the
// quotient into NaN; powers and functions keep it as the routines above say. So the bare
// run is good exactly when its result is finite.
template <bool Checking>
long double TCalcClass::Run(std::span<const long double> values, long double *stack) const
{
    const long double *literals = m_literals.data();
    const auto check = [](long double v) { return Checking ? Checked(v) : v; };
    const auto divide = [](long double left, long double right) {
        if (Checking)
            return Quotient<true>(left, right);
        return IsFinite(right) ? left / right : NotFinite;
    };
    const auto read = [values, check](std::int32_t index) -> long double {
        if (static_cast<std::uint32_t>(index) >= values.size())
            return 0;
        return check(values[static_cast<std::size_t>(index)]);
    };
    // A program starts with a step that reads an operand; taking it first saves storing
    // an empty top, and extended values are slow to store.
    const Step *step = m_program.cbegin();
    const Step *const end = m_program.cend();
    long double top = 0;
    if (step->op == opConst)
        top = literals[step->index];
    else if (step->op == opVar)
        top = read(step->index);
    else
        return Fault<Checking>(ECalcError::Kind::Overflow);
    long double *sp = stack;
    for (++step; step != end; ++step) {
        switch (step->op) {
        case opConst:
            *sp++ = top;
            top = literals[step->index];
            break;
        case opVar:
            *sp++ = top;
            top = read(step->index);
            break;
        case opNeg: top = -top; break;
        case opAdd: top = check(*--sp + top); break;
        case opSub: top = check(*--sp - top); break;
        case opMul: top = check(*--sp * top); break;
        case opDiv: top = divide(*--sp, top); break;
        case opAddConst: top = check(top + literals[step->index]); break;
        case opSubConst: top = check(top - literals[step->index]); break;
        case opMulConst: top = check(top * literals[step->index]); break;
        case opDivConst: top = divide(top, literals[step->index]); break;
        case opAddVar: top = check(top + read(step->index)); break;
        case opSubVar: top = check(top - read(step->index)); break;
        case opMulVar: top = check(top * read(step->index)); break;
        case opDivVar: top = divide(top, read(step->index)); break;
        case opSquare: top = check(top * top); break;
        case opOverflow: return Fault<Checking>(ECalcError::Kind::Overflow);
        case opPowInt: top = IntegralPower<Checking>(top, step->index); break;
        case opPowConst: top = Power<Checking>(top, literals[step->index]); break;
        case opPowVar: top = Power<Checking>(top, read(step->index)); break;
        case opPow: {
            const long double base = *--sp;
            top = Power<Checking>(base, top);
            break;
        }
        case opFunc: top = EvalNode<Checking>(step->index, top); break;
        default: break;
        }
    }
    return top;
}

long double TCalcClass::Calc(std::span<const long double> values) const
{
    if (m_program.empty()) [[unlikely]]
        throw ECalcError(ECalcError::Kind::Formula, FError ? FErrorText : kFormulaErrorText);
    if (m_maxStackDepth > kLocalStackDepth) [[unlikely]]
        return CalcDeep(values);
    long double stack[kLocalStackDepth];
    const long double result = Run<false>(values, stack);
    if (IsFinite(result)) [[likely]]
        return result;
    // A fault or a value that is not finite: the checked run reports the first fault.
    return RunChecked(values, stack);
}

long double TCalcClass::CalcDeep(std::span<const long double> values) const
{
    std::vector<long double> stack(static_cast<std::size_t>(m_maxStackDepth));
    const long double result = Run<false>(values, stack.data());
    if (IsFinite(result))
        return result;
    return RunChecked(values, stack.data());
}

long double TCalcClass::RunChecked(std::span<const long double> values, long double *stack) const
{
    return Run<true>(values, stack);
}
