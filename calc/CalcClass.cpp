#include "calc/CalcClass.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <new>
#include <iterator>
#include <limits>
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

constexpr int kLongestFunctionName = 6;

struct FunctionKey
{
    std::uint64_t key; // the name's bytes packed into one integer
    int kind;
};

constexpr std::uint64_t PackName(std::string_view name)
{
    std::uint64_t key = 0;
    for (const char c : name)
        key = key << 8U | static_cast<std::uint8_t>(c);
    return key;
}

struct FunctionKeyTable
{
    FunctionKey keys[std::size(kFunctions)];
};

constexpr FunctionKeyTable MakeFunctionKeys()
{
    FunctionKeyTable table{};
    for (std::size_t i = 0; i < std::size(kFunctions); ++i)
        table.keys[i] = {PackName(kFunctions[i].name), kFunctions[i].kind};
    return table;
}

constexpr FunctionKeyTable kFunctionKeys = MakeFunctionKeys();

const FunctionKeyTable &FunctionKeysTable()
{
    return kFunctionKeys;
}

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
    opPowInt,   // index holds the integral exponent
    opPowConst,
    opPowVar,
    opPow,      // an exponent that could not be read into the operation
    opFunc,     // index holds the function's kind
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

// Compared with infinity rather than the largest finite value: the constant then loads
// as a short float on the x87 unit.
inline bool IsFinite(long double v)
{
    return std::fabs(v) < std::numeric_limits<long double>::infinity();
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

long double Radians(long double degrees)
{
    return Checked(degrees * kPi) / 180;
}

long double Degrees(long double radians)
{
    return Checked(radians * 180 / kPi);
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Repeated squaring; a negative exponent gives the reciprocal of the positive power.
long double IntegralPower(long double base, long long exponent)
{
    unsigned long long bits = static_cast<unsigned long long>(exponent < 0 ? -exponent : exponent);
    long double result = 1;
    long double square = base;
    while (bits != 0) {
        if (bits & 1U)
            result *= square;
        bits >>= 1U;
        if (bits == 0)
            break;
        square *= square;
    }
    Checked(result);
    return exponent < 0 ? Quotient(1, result) : result;
}

bool IsIntegralExponent(long double exponent)
{
    return exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0L;
}

long double Power(long double base, long double exponent)
{
    if (exponent == 0)
        return 1;
    if (IsIntegralExponent(exponent))
        return IntegralPower(base, static_cast<long long>(exponent));
    if (base == 0)
        return 0;
    if (base < 0)
        Fail(ECalcError::Kind::InvalidOperation);
    return Checked(std::exp(Checked(exponent * std::log(base))));
}

// Literals of up to 19 significant digits and a decimal scale within 10^27 are exact
// integers times an exact power of ten, so one rounding gives the nearest value; the
// rest go through the C library.
long double LiteralValue(const std::string &text)
{
    static constexpr long double kPowersOfTen[] = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
        1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    const char *p = text.c_str();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    const auto addDigit = [&](char c) {
        if (significant > 0 || c != '0') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++significant;
        }
    };
    for (; *p >= '0' && *p <= '9'; ++p)
        addDigit(*p);
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            addDigit(*p);
            --scale;
        }
    }
    if (*p == 'e') {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        int exponent = 0;
        for (; *p >= '0' && *p <= '9' && exponent < 100000; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (*p >= '0' && *p <= '9')
            significant = 100; // an exponent this long goes the slow way
        scale += negativeExponent ? -exponent : exponent;
    }
    if (*p == '\0' && significant <= 19 && scale >= -27 && scale <= 27) {
        const long double m = static_cast<long double>(mantissa);
        const long double value = scale >= 0 ? m * kPowersOfTen[scale] : m / kPowersOfTen[-scale];
        return negative ? -value : value;
    }
    return strtold_l(text.c_str(), nullptr, CLocale());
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

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolNodes = false; // let the sanitizer see every node
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolNodes = false;
#else
constexpr bool kPoolNodes = true;
#endif
#else
constexpr bool kPoolNodes = true;
#endif

// Nodes are made and released by the hundred on every parse; a small free list per
// thread keeps that off the general allocator. The list is intrusive and trivially
// destructible, so nodes released during static destruction still find it.
struct FreeNode
{
    FreeNode *next;
};

constexpr std::size_t kMaxFreeNodes = 4096;
thread_local FreeNode *t_freeNodes = nullptr;
thread_local std::size_t t_freeNodeCount = 0;

} // namespace

void *TCalcNode::operator new(std::size_t size)
{
    if (kPoolNodes && size == sizeof(TCalcNode) && t_freeNodes) {
        FreeNode *node = t_freeNodes;
        t_freeNodes = node->next;
        --t_freeNodeCount;
        return node;
    }
    return ::operator new(size);
}

void TCalcNode::operator delete(void *pointer, std::size_t size)
{
    if (kPoolNodes && size == sizeof(TCalcNode) && t_freeNodeCount < kMaxFreeNodes) {
        t_freeNodes = new (pointer) FreeNode{t_freeNodes};
        ++t_freeNodeCount;
        return;
    }
    ::operator delete(pointer);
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
    m_variableNodes.clear();
    m_program.clear();
    m_programDepth = 0;
    m_programMaxDepth = 0;
    FError = false;
    FFormula = AsciiLower(value);
    FPrevToken = 0;
    FToken = 0;
    FPos = 1;
    FDepth = 0;
    m_nesting = 0;
    m_program.reserve(static_cast<std::size_t>(std::min<qsizetype>(FFormula.size(), 256)) + 1);
    NextToken();
    FRoot = ParseExpression();
    if (FDepth != 0 || FError) {
        FRoot.reset();
        m_variableNodes.clear();
        m_program.clear();
    }
}

void TCalcClass::SetVariables(const QStringList &value)
{
    FVariables = value;
    m_foldedNames.clear();
    m_foldedNames.reserve(static_cast<std::size_t>(FVariables.size()));
    for (const QString &name : std::as_const(FVariables)) {
        const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
        m_foldedNames.push_back(ascii ? AsciiLower(name) : name.toCaseFolded());
    }
    // The names decide nothing but the positions the variables refer to, so binding
    // them anew gives the tree a second parse of the stored text would give.
    BindVariables();
}

void TCalcClass::BindVariables()
{
    for (TCalcNode *node : m_variableNodes) {
        node->NodeIndex = VariableIndex(node->NodeNameStart, node->NodeNameLength);
        node->NodeText = std::to_string(node->NodeIndex);
    }
    for (Step &step : m_program) {
        if (step.nameLength > 0)
            step.index = VariableIndex(step.nameStart, step.nameLength);
    }
}

void TCalcClass::Emit(const Step &step, int depthChange)
{
    if (FError)
        return;
    m_program.push_back(step);
    m_programDepth += depthChange;
    m_programMaxDepth = std::max(m_programMaxDepth, m_programDepth);
}

// Appends the operation of a node whose operands are already emitted; a literal or
// variable right operand is read straight into the operation.
void TCalcClass::EmitOperation(int kind)
{
    if (FError || m_program.empty())
        return;
    Step &last = m_program.back();
    const bool literal = last.op == opConst;
    const bool variable = last.op == opVar;
    switch (kind) {
    case kPlus:
    case kMinus:
    case kTimes:
    case kDivide: {
        const int offset = kind - kPlus;
        --m_programDepth;
        if (literal || variable)
            last.op = static_cast<std::uint8_t>((literal ? opAddConst : opAddVar) + offset);
        else
            m_program.push_back({0, 0, 0, 0, static_cast<std::uint8_t>(opAdd + offset)});
        break;
    }
    case kPower:
        --m_programDepth;
        if (literal && IsIntegralExponent(last.value) && last.value != 0) {
            last.op = opPowInt;
            last.index = static_cast<std::int32_t>(last.value);
        } else if (literal || variable) {
            last.op = literal ? opPowConst : opPowVar;
        } else {
            m_program.push_back({0, 0, 0, 0, opPow});
        }
        break;
    case kNegate:
        m_program.push_back({0, 0, 0, 0, opNeg});
        break;
    default:
        m_program.push_back({0, kind, 0, 0, opFunc});
        break;
    }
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
    const char16_t *name = reinterpret_cast<const char16_t *>(FFormula.constData()) + start;
    for (std::size_t i = 0; i < m_foldedNames.size(); ++i) {
        const QString &candidate = m_foldedNames[i];
        if (candidate.size() == length
            && std::equal(name, name + length, reinterpret_cast<const char16_t *>(candidate.constData())))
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
            if (length <= kLongestFunctionName) {
                std::uint64_t key = 0;
                for (int k = 0; k < length; ++k)
                    key = key << 8U | static_cast<std::uint8_t>(s[i + k].unicode());
                for (const FunctionKey &function : FunctionKeysTable().keys) {
                    if (function.key == key) {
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
        node->NodeValue = LiteralValue(node->NodeText);
        node->NodeOverflow = !IsFinite(node->NodeValue);
        Emit({node->NodeValue, 0, 0, 0, node->NodeOverflow ? opOverflow : opConst}, 1);
    } else {
        node->NodeNameStart = m_token.start;
        node->NodeNameLength = m_token.length;
        node->NodeIndex = VariableIndex(m_token.start, m_token.length);
        node->NodeText = std::to_string(node->NodeIndex);
        m_variableNodes.push_back(node.get());
        Emit({0, node->NodeIndex, m_token.start, m_token.length, opVar}, 1);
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
            EmitOperation(node->NodeKind);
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
        EmitOperation(node->NodeKind);
        if (left && right) {
            node->NodeLeft = std::move(left);
            node->NodeRight = std::move(right);
            left = std::move(node);
        } else {
            left.reset();
        }
    }
    if (negate && left) {
        EmitOperation(kNegate);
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
        EmitOperation(kPower);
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
    EmitOperation(node->NodeKind);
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

namespace {

// Every step is checked; the values themselves need a check only when one of them is
// not finite.
template <bool CheckReads>
long double Run(const std::vector<TCalcClass::Step> &program, std::span<const long double> values,
                long double *stack, long double (*evalNode)(int, long double, long double))
{
    const auto read = [values](std::int32_t index) -> long double {
        if (static_cast<std::uint32_t>(index) >= values.size())
            return 0;
        const long double v = values[static_cast<std::size_t>(index)];
        return CheckReads ? Checked(v) : v;
    };
    long double *sp = stack;
    long double top = 0;
    for (const TCalcClass::Step &step : program) {
        switch (step.op) {
        case opConst:
            *sp++ = top;
            top = step.value;
            break;
        case opVar:
            *sp++ = top;
            top = read(step.index);
            break;
        case opOverflow: Fail(ECalcError::Kind::Overflow);
        case opNeg: top = -top; break;
        case opAdd: top = Checked(*--sp + top); break;
        case opSub: top = Checked(*--sp - top); break;
        case opMul: top = Checked(*--sp * top); break;
        case opDiv: top = Quotient(*--sp, top); break;
        case opAddConst: top = Checked(top + step.value); break;
        case opSubConst: top = Checked(top - step.value); break;
        case opMulConst: top = Checked(top * step.value); break;
        case opDivConst: top = Quotient(top, step.value); break;
        case opAddVar: top = Checked(top + read(step.index)); break;
        case opSubVar: top = Checked(top - read(step.index)); break;
        case opMulVar: top = Checked(top * read(step.index)); break;
        case opDivVar: top = Quotient(top, read(step.index)); break;
        case opPowInt:
            // The square, the common case, is the one product repeated squaring makes.
            top = step.index == 2 ? Checked(top * top) : IntegralPower(top, step.index);
            break;
        case opPowConst: top = Power(top, step.value); break;
        case opPowVar: top = Power(top, read(step.index)); break;
        case opPow: {
            const long double base = *--sp;
            top = Power(base, top);
            break;
        }
        case opFunc: top = evalNode(step.index, top, 0); break;
        default: break;
        }
    }
    return top;
}

} // namespace

long double TCalcClass::Calc(std::span<const long double> values) const
{
    if (!FRoot)
        throw ECalcError(ECalcError::Kind::Formula, FError ? FErrorText : kFormulaErrorText);
    long double local[32];
    std::vector<long double> heap;
    long double *stack = local;
    if (m_programMaxDepth + 1 > 32) {
        heap.resize(static_cast<std::size_t>(m_programMaxDepth) + 1);
        stack = heap.data();
    }
    bool finite = true;
    for (const long double v : values)
        finite = finite && IsFinite(v);
    return finite ? Run<false>(m_program, values, stack, &EvalNode) : Run<true>(m_program, values, stack, &EvalNode);
}
