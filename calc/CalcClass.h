#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by TCalcClass::Calc: an arithmetic fault, or a formula that left no tree.
class ECalcError : public std::runtime_error
{
public:
    enum class Kind { Formula, DivisionByZero, InvalidOperation, Overflow };

    ECalcError(Kind kind, const QString &text);

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

// One node of the parse tree. The tree owns its nodes; dropping the root releases
// the whole tree without deep recursion.
struct TCalcNode
{
    TCalcNode() = default;
    TCalcNode(const TCalcNode &) = delete;
    TCalcNode &operator=(const TCalcNode &) = delete;
    ~TCalcNode();
    static void *operator new(std::size_t size);
    static void operator delete(void *pointer, std::size_t size);

    int NodeKind = 0;
    std::string NodeText;      // literal, variable position or function name
    long double NodeValue = 0; // literal converted once at parse time
    int NodeIndex = -1;        // variable position in Variables, -1 when absent
    int NodeNameStart = 0;     // where a variable's name stands in the formula
    int NodeNameLength = 0;
    bool NodeOverflow = false; // literal beyond the extended range
    std::unique_ptr<TCalcNode> NodeLeft;
    std::unique_ptr<TCalcNode> NodeRight;
};
using PCalcNode = std::unique_ptr<TCalcNode>;

// Computes an arithmetic formula with named variables in extended precision.
// Trigonometry works in degrees. Parse errors are recorded, never raised; Calc raises
// ECalcError for arithmetic faults and when the formula left no tree.
class TCalcClass
{
public:
    TCalcClass();
    ~TCalcClass();
    TCalcClass(const TCalcClass &) = delete;
    TCalcClass &operator=(const TCalcClass &) = delete;

    const QString &Formula() const { return FFormula; }
    void SetFormula(const QString &value);
    const QStringList &Variables() const { return FVariables; }
    void SetVariables(const QStringList &value);

    // values[i] belongs to Variables()[i]; names without a value read as 0.
    long double Calc(std::span<const long double> values) const;

    bool Error() const { return FError; }
    const QString &ErrorText() const { return FErrorText; }
    bool HasTree() const { return FRoot != nullptr; }

    // One flattened instruction of the compiled tree (postfix order).
    struct Step
    {
        long double value;
        std::int32_t index;      // variable position, function kind or integral exponent
        std::int32_t nameStart;  // a variable's name in FFormula, for rebinding
        std::int32_t nameLength;
        std::uint8_t op;
    };

private:
    struct Token
    {
        int kind = 0;
        int start = 0; // index of the token's first character in FFormula
        int length = 0;
    };

    PCalcNode ParseExpression();
    PCalcNode ParseTerm();
    PCalcNode ParseFactor();
    PCalcNode ParsePrimary();
    PCalcNode ParseExponent();
    void NextToken();
    int ScanNumber(int start);
    void FormulaError(const QString &text);
    PCalcNode NewNode(int kind);
    PCalcNode NewOperand();
    int VariableIndex(int start, int length) const;
    void Emit(const Step &step, int depthChange);
    void EmitOperation(int kind);
    void BindVariables();
    static long double EvalNode(int kind, long double left, long double right);

    bool FError = false;
    int FDepth = 0;
    int FPrevToken = 0;
    int FToken = 0;
    int FPos = 1;
    QString FFormula;
    PCalcNode FRoot;
    QStringList FVariables;
    QString FErrorText;

    Token m_token;      // the current token
    int m_nesting = 0;  // parser recursion level, bounded against hostile input
    std::vector<QString> m_foldedNames;
    std::vector<TCalcNode *> m_variableNodes; // the tree's variable nodes, for rebinding
    std::vector<Step> m_program;              // the tree in postfix order, built while parsing
    int m_programDepth = 0;
    int m_programMaxDepth = 0;
};
