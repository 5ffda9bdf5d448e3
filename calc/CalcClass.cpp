#include "calc/CalcClass.h"

#include <QStringView>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string_view>
#include <utility>

namespace {

// Token and node kinds; the same numbers serve the scanner and the tree.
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

// Instructions of the compiled tree. Binary operations whose right operand is a
// literal or a variable carry that operand themselves.
enum Op : std::uint8_t {
    opConst,
    opVar,
    opOverflow, // a literal beyond the extended range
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
    opPowConst,
    opPowVar,
    opFunc, // index holds the function's kind
};

// Deeper nesting than any real formula; keeps hostile input off the end of the stack.
constexpr int kMaxNesting = 256;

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

inline bool IsFinite(long double v)
{
    return std::fabs(v) <= LDBL_MAX;
}

// Every operand is finite, so a non-finite result is an overflow or an invalid operation.
inline long double Checked(long double v)
{
    if (!IsFinite(v)) [[unlikely]]
        Fail(std::isnan(v) ? ECalcError::Kind::InvalidOperation : ECalcError::Kind::Overflow);
    return v;
}

inline long double Quotient(long double left, long double right)
{
    if (right == 0) [[unlikely]]
        Fail(left == 0 ? ECalcError::Kind::InvalidOperation : ECalcError::Kind::DivisionByZero);
    return Checked(left / right);
}

inline long double ReadValue(std::span<const long double> values, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return 0;
    return Checked(values[static_cast<std::size_t>(index)]);
}

long double Radians(long double degrees)
{
    return Checked(degrees * kPi) / 180;
}

long double Degrees(long double radians)
{
    return Checked(radians * 180 / kPi);
}

long double Power(long double base, long double exponent)
{
    if (exponent == 0)
        return 1;
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0L) {
        const long long n = static_cast<long long>(exponent);
        unsigned long long bits = static_cast<unsigned long long>(n < 0 ? -n : n);
        long double result = 1;
        long double square = base;
        for (;;) {
            if (bits & 1U)
                result *= square;
            bits >>= 1U;
            if (bits == 0)
                break;
            square *= square;
        }
        Checked(result);
        return n < 0 ? Quotient(1, result) : result;
    }
    if (base == 0)
        return 0;
    if (base < 0)
        Fail(ECalcError::Kind::InvalidOperation);
    return Checked(std::exp(Checked(exponent * std::log(base))));
}

struct Exponentials
{
    long double plus;  // e^x
    long double minus; // e^-x
};

Exponentials BothExponentials(long double x)
{
    return {Checked(std::exp(x)), Checked(std::exp(-x))};
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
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
    QChar *data = nullptr;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result.at(i).unicode();
        if (c >= u'A' && c <= u'Z') {
            if (!data)
                data = result.data();
            data[i] = QChar(static_cast<char16_t>(c + 32));
        }
    }
    return result;
}

std::string AsciiText(const QString &text, int start, int length)
{
    std::string result(static_cast<std::size_t>(length), '\0');
    const QChar *data = text.constData() + start;
    for (int i = 0; i < length; ++i)
        result[static_cast<std::size_t>(i)] = static_cast<char>(data[i].unicode());
    return result;
}

} // namespace

ECalcError::ECalcError(Kind kind, const QString &text)
    : std::runtime_error(text.toStdString())
    , m_kind(kind)
    , m_text(text)
{
}

TCalcNode::~TCalcNode()
{
    // Long operator chains make deep trees; release them without recursing.
    if (!NodeLeft && !NodeRight)
        return;
    std::vector<PCalcNode> pending;
    if (NodeLeft)
        pending.push_back(std::move(NodeLeft));
    if (NodeRight)
        pending.push_back(std::move(NodeRight));
    while (!pending.empty()) {
        PCalcNode node = std::move(pending.back());
        pending.pop_back();
        if (node->NodeLeft)
            pending.push_back(std::move(node->NodeLeft));
        if (node->NodeRight)
            pending.push_back(std::move(node->NodeRight));
    }
}

TCalcClass::TCalcClass()
{
    SetFormula(QStringLiteral("0"));
}

TCalcClass::~TCalcClass() = default;

void TCalcClass::SetFormula(const QString &value)
{
    FRoot.reset();
    m_compiled = false;
    FError = false;
    FFormula = AsciiLower(value);
    FPrevToken = 0;
    FToken = 0;
    FPos = 1;
    FDepth = 0;
    m_nesting = 0;
    NextToken();
    FRoot = ParseExpression();
    if (FDepth != 0 || FError)
        FRoot.reset();
}

void TCalcClass::SetVariables(const QStringList &value)
{
    FVariables = value;
    m_foldedNames.clear();
    m_foldedNames.reserve(static_cast<std::size_t>(FVariables.size()));
    for (const QString &name : std::as_const(FVariables))
        m_foldedNames.push_back(name.toCaseFolded());
    const QString formula = FFormula;
    SetFormula(formula);
}

void TCalcClass::FormulaError(const QString &text)
{
    FError = true;
    FErrorText = text;
}

PCalcNode TCalcClass::NewNode(int kind)
{
    auto node = std::make_unique<TCalcNode>();
    node->NodeKind = kind;
    return node;
}

int TCalcClass::VariableIndex(int start, int length) const
{
    const QStringView name = QStringView(FFormula).mid(start, length);
    for (std::size_t i = 0; i < m_foldedNames.size(); ++i) {
        if (m_foldedNames[i].size() == length && QStringView(m_foldedNames[i]) == name)
            return static_cast<int>(i);
    }
    return -1;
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
            if (length <= 6) {
                char name[6];
                for (int k = 0; k < length; ++k)
                    name[k] = static_cast<char>(s[i + k].unicode());
                const std::string_view text(name, static_cast<std::size_t>(length));
                for (const FunctionName &function : kFunctions) {
                    if (function.name == text) {
                        kind = function.kind;
                        break;
                    }
                }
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

// A number or variable node from the current token.
PCalcNode TCalcClass::NewOperand()
{
    PCalcNode node = NewNode(m_token.kind);
    if (m_token.kind == kNumber) {
        node->NodeText = AsciiText(FFormula, m_token.start, m_token.length);
        node->NodeValue = strtold_l(node->NodeText.c_str(), nullptr, CLocale());
        node->NodeOverflow = !IsFinite(node->NodeValue);
    } else {
        node->NodeIndex = VariableIndex(m_token.start, m_token.length);
        node->NodeText = std::to_string(node->NodeIndex);
    }
    NextToken();
    return node;
}

PCalcNode TCalcClass::ParseExpression()
{
    PCalcNode left = ParseTerm();
    for (;;) {
        if (FError)
            return nullptr;
        switch (m_token.kind) {
        case kPlus:
        case kMinus: {
            PCalcNode node = NewNode(m_token.kind);
            NextToken();
            PCalcNode right = ParseTerm();
            if (left && right) {
                node->NodeLeft = std::move(left);
                node->NodeRight = std::move(right);
                left = std::move(node);
            } else {
                left.reset();
            }
            break;
        }
        case kClose:
            --FDepth;
            return left;
        case kEnd:
            return left;
        default:
            FormulaError(kFormulaErrorText);
            return nullptr;
        }
    }
}

PCalcNode TCalcClass::ParseTerm()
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
    PCalcNode left = ParseFactor();
    while (m_token.kind == kTimes || m_token.kind == kDivide) {
        PCalcNode node = NewNode(m_token.kind);
        NextToken();
        PCalcNode right = ParseFactor();
        if (left && right) {
            node->NodeLeft = std::move(left);
            node->NodeRight = std::move(right);
            left = std::move(node);
        } else {
            left.reset();
        }
    }
    if (negate && left) {
        PCalcNode node = NewNode(kNegate);
        node->NodeLeft = std::move(left);
        left = std::move(node);
    }
    return left;
}

PCalcNode TCalcClass::ParseFactor()
{
    PCalcNode base = ParsePrimary();
    while (m_token.kind == kPower) {
        NextToken();
        PCalcNode exponent = ParseExponent();
        if (base && exponent) {
            PCalcNode node = NewNode(kPower);
            node->NodeLeft = std::move(base);
            node->NodeRight = std::move(exponent);
            base = std::move(node);
        } else {
            base.reset();
        }
    }
    return base;
}

PCalcNode TCalcClass::ParsePrimary()
{
    const int kind = m_token.kind;
    if (kind == kNumber || kind == kVariable)
        return NewOperand();
    const bool function = kind >= kCos && kind <= kSqr && kind != kPower;
    if (kind != kOpen && !function) {
        FormulaError(kFormulaErrorText);
        return nullptr;
    }
    if (m_nesting >= kMaxNesting) {
        FormulaError(kFormulaErrorText);
        return nullptr;
    }
    PCalcNode node;
    if (function) {
        node = NewNode(kind);
        node->NodeText = AsciiText(FFormula, m_token.start, m_token.length);
        NextToken();
        if (m_token.kind != kOpen) {
            FormulaError(kFormulaErrorText);
            return nullptr;
        }
    }
    ++FDepth;
    ++m_nesting;
    NextToken();
    PCalcNode inner = ParseExpression();
    --m_nesting;
    NextToken();
    if (!inner)
        return nullptr;
    if (!node)
        return inner;
    node->NodeLeft = std::move(inner);
    return node;
}

// After "^": a number or a variable, bare or in parentheses that do not count as depth.
PCalcNode TCalcClass::ParseExponent()
{
    if (m_token.kind == kNumber || m_token.kind == kVariable)
        return NewOperand();
    if (m_token.kind == kOpen) {
        NextToken();
        if (m_token.kind == kNumber || m_token.kind == kVariable) {
            PCalcNode node = NewOperand();
            if (m_token.kind == kClose) {
                NextToken();
                return node;
            }
        }
    }
    FormulaError(kFormulaErrorText);
    return nullptr;
}

void TCalcClass::Compile() const
{
    m_program.clear();
    struct Pending
    {
        const TCalcNode *node;
        bool operandsDone;
    };
    std::vector<Pending> work;
    work.push_back({FRoot.get(), false});
    int depth = 0;
    int maxDepth = 1;
    const auto isOperand = [](const Step &step) { return step.op == opConst || step.op == opVar; };
    while (!work.empty()) {
        const Pending item = work.back();
        work.pop_back();
        const TCalcNode *node = item.node;
        const bool leaf = node->NodeKind == kNumber || node->NodeKind == kVariable;
        if (!leaf && !item.operandsDone) {
            work.push_back({node, true});
            if (node->NodeRight)
                work.push_back({node->NodeRight.get(), false});
            work.push_back({node->NodeLeft.get(), false});
            continue;
        }
        switch (node->NodeKind) {
        case kNumber:
            m_program.push_back({node->NodeValue, 0, node->NodeOverflow ? opOverflow : opConst});
            maxDepth = std::max(maxDepth, ++depth);
            break;
        case kVariable:
            m_program.push_back({0, node->NodeIndex, opVar});
            maxDepth = std::max(maxDepth, ++depth);
            break;
        case kNegate:
            m_program.push_back({0, 0, opNeg});
            break;
        case kPlus:
        case kMinus:
        case kTimes:
        case kDivide: {
            const int offset = node->NodeKind - kPlus;
            Step &last = m_program.back();
            if (isOperand(last)) {
                // The right operand is read straight into the operation.
                last.op = static_cast<std::uint8_t>((last.op == opConst ? opAddConst : opAddVar) + offset);
            } else {
                m_program.push_back({0, 0, static_cast<std::uint8_t>(opAdd + offset)});
            }
            --depth;
            break;
        }
        case kPower: {
            Step &last = m_program.back();
            if (isOperand(last)) {
                last.op = last.op == opConst ? opPowConst : opPowVar;
            } else {
                // An exponent literal beyond the range: raise when it is reached.
                m_program.push_back({0, kPower, opFunc});
            }
            --depth;
            break;
        }
        default:
            m_program.push_back({0, node->NodeKind, opFunc});
            break;
        }
    }
    m_stack.assign(static_cast<std::size_t>(maxDepth) + 1, 0);
    m_compiled = true;
}

long double TCalcClass::EvalNode(int kind, long double left, long double right)
{
    switch (kind) {
    case kPlus: return Checked(left + right);
    case kMinus: return Checked(left - right);
    case kTimes: return Checked(left * right);
    case kDivide: return Quotient(left, right);
    case kNegate: return -left;
    case kPower: return Power(left, right);
    case kCos: return std::cos(Radians(left));
    case kSin: return std::sin(Radians(left));
    case kTan: return Checked(std::tan(Radians(left)));
    case kCtg: return Quotient(1, Checked(std::tan(Radians(left))));
    case kAbs: return std::fabs(left);
    case kSgn: return left < 0 ? -1 : (left > 0 ? 1 : 0);
    case kSqrt:
        if (left < 0)
            Fail(ECalcError::Kind::InvalidOperation);
        return std::sqrt(left);
    case kLn:
        if (left < 0)
            Fail(ECalcError::Kind::InvalidOperation);
        if (left == 0)
            Fail(ECalcError::Kind::DivisionByZero);
        return std::log(left);
    case kExp: return Checked(std::exp(left));
    case kArcSin:
    case kArcCos:
        if (left < -1 || left > 1)
            Fail(ECalcError::Kind::InvalidOperation);
        return Degrees(kind == kArcSin ? std::asin(left) : std::acos(left));
    case kArcTg: return Degrees(std::atan(left));
    case kArcCtg: return 90 - Degrees(std::atan(left));
    case kSh: {
        const Exponentials e = BothExponentials(left);
        return Checked(e.plus - e.minus) / 2;
    }
    case kCh: {
        const Exponentials e = BothExponentials(left);
        return Checked(e.plus + e.minus) / 2;
    }
    case kTh: {
        const Exponentials e = BothExponentials(left);
        return Quotient(Checked(e.plus - e.minus), Checked(e.plus + e.minus));
    }
    case kCth: {
        const Exponentials e = BothExponentials(left);
        return Quotient(Checked(e.plus + e.minus), Checked(e.plus - e.minus));
    }
    case kInt: return std::trunc(left);
    case kSec: return Quotient(1, std::cos(Radians(left)));
    case kCosec: return Quotient(1, std::sin(Radians(left)));
    case kSech: {
        const Exponentials e = BothExponentials(left);
        return Quotient(2, Checked(e.plus - e.minus));
    }
    case kSqr: return Power(left, 2);
    default: return 0;
    }
}

long double TCalcClass::Calc(std::span<const long double> values) const
{
    if (!FRoot)
        throw ECalcError(ECalcError::Kind::Formula, FError ? FErrorText : kFormulaErrorText);
    if (!m_compiled)
        Compile();
    long double *stack = m_stack.data();
    std::size_t sp = 0;
    long double top = 0;
    for (const Step &step : m_program) {
        switch (step.op) {
        case opConst:
            stack[sp++] = top;
            top = step.value;
            break;
        case opVar:
            stack[sp++] = top;
            top = ReadValue(values, step.index);
            break;
        case opOverflow:
            Fail(ECalcError::Kind::Overflow);
        case opNeg: top = -top; break;
        case opAdd: top = Checked(stack[--sp] + top); break;
        case opSub: top = Checked(stack[--sp] - top); break;
        case opMul: top = Checked(stack[--sp] * top); break;
        case opDiv: top = Quotient(stack[--sp], top); break;
        case opAddConst: top = Checked(top + step.value); break;
        case opSubConst: top = Checked(top - step.value); break;
        case opMulConst: top = Checked(top * step.value); break;
        case opDivConst: top = Quotient(top, step.value); break;
        case opAddVar: top = Checked(top + ReadValue(values, step.index)); break;
        case opSubVar: top = Checked(top - ReadValue(values, step.index)); break;
        case opMulVar: top = Checked(top * ReadValue(values, step.index)); break;
        case opDivVar: top = Quotient(top, ReadValue(values, step.index)); break;
        case opPowConst: top = Power(top, step.value); break;
        case opPowVar: top = Power(top, ReadValue(values, step.index)); break;
        case opFunc:
            if (step.index == kPower) {
                const long double base = stack[--sp];
                top = EvalNode(kPower, base, top);
            } else {
                top = EvalNode(step.index, top, 0);
            }
            break;
        default: break;
        }
    }
    return top;
}
